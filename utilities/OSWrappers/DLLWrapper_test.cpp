/*
 * Loads the small test library by path, finds its function and counter by name, calls through them
 * and frees the module. It also checks that every failed load, lookup or free returns none and
 * leaves an error text.
 */
#include "utilities/OSWrappers/DLLWrapper.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The path of the small library built beside this test.
constexpr const char* kTestModule = CALVEX_TEST_MODULE_PATH;

using TwiceAndOne = int (*)(int);

TEST(DLLWrapper, LoadsFindsCallsAndFreesALibrary) {
  DLLWrapper::Module module = DLLWrapper::Load(kTestModule);
  ASSERT_NE(module, nullptr) << DLLWrapper::LastErrorText();

  void* function = DLLWrapper::Symbol(module, "CalvexTestModuleTwiceAndOne");
  ASSERT_NE(function, nullptr) << DLLWrapper::LastErrorText();
  const auto twice_and_one = reinterpret_cast<TwiceAndOne>(function);
  // 20 * 2 + 1 = 41; the call also raises the library's call counter.
  EXPECT_EQ(twice_and_one(20), 41);

  auto* calls = static_cast<int*>(DLLWrapper::Symbol(module, "calvex_test_module_calls"));
  ASSERT_NE(calls, nullptr);
  // The counter is 0 in a freshly loaded library, so 1 means exactly the one call above.
  EXPECT_EQ(*calls, 1);

  EXPECT_EQ(DLLWrapper::Free(module), 1);
}

TEST(DLLWrapper, LoadingTwiceKeepsTheLibraryUntilBothAreFreed) {
  DLLWrapper::Module first = DLLWrapper::Load(kTestModule);
  // dlopen counts loads of one library, so this second load shares the first's library and raises
  // its count to two.
  DLLWrapper::Module second = DLLWrapper::Load(kTestModule);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  const auto twice_and_one =
      reinterpret_cast<TwiceAndOne>(DLLWrapper::Symbol(second, "CalvexTestModuleTwiceAndOne"));
  ASSERT_NE(twice_and_one, nullptr);

  EXPECT_EQ(DLLWrapper::Free(first), 1);
  // Still loaded through the second module.
  EXPECT_EQ(twice_and_one(-3), -5);
  EXPECT_EQ(DLLWrapper::Free(second), 1);
}

TEST(DLLWrapper, LoadFailuresReturnNone) {
  // A file that exists but is no library.
  char not_a_library[] = "/tmp/calvex-dll-test-XXXXXX";
  const int fd = mkstemp(not_a_library);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "text\n", 5), 5);
  close(fd);

  // One name per failure path: a missing absolute path, a bare name not on the search path, a file
  // that is no library, and the empty and null names that Load turns away before dlopen.
  const char* const names[] = {"/nonexistent/libcalvex-none.so", "libcalvex-none.so", not_a_library,
                               "", nullptr};
  for (const char* name : names) {
    SCOPED_TRACE(name != nullptr ? name : "(none)");
    EXPECT_EQ(DLLWrapper::Load(name), nullptr);
    EXPECT_FALSE(DLLWrapper::LastErrorText().empty());
  }
  unlink(not_a_library);
}

TEST(DLLWrapper, SymbolAndFreeFailuresReturnNone) {
  DLLWrapper::Module module = DLLWrapper::Load(kTestModule);
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(DLLWrapper::Symbol(module, "NoSuchFunction"), nullptr);
  // The dlerror text of a failed lookup names the symbol.
  EXPECT_NE(DLLWrapper::LastErrorText().find("NoSuchFunction"), std::string::npos);
  EXPECT_EQ(DLLWrapper::Symbol(module, nullptr), nullptr);
  // Without a module nothing is searched, not even the libraries already loaded.
  EXPECT_EQ(DLLWrapper::Symbol(nullptr, "malloc"), nullptr);
  // A null module is refused before dlclose, giving 0.
  EXPECT_EQ(DLLWrapper::Free(nullptr), 0);
  EXPECT_EQ(DLLWrapper::Free(module), 1);
}

}  // namespace
