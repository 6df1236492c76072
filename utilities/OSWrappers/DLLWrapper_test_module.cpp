// A small library for the DLLWrapper tests to load: one function and one
// variable, both with unmangled names.

extern "C" {

int calvex_test_module_calls = 0;

int CalvexTestModuleTwiceAndOne(int value) {
  ++calvex_test_module_calls;
  return value * 2 + 1;
}
}
