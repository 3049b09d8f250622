# The MSI in a fresh Wine prefix, as a customer and a support engineer meet it. Made here: the
# installer of this build, and that of a newer build (these sources with the patch version one
# higher, built by this test). Then:
#   the Module feature alone installs the DLL and its PDB only, and is removed again;
#   this build installed: its files in Program Files\Vopxi\vopxilur, HKLM\SOFTWARE\Vopxi\vopxilur
#   naming that folder and the version, one uninstall entry; the tools run from InstallDir
#   load the DLL there and find the example chassis;
#   the newer build installed over it: its files replace the old ones, one uninstall entry;
#   this build installed again: refused (1603), its downgrade message in the package, nothing
#   changed;
#   the newer build uninstalled: no file, folder, key or uninstall entry left.
# Run with cmake -P and -D IMAGES (this build's DLL and EXEs), BUILD_DIR, SOURCE, VERSION,
# WORK, PREFIX, WINE (run-with-wine.sh), MSI_SCRIPT, GENERATOR, MACHINE, TABLE, LOAD_AND_FIND.
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/VopxilurRunProgram.cmake")
file(REMOVE_RECURSE "${WORK}" "${PREFIX}" "${PREFIX}.lock")
file(MAKE_DIRECTORY "${WORK}")
set(ENV{SOURCE_DATE_EPOCH} 1766448000)
set(program_files "${PREFIX}/drive_c/Program Files")
set(uninstall_key "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall")

# make_msi(<folder> <version> <images>): the MSI <folder>/vopxilur.msi of the images (PDBs
# beside them); sets <folder>_code to its product code.
function(make_msi folder version)
  file(MAKE_DIRECTORY "${folder}")
  foreach(image IN LISTS ARGN)
    get_filename_component(name "${image}" NAME)
    get_filename_component(from "${image}" DIRECTORY)
    string(REGEX REPLACE "\\.(dll|exe)$" ".pdb" pdb "${name}")
    file(COPY "${image}" "${from}/${pdb}" DESTINATION "${folder}/files")
  endforeach()
  execute_process(COMMAND "${CMAKE_COMMAND}" "-DBIN=${folder}/files" "-DVERSION=${version}" "-DOUTPUT=${folder}/vopxilur.msi" -P "${MSI_SCRIPT}"
    OUTPUT_VARIABLE out ERROR_VARIABLE out COMMAND_ERROR_IS_FATAL ANY)
  if(NOT out MATCHES "product code ({[0-9A-F-]+})")
    message(FATAL_ERROR "no product code in\n${out}")
  endif()
  get_filename_component(key "${folder}" NAME)
  set(${key}_code "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

make_msi("${WORK}/this" "${VERSION}" ${IMAGES})

# The newer build: a copy of the sources whose project version has the next patch number.
string(REGEX MATCH "^([0-9]+\\.[0-9]+)\\.([0-9]+)$" version "${VERSION}")
math(EXPR patch "${CMAKE_MATCH_2} + 1")
set(newer_version "${CMAKE_MATCH_1}.${patch}")
set(copy "${WORK}/newer-source")
file(GLOB entries RELATIVE "${SOURCE}" "${SOURCE}/*")
list(REMOVE_ITEM entries build .git)
foreach(entry IN LISTS entries)
  file(COPY "${SOURCE}/${entry}" DESTINATION "${copy}")
endforeach()
file(READ "${copy}/CMakeLists.txt" top)
string(REGEX REPLACE "project\\(vopxilur VERSION ${VERSION} " "project(vopxilur VERSION ${newer_version} " newer_top "${top}")
if(newer_top STREQUAL top)
  message(FATAL_ERROR "no project(vopxilur VERSION ${VERSION} ...) in ${SOURCE}/CMakeLists.txt")
endif()
file(WRITE "${copy}/CMakeLists.txt" "${newer_top}")
run_program(out "${CMAKE_COMMAND}" -S "${copy}" -B "${copy}/build" -G "${GENERATOR}"
  "-DCMAKE_TOOLCHAIN_FILE=${copy}/cmake/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release
  "-DCMAKE_C_FLAGS_RELEASE=-O2 -g -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -g -DNDEBUG" -DVOPXILUR_BUILD_TESTS=OFF)
# As many jobs as the caller gives the builds (make test's JOBS), else two: the machine is
# running the other tests as well.
set(jobs 2)
if("$ENV{CMAKE_BUILD_PARALLEL_LEVEL}" MATCHES "^[1-9][0-9]*$")
  set(jobs "$ENV{CMAKE_BUILD_PARALLEL_LEVEL}")
endif()
run_program(out "${CMAKE_COMMAND}" --build "${copy}/build" --parallel ${jobs} --target vopxilur vopxi-find vopxi-devsim)
set(newer_images "")
foreach(image IN LISTS IMAGES)
  file(RELATIVE_PATH path "${BUILD_DIR}" "${image}")
  list(APPEND newer_images "${copy}/build/${path}")
endforeach()
make_msi("${WORK}/newer" "${newer_version}" ${newer_images})
message("made vopxilur.msi ${VERSION} ${this_code} and, from these sources as ${newer_version}, ${newer_code}")

# wine_run(<result> <output> <program> <argument>...): a program in the prefix, its exit status
# and what it printed.
function(wine_run result_var out_var)
  execute_process(COMMAND "${WINE}" "${PREFIX}" ${ARGN} RESULT_VARIABLE result
    OUTPUT_FILE "${WORK}/wine.out" ERROR_FILE "${WORK}/wine.err")
  file(READ "${WORK}/wine.out" output)
  string(REPLACE "\r\n" "\n" output "${output}")
  set(${result_var} "${result}" PARENT_SCOPE)
  set(${out_var} "${output}" PARENT_SCOPE)
endfunction()
# msiexec(<result> <argument>...): msiexec in the prefix, quiet, its exit status.
function(msiexec result_var)
  wine_run(result output msiexec ${ARGN} /qn)
  set(${result_var} "${result}" PARENT_SCOPE)
endfunction()
function(expect_installed what)
  msiexec(result ${ARGN})
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "msiexec ${ARGN} failed (${result}): ${what}")
  endif()
