/*
 * Tests the packetized format against packets built by hand. It covers the byte layout, round
 * trips, the refusals of set field, serialize and parse with the codes they record,
 * acknowledgement, clearing, copying, truncation and corruption, and the drop counts given to a
 * holder of received bytes. Packets are assembled from marker constants spelled out here, apart
 * from the implementation's own, so a change on either side shows up as a mismatch. Every test
 * message uses a fixture table whose three rows give priorities 5, 1 and 9; only row 1 asks for
 * acknowledgement.
 */
#include "CommLibrary/MessageFormats/PacketizedMessage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "CommLibrary/MessageFormats/DelimitedMessage.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Gives the bytes of the text with no terminator.
Bytes Of(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

// The left side is taken by value and extended, so constants can be chained with + and stay
// unchanged.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::string Field(FormattedMessage& message, std::uint32_t id) {
  std::uint32_t length = 0;
  const std::uint8_t* bytes = message.GetField(id, length);
  return bytes == nullptr ? "<none>" : std::string(reinterpret_cast<const char*>(bytes), length);
}

// An empty result means serialize refused, since every packet it builds has at least 54 bytes.
Bytes Serialized(FormattedMessage& message) {
  std::uint16_t length = 0;
  const std::uint8_t* form = message.Serialize(length);
  return form == nullptr ? Bytes{} : Bytes(form, form + length);
}

// The size comes from the view, so a value with a NUL inside must be built with an explicit
// length.
int Set(FormattedMessage& message, std::uint32_t id, std::string_view value) {
  return message.SetField(id, value.data(), static_cast<std::uint32_t>(value.size()));
}

// The number goes in in the machine's byte order, as set field expects; serialize then writes it
// most significant byte first.
int SetNumber(FormattedMessage& message, std::uint32_t id, std::uint32_t value) {
  return message.SetField(id, &value, sizeof value);
}

// Parses bytes; answers the consumed count, or -1 when the parse failed.
std::int64_t Parse(FormattedMessage& message, const Bytes& bytes) {
  // Parse reads this as the buffer size and overwrites it with the consumed count.
  std::uint32_t length = static_cast<std::uint32_t>(bytes.size());
  if (message.Parse(bytes.data(), length) == 0) {
    return -1;
  }
  return length;
}

// The markers, spelled out, to build packets by hand.
const Bytes kStart = {0x01, 'P', 'M', '_', 'S', 0x01};
const Bytes kEnd = {0x04, 'P', 'M', '_', 'E', 0x04};
// Each field marker is a control byte on both sides of an ASCII tag, eight bytes in all.
const Bytes kSourceStart = Bytes{0x02} + Of("PM_S_S") + Bytes{0x02};
const Bytes kSourceEnd = Bytes{0x03} + Of("PM_S_E") + Bytes{0x03};
const Bytes kDestinationStart = Bytes{0x02} + Of("PM_D_S") + Bytes{0x02};
const Bytes kDestinationEnd = Bytes{0x03} + Of("PM_D_E") + Bytes{0x03};
const Bytes kBodyStart = Bytes{0x02} + Of("PM_B_S") + Bytes{0x02};
const Bytes kBodyEnd = Bytes{0x03} + Of("PM_B_E") + Bytes{0x03};

// Type 1, header word A 0x0A0B0C0D, header word B 0x01020304.
const Bytes kHeader = {0x00, 0x01, 0x0A, 0x0B, 0x0C, 0x0D, 0x01, 0x02, 0x03, 0x04};

// The pieces are joined as given, with no checks, so a test can pass an empty address or a
// malformed body part. The result is 54 bytes plus the source, destination and body part lengths.
Bytes Framed(const Bytes& source, const Bytes& destination, const Bytes& body_part) {
  return kStart + kHeader + kSourceStart + source + kSourceEnd + kDestinationStart + destination +
         kDestinationEnd + body_part + kEnd;
}

// Used to show that no body markers were written.
bool Contains(const Bytes& haystack, const Bytes& needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
         haystack.end();
}

// Rows 0 and 2 leave the acknowledgement word at 0.
class PacketizedMessageTest : public ::testing::Test {
 protected:
  PacketizedMessageTest() {
    table_[0].priority = 5;
    table_[1].priority = 1;
    table_[1].acknowledgement_required = 1;
    table_[2].priority = 9;
    // The caller's own bytes of a row are never read.
    table_[0].reserved = {0xEE, 0xEE, 0xEE, 0xEE};
  }

  // PacketizedMessage cannot be copied, so this relies on C++17 guaranteed elision for a returned
  // prvalue. Each message keeps a pointer to table_ and must not outlive the fixture.
  PacketizedMessage Make() { return PacketizedMessage(table_, 3); }

