#pragma once
// The grade box: for a grade type (-1 to 23) it fills six text lines, shows the grade's skill
// icon, tells the chat, and puts a timed slot with the grade's icon, name and description at the
// front of the main bar's timed-effect list. The server's grade message gives the elapsed time
// and seven values for the description.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "ui/INTERBASE.h"

class InterWindow;
class InterSTATIC;
namespace rozu {
class cTexture;
}

constexpr uint16_t kGradeInfoOpcode = 8499;
constexpr size_t kGradeInfoSize = 42;  // header, an ignored word, elapsed seconds, seven values
constexpr int kGradeValueCount = 7;
constexpr int kGradeTypeFirst = -1, kGradeTypeLast = 23;
constexpr int kGradeLineCount = 6;
constexpr int kGradeChatColour = 12;
constexpr int kGradeSlotKind = 3;
constexpr int64_t kGradeSlotMs = 600000;
constexpr uint32_t kGradeClearMs = 10000;
constexpr int kGradeTextChars = 9;
constexpr int kGradeIconDx = 20, kGradeIconDy = 36;
constexpr int kGradeStartText = 3574, kGradeEndText = 3575;
constexpr int kGradeFirstTitleText = 3552, kGradeTitleText = 3549;
constexpr int kGradeLine2Text = 3550, kGradeLine5Text = 3551, kGradeLine6Text = 3570;
constexpr size_t kGradeSlotTextSize = 512;

// The skill whose icon, name and description stand for a grade, its grade text and colour.
struct GradeStyle {
    int32_t skillId = 0;
    int32_t textEntry = 0;
    uint32_t colour = 0;
};
// False for -1 and for every type outside 0..23.
bool GradeStyleOf(int type, GradeStyle& out);

// The fields of the grade message.
struct GradeInfo {
    uint32_t elapsedSeconds = 0;
    int32_t values[kGradeValueCount] = {};
};
// Reads the packet of length bytes (header included); false for another opcode or a packet
// shorter than the message's 42 bytes, which leave out nothing is read from.
bool ReadGradeInfo(const uint8_t* packet, size_t length, GradeInfo& out);

// The slot description the box's description filling gives for a skill: the record's
// description with the first four values plus 100 and the further values of that skill. The
// description is used as a format only when its conversions fit those values; otherwise it is
// shown as written.
void FormatGradeDescription(const char* format, int32_t skillId, const int32_t* values, char* out,
                            size_t outSize);

// A quick-slot icon of the timed-effect list as the box makes it.
struct TimedEffectSlot {
    int32_t skillId = 0;
    rozu::cTexture* icon = nullptr;  // the box keeps its reference; the list may add its own
    int32_t kind = kGradeSlotKind;
    bool showRemaining = true;  // the remaining time is shown in the tooltip
    int64_t coolTimeMs = 0;     // counted from the moment the slot is inserted
    char name[64] = {};
    char tooltip[kGradeSlotTextSize] = {};
};

// What the box needs of the windows above it.
struct ToolTipBoxLinkSet {
    // owner: subsystem 11, slot controls (the main bar's list of timed-effect quick slots)
    // Puts the slot in front of the list; false when the list is full.
    std::function<bool(const TimedEffectSlot&)> insertTimedSlot;
    // owner: subsystem 11, slot controls (the main bar's list of timed-effect quick slots)
    // Removes the slot with the id and closes the gap; an absent id changes nothing.
    std::function<void(int32_t id)> removeTimedSlot;
    // owner: web window
    // True while the web window's Flash mall is open (the icon is not drawn then).
    std::function<bool()> flashMallOpen;
};
ToolTipBoxLinkSet& ToolTipBoxLinks();

class InterToolTipBox : public INTERBASE {
public:
    explicit InterToolTipBox(OBJECT* manager);
    ~InterToolTipBox() override;

    // Returns 1 for a grade 0..23, 0 for -1 and for a type outside -1..23.
    int SetToolTipMsg(int type);
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    // The clear timer of the update pass.
    void Update();

    // Set by the owner that shows the box; while null the box draws and updates on its own.
    InterWindow* frame = nullptr;
    InterSTATIC* lines[kGradeLineCount] = {};
    rozu::cTexture* icon = nullptr;
    rozu::cTexture* slotIcon = nullptr;
    uint32_t clearDeadline = 0;
    int32_t values[kGradeValueCount] = {};
    int32_t elapsedSeconds = 0;
    int32_t currentSlotId = 0;

private:
    bool FrameOpen() const;
    void RemoveCurrentSlot();
    void SetLine(int index, const char* text);
    void ReleaseIcons();
};
