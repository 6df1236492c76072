#pragma once
// The instrument command table: every command word the front end knows,
// with whether the engine answers it, whether it goes to the engine at all
// (the remote interpreter answers the others itself), its argument count
// and kinds, and its class. The syntax check, the command window and the
// remote window look words up here.

#include <array>
#include <cstdint>

namespace calvex {

// Kinds of an argument position; 0 is no argument.
inline constexpr std::uint8_t kArgNumber = 1;
inline constexpr std::uint8_t kArgWord = 3;
inline constexpr std::uint8_t kArgText = 64;

// Classes of a row.
inline constexpr std::uint8_t kClassUnitSelection = 9;
inline constexpr std::uint8_t kClassBlockSelection = 8;
inline constexpr std::uint8_t kClassDisplay = 6;
inline constexpr std::uint8_t kClassCommand = 5;

inline constexpr int kArgPositions = 5;

struct CommandRow {
  const char* Name;
  std::uint8_t Reply;    // 1: the engine answers with one line
  std::uint8_t Forward;  // 1: goes to the engine; 0: the front end answers
  std::uint8_t MinArgs;
  std::uint8_t Class;
  std::array<std::uint8_t, kArgPositions> ArgKinds;
};

// Rows before the end marker.
inline constexpr int kCommandRows = 189;
// The most rows the start-up count examines.
inline constexpr int kMaxCommandRowsExamined = 1001;

// The table: kCommandRows rows and the row "ENDMARKER". The end marker's
// columns are those of an unknown word (forwarded, no reply, class 9), so
// that a caller holding its index reads sensible values.
const CommandRow* CommandTable();
// kCommandRows + 1.
int CommandTableSize();

// The rows of table up to its "ENDMARKER", examining at most max_rows rows;
// max_rows when no marker is found among them.
int CountCommandRows(const CommandRow* table, int table_size, int max_rows);

// The start-up count of the table's rows, and the count it recorded; a
// lookup before start-up counts first.
void CountCommandTable();
int CommandRowCount();

// The number of argument positions of a row: its non-zero ArgKinds.
int ArgumentPositions(const CommandRow& row);

}  // namespace calvex
