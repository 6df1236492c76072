// Times how fast the two message formats cut whole messages out of received
// bytes: a buffer of many serialized messages is parsed from front to back,
// one whole message at a time, as the network layer takes them from its
// fifo. The baseline finds the same message boundaries with a bare memchr
// scan of the same bytes: for delimited messages every "\r\n", for packets
// every start marker and the end marker behind it ('P' found with memchr,
// the marker's other bytes checked around it). Each figure is the best of
// several passes. The ratio is parse time over scan time. Prints one JSON
// object.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "CommLibrary/MessageFormats/DelimitedMessage.h"
#include "CommLibrary/MessageFormats/FormattedMessage.h"
#include "CommLibrary/MessageFormats/MessageTypeEntry.h"
#include "CommLibrary/MessageFormats/PacketizedMessage.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMessages = 20000;
constexpr int kRepeats = 7;
const std::uint8_t kCrLf[] = {'\r', '\n'};

// Keeps the compiler from dropping work whose results are never read.
void Touch(const void* p) {
  __asm__ __volatile__("" : : "r"(p) : "memory");
}

// What one pass found: the messages and the bytes of their bodies (or of
// the packets), so that both sides can be checked against what was built.
struct Found {
  std::uint64_t messages = 0;
  std::uint64_t bytes = 0;
  bool operator==(const Found&) const = default;
};

// The best of several passes in seconds; the last pass's findings in found.
template <class Pass>
double BestSeconds(Pass pass, Found& found) {
  double best = 0;
  for (int repeat = 0; repeat < kRepeats; ++repeat) {
    const auto start = Clock::now();
    found = pass();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    best = repeat == 0 ? seconds : std::min(best, seconds);
  }
  return best;
}

double MBps(std::size_t bytes, double seconds) {
  return static_cast<double>(bytes) / 1e6 / seconds;
}

// Printable text as an instrument sends it, without line ends.
std::string Text(std::mt19937& random, std::size_t length) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ,.;:-+?*";
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
  std::string text(length, ' ');
  for (char& c : text) {
    c = kAlphabet[pick(random)];
  }
  return text;
}

struct Result {
  std::size_t buffer_bytes = 0;
  std::uint64_t messages = 0;
  double parse_MBps = 0;
  double scan_MBps = 0;
  bool ok = false;
};

// Delimited messages of 10 to 80 body bytes and "\r\n", the front end's
// format.
Result DelimitedRun() {
  std::mt19937 random(12345);
  std::uniform_int_distribution<std::size_t> length_of(10, 80);
  DelimitedMessage builder(256, kCrLf, 2);
  std::vector<std::uint8_t> buffer;
  Found built;
  for (int i = 0; i < kMessages; ++i) {
    const std::string body = Text(random, length_of(random));
    std::uint16_t length = 0;
    builder.SetField(FormattedMessage::kBody, body.data(), static_cast<std::uint32_t>(body.size()));
    const std::uint8_t* wire = builder.Serialize(length);
    if (wire == nullptr) {
      return {};
    }
    buffer.insert(buffer.end(), wire, wire + length);
    ++built.messages;
    built.bytes += body.size();
  }
  const std::uint8_t* bytes = buffer.data();
  const auto size = static_cast<std::uint32_t>(buffer.size());

  DelimitedMessage message(256, kCrLf, 2);
  Found parsed;
  const double parse_s = BestSeconds(
      [&] {
        Found found;
        std::uint32_t offset = 0;
        while (offset < size) {
          std::uint32_t length = size - offset;
          if (message.Parse(bytes + offset, length) == 0) {
            break;
          }
          std::uint32_t body_length = 0;
          Touch(message.GetField(FormattedMessage::kBody, body_length));
          offset += length;
          ++found.messages;
          found.bytes += body_length;
        }
        return found;
      },
      parsed);

  Found scanned;
  const double scan_s = BestSeconds(
      [&] {
        Found found;
        const std::uint8_t* at = bytes;
        const std::uint8_t* const end = bytes + size;
        const std::uint8_t* body = at;
        while (at < end) {
          const auto* hit = static_cast<const std::uint8_t*>(
              std::memchr(at, '\r', static_cast<std::size_t>(end - at)));
          if (hit == nullptr || hit + 1 >= end) {
            break;
          }
          if (hit[1] != '\n') {
            at = hit + 1;
            continue;
          }
          ++found.messages;
          found.bytes += static_cast<std::uint64_t>(hit - body);
          at = body = hit + 2;
        }
        Touch(at);
        return found;
      },
      scanned);

  return {buffer.size(), built.messages, MBps(buffer.size(), parse_s), MBps(buffer.size(), scan_s),
          parsed == built && scanned == built};
}

