// Runs one text field function on random input and holds its answer
// against a plain model built on std::string: the result, the output, what
// is left of the input and the message shown. The output buffer has exactly
// limit + 1 bytes before a guard region, and the input buffer exactly its
// text and terminator, so a write past either shows (and ASan sees it).
//
// Input: byte 0 chooses the function (and the report flag in bit 3), byte 1
// is the delimiter, byte 2 the count n (-1 to 6), byte 3 the limit (0 to
// 39); the rest, up to its first zero byte, is the input text.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "frontend/shell/FieldFunctions.h"
#include "frontend/shell/MessageFunctions.h"

namespace {

void Check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

enum Fn { kPtDaSlp, kPtDaS, kPtDlp, kPtD, kStD, kStDKI, kFunctions };

const char* const kNames[] = {"PtDaSlp", "PtDaS", "PtDlp", "PtD", "StD", "StDKI"};

struct Outcome {
  int result = 1;
  std::string output;
  std::string input;
  std::string message;
};

std::vector<std::string> Split(const std::string& text, char delimiter) {
  std::vector<std::string> fields(1);
  for (const char c : text) {
    if (c == delimiter) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

std::string Cut(const std::string& text, int limit) {
  return text.substr(0, static_cast<std::size_t>(limit));
}

// PtDaSlp, PtDaS and PtDlp: the field ending at the n-th delimiter.
Outcome ModelTakeField(Fn fn, const std::string& input, char delimiter, int n, int limit,
                       bool report) {
  Outcome o;
  o.input = input;
  if (input.empty()) {
    return o;
  }
  const std::string name = kNames[fn];
  const std::vector<std::string> fields = Split(input, delimiter);
  const int delimiters = static_cast<int>(fields.size()) - 1;
  std::size_t consumed = 0;
  for (int j = 1; j <= delimiters + 1; ++j) {
    const std::string& field = fields[static_cast<std::size_t>(j - 1)];
    consumed += field.size() + 1;
    if (static_cast<int>(field.size()) > limit) {
      o.output = Cut(field, limit);
      o.message = "Parsing Error: " + name;
      return o;
    }
    o.output = field;
    if (j <= delimiters && j == n) {
      o.result = 0;
      if (fn != kPtDlp) {
        o.input = input.substr(consumed);
      }
      return o;
    }
  }
  if (report || fn == kPtDaS) {
    o.message = "Delimeter Not Found: " + name;
  }
  return o;
}

Outcome ModelPtD(const std::string& input, char delimiter, int n, int limit, bool report) {
  Outcome o;
  o.input = input;
  const std::vector<std::string> fields = Split(input, delimiter);
  const int delimiters = static_cast<int>(fields.size()) - 1;
  if (n < 1 || n > delimiters + 1) {
    return o;
  }
  const std::string& field = fields[static_cast<std::size_t>(n - 1)];
  if (static_cast<int>(field.size()) > limit) {
    o.output = Cut(field, limit);
    if (report) {
      o.message = "Parsing Error: PtD";
    }
    return o;
  }
  o.output = field;
  o.result = n <= delimiters ? 0 : 1;
  return o;
}

Outcome ModelStD(Fn fn, const std::string& input, char delimiter, int n, int limit) {
  Outcome o;
  o.input = input;
  const std::string name = kNames[fn];
  std::size_t at = std::string::npos;
  int count = 0;
  for (std::size_t i = 0; i < input.size() && n >= 1; ++i) {
    if (input[i] == delimiter && ++count == n) {
      at = i;
      break;
    }
  }
  const std::string before = at == std::string::npos ? input : input.substr(0, at);
  if (static_cast<int>(before.size()) > limit) {
    o.output = Cut(before, limit);
    o.message = "Parsing Error: " + name;
    return o;
  }
  o.output = before;
  if (at == std::string::npos) {
    o.message = "Delimeter Not Found: " + name;
    if (fn == kStD) {
      o.input.clear();
    }
    return o;
  }
  o.result = 0;
  if (fn == kStD) {
    o.input = input.substr(at);
  }
  return o;
}

constexpr std::size_t kGuard = 64;
constexpr char kGuardByte = '\xA5';

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) {
    return 0;
  }
  static calvex::ScopedMessageCapture capture;
  capture.Clear();
  const Fn fn = static_cast<Fn>((data[0] & 7u) % kFunctions);
  const bool report = (data[0] & 8u) != 0;
  const char delimiter = static_cast<char>(data[1]);
  const int n = static_cast<int>(data[2] % 8u) - 1;
  const int limit = static_cast<int>(data[3] % 40u);
  const char* text_begin = reinterpret_cast<const char*>(data + 4);
  const std::string text(text_begin, strnlen(text_begin, size - 4));

  const auto input = std::make_unique<char[]>(text.size() + 1);
  std::memcpy(input.get(), text.c_str(), text.size() + 1);
  const std::size_t output_size = static_cast<std::size_t>(limit) + 1;
  const auto output = std::make_unique<char[]>(output_size + kGuard);
  std::memset(output.get(), kGuardByte, output_size + kGuard);

  Outcome expected;
  Outcome got;
  switch (fn) {
    case kPtDaSlp:
      got.result = calvex::PtDaSlp(input.get(), output.get(), delimiter, n, limit, report);
      expected = ModelTakeField(fn, text, delimiter, n, limit, report);
      break;
    case kPtDaS:
      got.result = calvex::PtDaS(input.get(), output.get(), delimiter, n, limit);
      expected = ModelTakeField(fn, text, delimiter, n, limit, true);
      break;
    case kPtDlp:
      got.result = calvex::PtDlp(input.get(), output.get(), delimiter, n, limit, report);
      expected = ModelTakeField(fn, text, delimiter, n, limit, report);
      break;
    case kPtD:
      got.result = calvex::PtD(input.get(), output.get(), delimiter, n, limit, report);
      expected = ModelPtD(text, delimiter, n, limit, report);
      break;
    case kStD:
    case kStDKI:
      got.result = fn == kStD ? calvex::StD(input.get(), output.get(), delimiter, n, limit)
                              : calvex::StDKI(input.get(), output.get(), delimiter, n, limit);
      expected = ModelStD(fn, text, delimiter, n, limit);
      break;
    case kFunctions:
      return 0;
  }

  // Nothing past the output's limit, and a terminator within it.
  Check(std::all_of(output.get() + output_size, output.get() + output_size + kGuard,
                    [](char c) { return c == kGuardByte; }));
  Check(std::memchr(output.get(), '\0', output_size) != nullptr);
  got.output = output.get();
  // The input only ever shrinks and stays terminated within its buffer.
  Check(std::memchr(input.get(), '\0', text.size() + 1) != nullptr);
  got.input = input.get();
  const std::vector<calvex::ShownMessage> shown = capture.Messages();
  Check(shown.size() <= 1);
  got.message = shown.empty() ? "" : shown[0].text;

  Check(got.result == expected.result);
  Check(got.output == expected.output);
  Check(got.input == expected.input);
  Check(got.message == expected.message);

  // The two companions on the same text.
  std::string removed = text;
  const int remove_result = calvex::RemoveChar(removed.data(), delimiter);
  std::string model = text;
  model.erase(std::remove(model.begin(), model.end(), delimiter), model.end());
  Check(remove_result == (text.empty() ? 9999 : 0));
  Check(std::string(removed.c_str()) == model);
  std::string upper = text;
  calvex::UpperCase(upper.data());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    Check(upper[i] == ((c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c));
  }
  return 0;
}
