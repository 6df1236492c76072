// Feeds arbitrary bytes to the message table reader as the contents of
// "ErrLog.txt", and looks every code up in the table that results. A text
// is never empty, never longer than a line is kept, never holds a line
// feed; the table has no more texts than the file has line feeds; a file
// of 32000 bytes or more gives none; and no text shown is 50 characters or
// longer.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/logs/MessageTable.h"

namespace {

using namespace calvex;

void Require(bool condition) {
  if (!condition) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> texts = ReadMessageTable(bytes);
  const auto feeds = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
  Require(texts.size() <= feeds);
  Require(size < kMessageTableLimitBytes || texts.empty());
  for (const std::string& text : texts) {
    Require(!text.empty() && text.size() <= kMessageLineChars);
    Require(text.find('\n') == std::string::npos);
  }

  const long long count = static_cast<long long>(texts.size());
  SetMessageTable(std::move(texts));
  for (long long code = -2; code <= count + 1; ++code) {
    const std::string shown = MessageText(code);
    Require(!shown.empty() && shown.size() < kMessageTextLimit);
  }
  SetMessageTable({});
  return 0;
}