  MessageTypeEntry table_[3];
};

TEST_F(PacketizedMessageTest, ConstructionTakesTypeZeroFromTheTable) {
  PacketizedMessage message(table_, 3);
  // Construction has already recorded code 0, before any set field has run.
  EXPECT_EQ(message.Error().Code(), 0u);
  EXPECT_EQ(message.MessageType(), 0);
  // Priority 5 is row 0's, applied at construction.
  EXPECT_EQ(message.Priority(), 5);
  EXPECT_EQ(message.HeaderWordA(), 0xFFFFFFFEu);
  EXPECT_EQ(message.HeaderWordB(), 0u);
  EXPECT_EQ(Field(message, FormattedMessage::kBody), "");
  EXPECT_EQ(message.MaximumLength(), 256);
  EXPECT_EQ(message.Format(), FormattedMessage::kPacketized);

  // A null table with a nonzero row count refuses type 0 quietly: the code stays 0 and the
  // priority stays 0.
  PacketizedMessage without_table(nullptr, 3);
  EXPECT_EQ(without_table.Error().Code(), 0u);
  EXPECT_EQ(without_table.Priority(), 0);
}

TEST_F(PacketizedMessageTest, TheLayoutByteForByte) {
  PacketizedMessage message(table_, 3);
  // The bytes 01 00 read as type 1 on a machine that stores the low byte first, and the expected
  // 00 01 on the wire assumes that.
  ASSERT_EQ(Set(message, FormattedMessage::kMessageType, std::string_view("\x01\x00", 2)), 1);
  ASSERT_EQ(SetNumber(message, FormattedMessage::kHeaderWordA, 0x0A0B0C0D), 1);
  ASSERT_EQ(SetNumber(message, FormattedMessage::kHeaderWordB, 0x01020304), 1);
  ASSERT_EQ(Set(message, FormattedMessage::kSourceAddress, "AB"), 1);
  ASSERT_EQ(Set(message, FormattedMessage::kDestinationAddress, "CD"), 1);
  ASSERT_EQ(Set(message, FormattedMessage::kBody, "HI"), 1);
  const Bytes expected = {
      0x01, 'P',  'M',  '_',  'S', 0x01,                       // start
      0x00, 0x01,                                              // type
      0x0A, 0x0B, 0x0C, 0x0D,                                  // header word A
      0x01, 0x02, 0x03, 0x04,                                  // header word B
      0x02, 'P',  'M',  '_',  'S', '_',  'S', 0x02, 'A', 'B',  //
      0x03, 'P',  'M',  '_',  'S', '_',  'E', 0x03,            // source
      0x02, 'P',  'M',  '_',  'D', '_',  'S', 0x02, 'C', 'D',  //
      0x03, 'P',  'M',  '_',  'D', '_',  'E', 0x03,            // destination
      0x02, 'P',  'M',  '_',  'B', '_',  'S', 0x02, 'H', 'I',  //
      0x03, 'P',  'M',  '_',  'B', '_',  'E', 0x03,            // body
      0x04, 'P',  'M',  '_',  'E', 0x04,                       // end
  };
  // 76 = 54 + 2 + 2 for the addresses + 2 + 16 for the body and its markers.
  EXPECT_EQ(message.SerializedLength(), 76);
  EXPECT_EQ(Serialized(message), expected);
  // Framed builds the same bytes, which ties the helper to the exact layout the later tests use.
  EXPECT_EQ(Serialized(message), Framed(Of("AB"), Of("CD"), kBodyStart + Of("HI") + kBodyEnd));
}

TEST_F(PacketizedMessageTest, APacketWithoutBodyRoundTrips) {
  PacketizedMessage message = Make();
  ASSERT_EQ(Set(message, FormattedMessage::kSourceAddress, "AB"), 1);
  ASSERT_EQ(Set(message, FormattedMessage::kDestinationAddress, "CD"), 1);
  ASSERT_EQ(SetNumber(message, FormattedMessage::kHeaderWordB, 77), 1);
  const std::uint16_t type = 2;
  // Type 2 is set last, and its row gives the sent message priority 9; the receiver must find the
  // same row on its own.
  ASSERT_EQ(message.SetField(FormattedMessage::kMessageType, &type, 2), 1);
  const Bytes packet = Serialized(message);
  // 58 = 54 + 2 + 2, and an empty body writes no body markers.
  ASSERT_EQ(packet.size(), 58u);
  EXPECT_FALSE(Contains(packet, kBodyStart));
  EXPECT_FALSE(Contains(packet, kBodyEnd));

  PacketizedMessage received = Make();
  EXPECT_EQ(Parse(received, packet), 58);
  EXPECT_EQ(received.MessageType(), 2);
  EXPECT_EQ(received.Priority(), 9);
  // Header word A was never set, so its reset value travels and comes back.
  EXPECT_EQ(received.HeaderWordA(), 0xFFFFFFFEu);
  EXPECT_EQ(received.HeaderWordB(), 77u);
  EXPECT_EQ(Field(received, FormattedMessage::kSourceAddress), "AB");
  EXPECT_EQ(Field(received, FormattedMessage::kDestinationAddress), "CD");
  EXPECT_EQ(Field(received, FormattedMessage::kBody), "");
  // The received message's form is the received bytes, not a rebuilt copy.
  EXPECT_EQ(Serialized(received), packet);
}

