// The communications test dialog worked as a user works it, through the
// communications window, over two test ptys standing in for COM1 (the send
// port) and COM2 (the receive port): the test reads what was sent on the
// one and writes what is to be received on the other.

#include "frontend/link/CommunicationsTest.h"

#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "frontend/link/CommRequest.h"
#include "frontend/link/CommWindow.h"
#include "frontend/link/LinkReset.h"
#include "frontend/link/WireRecorder.h"
#include "frontend/shell/DialogTest.h"
#include "frontend/shell/DialogTesting.h"
#include "frontend/shell/FreshStateTest.h"
#include "frontend/shell/Settings.h"
#include "platform/serial/TestPty.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/WindowSystem.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace {

// The communications window starts before the dialog's GUI thread, with
// the driver's clock standing still, so that it is found at once; the
// first three ports each a line of their own.
class CommunicationsTestTest : public testing::FreshStateTest<ResetLinkFloor> {
 protected:
  using WindowHandle = platform::ui::WindowHandle;

  void SetUp() override {
    ASSERT_TRUE(send_line_.Ok());
    ASSERT_TRUE(receive_line_.Ok());
    setenv("CALVEX_COM1", send_line_.SlaveName().c_str(), 1);
    setenv("CALVEX_COM2", receive_line_.SlaveName().c_str(), 1);
    setenv("CALVEX_COM3", "/nonexistent/calvex-com3", 1);
    TheSettings().FlashDelay = {0, 0, 0};
    TheSettings().MultiplePorts = 0b0111;
    ASSERT_NE(AllocateCommRequest(), nullptr);
    ASSERT_TRUE(StartCommThread());
  }
  void TearDown() override {
    EndCommThread();
    FreeCommRequest();
  }

  void OpenDialog() {
    driver_.Start([] { RunCommunicationsTest(OpenTestMainWindow("Main")); });
    dialog_ = driver_.WaitForWindow("Communications");
    ASSERT_TRUE(dialog_);
    ASSERT_TRUE(driver_.WaitIdle());
  }
  void CloseDialog() {
    ASSERT_TRUE(driver_.Input().Click(driver_.ControlOf(dialog_, IDC_COMMUNICATIONS_CLOSE)));
    ASSERT_TRUE(driver_.WaitFinished());
  }

  // A click, after which the dialog has done what it does.
  void Click(std::int32_t id) {
    ASSERT_TRUE(driver_.Input().Click(driver_.ControlOf(dialog_, id))) << id;
    ASSERT_TRUE(driver_.WaitIdle());
  }
  void Type(std::int32_t id, const std::string& text) {
    ASSERT_TRUE(driver_.System().SetDialogItemText(dialog_, id, text));
  }
  std::string Text(std::int32_t id) { return driver_.System().DialogItemText(dialog_, id); }
  bool Checked(std::int32_t id) {
    return driver_.System().Check(driver_.ControlOf(dialog_, id)) == platform::ui::kChecked;
  }

  // Text waiting on the receive line, once the port has taken it in.
  void WaitingToBeReceived(const std::string& text) {
    ASSERT_TRUE(receive_line_.Send(text));
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int pending = 1;
    while (pending > 0 && std::chrono::steady_clock::now() < give_up) {
      ASSERT_EQ(::ioctl(receive_line_.Slave(), FIONREAD, &pending), 0);
      std::this_thread::yield();
    }
    ASSERT_EQ(pending, 0);
  }

  calvex_test::TestPty send_line_;
  calvex_test::TestPty receive_line_;
  platform::ui::TestDriver driver_;
  WindowHandle dialog_;
};

TEST_F(CommunicationsTestTest, PortsOpenAndTellWhetherTheyDid) {
  OpenDialog();
  EXPECT_TRUE(Checked(IDC_COMMUNICATIONS_SEND_COM1));
  EXPECT_TRUE(Checked(IDC_COMMUNICATIONS_RECEIVE_COM1));
  Click(IDC_COMMUNICATIONS_SEND_OPEN);
  EXPECT_EQ(Text(IDC_COMMUNICATIONS_CCODE), "0");
  EXPECT_EQ(Text(IDC_COMMUNICATIONS_ERROR), "No Errors");
  EXPECT_NE(CommDeviceOf(1), nullptr);

  Click(IDC_COMMUNICATIONS_RECEIVE_COM2);
  EXPECT_TRUE(Checked(IDC_COMMUNICATIONS_RECEIVE_COM2));
  EXPECT_FALSE(Checked(IDC_COMMUNICATIONS_RECEIVE_COM1));
  EXPECT_EQ(Text(IDC_COMMUNICATIONS_CCODE), "0");
  EXPECT_NE(CommDeviceOf(2), nullptr);

  // COM3's line is not there; COM4 is no port of this link at all.
  for (const std::int32_t port : {IDC_COMMUNICATIONS_SEND_COM3, IDC_COMMUNICATIONS_SEND_COM4}) {
    Click(port);
    EXPECT_EQ(Text(IDC_COMMUNICATIONS_CCODE), "10") << port;
    EXPECT_EQ(Text(IDC_COMMUNICATIONS_ERROR), "Port Failed to Open") << port;
  }

  Click(IDC_COMMUNICATIONS_RECEIVE_CLOSE);
  EXPECT_EQ(Text(IDC_COMMUNICATIONS_CCODE), "0");
  CloseDialog();
}

