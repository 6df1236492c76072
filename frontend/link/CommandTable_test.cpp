/*
 * Checks the command table against an independent description of it. The expected table is written
 * in two parts: the word of each row in order, and groups of rows that share the same reply,
 * forward, minimum-argument, class and argument-kind columns. ExpectedColumns joins the two into
 * one expected Columns per row. Any query word that no group names falls back to the plain query
 * columns. The first test then compares every row and its argument-position count. The second
 * checks column totals as a cross-check written another way. The third checks that the start-up
 * count and CountCommandRows stop at the end marker, or at the table's end or max_rows when they
 * come first.
 */
#include "frontend/link/CommandTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace calvex {
namespace {

// The command words in table order, as the instrument documentation lists
// them; "UNITn\r" and the four "?" rows are spelled out.
const std::vector<std::string> kNamesInOrder = {"UNIT1\r",
                                                "UNIT2\r",
                                                "UNIT3\r",
                                                "UNIT4\r",
                                                "UNIT5\r",
                                                "UNIT6\r",
                                                "UNIT7\r",
                                                "UNIT8\r",
                                                "BLOCK",
                                                "BLOCKTEMP?",
                                                "STATUS?",
                                                "ERRORS?",
                                                "BSR?",
                                                "BESR?",
                                                "PROBETEMP?",
                                                "LIDTEMP?",
                                                "CALCTEMP?",
                                                "RUN?",
                                                "STEP?",
                                                "SSTEP?",
                                                "CYCLES?",
                                                "SNUMBER?",
                                                "CNUMBER?",
                                                "PTIME?",
                                                "STIME?",
                                                "ETIME?",
                                                "BLOCK?",
                                                "BLOCKCOUNT?",
                                                "BLOCKCOUNTOLD?",
                                                "BLOCKDESC?",
                                                "INCUBATE?",
                                                "RTIME?",
                                                "HTIME?",
                                                "PAUSE?",
                                                "LID?",
                                                "VESSEL?",
                                                "VOLUME?",
                                                "MINVOL?",
                                                "MAXVOL?",
                                                "VESSELS?",
                                                "TESTMODE?",
                                                "FLASH?",
                                                "GRADCALC?",
                                                "FORMAT?",
                                                "LIDSTRAIN?",
                                                "LIDVERSION?",
                                                "LIDANGLE?",
                                                "ASN?",
                                                "BSO?",
                                                "UEE?",
                                                "FORMAT",
                                                "LIDANGLE",
                                                "EE",
                                                "UEE",
                                                "BSO",
                                                "LID",
                                                "FLASH",
                                                "FLASHMASK",
                                                "BLOCKID",
                                                "INCUBATE",
                                                "RUN",
                                                "PAUSE",
                                                "RESUME",
                                                "PROCEED",
                                                "CANCEL",
                                                "CLEARUSAGE",
                                                "LID",
                                                "VESSEL",
                                                "VOLUME",
                                                "TESTMODE",
                                                "LID",
                                                "LIDSTEP",
                                                "DISPLAY",
                                                "PROGRAM",
                                                "PROGRAM?",
                                                "METHOD",
                                                "TEMP",
                                                "GRAD",
                                                "GOTO",
                                                "RAMP",
                                                "INC",
                                                "RATE",
                                                "EXT",
                                                "BEEP",
                                                "END",
                                                "FOLDERS?",
                                                "PROGRAMS?",
                                                "SERIALNUM?",
                                                "USAGE?",
                                                "BOOTVERSION?",
                                                "BESE",
                                                "BESE?",
                                                "*ESE",
                                                "*ESE?",
                                                "*ESR?",
                                                "*SRE",
                                                "*SRE?",
                                                "*STB?",
                                                "*PRE",
                                                "*PRE?",
                                                "*IST?",
                                                "*CLS",
                                                "*IDN?",
                                                "*OPC",
                                                "*OPC?",
                                                "*WAI",
                                                "*RST",
                                                "*TST?",
                                                "*DDT",
                                                "*DDT?",
                                                "*TRG",
                                                "HOTLID",
                                                "HOTLID?",
                                                "INCUBATEHOT",
                                                "LIDFORCE",
                                                "LIDFORCE?",
                                                "SINKTEMP?",
                                                "SUPPLYTEMP?",
                                                "SENSOR?",
                                                "POWER?",
                                                "BYTE?",
                                                "WORD?",
                                                "REMOTE?",
                                                "SERNUM?",
                                                "SOFTWARE?",
                                                "ZRV?",
                                                "ZRV",
                                                "HEATRAMP",
                                                "COOLRAMP",
                                                "TEFRACTION",
                                                "BYTE",
                                                "WORD",
                                                "REMOTE",
                                                "SERNUM",
                                                "LATCH",
                                                "SERIALEE",
                                                "SERIALEE?",
                                                "ERRORLOG?",
                                                "TALLY?",
                                                "GRADIENT",
                                                "GRADIENT?",
                                                "PMODE",
                                                "PMODE?",
                                                "POWER",
                                                "RESET",
                                                "SENDB",
                                                "GETB",
                                                "SCREEN?",
                                                "LIDTYPE",
                                                "LIDTYPE?",
                                                "SENSORS?",
                                                "ALPHAID?",
                                                "PARAMID?",
                                                "BSO?",
                                                "ASN?",
                                                "MFGDATA?",
                                                "RAWSENSOR?",
                                                "EE",
                                                "UEE",
                                                "BSO",
                                                "MFGDATA",
                                                "HEATRANGE?",
                                                "COOLRANGE?",
                                                "DELTA?",
                                                "EPSILON?",
                                                "LIDRANGE?",
                                                "TEFRACT?",
                                                "HEATFRACT?",
                                                "HEATRAMP?",
                                                "COOLRAMP?",
                                                "FCOLLOW?",
                                                "FCOOLHIGH?",
                                                "FHEATLOW?",
                                                "FHEATHIGH?",
                                                "KCOOLLOW?",
                                                "KCOOLHIGH?",
                                                "KHEATLOW?",
                                                "KHEATHIGH?",
                                                "KERROR?",
                                                "KDERIV?",
                                                "KINTEG?",
                                                "INCUBATEHOT?",
                                                "VESSELS? ",
                                                "?",
                                                "?",
                                                "?",
                                                "?",
                                                "DOWNLOAD",
                                                "SETBLOCK"};

// The columns of one row, in the same order as CommandRow's fields, with plain ints so they
// compare directly against the table's uint8_t columns.
struct Columns {
  int reply, forward, min_args, row_class;
  // Only the non-zero kinds, from position 0 on; missing positions are expected to be 0, and the
  // count of listed kinds is the expected ArgumentPositions.
  std::vector<int> kinds;
};

// A member of a group: a word, and which of its rows (1-based occurrence
// among rows of that name; 0 for every row of the name).
struct Member {
  std::string name;
  // For example {"LID", 3} means only the third row spelled "LID", while {"EE"} covers both "EE"
  // rows.
  int occurrence = 0;
};

// Every member of a group gets the group's columns; a row must match at most one member across all
// groups.
struct Group {
  Columns columns;
  std::vector<Member> members;
};

// The same values as kArgNumber, kArgWord and kArgText, kept short so that the group lists stay
// readable.
constexpr int kNum = 1, kWord = 3, kText = 64;

// The rows grouped by their columns. Queries named in no group form the
// plain query group (Reply 1, Forward 1, no arguments, class 5).
const std::vector<Group> kGroups = {
    {{0, 1, 0, 9, {}},
     {{"UNIT1\r"},
      {"UNIT2\r"},
      {"UNIT3\r"},
      {"UNIT4\r"},
      {"UNIT5\r"},
      {"UNIT6\r"},
      {"UNIT7\r"},
      {"UNIT8\r"}}},
    {{0, 1, 1, 8, {kWord}}, {{"BLOCK"}}},
    {{1, 0, 0, 5, {}}, {{"BLOCKCOUNT?"}, {"BLOCKCOUNTOLD?"}, {"FOLDERS?"}, {"SERIALNUM?"}}},
    {{1, 1, 3, 5, {}}, {{"GRADCALC?"}}},
    {{0, 1, 1, 5, {kNum}},
     {{"FORMAT"},     {"LIDANGLE"}, {"EE"},          {"UEE", 1},   {"FLASH"},
      {"FLASHMASK"},  {"BLOCKID"},  {"INCUBATE"},    {"VOLUME"},   {"TESTMODE"},
      {"INC"},        {"RATE"},     {"EXT"},         {"BESE"},     {"*ESE"},
      {"*SRE"},       {"*PRE"},     {"INCUBATEHOT"}, {"LIDFORCE"}, {"ZRV"},
      {"TEFRACTION"}, {"SERNUM"},   {"LATCH"},       {"GRADIENT"}, {"GETB"}}},
    {{0, 1, 4, 5, {kWord, kWord, kWord, kNum}}, {{"BSO"}}},
    {{0, 1, 1, 5, {kWord}}, {{"LID", 1}, {"LID", 2}, {"METHOD"}}},
    {{0, 0, 1, 5, {kText, kWord, kWord}}, {{"RUN"}}},
    {{0, 1, 0, 5, {}},
     {{"PAUSE"},
      {"RESUME"},
      {"PROCEED"},
      {"CANCEL"},
      {"CLEARUSAGE"},
      {"END"},
      {"*CLS"},
      {"*OPC"},
      {"*WAI"},
      {"*RST"},
      {"*TRG"},
      {"UEE", 2}}},
    {{0, 1, 1, 5, {kText}}, {{"VESSEL"}, {"LID", 3}, {"LIDSTEP"}, {"*DDT"}}},
    {{0, 0, 1, 6, {kNum}}, {{"DISPLAY"}}},
    {{0, 0, 1, 5, {kText}}, {{"PROGRAM"}}},
    {{1, 1, 1, 5, {kText}}, {{"PROGRAM?"}}},
    {{0, 1, 2, 5, {kNum, kNum}},
     {{"TEMP"},
      {"GOTO"},
      {"RAMP"},
      {"HEATRAMP"},
      {"COOLRAMP"},
      {"BYTE"},
      {"WORD"},
      {"POWER"},
      {"SENDB"}}},
    {{0, 1, 3, 5, {kNum, kNum, kNum}}, {{"GRAD"}, {"SERIALEE"}}},
    {{0, 0, 0, 5, {}}, {{"BEEP"}}},
    {{1, 0, 1, 5, {kText}}, {{"PROGRAMS?"}}},
    {{1, 1, 3, 5, {kText, kNum, kNum}}, {{"HOTLID"}}},
    {{1, 1, 1, 5, {kNum}},
     {{"SENSOR?"}, {"POWER?"}, {"BYTE?"}, {"WORD?"}, {"RESET"}, {"LIDTYPE"}, {"RAWSENSOR?"}}},
    {{0, 1, 2, 5, {kWord, kNum}}, {{"REMOTE"}}},
    {{1, 1, 2, 5, {kNum, kNum}}, {{"SERIALEE?"}}},
    {{1, 1, 1, 5, {kWord}}, {{"PMODE"}}},
    {{0, 1, 4, 5, {kNum, kNum, kNum, kNum}}, {{"MFGDATA"}}},
    {{1, 0, 1, 5, {kText, kNum}}, {{"DOWNLOAD"}}},
    {{1, 0, 1, 5, {kNum, kNum}}, {{"SETBLOCK"}}},
};

// The fallback that ExpectedColumns uses for any row whose word contains '?' and that no group
// names.
const Columns kPlainQuery = {1, 1, 0, 5, {}};

// A '?' anywhere counts, so the four bare "?" rows and "VESSELS? " (with its trailing space) are
// all queries.
bool IsQueryName(const std::string& name) {
  return name.find('?') != std::string::npos;
}

// The expected columns of every row, built from the groups.
std::vector<Columns> ExpectedColumns(int* plain_queries) {
  // One entry per word of kNamesInOrder, in the same order, so expected[i] belongs to table row i.
  std::vector<Columns> expected;
  // The count of rows seen so far for each spelling, which gives each row its occurrence.
  std::map<std::string, int> seen;
  *plain_queries = 0;
  for (const std::string& name : kNamesInOrder) {
    // The occurrence is 1-based: the first "LID" gets 1, the one after CLEARUSAGE gets 2, and the
    // one after TESTMODE gets 3.
    const int occurrence = ++seen[name];
    const Columns* found = nullptr;
    for (const Group& group : kGroups) {
      for (const Member& member : group.members) {
        // A member with occurrence 0 matches every row of its word; otherwise it matches only that
        // occurrence. So {"UEE", 1} and {"UEE", 2} send the two "UEE" rows to different groups.
        if (member.name == name && (member.occurrence == 0 || member.occurrence == occurrence)) {
          // Every matching member is visited, so listing a row twice, for example as {"LID"} and
          // as {"LID", 1}, fails here and does not silently take the later group.
          EXPECT_EQ(found, nullptr) << "row " << expected.size() << " in two groups";
          found = &group.columns;
        }
      }
    }
    // A row that matches no member is accepted only when it is a query. A command word left out of
    // every group fails here, rather than getting the plain query columns.
    if (found == nullptr) {
      EXPECT_TRUE(IsQueryName(name)) << name << " is in no group";
      ++*plain_queries;
      // Both "ASN?" rows and both "BSO?" rows land here, and each of them counts once toward
      // plain_queries.
      found = &kPlainQuery;
    }
    // The columns are copied, so the vector does not hold pointers into kGroups or kPlainQuery.
    expected.push_back(*found);
  }
  return expected;
}

TEST(CommandTable, EveryRowMatchesTheGroupedColumns) {
  // ASSERT rather than EXPECT, because the loop below indexes kNamesInOrder and expected up to
  // kCommandRows.
  ASSERT_EQ(kNamesInOrder.size(), 189u);
  int plain_queries = 0;
  const std::vector<Columns> expected = ExpectedColumns(&plain_queries);
  // 97 is the number of rows that fall through to the plain query columns. A group member that is
  // misspelled would raise this count and fail here, even when its row still gets the right
  // columns.
  EXPECT_EQ(plain_queries, 97);

  const CommandRow* table = CommandTable();
  // 190 is the 189 rows plus the "ENDMARKER" row.
  ASSERT_EQ(CommandTableSize(), 190);
  for (int i = 0; i < kCommandRows; ++i) {
    // The trace puts the row index and word on every failure inside the loop, so a mismatch names
    // its row.
    SCOPED_TRACE("row " + std::to_string(i) + " " + kNamesInOrder[static_cast<size_t>(i)]);
    const CommandRow& row = table[i];
    const Columns& want = expected[static_cast<size_t>(i)];
    // STREQ compares the characters, including the "\r" at the end of the UNIT words and the
    // trailing space of "VESSELS? ".
    EXPECT_STREQ(row.Name, kNamesInOrder[static_cast<size_t>(i)].c_str());
    EXPECT_EQ(row.Reply, want.reply);
    EXPECT_EQ(row.Forward, want.forward);
    EXPECT_EQ(row.MinArgs, want.min_args);
    EXPECT_EQ(row.Class, want.row_class);
    // All five positions are checked, so a stray kind after the listed ones fails. For "BSO" the
    // kinds {3, 3, 3, 1} are expected at positions 0 to 3 and 0 at position 4.
    for (size_t k = 0; k < kArgPositions; ++k) {
      const int kind = k < want.kinds.size() ? want.kinds[k] : 0;
      EXPECT_EQ(row.ArgKinds[k], kind) << "argument position " << k;
    }
    // Because groups list only non-zero kinds, the count of listed kinds must equal
    // ArgumentPositions. For "RUN" that is 3, for "BSO" 4 and for "PAUSE" 0.
    EXPECT_EQ(ArgumentPositions(row), static_cast<int>(want.kinds.size()));
  }
  // The marker must sit directly after the last row, where CountCommandRows stops.
  EXPECT_STREQ(table[kCommandRows].Name, "ENDMARKER");
}

TEST(CommandTable, ColumnTotals) {
  const CommandRow* table = CommandTable();
  // local counts rows the front end answers itself (Forward 0); the other totals count rows of
  // each class.
  int replies = 0, local = 0, unit_rows = 0, block_rows = 0, display_rows = 0;
  for (int i = 0; i < kCommandRows; ++i) {
    // Reply is 0 or 1, so summing it counts the rows that get an answer.
    replies += table[i].Reply;
    // Local rows: the 4 rows of BLOCKCOUNT? and the others like it, plus RUN, DISPLAY, PROGRAM,
    // BEEP, PROGRAMS?, DOWNLOAD and SETBLOCK, which makes 11.
    local += table[i].Forward == 0 ? 1 : 0;
    unit_rows += table[i].Class == kClassUnitSelection ? 1 : 0;
    block_rows += table[i].Class == kClassBlockSelection ? 1 : 0;
    display_rows += table[i].Class == kClassDisplay ? 1 : 0;
  }
  // 97 plain queries, 4 local queries, GRADCALC?, PROGRAM?, PROGRAMS?, HOTLID,
  // 7 one-number queries, SERIALEE?, PMODE, DOWNLOAD, SETBLOCK.
  EXPECT_EQ(replies, 97 + 4 + 1 + 1 + 1 + 1 + 7 + 1 + 1 + 1 + 1);
  // The front end's own words: 4 local queries, RUN, DISPLAY, PROGRAM, BEEP,
  // PROGRAMS?, DOWNLOAD, SETBLOCK.
  EXPECT_EQ(local, 11);
  // The eight "UNITn\r" rows, the only rows of the unit-selection class.
  EXPECT_EQ(unit_rows, 8);
  // Only "BLOCK" has the block-selection class.
  EXPECT_EQ(block_rows, 1);
  // Only "DISPLAY" has the display class.
  EXPECT_EQ(display_rows, 1);
}

TEST(CommandTable, StartUpCountStopsAtTheMarker) {
  // Runs the start-up count first, so CommandRowCount reports what that count recorded.
  CountCommandTable();
  // 189 is kCommandRows: every row before "ENDMARKER", with the marker itself not counted.
  EXPECT_EQ(CommandRowCount(), 189);

  // The marker sits in the middle, so the count must be 1: "A" only, with "B" after the marker
  // ignored.
  const CommandRow short_table[] = {
      {"A", 0, 1, 0, 5, {}}, {"ENDMARKER", 0, 1, 0, 9, {}}, {"B", 0, 1, 0, 5, {}}};
  // With no marker, table_size rather than max_rows bounds the scan, so the count is 2 and no row
  // past the array is read.
  const CommandRow no_marker[] = {{"A", 0, 1, 0, 5, {}}, {"B", 0, 1, 0, 5, {}}};
  // Each case gives the table, its size, the most rows to examine, and the count expected back.
  struct Case {
    const CommandRow* table;
    int size;
    int max_rows;
    int want;
  } cases[] = {
      {short_table, 3, 1001, 1},                       // rows after the marker are not counted
      {no_marker, 2, 1001, 2},                         // no marker: never read past the table
      {CommandTable(), CommandTableSize(), 100, 100},  // at most max_rows examined
      {CommandTable(), CommandTableSize(), 1001, 189},
  };
  // The full table with max_rows 100 returns 100 even though the marker lies further on, so
  // max_rows is checked before the marker is reached.
  for (const Case& c : cases) {
    EXPECT_EQ(CountCommandRows(c.table, c.size, c.max_rows), c.want);
  }
}

}  // namespace
}  // namespace calvex
