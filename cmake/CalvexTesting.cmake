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

# calvex_add_gui_test(<name> SOURCES <files...> [LIBS <targets...>]
#                     [SCREENSHOTS] [OWN_MAIN])
#
# Builds one GoogleTest program that shows windows through the Qt presenter
# and registers each of its tests with ctest under the label gui. Qt draws
# offscreen in these tests, so they need no display. SCREENSHOTS defines
# CALVEX_GUI_SCREENSHOTS as the folder "screenshots" in the calling folder's
# build directory, where the program saves its pictures. OWN_MAIN is for a
# program whose sources have their own main; the others get GoogleTest's.
# Without the presenter (Qt not found, or CALVEX_WITH_QT off) nothing is
# built, as nothing could be shown.
function(calvex_add_gui_test name)
  cmake_parse_arguments(ARG "SCREENSHOTS;OWN_MAIN" "" "SOURCES;LIBS" ${ARGN})
  if(NOT TARGET calvex_qt)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} calvex_qt GTest::gtest)
  if(NOT ARG_OWN_MAIN)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  if(ARG_SCREENSHOTS)
    target_compile_definitions(${name} PRIVATE
      CALVEX_GUI_SCREENSHOTS="${CMAKE_CURRENT_BINARY_DIR}/screenshots")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS gui TIMEOUT 120 ENVIRONMENT QT_QPA_PLATFORM=offscreen)
  calvex_note_label_program(gui ${name})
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
