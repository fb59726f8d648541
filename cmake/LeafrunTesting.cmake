# leafrun_add_test(<name> LABELS <label>... SOURCES <file>... LIBS <target>...)
# One GoogleTest executable per subsystem; every test case becomes a CTest
# test. Widget tests run on the offscreen platform so no display is needed.
include(GoogleTest)
find_package(GTest REQUIRED)

# Sanitizer builds: UBSan's findings fail the test like ASan's; LeakSanitizer
# skips the leaks of system libraries listed in cmake/lsan.supp. GCC 12's
# sanitizer misreads some dynamic TLS blocks of glibc 2.36 (a block starting
# near address 0) and its leak check then crashes at exit in programs that
# link many libraries with TLS (the window with Tesseract): the blocks are
# left to glibc, whose heap allocations ASan sees and scans anyway.
if(LEAFRUN_SANITIZE)
  set(LEAFRUN_SANITIZER_ENV
    "ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1:strict_init_order=1:intercept_tls_get_addr=0"
    "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/lsan.supp:print_suppressions=0"
    "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
  # SANE's test backend, kept loaded by tests/common/SanitizerSupport.cpp.
  find_library(LEAFRUN_SANE_TEST_BACKEND NAMES libsane-test.so.1 PATH_SUFFIXES sane REQUIRED)
endif()

function(leafrun_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "LABELS;SOURCES;LIBS;ENVIRONMENT" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${name} ${T_SOURCES})
  if(LEAFRUN_SANITIZE)
    target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/common/SanitizerSupport.cpp)
    target_compile_definitions(${name} PRIVATE
      LEAFRUN_SANE_TEST_BACKEND="${LEAFRUN_SANE_TEST_BACKEND}")
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    LEAFRUN_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data"
    LEAFRUN_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  # gtest_discover_tests splits list-valued PROPERTIES apart (several labels
  # or environment entries would garble each other), so the list properties
  # are set by a script of our own that runs after the discovered tests are
  # defined.
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${T_TIMEOUT})
  # The interface language follows LANGUAGE, LC_ALL, LC_MESSAGES and LANG:
  # tests start in English whatever the developer's locale; a test that
  # wants another language sets it itself.
  set(env "QT_QPA_PLATFORM=offscreen" "LANGUAGE=" "LC_ALL=" "LC_MESSAGES=" "LANG=C.UTF-8"
      ${LEAFRUN_SANITIZER_ENV} ${T_ENVIRONMENT})
  set(props_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake")
  file(WRITE "${props_file}"
    "if(${name}_TESTS)\n"
    "  set_tests_properties(\${${name}_TESTS} PROPERTIES\n"
    "    LABELS [==[${T_LABELS}]==]\n"
    "    ENVIRONMENT [==[${env}]==])\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${props_file}")
endfunction()
