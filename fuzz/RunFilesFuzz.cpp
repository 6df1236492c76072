// Feeds arbitrary bytes to the two readers of run preparation: the program
// flags of a program text and the user names of a users file. The flags
// stay within the five known bits, and the names are never empty, never
// longer than a block keeps, never hold a line end, and read back the same
// after being written.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/status/ProgramFlags.h"
#include "frontend/status/UserNames.h"

namespace {

void Check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const std::uint32_t flags = calvex::ProgramFlagsOfText(text);
  Check((flags & ~31U) == 0);

  const std::vector<std::string> names = calvex::ParseUserNames(text);
  for (const std::string& name : names) {
    Check(!name.empty());
    Check(name.size() <= calvex::kUserNameKeptChars);
    Check(name.find('\n') == std::string::npos);
  }
  Check(calvex::ParseUserNames(calvex::UserNamesText(names)) == names);
  return 0;
}
