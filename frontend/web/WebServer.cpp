/*
 * Runs the read-only web view on cpp-httplib, one server at a time, kept in RunningServer behind
 * ServerMutex. StartWebServer checks the start rule, builds a Server (configuration, its own
 * history reader, the httplib server), binds, and listens on a thread of its own. Each connection
 * runs on a WebTaskQueue worker, and each request goes through the pre-routing handler into
 * Handle. Handle refuses overload, stopping, bodies, bad routes and missing tokens in that order,
 * then dispatches to a page, JSON, CSV, PDF or event stream. StopWebServer sets stopping and
 * closes the snapshot store so waiting streams wake, then stops httplib and joins the listening
 * thread.
 */
#include "frontend/web/WebServer.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "frontend/history/HistoryExport.h"
#include "frontend/web/WebAccess.h"
#include "frontend/web/WebHistory.h"
#include "frontend/web/WebJson.h"
#include "frontend/web/WebPages.h"
#include "frontend/web/WebReport.h"
#include "frontend/web/WebRoutes.h"
#include "frontend/web/WebSnapshot.h"

namespace calvex::web {

namespace {

// Set on a thread that serves a connection only to refuse it: every
// worker was busy and the waiting line was full.
thread_local bool refusing = false;

// A fixed set of workers with a bounded line of waiting connections. A
// connection beyond the line is still read and answered, 503, on the
// listening thread, so that its socket is closed.
class WebTaskQueue : public httplib::TaskQueue {
 public:
  // Every worker starts at once and blocks in Work until a job or shutdown arrives.
  explicit WebTaskQueue(int workers) {
    for (int i = 0; i < workers; ++i) {
      threads_.emplace_back([this] { Work(); });
    }
  }

  // At most kMaxWaitingConnections jobs wait. When the line is full, or after shutdown, the job
  // runs right here on the caller's thread with refusing set, so Handle answers it 503 and closes
  // it.
  void enqueue(std::function<void()> fn) override {
    {
      std::unique_lock lock(mutex_);
      if (!shutdown_ && static_cast<int>(jobs_.size()) < kMaxWaitingConnections) {
        jobs_.push_back(std::move(fn));
        lock.unlock();
        ready_.notify_one();
        return;
      }
    }
    // The flag is thread_local, so only requests served inside this one call see it; worker
    // threads never set it.
    refusing = true;
    fn();
    refusing = false;
  }

  // Queued jobs are not dropped: Work keeps taking them until the line is empty, and only then do
  // the joins return.
  void shutdown() override {
    {
      const std::lock_guard lock(mutex_);
      shutdown_ = true;
    }
    ready_.notify_all();
    for (std::thread& thread : threads_) {
      thread.join();
    }
    threads_.clear();
  }

