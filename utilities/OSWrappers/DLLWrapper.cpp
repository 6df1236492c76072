#include "utilities/OSWrappers/DLLWrapper.h"

#include <dlfcn.h>

namespace {

thread_local std::string last_error_text;

void NoteFailure(const char* fallback) {
  const char* text = ::dlerror();
  last_error_text = text != nullptr ? text : fallback;
}

}  // namespace

DLLWrapper::Module DLLWrapper::Load(const char* file_name) {
  // dlopen would hand out the program itself for a null name.
  if (file_name == nullptr || file_name[0] == '\0') {
    last_error_text = "no library name";
    return nullptr;
  }
  Module module = ::dlopen(file_name, RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    NoteFailure("library not loaded");
  }
  return module;
}

void* DLLWrapper::Symbol(Module module, const char* name) {
  // A null module would search every loaded library instead.
  if (module == nullptr || name == nullptr) {
    last_error_text = "no module or no symbol name";
    return nullptr;
  }
  ::dlerror();  // so that a failure below reports its own cause
  void* address = ::dlsym(module, name);
  if (address == nullptr) {
    NoteFailure("symbol not found");
  }
  return address;
}

int DLLWrapper::Free(Module module) {
  if (module == nullptr) {
    last_error_text = "no module";
    return 0;
  }
  if (::dlclose(module) != 0) {
    NoteFailure("library not freed");
    return 0;
  }
  return 1;
}

std::string DLLWrapper::LastErrorText() {
  return last_error_text;
}
