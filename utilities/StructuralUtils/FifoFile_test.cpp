/*
 * Exercises FifoFile through its public calls and through the raw bytes it leaves on disk. Helpers
 * build and read queue files by hand, with Header writing the two positions lowest byte first. The
 * fixture gives each test its own temporary directory and a test clock, so a lock wait shows up as
 * elapsed clock time and costs no real time. Parameterised suites cover the compaction threshold
 * and malformed headers. The last tests fork a child through Child and Pipe to check that the lock
 * file and the queued bytes carry between processes.
 */
#include "utilities/StructuralUtils/FifoFile.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/clock/Clock.h"
#include "platform/clock/TestClock.h"

namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<std::uint8_t>;

// Raw bytes of the string's characters, with no terminating zero.
Bytes Text(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

// Emits each position lowest byte first, the layout the queue file uses; for example Header(8, 11)
// gives 08 00 00 00 0B 00 00 00.
Bytes Header(std::uint32_t read_position, std::uint32_t write_position) {
  Bytes header;
  for (const std::uint32_t value : {read_position, write_position}) {
    for (int i = 0; i < 4; ++i) {
      header.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
  }
  return header;
}

// Takes first by value so it can append to it and hand it back without touching the caller's
// vector.
Bytes Join(Bytes first, const Bytes& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// Reads in binary mode so no byte is translated on the way in.
Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Truncates any existing file so that afterwards it holds exactly these bytes.
void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// An empty queue file of size_bytes bytes: both positions at its end.
Bytes EmptyQueueOfSize(std::uint32_t size_bytes) {
  // Resizing from the 8 header bytes pads with 'z'. For 10240 the header is (10240, 10240), so the
  // read and write positions coincide at the end and nothing is held.
  Bytes file = Header(size_bytes, size_bytes);
  file.resize(size_bytes, 'z');
  return file;
}

// Turns Push's 1/0 result into a bool for ASSERT_TRUE.
bool Push(FifoFile& fifo, const std::string& text) {
  const Bytes bytes = Text(text);
  return fifo.Push(bytes.data(), static_cast<std::uint32_t>(bytes.size())) == 1;
}

// Pops up to n bytes; an empty result when the pop was refused.
std::string Pop(FifoFile& fifo, std::uint32_t n) {
  // The string is sized to n so Pop may fill all of it. After a successful pop it is cut to the
  // count that Pop wrote back into n.
  std::string out(n, '\0');
  if (fifo.Pop(reinterpret_cast<std::uint8_t*>(out.data()), n) != 1) {
    return "";
  }
  out.resize(n);
  return out;
}

// Every test works in a fresh directory of its own, on a test clock whose
// sleeps return at once, so that waiting for a lock costs no real time.
class FifoFileTest : public ::testing::Test {
 protected:
  // mkdtemp replaces the trailing XXXXXX in place with a unique name and creates the directory, so
  // pattern then holds the real path. The lock path follows the queue's rule of appending LOCK to
  // the queue path.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "calvex_fifo_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    path_ = dir_ + "/queue";
    lock_path_ = path_ + "LOCK";
  }
  void TearDown() override {
    // The error_code overload is used so that a failed removal does not throw out of TearDown.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // Members are built in declaration order, so clock_ exists before scope_ is constructed from it.
  // kAutoAdvance makes each sleep move the clock, so NowMs reports how many milliseconds a lock
  // wait asked for.
  platform::TestClock clock_{platform::TestClock::Sleeps::kAutoAdvance};
  platform::ScopedClock scope_{clock_};
  std::string dir_;
  std::string path_;
  std::string lock_path_;
};

// A fresh queue is only its header, with both positions pointing just past it (8, 8). The lock
// file exists from Open until Close.
TEST_F(FifoFileTest, OpeningWhereNoFileExistsCreatesAnEmptyQueue) {
  FifoFile fifo(FifoFile::UseLock::kYes);
  ASSERT_EQ(fifo.Open(path_.c_str()), 1) << fifo.Error().Text();
  EXPECT_EQ(fifo.Error().Code(), FifoFile::kDone);
  EXPECT_EQ(ReadFile(path_), Header(8, 8));
  EXPECT_NE(fifo.IsEmpty(), 0);
  EXPECT_TRUE(fs::exists(lock_path_));

  ASSERT_EQ(fifo.Close(), 1) << fifo.Error().Text();
  EXPECT_FALSE(fs::exists(lock_path_));
  EXPECT_EQ(ReadFile(path_), Header(8, 8));
}

// Popping the 5 bytes moves the read position to 13 = 8 + 5. The taken bytes stay in the file and
// only the header changes, as the final file shows.
TEST_F(FifoFileTest, PopTakesWhatWasPushedThenReportsNothingToTake) {
  FifoFile fifo(FifoFile::UseLock::kYes);
  ASSERT_EQ(fifo.Open(path_.c_str()), 1);
  ASSERT_TRUE(Push(fifo, "hello"));
  EXPECT_EQ(fifo.IsEmpty(), 0);

  std::uint8_t buffer[100];
  std::uint32_t n = 100;
  ASSERT_EQ(fifo.Pop(buffer, n), 1);
  EXPECT_EQ(n, 5u);
  EXPECT_EQ(Bytes(buffer, buffer + 5), Text("hello"));
  EXPECT_NE(fifo.IsEmpty(), 0);

  n = 100;
  EXPECT_EQ(fifo.Pop(buffer, n), 0);
  EXPECT_EQ(fifo.Error().Code(), FifoFile::kNothingToTake);
  ASSERT_EQ(fifo.Close(), 1);
  EXPECT_EQ(ReadFile(path_), Join(Header(13, 13), Text("hello")));
}

// Pushes leave no record boundaries, so a pop of 5 runs from the first push into the second.
TEST_F(FifoFileTest, PopTakesBytesNotRecords) {
  FifoFile fifo(FifoFile::UseLock::kNo);
  ASSERT_EQ(fifo.Open(path_.c_str()), 1);
  ASSERT_TRUE(Push(fifo, "abc"));
  ASSERT_TRUE(Push(fifo, "defg"));
  EXPECT_EQ(Pop(fifo, 5), "abcde");
  EXPECT_EQ(Pop(fifo, 100), "fg");
}

TEST_F(FifoFileTest, PositionsLastAcrossCloseAndOpenAsLittleEndianNumbers) {
  // Cycles through a..z so that the byte at every offset is predictable.
  std::string pushed(300, '\0');
  for (std::size_t i = 0; i < pushed.size(); ++i) {
    pushed[i] = static_cast<char>('a' + i % 26);
  }
  {
    FifoFile fifo(FifoFile::UseLock::kYes);
    ASSERT_EQ(fifo.Open(path_.c_str()), 1);
    ASSERT_TRUE(Push(fifo, pushed));
    EXPECT_EQ(Pop(fifo, 2), "ab");
    ASSERT_EQ(fifo.Close(), 1);
  }
  const Bytes file = ReadFile(path_);
  ASSERT_EQ(file.size(), 308u);
  // 300 bytes after the 8-byte header make 308 bytes. Popping 2 moves the read position to 10, and
  // the write position 308 = 0x0134 is stored as 34 01 00 00.
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 8), (Bytes{10, 0, 0, 0, 0x34, 0x01, 0, 0}));

  FifoFile again(FifoFile::UseLock::kYes);
  ASSERT_EQ(again.Open(path_.c_str()), 1);
  EXPECT_EQ(Pop(again, 1000), pushed.substr(2));
}

// After pushing abc and defg and popping ab, the held bytes are cdefg, at positions 10 to 14.
TEST_F(FifoFileTest, PeeksReadHeldBytesWithoutTakingThem) {
  FifoFile fifo(FifoFile::UseLock::kNo);
  ASSERT_EQ(fifo.Open(path_.c_str()), 1);
  ASSERT_TRUE(Push(fifo, "abc"));
  ASSERT_TRUE(Push(fifo, "defg"));
  ASSERT_EQ(Pop(fifo, 2), "ab");

  struct PeekCase {
    const char* name;
    std::function<int(FifoFile&, std::uint8_t*)> peek;
    std::string expected;  // empty: refused with kNothingToTake
  };
  const PeekCase cases[] = {
      {"front_3", [](FifoFile& f, std::uint8_t* b) { return f.PeekFront(b, 3); }, "cde"},
      {"front_all", [](FifoFile& f, std::uint8_t* b) { return f.PeekFront(b, 5); }, "cdefg"},
      {"front_too_many", [](FifoFile& f, std::uint8_t* b) { return f.PeekFront(b, 6); }, ""},
      {"back_4", [](FifoFile& f, std::uint8_t* b) { return f.PeekBack(b, 4); }, "defg"},
      {"back_all", [](FifoFile& f, std::uint8_t* b) { return f.PeekBack(b, 5); }, "cdefg"},
      // The taken bytes "ab" are still in the file but are not offered again.
      {"back_into_taken", [](FifoFile& f, std::uint8_t* b) { return f.PeekBack(b, 6); }, ""},
  };
  // Peeks move neither position, so every case sees the same five held bytes.
  for (const PeekCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint8_t buffer[16] = {};
    if (c.expected.empty()) {
      EXPECT_EQ(c.peek(fifo, buffer), 0);
      EXPECT_EQ(fifo.Error().Code(), FifoFile::kNothingToTake);
    } else {
      ASSERT_EQ(c.peek(fifo, buffer), 1);
      EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), c.expected.size()), c.expected);
    }
  }
  // Zero bytes always count as held, so a zero-length peek succeeds even with no buffer.
  EXPECT_EQ(fifo.PeekFront(nullptr, 0), 1);
  EXPECT_EQ(fifo.PeekBack(nullptr, 0), 1);
  // The pop still returns all five bytes, so none of the peeks took any.
  EXPECT_EQ(Pop(fifo, 100), "cdefg");
}

