#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

// The 400-byte block that describes one link: its message format, its medium
// and the medium's settings, the transport's time-outs and the medium mutex.
// The external device keeps one per link and hands it to the layers below;
// the network layer hands each medium the part from position 16 on.
//
// Numbers are stored little-endian at fixed positions. Fields that hold the
// address of an object (the type table, the delimiter bytes, the file
// medium's names, the IPC interface) are 32 bits wide, too narrow for a
// 64-bit address: they hold a key of the process's SettingsAddresses table
// instead, which the reader turns back into the address.
class LinkSettings {
 public:
  static constexpr std::size_t kSize = 400;
  static constexpr std::size_t kMediumPart = 16;  // where the medium's own settings begin

  // Positions in the whole block.
  enum Position : std::size_t {
    kMaximumLengthOrTypeTable =
        0,  // delimited: maximum length (low 16 bits); packetized: type table key
    kDelimiterOrTypeRows = 4,  // delimited: delimiter bytes key; packetized: type table rows
    kDelimiterLength = 8,
    kFormat = 12,                // 0 packetized, 1 delimited
    kMediumAddress = 16,         // text; file medium: own-name key at 16, directory key at 20
    kQueueParameter = 144,       // IPC medium
    kBaudRateOrInterface = 148,  // serial baud rate; IPC medium: interface key
    kDataBits = 152,
    kFlowControl = 153,
    kParityCheck = 154,
    kStopBits = 155,
    kReadIntervalUnit = 156,
    kReadTotalTimeout = 160,
    kWriteTotalTimeout = 164,
    kMediumKind = 168,          // 0 serial, 1 file, 2 IPC, 3 socket, 4 USB
    kAcknowledgeTimeout = 176,  // 64-bit float, seconds
    kPollPeriod = 184,          // 64-bit float, seconds
    kRetryLimit = 192,
    kFirstSocketHost = 196,
    kSecondSocketHost = 260,
    kUseMediumMutex = 328,
    kMediumMutexName = 332,  // text, 64 bytes
  };

  LinkSettings() = default;

  std::span<std::uint8_t, kSize> Bytes() { return bytes_; }
  std::span<const std::uint8_t, kSize> Bytes() const { return bytes_; }

  // The medium's own settings: the block from position 16 on.
  std::span<const std::uint8_t> MediumPart() const {
    return std::span<const std::uint8_t>(bytes_).subspan(kMediumPart);
  }

  std::uint8_t U8(std::size_t position) const { return bytes_.at(position); }
  void SetU8(std::size_t position, std::uint8_t value) { bytes_.at(position) = value; }
  std::uint32_t U32(std::size_t position) const { return ReadU32(bytes_, position); }
  void SetU32(std::size_t position, std::uint32_t value) { WriteU32(bytes_, position, value); }
  double F64(std::size_t position) const;
  void SetF64(std::size_t position, double value);

  // A terminated text of at most width - 1 characters at position. Reading
  // stops at the terminator or at width bytes, whichever comes first.
  std::string_view Text(std::size_t position, std::size_t width) const {
    return ReadText(bytes_, position, width);
  }
  void SetText(std::size_t position, std::size_t width, std::string_view text);

  // Little-endian readers over any settings bytes (the whole block or a
  // medium part). A field that would lie past the end reads as 0 or empty.
  static std::uint32_t ReadU32(std::span<const std::uint8_t> bytes, std::size_t position);
  static void WriteU32(std::span<std::uint8_t> bytes, std::size_t position, std::uint32_t value);
  static std::string_view ReadText(std::span<const std::uint8_t> bytes, std::size_t position,
                                   std::size_t width);

 private:
  std::array<std::uint8_t, kSize> bytes_{};
};

// Keys for the address fields of a settings block. Whoever puts an object's
// address into a block registers the object and stores the key; the object
// stays registered until it is withdrawn, which its owner does before it
// goes away. Key 0 means no address.
class SettingsAddresses {
 public:
  static std::uint32_t Register(const void* address);
  static void Withdraw(std::uint32_t key);
  // The registered address, or nullptr for 0 or an unknown key.
  static const void* Find(std::uint32_t key);
};
