# Desktop integration and installation. Included from app/CMakeLists.txt.
#
# Installed layout (prefix /usr, /usr/local or ~/.local):
#   bin/leafrun                      link to the program below
#   bin/leafrun-convert              the command-line writer (tools/)
#   bin/leafrun-scan                 the command-line scanner (tools/)
#   share/man/man1/leafrun.1, leafrun-convert.1, leafrun-scan.1
#   <libdir>/leafrun/                the program with its TWAIN source
#                                    manager, help file and translations/,
#                                    which it finds beside itself
#   lib/twain/leafrun/*.ds           the data sources (their own rule)
#   share/applications/leafrun.desktop
#   share/metainfo/org.leafrun.Leafrun.metainfo.xml
#   share/mime/packages/leafrun-session.xml
#   share/icons/hicolor/<size>/apps/leafrun.{png,svg}
include(GNUInstallDirs)

set(LEAFRUN_DESKTOP_DIR ${CMAKE_CURRENT_SOURCE_DIR}/desktop)
set(LEAFRUN_ICON_SIZES 16 22 24 32 48 64 128 256)
set(LEAFRUN_PROGRAM_DIR ${CMAKE_INSTALL_LIBDIR}/leafrun)

# The AppStream metainfo carries the release's version and date.
set(LEAFRUN_METAINFO_FILE ${CMAKE_BINARY_DIR}/generated/org.leafrun.Leafrun.metainfo.xml
    CACHE INTERNAL "The AppStream metainfo, made from its .in file")
configure_file(${LEAFRUN_DESKTOP_DIR}/org.leafrun.Leafrun.metainfo.xml.in ${LEAFRUN_METAINFO_FILE}
               @ONLY)

# The icon's PNG sizes are drawn from its SVG source at build time.
find_program(LEAFRUN_RSVG_CONVERT rsvg-convert REQUIRED)
set(leafrun_icon_files)
foreach(size IN LISTS LEAFRUN_ICON_SIZES)
  set(png ${CMAKE_CURRENT_BINARY_DIR}/icons/leafrun-${size}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/icons
    COMMAND ${LEAFRUN_RSVG_CONVERT} -w ${size} -h ${size} -o ${png}
            ${LEAFRUN_DESKTOP_DIR}/leafrun.svg
    DEPENDS ${LEAFRUN_DESKTOP_DIR}/leafrun.svg
    COMMENT "Drawing the ${size} px icon"
    VERBATIM)
  list(APPEND leafrun_icon_files ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME leafrun.png)
endforeach()
# The window icon, built into the program.
set(qrc ${CMAKE_CURRENT_BINARY_DIR}/icons/window-icon.qrc)
set(qrc_text "<RCC><qresource prefix=\"/icons\">\n")
foreach(size IN LISTS LEAFRUN_ICON_SIZES)
  string(APPEND qrc_text "  <file>leafrun-${size}.png</file>\n")
endforeach()
string(APPEND qrc_text "</qresource></RCC>\n")
file(GENERATE OUTPUT ${qrc} CONTENT "${qrc_text}")
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/icons/qrc_window_icon.cpp
  COMMAND Qt6::rcc --name window_icon -o ${CMAKE_CURRENT_BINARY_DIR}/icons/qrc_window_icon.cpp
          ${qrc}
  DEPENDS ${leafrun_icon_files} ${qrc}
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/icons
  VERBATIM)
target_sources(leafrun_main_window PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/icons/qrc_window_icon.cpp)
set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/icons/qrc_window_icon.cpp PROPERTIES
  SKIP_AUTOGEN ON)

install(TARGETS leafrun RUNTIME DESTINATION ${LEAFRUN_PROGRAM_DIR})
# The source manager is loaded at run time from the program's folder; the
# data sources install themselves as standard TWAIN sources (see
# twaindsm/CMakeLists.txt).
if(TARGET leafrun_twaindsm)
  install(TARGETS leafrun_twaindsm LIBRARY DESTINATION ${LEAFRUN_PROGRAM_DIR})
endif()
# The help file and the translations, beside the program where it looks
# for them.
install(FILES ${LEAFRUN_HELP_FILE} DESTINATION ${LEAFRUN_PROGRAM_DIR})
install(FILES ${LEAFRUN_TRANSLATION_FILES} DESTINATION ${LEAFRUN_PROGRAM_DIR}/translations)
file(RELATIVE_PATH leafrun_link_target
  /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${LEAFRUN_PROGRAM_DIR}/leafrun)
install(CODE "
  set(bindir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  file(MAKE_DIRECTORY \"\${bindir}\")
  file(REMOVE \"\${bindir}/leafrun\")
  file(CREATE_LINK \"${leafrun_link_target}\" \"\${bindir}/leafrun\" SYMBOLIC)
  message(STATUS \"Installing: \${bindir}/leafrun -> ${leafrun_link_target}\")
")

install(FILES ${LEAFRUN_DESKTOP_DIR}/leafrun.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${LEAFRUN_DESKTOP_DIR}/leafrun.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${LEAFRUN_METAINFO_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${LEAFRUN_DESKTOP_DIR}/leafrun-session.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
install(FILES ${LEAFRUN_DESKTOP_DIR}/leafrun.1 ${LEAFRUN_DESKTOP_DIR}/leafrun-convert.1
              ${LEAFRUN_DESKTOP_DIR}/leafrun-scan.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
