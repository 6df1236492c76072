// Times one exchange with an instrument the way the front end makes it: a
// 12-byte command out (10 body bytes and "\r\n") and a 30-byte reply back
// (28 body bytes and "\r\n"), through ExtDevSend (with flush) and
// ExtDevReceive (waiting) on a device opened on a pseudo-terminal. The
// baseline is the same exchange done raw on a second pseudo-terminal pair:
// write the 12 bytes to the slave, read the 30 bytes back. On both pairs the
// same kind of answering thread plays the instrument on the master side.
// Both sides run in blocks taken in turn, on the production clock, so that
// other work on the machine falls on both alike. Prints one JSON object.
//   comm_latency_bench [--exchanges N]   (N: exchanges on each side, default 2000)

#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CommLibrary/ExternalInterface/DeviceConfig.h"
#include "CommLibrary/ExternalInterface/ExternalDeviceInterface.h"
#include "platform/serial/AnsweringPeer.h"
#include "platform/serial/TestPty.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDefaultExchanges = 2000;
constexpr int kWarmUpExchanges = 50;
// The sides take turns in blocks of this many exchanges.
constexpr int kBlock = 100;
// A reply that takes longer than this means the link is broken.
constexpr int kReplyWatchdogMs = 2000;
constexpr float kReceiveTimeout_s = 2.0f;

constexpr double kGoalAddedMedianUs = 100.0;
constexpr double kGoalAddedP99Us = 1000.0;

// With "\r\n" after each, 12 bytes out and 30 back.
const std::string kCommandBody = "STATUS? 01";
const std::string kReplyBody = "STATUS,RUN,94.9,95.0,103.0,1";
const std::uint8_t kCrLf[] = {'\r', '\n'};

double Us(Clock::duration elapsed) {
  return static_cast<double>(
             std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()) /
         1000.0;
}

struct Summary {
  double median_us = 0;
  double p99_us = 0;
  double min_us = 0;
  double max_us = 0;
};

Summary Summarise(std::vector<double> samples_us) {
  Summary summary;
  if (samples_us.empty()) {
    return summary;
  }
  std::sort(samples_us.begin(), samples_us.end());
  const std::size_t n = samples_us.size();
  summary.median_us =
      n % 2 == 1 ? samples_us[n / 2] : (samples_us[n / 2 - 1] + samples_us[n / 2]) / 2.0;
  // The smallest sample that at least 99% of the samples do not exceed.
  const std::size_t p99_rank = (99 * n + 99) / 100;
  summary.p99_us = samples_us[std::max<std::size_t>(p99_rank, 1) - 1];
  summary.min_us = samples_us.front();
  summary.max_us = samples_us.back();
  return summary;
}

// The raw side: the command written to the slave, the reply read from it.
class RawExchange {
 public:
  explicit RawExchange(const calvex_test::TestPty& pty) : slave_(pty.Slave()) {}

  // False when the command could not be written or the whole reply did
  // not come back in time.
  bool Run(const std::string& command, const std::string& reply) {
    std::size_t sent = 0;
    while (sent < command.size()) {
      const ssize_t put = ::write(slave_, command.data() + sent, command.size() - sent);
      if (put < 0 && errno == EINTR) {
        continue;
      }
      if (put <= 0) {
        return false;
      }
      sent += static_cast<std::size_t>(put);
    }
    std::size_t got = 0;
    char buffer[64];
    while (got < reply.size()) {
      pollfd ready{slave_, POLLIN, 0};
      if (::poll(&ready, 1, kReplyWatchdogMs) <= 0) {
        return false;
      }
      const ssize_t n =
          ::read(slave_, buffer + got, std::min(sizeof buffer - got, reply.size() - got));
      if (n < 0 && errno == EINTR) {
        continue;
      }
      if (n <= 0) {
        return false;
      }
      got += static_cast<std::size_t>(n);
    }
    return std::memcmp(buffer, reply.data(), reply.size()) == 0;
  }

 private:
  const int slave_;
};

// The device side: the command through ExtDevSend with flush, the reply
// through ExtDevReceive with a wait.
bool DeviceExchange(ExtDevHandle device, const std::string& reply_body) {
  if (ExtDevSend(device, reinterpret_cast<const std::uint8_t*>(kCommandBody.data()),
                 static_cast<std::uint16_t>(kCommandBody.size()), 1) != 1) {
    return false;
  }
  std::uint8_t buffer[256];
  const std::uint32_t n = ExtDevReceive(device, buffer, sizeof buffer, 1, kReceiveTimeout_s);
  return n == reply_body.size() && std::memcmp(buffer, reply_body.data(), n) == 0;
}

int ParseExchanges(int argc, char** argv) {
  int exchanges = kDefaultExchanges;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--exchanges") == 0) {
      exchanges = std::atoi(argv[i + 1]);
    }
  }
  return std::max(exchanges, 1);
}

}  // namespace

