/*
 * Flat functions over an ExternalDevice pointer. Each one checks for a null handle, turns its
 * nonzero flags into the device's enums and copies bytes between the caller's buffers and the
 * device. Sends and receives both go through the device's single template message: a send sets its
 * body, and a receive copies the taken message into it before the body is read out.
 */
#include "CommLibrary/ExternalInterface/ExternalDeviceInterface.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "CommLibrary/ExternalInterface/ExternalDevice.h"

// nothrow new gives null instead of throwing. A device whose call error is nonzero after
// construction is destroyed by unique_ptr; that covers a bad type, a failed USB lookup, a missing
// part and transport errors, but not a medium that failed to open.
ExtDevHandle ExtDevOpen(const DeviceConfig* config) {
  if (config == nullptr || config->device_type >= DeviceConfig::kTypeCount) {
    return nullptr;
  }
  std::unique_ptr<ExternalDevice> device(new (std::nothrow) ExternalDevice(*config));
  if (device == nullptr || device->CallError().Code() != 0) {
    return nullptr;
  }
  return device.release();
}

std::uint32_t ExtDevClose(ExtDevHandle handle) {
  if (handle == nullptr) {
    return 0;
  }
  delete handle;
  return 1;
}

std::uint32_t ExtDevSend(ExtDevHandle handle, const std::uint8_t* body, std::uint16_t length,
                         std::uint32_t flush) {
  if (handle == nullptr) {
    return 0;
  }
  FormattedMessage* message = handle->TemplateMessage();
  if (message == nullptr) {
    CALVEX_SET_ERROR(handle->CallError(), ExternalDevice::kPartMissing);
    return 0;
  }
  // A body the message refuses must not leave the previous one to be sent.
  if (message->SetField(FormattedMessage::kBody, body, length) == 0) {
    if (message->Error().Code() != 0) {
      CALVEX_CHAIN_ERROR(handle->CallError(), message->Error());
    } else {
      CALVEX_SET_ERROR(handle->CallError(), FormattedMessage::kTooLong);
    }
    return 0;
  }
  const int sent =
      handle->Send(*message, flush != 0 ? ExternalDevice::Flush::kYes : ExternalDevice::Flush::kNo);
  return sent != 0 ? 1 : 0;
}

std::uint32_t ExtDevReceive(ExtDevHandle handle, std::uint8_t* buffer, std::uint32_t size,
                            std::uint32_t wait, float timeout_s) {
  if (handle == nullptr) {
    return 0;
  }
  FormattedMessage* message = handle->TemplateMessage();
  if (message == nullptr) {
    CALVEX_SET_ERROR(handle->CallError(), ExternalDevice::kPartMissing);
    return 0;
  }
  if (handle->Receive(*message, wait != 0 ? ExternalDevice::Wait::kYes : ExternalDevice::Wait::kNo,
                      static_cast<double>(timeout_s)) == 0) {
    return 0;
  }
  std::uint32_t length = 0;
  const std::uint8_t* body = message->GetField(FormattedMessage::kBody, length);
  // By this point the message has already been taken from the received list, so a null buffer
  // still uses it up.
  if (body == nullptr || buffer == nullptr) {
    return 0;
  }
  // Never more than the buffer holds, whatever the link carried.
  const std::uint32_t copied = std::min(length, size);
  if (copied > 0) {
    std::memcpy(buffer, body, copied);
  }
  return copied;
}

std::uint32_t ExtDevDiscardInput(ExtDevHandle handle) {
  if (handle == nullptr) {
    return 0;
  }
  return static_cast<std::uint32_t>(handle->DiscardInput());
}

std::uint32_t ExtDevGetErrorCode(ExtDevHandle handle) {
  if (handle == nullptr) {
    return 0xFFFFFFFFu;
  }
  return handle->CallError().Code();
}

std::uint32_t ExtDevGetErrorText(ExtDevHandle handle, char* buffer, std::uint32_t n) {
  if (buffer == nullptr) {
    return 0;
  }
  if (handle == nullptr) {
    if (n > 0) {
      buffer[0] = '\0';
    }
    return 0;
  }
  const char* text = handle->CallError().Text();
  // Example: n = 5 against a 40-byte text copies 5 bytes; n = 0 copies none. No zero byte is ever
  // added.
  const std::uint32_t copied =
      static_cast<std::uint32_t>(std::min<std::size_t>(n, std::strlen(text)));
  std::memcpy(buffer, text, copied);
  return copied;
}

std::uint32_t ExtDevIsDisconnected(ExtDevHandle handle) {
  if (handle == nullptr) {
    return 1;
  }
  // Lost is set by a wait that timed out or by used-up retries, and cleared by the next arrival.
  return handle->ReceiveState() == ExternalDevice::kStateLost ? 1 : 0;
}

std::uint32_t ExtDevClearError(ExtDevHandle handle) {
  if (handle == nullptr) {
    return 0;
  }
  // The macro's result is the length of the new text, which the header promises to return.
  return CALVEX_SET_ERROR(handle->CallError(), 0);
}
