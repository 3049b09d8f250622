# Installs the build into a fresh prefix, then configures, builds and runs a host project that
# finds the package there. Run with cmake -P and -D BUILD_DIR, PREFIX, WORK, SOURCE,
# GENERATOR, C_COMPILER, C_FLAGS, LINKER_FLAGS, CHASSIS.
file(REMOVE_RECURSE "${PREFIX}" "${WORK}")

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "failed (${result}): ${command}\n${output}")
  endif()
  set(run_output "${output}" PARENT_SCOPE)
endfunction()

run("${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}")
run("${CMAKE_COMMAND}" -S "${SOURCE}" -B "${WORK}" -G "${GENERATOR}"
  "-DCMAKE_PREFIX_PATH=${PREFIX}" "-DEXPECTED_PREFIX=${PREFIX}"
  "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_C_FLAGS=${C_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}")
run("${CMAKE_COMMAND}" --build "${WORK}")
run("${WORK}/vopxilur-host")
message("${run_output}")
if(NOT run_output MATCHES "openList: kStatusSuccess, 0 items, null handle; getControllerIDSELMap: kStatusFeatureNotSupported")
  message(FATAL_ERROR "the host printed something else")
endif()

# The same package runs a host of its own on a simulated chassis through vopxi-sim.
run("${PREFIX}/bin/vopxi-sim" "${CHASSIS}" -- "${WORK}/vopxilur-lister")
message("${run_output}")
if(NOT run_output STREQUAL "VO PXIe-9731 01D4A7F2\nVO PXIe-9731 01D4A80C\nVO PXIe-9742 01D4B015\n3 items\n")
  message(FATAL_ERROR "the host printed something else on the simulated chassis")
endif()
