# calvex_add_test(<name> LABEL <label> SOURCES <files...> [LIBS <targets...>])
#
# Builds one GoogleTest program and registers each of its tests with ctest
# under the given label. Tests are listed when ctest runs, not at build time,
# so a sanitizer build never runs test code while compiling.
function(calvex_add_test name)
  cmake_parse_arguments(ARG "" "LABEL" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_LABEL)
    message(FATAL_ERROR "calvex_add_test(${name}) needs a LABEL")
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${ARG_LABEL} TIMEOUT 120)
endfunction()

# calvex_add_fuzz_target(<name> SOURCES <files...> [LIBS <targets...>])
#
# With CALVEX_FUZZ the target links libFuzzer. Otherwise it links a small
# driver that replays the files of fuzz/corpus/<name>, so every ordinary
# build compiles the target and runs its seed inputs as a test.
function(calvex_add_fuzz_target name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  if(CALVEX_FUZZ)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    target_link_libraries(${name} PRIVATE calvex_fuzz_replay)
    add_test(NAME ${name}.corpus
             COMMAND ${name} ${CMAKE_SOURCE_DIR}/fuzz/corpus/${name})
    set_tests_properties(${name}.corpus PROPERTIES LABELS fuzz TIMEOUT 120)
  endif()
endfunction()