int main(int argc, char** argv) {
  const int exchanges = ParseExchanges(argc, argv);
  const std::string& reply_body = kReplyBody;
  const std::string command_wire = kCommandBody + "\r\n";
  const std::string reply_wire = reply_body + "\r\n";
  if (command_wire.size() != 12 || reply_wire.size() != 30) {
    std::fprintf(stderr, "the exchange is not 12 bytes out and 30 back\n");
    return 1;
  }
  const auto answer = [&reply_wire](const std::string&) { return reply_wire; };

  calvex_test::TestPty raw_pty;
  calvex_test::TestPty device_pty;
  if (!raw_pty.Ok() || !device_pty.Ok()) {
    std::fprintf(stderr, "no pseudo-terminal pair\n");
    return 1;
  }
  calvex_test::AnsweringPeer raw_instrument(raw_pty.Master(), answer);
  calvex_test::AnsweringPeer device_instrument(device_pty.Master(), answer);

  // The front end's way of opening a port: device type 0, "\r\n", 256 bytes.
  ::setenv("CALVEX_COM1", device_pty.SlaveName().c_str(), 1);
  DeviceConfig config;
  config.device_type = DeviceConfig::kSerial9600;
  config.custom_format = 1;
  config.delimiter = kCrLf;
  config.delimiter_length = 2;
  config.maximum_length = 256;
  config.address = "COM1:";
  ExtDevHandle device = ExtDevOpen(&config);
  if (device == nullptr) {
    std::fprintf(stderr, "the device did not open on %s\n", device_pty.SlaveName().c_str());
    return 1;
  }

  RawExchange raw(raw_pty);
  bool ok = true;
  for (int i = 0; i < kWarmUpExchanges && ok; ++i) {
    ok = raw.Run(command_wire, reply_wire) && DeviceExchange(device, reply_body);
  }

  std::vector<double> raw_us;
  std::vector<double> device_us;
  raw_us.reserve(static_cast<std::size_t>(exchanges));
  device_us.reserve(static_cast<std::size_t>(exchanges));
  const auto run_start = Clock::now();
  while (ok && static_cast<int>(device_us.size()) < exchanges) {
    const int block = std::min(kBlock, exchanges - static_cast<int>(device_us.size()));
    for (int i = 0; i < block && ok; ++i) {
      const auto start = Clock::now();
      ok = raw.Run(command_wire, reply_wire);
      raw_us.push_back(Us(Clock::now() - start));
    }
    for (int i = 0; i < block && ok; ++i) {
      const auto start = Clock::now();
      ok = DeviceExchange(device, reply_body);
      device_us.push_back(Us(Clock::now() - start));
    }
  }
  const double run_s = Us(Clock::now() - run_start) / 1e6;
  const std::uint32_t error_code = ExtDevGetErrorCode(device);
  ExtDevClose(device);
  if (!ok) {
    std::fprintf(stderr, "an exchange failed (device error code %u)\n", error_code);
    return 1;
  }

  const Summary raw_summary = Summarise(raw_us);
  const Summary device_summary = Summarise(device_us);
  const double added_median_us = device_summary.median_us - raw_summary.median_us;
  const double added_p99_us = device_summary.p99_us - raw_summary.p99_us;
  const bool median_met = added_median_us <= kGoalAddedMedianUs;
  const bool p99_met = added_p99_us <= kGoalAddedP99Us;
  std::printf(
      "{\"benchmark\": \"comm_latency\", \"command_bytes\": %zu, \"reply_bytes\": %zu, "
      "\"exchanges_each\": %d, \"run_s\": %.2f, "
      "\"raw_pty\": {\"median_us\": %.1f, \"p99_us\": %.1f, \"min_us\": %.1f, \"max_us\": %.1f}, "
      "\"device\": {\"median_us\": %.1f, \"p99_us\": %.1f, \"min_us\": %.1f, \"max_us\": %.1f}, "
      "\"added_median_us\": %.1f, \"added_p99_us\": %.1f, \"median_ratio\": %.2f, "
      "\"goal_added_median_us\": %.0f, \"goal_added_p99_us\": %.0f, "
      "\"goal_median_met\": %s, \"goal_p99_met\": %s}\n",
      command_wire.size(), reply_wire.size(), exchanges, run_s, raw_summary.median_us,
      raw_summary.p99_us, raw_summary.min_us, raw_summary.max_us, device_summary.median_us,
      device_summary.p99_us, device_summary.min_us, device_summary.max_us, added_median_us,
      added_p99_us, device_summary.median_us / raw_summary.median_us, kGoalAddedMedianUs,
      kGoalAddedP99Us, median_met ? "true" : "false", p99_met ? "true" : "false");
  return 0;
}
