# Warnings are on for every target of the project and must stay clean with
# g++ 12 and clang 14.
add_compile_options(
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
  -Wcast-align -Woverloaded-virtual -Wconversion -Wsign-conversion
  -Wnull-dereference -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough)
if(CALVEX_WERROR)
  add_compile_options(-Werror)
endif()
