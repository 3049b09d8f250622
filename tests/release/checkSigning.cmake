# Authenticode signing of the release files (scripts/sign-release.sh) with an identity made
# here and thrown away: a CA and a code-signing certificate from it. Signed copies of the DLL,
# both EXEs and an MSI verify against that CA and not against another one; one changed byte
# fails verification; signing twice gives the same bytes (the signing time is
# SOURCE_DATE_EPOCH); a PKCS#12 identity whose password comes from the environment signs as
# well, without the password on a command line or in the output, and a wrong password signs
# nothing; no identity signs nothing, half an identity is refused; CPack's zip holds the
# images signed when an identity is given; the signed tools and DLL
# still load and find the example chassis under Wine. Run with cmake -P and -D IMAGES (the
# DLL, vopxi-find.exe, vopxi-devsim.exe), WORK, SIGN (the signing script), MSI_SCRIPT,
# VERSION, BUILD_DIR (for the zip made by CPack), EMULATOR (a|b), MACHINE, TABLE, LOAD_AND_FIND.
include("${CMAKE_CURRENT_LIST_DIR}/../support/runProgram.cmake")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/identity" "${WORK}/signed" "${WORK}/again")
# The signing time: now, within the throwaway certificates' validity; the same for every signing here.
string(TIMESTAMP now "%s" UTC)
set(ENV{SOURCE_DATE_EPOCH} "${now}")
foreach(variable CERT KEY PKCS12 PASSWORD)
  unset(ENV{VOPXILUR_SIGN_${variable}})
endforeach()

# The throwaway identity: a CA, a code-signing certificate it issued, and an unrelated CA.
set(id "${WORK}/identity")
file(WRITE "${id}/codesign.ext" "basicConstraints=CA:FALSE\nkeyUsage=digitalSignature\nextendedKeyUsage=codeSigning\n")
foreach(ca ca other-ca)
  run_program(out openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=vopxilur test ${ca}"
    -keyout "${id}/${ca}.key" -out "${id}/${ca}.pem")
endforeach()
run_program(out openssl req -new -newkey rsa:2048 -nodes -subj "/CN=vopxilur test signer"
  -keyout "${id}/signer.key" -out "${id}/signer.csr")
run_program(out openssl x509 -req -in "${id}/signer.csr" -CA "${id}/ca.pem" -CAkey "${id}/ca.key"
  -CAcreateserial -days 2 -extfile "${id}/codesign.ext" -out "${id}/signer.pem")

# The files to sign: this build's images (their PDBs beside them, as the installer wants) and
# an MSI made from them; signed in two copies.
set(unsigned "${WORK}/unsigned")
set(names "")
foreach(image IN LISTS IMAGES)
  get_filename_component(name "${image}" NAME)
  get_filename_component(folder "${image}" DIRECTORY)
  string(REGEX REPLACE "\\.(dll|exe)$" ".pdb" pdb "${name}")
  file(COPY "${image}" "${folder}/${pdb}" DESTINATION "${unsigned}")
  list(APPEND names "${name}")
endforeach()
run_program(out "${CMAKE_COMMAND}" "-DBIN=${unsigned}" "-DVERSION=${VERSION}" "-DOUTPUT=${unsigned}/vopxilur.msi" -P "${MSI_SCRIPT}")
list(APPEND names vopxilur.msi)
foreach(copy signed again)
  file(COPY "${unsigned}/" DESTINATION "${WORK}/${copy}")
  set(${copy} "")
  foreach(name IN LISTS names)
    list(APPEND ${copy} "${WORK}/${copy}/${name}")
  endforeach()
endforeach()

