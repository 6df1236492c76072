/*
 * Cuts zero-terminated character buffers into fields at a one-character delimiter. PtDaSlp, PtDaS
 * and PtDlp go through TakeField and WalkToField; StD and StDKI go through TakeBeforeDelimiter and
 * CopyBeforeDelimiter; PtD walks the input on its own. The variants that consume their input shift
 * what is left to the front of the same buffer with memmove. Failures are shown through
 * PlainMessage as a fixed prefix followed by the public function's name.
 */
#include "frontend/shell/FieldFunctions.h"

#include <cstddef>
#include <cstring>
#include <string>

#include "frontend/shell/MessageFunctions.h"

namespace calvex {

namespace {

// kFound: the n-th delimiter was met; kTooLong: some field outgrew limit first; kEnded: the input
// ended first.
enum class Walk { kFound, kTooLong, kEnded };

struct WalkResult {
  Walk how = Walk::kEnded;
  std::size_t rest = 0;  // where the input goes on after the n-th delimiter
};

// The walk shared by PtDaSlp, PtDaS and PtDlp: each delimiter ends the
// field in the output and starts the next one afresh, until the n-th.
WalkResult WalkToField(const char* input, char* output, char delimiter, int n, int limit) {
  // Example, "A,B,C" with n = 2: 'A' is copied, the first ',' resets length, 'B' is copied, and
  // the second ',' returns kFound with rest 4, leaving "B". With n = 0 or a '\0' delimiter the
  // walk never matches and ends with the last field in the output.
  int count = 0;
  int length = 0;
  for (std::size_t i = 0; input[i] != '\0'; ++i) {
    if (input[i] == delimiter) {
      output[length] = '\0';
      if (++count == n) {
        return {Walk::kFound, i + 1};
      }
      length = 0;
      continue;
    }
    // Checked before the write, so index limit is the highest one written. It applies to every
    // field walked, so an earlier field that is too long fails the call even when field n would
    // fit.
    if (length >= limit) {
      output[length] = '\0';
      return {Walk::kTooLong, 0};
    }
    output[length++] = input[i];
  }
  output[length] = '\0';
  return {Walk::kEnded, 0};
}

void Report(const char* what, const char* name) {
  PlainMessage(std::string(what) + name);
}

constexpr const char* kParsingError = "Parsing Error: ";
constexpr const char* kNotFound = "Delimeter Not Found: ";

// Takes the field ending at the n-th delimiter; consumes it from the input
// when input_to_consume is given (the same buffer as input).
int TakeField(const char* input, char* input_to_consume, char* output, char delimiter, int n,
              int limit, bool report, const char* name) {
  // Checked before anything is written, so a null output or a negative limit leaves the buffer
  // untouched.
  if (output == nullptr || limit < 0) {
    return 1;
  }
  output[0] = '\0';
  // Returns before any report, so an empty input stays silent even for PtDaS.
  if (input == nullptr || input[0] == '\0') {
    return 1;
  }
  const WalkResult walk = WalkToField(input, output, delimiter, n, limit);
  switch (walk.how) {
    case Walk::kFound:
      if (input_to_consume != nullptr) {
        // rest counts from the start of input, which is the same buffer; moving strlen + 1
        // characters carries the terminator, and memmove is needed because the ranges overlap.
        const std::size_t left = std::strlen(input_to_consume + walk.rest);
        std::memmove(input_to_consume, input_to_consume + walk.rest, left + 1);
      }
      return 0;
    case Walk::kTooLong:
      // Shown whatever report says; report only gates the missing-delimiter message.
      Report(kParsingError, name);
      return 1;
    case Walk::kEnded:
      break;
  }
  if (report) {
    Report(kNotFound, name);
  }
  return 1;
}

// Copies everything before the n-th delimiter, earlier delimiters
// included. Returns the position of that delimiter, or -1 when the input
// ended first or the copy outgrew the limit (too_long tells which).
std::ptrdiff_t CopyBeforeDelimiter(const char* input, char* output, char delimiter, int n,
                                   int limit, bool& too_long) {
  // Unlike WalkToField, earlier delimiters are copied and count toward limit: "A;B;C" with n = 3
  // and limit 3 copies 'A', ';', 'B' and then fails at the second ';' with "A;B".
  too_long = false;
  int count = 0;
  int length = 0;
  for (std::size_t i = 0; input[i] != '\0'; ++i) {
    if (input[i] == delimiter) {
      if (++count == n) {
        output[length] = '\0';
        // i is the delimiter's own position, so the consuming caller keeps it as the input's first
        // character.
        return static_cast<std::ptrdiff_t>(i);
      }
    }
    if (length >= limit) {
      output[length] = '\0';
      too_long = true;
      return -1;
    }
    output[length++] = input[i];
  }
  output[length] = '\0';
  return -1;
}

int TakeBeforeDelimiter(const char* input, char* input_to_change, char* output, char delimiter,
                        int n, int limit, const char* name) {
  if (output == nullptr || limit < 0) {
    return 1;
  }
  output[0] = '\0';
  // Empty input is not refused here; it walks to the end and is reported as a missing delimiter.
  if (input == nullptr) {
    return 1;
  }
  bool too_long = false;
  const std::ptrdiff_t at = CopyBeforeDelimiter(input, output, delimiter, n, limit, too_long);
  if (too_long) {
    Report(kParsingError, name);
    return 1;
  }
  if (at < 0) {
    Report(kNotFound, name);
    // A missing delimiter empties the consumed input, while a too-long copy above leaves it as it
    // was.
    if (input_to_change != nullptr) {
      input_to_change[0] = '\0';
    }
    return 1;
  }
  if (input_to_change != nullptr) {
    const std::size_t left = std::strlen(input_to_change + at);
    std::memmove(input_to_change, input_to_change + at, left + 1);
  }
  return 0;
}

}  // namespace

int PtDaSlp(char* input, char* output, char delimiter, int n, int limit, bool report) {
  return TakeField(input, input, output, delimiter, n, limit, report, "PtDaSlp");
}

int PtDaS(char* input, char* output, char delimiter, int n, int limit) {
  return TakeField(input, input, output, delimiter, n, limit, true, "PtDaS");
}

int PtDlp(const char* input, char* output, char delimiter, int n, int limit, bool report) {
  return TakeField(input, nullptr, output, delimiter, n, limit, report, "PtDlp");
}

int PtD(const char* input, char* output, char delimiter, int n, int limit, bool report) {
  if (output == nullptr || limit < 0) {
    return 1;
  }
  output[0] = '\0';
  if (input == nullptr) {
    return 1;
  }
  // Characters are copied only while count is n - 1, so the lengths of the other fields never
  // matter. Example, "RUN X " with n = 2: "RUN" is skipped, the first ' ' makes count 1, 'X' is
  // copied, and the second ' ' returns 0 with "X".
  int count = 0;
  int length = 0;
  for (std::size_t i = 0; input[i] != '\0'; ++i) {
    if (input[i] == delimiter) {
      if (++count == n) {
        output[length] = '\0';
        return 0;
      }
      continue;
    }
    if (count != n - 1) {
      continue;
    }
    // limit is checked only inside field n.
    if (length >= limit) {
      output[length] = '\0';
      if (report) {
        Report(kParsingError, "PtD");
      }
      return 1;
    }
    output[length++] = input[i];
  }
  output[length] = '\0';
  return 1;
}

int StD(char* input, char* output, char delimiter, int n, int limit) {
  return TakeBeforeDelimiter(input, input, output, delimiter, n, limit, "StD");
}

int StDKI(const char* input, char* output, char delimiter, int n, int limit) {
  return TakeBeforeDelimiter(input, nullptr, output, delimiter, n, limit, "StDKI");
}

// Two pointers compact the text in place; kept never passes read. A '\0' for c never matches, so
// the text is unchanged and 0 is returned.
int RemoveChar(char* text, char c) {
  if (text == nullptr || text[0] == '\0') {
    return 9999;
  }
  char* kept = text;
  for (const char* read = text; *read != '\0'; ++read) {
    if (*read != c) {
      *kept++ = *read;
    }
  }
  *kept = '\0';
  return 0;
}

void UpperCase(char* text) {
  if (text == nullptr) {
    return;
  }
  for (; *text != '\0'; ++text) {
    // Only the ASCII range a to z is changed; other bytes, high ones included, stay as they are.
    if (*text >= 'a' && *text <= 'z') {
      *text = static_cast<char>(*text - 'a' + 'A');
    }
  }
}

}  // namespace calvex
