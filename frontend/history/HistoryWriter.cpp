/*
 * Runs one background thread that takes records from a bounded queue and writes them to the
 * database in batches. Add, Flush, TakeFailure and the counters share one mutex with the loop.
 * wake_ rouses the loop on a new record or at shutdown, and idle_ rouses Flush once the queue is
 * empty and no batch is in flight. The destructor sets stopping_ and joins, and the loop drains
 * what is queued before it exits.
 */
#include "frontend/history/HistoryWriter.h"

#include <utility>
#include <vector>

namespace calvex::history {

HistoryWriter::HistoryWriter(std::unique_ptr<HistoryDatabase> database) : database_(std::move(database)) {
  // The thread starts in the body, after every member has been initialised, so Loop never sees a
  // half-built writer.
  thread_ = std::thread([this] { Loop(); });
}

HistoryWriter::~HistoryWriter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

bool HistoryWriter::Add(HistoryRecord record) {
  {
    std::lock_guard lock(mutex_);
    if (queue_.size() >= kQueueLimit) {
      ++dropped_;
      return false;
    }
    queue_.push_back(std::move(record));
  }
  wake_.notify_one();
  return true;
}

void HistoryWriter::Flush() {
  std::unique_lock lock(mutex_);
  // busy_ is needed because the queue is already empty while a taken batch is still being written.
  idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

std::string HistoryWriter::TakeFailure() {
  std::lock_guard lock(mutex_);
  if (failure_.empty() || failure_reported_) {
    return {};
  }
  failure_reported_ = true;
  return failure_;
}

std::uint64_t HistoryWriter::Dropped() const {
  std::lock_guard lock(mutex_);
  return dropped_;
}

std::uint64_t HistoryWriter::Written() const {
  std::lock_guard lock(mutex_);
  return written_;
}

void HistoryWriter::Loop() {
  std::vector<HistoryRecord> batch;
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty() && stopping_) {
      break;
    }
    batch.assign(std::make_move_iterator(queue_.begin()), std::make_move_iterator(queue_.end()));
    queue_.clear();
    busy_ = true;
    // The lock is released for the write so that Add and the counters never wait on the disk.
    lock.unlock();
    const bool good = database_->Write(batch);
    const std::string error = good ? std::string() : database_->Error();
    lock.lock();
    busy_ = false;
    if (good) {
      written_ += batch.size();
      // A later failure is worth telling again once the history had
      // recovered in between.
      if (failure_reported_) {
        failure_.clear();
        failure_reported_ = false;
      }
    } else if (failure_.empty()) {
      // Only the first failure's text is kept until it has been taken and a later write has
      // succeeded.
      failure_ = error;
    }
    batch.clear();
    if (queue_.empty()) {
      idle_.notify_all();
    }
  }
  // This wakes any Flush still waiting when the loop exits.
  idle_.notify_all();
}

}  // namespace calvex::history
