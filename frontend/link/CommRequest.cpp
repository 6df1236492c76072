/*
 * Keeps one zero-filled request block of kCommRequestBlockSize bytes. AllocateCommRequest creates
 * it on first use and returns the same pointer after that. TheCommRequest returns it, null when
 * none exists. FreeCommRequest releases it, so the next allocation starts zeroed again.
 */
#include "frontend/link/CommRequest.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace calvex {

namespace {
CommRequest* g_request = nullptr;
}  // namespace

CommRequest* AllocateCommRequest() {
  if (g_request == nullptr) {
    // calloc gives the zero-filled block and starts the record's lifetime.
    g_request = static_cast<CommRequest*>(std::calloc(1, kCommRequestBlockSize));
  }
  return g_request;
}

void FreeCommRequest() {
  std::free(g_request);
  g_request = nullptr;
}

CommRequest* TheCommRequest() {
  return g_request;
}

void SetRequestText(CommRequest& request, std::string_view text) {
  // Text is cut to at most kCommTextSize - 1 bytes, leaving room for the terminator.
  const std::size_t length = std::min(text.size(), kCommTextSize - 1);
  std::memcpy(request.Text, text.data(), length);
  request.Text[length] = '\0';
  request.TextLength = static_cast<std::int32_t>(length);
}

std::string_view ReplyOf(const CommRequest& request) {
  // strnlen stops at kCommReplySize, so a reply without a terminator still ends inside the buffer.
  return {request.Reply, strnlen(request.Reply, kCommReplySize)};
}

}  // namespace calvex
