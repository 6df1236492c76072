/*
 * Routes each message box of the front end through ShowMessageBox, which counts it and then
 * answers it in one of three ways, tried in order: from an active ScopedMessageCapture, by writing
 * it to the unattended report, or by running the real box. The capture state is one process-wide
 * Capture guarded by its mutex and shared by every ScopedMessageCapture instance. The report file
 * and the counter are atomics, used without that mutex. The helpers fix the caption, flags and
 * keypad mode for each kind of message and narrow the returned button id to the set their callers
 * expect.
 */
#include "frontend/shell/MessageFunctions.h"

#include <atomic>
#include <cstdio>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

#include "frontend/shell/KeypadNavigation.h"
#include "frontend/shell/MessageBox.h"
#include "platform/ui/Messages.h"
#include "platform/ui/WindowSystem.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace ui = platform::ui;

namespace {

// Process-wide capture state: shown records messages in order, answers is a queue of button ids
// used oldest first, one per message, and observer runs before each answer. Nothing is recorded or
// answered unless active is set, and every access holds mutex.
struct Capture {
  std::mutex mutex;
  bool active = false;
  std::vector<ShownMessage> shown;
  std::deque<int> answers;
  std::function<void(const ShownMessage&)> observer;
};

// A function-local static built on first use, so CapturedAnswer and every ScopedMessageCapture
// reach the same object.
Capture& TheCapture() {
  static Capture capture;
  return capture;
}

// The first button of a box's set: OK, or Yes.
int FirstButton(std::uint32_t flags) {
  // Masking drops the icon bits so only the button set is compared; kOk and kOkCancel both give
  // IDOK.
  const std::uint32_t buttons = flags & ui::box::kButtonMask;
  return (buttons == ui::box::kYesNo || buttons == ui::box::kYesNoCancel) ? IDYES : IDOK;
}

// The answer a captured box gives, or nothing when no capture is active.
std::optional<int> CapturedAnswer(const std::string& text, const std::string& caption,
                                  std::uint32_t flags) {
  Capture& capture = TheCapture();
  std::function<void(const ShownMessage&)> observer;
  {
    std::lock_guard lock(capture.mutex);
    if (!capture.active) {
      return std::nullopt;
    }
    observer = capture.observer;
  }
  // Outside the lock: the observer may look at the capture itself.
  if (observer) {
    observer(ShownMessage{text, caption, flags});
  }
  // Locked again to record and answer; the message is recorded only after the observer has run, so
  // an observer calling LastText still sees the previous message.
  std::lock_guard lock(capture.mutex);
  capture.shown.push_back({text, caption, flags});
  // Queued answers come first, for example one queued IDNO makes two kYesNo boxes return IDNO and
  // then IDYES.
  if (!capture.answers.empty()) {
    const int answer = capture.answers.front();
    capture.answers.pop_front();
    return answer;
  }
  return FirstButton(flags);
}

// Non-null while running unattended; set by AnswerMessagesUnattended and read once per message by
// ShowMessageBox.
std::atomic<std::FILE*> g_unattended_report{nullptr};
// Every message shown, answered by whoever answers it.
std::atomic<std::uint64_t> g_messages_shown{0};

// "message: text", or "message (caption): text" when the caption says
// something; later lines of the text are indented under the first.
void ReportUnattended(std::FILE* report, const std::string& text, const std::string& caption,
                      std::uint32_t flags) {
  std::string entry = "calvex message";
  // An empty caption, or one of blanks only such as the " " and "  " the helpers pass, adds no
  // parentheses.
  if (caption.find_first_not_of(' ') != std::string::npos) {
    entry += " (" + caption + ")";
  }
  entry += ": ";
  // Carriage returns are dropped and each newline gets four blanks after it, so "a\r\nb" is
  // written as "a\n    b".
  for (const char c : text) {
    if (c == '\r') {
      continue;
    }
    entry += c;
    if (c == '\n') {
      entry += "    ";
    }
  }
  entry += FirstButton(flags) == IDYES ? " [answered Yes]\n" : " [answered OK]\n";
  std::fputs(entry.c_str(), report);
  // Flushed per entry, so each message is in the report as soon as it is answered.
  std::fflush(report);
}

// Keypad mode 5, then the box owned by the window with the focus.
int ShowFromFocus(const std::string& text, const std::string& caption, std::uint32_t flags) {
  SetKeypadMode(5);
  return ShowMessageBox(ui::System().Focus(), text, caption, flags);
}

}  // namespace

