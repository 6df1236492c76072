/*
 * Tests that ThreadErrorRecords gives each thread its own InternalError, found again on every call
 * from that thread and unchanged by codes set on other threads.
 */
#include "CommLibrary/Mediums/ThreadErrorRecords.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(ThreadErrorRecordsTest, EachThreadKeepsItsOwnRecord) {
  ThreadErrorRecords records;
  InternalError& mine = records.ForThisThread();
  CALVEX_SET_ERROR(mine, 41);
  // A thread gets the same record on every call, so a code set through one reference is seen
  // through the next.
  EXPECT_EQ(&records.ForThisThread(), &mine);

  // Two threads recording at once never see each other's codes.
  auto worker = [&records](std::uint32_t code, bool* kept) {
    *kept = true;
    for (int i = 0; i < 2000; ++i) {
      InternalError& own = records.ForThisThread();
      // Only the first pass checks for an empty record; later passes hold the thread's own code
      // from the pass before.
      if (i == 0 && own.Code() != 0) {
        *kept = false;  // a new thread starts with an empty record
      }
      CALVEX_SET_ERROR(own, code);
      *kept = *kept && records.ForThisThread().Code() == code;
    }
  };
  bool sender_kept = false;
  bool receiver_kept = false;
  // The sender's code is 0, the same as an empty record, so only the receiver's 55 could show up
  // in the other thread's record.
  std::thread sender(worker, 0u, &sender_kept);
  std::thread receiver(worker, 55u, &receiver_kept);
  sender.join();
  receiver.join();
  EXPECT_TRUE(sender_kept);
  EXPECT_TRUE(receiver_kept);
  // Neither worker's code reached the main thread's record, which still holds 41.
  EXPECT_EQ(records.ForThisThread().Code(), 41u);
}

}  // namespace
