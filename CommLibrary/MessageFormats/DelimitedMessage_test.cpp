#include "CommLibrary/MessageFormats/DelimitedMessage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "CommLibrary/MessageFormats/PacketizedMessage.h"

namespace {

const std::uint8_t kCrLf[] = {'\r', '\n'};

std::vector<std::uint8_t> Bytes(std::string_view text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::string Body(DelimitedMessage& message) {
  std::uint32_t length = 0;
  const std::uint8_t* body = message.GetField(FormattedMessage::kBody, length);
  return body == nullptr ? "<none>" : std::string(reinterpret_cast<const char*>(body), length);
}

// Calls Serialize, so a refusal here also records its code on the message.
std::string Serialized(DelimitedMessage& message) {
  std::uint16_t length = 0;
  const std::uint8_t* form = message.Serialize(length);
  return form == nullptr ? "<none>" : std::string(reinterpret_cast<const char*>(form), length);
}

// A string_view's size excludes any terminating zero, so SetField's zero drop never applies here.
int SetBody(DelimitedMessage& message, std::string_view body) {
  return message.SetField(FormattedMessage::kBody, body.data(),
                          static_cast<std::uint32_t>(body.size()));
}

// Parses text; answers the consumed count, or -1 when the parse failed.
std::int64_t Parse(DelimitedMessage& message, std::string_view text) {
  const auto bytes = Bytes(text);
  std::uint32_t length = static_cast<std::uint32_t>(bytes.size());
  if (message.Parse(bytes.data(), length) == 0) {
    return -1;
  }
  // Parse has rewritten length to the bytes consumed, and that count is returned.
  return length;
}

class DelimitedMessageTest : public ::testing::Test {
 protected:
  // Maximum 256 is above the 247-byte longest message, so the 245-byte body limit binds first.
  DelimitedMessage message_{256, kCrLf, 2};
};

TEST_F(DelimitedMessageTest, ABodyIsSentWithItsDelimiter) {
  ASSERT_EQ(SetBody(message_, "*IDN?"), 1);
  EXPECT_EQ(message_.SerializedLength(), 7);
  EXPECT_EQ(Serialized(message_), "*IDN?\r\n");
  EXPECT_EQ(message_.MaximumLength(), 256);
  EXPECT_EQ(message_.Format(), FormattedMessage::kDelimited);
}

TEST_F(DelimitedMessageTest, ParseTakesTheFirstMessageOnly) {
  // Only "A\r\n" is consumed; the second message is left for the caller.
  EXPECT_EQ(Parse(message_, "A\r\nB\r\n"), 3);
  EXPECT_EQ(Body(message_), "A");
  // The received bytes are kept as the serialized form.
  EXPECT_EQ(Serialized(message_), "A\r\n");
}

TEST_F(DelimitedMessageTest, AShortFirstMessageParsesOutOfManyBufferedBytes) {
  // The 300 buffered bytes exceed the maximum of 256, but only the first message's 14 bytes are
  // checked against it.
  const std::string buffered = "STATUS 1,2,3\r\n" + std::string(286, 'z');
  ASSERT_EQ(buffered.size(), 300u);
  EXPECT_EQ(Parse(message_, buffered), 14);
  EXPECT_EQ(Body(message_), "STATUS 1,2,3");
}

TEST_F(DelimitedMessageTest, ParseRefusals) {
  struct Case {
    const char* name;
    std::uint16_t maximum;
    std::string text;
    std::uint32_t code;
  };
  // Nine bytes and CRLF make 11 > 10, and 246 body bytes exceed body_ even under maximum 1000;
  // "OK\r" holds only part of the delimiter.
  const Case cases[] = {
      {"no delimiter", 256, "OK\r", FormattedMessage::kNotFound},
      {"nothing", 256, "", FormattedMessage::kNotFound},
      {"longer than the maximum", 10, std::string(9, 'x') + "\r\n", FormattedMessage::kTooLong},
      {"body over 245 bytes", 1000, std::string(246, 'x') + "\r\n", FormattedMessage::kTooLong},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DelimitedMessage message(c.maximum, kCrLf, 2);
    // Each case starts with a body already set, so every refusal is checked on a message that has
    // content.
    ASSERT_EQ(SetBody(message, "kept"), 1);
    EXPECT_EQ(Parse(message, c.text), -1);
    EXPECT_EQ(message.Error().Code(), c.code);
  }
  // The limits themselves are allowed.
  DelimitedMessage exact(10, kCrLf, 2);
  // 8 + 2 = 10 equals the maximum and is accepted.
  EXPECT_EQ(Parse(exact, std::string(8, 'x') + "\r\n"), 10);
  DelimitedMessage widest(1000, kCrLf, 2);
  // 245 body bytes and CRLF make 247, the longest message.
  EXPECT_EQ(Parse(widest, std::string(245, 'x') + "\r\n"), 247);
}

TEST_F(DelimitedMessageTest, SetFieldCases) {
  const std::string too_long(246, 'b');
  const std::string widest(245, 'b');
  const std::uint8_t with_zero[] = {'H', 'E', 'L', 'L', 'O', 0};
  const std::uint8_t zero_inside[] = {'A', 0, 'B'};
  const std::uint8_t attributes[8] = {7, 0, 0, 0, 1, 0, 0, 0};
  struct Case {
    const char* name;
    std::uint32_t id;
    const void* data;
    std::uint32_t length;
    int result;
    std::uint32_t code;  // after a Clear() that recorded 0
    std::string body;
  };
  // Each case starts from the body "old" with a current wire form. Every refusal leaves "old", and
  // all refusals but the 246-byte body record code 2.
  const Case cases[] = {
      {"body", FormattedMessage::kBody, "OK", 2, 1, 0, "OK"},
      {"only the low byte of the id counts", 0x1200 | FormattedMessage::kBody, "OK", 2, 1, 0, "OK"},
      {"widest body", FormattedMessage::kBody, widest.data(), 245, 1, 0, widest},
      {"body over 245 bytes: refused without a code", FormattedMessage::kBody, too_long.data(), 246,
       0, 0, "old"},
      {"text with its terminating zero", FormattedMessage::kBody, with_zero, 6, 1, 0, "HELLO"},
      {"only a last zero byte is dropped", FormattedMessage::kBody, zero_inside, 3, 1, 0,
       std::string("A\0B", 3)},
      {"empty body", FormattedMessage::kBody, nullptr, 0, 1, 0, ""},
      {"body without data", FormattedMessage::kBody, nullptr, 3, 0, 2, "old"},
      {"attributes", FormattedMessage::kAttributes, attributes, 8, 1, 0, "old"},
      {"short attributes", FormattedMessage::kAttributes, attributes, 7, 0, 2, "old"},
      {"message type", FormattedMessage::kMessageType, "\0\0", 2, 0, 2, "old"},
      {"header word B", FormattedMessage::kHeaderWordB, "\0\0\0\0", 4, 0, 2, "old"},
      {"header word A", FormattedMessage::kHeaderWordA, "\0\0\0\0", 4, 0, 2, "old"},
      {"source", FormattedMessage::kSourceAddress, "X", 1, 0, 2, "old"},
      {"destination", FormattedMessage::kDestinationAddress, "Y", 1, 0, 2, "old"},
      {"serialized form", FormattedMessage::kSerializedForm, "Z\r\n", 3, 0, 2, "old"},
      {"unknown id", 8, "Z", 1, 0, 2, "old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DelimitedMessage message(256, kCrLf, 2);
    // Serializing here makes the cached form current, so the later Serialized call shows whether
    // it was rebuilt.
    ASSERT_EQ(SetBody(message, "old"), 1);
    ASSERT_EQ(Serialized(message), "old\r\n");
    EXPECT_EQ(message.SetField(c.id, c.data, c.length), c.result);
    EXPECT_EQ(message.Error().Code(), c.code);
    EXPECT_EQ(Body(message), c.body);
    // An empty body is skipped, because Serialize refuses it with kEmptyBody.
    if (c.result == 1 && !c.body.empty()) {
      // A set field makes the cached form stale.
      EXPECT_EQ(Serialized(message), c.body + "\r\n");
    }
  }
}

TEST_F(DelimitedMessageTest, GetFieldCases) {
  ASSERT_EQ(SetBody(message_, "BODY"), 1);
  // The last four bytes are in little-endian order, giving the acknowledgement value 0x12345678.
  const std::uint8_t attributes[8] = {9, 0, 0, 0, 0x78, 0x56, 0x34, 0x12};
  ASSERT_EQ(message_.SetField(FormattedMessage::kAttributes, attributes, 8), 1);
  EXPECT_EQ(message_.Priority(), 9);
  EXPECT_EQ(message_.AcknowledgementRequired(), 0x12345678u);
  std::uint32_t length = 0;
  const std::uint8_t* got = message_.GetField(FormattedMessage::kAttributes, length);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(std::vector<std::uint8_t>(got, got + length),
            std::vector<std::uint8_t>(attributes, attributes + 8));
  EXPECT_EQ(Body(message_), "BODY");
  // Each of these ids is expected to select no field.
  for (std::uint32_t id : {0u, 2u, 3u, 4u, 5u, 6u, 8u, 9u, 11u, 255u}) {
    SCOPED_TRACE(id);
    // Clear resets the code, so each check sees only this call's kBadField.
    message_.Clear();
    EXPECT_EQ(message_.GetField(id, length), nullptr);
    EXPECT_EQ(message_.Error().Code(), FormattedMessage::kBadField);
  }
}

TEST_F(DelimitedMessageTest, SerializeRefusalsKeepTheFields) {
  // The fixture's message has no body yet.
  EXPECT_EQ(Serialized(message_), "<none>");
  EXPECT_EQ(message_.Error().Code(), FormattedMessage::kEmptyBody);

  DelimitedMessage narrow(6, kCrLf, 2);
  ASSERT_EQ(SetBody(narrow, "*IDN?"), 1);
  // "*IDN?" with CRLF is 7 bytes against a maximum of 6; dropping one body byte gives 6 bytes,
  // which fits.
  EXPECT_EQ(Serialized(narrow), "<none>");
  EXPECT_EQ(narrow.Error().Code(), FormattedMessage::kOverMaximum);
  EXPECT_EQ(Body(narrow), "*IDN?");
  ASSERT_EQ(SetBody(narrow, "*IDN"), 1);
  EXPECT_EQ(Serialized(narrow), "*IDN\r\n");
}

TEST_F(DelimitedMessageTest, ClearEmptiesEverythingButTheDelimiter) {
  const std::uint8_t attributes[8] = {3, 0, 0, 0, 1, 0, 0, 0};
  ASSERT_EQ(SetBody(message_, "X"), 1);
  ASSERT_EQ(message_.SetField(FormattedMessage::kAttributes, attributes, 8), 1);
  ASSERT_EQ(Serialized(message_), "X\r\n");
  // An unknown id records kBadField, so the checks below show Clear resetting it.
  message_.SetField(99, nullptr, 0);
  message_.Clear();
  EXPECT_EQ(message_.Error().Code(), 0u);
  // The error text is not empty, even for code 0.
  EXPECT_STRNE(message_.Error().Text(), "");
  EXPECT_EQ(Body(message_), "");
  EXPECT_EQ(message_.Priority(), 0);
  EXPECT_EQ(message_.AcknowledgementRequired(), 0u);
  // Clear keeps the delimiter, so SerializedLength counts its 2 bytes while Serialize still
  // refuses the empty body.
  EXPECT_EQ(message_.SerializedLength(), 2);
  EXPECT_EQ(Serialized(message_), "<none>");
  EXPECT_EQ(Parse(message_, "Y\r\n"), 3);
}

TEST_F(DelimitedMessageTest, ConstructionChecksTheDelimiter) {
  const std::uint8_t ten[10] = {'#', '#', '#', '#', '#', '#', '#', '#', '#', '#'};
  const std::uint8_t eleven[11] = {'#', '#', '#', '#', '#', '#', '#', '#', '#', '#', '#'};
  DelimitedMessage widest(256, ten, 10);
  EXPECT_EQ(widest.Error().Code(), 0u);
  // A ten-byte delimiter is the widest allowed: "A" followed by ten '#' is consumed as 11 bytes.
  EXPECT_EQ(Parse(widest, "A##########"), 11);

  // Eleven bytes are refused, which leaves the delimiter empty.
  DelimitedMessage too_wide(256, eleven, 11);
  EXPECT_EQ(too_wide.Error().Code(), FormattedMessage::kBadField);
  // Without a delimiter nothing is ever found.
  EXPECT_EQ(Parse(too_wide, "A###########"), -1);
  EXPECT_EQ(too_wide.Error().Code(), FormattedMessage::kNotFound);

  DelimitedMessage missing(256, nullptr, 2);
  EXPECT_EQ(missing.Error().Code(), FormattedMessage::kBadField);

  // No delimiter at all is accepted without a code, yet nothing parses, since an empty pattern
  // never matches.
  DelimitedMessage none(256, nullptr, 0);
  EXPECT_EQ(none.Error().Code(), 0u);
  EXPECT_EQ(Parse(none, "A"), -1);
}

TEST_F(DelimitedMessageTest, CopyTakesEverythingFromTheSameFormatOnly) {
  const std::uint8_t attributes[8] = {4, 0, 0, 0, 1, 0, 0, 0};
  ASSERT_EQ(SetBody(message_, "REPLY"), 1);
  ASSERT_EQ(message_.SetField(FormattedMessage::kAttributes, attributes, 8), 1);
  ASSERT_EQ(Serialized(message_), "REPLY\r\n");

  // The copy starts with maximum 100 and no delimiter. The later checks of 256 and of a CRLF parse
  // show that both came from the source.
  DelimitedMessage copy(100, nullptr, 0);
  ASSERT_EQ(copy.CopyFrom(message_), 1);
  EXPECT_EQ(Body(copy), "REPLY");
  EXPECT_EQ(copy.Priority(), 4);
  EXPECT_EQ(copy.AcknowledgementRequired(), 1u);
  EXPECT_EQ(copy.MaximumLength(), 256);
  EXPECT_EQ(Serialized(copy), "REPLY\r\n");
  EXPECT_EQ(Parse(copy, "NEXT\r\n"), 6);

  PacketizedMessage packet(nullptr, 0);
  // A message of another format is refused, and the body parsed before stays.
  EXPECT_EQ(copy.CopyFrom(packet), 0);
  EXPECT_EQ(copy.Error().Code(), FormattedMessage::kBadField);
  EXPECT_EQ(Body(copy), "NEXT");
}

TEST_F(DelimitedMessageTest, HasNoAcknowledgements) {
  ASSERT_EQ(SetBody(message_, "X"), 1);
  // Refused whatever the flag, and the body is left as it was.
  EXPECT_EQ(message_.MakeAcknowledgement(1), 0);
  EXPECT_EQ(message_.Error().Code(), FormattedMessage::kNoAcknowledgement);
  EXPECT_EQ(Body(message_), "X");
}

// What a holder of received bytes may drop when nothing parses.
TEST(DelimitedMessageResync, UnusableLengths) {
  struct Case {
    const char* name;
    std::string held;
    bool overlong_before;
    std::uint32_t dropped;
    bool overlong_after;
  };
  // Held bytes are measured against the longest message of 247. 246 'x' and a '\r' reach it, so
  // 246 go; 260 'x' then CRLF drop 262. With in_overlong set, "xyz\r\n" drops 5 and "xyz" alone
  // drops all but its last byte. When nothing is held, 0 is returned and the flag stays set.
  const Case cases[] = {
      {"a short partial message stays", "STAT", false, 0, false},
      // A whole message is at most 245 body bytes and the delimiter.
      {"a message that can still fit stays", std::string(245, 'x') + "\r", false, 0, false},
      {"a partial message that can no longer fit goes, bar a possible delimiter start",
       std::string(246, 'x') + "\r", false, 246, true},
      {"a too long message goes through its delimiter", std::string(260, 'x') + "\r\nOK", false,
       262, false},
      {"the rest of a too long message goes through its delimiter", "xyz\r\nOK\r\n", true, 5,
       false},
      {"the rest of a too long message without its end goes", "xyz", true, 2, true},
      {"nothing held", "", true, 0, true},
  };
  // UnusableLength is const, so one message serves every case.
  DelimitedMessage message(256, kCrLf, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto bytes = Bytes(c.held);
    // The flag is passed in from the case and checked again on the way out.
    bool overlong = c.overlong_before;
    EXPECT_EQ(
        message.UnusableLength(bytes.data(), static_cast<std::uint32_t>(bytes.size()), overlong),
        c.dropped);
    EXPECT_EQ(overlong, c.overlong_after);
  }
}

}  // namespace
