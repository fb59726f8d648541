# Installs the build into a fresh prefix and checks that every file a
# desktop installation needs is where the desktop looks for it.
#   cmake -DBUILD_DIR=<build> -DWORK_DIR=<scratch> -P CheckInstall.cmake
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "install failed:\n${output}")
endif()

include(GNUInstallDirs)
set(program_dir ${CMAKE_INSTALL_LIBDIR}/leafrun)
set(expected
  ${program_dir}/leafrun
  ${program_dir}/libleafrun-twaindsm.so
  lib/twain/leafrun/sane.ds
  ${program_dir}/leafrun.chm
  ${program_dir}/leafrun-qt-images.so
  ${program_dir}/leafrun-straighten.so
  ${CMAKE_INSTALL_BINDIR}/leafrun-convert
  ${CMAKE_INSTALL_BINDIR}/leafrun-scan
  ${CMAKE_INSTALL_MANDIR}/man1/leafrun.1
  ${CMAKE_INSTALL_MANDIR}/man1/leafrun-convert.1
  ${CMAKE_INSTALL_MANDIR}/man1/leafrun-scan.1
  share/applications/leafrun.desktop
  share/metainfo/org.leafrun.Leafrun.metainfo.xml
  share/mime/packages/leafrun-session.xml
  share/icons/hicolor/scalable/apps/leafrun.svg)
foreach(size 16 22 24 32 48 64 128 256)
  list(APPEND expected share/icons/hicolor/${size}x${size}/apps/leafrun.png)
endforeach()
# The translations, beside the program where it looks for them.
foreach(code de fr es it pt_BR)
  list(APPEND expected ${program_dir}/translations/leafrun_${code}.qm)
endforeach()
set(missing)
foreach(file IN LISTS expected)
  if(NOT EXISTS ${prefix}/${file})
    list(APPEND missing ${file})
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "missing after install: ${missing}")
endif()

# bin/leafrun starts the program in its own folder (where it finds the
# source manager and the help file).
if(NOT IS_SYMLINK ${prefix}/bin/leafrun)
  message(FATAL_ERROR "bin/leafrun is not a link to the program")
endif()
file(REAL_PATH ${prefix}/bin/leafrun target)
file(REAL_PATH ${prefix}/${program_dir}/leafrun program)
if(NOT target STREQUAL program)
  message(FATAL_ERROR "bin/leafrun points to ${target}, not ${program}")
endif()

# The metainfo is made from the project's version at configure time.
file(READ ${prefix}/share/metainfo/org.leafrun.Leafrun.metainfo.xml metainfo)
string(FIND "${metainfo}" "<release version=\"1.8.5e\" date=\"2026-12-01\"/>" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the installed metainfo does not name release 1.8.5e:\n${metainfo}")
endif()

# The command-line writer runs from bin/ on its own.
execute_process(COMMAND ${prefix}/${CMAKE_INSTALL_BINDIR}/leafrun-convert --help
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0 OR NOT output MATCHES "Usage: leafrun-convert")
  message(FATAL_ERROR "the installed leafrun-convert does not run (${result}):\n${output}")
endif()
# A PBM file is read by Qt's readers, which it loads from the program folder.
file(WRITE ${WORK_DIR}/page.pbm "P1\n3 2\n1 0 1\n0 1 0\n")
execute_process(COMMAND ${prefix}/${CMAKE_INSTALL_BINDIR}/leafrun-convert -f tif
                        -o ${WORK_DIR}/page.tif ${WORK_DIR}/page.pbm
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0 OR NOT EXISTS ${WORK_DIR}/page.tif)
  message(FATAL_ERROR "the installed leafrun-convert cannot read a PBM file (${result}):\n${output}")
endif()

# The command-line scanner runs from bin/ and finds the source manager and
# the sources of its installation: SANE's test device through the bridge.
set(sane_config ${WORK_DIR}/sane)
file(WRITE ${sane_config}/dll.conf "test\n")
file(WRITE ${sane_config}/test.conf "number_of_devices 1\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E env SANE_CONFIG_DIR=${sane_config}
                  LEAFRUN_TWAIN_DS_DIRS=${WORK_DIR}/no-sources
                  ${prefix}/${CMAKE_INSTALL_BINDIR}/leafrun-scan --list
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT result EQUAL 0 OR NOT output STREQUAL "Noname frontend-tester\n")
  message(FATAL_ERROR "the installed leafrun-scan lists no SANE device (${result}):\n"
                      "${output}${errors}")
endif()
# Its report reaches SANE's worker where the sources are installed.
execute_process(COMMAND ${CMAKE_COMMAND} -E env SANE_CONFIG_DIR=${sane_config}
                  LEAFRUN_TWAIN_DS_DIRS=${WORK_DIR}/no-sources
                  ${prefix}/${CMAKE_INSTALL_BINDIR}/leafrun-scan --report "Noname frontend-tester"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT result EQUAL 0 OR NOT output MATCHES "\"saneOptions\": \\[")
  message(FATAL_ERROR "the installed leafrun-scan reports no SANE options (${result}):\n"
                      "${output}${errors}")
endif()

# The man pages are well-formed groff: no warnings.
foreach(page leafrun leafrun-convert leafrun-scan)
  execute_process(COMMAND groff -man -Tutf8 -ww -z ${prefix}/${CMAKE_INSTALL_MANDIR}/man1/${page}.1
                  RESULT_VARIABLE result ERROR_VARIABLE warnings)
  if(NOT result EQUAL 0 OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "man page ${page}.1 (${result}):\n${warnings}")
  endif()
endforeach()
