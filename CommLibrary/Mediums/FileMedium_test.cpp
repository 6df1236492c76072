/*
 * Builds two file mediums, "HOST" and "ENGINE", over one directory of fifo files in the test's
 * temporary directory. The directory and each name are registered with SettingsAddresses, and the
 * keys are written at block positions 16 and 20, which the medium part sees as its positions 0 and
 * 4. SetUp makes the directory and both parties; TearDown destroys the mediums before withdrawing
 * their keys and then removes the fifo files and the directory. The tests cover name copying,
 * bytes passed between the parties, the code for an empty fifo file, kept error codes and the
 * mapping of a drive path.
 */
#include "CommLibrary/Mediums/FileMedium.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "CommLibrary/LinkSettings.h"
#include "platform/paths/ScopedTempDrive.h"
#include "utilities/StructuralUtils/FifoFile.h"

namespace {

// Two parties, "HOST" and "ENGINE", sharing one directory of fifo files.
class FileMediumTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time apart.
    directory_ = ::testing::TempDir() + "file_medium_" + std::to_string(::getpid()) + "/";
    ::mkdir(directory_.c_str(), 0700);
    // The key holds the pointer of directory_'s text, so directory_ must not change while it is
    // registered.
    directory_key_ = SettingsAddresses::Register(directory_.c_str());
    host_ = Party("HOST");
    engine_ = Party("ENGINE");
  }
  void TearDown() override {
    // The mediums go first; only then are the keys behind their settings withdrawn.
    host_.reset();
    engine_.reset();
    for (const std::uint32_t key : keys_) {
      SettingsAddresses::Withdraw(key);
    }
    SettingsAddresses::Withdraw(directory_key_);
    for (const char* name : {"HOST", "ENGINE", "NOBODY"}) {
      ::unlink((directory_ + name).c_str());
    }
    ::rmdir(directory_.c_str());
  }

  std::unique_ptr<FileMedium> Party(const char* name) {
    // A string literal lasts for the whole program, so its registered address stays good.
    const std::uint32_t key = SettingsAddresses::Register(name);
    keys_.push_back(key);
    LinkSettings block;
    // Block position 16 is the medium part's position 0, FileMedium::kOwnNameKey; 20 is its
    // kDirectoryKey.
    block.SetU32(LinkSettings::kMediumAddress, key);
    block.SetU32(LinkSettings::kMediumAddress + 4, directory_key_);
    return std::make_unique<FileMedium>(block.MediumPart());
  }

  static int Write(FileMedium& medium, const std::string& text, const char* destination) {
    return medium.Write(reinterpret_cast<const std::uint8_t*>(text.data()),
                        static_cast<std::uint32_t>(text.size()), destination);
  }
  // room is both the buffer size and the most bytes taken in one read.
  static std::string Read(FileMedium& medium, std::uint32_t room = 512) {
    std::string buffer(room, '\0');
    std::uint32_t length = room;
    if (medium.Read(reinterpret_cast<std::uint8_t*>(buffer.data()), length) == 0) {
      // An empty result means the read failed; the error code tells an empty fifo file from other
      // failures.
      return {};
    }
    // Trimmed to the count that the medium reports as taken.
    buffer.resize(length);
    return buffer;
  }

  std::string directory_;
  std::uint32_t directory_key_ = 0;
  std::vector<std::uint32_t> keys_;
  std::unique_ptr<FileMedium> host_;
  std::unique_ptr<FileMedium> engine_;
};

TEST_F(FileMediumTest, TakesItsNamesFromTheSettingsKeys) {
  EXPECT_EQ(host_->Error().Code(), 0u);
  EXPECT_EQ(host_->OwnName(), "HOST");
  EXPECT_EQ(host_->Directory(), directory_);
  LinkSettings unset;
  // A zeroed block has key 0 in both places, so both names are empty.
  FileMedium nameless(unset.MediumPart());
  EXPECT_EQ(nameless.OwnName(), "");
  EXPECT_EQ(nameless.Directory(), "");
  MediumControl request;
  // Empty settings read both keys as 0, so Open clears the names copied earlier.
  EXPECT_EQ(host_->Open({}), 1);
  EXPECT_EQ(host_->OwnName(), "");  // copied again, from no settings
  EXPECT_EQ(host_->IsOpen(), 1u);
  EXPECT_EQ(host_->Control(request), 1);
  EXPECT_EQ(host_->Close(), 1);
}