endfunction()
function(windows_path out path)
  string(REPLACE "/" "\\" path "Z:${path}")
  set(${out} "${path}" PARENT_SCOPE)
endfunction()
# reg_query(<out> <key>): the key's values as reg prints them, with / for \ (CMake's lists
# would take a value's closing \ as an escape), or "" when there is no such key.
function(reg_query out key)
  wine_run(result output reg query "${key}" ${ARGN})
  string(REPLACE "\\" "/" output "${output}")
  if(NOT result EQUAL 0)
    set(output "")
  endif()
  set(${out} "${output}" PARENT_SCOPE)
endfunction()
# state(<out>): every file under Program Files\Vopxi with its hash, the values of the module's
# key, and the product codes of the uninstall entries named vopxilur.
function(state out)
  set(text "")
  set(files "")
  if(EXISTS "${program_files}/Vopxi")
    file(GLOB_RECURSE files LIST_DIRECTORIES true RELATIVE "${program_files}" "${program_files}/Vopxi/*")
    list(APPEND files Vopxi)
    list(SORT files)
  endif()
  foreach(file IN LISTS files)
    if(IS_DIRECTORY "${program_files}/${file}")
      string(APPEND text "folder ${file}\n")
    else()
      file(SHA256 "${program_files}/${file}" hash)
      string(APPEND text "file ${file} ${hash}\n")
    endif()
  endforeach()
  # The vendor's key (also when empty), each key under it and each value, one a line.
  reg_query(values "HKLM\\SOFTWARE\\Vopxi" /s)
  if(values)
    string(APPEND text "key HKLM/SOFTWARE/Vopxi\n")
  endif()
  string(REGEX MATCHALL "[^\n]+" lines "${values}")
  foreach(line IN LISTS lines)
    if(line MATCHES "^HKEY_LOCAL_MACHINE(/.+)$")
      string(APPEND text "key HKLM${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^    ([^ ]+)    (REG_[A-Z_]+)    (.*)$")
      string(APPEND text "value ${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3}\n")
    endif()
  endforeach()
  reg_query(entries "${uninstall_key}" /s)
  string(REGEX MATCHALL "Uninstall/({[0-9A-F-]+})\n([^\n]+\n)*    DisplayName    REG_SZ    vopxilur\n" ours "${entries}")
  foreach(entry IN LISTS ours)
    string(REGEX MATCH "{[0-9A-F-]+}" code "${entry}")
    string(APPEND text "uninstall entry ${code}\n")
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
# expect_state(<what> <expected>): the state is exactly the expected text.
function(expect_state what expected)
  state(now)
  if(NOT now STREQUAL expected)
    message(FATAL_ERROR "${what}: the prefix holds\n${now}\nexpected\n${expected}")
  endif()
  message("${what}: as expected\n${now}")
