#pragma once

#include <string>

// Loads shared libraries at run time and finds their functions by name, over
// dlopen. A library is named by its path; a bare file name is looked for
// along the dynamic linker's search path (LD_LIBRARY_PATH, the system
// folders), not in the program's own folder.
class DLLWrapper {
 public:
  using Module = void*;

  // Loads the library file_name with every symbol bound at once, so a
  // missing dependency fails here and not at a later call. Returns the
  // module, or none.
  static Module Load(const char* file_name);

  // The address of the symbol name in module, or none.
  static void* Symbol(Module module, const char* name);

  // Frees module. Returns 1 when freed, 0 otherwise.
  static int Free(Module module);

  // Why the calling thread's last failed operation failed.
  static std::string LastErrorText();
};
