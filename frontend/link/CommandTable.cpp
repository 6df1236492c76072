/*
 * Holds the fixed table of command rows and the functions that expose and measure it. Each row
 * gives a command's name, two flags, an argument count, a class and up to four argument kinds.
 * Small constexpr helpers fill the common row shapes, so most rows are one call. The table ends
 * with an "ENDMARKER" row. CountCommandRows finds that row, or a null name, to get the usable
 * length, and CommandRowCount caches that count in g_row_count the first time it is asked.
 */
#include "frontend/link/CommandTable.h"

#include <cstring>

namespace calvex {

namespace {

// Short aliases for the argument kinds, so that rows with several kinds fit on one line.
constexpr std::uint8_t N = kArgNumber;
constexpr std::uint8_t W = kArgWord;
constexpr std::uint8_t T = kArgText;

// A query the engine answers, without arguments.
constexpr CommandRow Query(const char* name) {
  // Query and LocalQuery differ only in the second value, so that value is what separates a query
  // the engine answers from one the front end answers. Plain sets 0 as its first value, matching
  // its comment that no reply comes back.
  return {name, 1, 1, 0, kClassCommand, {}};
}
// A query the front end answers itself.
constexpr CommandRow LocalQuery(const char* name) {
  return {name, 1, 0, 0, kClassCommand, {}};
}
// A command without reply and without arguments.
constexpr CommandRow Plain(const char* name) {
  return {name, 0, 1, 0, kClassCommand, {}};
}
// A command with one numeric argument.
constexpr CommandRow OneNumber(const char* name) {
  // Kinds left out of the braces are zero-initialized, so only the listed kinds are nonzero;
  // ArgumentPositions relies on that.
  return {name, 0, 1, 1, kClassCommand, {N}};
}
// A command with two numeric arguments.
constexpr CommandRow TwoNumbers(const char* name) {
  return {name, 0, 1, 2, kClassCommand, {N, N}};
}
// A query with one numeric argument.
constexpr CommandRow NumberQuery(const char* name) {
  return {name, 1, 1, 1, kClassCommand, {N}};
}

// Rows are found by position. The "ENDMARKER" row must stay last, because the counting stops there
// and the static_assert below expects it as the extra row.
constexpr CommandRow kTable[] = {
    {"UNIT1\r", 0, 1, 0, kClassUnitSelection, {}},
    {"UNIT2\r", 0, 1, 0, kClassUnitSelection, {}},
    {"UNIT3\r", 0, 1, 0, kClassUnitSelection, {}},
    {"UNIT4\r", 0, 1, 0, kClassUnitSelection, {}},
    {"UNIT5\r", 0, 1, 0, kClassUnitSelection, {}},
    {"UNIT6\r", 0, 1, 0, kClassUnitSelection, {}},
    {"UNIT7\r", 0, 1, 0, kClassUnitSelection, {}},
    {"UNIT8\r", 0, 1, 0, kClassUnitSelection, {}},
    {"BLOCK", 0, 1, 1, kClassBlockSelection, {W}},
    Query("BLOCKTEMP?"),
    Query("STATUS?"),
    Query("ERRORS?"),
    Query("BSR?"),
    Query("BESR?"),
    Query("PROBETEMP?"),
    Query("LIDTEMP?"),
    Query("CALCTEMP?"),
    Query("RUN?"),
    Query("STEP?"),
    Query("SSTEP?"),
    Query("CYCLES?"),
    Query("SNUMBER?"),
    Query("CNUMBER?"),
    Query("PTIME?"),
    Query("STIME?"),
    Query("ETIME?"),
    Query("BLOCK?"),
    LocalQuery("BLOCKCOUNT?"),
    LocalQuery("BLOCKCOUNTOLD?"),
    Query("BLOCKDESC?"),
    Query("INCUBATE?"),
    Query("RTIME?"),
    Query("HTIME?"),
    Query("PAUSE?"),
    Query("LID?"),
    Query("VESSEL?"),
    Query("VOLUME?"),
    Query("MINVOL?"),
    Query("MAXVOL?"),
    Query("VESSELS?"),
    Query("TESTMODE?"),
    Query("FLASH?"),
    {"GRADCALC?", 1, 1, 3, kClassCommand, {}},
    Query("FORMAT?"),
    Query("LIDSTRAIN?"),
    Query("LIDVERSION?"),
    Query("LIDANGLE?"),
    Query("ASN?"),
    Query("BSO?"),
    Query("UEE?"),
    OneNumber("FORMAT"),
    OneNumber("LIDANGLE"),
    OneNumber("EE"),
    OneNumber("UEE"),
    {"BSO", 0, 1, 4, kClassCommand, {W, W, W, N}},
    {"LID", 0, 1, 1, kClassCommand, {W}},
    OneNumber("FLASH"),
    OneNumber("FLASHMASK"),
    OneNumber("BLOCKID"),
    OneNumber("INCUBATE"),
    {"RUN", 0, 0, 1, kClassCommand, {T, W, W}},
    Plain("PAUSE"),
    Plain("RESUME"),
    Plain("PROCEED"),
    Plain("CANCEL"),
    Plain("CLEARUSAGE"),
    {"LID", 0, 1, 1, kClassCommand, {W}},
    {"VESSEL", 0, 1, 1, kClassCommand, {T}},
    OneNumber("VOLUME"),
    OneNumber("TESTMODE"),
    {"LID", 0, 1, 1, kClassCommand, {T}},
    {"LIDSTEP", 0, 1, 1, kClassCommand, {T}},
    {"DISPLAY", 0, 0, 1, kClassDisplay, {N}},
    {"PROGRAM", 0, 0, 1, kClassCommand, {T}},
    {"PROGRAM?", 1, 1, 1, kClassCommand, {T}},
    {"METHOD", 0, 1, 1, kClassCommand, {W}},
    TwoNumbers("TEMP"),
    {"GRAD", 0, 1, 3, kClassCommand, {N, N, N}},
    TwoNumbers("GOTO"),
    TwoNumbers("RAMP"),
    OneNumber("INC"),
    OneNumber("RATE"),
    OneNumber("EXT"),
    {"BEEP", 0, 0, 0, kClassCommand, {}},
    Plain("END"),
    LocalQuery("FOLDERS?"),
    {"PROGRAMS?", 1, 0, 1, kClassCommand, {T}},
    LocalQuery("SERIALNUM?"),
    Query("USAGE?"),
    Query("BOOTVERSION?"),
    OneNumber("BESE"),
    Query("BESE?"),
    OneNumber("*ESE"),
    Query("*ESE?"),
    Query("*ESR?"),
    OneNumber("*SRE"),
    Query("*SRE?"),
    Query("*STB?"),
    OneNumber("*PRE"),
    Query("*PRE?"),
    Query("*IST?"),
    Plain("*CLS"),
    Query("*IDN?"),
    Plain("*OPC"),
    Query("*OPC?"),
    Plain("*WAI"),
    Plain("*RST"),
    Query("*TST?"),
    {"*DDT", 0, 1, 1, kClassCommand, {T}},
    Query("*DDT?"),
    Plain("*TRG"),
    {"HOTLID", 1, 1, 3, kClassCommand, {T, N, N}},
    Query("HOTLID?"),
    OneNumber("INCUBATEHOT"),
    OneNumber("LIDFORCE"),
    Query("LIDFORCE?"),
    Query("SINKTEMP?"),
    Query("SUPPLYTEMP?"),
    NumberQuery("SENSOR?"),
    NumberQuery("POWER?"),
    NumberQuery("BYTE?"),
    NumberQuery("WORD?"),
    Query("REMOTE?"),
    Query("SERNUM?"),
    Query("SOFTWARE?"),
    Query("ZRV?"),
    OneNumber("ZRV"),
    TwoNumbers("HEATRAMP"),
    TwoNumbers("COOLRAMP"),
    OneNumber("TEFRACTION"),
    TwoNumbers("BYTE"),
    TwoNumbers("WORD"),
    {"REMOTE", 0, 1, 2, kClassCommand, {W, N}},
    OneNumber("SERNUM"),
    OneNumber("LATCH"),
    {"SERIALEE", 0, 1, 3, kClassCommand, {N, N, N}},
    {"SERIALEE?", 1, 1, 2, kClassCommand, {N, N}},
    Query("ERRORLOG?"),
    Query("TALLY?"),
    OneNumber("GRADIENT"),
    Query("GRADIENT?"),
    {"PMODE", 1, 1, 1, kClassCommand, {W}},
    Query("PMODE?"),
    TwoNumbers("POWER"),
    NumberQuery("RESET"),
    TwoNumbers("SENDB"),
    OneNumber("GETB"),
    Query("SCREEN?"),
    NumberQuery("LIDTYPE"),
    Query("LIDTYPE?"),
    Query("SENSORS?"),
    Query("ALPHAID?"),
    Query("PARAMID?"),
    Query("BSO?"),
    Query("ASN?"),
    Query("MFGDATA?"),
    NumberQuery("RAWSENSOR?"),
    OneNumber("EE"),
    Plain("UEE"),
    {"BSO", 0, 1, 4, kClassCommand, {W, W, W, N}},
    {"MFGDATA", 0, 1, 4, kClassCommand, {N, N, N, N}},
    Query("HEATRANGE?"),
    Query("COOLRANGE?"),
    Query("DELTA?"),
    Query("EPSILON?"),
    Query("LIDRANGE?"),
    Query("TEFRACT?"),
    Query("HEATFRACT?"),
    Query("HEATRAMP?"),
    Query("COOLRAMP?"),
    Query("FCOLLOW?"),
    Query("FCOOLHIGH?"),
    Query("FHEATLOW?"),
    Query("FHEATHIGH?"),
    Query("KCOOLLOW?"),
    Query("KCOOLHIGH?"),
    Query("KHEATLOW?"),
    Query("KHEATHIGH?"),
    Query("KERROR?"),
    Query("KDERIV?"),
    Query("KINTEG?"),
    Query("INCUBATEHOT?"),
    Query("VESSELS? "),
    Query("?"),
    Query("?"),
    Query("?"),
    Query("?"),
    {"DOWNLOAD", 1, 0, 1, kClassCommand, {T, N}},
    {"SETBLOCK", 1, 0, 1, kClassCommand, {N, N}},
    {"ENDMARKER", 0, 1, 0, kClassUnitSelection, {}},
};

// The table has exactly kCommandRows rows plus the end marker; adding or removing a row without
// changing that constant fails to compile.
static_assert(sizeof(kTable) / sizeof(kTable[0]) == kCommandRows + 1);

// Zero means not yet counted; CommandRowCount fills it on first use.
int g_row_count = 0;

}  // namespace

const CommandRow* CommandTable() {
  return kTable;
}

int CommandTableSize() {
  // Includes the end marker, matching the static_assert.
  return kCommandRows + 1;
}

// The scan is bounded by the smaller of the table size and max_rows. It returns the index of the
// first row with a null name or the name "ENDMARKER", which is the number of rows before it. If
// neither is found within the bound, the bound itself is returned. For this table, with a large
// enough max_rows, the marker at index kCommandRows gives kCommandRows.
int CountCommandRows(const CommandRow* table, int table_size, int max_rows) {
  const int limit = table_size < max_rows ? table_size : max_rows;
  for (int i = 0; i < limit; ++i) {
    if (table[i].Name == nullptr || std::strcmp(table[i].Name, "ENDMARKER") == 0) {
      return i;
    }
  }
  return limit;
}

void CountCommandTable() {
  // The examined limit is kMaxCommandRowsExamined, so the count cannot exceed it even if the table
  // were longer.
  g_row_count = CountCommandRows(kTable, CommandTableSize(), kMaxCommandRowsExamined);
}

int CommandRowCount() {
  // The count is computed lazily. If it ever came out 0, the table would be counted again on every
  // call.
  if (g_row_count == 0) {
    CountCommandTable();
  }
  return g_row_count;
}

int ArgumentPositions(const CommandRow& row) {
  int positions = 0;
  // Counts the nonzero kinds in the row's fixed kind array, not its stored argument count. A Query
  // row has none, and "BSO" has four.
  for (const std::uint8_t kind : row.ArgKinds) {
    if (kind != 0) {
      ++positions;
    }
  }
  return positions;
}

}  // namespace calvex
