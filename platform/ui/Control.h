#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::ui {

// What a window is when it is a control. Plain windows and dialogs are kNone.
enum class ControlKind : std::uint8_t {
  kNone,
  kPushButton,
  kDefaultButton,  // a push button that Enter presses
  kCheckBox,
  kRadioButton,
  kOwnerDrawnButton,
  kGroupBox,
  kEdit,
  kStaticText,
  kPicture,  // a static control showing a bitmap by name (its text)
  kListBox,
  kComboBox,
};

const char* ControlKindName(ControlKind kind);

// The height of one item of a list box in pixels: a click picks its item by
// it, and a list shows as many items as fit its height.
inline constexpr std::int32_t kListItemHeight = 16;

// Style words: bits of a window's style. The low 16 bits are shared by every
// window; the high 16 bits mean different things per control kind.
namespace style {
inline constexpr std::uint32_t kVisible = 1u << 0;
inline constexpr std::uint32_t kDisabled = 1u << 1;
inline constexpr std::uint32_t kTabStop = 1u << 2;
inline constexpr std::uint32_t kGroup = 1u << 3;  // starts a group of radio buttons
inline constexpr std::uint32_t kBorder = 1u << 4;
inline constexpr std::uint32_t kCaption = 1u << 5;  // a title bar
inline constexpr std::uint32_t kSystemModal = 1u << 6;
inline constexpr std::uint32_t kVerticalScroll = 1u << 7;

// Buttons: the button changes its own check state when clicked.
inline constexpr std::uint32_t kAuto = 1u << 16;
// Edit fields.
inline constexpr std::uint32_t kMultiLine = 1u << 16;
inline constexpr std::uint32_t kMasked = 1u << 17;  // shown as '*'
inline constexpr std::uint32_t kReadOnly = 1u << 18;
inline constexpr std::uint32_t kUpperCase = 1u << 19;
inline constexpr std::uint32_t kNumber = 1u << 20;  // digits only
// Static text alignment.
inline constexpr std::uint32_t kCentre = 1u << 16;
inline constexpr std::uint32_t kRight = 1u << 17;
// List boxes: the parent is told of selection changes and double clicks.
inline constexpr std::uint32_t kNotify = 1u << 16;
inline constexpr std::uint32_t kSorted = 1u << 17;
// Combo boxes: the list drops down under an edit field (kDropDown) or under
// a read-only field (kDropDownList).
inline constexpr std::uint32_t kDropDown = 1u << 18;
inline constexpr std::uint32_t kDropDownList = 1u << 19;
}  // namespace style

// Check state of check boxes and radio buttons.
enum CheckState : std::int32_t { kUnchecked = 0, kChecked = 1, kIndeterminate = 2 };

struct ListItem {
  std::string text;
  std::int64_t data = 0;
  friend bool operator==(const ListItem&, const ListItem&) = default;
};

// Item lists are shared between a control and the snapshots taken of it; a
// change copies the list, so a snapshot never sees it move.
using ItemList = std::shared_ptr<const std::vector<ListItem>>;

}  // namespace platform::ui
