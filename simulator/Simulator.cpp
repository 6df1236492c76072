/*
 * Runs the simulated engines behind their links and an optional control socket on one background
 * thread. The constructor builds the engines and one link per configured link; each link gets a
 * clock in simulated seconds. Start opens the links, the control socket and a wake pipe, then
 * starts Loop. Stop writes to the pipe to end Loop and closes everything. Loop prepares the poll
 * and handles what it reports while holding mutex_, and waits in poll without holding it.
 */
#include "simulator/Simulator.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/clock/Clock.h"

namespace {

// While a link's far side is closed its terminal reports a hang-up at every
// poll; it is left out of the poll and looked at again this often.
constexpr int kHungUpCheckMs = 100;
// While an answer is held back it is looked at this often at least.
constexpr int kDelayedCheckMs = 10;

}  // namespace

Simulator::Simulator(const SimConfig& config)
    : speed_(config.speed), control_path_(config.control_path) {
  for (const LinkConfig& link : config.links) {
    // These are raw pointers to engines owned by engines_. They stay valid as engines_ grows,
    // because the engine objects themselves never move.
    std::vector<SimEngine*> on_link;
    for (const EngineConfig& engine : link.engines) {
      engines_.push_back(std::make_unique<SimEngine>(engine));
      on_link.push_back(engines_.back().get());
    }
    links_.push_back(
        std::make_unique<SimLink>(link.kind, link.path, on_link, [this] { return NowSeconds(); },
                                  link.baud));
    link_engines_.push_back(on_link);
  }
}

Simulator::~Simulator() {
  Stop();
}

bool Simulator::Start(std::string* message) {
  for (auto& link : links_) {
    // One link that fails to open makes Start close every link and give up.
    if (!link->Open(message)) {
      for (auto& opened : links_) {
        opened->Close();
      }
      return false;
    }
  }
  if ((!control_path_.empty() && !control_socket_.Open(control_path_, message)) ||
      pipe2(wake_fds_, O_CLOEXEC | O_NONBLOCK) != 0) {
    // If the control socket already wrote a reason into message, that reason is kept. Otherwise
    // the pipe error is reported.
    if (message->empty()) {
      *message = std::string("cannot create a pipe: ") + std::strerror(errno);
    }
    control_socket_.Close();
    for (auto& link : links_) {
      link->Close();
    }
    return false;
  }
  // start_ms_ is set before the thread starts, so simulated time counts from here.
  start_ms_ = platform::CurrentClock().NowMs();
  thread_ = std::thread([this] { Loop(); });
  return true;
}

void Simulator::Stop() {
  if (thread_.joinable()) {
    // One byte on the wake pipe makes Loop's poll return and Loop end. The write is retried when
    // interrupted by a signal.
    const char stop = 's';
    while (write(wake_fds_[1], &stop, 1) < 0 && errno == EINTR) {
    }
    thread_.join();
  }
  for (int& fd : wake_fds_) {
    if (fd >= 0) {
      close(fd);
      fd = -1;
    }
  }
  control_socket_.Close();
  for (auto& link : links_) {
    link->Close();
  }
}

double Simulator::NowSeconds() const {
  const std::uint64_t now_ms = platform::CurrentClock().NowMs();
  // A clock reading earlier than start_ms_ counts as 0 instead of wrapping around the unsigned
  // subtraction.
  const std::uint64_t since_ms = now_ms > start_ms_ ? now_ms - start_ms_ : 0;
  // At speed 2, for example, 1500 ms of process time gives 3.0 simulated seconds.
  return static_cast<double>(since_ms) / 1000.0 * speed_;
}

SimEngine* Simulator::Engine(std::size_t link_index, int unit) {
  if (link_index >= link_engines_.size()) {
    return nullptr;
  }
  for (SimEngine* engine : link_engines_[link_index]) {
    if (engine->Unit() == unit) {
      // The engine is brought up to the current simulated time before the caller sees it.
      engine->AdvanceTo(NowSeconds());
      return engine;
    }
  }
  return nullptr;
}

SimLink* Simulator::Link(std::size_t link_index) {
  return link_index < links_.size() ? links_[link_index].get() : nullptr;
}

std::string Simulator::LinkPath(std::size_t link_index) const {
  return link_index < links_.size() ? links_[link_index]->Path() : std::string();
}

void Simulator::Loop() {
  std::vector<pollfd> entries;
  std::vector<SimLink*> polled;
  while (true) {
    entries.clear();
    polled.clear();
    entries.push_back(pollfd{wake_fds_[0], POLLIN, 0});
    int timeout_ms = -1;
    std::vector<int> connections;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      const std::uint64_t now_ms = platform::CurrentClock().NowMs();
      for (auto& link : links_) {
        link->SendDue();
        if (link->NextDueMs() != platform::kNeverMs) {
          // Held-back answers are looked at again at least this often, so
          // that they leave on time whichever clock the process runs on.
          const std::uint64_t due_ms = link->NextDueMs();
          // The wait for a held-back answer is capped at kDelayedCheckMs. An answer due in 4 ms
          // waits 4 ms, one due in 50 ms waits 10 ms, and one already due waits 0.
          const int wait_ms =
              due_ms > now_ms
                  ? static_cast<int>(std::min<std::uint64_t>(due_ms - now_ms, kDelayedCheckMs))
                  : 0;
          timeout_ms = timeout_ms < 0 ? wait_ms : std::min(timeout_ms, wait_ms);
        }
        // A hung-up link is first checked for a reopened far side. Only a link still hung up is
        // left out of this poll.
        if (link->HungUp()) {
          link->CheckReopened();
        }
        if (link->HungUp()) {
          timeout_ms = timeout_ms < 0 ? kHungUpCheckMs : std::min(timeout_ms, kHungUpCheckMs);
          continue;
        }
        entries.push_back(pollfd{link->MasterFd(), POLLIN, 0});
        polled.push_back(link.get());
      }
      if (control_socket_.ListenFd() >= 0) {
        entries.push_back(pollfd{control_socket_.ListenFd(), POLLIN, 0});
        connections = control_socket_.ConnectionFds();
        for (const int fd : connections) {
          entries.push_back(pollfd{fd, POLLIN, 0});
        }
      }
    }
    // With nothing held back and no link hung up, timeout_ms stays -1 and poll waits without a
    // time limit.
    const int ready = poll(entries.data(), entries.size(), timeout_ms);
    if (ready < 0) {
      if (errno == EINTR) {
        continue;
      }
      return;
    }
    if ((entries[0].revents & POLLIN) != 0) {
      return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Entry 0 is the wake pipe, so link i sits at entry i + 1, in the same order as polled.
    for (std::size_t i = 0; i < polled.size(); ++i) {
      const short events = entries[i + 1].revents;
      if ((events & POLLIN) != 0) {
        polled[i]->Service();
      } else if ((events & (POLLHUP | POLLERR)) != 0) {
        polled[i]->HangUp();
      }
    }
    // The control socket's listening entry follows the links. Its connections follow it, in the
    // order of the connections list taken under the lock.
    const std::size_t control_at = polled.size() + 1;
    if (control_at < entries.size()) {
      if ((entries[control_at].revents & POLLIN) != 0) {
        control_socket_.Accept();
      }
      for (std::size_t i = 0; i < connections.size(); ++i) {
        // Any returned event on a connection, a hang-up included, is passed to Service.
        if (entries[control_at + 1 + i].revents != 0) {
          control_socket_.Service(connections[i]);
        }
      }
    }
  }
}
