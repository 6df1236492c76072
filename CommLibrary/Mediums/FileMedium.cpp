/*
 * Carries out the fifo-file medium: the own name and the directory are copied out of their
 * registered texts into strings when the medium is built and again at each Open, so the medium
 * does not keep the registered texts. Write and Read each open a locking FifoFile on the host path
 * of directory plus name, do a single push or pop and close it again. Argument faults set the
 * medium's own codes, while fifo-file failures are chained so their codes come through. Each call
 * reports into the error record that Error picks for the calling thread.
 */
#include "CommLibrary/Mediums/FileMedium.h"

#include <cstring>

#include "CommLibrary/LinkSettings.h"
#include "utilities/OSWrappers/OSUtils.h"
#include "utilities/StructuralUtils/FifoFile.h"

namespace {

// The registered text under key, at most capacity characters; empty for
// key 0 or a key that is not registered.
std::string RegisteredText(std::uint32_t key, std::size_t capacity) {
  const auto* text = static_cast<const char*>(SettingsAddresses::Find(key));
  if (text == nullptr) {
    return {};
  }
  // strnlen bounds the length, so a text with no terminator within 256 characters is cut there.
  return std::string(text, ::strnlen(text, capacity));
}

}  // namespace

FileMedium::FileMedium(std::span<const std::uint8_t> settings) {
  CopyNames(settings);
  // The code is set to done even when both names came out empty.
  CALVEX_SET_ERROR(Error(), kDone);
}

InternalError& FileMedium::Error() {
  return errors_.ForThisThread();
}

void FileMedium::CopyNames(std::span<const std::uint8_t> settings) {
  own_name_ = RegisteredText(LinkSettings::ReadU32(settings, kOwnNameKey), kNameCapacity);
  directory_ = RegisteredText(LinkSettings::ReadU32(settings, kDirectoryKey), kNameCapacity);
}

// Short or empty settings read both keys as 0, which leaves both names empty.
int FileMedium::Open(std::span<const std::uint8_t> settings) {
  CopyNames(settings);
  return 1;
}

std::string FileMedium::QueuePath(const std::string& name) const {
  // Plain concatenation: "C:\LINK\" and "A" give "C:\LINK\A" before mapping to the host path.
  return OSUtils::HostPathOf(directory_ + name);
}

int FileMedium::Write(const std::uint8_t* bytes, std::uint32_t length, const char* destination) {
  InternalError& error = Error();
  // A null buffer is accepted only together with length 0.
  if (destination == nullptr || destination[0] == '\0' || (bytes == nullptr && length != 0)) {
    CALVEX_SET_ERROR(error, kNoArgument);
    return 0;
  }
  const std::string path =
      QueuePath(std::string(destination, ::strnlen(destination, kNameCapacity)));
  FifoFile fifo(FifoFile::UseLock::kYes);
  if (fifo.Open(path.c_str()) == 0) {
    CALVEX_CHAIN_ERROR(error, fifo.Error());
    return 0;
  }
  // A zero-length write still hands Push a valid pointer.
  const std::uint8_t nothing = 0;
  if (fifo.Push(bytes != nullptr ? bytes : &nothing, length) == 0) {
    CALVEX_CHAIN_ERROR(error, fifo.Error());
    // Closed so the lock goes; the push's error is the one kept.
    fifo.Close();
    return 0;
  }
  // A failing close is reported as a failed write, even though the bytes were pushed.
  if (fifo.Close() == 0) {
    CALVEX_CHAIN_ERROR(error, fifo.Error());
    return 0;
  }
  CALVEX_SET_ERROR(error, kDone);
  return 1;
}

int FileMedium::Read(std::uint8_t* buffer, std::uint32_t& length) {
  InternalError& error = Error();
  if (buffer == nullptr && length != 0) {
    CALVEX_SET_ERROR(error, kNoArgument);
    return 0;
  }
  // With no room nothing is opened and the answer is the same as for an empty fifo file.
  if (length == 0) {
    CALVEX_SET_ERROR(error, kNoData);
    return 0;
  }
  const std::string path = QueuePath(own_name_);
  FifoFile fifo(FifoFile::UseLock::kYes);
  if (fifo.Open(path.c_str()) == 0) {
    CALVEX_CHAIN_ERROR(error, fifo.Error());
    return 0;
  }
  if (fifo.IsEmpty() != 0) {
    fifo.Close();
    CALVEX_SET_ERROR(error, kNoData);
    // length is left as it came in.
    return 0;
  }
  // count goes in as the room and comes back as the bytes taken: room 3 over "CALVEX\r\n" takes
  // "CAL" and leaves the rest for the next read.
  std::uint32_t count = length;
  const int popped = fifo.Pop(buffer, count);
  if (popped == 0) {
    CALVEX_CHAIN_ERROR(error, fifo.Error());
    fifo.Close();
    return 0;
  }
  // The bytes are taken once the pop has written the new read position;
  // a failing close cannot give them back, so they are handed over.
  fifo.Close();
  length = count;
  CALVEX_SET_ERROR(error, kDone);
  return 1;
}