int ShowMessageBox(ui::WindowHandle owner, const std::string& text, const std::string& caption,
                   std::uint32_t flags) {
  // Counted before the answer is chosen, so captured and unattended messages count too.
  g_messages_shown.fetch_add(1);
  // An active capture takes precedence over the unattended report, and either one keeps the real
  // box from being shown.
  if (const std::optional<int> answer = CapturedAnswer(text, caption, flags)) {
    return *answer;
  }
  if (std::FILE* report = g_unattended_report.load()) {
    ReportUnattended(report, text, caption, flags);
    return FirstButton(flags);
  }
  return RunMessageBox(owner, text, caption, flags);
}

std::uint64_t MessagesShownCount() {
  return g_messages_shown.load();
}

void PlainMessage(const std::string& text) {
  ui::WindowSystem& ws = ui::System();
  // The focus is read before the box takes it, and given back only if that window still exists
  // once the box is answered.
  const ui::WindowHandle focus = ws.Focus();
  ShowFromFocus(text, " ", ui::box::kOk | ui::box::kIconInformation);
  if (focus && ws.IsWindow(focus)) {
    ws.SetFocus(focus);
  }
}

void MemoryErrorMessage(int number) {
  char text[64];
  std::snprintf(text, sizeof text, "No Memory Error# %d", number);
  ShowFromFocus(text, " ", ui::box::kOk | ui::box::kIconInformation);
}

void ItemMessage(const std::string& text, const std::string& item) {
  // A 200-character text shows its first 149; a 100-character text with a 40-character item (sum
  // 140, under 146) becomes 144 characters with blanks and quotes; a 150-character text, or 100
  // with a 46-character item, is shown without the item.
  if (text.size() >= 151) {
    ShowFromFocus(text.substr(0, 149), " ", ui::box::kOk | ui::box::kIconInformation);
  } else if (text.size() + item.size() < 146) {
    ShowFromFocus(text + "  \"" + item + "\"", " ", ui::box::kOk | ui::box::kIconInformation);
  } else {
    ShowFromFocus(text, " ", ui::box::kOk | ui::box::kIconInformation);
  }
}

void FileErrorMessage(const std::string& text) {
  ShowFromFocus(text, "File Open Error", ui::box::kOk | ui::box::kIconInformation);
}

void CaptionMessage(const std::string& caption, const std::string& text) {
  ShowFromFocus(text, caption, ui::box::kOk | ui::box::kIconInformation);
}

// A question that could not be asked is taken as declined, never as Yes.
int QuestionMessage(const std::string& text) {
  const int answer = ShowFromFocus(text, "  ", ui::box::kYesNo | ui::box::kIconInformation);
  return answer == IDYES ? IDYES : IDNO;
}

int ThreeWayQuestion(const std::string& text) {
  const int answer = ShowFromFocus(text, "  ", ui::box::kYesNoCancel | ui::box::kIconInformation);
  return answer == IDYES || answer == IDNO ? answer : IDCANCEL;
}

void AnswerMessagesUnattended(std::FILE* report) {
  // The file is only borrowed: it is written and flushed per message but never closed here, so it
  // must stay open until a null report is set.
  g_unattended_report = report;
}

// Starts capturing with no record, no queued answers and no observer, whatever an earlier capture
// left.
ScopedMessageCapture::ScopedMessageCapture() {
  Capture& capture = TheCapture();
  std::lock_guard lock(capture.mutex);
  capture.active = true;
  capture.shown.clear();
  capture.answers.clear();
  capture.observer = nullptr;
}

// Since all instances share one Capture, this ends capturing for any other instance still alive as
// well.
ScopedMessageCapture::~ScopedMessageCapture() {
  Capture& capture = TheCapture();
  std::lock_guard lock(capture.mutex);
  capture.active = false;
  capture.shown.clear();
  capture.answers.clear();
  capture.observer = nullptr;
}

void ScopedMessageCapture::Answer(int button_id) {
  Capture& capture = TheCapture();
  std::lock_guard lock(capture.mutex);
  capture.answers.push_back(button_id);
}

void ScopedMessageCapture::WhenShown(std::function<void(const ShownMessage&)> observer) {
  Capture& capture = TheCapture();
  std::lock_guard lock(capture.mutex);
  capture.observer = std::move(observer);
}

std::vector<ShownMessage> ScopedMessageCapture::Messages() const {
  Capture& capture = TheCapture();
  std::lock_guard lock(capture.mutex);
  // A copy taken under the lock, so the caller can read it while other threads keep adding
  // messages.
  return capture.shown;
}

std::string ScopedMessageCapture::LastText() const {
  Capture& capture = TheCapture();
  std::lock_guard lock(capture.mutex);
  return capture.shown.empty() ? std::string() : capture.shown.back().text;
}

// Unlike the destructor, this keeps the capture active and the observer in place.
void ScopedMessageCapture::Clear() {
  Capture& capture = TheCapture();
  std::lock_guard lock(capture.mutex);
  capture.shown.clear();
  capture.answers.clear();
}

}  // namespace calvex