TEST_F(FifoFileTest, PopAndPeekNeverReadPastTheWritePosition) {
  // The header says bytes 8 to 11 are held, although the file runs seven bytes further. Those
  // trailing bytes must stay invisible to peeks and pops.
  WriteFile(path_, Join(Join(Header(8, 12), Text("abcd")), Text("GARBAGE")));
  FifoFile fifo(FifoFile::UseLock::kNo);
  ASSERT_EQ(fifo.Open(path_.c_str()), 1) << fifo.Error().Text();
  std::uint8_t buffer[16];
  EXPECT_EQ(fifo.PeekBack(buffer, 5), 0);
  ASSERT_EQ(fifo.PeekBack(buffer, 4), 1);
  EXPECT_EQ(Bytes(buffer, buffer + 4), Text("abcd"));
  EXPECT_EQ(Pop(fifo, 100), "abcd");
  // New bytes overwrite what lay past the write position.
  ASSERT_TRUE(Push(fifo, "xy"));
  EXPECT_EQ(Pop(fifo, 100), "xy");
}

// One compaction scenario: the raw file written before Open, the size Open should leave, and the
// bytes still queued afterwards.
struct CompactionCase {
  const char* name;
  Bytes file;
  std::size_t size_after_open;
  std::string held;  // bytes still queued after the open
};

