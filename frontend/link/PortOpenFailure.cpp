/*
 * Keeps the last open failure of each serial port 1 to 8 in one table behind a mutex, and turns a
 * failure into a sentence for the user. DescribePortOpenFailure builds the record from the port
 * name and its host path, adding the code only for external errors. The clear, record and query
 * functions reset, store and copy out a slot under the lock. PortOpenFailureText maps the errno to
 * a plain reason.
 */
#include "frontend/link/PortOpenFailure.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/serial/PortNames.h"
#include "utilities/InternalError.h"

namespace calvex {

namespace {

// Marks an error whose code is an operating-system errno; any other error leaves the failure's
// error at 0.
constexpr std::string_view kExternalPrefix = "External Error:";

struct Failures {
  std::mutex mutex;
  // Indexed directly by port number, so slot 0 is never used and ports 1 to 8 fill the other
  // eight.
  std::array<std::optional<PortOpenFailure>, 9> by_port;
};

Failures& TheFailures() {
  static Failures failures;
  return failures;
}

// Any out-of-range number makes clear and record do nothing and makes the query return nullopt.
bool IsPort(int port) {
  return port >= 1 && port <= 8;
}

// Why, in words a user at the bench can act on.
std::string Reason(int error) {
  switch (error) {
    // 0 is the record's default, kept when the error was not external, meaning the port refused
    // its line settings.
    case 0:
      return "it does not take the line settings";
    case ENOENT:
    case ENOTDIR:
      return "it does not exist";
    case ENXIO:
    case ENODEV:
      return "no device answers at that path";
    case EISDIR:
      return "it is a folder, not a serial port";
    case ENOTTY:
      return "it is not a serial port";
    case EACCES:
    case EPERM:
      return "permission denied";
    case EBUSY:
      return "another program is using it";
    default:
      return std::strerror(error);
  }
}

}  // namespace

PortOpenFailure DescribePortOpenFailure(std::string_view port_name, const InternalError& error) {
  PortOpenFailure failure;
  failure.port_name = port_name;
  failure.host_path = platform::serial::HostPortPath(port_name);
  // Only an operating-system code is an errno; the medium's own codes
  // (settings it refused) are not.
  if (std::string_view(error.Text()).substr(0, kExternalPrefix.size()) == kExternalPrefix) {
    failure.error = static_cast<int>(error.Code());
  }
  return failure;
}

void ClearPortOpenFailure(int port) {
  if (!IsPort(port)) {
    return;
  }
  Failures& failures = TheFailures();
  std::lock_guard lock(failures.mutex);
  failures.by_port[static_cast<std::size_t>(port)].reset();
}

void RecordPortOpenFailure(int port, const PortOpenFailure& failure) {
  if (!IsPort(port)) {
    return;
  }
  Failures& failures = TheFailures();
  std::lock_guard lock(failures.mutex);
  failures.by_port[static_cast<std::size_t>(port)] = failure;
}

std::optional<PortOpenFailure> PortOpenFailureOf(int port) {
  if (!IsPort(port)) {
    return std::nullopt;
  }
  Failures& failures = TheFailures();
  std::lock_guard lock(failures.mutex);
  // Returned by value, so the caller keeps nothing inside the locked table.
  return failures.by_port[static_cast<std::size_t>(port)];
}

std::string PortOpenFailureText(const PortOpenFailure& failure) {
  std::string_view name = failure.port_name;
  // Users know the ports as "COM1"; the colon belongs to the device name.
  if (!name.empty() && name.back() == ':') {
    name.remove_suffix(1);
  }
  return "Serial port " + std::string(name) + " (" + failure.host_path +
         ") cannot be opened: " + Reason(failure.error) + ".";
}

}  // namespace calvex
