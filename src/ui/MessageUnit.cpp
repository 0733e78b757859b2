/*
 * Represents one chat line: its text, its sender, and the measured sizes of both. Construction
 * fills the strings and then measures them, and the name's size gives the area where the mouse is
 * claimed and a click starts a whisper. The click passes the sender, stripped of any whisper mark,
 * to the interface manager's link. Lines delete themselves on a dump message, so one that can
 * receive it must come from new.
 */
#include "ui/MessageUnit.h"

#include <cstdio>
#include <cstring>

#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "ui/BoundedCopy.h"
#include "ui/InterfaceLinks.h"
#include "ui/UiDraw.h"
#include "ui/UiServices.h"

namespace {
using uitext::CopyBounded;
uint32_t destroyedLines = 0;
}  // namespace

uint32_t MessageUnit::DestroyedCount() {
    return destroyedLines;
}

MessageUnit::MessageUnit(int32_t newChannel, uint32_t useOwn, uint32_t own)
    : channel(newChannel), ownColor(own), useOwnColor(useOwn) {
    classId = ObjectClassId::kMessageUnit;
    layer = kInterBaseLayer;
    visible = 0;
}

// A null text or one longer than kMessageTextSize leaves the line without text instead of being
// cut.
MessageUnit::MessageUnit(const char* textIn, int32_t newChannel, uint32_t useOwn, uint32_t own)
    : MessageUnit(newChannel, useOwn, own) {
    if (textIn && std::strlen(textIn) <= kMessageTextSize)
        CopyBounded(lineText, sizeof lineText, textIn);
    Measure();
}

// With join, "Bob" and "hi" give "Bob: hi"; without it the two are run together as "Bobhi". This
// is the one factory here that registers the line for left mouse presses, which the whisper click
// relies on.
MessageUnit* MessageUnit::MessageUnitNamed(const char* name, const char* textIn, int32_t ch,
                                           bool join, uint32_t useOwn, uint32_t own) {
    auto* line = new MessageUnit(ch, useOwn, own);
    CopyBounded(line->sender, sizeof line->sender, name);
    // Bounded to the line: a long text is cut at 319 bytes.
    if (textIn && join)
        std::snprintf(line->lineText, sizeof line->lineText, "%s: %s", line->sender, textIn);
    else
        std::snprintf(line->lineText, sizeof line->lineText, "%s%s", line->sender,
                      textIn ? textIn : "");
    line->Measure();
    UiShell().AddKeyHandler(UiInputCode::kMouseLeft, line);
    return line;
}

MessageUnit* MessageUnit::MessageUnitEmpty(uint32_t useOwn, uint32_t own) {
    auto* line = new MessageUnit(0, useOwn, own);
    line->Measure();
    return line;
}

MessageUnit::~MessageUnit() {
    ++destroyedLines;
    DeleteOwnedObjects();
}

// Must run again after either string changes, or the click area keeps the old name's size.
void MessageUnit::Measure() {
    MeasureUiText(lineText, -1, &textWidth, &textHeight);
    MeasureUiText(sender, -1, &nameWidth, &nameHeight);
}

bool MessageUnit::MouseOnName() const {
    return CursorInRect(nameX, nameY, nameWidth, nameHeight);
}

bool MessageUnit::WhisperName(char* out, int size) const {
    if (!out || size <= 0)
        return false;
    out[0] = '\0';
    if (channel != kWhisperChannel) {
        CopyBounded(out, static_cast<size_t>(size), sender);
        return out[0] != '\0';
    }
    // A whisper line's name ends with one of the two marks; the name is what stands before the
    // first position from which the rest is a mark.
    const size_t len = strnlen(sender, sizeof sender);
    // One past the length can never be a real cut, so it stands for "no mark found".
    size_t cut = len + 1;
    for (uint32_t entry : {kWhisperMarkTo, kWhisperMarkFrom}) {
        const char* mark = MainTextTable().GetText(entry);
        const size_t markLen = mark ? strnlen(mark, MsgTable::kTextSize) : 0;
        if (markLen == 0 || markLen > len)
            continue;
        // The smaller cut wins, so when both marks fit the end, the longer one is removed. For
        // example, a 7-byte sender ending in a 3-byte mark gives a cut of 4, and the first 4 bytes
        // are the name.
        if (std::memcmp(sender + len - markLen, mark, markLen) == 0 && len - markLen < cut)
            cut = len - markLen;
    }
    if (cut > len)
        return false;
    // Leaves room for the terminator: a size of 4 keeps at most 3 bytes.
    const size_t keep = cut < static_cast<size_t>(size) - 1 ? cut : size_t(size) - 1;
    std::memcpy(out, sender, keep);
    out[keep] = '\0';
    return true;
}

intptr_t MessageUnit::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case UiMessageKind::kUpdate:
            if (MouseOnName())
                ClaimMouse(this);
            break;
        case UiMessageKind::kPress:
            if (param == UiInputCode::kMouseLeft && visible && MouseOnName()) {
                ClaimMouse(this);
                char name[kMessageNameSize] = {};
                if (WhisperName(name, sizeof name))
                    InterfaceManagerLinks().StartWhisper(name);
            }
            break;
        case ObjectMessageKind::kDumpOrDestroy:
            // With the destroy extra the sender deletes the line itself.
            if (extra != kDestroyExtra) {
                // No member may be touched after this, hence the immediate return.
                delete this;
                return 1;
            }
            break;
        default:
            break;
    }
    return 1;
}
