# Configures, builds and runs a host project that finds the vopxilur package in PREFIX through
# CMAKE_PREFIX_PATH. With BUILD_DIR the build is first installed into a fresh PREFIX; without
# it PREFIX already holds the package (an unpacked release archive). Run with cmake -P and
# -D PREFIX, WORK, SOURCE, GENERATOR, and either TOOLCHAIN (the cross build's toolchain file;
# the host then runs through EMULATOR, a |-separated command, and must report FILE_VERSION) or
# C_COMPILER, C_FLAGS and LINKER_FLAGS; natively CHASSIS is a machine description that the
# installed vopxi-sim gives a second host. LINKED is the name of the file that the host must
# link for the module (which import library, on Windows), as the package chose it for the
# host's toolchain. With PACKAGE_DIR the host is given the package's folder as vopxilur_DIR
# instead of CMAKE_PREFIX_PATH (for a toolchain file whose find root excludes PREFIX).
include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/VopxilurRunProgram.cmake")
if(DEFINED BUILD_DIR)
  file(REMOVE_RECURSE "${PREFIX}")
endif()
file(REMOVE_RECURSE "${WORK}")

if(DEFINED BUILD_DIR)
  run_program(run_output "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}")
endif()
if(DEFINED TOOLCHAIN)
  set(compiler "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}")
  string(REPLACE "|" ";" emulator "${EMULATOR}")
  set(host "${WORK}/vopxilur-host.exe")
else()
  set(compiler "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_C_FLAGS=${C_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}")
  set(emulator)
  set(host "${WORK}/vopxilur-host")
endif()
if(PACKAGE_DIR)
  set(package "-Dvopxilur_DIR=${PREFIX}/lib/cmake/vopxilur")
else()
  set(package "-DCMAKE_PREFIX_PATH=${PREFIX}")
endif()
run_program(run_output "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${WORK}" -G "${GENERATOR}"
  ${package} "-DEXPECTED_PREFIX=${PREFIX}" ${compiler})
run_program(run_output "${CMAKE_COMMAND}" --build "${WORK}")
file(READ "${WORK}/linked-for-the-module.txt" linked)
if(NOT linked STREQUAL LINKED)
  message(FATAL_ERROR "the host linked ${linked} for the module, not ${LINKED}")
endif()
message("the host linked ${linked}")
run_program(run_output ${emulator} "${host}")
message("${run_output}")
if(NOT run_output MATCHES "openList: kStatusSuccess, 0 items, null handle; getControllerIDSELMap: kStatusFeatureNotSupported")
  message(FATAL_ERROR "the host printed something else")
endif()
if(NOT run_output MATCHES "reactions: openList go on, getControllerIDSELMap do without, getNthItem of a null list fix the call, kStatusMemoryFull try again\r?\n")
  message(FATAL_ERROR "the host's switch on the status codes took another branch")
endif()
if(DEFINED FILE_VERSION AND NOT run_output MATCHES "vopxilur.dll: FileVersion ${FILE_VERSION}\r?\n")
  message(FATAL_ERROR "the host did not report FileVersion ${FILE_VERSION} of the vopxilur.dll beside it")
endif()

if(NOT DEFINED TOOLCHAIN AND DEFINED CHASSIS)
  # The same package runs a host of its own on a simulated chassis through vopxi-sim.
  run_program(run_output "${PREFIX}/bin/vopxi-sim" "${CHASSIS}" -- "${WORK}/vopxilur-lister")
  message("${run_output}")
  if(NOT run_output STREQUAL "VO PXIe-9731 01D4A7F2\nVO PXIe-9731 01D4A80C\nVO PXIe-9742 01D4B015\n3 items\n")
    message(FATAL_ERROR "the host printed something else on the simulated chassis")
  endif()
endif()
