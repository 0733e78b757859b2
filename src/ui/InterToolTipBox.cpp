/*
 * Turns the server's grade message and a grade type into text lines, an icon and a timed slot.
 * OnMessage stores the elapsed seconds and the seven values from message 1006; a later
 * SetToolTipMsg reads them for the slot's time and description, so the message has to arrive
 * first. Showing a grade releases the previous icons, replaces the previous slot and fills the
 * lines. Update then empties the lines and unloads the drawn icon on a repeating timer, but leaves
 * the slot's icon loaded. The slot list is reached through the functions in ToolTipBoxLinks, each
 * tested before use because it may be unset.
 */
#include "ui/InterToolTipBox.h"

#include <cstring>

#include "framework/FrameClock.h"
#include "framework/GameDataTables.h"
#include "framework/Log.h"
#include "framework/LogMgr.h"
#include "framework/MsgTable.h"
#include "net/PacketDispatcher.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/InterfaceLinks.h"
#include "ui/UiDraw.h"
#include "ui/UiServices.h"
#include "framework/LinkTables.h"

namespace {

constexpr uint32_t kFirstGradeColour = 0xFF0000FFu;
constexpr uint32_t kLowGradeColour = 0xFF0000C8u;
constexpr uint32_t kHighGradeColour = 0xFFC80000u;
constexpr int kDescriptionBonus = 100;

// Reads four bytes, lowest first, so p needs no alignment. The casts come before the shifts
// because a byte of 0x80 or more shifted by 24 would not fit an int.
uint32_t U32At(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void SkillIconPath(int32_t skillId, char* out, int size) {
    safe_sprintf(out, size, "..\\datas\\interface\\SKILL\\%d.d2s", skillId);
}

}  // namespace

ToolTipBoxLinkSet& ToolTipBoxLinks() {
    static ToolTipBoxLinkSet links;
    return links;
}

bool GradeStyleOf(int type, GradeStyle& out) {
    if (type < 0 || type > kGradeTypeLast)
        return false;
    // Types 0 to 3 have a skill each, so type 2 gives skill 245 and text 3555. Types 4 to 8 share
    // skill 246 with type 3 but use the other colour, and 9 to 23 share 247.
    if (type <= 3)
        out = {243 + type, 3553 + type, type == 0 ? kFirstGradeColour : kLowGradeColour};
    else if (type <= 8)
        out = {246, 3556, kHighGradeColour};
    else
        out = {247, 3557, kHighGradeColour};
    return true;
}

bool ReadGradeInfo(const uint8_t* packet, size_t length, GradeInfo& out) {
    if (!packet || length < kGradeInfoSize)
        return false;
    if ((packet[2] | packet[3] << 8) != kGradeInfoOpcode)
        return false;
    // The elapsed seconds lie at bytes 10 to 13 and the values from byte 14 on; the seventh ends
    // at byte 41, which is why 42 bytes are required.
    out.elapsedSeconds = U32At(packet + 10);
    for (int i = 0; i < kGradeValueCount; ++i)
        out.values[i] = static_cast<int32_t>(U32At(packet + 14 + 4 * i));
    return true;
}

void FormatGradeDescription(const char* format, int32_t skillId, const int32_t* values, char* out,
                            size_t outSize) {
    // Skills 246 and 247 fill all seven places: four raised values and three further ones. Another
    // branch with more arguments would need a larger array.
    TraceArg args[kGradeValueCount] = {0, 0, 0, 0, 0, 0, 0};
    size_t count = 0;
    // The values come from the server: one near the top of the range wraps around as the
    // 32-bit sum it is, rather than overflowing.
    for (int i = 0; i < 4; ++i)
        args[count++] = TraceArg(static_cast<int32_t>(static_cast<uint32_t>(values[i]) +
                                                      static_cast<uint32_t>(kDescriptionBonus)));
    // The further values each grade skill shows, as received.
    if (skillId == 244) {
        args[count++] = TraceArg(values[5]);
    } else if (skillId == 245) {
        args[count++] = TraceArg(values[4]);
        args[count++] = TraceArg(values[5]);
    } else if (skillId == 246 || skillId == 247) {
        args[count++] = TraceArg(values[4]);
        args[count++] = TraceArg(values[5]);
        args[count++] = TraceArg(values[6]);
    }
    FormatTraceText(format ? format : "", args, count, out, outSize);
}

InterToolTipBox::InterToolTipBox(OBJECT* manager) {
    classId = ObjectClassId::kInterface;
    layer = kInterBaseLayer;
    owner = manager;
}

InterToolTipBox::~InterToolTipBox() {
    ReleaseIcons();
    DeleteOwnedObjects();
}

void InterToolTipBox::ReleaseIcons() {
    // Clearing each pointer makes a second call harmless; SetToolTipMsg and the destructor both
    // come through here.
    for (rozu::cTexture** t : {&icon, &slotIcon}) {
        if (*t)
            UiShell().UnloadTexture(*t);
        *t = nullptr;
    }
}

bool InterToolTipBox::FrameOpen() const {
    return !frame || frame->visible;
}

void InterToolTipBox::RemoveCurrentSlot() {
    // A negative id stands for no slot of ours.
    if (currentSlotId >= 0 && ToolTipBoxLinks().removeTimedSlot)
        ToolTipBoxLinks().removeTimedSlot(currentSlotId);
}

void InterToolTipBox::SetLine(int index, const char* text) {
    if (lines[index])
        lines[index]->SetText(text ? text : "", false);
}

int InterToolTipBox::SetToolTipMsg(int type) {
    if (type < kGradeTypeFirst || type > kGradeTypeLast) {
        LogLine("[Warning] InterToolTipBox::SetToolTipMsg() Type = %d ( Type is -1 ~ 23 )", type);
        RemoveCurrentSlot();
        return 0;
    }
    if (type == kGradeTypeFirst) {
        InterfaceManagerLinks().AddSysMessage(kGradeEndText, kGradeChatColour);
        RemoveCurrentSlot();
        return 0;
    }
    GradeStyle style;
    // The result can be ignored, since only types 0 to 23 get this far.
    GradeStyleOf(type, style);
    InterfaceManagerLinks().AddSysMessage(kGradeStartText, kGradeChatColour);
    char gradeText[kGradeTextChars + 1];
    safe_sprintf(gradeText, sizeof gradeText, "%.9s", MainTextTable().GetText(style.textEntry));

    char title[MsgTable::kTextSize];
    if (type == 0) {
        safe_sprintf(title, sizeof title, "%s", MainTextTable().GetText(kGradeFirstTitleText));
    } else {
        const TraceArg args[] = {TraceArg(type)};
        FormatTraceText(MainTextTable().GetText(kGradeTitleText), args, 1, title, sizeof title);
    }
    SetLine(0, title);

    ReleaseIcons();
    char path[128];
    SkillIconPath(style.skillId, path, sizeof path);
    // The picture is loaded once per field, so that Update can unload icon while slotIcon stays
    // valid for the slot.
    icon = UiShell().LoadInterfaceTexture(path, true);
    slotIcon = UiShell().LoadInterfaceTexture(path, true);

    TimedEffectSlot slot;
    slot.skillId = style.skillId;
    slot.icon = slotIcon;
    slot.kind = kGradeSlotKind;
    slot.showRemaining = true;
    // After 90 elapsed seconds the slot gets 600000 - 90000 = 510000 ms. The cast widens before
    // the multiplication, so large counts do not overflow.
    slot.coolTimeMs = kGradeSlotMs - static_cast<int64_t>(elapsedSeconds) * 1000;
    if (const SkillRecord* record = FindSkillRecord(static_cast<uint32_t>(style.skillId))) {
        const std::string_view name = record->Name();
        safe_sprintf(slot.name, sizeof slot.name, "%.*s", static_cast<int>(name.size()),
                     name.data());
        const std::string description(record->Description());
        FormatGradeDescription(description.c_str(), style.skillId, values, slot.tooltip,
                               sizeof slot.tooltip);
    }
    // Has to run before currentSlotId changes, because it removes the slot of the previous grade.
    RemoveCurrentSlot();
    if (ToolTipBoxLinks().insertTimedSlot)
        ToolTipBoxLinks().insertTimedSlot(slot);
    currentSlotId = style.skillId;
    // The elapsed time counts for one slot only: without a new grade message the next slot starts
    // with the full 600 seconds.
    elapsedSeconds = 0;

    SetLine(1, MainTextTable().GetText(kGradeLine2Text));
    SetLine(2, gradeText);
    if (lines[2])
        lines[2]->SetTextColorValue(style.colour);
    SetLine(3, "");
    SetLine(4, MainTextTable().GetText(kGradeLine5Text));
    SetLine(5, MainTextTable().GetText(kGradeLine6Text));
    return 1;
}

void InterToolTipBox::Update() {
    if (!FrameOpen())
        return;
    const uint32_t now = GetFrameTime();
    // Zero means that no period is running. Armed at 50000, the deadline is 60000: a pulsing frame
    // is emptied from 59001 on, and the first update after 60000 ends the period, so the next one
    // starts another.
    if (clearDeadline == 0)
        clearDeadline = now + kGradeClearMs;
    // Shortly before the period ends a pulsing frame is emptied once.
    if (frame && frame->GetPulseFlag() && now > clearDeadline - 1000) {
        for (int i = 0; i < kGradeLineCount; ++i)
            SetLine(i, "");
        if (icon)
            UiShell().UnloadTexture(icon);
        icon = nullptr;
        frame->SetPulseFlag(0);
    }
    if (now > clearDeadline)
        clearDeadline = 0;
}

intptr_t InterToolTipBox::OnMessage(int kind, intptr_t param, intptr_t extra) {
    if (kind == UiMessageKind::kDraw) {
        // An unset link counts as a closed mall.
        const bool mall = ToolTipBoxLinks().flashMallOpen && ToolTipBoxLinks().flashMallOpen();
        if (FrameOpen() && !mall && icon)
            DrawTexture(x + kGradeIconDx, y + kGradeIconDy, 0, 0, icon, 255);
    } else if (kind == UiMessageKind::kUpdate) {
        Update();
    } else if (kind == 1006 && param) {
        (void)extra;
        GradeInfo info;
        const int length = ReceivedPacketLength();
        // The sign is tested before the cast, as a negative length would turn into a huge size_t
        // and pass the size check.
        if (length > 0 &&
            ReadGradeInfo(reinterpret_cast<const uint8_t*>(param), static_cast<size_t>(length),
                          info)) {
            elapsedSeconds = static_cast<int32_t>(info.elapsedSeconds);
            std::memcpy(values, info.values, sizeof values);
        }
    }
    return 1;
}

CLIENT_LINK_TABLE(ToolTipBoxLinkSet, ToolTipBoxLinks(), insertTimedSlot, removeTimedSlot,
                  flashMallOpen);
