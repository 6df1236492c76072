/*
 * Tests the web view from the block table to the running server. The snapshot store is filled from
 * blocks 1 and 2 of the table and their status texts, and then read back as JSON. The access
 * rules, the start rule and the request router are checked as tables of inputs and expected
 * answers, with no server running. WebServerTest takes a snapshot before starting the server on a
 * free loopback port, because requests read only the store, and its destructor stops the server
 * again. ResetWebTest, handed to the fixture base, clears the status floor and empties the store.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "frontend/shell/FreshStateTest.h"
#include "frontend/state/BlockTable.h"
#include "frontend/status/MainStatusText.h"
#include "frontend/status/StatusReset.h"
#include "frontend/web/WebAccess.h"
#include "frontend/web/WebJson.h"
#include "frontend/web/WebRoutes.h"
#include "frontend/web/WebServer.h"
#include "frontend/web/WebSnapshot.h"
#include "frontend/web/WebTesting.h"
#include "platform/clock/Clock.h"

namespace calvex::web {
namespace {

using nlohmann::json;

// Emptying the store puts the version back to 0, so each test's first copy is version 1 again; the
// tests below depend on that count.
void ResetWebTest() {
  ResetStatusFloor();
  ResetWebSnapshots();
}

// Block 1 runs a program in calculated mode, block 2 has finished one in
// block mode, block 3 is not there.
class WebSnapshotTest : public calvex::testing::FreshStateTest<ResetWebTest> {
 protected:
  WebSnapshotTest() {
    BlockInfo& one = Block(1);
    one.Present = 1;
    // The byte B5 is the micro sign in Latin-1; the JSON test expects it as the UTF-8 pair C2 B5.
    CopyToField(one.Label, "Bay 1 \xB5L");  // Latin-1 micro sign
    CopyToField(one.ProgramName, "PCR30.PRG");
    CopyToField(one.UserName, "ANNA");
    one.ControlMode = kControlCalculated;
    StatusText& text1 = StatusTexts(1);
    // The register text is the decimal value of both flags together; it makes block 1 "Active" and
    // busy in the JSON.
    CopyToField(text1.StatusRegisterText, std::to_string(kBsrActive | kBsrProgramRunning));
    CopyToField(text1.BlockTempText, "95.03");
    CopyToField(text1.SampleTempText, "94.12");
    CopyToField(text1.LidTempText, "105.20");
    CopyToField(text1.StepText, "Denature");
    CopyToField(text1.StepNumberText, "2");
    // The cycle and the total cycles are joined into "3 of 30" in the snapshot.
    CopyToField(text1.CycleText, "3");
    CopyToField(text1.TotalCyclesText, "30");
    // 754 seconds is 12 minutes and 34 seconds, which the snapshot shows as "00:12:34".
    CopyToField(text1.TimeLeftText, "754");

    BlockInfo& two = Block(2);
    two.Present = 1;
    CopyToField(two.Label, "Bay 2");
    CopyToField(two.ProgramName, "HOLD4.PRG");
    two.ControlMode = kControlBlock;
    // With a register of 0 and a completed end state, block 2 reads "Completed" and is not busy;
    // it has no time-left text, so it shows "00:00:00".
    two.EndState = kEndCompleted;
    StatusText& text2 = StatusTexts(2);
    CopyToField(text2.StatusRegisterText, "0");
    CopyToField(text2.BlockTempText, "4.00");
    CopyToField(text2.SampleTempText, "4.50");
    // An empty lid text must become a null reading, not 0.
    CopyToField(text2.LidTempText, "");
  }
};

TEST_F(WebSnapshotTest, JsonCarriesWhatTheTableHoldsForEveryPresentBlock) {
  // StoreWebBlocks fills the store without a poll tick; this first store moves the version from 0
  // to 1.
  StoreWebBlocks(ReadWebBlocks());
  const json answer = json::parse(BlocksJson(CurrentWebSnapshot()));
  EXPECT_EQ(answer["version"], 1);
  // Block 3 is not present, so only two entries appear.
  ASSERT_EQ(answer["blocks"].size(), 2U);

  const json& one = answer["blocks"][0];
  EXPECT_EQ(one["number"], 1);
  EXPECT_EQ(one["label"], "Bay 1 \xC2\xB5L");
  EXPECT_EQ(one["state"], "Active");
  // The ".PRG" extension is dropped from the program name.
  EXPECT_EQ(one["program"], "PCR30");
  EXPECT_EQ(one["user"], "ANNA");
  EXPECT_EQ(one["step"], "Denature");
  EXPECT_EQ(one["step_number"], "2");
  EXPECT_EQ(one["cycle"], "3 of 30");
  EXPECT_DOUBLE_EQ(one["block_temp"].get<double>(), 95.03);
  EXPECT_DOUBLE_EQ(one["sample_temp"].get<double>(), 94.12);
  EXPECT_DOUBLE_EQ(one["lid_temp"].get<double>(), 105.2);
  EXPECT_EQ(one["time_left"], "00:12:34");
  EXPECT_EQ(one["busy"], true);
  // The status line's words and colour are the main status window's.
  const StatusLine line1 = StatusLineOf(1);
  // Eight chars hold '#', six hex digits and the terminator.
  char colour[8];
  std::snprintf(colour, sizeof colour, "#%02x%02x%02x", line1.colour.red, line1.colour.green,
                line1.colour.blue);
  EXPECT_EQ(one["colour"], colour);
  EXPECT_FALSE(one["status"].get<std::string>().empty());

  const json& two = answer["blocks"][1];
  EXPECT_EQ(two["number"], 2);
  EXPECT_EQ(two["state"], "Completed");
  EXPECT_EQ(two["busy"], false);
  // Block mode shows no sample reading, and a reading the engine did not
  // give is null rather than 0.
  EXPECT_TRUE(two["sample_temp"].is_null());
  EXPECT_TRUE(two["lid_temp"].is_null());
  EXPECT_EQ(two["time_left"], "00:00:00");
}

TEST_F(WebSnapshotTest, TheVersionMovesOnlyWhenTheTableChanged) {
  TakeWebSnapshot();
  // The second copy finds the table unchanged, so the version stays at 1.
  TakeWebSnapshot();
  EXPECT_EQ(CurrentWebSnapshot().version, 1U);
  CopyToField(StatusTexts(1).BlockTempText, "94.99");
  TakeWebSnapshot();
  EXPECT_EQ(CurrentWebSnapshot().version, 2U);
  // ASSERT comes first so that an empty reading stops the test before it is dereferenced.
  ASSERT_TRUE(CurrentWebSnapshot().blocks[0].block_temp);
  EXPECT_DOUBLE_EQ(*CurrentWebSnapshot().blocks[0].block_temp, 94.99);
}

TEST_F(WebSnapshotTest, AWaiterWakesOnAChangeAndOnClosing) {
  TakeWebSnapshot();
  std::optional<WebSnapshot> seen;
  // The waiter passes 1, the version after the first copy, so only the change can wake it. If it
  // starts after the second copy, version 2 already differs and it returns at once. Either order
  // passes, so the test needs no handshake.
  std::thread waiter([&] { seen = WaitForWebSnapshot(1, platform::Clock::kInfinite); });
  CopyToField(StatusTexts(2).BlockTempText, "4.10");
  TakeWebSnapshot();
  waiter.join();
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->version, 2U);

  // The optional starts out holding a value, so EXPECT_FALSE shows that the wait itself returned
  // nothing.
  std::optional<WebSnapshot> after_close{WebSnapshot{}};
  // Seen 2 is the current version, so only closing can end this wait; with no timeout, the join
  // would block if closing failed to wake it.
  std::thread closed([&] { after_close = WaitForWebSnapshot(2, platform::Clock::kInfinite); });
  CloseWebSnapshots();
  closed.join();
  EXPECT_FALSE(after_close);
}

TEST(WebJson, BytesThatAreNoUtf8DoNotEndTheAnswer) {
  WebBlock block;
  block.label = "\xFF\xFE";
  // The bytes FF FE are not UTF-8, yet the answer must still parse and the label must stay a
  // string.
  const json answer = json::parse(BlockJson(block));
  EXPECT_TRUE(answer["label"].is_string());
}

// Only a well-formed IPv4 address in 127/8, "::1" and "localhost" in any case count as loopback; a
// trailing space, an extra part, an octet over 255 or a longer first number are refused.
TEST(WebAccessRule, LoopbackAddresses) {
  const struct {
    const char* bind;
    bool loopback;
  } cases[] = {
      {"127.0.0.1", true},     {"127.1.2.3", true},    {"::1", true},
      {"localhost", true},     {"LocalHost", true},    {"0.0.0.0", false},
      {"192.168.1.10", false}, {"::", false},          {"127.0.0.256", false},
      {"127.0.0", false},      {"127.0.0.1.5", false}, {"127..0.1", false},
      {"127.0.0.1 ", false},   {"", false},            {"1127.0.0.1", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsLoopbackBind(c.bind), c.loopback) << c.bind;
  }
}

// Port 0 is off whatever the bind is; any bind beyond loopback needs a nonempty token.
TEST(WebAccessRule, StartNeedsATokenBeyondLoopback) {
  const struct {
    int port;
    const char* bind;
    const char* token;
    WebStart start;
  } cases[] = {
      {0, "127.0.0.1", "", WebStart::kOff},
      {0, "0.0.0.0", "", WebStart::kOff},
      {8080, "127.0.0.1", "", WebStart::kStart},
      {8080, "127.0.0.1", "t", WebStart::kStart},
      {8080, "0.0.0.0", "", WebStart::kNeedsToken},
      {8080, "192.168.1.10", "", WebStart::kNeedsToken},
      {8080, "0.0.0.0", "secret", WebStart::kStart},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WebStartRule(c.port, c.bind, c.token), c.start) << c.port << " " << c.bind;
  }
}

// With no configured token, everything passes. Otherwise the "Bearer" scheme is matched in any
// case, and spaces around the token are ignored. A matching query token is enough even beside a
// wrong header, and the token itself must match exactly, case included.
TEST(WebAccessRule, RequestsCarryTheConfiguredToken) {
  const struct {
    const char* configured;
    const char* authorization;
    const char* query;
    WebAccess access;
  } cases[] = {
      {"", "", "", WebAccess::kAllowed},  // loopback without a token
      {"", "Bearer anything", "", WebAccess::kAllowed},
      {"secret", "", "", WebAccess::kUnauthorized},
      {"secret", "Bearer secret", "", WebAccess::kAllowed},
      {"secret", "bearer secret", "", WebAccess::kAllowed},
      {"secret", "Bearer  secret ", "", WebAccess::kAllowed},
      {"secret", "", "secret", WebAccess::kAllowed},
      {"secret", "Bearer wrong", "secret", WebAccess::kAllowed},
      {"secret", "Bearer secre", "", WebAccess::kUnauthorized},
      {"secret", "Bearer secrets", "", WebAccess::kUnauthorized},
      {"secret", "Basic secret", "", WebAccess::kUnauthorized},
      {"secret", "secret", "", WebAccess::kUnauthorized},
      {"secret", "Bearer ", "", WebAccess::kUnauthorized},
      {"secret", "", "Secret", WebAccess::kUnauthorized},
      {"secret", "", "secret2", WebAccess::kUnauthorized},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CheckWebAccess(c.configured, c.authorization, c.query), c.access)
        << c.configured << " | " << c.authorization << " | " << c.query;
  }
}

// Blocks 1 to 8 route to a single block, while 0, 9 and 12 are not found. The query token is
// percent-decoded, with '+' read as a space. Dot segments, empty segments and backslashes are
// refused even when percent-encoded. A target too long as a whole is kTooLong, not kBadRequest.
TEST(WebRoutes, TargetsAndTheirRoutes) {
  const struct {
    const char* method;
    std::string target;
    WebRouteKind kind;
    int block;
    const char* token;
  } cases[] = {
      {"GET", "/", WebRouteKind::kDashboard, 0, ""},
      {"GET", "/index.html", WebRouteKind::kDashboard, 0, ""},
      {"HEAD", "/", WebRouteKind::kDashboard, 0, ""},
      {"GET", "/api/blocks", WebRouteKind::kBlocks, 0, ""},
      {"GET", "/api/blocks/", WebRouteKind::kBlocks, 0, ""},
      {"GET", "/api/blocks?token=a%20b", WebRouteKind::kBlocks, 0, "a b"},
      {"GET", "/api/blocks?x=1&token=t+u&y", WebRouteKind::kBlocks, 0, "t u"},
      {"GET", "/api/%62locks", WebRouteKind::kBlocks, 0, ""},
      {"GET", "/api/events", WebRouteKind::kEvents, 0, ""},
      {"GET", "/api/blocks/3", WebRouteKind::kBlock, 3, ""},
      {"GET", "/api/blocks/8", WebRouteKind::kBlock, 8, ""},
      {"GET", "/api/blocks/9", WebRouteKind::kNotFound, 0, ""},
      {"GET", "/api/blocks/0", WebRouteKind::kNotFound, 0, ""},
      {"GET", "/api/blocks/12", WebRouteKind::kNotFound, 0, ""},
      {"GET", "/api", WebRouteKind::kNotFound, 0, ""},
      {"GET", "/history.db", WebRouteKind::kNotFound, 0, ""},
      // The view changes nothing.
      {"POST", "/api/blocks", WebRouteKind::kMethodNotAllowed, 0, ""},
      {"DELETE", "/api/blocks/1", WebRouteKind::kMethodNotAllowed, 0, ""},
      {"PUT", "/", WebRouteKind::kMethodNotAllowed, 0, ""},
      // Nothing climbs out of a folder, however it is spelled.
      {"GET", "/../calvex.ini", WebRouteKind::kBadRequest, 0, ""},
      {"GET", "/api/../../etc/passwd", WebRouteKind::kBadRequest, 0, ""},
      {"GET", "/%2e%2e/calvex.ini", WebRouteKind::kBadRequest, 0, ""},
      {"GET", "/%2E%2E%2Fcalvex.ini", WebRouteKind::kBadRequest, 0, ""},
      {"GET", "/api/./blocks", WebRouteKind::kBadRequest, 0, ""},
      {"GET", "/api//blocks", WebRouteKind::kBadRequest, 0, ""},
      {"GET", "/..%5c..%5cwin.ini", WebRouteKind::kBadRequest, 0, ""},
      {"GET", "/.hidden", WebRouteKind::kBadRequest, 0, ""},
      {"GET", "/a\\b", WebRouteKind::kBadRequest, 0, ""},
      // Malformed targets.
      {"GET", "", WebRouteKind::kBadRequest, 0, ""},
      {"GET", "api/blocks", WebRouteKind::kBadRequest, 0, ""},
      {"GET", "http://host/api/blocks", WebRouteKind::kBadRequest, 0, ""},
      {"GET", "/api/blocks%", WebRouteKind::kBadRequest, 0, ""},
      {"GET", "/api/blocks%4", WebRouteKind::kBadRequest, 0, ""},
      {"GET", "/api/blocks%zz", WebRouteKind::kBadRequest, 0, ""},
      {"GET", "/api/blocks%00", WebRouteKind::kBadRequest, 0, ""},
      {"GET", "/api/blocks?token=%", WebRouteKind::kBadRequest, 0, ""},
      {"GET", "/api/blocks?token=%00", WebRouteKind::kBadRequest, 0, ""},
      {"GET", "/api/blocks#x", WebRouteKind::kBadRequest, 0, ""},
      {"GET", "/api/bl ocks", WebRouteKind::kBadRequest, 0, ""},
      {"GET", "/api/blocks\r\n", WebRouteKind::kBadRequest, 0, ""},
      {"GET", "/" + std::string(kMaxNameChars + 1, 'a'), WebRouteKind::kBadRequest, 0, ""},
      {"GET", "/api/blocks?token=" + std::string(kMaxTargetChars, 'a'), WebRouteKind::kTooLong,
       0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.target);
    const WebRoute route = RouteWebRequest(c.method, c.target);
    EXPECT_EQ(route.kind, c.kind);
    EXPECT_EQ(route.block, c.block);
    // The token is compared only where the target was accepted.
    if (c.kind != WebRouteKind::kBadRequest && c.kind != WebRouteKind::kTooLong) {
      EXPECT_EQ(route.token, c.token);
    }
  }
}

// CheckUrlName decodes escapes before judging. So "%2D" yields '-', while "%2e%2e" and "%2f" are
// refused like their plain forms. Empty names, leading dots, spaces, non-ASCII bytes and a broken
// escape are refused too.
TEST(WebRoutes, NamesStayInsideTheirFolder) {
  const struct {
    const char* segment;
    const char* name;  // nullptr: refused
  } cases[] = {
      {"run-12_A.csv", "run-12_A.csv"},
      {"run%2D1", "run-1"},
      {"..", nullptr},
      {".", nullptr},
      {"%2e%2e", nullptr},
      {"a%2fb", nullptr},
      {"a%5cb", nullptr},
      {"", nullptr},
      {".profile", nullptr},
      {"a b", nullptr},
      {"a%20b", nullptr},
      {"\xC3\xA9", nullptr},
      {"a%", nullptr},
  };
  for (const auto& c : cases) {
    const std::optional<std::string> name = CheckUrlName(c.segment);
    if (c.name == nullptr) {
      EXPECT_FALSE(name) << c.segment;
    } else {
      EXPECT_EQ(name.value_or("<refused>"), c.name) << c.segment;
    }
  }
}

// ---- The server on a loopback port ----

// Sends text as it is and gives the status of the answer's first line (0
// when there was none).
int RawStatus(int port, const std::string& text) {
  // A bare socket sends the request bytes unchanged, including malformed ones that an HTTP client
  // would not produce.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The receive timeout turns a server that never answers into status 0 after ten seconds, instead
  // of a blocked test.
  timeval timeout{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return 0;
  }
  ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
  // 64 zeroed bytes hold the status line; one byte is held back so sscanf always sees a
  // terminator.
  char reply[64] = {};
  const ssize_t got = ::recv(fd, reply, sizeof reply - 1, 0);
  ::close(fd);
  int status = 0;
  // The pattern skips the minor version and reads the code, so "HTTP/1.1 404 Not Found" gives 404;
  // a reply that does not match gives 0.
  if (got > 0 && std::sscanf(reply, "HTTP/1.%*d %d", &status) != 1) {
    status = 0;
  }
  return status;
}

class WebServerTest : public WebSnapshotTest {
 protected:
  // The snapshot is taken before the server starts, so the first request already sees both blocks
  // at version 1.
  void Start(const std::string& token = "") {
    config_.port = web::testing::FreeLoopbackPort();
    config_.token = token;
    TakeWebSnapshot();
    ASSERT_EQ(StartWebServer(config_), WebServerStart::kStarted);
  }
  // The destructor stops the server even when an ASSERT ended the test early.
  ~WebServerTest() override { StopWebServer(); }

  httplib::Client Client() {
    httplib::Client client("127.0.0.1", config_.port);
    client.set_read_timeout(10, 0);
    return client;
  }

  WebServerConfig config_;
};

// Block 3 routes but is absent from the store, so it answers 404; the dashboard page must contain
// "EventSource", the browser's reader for the event stream.
TEST_F(WebServerTest, ServesTheBlocksAndTheDashboard) {
  Start();
  httplib::Client client = Client();
  const httplib::Result blocks = client.Get("/api/blocks");
  ASSERT_TRUE(blocks);
  EXPECT_EQ(blocks->status, 200);
  EXPECT_EQ(json::parse(blocks->body)["blocks"][0]["label"], "Bay 1 \xC2\xB5L");
  const httplib::Result one = client.Get("/api/blocks/2");
  ASSERT_TRUE(one);
  EXPECT_EQ(json::parse(one->body)["number"], 2);
  const httplib::Result absent = client.Get("/api/blocks/3");
  ASSERT_TRUE(absent);
  EXPECT_EQ(absent->status, 404);
  const httplib::Result page = client.Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("EventSource"), std::string::npos);
}

// A body on a GET gives 413, a 2000-char target 414, and a 20000-byte header 400. The last request
// shows that none of these stopped the server.
TEST_F(WebServerTest, RefusesWhatItDoesNotServe) {
  Start();
  const struct {
    std::string request;
    int status;
  } cases[] = {
      {"GET /../calvex.ini HTTP/1.1\r\nHost: x\r\n\r\n", 400},
      {"GET /%2e%2e/%2e%2e/etc/passwd HTTP/1.1\r\nHost: x\r\n\r\n", 400},
      {"GET /api/blocks/%2e%2e HTTP/1.1\r\nHost: x\r\n\r\n", 400},
      {"GET /nothing HTTP/1.1\r\nHost: x\r\n\r\n", 404},
      {"POST /api/blocks HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n", 405},
      {"DELETE /api/blocks/1 HTTP/1.1\r\nHost: x\r\n\r\n", 405},
      {"GET /api/blocks HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello", 413},
      {"GET /api/blocks?token=" + std::string(2000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n", 414},
      {"GET /api/blocks HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(20000, 'b') + "\r\n\r\n",
       400},
      {"GARBAGE\r\n\r\n", 400},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RawStatus(config_.port, c.request), c.status) << c.request.substr(0, 60);
  }
  // Still serving after all of them.
  EXPECT_EQ(RawStatus(config_.port, "GET /api/blocks HTTP/1.1\r\nHost: x\r\n\r\n"), 200);
}

// The event stream asks for the token just as the block routes do.
TEST_F(WebServerTest, AConfiguredTokenIsAskedOfEveryRequest) {
  Start("s3cret");
  httplib::Client client = Client();
  const httplib::Result bare = client.Get("/api/blocks");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->status, 401);
  const httplib::Result events = client.Get("/api/events");
  ASSERT_TRUE(events);
  EXPECT_EQ(events->status, 401);
  const httplib::Result in_query = client.Get("/api/blocks?token=s3cret");
  ASSERT_TRUE(in_query);
  EXPECT_EQ(in_query->status, 200);
  const httplib::Result in_header =
      client.Get("/api/blocks", httplib::Headers{{"Authorization", "Bearer s3cret"}});
  ASSERT_TRUE(in_header);
  EXPECT_EQ(in_header->status, 200);
}

// The callback returns true to keep reading. The first event counts as whole once a blank line
// follows "data: ", and first_seen makes sure the promise is set only once. The stream ends when
// the event with id 2 has arrived complete.
TEST_F(WebServerTest, TheEventStreamSendsTheBlocksAndThenEachChange) {
  Start();
  std::string received;
  std::promise<void> first_event;
  bool first_seen = false;
  std::thread reader([&] {
    httplib::Client client = Client();
    client.Get("/api/events", [&](const char* data, std::size_t length) {
      received.append(data, length);
      if (!first_seen && received.find("\n\n", received.find("data: ")) != std::string::npos) {
        first_seen = true;
        first_event.set_value();
      }
      // Read on until the change has come whole.
      const std::size_t change = received.find("id: 2\n");
      return change == std::string::npos || received.find("\n\n", change) == std::string::npos;
    });
  });
  ASSERT_EQ(first_event.get_future().wait_for(std::chrono::seconds(10)),
            std::future_status::ready);
  EXPECT_NE(received.find("id: 1\n"), std::string::npos) << received;
  // The change is made only after the first event has arrived, so it must come as a second event
  // with id 2.
  CopyToField(StatusTexts(1).BlockTempText, "72.00");
  TakeWebSnapshot();
  reader.join();
  // The JSON writes the reading 72.00 as 72.0.
  EXPECT_NE(received.find("\"block_temp\":72.0"), std::string::npos) << received;
}

TEST_F(WebServerTest, StartsOnlyOnceAndStopsWithStreamsOpen) {
  Start();
  // A second start while the server runs reports kRunning rather than opening another server.
  EXPECT_EQ(StartWebServer(config_), WebServerStart::kRunning);
  std::thread reader([&] {
    httplib::Client client = Client();
    client.Get("/api/events", [](const char*, std::size_t) { return true; });
  });
  // The stream is open once the server counts it; stop ends it.
  httplib::Client client = Client();
  // The answered request shows the server is serving; StopWebServer must then end the open stream,
  // or the join would never return.
  ASSERT_TRUE(client.Get("/api/blocks"));
  StopWebServer();
  reader.join();
  // After stopping, the port reads 0.
  EXPECT_EQ(WebServerPort(), 0);
}

// A bind beyond loopback without a token opens no socket, so the port stays 0, and the start text
// gives the reason.
TEST(WebServerStartRule, BeyondLoopbackWithoutATokenNothingIsOpened) {
  WebServerConfig config;
  config.port = web::testing::FreeLoopbackPort();
  config.bind = "0.0.0.0";
  EXPECT_EQ(StartWebServer(config), WebServerStart::kNeedsToken);
  EXPECT_EQ(WebServerPort(), 0);
  EXPECT_FALSE(WebStartText(WebServerStart::kNeedsToken, config).empty());
}

}  // namespace
}  // namespace calvex::web