# sign(<result> <output> <file>...): sign-release.sh with the identity in the environment.
function(sign result_var output_var)
  execute_process(COMMAND "${SIGN}" ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(${result_var} "${result}" PARENT_SCOPE)
  set(${output_var} "${output}" PARENT_SCOPE)
endfunction()
# verify(<ok> <file> <ca>): osslsigncode's verdict against a CA.
function(verify ok_var file ca)
  execute_process(COMMAND osslsigncode verify -CAfile "${ca}" -in "${file}"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(result EQUAL 0 AND output MATCHES "Signature verification: ok")
    set(${ok_var} TRUE PARENT_SCOPE)
  else()
    set(${ok_var} FALSE PARENT_SCOPE)
  endif()
endfunction()
# expect_unchanged(<why> <copy>): every file of the copy is still the unsigned one.
function(expect_unchanged why copy)
  foreach(name IN LISTS names)
    file(SHA256 "${WORK}/${copy}/${name}" now)
    file(SHA256 "${unsigned}/${name}" before)
    if(NOT now STREQUAL before)
      message(FATAL_ERROR "${why}, yet ${copy}/${name} changed")
    endif()
  endforeach()
endfunction()

# No identity: nothing signed, and said so. Half an identity: refused, nothing signed.
sign(result output ${signed})
if(NOT result EQUAL 0 OR NOT output MATCHES "left unsigned")
  message(FATAL_ERROR "without an identity sign-release.sh failed or said nothing (${result}):\n${output}")
endif()
expect_unchanged("no identity was given" signed)
foreach(half "CERT|${id}/signer.pem" "KEY|${id}/signer.key")
  string(REPLACE "|" ";" half "${half}")
  list(GET half 0 variable)
  list(GET half 1 value)
  set(ENV{VOPXILUR_SIGN_${variable}} "${value}")
  sign(result output ${signed})
  unset(ENV{VOPXILUR_SIGN_${variable}})
  if(result EQUAL 0 OR NOT output MATCHES "go together")
    message(FATAL_ERROR "SIGN_${variable} alone was not refused (${result}):\n${output}")
  endif()
  expect_unchanged("SIGN_${variable} alone was given" signed)
endforeach()
message("no identity: nothing signed; half an identity: refused")

# A certificate and its key: every file verifies against the CA, none against another CA, and
# the second copy signed the same way is the same bytes.
set(ENV{VOPXILUR_SIGN_CERT} "${id}/signer.pem")
set(ENV{VOPXILUR_SIGN_KEY} "${id}/signer.key")
foreach(copy signed again)
  sign(result output ${${copy}})
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "signing failed (${result}):\n${output}")
  endif()
endforeach()
# The zip CPack makes with the identity given holds the images signed.
file(REMOVE_RECURSE "${WORK}/zip")
run_program(out "${CMAKE_CPACK_COMMAND}" --config "${BUILD_DIR}/CPackConfig.cmake" -B "${WORK}/zip")
file(GLOB zip "${WORK}/zip/*.zip")
file(MAKE_DIRECTORY "${WORK}/zip/unpacked")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar xf "${zip}" WORKING_DIRECTORY "${WORK}/zip/unpacked" COMMAND_ERROR_IS_FATAL ANY)
unset(ENV{VOPXILUR_SIGN_CERT})
unset(ENV{VOPXILUR_SIGN_KEY})
foreach(image IN LISTS IMAGES)
  get_filename_component(name "${image}" NAME)
  file(GLOB_RECURSE zipped "${WORK}/zip/unpacked/${name}" "${WORK}/zip/unpacked/*/${name}")
  if(NOT zipped)
    message(FATAL_ERROR "${zip} holds no ${name}")
  endif()
  verify(ok "${zipped}" "${id}/ca.pem")
  if(NOT ok)
    message(FATAL_ERROR "${name} in ${zip} is not signed")
  endif()
endforeach()
message("the zip made with the identity given holds the images signed")

foreach(name IN LISTS names)
  verify(ok "${unsigned}/${name}" "${id}/ca.pem")
  if(ok)
    message(FATAL_ERROR "unsigned ${name} verifies")
  endif()
  verify(ok "${WORK}/signed/${name}" "${id}/ca.pem")
  if(NOT ok)
    message(FATAL_ERROR "signed ${name} does not verify")
  endif()
  verify(ok "${WORK}/signed/${name}" "${id}/other-ca.pem")
  if(ok)
    message(FATAL_ERROR "signed ${name} verifies against a CA that did not issue its signer")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${WORK}/signed/${name}" "${WORK}/again/${name}" RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "${name} signed twice gives two different files")
  endif()
