# Test labels follow the folders, so that a newcomer can guess them: the
# label of a test is the top folder it lives in (platform, resources,
# utilities, simulator, launcher, fuzz), comm for CommLibrary, and the
# folder below frontend/ or tests/ for the front end's floors and the
# whole-program tests (shell, state, link, programs, logs, library, status,
# app, tools; e2e, layers). The presenter's tests carry gui besides, and
# the tests run under the thread sanitizer carry threads.

# Sets <out> to the label of the tests of the calling folder.
function(calvex_folder_label out)
  file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" ";" parts "${relative}")
  list(GET parts 0 top)
  list(LENGTH parts depth)
  if((top STREQUAL "frontend" OR top STREQUAL "tests") AND depth GREATER 1)
    list(GET parts 1 label)
  elseif(top STREQUAL "CommLibrary")
    set(label comm)
  else()
    set(label ${top})
  endif()
  set(${out} ${label} PARENT_SCOPE)
endfunction()

# Sets <out> to the labels given, as the value of LABELS among the
# PROPERTIES of gtest_discover_tests. Each of the three argument lists they
# pass through on the way to set_tests_properties (gtest_discover_tests's
# own, the script that registers the tests when ctest runs, and the
# command that script writes) takes one level of escapes off a separator;
# escaped three times over, the separators arrive whole and the labels as
# one list, where plain they would be read as further properties.
function(calvex_label_property out)
  string(REPLACE ";" [[\\\\\\\;]] escaped "${ARGN}")
  set(${out} "${escaped}" PARENT_SCOPE)
endfunction()

# calvex_add_test(<name> [THREADS] SOURCES <files...> [LIBS <targets...>]
#                 [LABELS <labels...>])
#
# Builds one GoogleTest program and registers each of its tests with ctest
# under the label of its folder. THREADS gives them the label threads too,
# which the thread sanitizer's run takes: every program of the folders
# whose code is shared between threads (platform, resources, utilities,
# comm, launcher; the shell, state, link and app floors) has it, and so
# does every other program whose tests run code on several threads. Tests
# are listed when ctest runs, not at build time, so a sanitizer build never
# runs test code while compiling. LABELS adds labels of a subject that
# spans folders (remote).
function(calvex_add_test name)
  cmake_parse_arguments(ARG "THREADS" "" "SOURCES;LIBS;LABELS" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "calvex_add_test(${name}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  calvex_folder_label(label)
  set(labels ${label})
  if(ARG_THREADS)
    list(APPEND labels threads)
  endif()
  list(APPEND labels ${ARG_LABELS})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  calvex_label_property(label_list ${labels})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS "${label_list}" TIMEOUT 120)
  foreach(each IN LISTS labels)
    calvex_note_label_program(${each} ${name})
  endforeach()
endfunction()

# calvex_add_gui_test(<name> SOURCES <files...> [LIBS <targets...>]
#                     [SCREENSHOTS] [OWN_MAIN] [LABELS <labels...>])
#
# Builds one GoogleTest program that shows windows through the Qt presenter
# and registers each of its tests with ctest under the label of its folder
# and the label gui. Qt draws offscreen in these tests, so they need no
# display. SCREENSHOTS defines CALVEX_GUI_SCREENSHOTS as the folder
# "screenshots" in the calling folder's build directory, where the program
# saves its pictures. OWN_MAIN is for a program whose sources have their
# own main; the others get GoogleTest's.
# Without the presenter (Qt not found, or CALVEX_WITH_QT off) nothing is
# built, as nothing could be shown.
function(calvex_add_gui_test name)
  cmake_parse_arguments(ARG "SCREENSHOTS;OWN_MAIN" "" "SOURCES;LIBS;LABELS" ${ARGN})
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
  calvex_folder_label(label)
  calvex_label_property(label_list ${label} gui ${ARG_LABELS})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS "${label_list}" TIMEOUT 120 ENVIRONMENT QT_QPA_PLATFORM=offscreen)
  foreach(each IN ITEMS ${label} gui ${ARG_LABELS})
    calvex_note_label_program(${each} ${name})
  endforeach()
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
