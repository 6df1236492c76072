/*
 * Carries out the block's 64-bit float and text accessors, the little-endian 32-bit readers and
 * writers that work on any span of settings bytes, and the process-wide table that turns address
 * keys back into addresses. Each of these accessors checks the field against the end of its bytes
 * and, when it would run past, does nothing on write and gives 0 or an empty view on read. The key
 * table is one function-local static object behind one mutex; Register, Withdraw and Find each
 * hold that mutex for their whole lookup or change.
 */
#include "CommLibrary/LinkSettings.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

double LinkSettings::F64(std::size_t position) const {
  double value = 0;
  // The whole 8 bytes must fit: at position 392 they end exactly at 400 and are read, while at 393
  // the result stays 0.
  if (position + sizeof value <= kSize) {
    // memcpy avoids reading a double through a pointer that may be misaligned inside the byte
    // array.
    std::memcpy(&value, bytes_.data() + position, sizeof value);
  }
  return value;
}

void LinkSettings::SetF64(std::size_t position, double value) {
  if (position + sizeof value <= kSize) {
    std::memcpy(bytes_.data() + position, &value, sizeof value);
  }
}

void LinkSettings::SetText(std::size_t position, std::size_t width, std::string_view text) {
  if (position >= kSize || width == 0) {
    return;
  }
  // The width is cut to what is left of the block, so a field at 392 with width 64 keeps at most 7
  // characters.
  width = std::min(width, kSize - position);
  // One byte of the width is always kept for the terminator: 100 characters into a width of 64
  // copy 63.
  const std::size_t length = std::min(text.size(), width - 1);
  std::memcpy(bytes_.data() + position, text.data(), length);
  // The rest of the width is zeroed, so a shorter text leaves nothing of an older, longer one
  // behind.
  std::fill(bytes_.begin() + static_cast<std::ptrdiff_t>(position + length),
            bytes_.begin() + static_cast<std::ptrdiff_t>(position + width), std::uint8_t{0});
}

std::uint32_t LinkSettings::ReadU32(std::span<const std::uint8_t> bytes, std::size_t position) {
  if (position + 4 > bytes.size()) {
    return 0;
  }
  // Lowest byte first: 0x80 0x25 0x00 0x00 gives 0x2580, which is 9600.
  return static_cast<std::uint32_t>(bytes[position]) |
         static_cast<std::uint32_t>(bytes[position + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[position + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[position + 3]) << 24;
}

void LinkSettings::WriteU32(std::span<std::uint8_t> bytes, std::size_t position,
                            std::uint32_t value) {
  if (position + 4 > bytes.size()) {
    return;
  }
  for (std::size_t i = 0; i < 4; ++i) {
    bytes[position + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

std::string_view LinkSettings::ReadText(std::span<const std::uint8_t> bytes, std::size_t position,
                                        std::size_t width) {
  if (position >= bytes.size()) {
    return {};
  }
  width = std::min(width, bytes.size() - position);
  const auto* start = reinterpret_cast<const char*>(bytes.data() + position);
  // The search for the terminator is bounded by the clipped width; with no terminator the whole
  // width is the text. The view points into bytes and is valid only while they are.
  const auto* end = static_cast<const char*>(std::memchr(start, 0, width));
  return std::string_view(start, end != nullptr ? static_cast<std::size_t>(end - start) : width);
}

namespace {

struct AddressTable {
  std::mutex mutex;
  std::unordered_map<std::uint32_t, const void*> addresses;
  // Counting starts at 1 because key 0 means no address.
  std::uint32_t next_key = 1;
};

AddressTable& Table() {
  // Built on first use, which the language makes safe when several threads get there first.
  static AddressTable table;
  return table;
}

}  // namespace

std::uint32_t SettingsAddresses::Register(const void* address) {
  if (address == nullptr) {
    return 0;
  }
  AddressTable& table = Table();
  std::lock_guard<std::mutex> guard(table.mutex);
  // Keys are not reused until the count wraps, and never while registered.
  while (table.next_key == 0 || table.addresses.count(table.next_key) != 0) {
    ++table.next_key;
  }
  const std::uint32_t key = table.next_key++;
  table.addresses[key] = address;
  return key;
}

void SettingsAddresses::Withdraw(std::uint32_t key) {
  AddressTable& table = Table();
  std::lock_guard<std::mutex> guard(table.mutex);
  // Erasing 0 or an unknown key changes nothing.
  table.addresses.erase(key);
}

const void* SettingsAddresses::Find(std::uint32_t key) {
  AddressTable& table = Table();
  std::lock_guard<std::mutex> guard(table.mutex);
  const auto found = table.addresses.find(key);
  // Key 0 is never stored, so it always finds nullptr.
  return found != table.addresses.end() ? found->second : nullptr;
}
