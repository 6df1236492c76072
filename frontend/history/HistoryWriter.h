#pragma once
// The thread that writes the run history. The GUI thread hands it records
// and never waits: the queue is bounded, and a record that finds it full is
// dropped and counted rather than holding up the poll. The thread writes
// what has gathered in one transaction, so a kill loses at most the batch
// under way, never part of one.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "frontend/history/HistoryDatabase.h"
#include "frontend/history/HistoryRecords.h"

namespace calvex::history {

class HistoryWriter {
 public:
  static constexpr std::size_t kQueueLimit = 8192;

  // Takes the open database over; the thread starts at once.
  explicit HistoryWriter(std::unique_ptr<HistoryDatabase> database);
  ~HistoryWriter();
  HistoryWriter(const HistoryWriter&) = delete;
  HistoryWriter& operator=(const HistoryWriter&) = delete;

  // Queues a record; false when the queue was full and it was dropped.
  bool Add(HistoryRecord record);
  // Waits until everything queued so far has been written or has failed.
  void Flush();

  // The first failed write's reason, once: later calls give "" until
  // another failure after a good write.
  std::string TakeFailure();
  std::uint64_t Dropped() const;
  std::uint64_t Written() const;

 private:
  void Loop();

  std::unique_ptr<HistoryDatabase> database_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<HistoryRecord> queue_;
  bool stopping_ = false;
  bool busy_ = false;
  std::uint64_t dropped_ = 0;
  std::uint64_t written_ = 0;
  std::string failure_;
  bool failure_reported_ = false;
  std::thread thread_;
};

}  // namespace calvex::history
