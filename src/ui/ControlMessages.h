#pragma once
// The message kinds the text and selection controls send their owners, beside the framework's.
namespace UiMessageKind {
constexpr int kEditKey = 1005;       // the IME's Enter (param 13) or Tab (param 9)
constexpr int kBoardCheck = 1126;    // a board row's check box, param its id
constexpr int kEditClicked = 1127;   // param the edit box's id
constexpr int kSliderMovedH = 1129;  // param the new position
constexpr int kSliderMovedV = 1130;  // param the new position
}  // namespace UiMessageKind
