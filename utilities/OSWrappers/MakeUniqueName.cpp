#include "utilities/OSWrappers/MakeUniqueName.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "utilities/OSWrappers/UniRandom.h"

namespace {

constexpr std::int64_t kLowest = 100;
constexpr std::int64_t kHighest = 2147483647;

// The process's one source of names, seeded on first use.
class NameSource {
 public:
  std::int64_t Draw() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!seeded_) {
      // Calendar time plus processor time, as the names have always been
      // seeded, plus the process id: two processes started in the same
      // second would otherwise draw the same names.
      random_.Seed(static_cast<std::int64_t>(std::time(nullptr)) +
                   static_cast<std::int64_t>(std::clock()) + static_cast<std::int64_t>(getpid()));
      seeded_ = true;
    }
    std::int64_t number;
    do {
      number = UniqueNameNumber(random_.Next());
    } while (number < kLowest || number > kHighest);
    return number;
  }

 private:
  std::mutex mutex_;
  bool seeded_ = false;
  UniRandom random_;
};

NameSource& Source() {
  static NameSource source;
  return source;
}

}  // namespace

std::int64_t UniqueNameNumber(double r) {
  return static_cast<std::int64_t>(
      std::trunc(r * static_cast<double>(kHighest - kLowest + 1) + static_cast<double>(kLowest)));
}

std::uint32_t MakeUniqueName(std::span<char> output, NameScope scope) {
  if (output.empty()) {
    return 0;
  }
  const std::int64_t number = Source().Draw();
  std::snprintf(output.data(), output.size(), "%s\\%lld",
                scope == NameScope::kGlobal ? "Global" : "Local", static_cast<long long>(number));
  return 1;
}
