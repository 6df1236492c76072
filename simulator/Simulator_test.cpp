#include "simulator/Simulator.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock/TestClock.h"
#include "simulator/SimControlClient.h"

namespace {

// Real time a reply may take on a loaded machine: a watchdog, not a pause.
constexpr int kReplyWatchdogMs = 5000;

// The far end of a link, as the front end opens it: the slave terminal
// behind the configured path, raw, every line sent ended by CR LF.
class PtyClient {
 public:
  explicit PtyClient(const std::string& path) {
    fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ >= 0) {
      termios settings{};
      tcgetattr(fd_, &settings);
      cfmakeraw(&settings);
      tcsetattr(fd_, TCSANOW, &settings);
    }
  }
  ~PtyClient() { Close(); }
  PtyClient(const PtyClient&) = delete;
  PtyClient& operator=(const PtyClient&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  void Close() {
    if (fd_ >= 0) {
      close(fd_);
      fd_ = -1;
    }
  }

  void SendRaw(const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t count = write(fd_, bytes.data() + sent, bytes.size() - sent);
      if (count > 0) {
        sent += static_cast<std::size_t>(count);
      } else {
        pollfd entry{fd_, POLLOUT, 0};
        poll(&entry, 1, 100);
      }
    }
  }
  void Send(const std::string& line) { SendRaw(line + "\r\n"); }

  // The next reply line without its CR LF; "<none>" when nothing came in time.
  std::string ReadLine() {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kReplyWatchdogMs);
    while (true) {
      const std::size_t end = pending_.find("\r\n");
      if (end != std::string::npos) {
        std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 2);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        return "<none>";
      }
      pollfd entry{fd_, POLLIN, 0};
      if (poll(&entry, 1, static_cast<int>(left.count())) <= 0) {
        continue;
      }
      char buffer[512];
      const ssize_t count = read(fd_, buffer, sizeof(buffer));
      if (count > 0) {
        pending_.append(buffer, static_cast<std::size_t>(count));
      }
    }
  }

  // The next count bytes as they came, line ends included; what came so far
  // when the watchdog ran out.
  std::string ReadBytes(std::size_t count) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kReplyWatchdogMs);
    while (pending_.size() < count && std::chrono::steady_clock::now() < deadline) {
      pollfd entry{fd_, POLLIN, 0};
      if (poll(&entry, 1, 10) <= 0) {
        continue;
      }
      char buffer[512];
      const ssize_t got = read(fd_, buffer, sizeof(buffer));
      if (got > 0) {
        pending_.append(buffer, static_cast<std::size_t>(got));
      }
    }
    std::string bytes = pending_.substr(0, count);
    pending_.erase(0, bytes.size());
    return bytes;
  }

  std::string Exchange(const std::string& line) {
    Send(line);
    return ReadLine();
  }

  // Waits until everything sent before has been carried out: commands
  // without an answer are followed by a question, whose answer comes after.
  void Sync() { EXPECT_NE(Exchange("BSR?"), "<none>"); }

  // The unit text as the front end sends it: "UNITn\r", to which the link's
  // delimited format adds its own CR LF.
  void SelectUnit(int unit) { Send("UNIT" + std::to_string(unit) + "\r"); }

 private:
  int fd_ = -1;
  std::string pending_;
};

std::vector<std::string> Fields(const std::string& reply) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = reply.find(';', start);
    fields.push_back(reply.substr(start, end - start));
    if (end == std::string::npos) {
      return fields;
    }
    start = end + 1;
  }
}

// The "key=value" lines of a state answer.
std::map<std::string, std::string> StateLines(const std::string& answer) {
  std::map<std::string, std::string> values;
  std::istringstream lines(answer);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t equals = line.find('=');
    if (equals != std::string::npos) {
      values[line.substr(0, equals)] = line.substr(equals + 1);
    }
  }
  return values;
}

class SimulatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/engine-sim-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    if (simulator_) {
      simulator_->Stop();
    }
    std::error_code error;
    std::filesystem::remove_all(dir_, error);
  }

  // Starts the simulator on the standard set of links: a shared line with a
  // gradient engine (1), a two-block engine (3) and an engine with a probe
  // (4); a port with engine 2; a USB entry with engine 5. The links take no
  // wire time unless baud says otherwise, so that a test moves the clock
  // only for the model; the wire's time has a test of its own.
  void Start(double speed = 1.0, unsigned baud = 0) {
    const std::string wire = "baud = " + std::to_string(baud) + "\n";
    const std::string text =
        "[simulator]\ncontrol = " + Control() +
        "\n"
        "[link]\nkind = multidrop\npath = " +
        Bus() + "\n" + wire +
        "[engine]\nunit = 1\ntype = 27\nmodel = ZRV-200\nposition = A\nsoftware = 3.2K\n"
        "serial = 501\ngradient = yes\nvessels = Plate, Tubes, Thin\nvolume = 25\n"
        "[engine]\nunit = 3\nblocks = 2\ntype = 105\nmodel = ZRV-220\nposition = C\n"
        "serial = 503\n"
        "[engine]\nunit = 4\ntype = 24\nserial = 504\nprobe = yes\nvessels = Mass\n"
        "volume = 9\nminvol = 5\nmaxvol = 13\nlidtype = 1\n"
        "[link]\nkind = port\npath = " +
        Port() + "\n" + wire +
        "[engine]\nunit = 2\nserial = 502\nlid = none\n"
        "[link]\nkind = usb\npath = " +
        Usb() + "\n" + wire +
        "[engine]\nunit = 5\nserial = 505\nposition = B\n";
    SimConfig config;
    std::string message;
    ASSERT_TRUE(SimConfig::Parse(text, &config, &message)) << message;
    config.speed = speed;
    simulator_ = std::make_unique<Simulator>(config);
    ASSERT_TRUE(simulator_->Start(&message)) << message;
  }

  std::string Bus() const { return dir_ + "/COM1"; }
  std::string Port() const { return dir_ + "/COM2"; }
  std::string Usb() const { return dir_ + "/usb/engine5"; }
  std::string Control() const { return dir_ + "/control.sock"; }

  // A control command through the socket, as engine-sim --ctl sends it.
  std::string Ctl(const std::string& command) {
    std::string answer;
    EXPECT_TRUE(SimControlClient::Request(Control(), command, &answer)) << answer;
    return answer;
  }

  // Waits (bounded, real time) until the simulator's thread makes pred true.
  bool AwaitSimulator(const std::function<bool()>& pred) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
      {
        auto lock = simulator_->Lock();
        if (pred()) {
          return true;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  // Downloads a program as the front end does: name, METHOD, steps, END.
  static void Download(PtyClient& client, const std::string& name,
                       const std::vector<std::string>& lines) {
    client.Send("PROGRAM \"" + name + "\"");
    for (const std::string& line : lines) {
      client.Send(line);
    }
    client.Send("END");
  }

  platform::TestClock clock_;
  platform::ScopedClock scope_{clock_};
  std::string dir_;
  std::unique_ptr<Simulator> simulator_;
};

TEST_F(SimulatorTest, AnswersIdentificationAndDiscovery) {
  Start();
  PtyClient client(Bus());
  ASSERT_TRUE(client.IsOpen());
  struct Case {
    int unit;
    const char* query;
    const char* reply;
  };
  const Case cases[] = {
      {1, "*IDN?", "DI ZIDOZERI,ZRV-200,A-501,3.2K"},
      {1, "BLOCKTEMP?", "22.00"},
      {1, "BLOCKCOUNT?", "1"},
      {1, "BLOCKCOUNTOLD?", "1"},
      {1, "ALPHAID?", "27"},
      {1, "SOFTWARE?", "3.2K"},
      {1, "SERNUM?", "501"},
      {1, "LID?", "CLOSED"},
      {1, "LIDTYPE?", "0"},
      {1, "VESSELS?", "3,\"Plate\",\"Tubes\",\"Thin\""},
      {1, "Volume?", "25"},
      {1, "MINVOL?", "10"},
      {1, "MAXVOL?", "100"},
      {1, "BSR?", "0"},
      {1, "GRADCALC? 27,55,65", "27,7500,7591,7682,7773,7864,7955,8045,8136,8227,8318,8409,8500"},
      {1, "ERRORLOG?", "No error log"},
      {1, "TALLY?", "No tallies"},
      {1, "PROGRAM? \"NONE\"", ""},
      {3, "*IDN?", "DI ZIDOZERI,ZRV-220,C-503,3.2K"},
      {3, "BLOCKCOUNT?", "2"},
      {3, "ALPHAID?", "105"},
      {3, "LID?", "CLOSED"},
      {4, "PROBETEMP?", "22.00"},
      {4, "VESSELS?", "1,\"Mass\""},
      {4, "Volume?", "9.00"},
      {4, "LIDTYPE?", "1"},
      {4, "HOTLID \"TRACKING\", 10, 30", "TRACKING,10.0,30.0"},
  };
  for (const Case& c : cases) {
    client.SelectUnit(c.unit);
    EXPECT_EQ(client.Exchange(c.query), c.reply) << "unit " << c.unit << ": " << c.query;
  }
  // A probe reads -99.90 where none is fitted; the two-block engine labels
  // its blocks, and "BLOCK A;STATUS?" selects and asks on one line.
  client.SelectUnit(1);
  EXPECT_EQ(Fields(client.Exchange("STATUS?"))[2], "-99.90");
  client.SelectUnit(3);
  EXPECT_EQ(Fields(client.Exchange("BLOCK B;STATUS?"))[0], "3B");
  EXPECT_EQ(Fields(client.Exchange("BLOCK A;STATUS?"))[0], "3A");
  client.SelectUnit(4);
  const std::vector<std::string> status = Fields(client.Exchange("STATUS?"));
  ASSERT_EQ(status.size(), 25u);
  EXPECT_EQ(status[0], "4");
  EXPECT_EQ(status[2], "22.00");
  EXPECT_EQ(status[6], "IDLE");
  EXPECT_EQ(status[13], "0");
  EXPECT_EQ(status[24], "0:");
}

TEST_F(SimulatorTest, OnlyTheSelectedUnitAnswersOnASharedLine) {
  Start();
  PtyClient client(Bus());
  ASSERT_TRUE(client.IsOpen());
  // Nobody is addressed yet, so the first question stays unanswered; the
  // first line that comes back is the answer of the unit selected after it.
  client.Send("SERNUM?");
  client.SelectUnit(3);
  EXPECT_EQ(client.Exchange("SERNUM?"), "503");
  // A unit that is not on the line silences the line.
  client.SelectUnit(7);
  client.Send("SERNUM?");
  client.Send("UNIT 1");
  EXPECT_EQ(client.Exchange("SERNUM?"), "501");
  // Commands go to the selected unit only.
  client.Send("INCUBATE 37.0");
  client.SelectUnit(4);
  EXPECT_EQ(client.Exchange("BSR?"), "0");
  client.SelectUnit(1);
  EXPECT_EQ(client.Exchange("BSR?"), "80");
  client.Send("CANCEL");
  EXPECT_EQ(client.Exchange("BSR?"), "0");
}

TEST_F(SimulatorTest, PortAndUsbLinksAddressTheirOneEngine) {
  Start();
  PtyClient port(Port());
  ASSERT_TRUE(port.IsOpen());
  EXPECT_EQ(port.Exchange("SERNUM?"), "502");
  EXPECT_EQ(port.Exchange("LID?"), "NONE");
  port.SelectUnit(1);  // another unit: the engine falls silent
  port.Send("SERNUM?");
  port.SelectUnit(2);
  EXPECT_EQ(port.Exchange("SERNUM?"), "502");

  PtyClient usb(Usb());
  ASSERT_TRUE(usb.IsOpen());
  usb.SelectUnit(3);  // a USB entry is one engine; unit texts mean nothing
  EXPECT_EQ(usb.Exchange("*IDN?"), "DI ZIDOZERI,ZRV-200,B-505,3.2K");
}

TEST_F(SimulatorTest, GarbageNeitherCrashesNorStallsTheEngine) {
  Start();
  PtyClient client(Bus());
  ASSERT_TRUE(client.IsOpen());
  client.SelectUnit(1);
  std::string junk;
  for (int i = 0; i < 4096; ++i) {
    junk.push_back(static_cast<char>((i * 7919) % 256));
  }
  client.SendRaw(junk);
  client.Send(std::string(5000, 'A'));  // far over the longest line
  const char* nonsense[] = {
      "FOO?",
      "FOO BAR,BAZ",
      "?",
      ";;;;",
      "\"\"\"",
      "RUN",
      "RUN \"MISSING\"",
      "INCUBATE hot",
      "INCUBATE 500",
      "GOTO 1, 2",
      "END",
      "BLOCK C",
      "UNIT99",
      "UNIT0",
      "VOLUME -1",
      "GRADCALC? 1,2",
      "VESSEL \"Cup\"",
      "LIDTYPE9",
      "*RST",
      "PAUSE",
      "TEMP 50.0, 10;",
      "BEEP",
      "PROGRAM",
      "RESUME;PROCEED",
      "CANCEL",
  };
  for (const char* line : nonsense) {
    client.Send(line);
  }
  client.SelectUnit(1);
  EXPECT_EQ(client.Exchange("SERNUM?"), "501");
  EXPECT_EQ(client.Exchange("BSR?"), "0");
  EXPECT_EQ(client.Exchange("Volume?"), "25");
  EXPECT_EQ(client.Exchange("LIDTYPE?"), "0");
}

TEST_F(SimulatorTest, ProgramRunsThroughItsStatusTransitions) {
  Start();
  PtyClient client(Bus());
  ASSERT_TRUE(client.IsOpen());
  client.SelectUnit(1);
  Download(client, "SHORT", {"METHOD BLOCK", "TEMP 40.0, 30;", "TEMP 30.0, 20;"});
  EXPECT_EQ(client.Exchange("PROGRAM? \"short\""), "\"SHORT\",BLOCK,2");
  client.Send("RUN \"SHORT\", TEST, ON");
  std::vector<std::string> status = Fields(client.Exchange("STATUS?"));
  EXPECT_EQ(status[13], "96");  // active, program running
  EXPECT_EQ(status[6], "TEMP 40.0, 30");
  EXPECT_EQ(status[9], "1");

  clock_.Advance(20000);  // heated up, holding
  status = Fields(client.Exchange("STATUS?"));
  EXPECT_EQ(status[1], "40.00");
  EXPECT_EQ(status[10], "20.0");
  const int hold_left = std::stoi(status[11]);
  EXPECT_LT(hold_left, 30);

  client.Send("PAUSE");
  EXPECT_EQ(client.Exchange("BSR?"), "98");
  clock_.Advance(60000);
  status = Fields(client.Exchange("STATUS?"));
  EXPECT_EQ(status[13], "98");
  EXPECT_EQ(std::stoi(status[11]), hold_left);  // the hold does not count while paused

  client.Send("RESUME");
  EXPECT_EQ(client.Exchange("BSR?"), "96");
  clock_.Advance(static_cast<std::uint64_t>(hold_left) * 1000 + 1000);
  status = Fields(client.Exchange("STATUS?"));
  EXPECT_EQ(status[9], "2");
  EXPECT_EQ(status[6], "TEMP 30.0, 20");

  clock_.Advance(60000);
  status = Fields(client.Exchange("STATUS?"));
  EXPECT_EQ(status[13], "0");
  EXPECT_EQ(status[6], "IDLE");
  EXPECT_EQ(status[23], "3");   // two beeps, once
  EXPECT_EQ(status[24], "0:");  // ended without condition
  EXPECT_EQ(Fields(client.Exchange("STATUS?"))[23], "0");
  EXPECT_EQ(client.Exchange("TALLY?"), "Runs 1;Completed 1;Canceled 0;Loops 0;Lid moves 0");
}

TEST_F(SimulatorTest, LoopWithIncAndExtAndCancel) {
  Start();
  PtyClient client(Bus());
  ASSERT_TRUE(client.IsOpen());
  client.SelectUnit(1);
  Download(client, "LOOP",
           {"METHOD BLOCK", "TEMP 30.0, 10;INC 2.0;EXT 5;", "GOTO 1, 3;", "TEMP 22.0, 0;"});
  client.Send("RUN \"LOOP\", TEST, OFF");
  std::vector<std::string> texts;
  for (int i = 0; i < 200; ++i) {
    const std::vector<std::string> status = Fields(client.Exchange("STATUS?"));
    const std::string seen = status[6] + " " + status[8] + "/" + status[7];
    if (texts.empty() || texts.back() != seen) {
      texts.push_back(seen);
    }
    if (status[13] == "112") {  // holding without end
      break;
    }
    clock_.Advance(1000);
  }
  const std::vector<std::string> expected = {"TEMP 30.0, 10 1/4", "TEMP 32.0, 15 2/4",
                                             "TEMP 34.0, 20 3/4", "TEMP 36.0, 25 4/4",
                                             "TEMP 22.0, 0 1/1"};
  EXPECT_EQ(texts, expected);
  client.Send("CANCEL");
  const std::vector<std::string> status = Fields(client.Exchange("STATUS?"));
  EXPECT_EQ(status[13], "0");
  EXPECT_EQ(status[23], "0");  // no beep for a canceled run
}

TEST_F(SimulatorTest, IncubateHotUsesTheLidSettings) {
  Start();
  PtyClient client(Bus());
  ASSERT_TRUE(client.IsOpen());
  client.SelectUnit(3);
  EXPECT_EQ(client.Exchange("HOTLID \"CONSTANT\", 100.0, 30.0;"), "CONSTANT,100.0,30.0");
  client.Send("BLOCK B");
  client.Send("INCUBATEHOT 50.0");
  client.Sync();
  clock_.Advance(600000);
  std::vector<std::string> status = Fields(client.Exchange("BLOCK B;STATUS?"));
  EXPECT_EQ(status[13], "80");
  EXPECT_EQ(status[6], "INCUBATE 50.0");
  EXPECT_EQ(status[1], "50.00");
  EXPECT_EQ(status[4], "100.00");
  EXPECT_EQ(status[12], "0");
  // Block A is a block of its own and stays idle.
  EXPECT_EQ(Fields(client.Exchange("BLOCK A;STATUS?"))[13], "0");
  client.Send("BLOCK B;CANCEL");
  EXPECT_EQ(client.Exchange("BSR?"), "0");

  // An engine without a lid has nothing to heat.
  PtyClient port(Port());
  ASSERT_TRUE(port.IsOpen());
  EXPECT_EQ(port.Exchange("HOTLID \"CONSTANT\", 100.0, 30.0"), "CONSTANT,100.0,30.0");
  port.Send("INCUBATEHOT 50.0");
  port.Sync();
  clock_.Advance(600000);
  status = Fields(port.Exchange("STATUS?"));
  EXPECT_EQ(status[1], "50.00");
  EXPECT_EQ(status[4], "22.00");
}

TEST_F(SimulatorTest, RunGoesOnWhileTheFarSideIsAway) {
  Start();
  {
    PtyClient client(Bus());
    ASSERT_TRUE(client.IsOpen());
    client.SelectUnit(1);
    Download(client, "LONG", {"METHOD BLOCK", "TEMP 50.0, 3600;"});
    client.Send("RUN \"LONG\", TEST, OFF");
    EXPECT_EQ(client.Exchange("BSR?"), "96");
    // Dies with a question unanswered: its reply must not reach the next
    // program that opens the line.
    client.Send("*IDN?");
    client.Send("*IDN?");
  }
  clock_.Advance(120000);
  // A front end restarts after seconds; here the next client waits until
  // the simulator has seen the close.
  ASSERT_TRUE(AwaitSimulator([this] { return simulator_->Link(0)->HungUp(); }));
  PtyClient again(Bus());
  ASSERT_TRUE(again.IsOpen());
  again.SelectUnit(1);
  EXPECT_EQ(again.Exchange("SERNUM?"), "501");
  const std::vector<std::string> status = Fields(again.Exchange("STATUS?"));
  EXPECT_EQ(status[13], "96");
  EXPECT_EQ(status[1], "50.00");
  EXPECT_EQ(status[10], "120.0");
}

TEST_F(SimulatorTest, SpeedFactorRunsTimeFaster) {
  Start(10.0);
  PtyClient client(Bus());
  ASSERT_TRUE(client.IsOpen());
  client.SelectUnit(1);
  client.Send("INCUBATE 30.0");
  client.Sync();
  clock_.Advance(1500);
  EXPECT_EQ(Fields(client.Exchange("STATUS?"))[10], "15.0");
}

TEST_F(SimulatorTest, ControlSilencesGarblesAndCutsAnswers) {
  Start();
  PtyClient client(Bus());
  ASSERT_TRUE(client.IsOpen());
  EXPECT_EQ(Ctl("silent 1 on"), "OK");
  client.SelectUnit(1);
  client.Send("INCUBATE 30.0");  // a silent engine still carries out commands
  client.Send("SERNUM?");
  client.SelectUnit(3);
  EXPECT_EQ(client.Exchange("SERNUM?"), "503");
  EXPECT_EQ(Ctl("silent 1/1 off"), "OK");
  client.SelectUnit(1);
  EXPECT_EQ(client.Exchange("BSR?"), "80");

  EXPECT_EQ(Ctl("garbage 1 on"), "OK");
  const std::string garbled = client.Exchange("*IDN?");
  EXPECT_EQ(garbled.size(), std::string("DI ZIDOZERI,ZRV-200,A-501,3.2K").size());
  EXPECT_NE(garbled.rfind("DI ZIDOZERI", 0), 0u);
  EXPECT_EQ(Ctl("clear 1"), "OK");
  EXPECT_EQ(client.Exchange("SERNUM?"), "501");

  // A cut answer loses its end, line end included: the next answer runs on.
  EXPECT_EQ(Ctl("cut 1 5"), "OK");
  client.Send("*IDN?");
  EXPECT_EQ(Ctl("cut 1 0"), "OK");
  EXPECT_EQ(client.Exchange("SERNUM?"), "DI ZI501");
}

TEST_F(SimulatorTest, ControlHoldsBackSlowAnswers) {
  Start();
  PtyClient client(Bus());
  ASSERT_TRUE(client.IsOpen());
  EXPECT_EQ(Ctl("slow 3 400"), "OK");
  client.SelectUnit(3);
  client.Send("SERNUM?");
  ASSERT_TRUE(
      AwaitSimulator([this] { return simulator_->Link(0)->NextDueMs() == clock_.NowMs() + 400; }));
  clock_.Advance(400);
  EXPECT_EQ(client.ReadLine(), "503");
}

// The state tells when each block's last status answer started to leave:
// the other block's and other answers leave it alone, and a slow engine's
// answer is stamped when it starts, not when it was asked.
TEST_F(SimulatorTest, StateTellsWhenTheLastStatusAnswerLeft) {
  Start();
  PtyClient client(Bus());
  ASSERT_TRUE(client.IsOpen());
  client.SelectUnit(3);
  std::map<std::string, std::string> state = StateLines(Ctl("state 3"));
  EXPECT_EQ(state["A.status_ms"], "0");
  EXPECT_EQ(state["B.status_ms"], "0");

  clock_.Advance(1000);
  const std::uint64_t asked_ms = clock_.NowMs();
  ASSERT_FALSE(client.Exchange("BLOCK B;STATUS?").empty());
  ASSERT_FALSE(client.Exchange("SERNUM?").empty());
  state = StateLines(Ctl("state 3"));
  EXPECT_EQ(state["A.status_ms"], "0");
  EXPECT_EQ(state["B.status_ms"], std::to_string(asked_ms));

  EXPECT_EQ(Ctl("slow 3 400"), "OK");
  client.Send("BLOCK A;STATUS?");
  ASSERT_TRUE(AwaitSimulator(
      [this] { return simulator_->Link(0)->NextDueMs() == clock_.NowMs() + 400; }));
  clock_.Advance(400);
  EXPECT_FALSE(client.ReadLine().empty());
  state = StateLines(Ctl("state 3"));
  EXPECT_EQ(state["A.status_ms"], std::to_string(asked_ms + 400));
  EXPECT_EQ(state["B.status_ms"], std::to_string(asked_ms));
}

// At 9600 baud a byte takes 10 / 9600 s. Of "UNIT3\r\r\n" and "SERNUM?\r\n",
// written at once, the question's CR arrives at 16.667 ms; its answer
// "503\r\n" leaves from then, one byte every 1.042 ms (the first at 17.708,
// the last at 21.875 ms). A slow engine's delay comes on top.
TEST_F(SimulatorTest, PacedLinkTakesTheWireTimeBothWays) {
  Start(1.0, 9600);
  PtyClient client(Bus());
  ASSERT_TRUE(client.IsOpen());
  const auto next_due_is = [this](std::uint64_t ms) {
    return AwaitSimulator([this, ms] { return simulator_->Link(0)->NextDueMs() == ms; });
  };
  client.SendRaw("UNIT3\r\r\nSERNUM?\r\n");
  ASSERT_TRUE(next_due_is(2));  // the first byte of the question
  clock_.AdvanceTo(16);
  ASSERT_TRUE(next_due_is(17));  // its CR
  clock_.AdvanceTo(17);
  ASSERT_TRUE(next_due_is(18));  // carried out; the answer's first byte
  clock_.AdvanceTo(19);
  EXPECT_EQ(client.ReadBytes(2), "50");  // the answer trickles in
  ASSERT_TRUE(next_due_is(20));
  clock_.AdvanceTo(22);
  EXPECT_EQ(client.ReadLine(), "3");

  EXPECT_EQ(Ctl("slow 3 400"), "OK");
  client.Send("SERNUM?");  // its CR arrives at 30.333 ms, its LF at 31.375
  ASSERT_TRUE(next_due_is(24));
  clock_.AdvanceTo(32);
  ASSERT_TRUE(next_due_is(432));  // 400 ms later, plus one byte's time
  clock_.AdvanceTo(436);
  EXPECT_EQ(client.ReadLine(), "503");
}

// A command written just before the far side closes its end is on the wire
// and is carried out, although its bytes would still have been arriving.
TEST_F(SimulatorTest, ACommandSentJustBeforeTheLineClosesIsCarriedOut) {
  Start(1.0, 9600);
  {
    PtyClient client(Bus());
    ASSERT_TRUE(client.IsOpen());
    client.SelectUnit(4);
    client.Send("INCUBATE 37.0");
  }
  ASSERT_TRUE(AwaitSimulator([this] { return simulator_->Link(0)->HungUp(); }));
  EXPECT_NE(Ctl("state 4").find("\ncontrols=INCUBATE\n"), std::string::npos) << Ctl("state 4");
}

TEST_F(SimulatorTest, ControlRaisesFaultsAndCodes) {
  Start();
  PtyClient client(Bus());
  ASSERT_TRUE(client.IsOpen());
  client.SelectUnit(3);
  Download(client, "SHORT", {"METHOD BLOCK", "TEMP 25.0, 5;"});
  client.Send("BLOCK B;RUN \"SHORT\", TEST, OFF");
  client.Sync();
  EXPECT_EQ(Ctl("fault 3B on"), "OK");
  EXPECT_EQ(Ctl("alarm 3B 12"), "OK");
  EXPECT_EQ(Ctl("endcodes 3B 8 26"), "OK");
  std::vector<std::string> status = Fields(client.Exchange("BLOCK B;STATUS?"));
  EXPECT_EQ(status[13], "224");  // active, running, fault
  EXPECT_EQ(status[24], "12:");
  EXPECT_EQ(Fields(client.Exchange("BLOCK A;STATUS?"))[13], "0");
  client.Send("BLOCK A;CANCEL");
  client.Sync();
  EXPECT_NE(Ctl("state 3").find("\ncontrols=RUN B,CANCEL A\n"), std::string::npos);
  EXPECT_EQ(Ctl("fault 3B off"), "OK");
  clock_.Advance(60000);
  status = Fields(client.Exchange("BLOCK B;STATUS?"));
  EXPECT_EQ(status[13], "0");
  EXPECT_EQ(status[24], "12:8:26:");
  EXPECT_EQ(status[23], "3");
  const std::string log = client.Exchange("ERRORLOG?");
  EXPECT_EQ(log.rfind("CODE=26,RUN=1,", 0), 0u) << log;

  EXPECT_EQ(Ctl("alarm 3 0").rfind("ERROR", 0), 0u);
  EXPECT_EQ(Ctl("fault 1B on"), "ERROR engine 1B has no block B");
  EXPECT_EQ(Ctl("fault 2/3 on"), "ERROR no engine 2/3");
}

TEST_F(SimulatorTest, ControlRemovesRestoresAndReportsEngines) {
  Start();
  PtyClient client(Bus());
  ASSERT_TRUE(client.IsOpen());
  client.SelectUnit(4);
  Download(client, "HOLD", {"METHOD PROBE", "TEMP 37.0, 0;"});
  Download(client, "BAD", {"METHOD BLOCK", "TEMP 120.0, 10;"});
  client.Send("RUN \"HOLD\", TEST, ON;BLOCKID 3;TESTMODE 8001");
  client.Sync();
  std::string state = Ctl("state 4");
  for (const char* line : {"programs=HOLD", "led_flashes=3", "testmode=8001",
                           "refused=BAD: bad TEMP step", "controls=RUN", "A.register=112",
                           "A.program=HOLD", "A.step=1", "A.step_text=TEMP 37.0, 0"}) {
    EXPECT_NE(state.find(std::string("\n") + line + "\n"), std::string::npos) << line << " in\n"
                                                                              << state;
  }
  EXPECT_EQ(Ctl("remove 4"), "OK");
  client.Send("SERNUM?");  // a removed engine hears nothing
  client.SelectUnit(1);
  EXPECT_EQ(client.Exchange("SERNUM?"), "501");
  EXPECT_EQ(Ctl("restore 4"), "OK");
  client.SelectUnit(4);
  EXPECT_EQ(client.Exchange("SERNUM?"), "504");
  EXPECT_EQ(client.Exchange("BSR?"), "0");  // its run ended when it was taken out
  EXPECT_EQ(client.Exchange("PROGRAM? \"HOLD\""), "\"HOLD\",PROBE,1");

  const std::string list = Ctl("list");
  EXPECT_NE(list.find("1/4 " + Bus() + " blocks=1 register=0"), std::string::npos) << list;
  EXPECT_NE(list.find("3/5 " + Usb()), std::string::npos) << list;
  EXPECT_EQ(Ctl("frobnicate 1").rfind("ERROR commands:", 0), 0u);
}

}  // namespace