TEST_F(CommunicationsTestTest, SendStringGoesOutOnTheSendPortWithItsEndings) {
  OpenDialog();
  Click(IDC_COMMUNICATIONS_SEND_OPEN);
  // A refused string is not sent: the first bytes on the line are those
  // of the string after it.
  Type(IDC_COMMUNICATIONS_SEND_TEXT, "BEEPS");
  Click(IDC_COMMUNICATIONS_SEND_STRING);
  EXPECT_EQ(Text(IDC_COMMUNICATIONS_ERROR), "Command Syntax Error");
  EXPECT_EQ(Text(IDC_COMMUNICATIONS_CCODE), "20");

  Click(IDC_COMMUNICATIONS_CR);
  Click(IDC_COMMUNICATIONS_CKSUM);
  Type(IDC_COMMUNICATIONS_SEND_TEXT, "BEEP");
  Click(IDC_COMMUNICATIONS_SEND_STRING);
  EXPECT_EQ(Text(IDC_COMMUNICATIONS_ERROR), "No Errors");
  EXPECT_EQ(Text(IDC_COMMUNICATIONS_CCODE), "0");
  // B, E, E, P add up to 0x11C; the link's format ends every message.
  const std::string sent = "BEEP1C\r\r\n";
  EXPECT_EQ(send_line_.Receive(sent.size()), sent);

  // The link takes line feeds out: LF adds nothing the line sees.
  Click(IDC_COMMUNICATIONS_CR);
  Click(IDC_COMMUNICATIONS_CKSUM);
  Click(IDC_COMMUNICATIONS_LF);
  Click(IDC_COMMUNICATIONS_SEND_STRING);
  EXPECT_EQ(send_line_.Receive(6), "BEEP\r\n");
  CloseDialog();
  EXPECT_EQ(TheCommunicationsTestRun().text, "BEEP");
}

TEST_F(CommunicationsTestTest, ReceivedStringsAreShownFromTheReceivePort) {
  OpenDialog();
  Click(IDC_COMMUNICATIONS_SEND_OPEN);
  Click(IDC_COMMUNICATIONS_RECEIVE_COM2);

  // Both lines wait on the receive port before the first read.
  WaitingToBeReceived("FIRST\r\nSECOND\r\n");
  Click(IDC_COMMUNICATIONS_GET_STRING);
  EXPECT_EQ(Text(IDC_COMMUNICATIONS_RECEIVE_TEXT), "FIRST");
  EXPECT_EQ(Text(IDC_COMMUNICATIONS_CCODE), "0");

  // With Auto Get String a send is followed by a read of the other port.
  Click(IDC_COMMUNICATIONS_AUTO_GET);
  Type(IDC_COMMUNICATIONS_SEND_TEXT, "STATUS?");
  Click(IDC_COMMUNICATIONS_SEND_STRING);
  EXPECT_EQ(send_line_.Receive(9), "STATUS?\r\n");
  EXPECT_EQ(Text(IDC_COMMUNICATIONS_RECEIVE_TEXT), "SECOND");

  CloseDialog();
}

TEST_F(CommunicationsTestTest, StringAndBoxesAreKeptForTheNextOpening) {
  CommunicationsTestRun& run = TheCommunicationsTestRun();
  run.text = "STATUS?";
  run.lf = true;
  run.auto_get = true;
  OpenDialog();
  EXPECT_EQ(Text(IDC_COMMUNICATIONS_SEND_TEXT), "STATUS?");
  EXPECT_TRUE(Checked(IDC_COMMUNICATIONS_LF));
  EXPECT_TRUE(Checked(IDC_COMMUNICATIONS_AUTO_GET));
  EXPECT_FALSE(Checked(IDC_COMMUNICATIONS_CR));
  Click(IDC_COMMUNICATIONS_CKSUM);
  EXPECT_TRUE(run.checksum);
  CloseDialog();
}

// Without a line the read fails at once: the wire recorder stands in for
// the link.
using CommunicationsTestOnWire = testing::DialogTestOn<testing::FreshStateTest<ResetLinkFloor>>;

TEST_F(CommunicationsTestOnWire, NothingReceivedIsShownAsACommError) {
  testing::WireRecorder wire;
  Open(
      [](platform::ui::WindowHandle owner) {
        RunCommunicationsTest(owner);
        return std::string();
      },
      "Communications");
  Click(IDC_COMMUNICATIONS_GET_STRING);
  EXPECT_EQ(Text(IDC_COMMUNICATIONS_RECEIVE_TEXT), kNothingReceived);
  EXPECT_EQ(Text(IDC_COMMUNICATIONS_CCODE), "-1");
  EXPECT_EQ(Text(IDC_COMMUNICATIONS_ERROR), "comm error code = -1");
  Press(IDC_COMMUNICATIONS_CLOSE);
  Result();
}

TEST(StringChecksumTest, SumOfTheBytesInTwoHexDigits) {
  EXPECT_EQ(StringChecksum(""), "00");
  EXPECT_EQ(StringChecksum("A"), "41");
  EXPECT_EQ(StringChecksum("BEEP"), "1C");  // 0x11C: the carry is dropped
  EXPECT_EQ(StringChecksum("\xFF\x01"), "00");
}

}  // namespace
}  // namespace calvex