// Gives gtest a readable name for the parameter in failure output in place of a byte dump.
void PrintTo(const CompactionCase& c, std::ostream* os) {
  *os << c.name;
}

class CompactionTest : public FifoFileTest, public ::testing::WithParamInterface<CompactionCase> {};

// Open compacts on its own. An empty file of at least kCompactionBytes shrinks to its 8-byte
// header, while a shorter empty file, or one still holding bytes, keeps its size.
TEST_P(CompactionTest, EmptyLongFileIsCutBackOnOpen) {
  WriteFile(path_, GetParam().file);
  FifoFile fifo(FifoFile::UseLock::kYes);
  ASSERT_EQ(fifo.Open(path_.c_str()), 1) << fifo.Error().Text();
  EXPECT_EQ(fs::file_size(path_), GetParam().size_after_open);
  // Only a compacted file has a known full content to compare against.
  if (GetParam().size_after_open == 8) {
    EXPECT_EQ(ReadFile(path_), Header(8, 8));
  }
  // The queue works normally afterwards.
  ASSERT_TRUE(Push(fifo, "xy"));
  // Whatever was held comes back ahead of the new xy, which shows the positions stayed consistent
  // whether or not the file was cut.
  EXPECT_EQ(Pop(fifo, 100000), GetParam().held + "xy");
  EXPECT_EQ(fifo.Close(), 1);
}

Bytes HeldQueueOfSize(std::uint32_t size_bytes) {
  // The read position is two below the write position, so the last two bytes are held. For 20000
  // the header is (19998, 20000), 'z' pads the file up to 19998 bytes, and h and i bring it to
  // 20000.
  Bytes file = Header(size_bytes - 2, size_bytes);
  file.resize(size_bytes - 2, 'z');
  file.push_back('h');
  file.push_back('i');
  return file;
}

