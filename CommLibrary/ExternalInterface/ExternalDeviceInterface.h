#pragma once

#include <cstdint>

#include "CommLibrary/ExternalInterface/DeviceConfig.h"

class ExternalDevice;

// The flat function interface through which the front end uses devices. A
// handle is the device object itself; a null handle is answered as each
// function says and never used.
using ExtDevHandle = ExternalDevice*;

// Opens the link config describes. None when the device type is 4 or more,
// when config is null, or when the link could not be built.
ExtDevHandle ExtDevOpen(const DeviceConfig* config);
// 1 after closing and destroying the device; 0 for no handle.
std::uint32_t ExtDevClose(ExtDevHandle handle);
// Sends length body bytes; with flush nonzero, returns once they have left
// the queue. 1 when done; 0 otherwise and for no handle.
std::uint32_t ExtDevSend(ExtDevHandle handle, const std::uint8_t* body, std::uint16_t length,
                         std::uint32_t flush);
// Takes the next received body into buffer, waiting (wait nonzero) up to
// timeout_s seconds, or without limit for 0.001 s or less. Returns the
// number of bytes copied, at most size; 0 when nothing came and for no
// handle. No terminating zero is added.
std::uint32_t ExtDevReceive(ExtDevHandle handle, std::uint8_t* buffer, std::uint32_t size,
                            std::uint32_t wait, float timeout_s);
// Drops every received message not yet taken and the bytes of one still
// arriving, so that the next message received begins after the call.
// Returns how many whole messages were dropped; 0 for no handle.
std::uint32_t ExtDevDiscardInput(ExtDevHandle handle);
// The code of the last failed call; 0xFFFFFFFF for no handle.
std::uint32_t ExtDevGetErrorCode(ExtDevHandle handle);
// Copies the first min(n, length) bytes of the last failed call's text into
// buffer, without a terminating zero, and returns how many. For no handle
// writes a zero byte at the start of the buffer and returns 0.
std::uint32_t ExtDevGetErrorText(ExtDevHandle handle, char* buffer, std::uint32_t n);
// 1 when the last wait timed out or the link was lost (until a message
// arrives), else 0; 1 for no handle.
std::uint32_t ExtDevIsDisconnected(ExtDevHandle handle);
// Clears the call error to code 0 and returns the length of its new text;
// 0 for no handle.
std::uint32_t ExtDevClearError(ExtDevHandle handle);
