# Installs the session type into a scratch MIME database and asks GIO what
# files are: a .sis file is a session when it holds TIFF data (either byte
# order), a Symbian package when it holds one, and TIFF data under another
# name stays an image.
#   cmake -DSOURCE_DIR=<source> -DWORK_DIR=<scratch> -P CheckMime.cmake
file(REMOVE_RECURSE ${WORK_DIR})
set(data ${WORK_DIR}/share)
file(MAKE_DIRECTORY ${data}/mime/packages)
file(COPY ${SOURCE_DIR}/app/desktop/leafrun-session.xml DESTINATION ${data}/mime/packages)
execute_process(COMMAND update-mime-database ${data}/mime RESULT_VARIABLE result
                OUTPUT_QUIET ERROR_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "update-mime-database failed (${result})")
endif()

# Bytes written from hex, so the files hold exactly these headers.
function(write_hex name hex)
  string(LENGTH "${hex}" length)
  set(bytes "")
  math(EXPR last "${length} - 2")
  foreach(at RANGE 0 ${last} 2)
    string(SUBSTRING "${hex}" ${at} 2 byte)
    string(APPEND bytes "\\x${byte}")
  endforeach()
  file(WRITE ${WORK_DIR}/${name} "")
  execute_process(COMMAND printf "${bytes}" OUTPUT_FILE ${WORK_DIR}/${name})
endfunction()

write_hex(little.sis "49492a000800000000000000000000000000000000000000")
write_hex(big.sis "4d4d002a0000000800000000000000000000000000000000")
write_hex(symbian.sis "010000000200000019040010000000000000000000000000")
write_hex(noextension "49492a000800000000000000000000000000000000000000")
set(cases
  little.sis application/x-leafrun-session
  big.sis application/x-leafrun-session
  symbian.sis application/vnd.symbian.install
  noextension image/tiff)
set(failures "")
list(LENGTH cases count)
math(EXPR last "${count} - 2")
foreach(at RANGE 0 ${last} 2)
  list(GET cases ${at} name)
  math(EXPR next "${at} + 1")
  list(GET cases ${next} expected)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env XDG_DATA_HOME=${data} XDG_DATA_DIRS=/usr/share
                          gio info -a standard::content-type ${WORK_DIR}/${name}
                  OUTPUT_VARIABLE output RESULT_VARIABLE result)
  if(NOT output MATCHES "content-type: ${expected}\n")
    string(APPEND failures "${name}: expected ${expected}, got ${output}\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
