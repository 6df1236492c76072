#include "utilities/OSWrappers/SharedMemory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

int OpenDescriptorCount() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

// Each test works on a name of its own, so that test programs running side
// by side never meet; whatever a failed test left behind is removed.
class SharedMemoryTest : public ::testing::Test {
 protected:
  SharedMemoryTest()
      : name_("Local\\calvex-test-" + std::to_string(getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name()) {}
  ~SharedMemoryTest() override { shm_unlink(SharedMemory::ObjectNameOf(name_.c_str()).c_str()); }

  const char* name() const { return name_.c_str(); }

  // Whether a segment of this name exists, and its size.
  bool Exists(off_t* size = nullptr) const {
    const int fd = shm_open(SharedMemory::ObjectNameOf(name()).c_str(), O_RDONLY, 0);
    if (fd < 0) {
      return false;
    }
    struct stat object {};
    fstat(fd, &object);
    close(fd);
    if (size != nullptr) {
      *size = object.st_size;
    }
    return true;
  }

 private:
  std::string name_;
};

TEST(SharedMemoryNames, BecomeValidPosixNamesWithoutCollisions) {
  struct Case {
    const char* name;
    const char* expected;
  };
  const Case cases[] = {
      {"Global\\123", "/calvex-Global%5C123"},
      {"Local\\abc", "/calvex-Local%5Cabc"},
      {"a/b%c", "/calvex-a%2Fb%25c"},
      {"Global-123", "/calvex-Global-123"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SharedMemory::ObjectNameOf(c.name), c.expected);
  }
}

TEST_F(SharedMemoryTest, CreateNewOnAnExistingNameFailsAndKeepsNothingOpen) {
  auto first = SharedMemory::CreateNew(64, name());
  ASSERT_NE(first, nullptr);

  const int descriptors = OpenDescriptorCount();
  InternalError error;
  EXPECT_EQ(SharedMemory::CreateNew(64, name(), &error), nullptr);
  EXPECT_EQ(error.Code(), static_cast<std::uint32_t>(EEXIST));
  EXPECT_EQ(OpenDescriptorCount(), descriptors);

  EXPECT_EQ(SharedMemory::Close(std::move(first)), 1);
  EXPECT_FALSE(Exists());
}

TEST_F(SharedMemoryTest, MissingNameOrSizeIsRefused) {
  const int descriptors = OpenDescriptorCount();
  InternalError error;
  EXPECT_EQ(SharedMemory::CreateNew(0, name(), &error), nullptr);
  EXPECT_EQ(error.Code(), static_cast<std::uint32_t>(EINVAL));
  EXPECT_EQ(SharedMemory::CreateNew(64, nullptr), nullptr);
  EXPECT_EQ(SharedMemory::CreateNew(64, ""), nullptr);
  EXPECT_EQ(SharedMemory::CreateOrOpen(nullptr, 64), nullptr);
  EXPECT_EQ(SharedMemory::CreateOrOpen(name(), 0), nullptr);
  EXPECT_EQ(OpenDescriptorCount(), descriptors);
  EXPECT_FALSE(Exists());
  EXPECT_EQ(SharedMemory::Close(nullptr), 0);
  int not_a_view = 0;
  EXPECT_EQ(SharedMemory::Unmap(&not_a_view), 0);
  EXPECT_EQ(SharedMemory::Unmap(nullptr), 0);
}

TEST_F(SharedMemoryTest, HandlesOfOneNameShareTheBytes) {
  auto creator = SharedMemory::CreateNew(4096, name());
  ASSERT_NE(creator, nullptr);
  auto* first = static_cast<char*>(creator->Map());
  ASSERT_NE(first, nullptr) << creator->Error().Text();
  EXPECT_EQ(first[0], '\0');  // a new segment is zeroed
  std::strcpy(first, "written first");

  auto opener = SharedMemory::CreateOrOpen(name(), 4096);
  ASSERT_NE(opener, nullptr);
  auto* second = static_cast<char*>(opener->Map());
  ASSERT_NE(second, nullptr);
  EXPECT_STREQ(second, "written first");
  std::strcpy(second + 100, "written second");
  EXPECT_STREQ(first + 100, "written second");

  EXPECT_EQ(SharedMemory::Unmap(first), 1);
  EXPECT_EQ(SharedMemory::Unmap(second), 1);
  EXPECT_EQ(SharedMemory::Unmap(second), 0);  // already gone
}

TEST_F(SharedMemoryTest, SegmentLivesUntilItsLastHandleOrViewCloses) {
  auto creator = SharedMemory::CreateNew(64, name());
  ASSERT_NE(creator, nullptr);
  auto* view = static_cast<char*>(creator->Map());
  ASSERT_NE(view, nullptr);
  std::strcpy(view, "kept");
  auto opener = SharedMemory::CreateOrOpen(name(), 64);
  ASSERT_NE(opener, nullptr);

  // The creator going first takes nothing from the others.
  EXPECT_EQ(SharedMemory::Close(std::move(creator)), 1);
  EXPECT_TRUE(Exists());
  EXPECT_EQ(SharedMemory::Close(std::move(opener)), 1);
  EXPECT_TRUE(Exists());  // the view still holds it

  auto late = SharedMemory::CreateOrOpen(name(), 64);
  ASSERT_NE(late, nullptr);
  auto* late_view = static_cast<char*>(late->Map());
  ASSERT_NE(late_view, nullptr);
  EXPECT_STREQ(late_view, "kept");
  EXPECT_EQ(SharedMemory::Close(std::move(late)), 1);
  EXPECT_EQ(SharedMemory::Unmap(late_view), 1);

  EXPECT_TRUE(Exists());
  EXPECT_EQ(SharedMemory::Unmap(view), 1);
  EXPECT_FALSE(Exists());

  // Created again, it starts from zero.
  auto fresh = SharedMemory::CreateNew(64, name());
  ASSERT_NE(fresh, nullptr);
  auto* fresh_view = static_cast<char*>(fresh->Map());
  ASSERT_NE(fresh_view, nullptr);
  EXPECT_EQ(fresh_view[0], '\0');
  EXPECT_EQ(SharedMemory::Unmap(fresh_view), 1);
}

TEST_F(SharedMemoryTest, OpeningLargerGrowsTheSegmentAndNeverShrinksIt) {
  auto small = SharedMemory::CreateNew(100, name());
  ASSERT_NE(small, nullptr);
  auto* small_view = static_cast<char*>(small->Map());
  ASSERT_NE(small_view, nullptr);
  std::strcpy(small_view, "before growing");

  auto large = SharedMemory::CreateOrOpen(name(), 10000);
  ASSERT_NE(large, nullptr);
  off_t size = 0;
  ASSERT_TRUE(Exists(&size));
  EXPECT_EQ(size, 10000);
  auto* large_view = static_cast<char*>(large->Map());
  ASSERT_NE(large_view, nullptr);
  EXPECT_STREQ(large_view, "before growing");
  large_view[9999] = 'z';  // the whole requested size is there

  auto smaller = SharedMemory::CreateOrOpen(name(), 50);
  ASSERT_NE(smaller, nullptr);
  ASSERT_TRUE(Exists(&size));
  EXPECT_EQ(size, 10000);

  EXPECT_EQ(SharedMemory::Unmap(small_view), 1);
  EXPECT_EQ(SharedMemory::Unmap(large_view), 1);
}

TEST_F(SharedMemoryTest, SegmentLeftByEndedProcessesIsTakenForGone) {
  // A segment that nobody holds, as a process that ended without closing
  // it leaves behind.
  const int leftover =
      shm_open(SharedMemory::ObjectNameOf(name()).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(leftover, 0);
  ASSERT_EQ(ftruncate(leftover, 16), 0);
  ASSERT_EQ(write(leftover, "stale", 5), 5);
  close(leftover);

  auto fresh = SharedMemory::CreateNew(16, name());
  ASSERT_NE(fresh, nullptr);
  auto* view = static_cast<char*>(fresh->Map());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(std::string(view, 5), std::string(5, '\0'));
  EXPECT_EQ(SharedMemory::Unmap(view), 1);
}

// The child opens the parent's segment by name, reads the parent's bytes and
// answers in it; it opens the segment again after the parent has closed it.
// Every step of the child is bounded by an alarm, and the parent's reads
// end when the child does.
TEST_F(SharedMemoryTest, AnotherProcessSharesTheSegmentWhileItIsOpen) {
  auto handle = SharedMemory::CreateNew(4096, name());
  ASSERT_NE(handle, nullptr);
  auto* view = static_cast<char*>(handle->Map());
  ASSERT_NE(view, nullptr);
  std::strcpy(view, "from the parent");

  int to_parent[2];
  int to_child[2];
  ASSERT_EQ(pipe(to_parent), 0);
  ASSERT_EQ(pipe(to_child), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(10);
    close(to_parent[0]);
    close(to_child[1]);
    auto opened = SharedMemory::CreateOrOpen(name(), 4096);
    auto* seen = opened != nullptr ? static_cast<char*>(opened->Map()) : nullptr;
    if (seen == nullptr || std::strcmp(seen, "from the parent") != 0) {
      _exit(1);
    }
    std::strcpy(seen + 2048, "from the child");
    char step = 0;
    if (write(to_parent[1], "r", 1) != 1 || read(to_child[0], &step, 1) != 1) {
      _exit(2);
    }
    // The parent has closed its handle; the name still leads here.
    auto again = SharedMemory::CreateOrOpen(name(), 4096);
    auto* seen_again = again != nullptr ? static_cast<char*>(again->Map()) : nullptr;
    if (seen_again == nullptr || std::strcmp(seen_again, "from the parent") != 0) {
      _exit(3);
    }
    SharedMemory::Unmap(seen);
    SharedMemory::Unmap(seen_again);
    SharedMemory::Close(std::move(opened));
    SharedMemory::Close(std::move(again));
    _exit(0);
  }
  close(to_parent[1]);
  close(to_child[0]);

  char step = 0;
  EXPECT_EQ(read(to_parent[0], &step, 1), 1);
  EXPECT_STREQ(view + 2048, "from the child");
  EXPECT_EQ(SharedMemory::Unmap(view), 1);
  EXPECT_EQ(SharedMemory::Close(std::move(handle)), 1);
  EXPECT_EQ(write(to_child[1], "g", 1), 1);

  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "child ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  close(to_parent[0]);
  close(to_child[1]);
  // The child closed last and took the name with it.
  EXPECT_FALSE(Exists());
}

// A child made by fork shares the parent's open object; closing the handle
// and the view it inherited (as destructors run at its exit would) must not
// take the segment from the parent.
TEST_F(SharedMemoryTest, ChildClosingAnInheritedHandleLeavesTheParentsSegment) {
  auto handle = SharedMemory::CreateNew(64, name());
  ASSERT_NE(handle, nullptr);
  auto* view = static_cast<char*>(handle->Map());
  ASSERT_NE(view, nullptr);
  std::strcpy(view, "still here");

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(10);
    // The inherited handle is closed already and can map nothing.
    SharedMemory::Unmap(view);
    void* mapped = handle->Map();
    const bool unusable = mapped == nullptr;
    SharedMemory::Unmap(mapped);
    SharedMemory::Close(std::move(handle));
    _exit(unusable ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  EXPECT_TRUE(Exists());
  auto again = SharedMemory::CreateOrOpen(name(), 64);
  ASSERT_NE(again, nullptr);
  auto* again_view = static_cast<char*>(again->Map());
  ASSERT_NE(again_view, nullptr);
  EXPECT_STREQ(again_view, "still here");
  EXPECT_EQ(SharedMemory::Unmap(again_view), 1);
  EXPECT_EQ(SharedMemory::Unmap(view), 1);
}

}  // namespace