TEST_F(PacketizedMessageTest, LeadingGarbageIsConsumedWithThePacket) {
  const Bytes packet = Framed(Of("AB"), Of("CD"), kBodyStart + Of("BODY") + kBodyEnd);
  // The noise holds a lone PM_, a full end marker placed before the start, and a start marker cut
  // short at 01 P M right before the real one. None of these may stop or shift the parse.
  const Bytes garbage = Of("noise PM_ \x04PM_E\x04 ") + Bytes{0x01, 'P', 'M'};
  PacketizedMessage received = Make();
  // The consumed count covers the noise and the packet, but not the trailing next.
  EXPECT_EQ(Parse(received, garbage + packet + Of("next")),
            static_cast<std::int64_t>(garbage.size() + packet.size()));
  EXPECT_EQ(Field(received, FormattedMessage::kBody), "BODY");
  EXPECT_EQ(received.MessageType(), 1);
  EXPECT_EQ(received.HeaderWordA(), 0x0A0B0C0Du);
  EXPECT_EQ(received.HeaderWordB(), 0x01020304u);
  // kHeader carries type 1, so row 1's priority 1 and acknowledgement word 1 are taken.
  EXPECT_EQ(received.Priority(), 1);
  EXPECT_EQ(received.AcknowledgementRequired(), 1u);
  // The serialized form is the packet alone.
  EXPECT_EQ(Serialized(received), packet);
}

TEST_F(PacketizedMessageTest, HeaderWordsThatLookLikeMarkersAreNumbersStill) {
  struct Case {
    const char* name;
    std::uint32_t a;
    std::uint32_t b;
  };
  // Serialize writes word A and then word B, most significant byte first, so each pair spells its
  // marker across header bytes 8-15. Parse looks for the end marker and the fields only from
  // offset 16, so these bytes stay numbers.
  const Case cases[] = {
      {"an end marker", 0x04504D5F, 0x4504FFFF},          // 04 'P' 'M' '_' 'E' 04
      {"a source start marker", 0x02504D5F, 0x535F5302},  // 02 "PM_S_S" 02
      {"a body end marker", 0x03504D5F, 0x425F4503},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PacketizedMessage message = Make();
    ASSERT_EQ(SetNumber(message, FormattedMessage::kHeaderWordA, c.a), 1);
    ASSERT_EQ(SetNumber(message, FormattedMessage::kHeaderWordB, c.b), 1);
    ASSERT_EQ(Set(message, FormattedMessage::kSourceAddress, "S"), 1);
    ASSERT_EQ(Set(message, FormattedMessage::kDestinationAddress, "D"), 1);
    const Bytes packet = Serialized(message);
    PacketizedMessage received = Make();
    // The whole packet is consumed, which shows that the look-alike end marker in the header was
    // skipped.
    EXPECT_EQ(Parse(received, packet), static_cast<std::int64_t>(packet.size()));
    EXPECT_EQ(received.HeaderWordA(), c.a);
    EXPECT_EQ(received.HeaderWordB(), c.b);
    EXPECT_EQ(Field(received, FormattedMessage::kSourceAddress), "S");
    // No body is found either, so the look-alike body end in the header did not start a body.
    EXPECT_EQ(Field(received, FormattedMessage::kBody), "");
  }
}