// empty_10239 is one byte under the threshold and is kept. holding_20000 is long enough but not
// empty, so its two bytes survive.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompactionTest,
    ::testing::Values(CompactionCase{"empty_10240", EmptyQueueOfSize(10240), 8, ""},
                      CompactionCase{"empty_20000", EmptyQueueOfSize(20000), 8, ""},
                      CompactionCase{"empty_10239_kept", EmptyQueueOfSize(10239), 10239, ""},
                      CompactionCase{"holding_20000_kept", HeldQueueOfSize(20000), 20000, "hi"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST_F(FifoFileTest, QueueThatGrewAndEmptiedIsCutBackOnTheNextOpen) {
  FifoFile fifo(FifoFile::UseLock::kYes);
  ASSERT_EQ(fifo.Open(path_.c_str()), 1);
  // 10232 bytes plus the 8-byte header make exactly 10240, the threshold. The drained file keeps
  // that size through Close and is cut back on the next Open.
  ASSERT_TRUE(Push(fifo, std::string(10232, 'q')));
  ASSERT_EQ(Pop(fifo, 20000).size(), 10232u);
  ASSERT_EQ(fifo.Close(), 1);
  EXPECT_EQ(fs::file_size(path_), 10240u);

  ASSERT_EQ(fifo.Open(path_.c_str()), 1);
  EXPECT_EQ(ReadFile(path_), Header(8, 8));
  ASSERT_TRUE(Push(fifo, "again"));
  EXPECT_EQ(Pop(fifo, 100), "again");
}

// Compact judges by the size passed in, not by the file on disk: at Compact(10240) the real file
// is only 9 bytes, yet it is reset.
TEST_F(FifoFileTest, CompactOnlyResetsAnEmptyLongQueue) {
  FifoFile fifo(FifoFile::UseLock::kNo);
  EXPECT_EQ(fifo.Compact(20000), 0);  // not open
  ASSERT_EQ(fifo.Open(path_.c_str()), 1);
  EXPECT_EQ(fifo.Compact(10239), 0);
  ASSERT_TRUE(Push(fifo, "a"));
  EXPECT_EQ(fifo.Compact(20000), 0);
  EXPECT_EQ(Pop(fifo, 10), "a");
  EXPECT_EQ(fifo.Compact(10240), 1);
  EXPECT_EQ(ReadFile(path_), Header(8, 8));
}

TEST_F(FifoFileTest, FailedTruncationLeavesTheQueueOpenAndWorking) {
  FifoFile fifo(FifoFile::UseLock::kNo);
  ASSERT_EQ(fifo.Open(path_.c_str()), 1);
  // A directory now stands where the queue file was, so it cannot be
  // truncated by name; the open file lives on under its new name.
  fs::rename(path_, dir_ + "/moved");
  fs::create_directory(path_);

  // The queue is empty and 10240 meets the threshold, so Compact attempts the truncation, and that
  // attempt fails.
  EXPECT_EQ(fifo.Compact(10240), 0);
  EXPECT_EQ(fifo.Error().Code(), FifoFile::kTruncationFailed);
  ASSERT_TRUE(Push(fifo, "still"));
  EXPECT_EQ(Pop(fifo, 100), "still");
  EXPECT_EQ(fifo.Close(), 1);
  // The bytes reached the renamed file through the stream that stayed open: header (13, 13)
  // followed by still.
  EXPECT_EQ(ReadFile(dir_ + "/moved"), Join(Header(13, 13), Text("still")));
}

struct CorruptCase {
  const char* name;
  Bytes file;
};

void PrintTo(const CorruptCase& c, std::ostream* os) {
  *os << c.name;
}

class CorruptHeaderTest : public FifoFileTest, public ::testing::WithParamInterface<CorruptCase> {};

// A refused open must create no lock file and leave the object closed, so later calls report
// kNotOpen.
TEST_P(CorruptHeaderTest, FileIsRefusedAndLeftAlone) {
  WriteFile(path_, GetParam().file);
  FifoFile fifo(FifoFile::UseLock::kYes);
  EXPECT_EQ(fifo.Open(path_.c_str()), 0);
  EXPECT_EQ(fifo.Error().Code(), FifoFile::kNotAQueueFile);
  EXPECT_EQ(ReadFile(path_), GetParam().file);
  EXPECT_FALSE(fs::exists(lock_path_));
  EXPECT_EQ(fifo.IsEmpty(), 0);
  EXPECT_FALSE(Push(fifo, "x"));
  EXPECT_EQ(fifo.Error().Code(), FifoFile::kNotOpen);
}

// The traced cases: read_inside_header has read 4 < 8; write_before_read has 20 > 12 in a 30-byte
// file; write_past_end has 100 in a 20-byte file; both_past_end has 4000 in an 8-byte file.
INSTANTIATE_TEST_SUITE_P(
    Cases, CorruptHeaderTest,
    ::testing::Values(CorruptCase{"empty_file", {}},
                      CorruptCase{"shorter_than_header", {8, 0, 0, 0, 8}},
                      CorruptCase{"read_inside_header", Header(4, 8)},
                      CorruptCase{"write_before_read", Join(Header(20, 12), Bytes(22, 'a'))},
                      CorruptCase{"write_past_end", Join(Header(8, 100), Bytes(12, 'a'))},
                      CorruptCase{"both_past_end", Header(4000, 4000)}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST_F(FifoFileTest, PipeAtThePathIsRefusedWithoutWaiting) {
  // mkfifo places a named pipe at the path. Open must report kNotAQueueFile rather than use it as
  // a queue.
  ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
  FifoFile fifo(FifoFile::UseLock::kNo);
  EXPECT_EQ(fifo.Open(path_.c_str()), 0);
  EXPECT_EQ(fifo.Error().Code(), FifoFile::kNotAQueueFile);
}

TEST_F(FifoFileTest, PathMustBeGivenAndAtMost256Characters) {
  // Directory, a slash, then enough q characters to make the whole path exactly 256 characters,
  // the largest length accepted.
  const std::string longest = dir_ + "/" + std::string(256 - dir_.size() - 1, 'q');
  ASSERT_EQ(longest.size(), 256u);
  const std::string too_long = longest + "q";

  // A null path, an empty path and a 257-character path all give kNoPath, and TakeLock refuses
  // each of them as well.
  for (const char* bad : {static_cast<const char*>(nullptr), "", too_long.c_str()}) {
    FifoFile fifo(FifoFile::UseLock::kYes);
    EXPECT_EQ(fifo.Open(bad), 0);
    EXPECT_EQ(fifo.Error().Code(), FifoFile::kNoPath);
    EXPECT_EQ(fifo.TakeLock(bad), 0);
  }
  // The refused long path left nothing behind on disk.
  EXPECT_FALSE(fs::exists(too_long));

  FifoFile fifo(FifoFile::UseLock::kYes);
  ASSERT_EQ(fifo.Open(longest.c_str()), 1) << fifo.Error().Text();
  EXPECT_TRUE(fs::exists(longest + "LOCK"));
  EXPECT_EQ(fifo.Close(), 1);
}

TEST_F(FifoFileTest, SecondOpenOfTheSameObjectIsRefused) {
  FifoFile fifo(FifoFile::UseLock::kYes);
  ASSERT_EQ(fifo.Open(path_.c_str()), 1);
  ASSERT_TRUE(Push(fifo, "kept"));
  EXPECT_EQ(fifo.Open(path_.c_str()), 0);
  EXPECT_EQ(fifo.Error().Code(), FifoFile::kOpenedTwice);
  // The clock still at 0 shows that the second Open returned at once, without waiting on the lock
  // this same object holds.
  EXPECT_EQ(clock_.NowMs(), 0u);
  EXPECT_EQ(Pop(fifo, 100), "kept");
}

TEST_F(FifoFileTest, ClosedQueueRefusesEveryOperation) {
  FifoFile fifo(FifoFile::UseLock::kYes);
  std::uint8_t buffer[8];
  std::uint32_t n = 8;
  const std::pair<const char*, std::function<bool()>> operations[] = {
      {"push", [&] { return fifo.Push(buffer, 1) == 1; }},
      {"pop", [&] { return fifo.Pop(buffer, n) == 1; }},
      {"peek_front", [&] { return fifo.PeekFront(buffer, 1) == 1; }},
      {"peek_back", [&] { return fifo.PeekBack(buffer, 1) == 1; }},
      {"close", [&] { return fifo.Close() == 1; }},
      {"stream", [&] { return fifo.Stream() != nullptr; }},
      {"release_lock", [&] { return fifo.ReleaseLock() == 1; }},
  };
  for (const auto& [name, operation] : operations) {
    SCOPED_TRACE(name);
    // Cleared before each call so that the code checked comes from that call and not from an
    // earlier one.
    fifo.Error().Clear();
    EXPECT_FALSE(operation());
    EXPECT_EQ(fifo.Error().Code(), FifoFile::kNotOpen);
  }
  // IsEmpty reports 0 on a closed queue, not "empty".
  EXPECT_EQ(fifo.IsEmpty(), 0);
}

TEST_F(FifoFileTest, StreamIsTheOpenFileAtItsStart) {
  FifoFile fifo(FifoFile::UseLock::kNo);
  ASSERT_EQ(fifo.Open(path_.c_str()), 1);
  ASSERT_TRUE(Push(fifo, "abc"));
  std::FILE* stream = fifo.Stream();
  ASSERT_NE(stream, nullptr);
  // Push moved the file position, yet Stream hands the file back rewound to offset 0.
  EXPECT_EQ(std::ftell(stream), 0);
  Bytes head(11);
  ASSERT_EQ(std::fread(head.data(), 1, head.size(), stream), head.size());
  EXPECT_EQ(head, Join(Header(8, 11), Text("abc")));
  // The queue goes on working after the stream was used.
  EXPECT_EQ(Pop(fifo, 10), "abc");
}

TEST_F(FifoFileTest, StaleLockFileBlocksForFiveThousandAttempts) {
  // An empty lock file that no live object holds still blocks Open: 5000 attempts of 1 ms each
  // move the test clock to exactly 5000.
  WriteFile(lock_path_, {});
  {
    FifoFile fifo(FifoFile::UseLock::kYes);
    EXPECT_EQ(fifo.Open(path_.c_str()), 0);
    EXPECT_EQ(fifo.Error().Code(), FifoFile::kLockNotObtained);
    EXPECT_EQ(clock_.NowMs(), 5000u);
    EXPECT_EQ(fifo.IsEmpty(), 0);
  }
  // Neither the failed open nor destroying the object touched the lock
  // file that someone else holds, nor created the queue.
  EXPECT_TRUE(fs::exists(lock_path_));
  EXPECT_FALSE(fs::exists(path_));

  // A queue that does not use the lock ignores it.
  FifoFile unlocked(FifoFile::UseLock::kNo);
  EXPECT_EQ(unlocked.Open(path_.c_str()), 1);
  // This object took no lock, so ReleaseLock fails even though a lock file exists at the path.
  EXPECT_EQ(unlocked.ReleaseLock(), 0);
  EXPECT_EQ(unlocked.Error().Code(), FifoFile::kFileOperationFailed);
  EXPECT_EQ(unlocked.Close(), 1);
  EXPECT_TRUE(fs::exists(lock_path_));
}

TEST_F(FifoFileTest, LockFileThatCannotBeMadeFailsAtOnce) {
  // The lock file would sit in a directory that does not exist, so creating it fails outright.
  // That counts as a failure, not a lock held elsewhere, so there is no retry and the clock stays
  // at 0. Without the lock, creating the queue file fails with the same code.
  const std::string missing = dir_ + "/no/such/dir/queue";
  for (const auto use_lock : {FifoFile::UseLock::kYes, FifoFile::UseLock::kNo}) {
    FifoFile fifo(use_lock);
    EXPECT_EQ(fifo.Open(missing.c_str()), 0);
    EXPECT_EQ(fifo.Error().Code(), FifoFile::kFileOperationFailed);
  }
  EXPECT_EQ(clock_.NowMs(), 0u);
}

TEST_F(FifoFileTest, LockThatCannotBeReleasedFailsCloseWithCode6) {
  FifoFile fifo(FifoFile::UseLock::kYes);
  ASSERT_EQ(fifo.Open(path_.c_str()), 1);
  ASSERT_TRUE(Push(fifo, "data"));
  // With the lock file gone, Close cannot remove it and returns 0, yet it still closes the queue
  // file.
  ASSERT_TRUE(fs::remove(lock_path_));

  EXPECT_EQ(fifo.Close(), 0);
  EXPECT_EQ(fifo.Error().Code(), FifoFile::kFileOperationFailed);
  // The file itself was closed, and the queue can be opened again.
  EXPECT_EQ(fifo.IsEmpty(), 0);
  ASSERT_EQ(fifo.Open(path_.c_str()), 1);
  EXPECT_EQ(Pop(fifo, 100), "data");
  EXPECT_EQ(fifo.Close(), 1);
}

TEST_F(FifoFileTest, ReleaseLockRemovesTheLockWhileOpen) {
  FifoFile fifo(FifoFile::UseLock::kYes);
  ASSERT_EQ(fifo.Open(path_.c_str()), 1);
  // Releasing while open removes the lock file, so a second object takes the queue on its first
  // attempt.
  EXPECT_EQ(fifo.ReleaseLock(), 1);
  EXPECT_FALSE(fs::exists(lock_path_));
  // Another object can take the queue now.
  FifoFile other(FifoFile::UseLock::kYes);
  EXPECT_EQ(other.Open(path_.c_str()), 1);
  EXPECT_EQ(clock_.NowMs(), 0u);
}

TEST_F(FifoFileTest, TakeLockCreatesTheLockFileExclusively) {
  FifoFile fifo(FifoFile::UseLock::kYes);
  EXPECT_EQ(fifo.TakeLock(path_.c_str()), 1);
  EXPECT_TRUE(fs::exists(lock_path_));
  // The second call fails because the file already exists, even though this same object created
  // it.
  EXPECT_EQ(fifo.TakeLock(path_.c_str()), 0);
}

TEST_F(FifoFileTest, DestroyingAnOpenQueueClosesItAndRemovesTheLock) {
  {
    FifoFile fifo(FifoFile::UseLock::kYes);
    ASSERT_EQ(fifo.Open(path_.c_str()), 1);
    ASSERT_TRUE(Push(fifo, "left"));
  }
  // The destructor ran Close, so the lock is gone and the pushed bytes persist for the next
  // opener.
  EXPECT_FALSE(fs::exists(lock_path_));
  FifoFile again(FifoFile::UseLock::kYes);
  ASSERT_EQ(again.Open(path_.c_str()), 1);
  EXPECT_EQ(Pop(again, 100), "left");
}

TEST_F(FifoFileTest, PushThatWouldOverflowThe32BitWritePositionIsRefused) {
  // A sparse file of nearly 4 GiB whose write position stands near the top.
  constexpr std::uint32_t kWritePosition = 0xFFFFFFF0u;
  WriteFile(path_, Header(8, kWritePosition));
  // truncate extends the file to the write position without writing the bytes in between. Where
  // that is not possible the test is skipped.
  if (::truncate(path_.c_str(), kWritePosition) != 0) {
    GTEST_SKIP() << "no sparse file of 4 GiB here";
  }
  FifoFile fifo(FifoFile::UseLock::kNo);
  ASSERT_EQ(fifo.Open(path_.c_str()), 1) << fifo.Error().Text();
  EXPECT_FALSE(Push(fifo, std::string(16, 'x')));
  EXPECT_EQ(fifo.Error().Code(), FifoFile::kFileOperationFailed);
  EXPECT_TRUE(Push(fifo, std::string(15, 'x')));
  std::uint8_t back[15];
  // PeekBack of 15 reads positions 0xFFFFFFF0 to 0xFFFFFFFE, the bytes just pushed.
  ASSERT_EQ(fifo.PeekBack(back, 15), 1);
  EXPECT_EQ(Bytes(back, back + 15), Bytes(15, 'x'));
  EXPECT_EQ(fifo.Close(), 1);
}

// Cross-process tests: a forked child works with the queue while the parent
// waits on pipes, each wait bounded so that a fault fails the test.

constexpr int kWatchdogMs = 30000;

// Waits at most kWatchdogMs for one byte. Returns false on timeout, on error, or when the pipe
// reaches end of file.
bool AwaitByte(int fd) {
  pollfd poll_fd{fd, POLLIN, 0};
  char byte = 0;
  return ::poll(&poll_fd, 1, kWatchdogMs) == 1 && ::read(fd, &byte, 1) == 1;
}

// Owns both ends of a pipe and closes each at most once, with -1 marking an end already closed.
struct Pipe {
  Pipe() { EXPECT_EQ(::pipe(fds), 0); }
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
  void CloseRead() { CloseEnd(0); }
  void CloseWrite() { CloseEnd(1); }
  void CloseEnd(int end) {
    if (fds[end] >= 0) {
      ::close(fds[end]);
      fds[end] = -1;
    }
  }
  int fds[2] = {-1, -1};
};

// A forked child process. The child's end of a pipe closes when it exits,
// which the parent can wait for with a time limit; a child that is still
// there when the test ends (after a failed assertion) is killed.
class Child {
 public:
  // Forks; the child runs body and exits with its result.
  explicit Child(const std::function<int()>& body) {
    // The child keeps only the write end of exited_, which closes when the child exits. _exit ends
    // the child without returning into the test runner or running its objects' destructors.
    pid_ = ::fork();
    if (pid_ == 0) {
      exited_.CloseRead();
      ::_exit(body());
    }
    // The parent drops its copy of the write end; otherwise the pipe could never reach end of
    // file.
    exited_.CloseWrite();
  }
  ~Child() {
    // Kills and reaps a child that was never awaited, so no process outlives the test.
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool Started() const { return pid_ > 0; }

  // The child's exit status, or -1 when it did not end in time (it is
  // killed then).
  int AwaitExit() {
    pollfd poll_fd{exited_.fds[0], POLLIN, 0};
    char byte = 0;
    // Readable with a zero-byte read means end of file, so the write end is closed and the child
    // has gone. A byte read or a timeout counts as not ended.
    const bool ended =
        ::poll(&poll_fd, 1, kWatchdogMs) == 1 && ::read(exited_.fds[0], &byte, 1) == 0;
    if (!ended) {
      ::kill(pid_, SIGKILL);
    }
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  Pipe exited_;
  pid_t pid_ = -1;
};

// The child opens the queue, signals on locked, and holds the queue until go arrives. Meanwhile
// the parent's Open must spend all 5000 attempts on its own test clock and fail without removing
// the child's lock.
TEST_F(FifoFileTest, QueueHeldByAnotherProcessIsRefusedAfter5000Attempts) {
  Pipe locked;  // child -> parent: the child holds the queue
  Pipe go;      // parent -> child: the child may close it
  Child child([&] {
    FifoFile fifo(FifoFile::UseLock::kYes);
    if (fifo.Open(path_.c_str()) != 1) {
      return 1;
    }
    const char byte = 'L';
    if (::write(locked.fds[1], &byte, 1) != 1 || !AwaitByte(go.fds[0])) {
      return 2;
    }
    return fifo.Close() == 1 ? 0 : 3;
  });
  ASSERT_TRUE(child.Started());
  ASSERT_TRUE(AwaitByte(locked.fds[0])) << "the child did not take the queue";

  {
    FifoFile fifo(FifoFile::UseLock::kYes);
    EXPECT_EQ(fifo.Open(path_.c_str()), 0);
    EXPECT_EQ(fifo.Error().Code(), FifoFile::kLockNotObtained);
    EXPECT_EQ(clock_.NowMs(), 5000u);
  }
  EXPECT_TRUE(fs::exists(lock_path_)) << "the child's lock was removed";

  const char byte = 'G';
  ASSERT_EQ(::write(go.fds[1], &byte, 1), 1);
  ASSERT_EQ(child.AwaitExit(), 0);
  // The child's Close removed its lock, so the parent's next Open succeeds.
  EXPECT_FALSE(fs::exists(lock_path_));

  FifoFile fifo(FifoFile::UseLock::kYes);
  EXPECT_EQ(fifo.Open(path_.c_str()), 1);
}

TEST_F(FifoFileTest, BytesPushedByAnotherProcessArePoppedHere) {
  Child child([&] {
    FifoFile fifo(FifoFile::UseLock::kYes);
    const Bytes bytes = Text("from the child");
    const bool pushed = fifo.Open(path_.c_str()) == 1 &&
                        fifo.Push(bytes.data(), static_cast<std::uint32_t>(bytes.size())) == 1 &&
                        fifo.Close() == 1;
    return pushed ? 0 : 1;
  });
  ASSERT_TRUE(child.Started());
  ASSERT_EQ(child.AwaitExit(), 0);

  FifoFile fifo(FifoFile::UseLock::kYes);
  ASSERT_EQ(fifo.Open(path_.c_str()), 1);
  EXPECT_EQ(Pop(fifo, 100), "from the child");
  // Only the child's bytes were ever pushed, so after one pop the queue is empty.
  EXPECT_NE(fifo.IsEmpty(), 0);
  EXPECT_EQ(fifo.Close(), 1);
}

}  // namespace
