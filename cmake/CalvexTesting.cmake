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
  calvex_note_label_program(${ARG_LABEL} ${name})
endfunction()

# Records that <target> holds tests of <label>, for calvex_tests_<label>.
function(calvex_note_label_program label target)
  set_property(GLOBAL APPEND PROPERTY CALVEX_LABELS ${label})
  set_property(GLOBAL APPEND PROPERTY CALVEX_LABEL_PROGRAMS_${label} ${target})
endfunction()

# Called once at the end of the top-level list file.
function(calvex_add_label_targets)
  get_property(labels GLOBAL PROPERTY CALVEX_LABELS)
  list(REMOVE_DUPLICATES labels)
  foreach(label IN LISTS labels)
    get_property(programs GLOBAL PROPERTY CALVEX_LABEL_PROGRAMS_${label})
    add_custom_target(calvex_tests_${label})
    add_dependencies(calvex_tests_${label} ${programs})
  endforeach()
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
    calvex_note_label_program(fuzz ${name})
  endif()
endfunction()
