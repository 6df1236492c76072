#pragma once
// Every message the front end shows the user goes through these functions.
// Each one first sets keypad mode 5 (the box's keys pass untouched), then
// shows the program's message box "MSGBOX" owned by the window that has the
// focus.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/Types.h"

namespace calvex {

// The program's message box. flags: the low four bits choose the buttons
// (ui::box::kOk, kOkCancel, kYesNoCancel, kYesNo), bits 4 to 7 the icon.
// Returns the id of the button pressed (1 OK, 2 Cancel, 6 Yes, 7 No), or 0
// when the box cannot be shown.
int ShowMessageBox(platform::ui::WindowHandle owner, const std::string& text,
                   const std::string& caption, std::uint32_t flags);

// How many messages have been shown since the program started: a sequence
// that runs by itself sees from it that a message came up.
std::uint64_t MessagesShownCount();

// Caption " ", information icon, OK; the focus is given back afterwards.
void PlainMessage(const std::string& text);
// "No Memory Error# %d", caption " ".
void MemoryErrorMessage(int number);
// The text, two blanks and the item in double quotes; a text of 151
// characters or more is cut to 149 and shown alone.
void ItemMessage(const std::string& text, const std::string& item);
// Caption "File Open Error".
void FileErrorMessage(const std::string& text);
void CaptionMessage(const std::string& caption, const std::string& text);
// Caption "  ", Yes and No; returns 6 (Yes) or 7 (No, also when the box
// could not be shown).
int QuestionMessage(const std::string& text);
// Caption "  ", Yes, No and Cancel; returns 6, 7 or 2 (also when the box
// could not be shown).
int ThreeWayQuestion(const std::string& text);

// Unattended running (calvex --headless): nobody can answer a box, so none
// is shown. Each message is written to report as one entry, its caption and
// its text, and answered at once with the first button of its set (OK, or
// Yes: where the box puts the pointer), so the program goes on. A null
// report shows boxes again.
void AnswerMessagesUnattended(std::FILE* report);

// A message as it was asked to be shown.
struct ShownMessage {
  std::string text;
  std::string caption;
  std::uint32_t flags = 0;
};

// While one of these lives, message boxes are not shown: each is recorded
// and answered at once, with the next queued answer or else the first
// button of its set (OK, or Yes). For tests of procedures that report
// through the message functions without a window system around them; any
// thread may show messages meanwhile.
class ScopedMessageCapture {
 public:
  ScopedMessageCapture();
  ~ScopedMessageCapture();
  ScopedMessageCapture(const ScopedMessageCapture&) = delete;
  ScopedMessageCapture& operator=(const ScopedMessageCapture&) = delete;

  // Queues the button id that the next unanswered box returns.
  void Answer(int button_id);
  // Calls observer for every message from now on, on the thread that shows
  // it and before it is answered, so that a test can see the state the
  // program shows it in.
  void WhenShown(std::function<void(const ShownMessage&)> observer);
  std::vector<ShownMessage> Messages() const;
  // The text of the last message, or "" when none was shown.
  std::string LastText() const;
  void Clear();
};

}  // namespace calvex