endforeach()
list(JOIN names ", " listed)
message("signed; verified against the CA, not against another; the same bytes when signed twice: ${listed}")

# One changed byte in the middle of each signed file of the second copy: verification fails.
foreach(name IN LISTS names)
  run_program(out python3 -c "import sys\np = sys.argv[1]\nb = bytearray(open(p, 'rb').read())\nb[len(b) // 2] ^= 1\nopen(p, 'wb').write(b)"
    "${WORK}/again/${name}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${WORK}/signed/${name}" "${WORK}/again/${name}" RESULT_VARIABLE differs)
  if(NOT differs)
    message(FATAL_ERROR "no byte of ${name} was changed")
  endif()
  verify(ok "${WORK}/again/${name}" "${id}/ca.pem")
  if(ok)
    message(FATAL_ERROR "${name} with one byte changed still verifies")
  endif()
endforeach()
message("one byte changed: verification fails for each")

# A PKCS#12 identity, its password only in the environment (made here at random).
string(RANDOM LENGTH 24 password)
set(ENV{VOPXILUR_SIGN_PASSWORD} "${password}")
run_program(out openssl pkcs12 -export -inkey "${id}/signer.key" -in "${id}/signer.pem" -certfile "${id}/ca.pem"
  -passout env:VOPXILUR_SIGN_PASSWORD -out "${id}/signer.p12")
set(ENV{VOPXILUR_SIGN_PKCS12} "${id}/signer.p12")
file(REMOVE_RECURSE "${WORK}/pkcs12")
file(COPY "${unsigned}/" DESTINATION "${WORK}/pkcs12")
list(TRANSFORM names PREPEND "${WORK}/pkcs12/" OUTPUT_VARIABLE pkcs12)
set(ENV{VOPXILUR_SIGN_PASSWORD} "not-${password}")
sign(result output ${pkcs12})
if(result EQUAL 0 OR output MATCHES "${password}")
  message(FATAL_ERROR "a wrong password signed, or was printed (${result}):\n${output}")
endif()
expect_unchanged("the password was wrong" pkcs12)
set(ENV{VOPXILUR_SIGN_PASSWORD} "${password}")
sign(result output ${pkcs12})
if(NOT result EQUAL 0 OR output MATCHES "${password}")
  message(FATAL_ERROR "signing with the PKCS#12 file failed, or printed its password (${result}):\n${output}")
endif()
foreach(name IN LISTS names)
  verify(ok "${WORK}/pkcs12/${name}" "${id}/ca.pem")
  if(NOT ok)
    message(FATAL_ERROR "${name} signed from the PKCS#12 file does not verify")
  endif()
endforeach()
foreach(variable PKCS12 PASSWORD)
  unset(ENV{VOPXILUR_SIGN_${variable}})
endforeach()
message("PKCS#12 with its password from the environment: signed and verified; a wrong password signs nothing")

# The signed tools load the signed DLL beside them and find the example chassis under Wine.
list(FIND names vopxi-find.exe find)
list(FIND names vopxi-devsim.exe devsim)
if(find LESS 0 OR devsim LESS 0)
  message(FATAL_ERROR "IMAGES must hold vopxi-find.exe and vopxi-devsim.exe")
endif()
run_program(out "${CMAKE_COMMAND}" "-DEMULATOR=${EMULATOR}" "-DDEVSIM=${WORK}/signed/vopxi-devsim.exe"
  "-DFIND=${WORK}/signed/vopxi-find.exe" "-DMACHINE=${MACHINE}" "-DTABLE=${TABLE}" -P "${LOAD_AND_FIND}")
message("the signed vopxi-find found the example chassis through the signed vopxilur.dll under Wine")