endfunction()
# installed(<out> <folder> <version> <code> <files>...): the state with those files of the folder installed.
function(installed out folder version code)
  set(text "folder Vopxi\nfolder Vopxi/vopxilur\n")
  list(SORT ARGN)
  foreach(name IN LISTS ARGN)
    file(SHA256 "${folder}/files/${name}" hash)
    string(APPEND text "file Vopxi/vopxilur/${name} ${hash}\n")
  endforeach()
  string(APPEND text "key HKLM/SOFTWARE/Vopxi\nkey HKLM/SOFTWARE/Vopxi/vopxilur\n")
  string(APPEND text "value InstallDir REG_SZ C:/Program Files/Vopxi/vopxilur/\nvalue Version REG_SZ ${version}\n")
  string(APPEND text "uninstall entry ${code}\n")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The prefix. Wine starts its system programs with the first program of a Wine server; when
# CMake reads that program's output through a pipe, they inherit it and CMake waits for them
# to exit as well: so each program here writes to a file (wine_run).
wine_run(result out cmd /c exit)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "no Wine prefix ${PREFIX} (${result}):\n${out}")
endif()

windows_path(this_msi "${WORK}/this/vopxilur.msi")
windows_path(newer_msi "${WORK}/newer/vopxilur.msi")
set(all vopxi-devsim.exe vopxi-devsim.pdb vopxi-find.exe vopxi-find.pdb vopxilur.dll vopxilur.pdb)

expect_state("a fresh prefix" "")
expect_installed("the Module feature alone" /i "${this_msi}" ADDLOCAL=Module)
installed(expected "${WORK}/this" "${VERSION}" "${this_code}" vopxilur.dll vopxilur.pdb)
expect_state("${VERSION}, the Module feature alone" "${expected}")
expect_installed("uninstall" /x "${this_msi}")
expect_state("${VERSION} (the Module feature) uninstalled" "")

expect_installed("install" /i "${this_msi}")
installed(expected "${WORK}/this" "${VERSION}" "${this_code}" ${all})
expect_state("${VERSION} installed" "${expected}")
reg_query(key "HKLM\\SOFTWARE\\Vopxi\\vopxilur" /v InstallDir)
if(NOT key MATCHES "InstallDir    REG_SZ    ([^\n]+)\n")
  message(FATAL_ERROR "no InstallDir in\n${key}")
endif()
string(REPLACE "/" "\\" install_dir "${CMAKE_MATCH_1}")
run_program(out "${CMAKE_COMMAND}" "-DEMULATOR=${WINE}|${PREFIX}" "-DDEVSIM=${install_dir}vopxi-devsim.exe"
  "-DFIND=${install_dir}vopxi-find.exe" "-DMACHINE=${MACHINE}" "-DTABLE=${TABLE}" -P "${LOAD_AND_FIND}")
message("the tools in ${install_dir} found the example chassis through the DLL there")

expect_installed("the newer build over this one" /i "${newer_msi}")
installed(expected "${WORK}/newer" "${newer_version}" "${newer_code}" ${all})
expect_state("${newer_version} installed over ${VERSION}" "${expected}")

msiexec(result /i "${this_msi}")
# Wine's exit status is the low byte of ERROR_INSTALL_FAILURE (1603).
if(NOT (result EQUAL 1603 OR result EQUAL 67))
  message(FATAL_ERROR "installing ${VERSION} over ${newer_version} gave ${result}, not 1603")
endif()
expect_state("${VERSION} refused over ${newer_version} (${result})" "${expected}")
execute_process(COMMAND msiinfo export "${WORK}/this/vopxilur.msi" LaunchCondition OUTPUT_VARIABLE conditions COMMAND_ERROR_IS_FATAL ANY)
if(NOT conditions MATCHES "A newer version of vopxilur is already installed")
  message(FATAL_ERROR "the downgrade message is not among the launch conditions:\n${conditions}")
endif()

expect_installed("uninstall" /x "${newer_msi}")
expect_state("${newer_version} uninstalled" "")
