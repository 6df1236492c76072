// Feeds arbitrary bytes to the socket address parser as a terminated text.
// Whatever record the parser makes must format into a text that fits the
// size the formatter asked for and parses, well-formed, into the same record.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "utilities/Sockets/NetSockets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  NetSockets::Address record;
  NetSockets::ParseAddress(text.c_str(), &record);
  if (std::memchr(record.host.data(), '\0', record.host.size()) == nullptr) {
    std::abort();  // the host lost its terminator
  }
  if (record.direction != NetSockets::kNeither && record.direction != NetSockets::kListen &&
      record.direction != NetSockets::kConnect) {
    std::abort();
  }

  // Buffers of the exact sizes, so that a write past the end is caught.
  const std::size_t needed = NetSockets::FormatAddress(record, nullptr, 0);
  const auto formatted = std::make_unique<char[]>(needed);
  if (NetSockets::FormatAddress(record, formatted.get(), needed) != needed ||
      std::strlen(formatted.get()) + 1 != needed) {
    std::abort();
  }
  const auto too_small = std::make_unique<char[]>(needed - 1);
  NetSockets::FormatAddress(record, too_small.get(), needed - 1);
  if (needed > 1 && too_small[0] != '\0') {
    std::abort();
  }

  NetSockets::Address again;
  if (NetSockets::ParseAddress(formatted.get(), &again) != 0 || !(again == record)) {
    std::abort();
  }
  return 0;
}
