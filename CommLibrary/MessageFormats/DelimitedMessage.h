#pragma once

#include <array>
#include <cstdint>

#include "CommLibrary/MessageFormats/FormattedMessage.h"

class LinkSettings;

// A message body followed by a delimiter: how the front end talks to the
// instrument (the body, then carriage return and line feed). Only the body
// and the attribute record can be set; there are no addresses, no header
// words and no acknowledgements.
class DelimitedMessage : public FormattedMessage {
 public:
  static constexpr std::uint32_t kDelimiterCapacity = 10;
  static constexpr std::uint32_t kBodyCapacity = 245;
  static constexpr std::uint32_t kSerializedCapacity = 256;

  // A delimiter of more than 10 bytes (or none given for a nonzero length)
  // records code 2 and leaves the delimiter unset; otherwise the delimiter
  // is copied and the message cleared.
  DelimitedMessage(std::uint16_t maximum_length, const std::uint8_t* delimiter,
                   std::uint32_t delimiter_length);
  // Maximum length at position 0 (low 16 bits), the delimiter bytes' key at
  // position 4, the delimiter length at position 8.
  explicit DelimitedMessage(const LinkSettings& settings);

  int SetField(std::uint32_t id, const void* data, std::uint32_t length) override;
  const std::uint8_t* GetField(std::uint32_t id, std::uint32_t& length) override;
  int CopyFrom(const FormattedMessage& other) override;
  void Clear() override;
  const std::uint8_t* Serialize(std::uint16_t& length) override;
  int Parse(const std::uint8_t* bytes, std::uint32_t& length) override;
  std::uint16_t MaximumLength() const override { return maximum_length_; }
  std::uint16_t SerializedLength() const override;
  int MakeAcknowledgement(std::uint8_t flag) override;
  std::uint32_t UnusableLength(const std::uint8_t* bytes, std::uint32_t length,
                               bool& in_overlong) const override;

 private:
  // The most bytes one whole message (body and delimiter) can take.
  std::uint32_t LongestMessage() const;

  std::array<std::uint8_t, kDelimiterCapacity> delimiter_{};
  std::uint8_t delimiter_length_ = 0;
  std::array<std::uint8_t, kBodyCapacity> body_{};
  std::uint16_t body_length_ = 0;
  std::array<std::uint8_t, kSerializedCapacity> serialized_{};
  std::uint16_t serialized_length_ = 0;
  std::uint16_t maximum_length_ = 0;
  std::uint32_t serialized_flag_ = 0;
};
