#pragma once
// The read-only web view's HTTP server: its own threads, started at
// start-up when the configuration gives a WebPort and stopped at shut-down.
// It answers from the snapshot store (WebSnapshot.h) and from the run
// history, read-only (WebHistory.h); nothing it serves changes the
// instrument or a file.

#include <string>

namespace calvex::web {

// Most event streams open at once; a further one is answered 503.
inline constexpr int kMaxEventStreams = 56;
// Threads that serve connections: every stream holds one.
inline constexpr int kWebWorkers = kMaxEventStreams + 8;
// Connections accepted beyond busy workers before new ones are refused.
inline constexpr int kMaxWaitingConnections = 128;
// A request may carry no body: the view takes no input.
inline constexpr int kMaxRequestBody = 0;
// An event stream sends a comment this often, so that a vanished client is
// noticed and proxies keep the stream open.
inline constexpr unsigned kEventKeepAliveMs = 15000;

struct WebServerConfig {
  int port = 0;
  std::string bind = "127.0.0.1";
  std::string token;
  // The run history's database, read through a connection of the server's
  // own; "" when the history is off.
  std::string history_path;
  // The program that draws a run's report; "" for calvex-report where this
  // program finds it (FindReportTool).
  std::string report_tool;
};

enum class WebServerStart {
  kOff,          // no port configured
  kStarted,
  kNeedsToken,   // an address beyond loopback without a token
  kCannotBind,   // the address or port cannot be had
  kRunning,      // a server is already running
};

// Binds the address (at once, so a refusal is known here) and serves on a
// thread of its own. Never waits on the GUI thread or the link.
WebServerStart StartWebServer(const WebServerConfig& config);

// Stops serving: open streams end, the threads are joined. Does nothing
// when no server runs.
void StopWebServer();

// The port the running server listens on (0: none).
int WebServerPort();

// The line the program reports for a start that did not serve; "" for
// kOff and kStarted.
std::string WebStartText(WebServerStart start, const WebServerConfig& config);

}  // namespace calvex::web