// Packets of the four types in the table, between the front end ("HOST")
// and one of eight engines, stamped as the transport stamps them, a third
// of them without a body and the rest with 1 to 128 body bytes.
Result PacketizedRun() {
  MessageTypeEntry table[4];
  for (std::uint8_t type = 0; type < 4; ++type) {
    table[type].priority = static_cast<std::uint8_t>(type + 1);
  }
  std::mt19937 random(54321);
  std::uniform_int_distribution<std::size_t> body_length_of(1, 128);
  std::uniform_int_distribution<std::uint16_t> type_of(0, 3);
  std::uniform_int_distribution<int> engine_of(1, 8);
  PacketizedMessage builder(table, 4);
  std::vector<std::uint8_t> buffer;
  Found built;
  for (int i = 0; i < kMessages; ++i) {
    builder.Clear();
    const std::uint16_t type = type_of(random);
    const std::uint32_t word_a = PacketizedMessage::kHeaderWordAReset;
    const auto word_b = static_cast<std::uint32_t>(i);
    const std::string source = "HOST";
    const std::string destination = "ENGINE" + std::to_string(engine_of(random));
    builder.SetField(FormattedMessage::kMessageType, &type, sizeof type);
    builder.SetField(FormattedMessage::kHeaderWordA, &word_a, sizeof word_a);
    builder.SetField(FormattedMessage::kHeaderWordB, &word_b, sizeof word_b);
    builder.SetField(FormattedMessage::kSourceAddress, source.data(),
                     static_cast<std::uint32_t>(source.size()));
    builder.SetField(FormattedMessage::kDestinationAddress, destination.data(),
                     static_cast<std::uint32_t>(destination.size()));
    if (i % 3 != 0) {
      const std::string body = Text(random, body_length_of(random));
      builder.SetField(FormattedMessage::kBody, body.data(),
                       static_cast<std::uint32_t>(body.size()));
    }
    std::uint16_t length = 0;
    const std::uint8_t* wire = builder.Serialize(length);
    if (wire == nullptr) {
      return {};
    }
    buffer.insert(buffer.end(), wire, wire + length);
    ++built.messages;
    built.bytes += length;
  }
  const std::uint8_t* bytes = buffer.data();
  const auto size = static_cast<std::uint32_t>(buffer.size());

  PacketizedMessage message(table, 4);
  Found parsed;
  const double parse_s = BestSeconds(
      [&] {
        Found found;
        std::uint32_t offset = 0;
        while (offset < size) {
          std::uint32_t length = size - offset;
          if (message.Parse(bytes + offset, length) == 0) {
            break;
          }
          Touch(&message);
          offset += length;
          ++found.messages;
          found.bytes += message.SerializedLength();
        }
        return found;
      },
      parsed);

  // A start marker is 0x01 "PM_S" 0x01 and an end marker 0x04 "PM_E" 0x04;
  // the end marker is looked for behind the 16 bytes of the header, whose
  // numbers may hold any byte.
  constexpr std::size_t kMarker = 6;
  constexpr std::size_t kHeader = 16;
  const auto find_marker = [bytes](const std::uint8_t* at, const std::uint8_t* end,
                                   std::uint8_t edge, std::uint8_t letter) -> const std::uint8_t* {
    while (at < end) {
      const auto* p = static_cast<const std::uint8_t*>(
          std::memchr(at, 'P', static_cast<std::size_t>(end - at)));
      if (p == nullptr) {
        return nullptr;
      }
      // The byte before the P is the marker's first.
      if (p > bytes && p + 5 <= end && p[-1] == edge && p[1] == 'M' && p[2] == '_' &&
          p[3] == letter && p[4] == edge) {
        return p - 1;
      }
      at = p + 1;
    }
    return nullptr;
  };
  Found scanned;
  const double scan_s = BestSeconds(
      [&] {
        Found found;
        const std::uint8_t* at = bytes;
        const std::uint8_t* const end = bytes + size;
        while (at < end) {
          const std::uint8_t* start = find_marker(at, end, 0x01, 'S');
          if (start == nullptr || static_cast<std::size_t>(end - start) < kHeader) {
            break;
          }
          const std::uint8_t* stop = find_marker(start + kHeader, end, 0x04, 'E');
          if (stop == nullptr) {
            break;
          }
          at = stop + kMarker;
          ++found.messages;
          found.bytes += static_cast<std::uint64_t>(at - start);
        }
        Touch(at);
        return found;
      },
      scanned);

  return {buffer.size(), built.messages, MBps(buffer.size(), parse_s), MBps(buffer.size(), scan_s),
          parsed == built && scanned == built};
}

}  // namespace

int main() {
  const Result delimited = DelimitedRun();
  const Result packetized = PacketizedRun();
  if (!delimited.ok || !packetized.ok) {
    std::fprintf(stderr, "a pass did not find the messages that were built (%s)\n",
                 delimited.ok ? "packetized" : "delimited");
    return 1;
  }
  std::printf(
      "{\"benchmark\": \"comm_parse\", "
      "\"delimited\": {\"buffer_bytes\": %zu, \"messages\": %llu, \"parse_MBps\": %.1f, "
      "\"memchr_scan_MBps\": %.1f, \"ratio\": %.2f}, "
      "\"packetized\": {\"buffer_bytes\": %zu, \"messages\": %llu, \"parse_MBps\": %.1f, "
      "\"memchr_scan_MBps\": %.1f, \"ratio\": %.2f}}\n",
      delimited.buffer_bytes, static_cast<unsigned long long>(delimited.messages),
      delimited.parse_MBps, delimited.scan_MBps, delimited.scan_MBps / delimited.parse_MBps,
      packetized.buffer_bytes, static_cast<unsigned long long>(packetized.messages),
      packetized.parse_MBps, packetized.scan_MBps, packetized.scan_MBps / packetized.parse_MBps);
  return 0;
}