TEST_F(PacketizedMessageTest, ParseRefusals) {
  const Bytes body = kBodyStart + Of("B") + kBodyEnd;
  Bytes unknown_type = Framed(Of("AB"), Of("CD"), {});
  // Byte 7 is the low byte of the type, so the type becomes 3, one past the last row.
  unknown_type[7] = 3;  // the table has rows 0 to 2
  struct Case {
    const char* name;
    Bytes bytes;
    std::uint32_t code;
  };
  // The too-long case puts filler after the body: 58 + 17 + 182 = 257 bytes, one over the limit.
  // Parse skips filler that sits before the end marker, which is why the 256-byte packet below
  // parses. The case with an end marker inside the header is 16 bytes long, so its search range
  // from offset 16 is empty.
  const Case cases[] = {
      {"nothing", {}, FormattedMessage::kNotFound},
      {"no start marker", Of("hello") + kEnd, FormattedMessage::kNotFound},
      {"no end marker", kStart + kHeader + kSourceStart, FormattedMessage::kNotFound},
      {"end marker inside the header", kStart + kEnd + Of("xxxx"), FormattedMessage::kNotFound},
      {"longer than 256 bytes", Framed(Of("AB"), Of("CD"), body + Bytes(256 - 58 - 17 + 1, 'g')),
       FormattedMessage::kTooLong},
      {"type outside the table", unknown_type, FormattedMessage::kUnknownType},
      {"only the body start marker", Framed(Of("AB"), Of("CD"), kBodyStart + Of("B")),
       FormattedMessage::kNotFound},
      {"only the body end marker", Framed(Of("AB"), Of("CD"), Of("B") + kBodyEnd),
       FormattedMessage::kNotFound},
      {"body end before body start", Framed(Of("AB"), Of("CD"), kBodyEnd + Of("B") + kBodyStart),
       FormattedMessage::kNotFound},
      {"body of 129 bytes", Framed(Of("AB"), Of("CD"), kBodyStart + Bytes(129, 'b') + kBodyEnd),
       FormattedMessage::kNotFound},
      {"no source", kStart + kHeader + kDestinationStart + Of("CD") + kDestinationEnd + kEnd,
       FormattedMessage::kNotFound},
      {"source without its end",
       kStart + kHeader + kSourceStart + Of("AB") + kDestinationStart + Of("CD") + kDestinationEnd +
           kEnd,
       FormattedMessage::kNotFound},
      {"no destination", kStart + kHeader + kSourceStart + Of("AB") + kSourceEnd + kEnd,
       FormattedMessage::kNotFound},
      {"empty source", Framed({}, Of("CD"), {}), FormattedMessage::kNotFound},
      {"empty destination", Framed(Of("AB"), {}, {}), FormattedMessage::kNotFound},
      {"destination before source",
       kStart + kHeader + kDestinationStart + Of("CD") + kDestinationEnd + kSourceStart + Of("AB") +
           kSourceEnd + kEnd,
       FormattedMessage::kNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PacketizedMessage received = Make();
    // Each case gets a fresh message, so no earlier code or form carries over.
    EXPECT_EQ(Parse(received, c.bytes), -1);
    // kTooLong and kUnknownType are the only specific codes; every other shape problem reports
    // kNotFound.
    EXPECT_EQ(received.Error().Code(), c.code);
    // A failed parse leaves no stale form behind: nothing can be sent.
    EXPECT_EQ(Serialized(received), Bytes{});
  }
  // The longest packet still parses.
  PacketizedMessage received = Make();
  // 181 filler bytes make exactly 256. The filler lies between the body end and the packet's end
  // marker and is ignored.
  const Bytes longest = Framed(Of("AB"), Of("CD"), body + Bytes(256 - 58 - 17, 'g'));
  ASSERT_EQ(longest.size(), 256u);
  EXPECT_EQ(Parse(received, longest), 256);
  EXPECT_EQ(Field(received, FormattedMessage::kBody), "B");
}

TEST_F(PacketizedMessageTest, LongAddressesCanBeSentButNotReceived) {
  // 24 is the receive limit, while 25 and 32 are still within the 32-byte limit for sending.
  for (std::uint32_t length : {1u, 24u, 25u, 32u}) {
    SCOPED_TRACE(length);
    const std::string address(length, 'a');
    PacketizedMessage message = Make();
    ASSERT_EQ(Set(message, FormattedMessage::kSourceAddress, address), 1);
    ASSERT_EQ(Set(message, FormattedMessage::kDestinationAddress, "D"), 1);
    const Bytes packet = Serialized(message);
    // 55 + length = 54 bare bytes + the one-byte destination + the source.
    ASSERT_EQ(packet.size(), 55u + length);

    PacketizedMessage received = Make();
    if (length <= 24) {
      EXPECT_EQ(Parse(received, packet), static_cast<std::int64_t>(packet.size()));
      EXPECT_EQ(Field(received, FormattedMessage::kSourceAddress), address);
    } else {
      // The address's end marker is too far from its start, and parse reports this as not found.
      EXPECT_EQ(Parse(received, packet), -1);
      EXPECT_EQ(received.Error().Code(), FormattedMessage::kNotFound);
    }
  }
}

TEST_F(PacketizedMessageTest, SetFieldCases) {
  const std::string widest_address(32, 'a');
  const std::string widest_body(128, 'b');
  const std::uint16_t type_two = 2;
  const std::uint16_t type_three = 3;
  const std::uint32_t word = 0x11223344;
  struct Case {
    const char* name;
    std::uint32_t id;
    const void* data;
    std::uint32_t length;
    int result;
    std::uint32_t code;  // after construction recorded 0
  };
  // Type 3 is past the last row, and set field passes the refusal on without recording a code, so
  // the 0 from construction remains. Identifiers 9 and 10 can be read but not set.
  const Case cases[] = {
      {"type in the table", FormattedMessage::kMessageType, &type_two, 2, 1, 0},
      {"type outside the table: refused without a code", FormattedMessage::kMessageType,
       &type_three, 2, 0, 0},
      {"type of one byte", FormattedMessage::kMessageType, &type_two, 1, 0, 2},
      {"type without data", FormattedMessage::kMessageType, nullptr, 2, 0, 2},
      {"header word A", FormattedMessage::kHeaderWordA, &word, 4, 1, 0},
      {"header word B", FormattedMessage::kHeaderWordB, &word, 4, 1, 0},
      {"header word of 3 bytes", FormattedMessage::kHeaderWordB, &word, 3, 0, 2},
      {"source", FormattedMessage::kSourceAddress, widest_address.data(), 32, 1, 0},
      {"source of 33 bytes", FormattedMessage::kSourceAddress, widest_address.data(), 33, 0, 2},
      {"empty source", FormattedMessage::kSourceAddress, widest_address.data(), 0, 0, 2},
      {"destination", FormattedMessage::kDestinationAddress, widest_address.data(), 32, 1, 0},
      {"destination without data", FormattedMessage::kDestinationAddress, nullptr, 2, 0, 2},
      {"body", FormattedMessage::kBody, widest_body.data(), 128, 1, 0},
      {"body of 129 bytes", FormattedMessage::kBody, widest_body.data(), 129, 0, 2},
      {"empty body", FormattedMessage::kBody, widest_body.data(), 0, 0, 2},
      {"serialized form", FormattedMessage::kSerializedForm, widest_body.data(), 10, 0, 2},
      {"attributes", FormattedMessage::kAttributes, widest_body.data(), 8, 0, 2},
      {"unknown id", 11, widest_body.data(), 1, 0, 2},
      {"only the low byte of the id counts", 0x300 | FormattedMessage::kBody, widest_body.data(), 1,
       1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PacketizedMessage message = Make();
    ASSERT_EQ(Set(message, FormattedMessage::kSourceAddress, "S"), 1);
    ASSERT_EQ(Set(message, FormattedMessage::kDestinationAddress, "D"), 1);
    // Serializing first makes the cached form current, so that a change, or the lack of one, can
    // be seen afterwards.
    const Bytes before = Serialized(message);
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(message.SetField(c.id, c.data, c.length), c.result);
    EXPECT_EQ(message.Error().Code(), c.code);
    // A set field makes the cached form stale; a refused one keeps it.
    EXPECT_EQ(Serialized(message) != before, c.result == 1);
  }
  // A type copies its row.
  PacketizedMessage message = Make();
  // Type 2 gives row 2's priority 9, and switching to type 1 replaces both values with row 1's.
  ASSERT_EQ(message.SetField(FormattedMessage::kMessageType, &type_two, 2), 1);
  EXPECT_EQ(message.Priority(), 9);
  const std::uint16_t type_one = 1;
  ASSERT_EQ(message.SetField(FormattedMessage::kMessageType, &type_one, 2), 1);
  EXPECT_EQ(message.Priority(), 1);
  EXPECT_EQ(message.AcknowledgementRequired(), 1u);
}

TEST_F(PacketizedMessageTest, GetFieldCases) {
  PacketizedMessage message = Make();
  const std::uint16_t type = 1;
  ASSERT_EQ(message.SetField(FormattedMessage::kMessageType, &type, 2), 1);
  ASSERT_EQ(SetNumber(message, FormattedMessage::kHeaderWordA, 0xA1A2A3A4), 1);
  ASSERT_EQ(SetNumber(message, FormattedMessage::kHeaderWordB, 0xB1B2B3B4), 1);
  ASSERT_EQ(Set(message, FormattedMessage::kSourceAddress, "SRC"), 1);
  ASSERT_EQ(Set(message, FormattedMessage::kDestinationAddress, "DST"), 1);
  ASSERT_EQ(Set(message, FormattedMessage::kBody, "BODY"), 1);
  const Bytes packet = Serialized(message);

  std::uint32_t length = 0;
  // The type and header words come back in the machine's byte order, so they are copied into
  // numbers before the comparison.
  const std::uint8_t* bytes = message.GetField(FormattedMessage::kMessageType, length);
  ASSERT_EQ(length, 2u);
  std::uint16_t got_type = 0;
  std::memcpy(&got_type, bytes, 2);
  EXPECT_EQ(got_type, 1);
  for (const auto& [id, value] : {std::pair{FormattedMessage::kHeaderWordA, 0xA1A2A3A4u},
                                  std::pair{FormattedMessage::kHeaderWordB, 0xB1B2B3B4u}}) {
    bytes = message.GetField(id, length);
    ASSERT_EQ(length, 4u);
    std::uint32_t got = 0;
    std::memcpy(&got, bytes, 4);
    EXPECT_EQ(got, value);
  }
  EXPECT_EQ(Field(message, FormattedMessage::kSourceAddress), "SRC");
  EXPECT_EQ(Field(message, FormattedMessage::kDestinationAddress), "DST");
  EXPECT_EQ(Field(message, FormattedMessage::kBody), "BODY");
  bytes = message.GetField(FormattedMessage::kSerializedForm, length);
  // The reported length is the buffer's 256-byte room, so only the packet's own length is
  // compared.
  ASSERT_EQ(length, 256u);
  EXPECT_EQ(Bytes(bytes, bytes + packet.size()), packet);
  bytes = message.GetField(FormattedMessage::kAttributes, length);
  // Type 1's row puts priority 1 in byte 0 and acknowledgement word 1 in byte 4.
  EXPECT_EQ(Bytes(bytes, bytes + length), (Bytes{1, 0, 0, 0, 1, 0, 0, 0}));
  // 0, 1, 8 and 11 are not field identifiers.
  for (std::uint32_t id : {0u, 1u, 8u, 11u}) {
    SCOPED_TRACE(id);
    // Clear resets the code to 0, so each kBadField seen comes from this call.
    message.Clear();
    EXPECT_EQ(message.GetField(id, length), nullptr);
    EXPECT_EQ(message.Error().Code(), FormattedMessage::kBadField);
  }
}

TEST_F(PacketizedMessageTest, SerializeRefusalsKeepTheFields) {
  struct Case {
    const char* name;
    std::string source;
    std::string destination;
    std::string body;
    std::uint32_t code;
  };
  // The too-long case adds up to 32 + 32 + 54 + 128 + 16 = 262 bytes, although each field is
  // within its own limit.
  const Case cases[] = {
      {"no source", "", "D", "", FormattedMessage::kNoAddress},
      {"no destination", "S", "", "", FormattedMessage::kNoAddress},
      {"longer than 256 bytes", std::string(32, 's'), std::string(32, 'd'), std::string(128, 'b'),
       FormattedMessage::kPacketTooLong},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PacketizedMessage message = Make();
    // Empty strings are left unset, because set field refuses an empty value.
    if (!c.source.empty()) {
      ASSERT_EQ(Set(message, FormattedMessage::kSourceAddress, c.source), 1);
    }
    if (!c.destination.empty()) {
      ASSERT_EQ(Set(message, FormattedMessage::kDestinationAddress, c.destination), 1);
    }
    if (!c.body.empty()) {
      ASSERT_EQ(Set(message, FormattedMessage::kBody, c.body), 1);
    }
    EXPECT_EQ(Serialized(message), Bytes{});
    EXPECT_EQ(message.Error().Code(), c.code);
    // A refused serialize keeps the fields it was given.
    EXPECT_EQ(Field(message, FormattedMessage::kSourceAddress), c.source);
    EXPECT_EQ(Field(message, FormattedMessage::kBody), c.body);
  }
  // 32 + 32 + 54 + 122 + 16 = 256 bytes is the longest packet.
  PacketizedMessage message = Make();
  ASSERT_EQ(Set(message, FormattedMessage::kSourceAddress, std::string(32, 's')), 1);
  ASSERT_EQ(Set(message, FormattedMessage::kDestinationAddress, std::string(32, 'd')), 1);
  ASSERT_EQ(Set(message, FormattedMessage::kBody, std::string(122, 'b')), 1);
  EXPECT_EQ(Serialized(message).size(), 256u);
}

TEST_F(PacketizedMessageTest, AcknowledgementGoesBackToTheSender) {
  PacketizedMessage message = Make();
  const std::uint16_t type = 1;
  ASSERT_EQ(message.SetField(FormattedMessage::kMessageType, &type, 2), 1);
  ASSERT_EQ(SetNumber(message, FormattedMessage::kHeaderWordA, 5), 1);
  ASSERT_EQ(SetNumber(message, FormattedMessage::kHeaderWordB, 42), 1);
  ASSERT_EQ(Set(message, FormattedMessage::kSourceAddress, "X"), 1);
  ASSERT_EQ(Set(message, FormattedMessage::kDestinationAddress, "YY"), 1);
  ASSERT_EQ(Set(message, FormattedMessage::kBody, "payload"), 1);
  const Bytes original = Serialized(message);

  // Flag 2 is refused, and the cached form stays current and unchanged.
  EXPECT_EQ(message.MakeAcknowledgement(2), 0);
  EXPECT_EQ(message.Error().Code(), FormattedMessage::kBadAcknowledgeFlag);
  EXPECT_EQ(Serialized(message), original);

  ASSERT_EQ(message.MakeAcknowledgement(1), 1);
  EXPECT_EQ(Field(message, FormattedMessage::kSourceAddress), "YY");
  EXPECT_EQ(Field(message, FormattedMessage::kDestinationAddress), "X");
  EXPECT_EQ(message.MessageType(), 0);
  EXPECT_EQ(message.HeaderWordA(), 0xFFFFFFFEu);
  // Header word B survives, while header word A and the type are reset.
  EXPECT_EQ(message.HeaderWordB(), 42u);
  EXPECT_EQ(Field(message, FormattedMessage::kBody), "");
  EXPECT_EQ(message.AcknowledgementRequired(), 0u);
  const Bytes acknowledgement = Serialized(message);
  // 57 = 54 + 2 for YY + 1 for X, with no body.
  EXPECT_EQ(acknowledgement.size(), 57u);
  PacketizedMessage received = Make();
  // The acknowledgement has type 0, which row 0 of the receiver's table accepts.
  EXPECT_EQ(Parse(received, acknowledgement), 57);
  EXPECT_EQ(Field(received, FormattedMessage::kSourceAddress), "YY");
}

TEST_F(PacketizedMessageTest, ClearKeepsThePriorityOnly) {
  PacketizedMessage message = Make();
  const std::uint16_t type = 1;
  ASSERT_EQ(message.SetField(FormattedMessage::kMessageType, &type, 2), 1);
  ASSERT_EQ(SetNumber(message, FormattedMessage::kHeaderWordA, 5), 1);
  ASSERT_EQ(SetNumber(message, FormattedMessage::kHeaderWordB, 6), 1);
  ASSERT_EQ(Set(message, FormattedMessage::kSourceAddress, "X"), 1);
  ASSERT_EQ(Set(message, FormattedMessage::kDestinationAddress, "Y"), 1);
  ASSERT_EQ(Set(message, FormattedMessage::kBody, "B"), 1);
  ASSERT_FALSE(Serialized(message).empty());
  message.Clear();
  EXPECT_EQ(message.Error().Code(), 0u);
  EXPECT_EQ(message.MessageType(), 0);
  EXPECT_EQ(message.HeaderWordA(), 0xFFFFFFFEu);
  EXPECT_EQ(message.HeaderWordB(), 0u);
  // The priority stays type 1's value, 1, although the type is back to 0, whose row says 5.
  EXPECT_EQ(message.Priority(), 1);
  EXPECT_EQ(message.AcknowledgementRequired(), 0u);
  // 54 is the bare packet, with no addresses and no body.
  EXPECT_EQ(message.SerializedLength(), 54);
  EXPECT_EQ(Serialized(message), Bytes{});
  // The cleared message has no addresses, so serialize refuses.
  EXPECT_EQ(message.Error().Code(), FormattedMessage::kNoAddress);
}

TEST_F(PacketizedMessageTest, CopyTakesEverythingFromTheSameFormatOnly) {
  PacketizedMessage message = Make();
  const std::uint16_t type = 1;
  ASSERT_EQ(message.SetField(FormattedMessage::kMessageType, &type, 2), 1);
  ASSERT_EQ(Set(message, FormattedMessage::kSourceAddress, "X"), 1);
  ASSERT_EQ(Set(message, FormattedMessage::kDestinationAddress, "Y"), 1);
  ASSERT_EQ(Set(message, FormattedMessage::kBody, "B"), 1);
  const Bytes packet = Serialized(message);

  // Built without a table, this message could not take any type of its own.
  PacketizedMessage copy(nullptr, 0);
  ASSERT_EQ(copy.CopyFrom(message), 1);
  // The cached form comes across too, so it is served without being rebuilt.
  EXPECT_EQ(Serialized(copy), packet);
  EXPECT_EQ(copy.Priority(), 1);
  EXPECT_EQ(copy.AcknowledgementRequired(), 1u);
  EXPECT_EQ(Field(copy, FormattedMessage::kBody), "B");
  // The type table came along too.
  const std::uint16_t two = 2;
  // Type 2 succeeds only because the table pointer and the row count were copied.
  EXPECT_EQ(copy.SetField(FormattedMessage::kMessageType, &two, 2), 1);

  const std::uint8_t crlf[] = {'\r', '\n'};
  // A message of the other format is refused with kBadField.
  DelimitedMessage text(256, crlf, 2);
  EXPECT_EQ(copy.CopyFrom(text), 0);
  EXPECT_EQ(copy.Error().Code(), FormattedMessage::kBadField);
}

// Every prefix of a packet is refused, and every single corrupted byte gives
// either a refusal or a packet that serializes back to what was parsed.
TEST_F(PacketizedMessageTest, TruncatedAndCorruptedPackets) {
  const Bytes packet = Framed(Of("AB"), Of("CD"), kBodyStart + Of("BODY") + kBodyEnd);
  // Every proper prefix lacks at least the last byte of the only end marker, so each one must
  // fail.
  for (std::size_t length = 0; length < packet.size(); ++length) {
    SCOPED_TRACE(length);
    PacketizedMessage received = Make();
    // An exact-size copy, so that a read past its end is caught.
    const Bytes truncated(packet.begin(), packet.begin() + static_cast<std::ptrdiff_t>(length));
    EXPECT_EQ(Parse(received, truncated), -1);
  }
  for (std::size_t at = 0; at < packet.size(); ++at) {
    // 0x02 is the first byte of the field start markers. A changed byte in a field value may parse
    // with other content, and the test accepts either outcome.
    for (std::uint8_t bad : {std::uint8_t{0x00}, std::uint8_t{0x02}, std::uint8_t{0xFF}}) {
      Bytes corrupted = packet;
      corrupted[at] = bad;
      PacketizedMessage received = Make();
      // Refusals are fine; only a packet that parses is checked further.
      if (Parse(received, corrupted) < 0) {
        continue;
      }
      SCOPED_TRACE(at);
      // Built afresh from the fields, not from the received bytes.
      PacketizedMessage rebuilt = Make();
      for (std::uint32_t id : {FormattedMessage::kMessageType, FormattedMessage::kHeaderWordA,
                               FormattedMessage::kHeaderWordB, FormattedMessage::kSourceAddress,
                               FormattedMessage::kDestinationAddress, FormattedMessage::kBody}) {
        // Empty fields are skipped because set field refuses empty values; only the body can be
        // empty here.
        const std::string value = Field(received, id);
        if (!value.empty()) {
          // A type that parsed is within the table, so set field accepts it again.
          ASSERT_EQ(Set(rebuilt, id, value), 1);
        }
      }
      PacketizedMessage reread = Make();
      // The rebuilt form must parse, which shows that parse accepts whatever fields it handed out.
      ASSERT_GT(Parse(reread, Serialized(rebuilt)), 0);
      for (std::uint32_t id : {FormattedMessage::kMessageType, FormattedMessage::kHeaderWordA,
                               FormattedMessage::kHeaderWordB, FormattedMessage::kSourceAddress,
                               FormattedMessage::kDestinationAddress, FormattedMessage::kBody}) {
        EXPECT_EQ(Field(reread, id), Field(received, id));
      }
    }
  }
}

// What a holder of received bytes may drop when nothing parses.
TEST_F(PacketizedMessageTest, UnusableLengths) {
  // A 58-byte packet with no body.
  const Bytes packet = Framed(Of("AB"), Of("CD"), {});
  Bytes bad_type = packet;
  // Type 9 is outside the table, so this whole packet fails to parse.
  bad_type[7] = 9;
  struct Case {
    const char* name;
    Bytes held;
    std::uint32_t dropped;
  };
  // Worked counts: 10 bytes of garbage drop all but the last 5, which might start a marker, and 4
  // bytes drop nothing. xyz before a start marker drops 3. A 24-byte packet with no end marker yet
  // drops nothing. A start marker plus 250 bytes reaches 256 and drops its first byte, and a
  // complete packet that does not parse also drops one byte.
  const Case cases[] = {
      {"garbage without a start marker, bar a possible marker start", Of("0123456789"), 5},
      {"short garbage", Of("0123"), 0},
      {"garbage before a start marker", Of("xyz") + kStart + kHeader, 3},
      {"a packet still arriving", kStart + kHeader + kSourceStart, 0},
      {"a packet that cannot end within 256 bytes", kStart + Bytes(250, 'x'), 1},
      {"a whole packet that does not parse", bad_type, 1},
  };
  // One message serves every case, because this call reads no state of the message.
  PacketizedMessage message = Make();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // This format neither reads nor sets the flag.
    bool overlong = false;
    EXPECT_EQ(
        message.UnusableLength(c.held.data(), static_cast<std::uint32_t>(c.held.size()), overlong),
        c.dropped);
  }
}

}  // namespace