 private:
  // A worker exits only when shutdown is set and the line is empty, so every accepted connection
  // is still served and closed.
  void Work() {
    while (true) {
      std::function<void()> job;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return shutdown_ || !jobs_.empty(); });
        if (jobs_.empty()) {
          return;  // shut down and nothing left to close
        }
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      // The job runs outside the lock so other workers can take jobs meanwhile; an event stream
      // holds its worker for as long as it stays open.
      job();
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  bool shutdown_ = false;
};

constexpr const char* kJsonType = "application/json; charset=utf-8";

// One per start. stopping is read by Handle and by the stream providers, streams counts the open
// event streams, and listen_done is set once listen_after_bind has returned.
struct Server {
  WebServerConfig config;
  std::unique_ptr<WebHistory> history;
  httplib::Server http;
  std::thread thread;
  std::atomic<int> streams{0};
  std::atomic<bool> stopping{false};
  std::atomic<bool> listen_done{false};
  int port = 0;
};

// Guards RunningServer; both are function-local statics shared by start, stop and the port query.
std::mutex& ServerMutex() {
  static std::mutex mutex;
  return mutex;
}

std::unique_ptr<Server>& RunningServer() {
  static std::unique_ptr<Server> server;
  return server;
}

void Refuse(httplib::Response& res, int status, std::string_view text) {
  res.status = status;
  res.set_content(ErrorJson(text), kJsonType);
}

// One server-sent event: its type, the snapshot version as its id (version 7 gives "id: 7"), the
// blocks as data, and a blank line that ends it.
std::string EventText(const WebSnapshot& snapshot) {
  return "event: blocks\nid: " + std::to_string(snapshot.version) +
         "\ndata: " + BlocksJson(snapshot) + "\n\n";
}

void ServeEvents(Server& server, const httplib::Request& req, httplib::Response& res) {
  // The slot is reserved before the count is checked. With 56 streams open, the next call sees 56
  // >= 56, gives its slot back and is refused.
  if (server.streams.fetch_add(1) >= kMaxEventStreams) {
    server.streams.fetch_sub(1);
    Refuse(res, 503, "too many event streams");
    return;
  }
  res.set_header("Cache-Control", "no-store");
  res.set_header("X-Accel-Buffering", "no");
  if (req.method == "HEAD") {
    // A HEAD answer has no provider and so no done callback, so the slot is given back here.
    server.streams.fetch_sub(1);
    res.set_content("", "text/event-stream");
    return;
  }
  // Each call of the provider sends one event: the first the snapshot as
  // it is, the next ones each change, a comment when nothing changed.
  auto seen = std::make_shared<std::uint64_t>(0);
  // Shared pointers keep the provider's state alive across its calls, owned by the lambda rather
  // than by this function.
  auto first = std::make_shared<bool>(true);
  Server* owner = &server;
  res.set_chunked_content_provider(
      "text/event-stream",
      [owner, seen, first](std::size_t, httplib::DataSink& sink) {
        // Checked first, so no event is sent once a stop has begun.
        if (owner->stopping) {
          return false;
        }
        std::string text;
        if (*first) {
          *first = false;
          const WebSnapshot snapshot = CurrentWebSnapshot();
          *seen = snapshot.version;
          // "retry: 2000" asks the client's EventSource to reconnect after 2 seconds if the stream
          // drops.
          text = "retry: 2000\n" + EventText(snapshot);
        } else if (const std::optional<WebSnapshot> snapshot =
                       WaitForWebSnapshot(*seen, kEventKeepAliveMs)) {
          *seen = snapshot->version;
          text = EventText(*snapshot);
        } else if (owner->stopping) {
          return false;
        } else {
          text = ": alive\n\n";
        }
        // Returning false ends the stream, so a write to a client that has gone away closes it.
        return sink.is_writable() && sink.write(text.data(), text.size());
      },
      [owner](bool) { owner->streams.fetch_sub(1); });
}

void ServePage(httplib::Response& res, std::string_view page) {
  res.set_header("Cache-Control", "no-store");
  // The pages carry their script and style inline, so inline code is allowed; every other load
  // must come from the same origin.
  res.set_header("Content-Security-Policy",
                 "default-src 'self'; script-src 'unsafe-inline'; style-src "
                 "'unsafe-inline'");
  res.set_content(std::string(page), "text/html; charset=utf-8");
}

void ServeJson(httplib::Response& res, std::string json) {
  res.set_header("Cache-Control", "no-store");
  res.set_content(std::move(json), kJsonType);
}

// The run's samples as CSV, the same text calvex-report writes.
void ServeCsv(Server& server, std::int64_t run_id, httplib::Response& res) {
  // With no "since", all of the run's samples are read.
  WebHistory::Samples samples = server.history->RunSamples(run_id, std::nullopt);
  if (!samples.run) {
    Refuse(res, 404, samples.message.empty() ? "no such run" : samples.message);
    return;
  }
  res.set_header("Cache-Control", "no-store");
  res.set_header("Content-Disposition",
                 "attachment; filename=\"run-" + std::to_string(run_id) + ".csv\"");
  res.set_content(history::SamplesCsv(samples.samples), "text/csv; charset=utf-8");
}

void ServeReport(Server& server, const httplib::Request& req, std::int64_t run_id,
                 httplib::Response& res) {
  // The run is checked before any header is set, so a missing run is 404 for HEAD as well. A HEAD
  // request returns before the report tool is ever run.
  if (!server.history->Run(run_id)) {
    Refuse(res, 404, "no such run");
    return;
  }
  res.set_header("Cache-Control", "no-store");
  res.set_header("Content-Disposition",
                 "inline; filename=\"run-" + std::to_string(run_id) + ".pdf\"");
  if (req.method == "HEAD") {
    res.set_content("", "application/pdf");
    return;
  }
  // Runs the report tool on the history database. A busy tool gives 503 with Retry-After 5, a
  // timeout or a missing tool gives 503, and any other failure falls through to the 500 below.
  WebReport report =
      MakeWebReport(server.config.report_tool, server.history->Path(), run_id);
  switch (report.result) {
    case WebReportResult::kMade:
      res.set_content(std::move(report.pdf), "application/pdf");
      return;
    case WebReportResult::kBusy:
      res.set_header("Retry-After", "5");
      Refuse(res, 503, "another report is being made; try again shortly");
      return;
    case WebReportResult::kTimedOut:
      Refuse(res, 503, "the report took too long and was given up");
      return;
    case WebReportResult::kNoTool:
      Refuse(res, 503, "calvex-report is not installed beside calvex");
      return;
    case WebReportResult::kFailed:
      break;
  }
  Refuse(res, 500, "the report could not be made");
}

// The two security headers go on every answer, refusals included. A request from a refused
// overflow connection, or one during a stop, is answered 503 before anything else is looked at.
void Handle(Server& server, const httplib::Request& req, httplib::Response& res) {
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Referrer-Policy", "no-referrer");
  if (refusing || server.stopping) {
    res.set_header("Connection", "close");
    Refuse(res, 503, "busy");
    return;
  }
  // The view takes no input: a body is refused unread, and the connection
  // closed, so that what is left of it is never read as a request.
  if (req.has_header("Content-Length") || req.has_header("Transfer-Encoding")) {
    const std::string length = req.get_header_value("Content-Length");
    // Content-Length "0" or an empty value is let through; any Transfer-Encoding is refused. For
    // example, "Content-Length: 12" gets 413.
    if (req.has_header("Transfer-Encoding") || (length != "0" && !length.empty())) {
      res.set_header("Connection", "close");
      Refuse(res, 413, "requests carry no body");
      return;
    }
  }
  const WebRoute route = RouteWebRequest(req.method, req.target);
  const int status = RouteStatus(route.kind);
  // Routes are checked before the token, so a malformed, too long, unknown or non-GET target gets
  // 400, 414, 404 or 405 even without a token. Only 404 says "not found"; the rest say "refused".
  if (status != 200) {
    if (route.kind == WebRouteKind::kMethodNotAllowed) {
      res.set_header("Allow", "GET, HEAD");
    }
    Refuse(res, status, status == 404 ? "not found" : "refused");
    return;
  }
  // The token may come from the Authorization header or the query's "token"; anything but kAllowed
  // gets 401.
  if (CheckWebAccess(server.config.token, req.get_header_value("Authorization"), route.token) !=
      WebAccess::kAllowed) {
    res.set_header("WWW-Authenticate", "Bearer realm=\"calvex\"");
    Refuse(res, 401, "access token required");
    return;
  }
  switch (route.kind) {
    case WebRouteKind::kDashboard:
      ServePage(res, DashboardPage());
      return;
    case WebRouteKind::kBlockPage:
      ServePage(res, BlockPage());
      return;
    case WebRouteKind::kHistoryPage:
      ServePage(res, HistoryPage());
      return;
    case WebRouteKind::kBlocks:
      ServeJson(res, BlocksJson(CurrentWebSnapshot()));
      return;
    case WebRouteKind::kBlockSamples:
      ServeJson(res, SamplesJson(server.history->LatestSamples(route.block, route.since_ms)));
      return;
    case WebRouteKind::kRuns:
      ServeJson(res, RunsJson(server.history->ListRuns(route.filter)));
      return;
    case WebRouteKind::kRun:
      if (const std::optional<WebHistory::RunDetail> detail = server.history->Run(route.run)) {
        ServeJson(res, RunJson(*detail));
      } else {
        Refuse(res, 404, "no such run");
      }
      return;
    case WebRouteKind::kRunSamples: {
      const WebHistory::Samples samples = server.history->RunSamples(route.run, route.since_ms);
      if (samples.run) {
        ServeJson(res, SamplesJson(samples));
      } else {
        Refuse(res, 404, "no such run");
      }
      return;
    }
    case WebRouteKind::kRunCsv:
      ServeCsv(server, route.run, res);
      return;
    case WebRouteKind::kRunReport:
      ServeReport(server, req, route.run, res);
      return;
    // The route allows block numbers 1 to 8, but the snapshot holds only present blocks, so an
    // absent block is 404.
    case WebRouteKind::kBlock: {
      const WebSnapshot snapshot = CurrentWebSnapshot();
      for (const WebBlock& block : snapshot.blocks) {
        if (block.number == route.block) {
          ServeJson(res, BlockJson(block));
          return;
        }
      }
      Refuse(res, 404, "no such block");
      return;
    }
    case WebRouteKind::kEvents:
      ServeEvents(server, req, res);
      return;
    // Reached only by kinds that RouteStatus already refused.
    default:
      Refuse(res, 404, "not found");
      return;
  }
}

}  // namespace

// The start rule is checked before the lock. The lock then makes sure two concurrent starts cannot
// both build a server.
WebServerStart StartWebServer(const WebServerConfig& config) {
  switch (WebStartRule(config.port, config.bind, config.token)) {
    case WebStart::kOff:
      return WebServerStart::kOff;
    case WebStart::kNeedsToken:
      return WebServerStart::kNeedsToken;
    case WebStart::kStart:
      break;
  }
  const std::lock_guard lock(ServerMutex());
  if (RunningServer()) {
    return WebServerStart::kRunning;
  }
  auto server = std::make_unique<Server>();
  server->config = config;
  if (server->config.report_tool.empty()) {
    // An empty report tool is resolved once here, not on each report.
    server->config.report_tool = FindReportTool();
  }
  server->history = std::make_unique<WebHistory>(config.history_path);
  Server* raw = server.get();
  httplib::Server& http = server->http;
  // Each queue httplib asks for has kWebWorkers threads (56 + 8), so every allowed stream can hold
  // a worker with eight left for other requests.
  http.new_task_queue = [] { return new WebTaskQueue(kWebWorkers); };
  http.set_payload_max_length(kMaxRequestBody);
  http.set_read_timeout(5, 0);
  http.set_write_timeout(5, 0);
  // An idle keep-alive connection is closed after 2 seconds, and any connection after 50 requests.
  http.set_keep_alive_timeout(2);
  http.set_keep_alive_max_count(50);
  // An answer goes out in several writes (head, body, stream events): without
  // this, each later one waits for the client's delayed acknowledgement.
  http.set_tcp_nodelay(true);
  // Returning Handled for every request means httplib's own routing is never consulted.
  http.set_pre_routing_handler([raw](const httplib::Request& req, httplib::Response& res) {
    Handle(*raw, req, res);
    return httplib::Server::HandlerResponse::Handled;
  });
  // Binding here, before the thread starts, lets a refusal be returned to the caller. The
  // unpublished server is then simply destroyed.
  if (!http.bind_to_port(config.bind, config.port)) {
    return WebServerStart::kCannotBind;
  }
  server->port = config.port;
  // Clears the closed flag left by an earlier stop, so the new server's streams wait again.
  OpenWebSnapshots();
  server->thread = std::thread([raw] {
    raw->http.listen_after_bind();
    raw->listen_done = true;
  });
  // Published under the lock only after binding has succeeded.
  RunningServer() = std::move(server);
  return WebServerStart::kStarted;
}

void StopWebServer() {
  std::unique_ptr<Server> server;
  {
    const std::lock_guard lock(ServerMutex());
    // The server is taken out under the lock and stopped outside it, so WebServerPort and
    // StartWebServer do not wait on the stop.
    server = std::move(RunningServer());
  }
  if (!server) {
    return;
  }
  // Set before the store is closed, so a stream woken by the close sees stopping and ends instead
  // of sending a keep-alive comment.
  server->stopping = true;
  CloseWebSnapshots();
  // A stop that comes before the listening thread has begun to listen
  // finds nothing to stop: ask again until the thread has ended.
  while (!server->listen_done) {
    server->http.stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (server->thread.joinable()) {
    server->thread.join();
  }
}

int WebServerPort() {
  const std::lock_guard lock(ServerMutex());
  return RunningServer() ? RunningServer()->port : 0;
}

std::string WebStartText(WebServerStart start, const WebServerConfig& config) {
  const std::string where = config.bind + " port " + std::to_string(config.port);
  switch (start) {
    case WebServerStart::kNeedsToken:
      return "The web view is not started: " + config.bind +
             " is reachable beyond this computer and WebToken is not set.";
    case WebServerStart::kCannotBind:
      return "The web view is not started: " + where + " cannot be used.";
    case WebServerStart::kRunning:
      return "The web view is already running.";
    default:
      return "";
  }
}

}  // namespace calvex::web