TEST_F(FileMediumTest, BytesWrittenToAPartyAreReadFromItsOwnFifoFile) {
  ASSERT_EQ(Write(*host_, "*IDN?\r\n", "ENGINE"), 1) << host_->Error().Text();
  ASSERT_EQ(Write(*host_, "STATUS?\r\n", "ENGINE"), 1);
  // Both writes went to ENGINE's fifo file, so HOST's own one is still empty.
  EXPECT_EQ(Read(*host_), "");
  EXPECT_EQ(host_->Error().Code(), PhysicalMedium::kNoData);
  // A pop takes bytes, not records: both writes come in one read.
  EXPECT_EQ(Read(*engine_), "*IDN?\r\nSTATUS?\r\n");
  EXPECT_EQ(Read(*engine_), "");
  EXPECT_EQ(engine_->Error().Code(), PhysicalMedium::kNoData);

  ASSERT_EQ(Write(*engine_, "CALVEX\r\n", "HOST"), 1);
  // A room of 3 takes only the first 3 bytes; the next read gets the rest.
  EXPECT_EQ(Read(*host_, 3), "CAL");
  EXPECT_EQ(Read(*host_, 64), "VEX\r\n");
  // Nothing is left locked between operations.
  EXPECT_NE(::access((directory_ + "HOSTLOCK").c_str(), F_OK), 0);
}

TEST_F(FileMediumTest, AReadOfAnEmptyFifoFileAnswers41) {
  std::uint8_t buffer[16];
  std::uint32_t length = sizeof buffer;
  EXPECT_EQ(engine_->Read(buffer, length), 0);
  EXPECT_EQ(engine_->Error().Code(), PhysicalMedium::kNoData);
  // A failed read leaves length as it was.
  EXPECT_EQ(length, sizeof buffer);
}

TEST_F(FileMediumTest, FailuresKeepTheFifoFilesCodes) {
  EXPECT_EQ(Write(*host_, "x", nullptr), 0);
  EXPECT_EQ(host_->Error().Code(), FileMedium::kNoArgument);
  // The directory has no "missing" subdirectory, so opening the fifo file fails and its code comes
  // through.
  EXPECT_EQ(Write(*host_, "x", "missing/ENGINE"), 0);
  EXPECT_EQ(host_->Error().Code(), FifoFile::kFileOperationFailed) << host_->Error().Text();
  // A lock held elsewhere keeps the medium out for the fifo file's 5000 tries.
  // (Not waited for here: the fifo file's own tests cover the lock.)
}

TEST_F(FileMediumTest, ADriveDirectoryIsMappedToTheHostDirectory) {
  // Gives a drive whose C:\LINK directory lies under drive.Root(), as the access check below
  // shows.
  platform::paths::ScopedTempDrive drive("file-medium", {"C:\\LINK"});
  ASSERT_TRUE(drive.Valid());
  const char* drive_directory = "C:\\LINK\\";
  const std::uint32_t directory_key = SettingsAddresses::Register(drive_directory);
  const std::uint32_t name_key = SettingsAddresses::Register("A");
  LinkSettings block;
  block.SetU32(LinkSettings::kMediumAddress, name_key);
  block.SetU32(LinkSettings::kMediumAddress + 4, directory_key);
  {
    FileMedium medium(block.MediumPart());
    // The medium writes to its own name, so its own read returns the bytes.
    EXPECT_EQ(Write(medium, "hello", "A"), 1) << medium.Error().Text();
    EXPECT_EQ(::access((drive.Root() + "/LINK/A").c_str(), F_OK), 0);
    EXPECT_EQ(Read(medium), "hello");
  }
  // Withdrawn only after the medium's scope has ended.
  SettingsAddresses::Withdraw(directory_key);
  SettingsAddresses::Withdraw(name_key);
}

}  // namespace
