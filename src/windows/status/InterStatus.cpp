/*
 * Shows the character's status: name, level, war title, gauges, stats, rank points and propensity,
 * next to a second frame for learned skills. Server packets enter through OnMessage, which passes
 * them to OnServerPacket; the opcode there selects a refresh from the own record or from the
 * observed one. Both refreshes share FillCommon and then fill the remaining fields in their own
 * way. The free functions near the top decode packed byte blocks of the character record. The
 * title box keeps a fixed order, the neutral entry first and the rank title second, which the rank
 * code relies on.
 */
#include "windows/status/InterStatus.h"

#include <cstdio>
#include <cstring>

#include "character/Pinokio.h"
#include "framework/Log.h"
#include "framework/LogMgr.h"
#include "framework/MsgTable.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "net/PacketDispatcher.h"
#include "net/PacketFields.h"
#include "ui/CheckBoxes.h"
#include "ui/GageBar.h"
#include "ui/InterWindow.h"
#include "ui/TextBox.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/controls/InterMsgBox.h"
#include "ui/WindowManager.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/OptionWindowLinks.h"
#include "windows/manager/WindowPositions.h"
#include "windows/status/RankGrades.h"
#include "windows/status/StatusCommon.h"
#include "framework/LinkTables.h"

using namespace status_common;

namespace {

constexpr const char* kMainImage = "..\\datas\\interface\\DATA\\status_box1.bmp";
constexpr const char* kSizeImage = "..\\datas\\interface\\DATA\\inventory_box_item.bmp";
constexpr const char* kGaugeImages[4] = {
    "..\\datas\\interface\\DATA\\status_gage_hp.bmp", "..\\datas\\interface\\DATA\\status_gage_mp.bmp",
    "..\\datas\\interface\\DATA\\status_gage_st.bmp", "..\\datas\\interface\\DATA\\status_gage_exp.bmp"};
constexpr int kKeyClass = 120;
constexpr int kCharacterClass = 49;

struct FieldPlace {
    int field, x, y, w, h;
};
// The first number is the index into fields, and the refreshes address the boxes by it, so rows
// may be reordered but not renumbered. Fields 20..23 lie exactly on the four gauges and must move
// together with kGaugeY.
constexpr FieldPlace kFields[] = {
    {1, 87, 73, 132, 16},   {2, 88, 99, 36, 16},    {3, 88, 116, 36, 16},   {4, 170, 99, 51, 18},
    {5, 170, 116, 51, 18},  {6, 88, 134, 36, 16},   {7, 170, 134, 51, 18},  {20, 91, 186, 127, 10},
    {21, 91, 203, 127, 10}, {22, 91, 222, 127, 10}, {23, 91, 240, 127, 10}, {8, 88, 265, 36, 14},
    {9, 88, 283, 36, 14},   {10, 175, 265, 42, 14}, {11, 175, 283, 42, 14}, {12, 88, 301, 36, 14},
    {13, 175, 301, 42, 14}, {18, 88, 327, 130, 14}, {19, 88, 345, 130, 14}, {14, 88, 371, 36, 18},
    {15, 88, 389, 36, 18},  {16, 180, 371, 36, 18}, {17, 180, 389, 36, 18}, {24, 88, 416, 36, 14},
    {25, 180, 416, 36, 14},
};
constexpr int kGaugeY[4] = {186, 203, 222, 240};

bool ResetModeOn() {
    return Ask<bool>(InterfaceWorld().abilityResetMode, false);
}

}  // namespace

int32_t PendingSkillSlotReset = -1;
// Points at the learn frame of the living status window; the destructor clears it.
InterWindow* StatusStatPageFrame = nullptr;

StatusWindowLinkSet& StatusWindowLinks() {
    // Built on the first call, so other files can set their links during start-up whatever the
    // order of initialisation.
    static StatusWindowLinkSet links;
    return links;
}

// ---- named views over the record's blocks ----------------------------------------------------

LearnEntry LearnEntryOf(const CharacterInfo& info, int page, int index) {
    LearnEntry e;
    if (index < 0 || index >= kLearnEntries)
        return e;
    // Each entry takes four bytes: a little-endian id, the level and a flag. Index 2 starts at
    // byte 8, and id bytes 0x34 0x12 read as 0x1234. An index out of range returns a default
    // entry.
    const uint8_t* b = (page == 0 ? info.pointsBlock : info.skillBlock2) + 4 * index;
    e.skillId = static_cast<uint16_t>(b[0] | b[1] << 8);
    e.level = b[2];
    e.flag = b[3];
    return e;
}

int FreeSkillPoints(const CharacterInfo& info) {
    return info.pointsWord;
}

uint8_t InvestedPoints(const CharacterInfo& info, int index) {
    // The record's tail holds the two pages' 15 bytes each as three u32, a u16 and a byte.
    auto tailByte = [](const uint32_t (&words)[3], uint16_t half, uint8_t last, int i) -> uint8_t {
        // Bytes are taken from the lowest upwards, so i = 5 is bits 8..15 of words[1] and i = 13
        // is the high byte of the u16.
        if (i < 12)
            return static_cast<uint8_t>(words[i / 4] >> (8 * (i % 4)));
        if (i < 14)
            return static_cast<uint8_t>(half >> (8 * (i - 12)));
        return last;
    };
    // Indexes 0..14 are the first page and 15..29 the second, so 20 reads byte 5 of the second
    // page. Others give 0.
    if (index < 0 || index >= 2 * kLearnEntries)
        return 0;
    return index < kLearnEntries ? tailByte(info.tailB, info.tailC, info.tailD, index)
                                 : tailByte(info.tailE, info.tailF, info.tailG, index - kLearnEntries);
}

void LearnEntryBytes(const CharacterInfo& info, int page, uint8_t out[60]) {
    std::memcpy(out, page == 0 ? info.pointsBlock : info.skillBlock2, 60);
}

int WarClass(const CharacterInfo& info) {
    // The war block holds little-endian values: class in bytes 0..1, rank in 2..3 and the number
    // in 4..7. The cast to int16_t keeps the sign, so bytes FF FF read as -1.
    return static_cast<int16_t>(info.warBlock[0] | info.warBlock[1] << 8);
}

int WarRank(const CharacterInfo& info) {
    return static_cast<int16_t>(info.warBlock[2] | info.warBlock[3] << 8);
}

int32_t WarNumber(const CharacterInfo& info) {
    // Put together unsigned, so that shifting a high byte into the top bits does not touch a sign
    // bit.
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<uint32_t>(info.warBlock[4 + i]) << (8 * i);
    return static_cast<int32_t>(v);
}

// ---- construction ------------------------------------------------------------------------------

InterStatus::InterStatus(int x, int y, int openFlag, OBJECT* manager, WindowPosEntry* entry)
    : entry_(entry) {
    // The position entry is kept by pointer and written on every update, so it has to outlive the
    // window.
    classId = 14;
    SetLayer(14);
    owner = manager;
    BuildMainFrame(x, y, openFlag);
    BuildLearnFrame();
}

InterStatus::~InterStatus() {
    // The frames are taken off the screen before DeleteOwnedObjects frees what this window owns.
    HideFrames({frame, learnFrame});
    // Cleared only if it still points at this window's frame, so a pointer set by another window
    // survives.
    if (StatusStatPageFrame == learnFrame)
        StatusStatPageFrame = nullptr;
    DeleteOwnedObjects();
}

void InterStatus::BuildMainFrame(int x, int y, int openFlag) {
    int w = 0, h = 0;
    UiShell().ImageFileSize(kSizeImage, &w, &h);
    KeepSavedPlaceOnScreen(x, y, w, h);
    // Only the low byte of openFlag counts: 1 opens the window at once, while 256 leaves it
    // closed.
    frame = CreateFrameWindow(this, static_cast<float>(x), static_cast<float>(y), kMainImage,
                              (openFlag & 0xFF) != 0 ? 1 : 0, 1, 0, 1);
    frame->SetTitle(MainText(30), false);
    AddFrameKeyHandler(kKeyClass, frame);
    // The gauges go on the page before the texts: each gauge's text lies on it and is drawn
    // over its fill.
    for (int g = 0; g < 4; ++g) {
        gauges[g] = CreateGageBarChild(this, frame, 91, static_cast<float>(kGaugeY[g]), 127, 10,
                                       kGaugeImages[g], 0, 0, false);
        frame->AddControlToPage(0, gauges[g]);
        gauges[g]->SetPercentInt(0);
    }
    for (const FieldPlace& f : kFields)
        fields[f.field] = CreateTextBox(this, frame, static_cast<float>(f.x), static_cast<float>(f.y),
                                        static_cast<float>(f.w), static_cast<float>(f.h), "0",
                                        f.field == 1 ? 0u : 5u, 0);
    titles = new ComboBox(88, 154, 130, 14, this, frame);
    titles->frame = frame;
    frame->AddControlToPage(0, titles);
    UiShell().AddKeyHandler(kKeyClass, titles);
    titles->AddString(MainText(301), true, true);
    // The second entry exists only for a rank grade above 1. Without a local player the box starts
    // with the neutral entry alone, and SetRankGrade adds the other later.
    if (Pinokio* p = dynamic_cast<Pinokio*>(LocalPlayerObject()); p && p->m_rankTitle > 1)
        titles->AddString(p->m_rankTitleText, true, true);
    titles->SetCurSel(0);
}

// ---- showing ----------------------------------------------------------------------------------

bool InterStatus::Shown() const {
    return frame && frame->visible;
}

bool InterStatus::LearnShown() const {
    return learnFrame && learnFrame->visible;
}

void InterStatus::Toggle() {
    // While the personal shop is busy the window can be neither opened nor closed this way.
    if (Ask<bool>(StatusWindowLinks().personalShopBusy, false) || !frame)
        return;
    WindowManager* wm = TheWindowManager();
    if (frame->visible) {
        frame->visible = 0;
        if (wm)
            wm->HideWindow(frame);
        return;
    }
    frame->visible = 1;
    frame->OnMessage(UiMessageKind::kSelectPage, 0, 0);
    if (wm)
        wm->ShowWindow(frame, true);
    titles->EnableAllButSelected();
    // Roads wait on this line before they take the page's picture.
    LogLine("status window opened: %s level %s", fields[1]->GetText(), fields[3]->GetText());
}

void InterStatus::SetPetCount(int n) {
    char text[32];
    std::snprintf(text, sizeof text, "%d / 2", n);
    fields[24]->SetText(text);
}

// ---- the refreshes ----------------------------------------------------------------------------

void InterStatus::RefreshInfoPage() {
    if (!LocalPlayerObject())
        return;
    // Passing true leaves field 25 as it was.
    RefreshOwnStatus(true);
}

void InterStatus::OnOwnStatusPacket(const uint8_t* packet) {
    // A null packet asks for a refresh without conditions. A real one is ignored in reset mode,
    // when the fields may show another character, or when its first two bytes are not the own id.
    if (packet) {
        if (ResetModeOn())
            return;
        if (packet_fields::U16(packet, 0) != OwnId())
            return;
    }
    RefreshOwnStatus();
}

// Fills what the own and the observed view have in common. Fields 18, 19, 24 and 25 are left to
// the caller, which must set them or accept their old text.
void InterStatus::FillCommon(const CharacterInfo& r) {
    char t[512];
    fields[1]->SetText(r.name);
    fields[2]->SetText(MainText(531 + r.side));
    fields[3]->SetNumber(r.level);
    fields[4]->SetText(r.title);
    fields[5]->SetNumber(static_cast<int32_t>(r.skillPoints));
    // The war title: ranks 1..4 carry a tooltip in angle brackets, ranks 5..8 are plain; an
    // unknown side, class or rank keeps what the field showed.
    const int c = WarClass(r), rank = WarRank(r), s = r.side;
    if (c == 0) {
        fields[6]->SetText(MainText(301));
    } else if ((s == 1 || s == 2) && c >= 1 && c <= 3) {
        // Ranks 1..4 have one text each, four per side and eight per class: class 2, side 1, rank
        // 3 gives 2557 + 8 + 0 + 2 = 2567. Ranks 5..8 share one text per class and side, so class
        // 3, side 2 gives 3942 + 4 + 1 = 3947.
        if (rank >= 1 && rank <= 4)
            fields[6]->SetTextWithTip(MainText(2557 + 8 * (c - 1) + 4 * (s - 1) + (rank - 1)),
                                      true);
        else if (rank >= 5 && rank <= 8)
            fields[6]->SetText(MainText(3942 + 2 * (c - 1) + (s - 1)));
    }
    fields[7]->SetNumber(c != 0 ? WarNumber(r) : 0);
    const int32_t hp = static_cast<int32_t>(r.gauges[0]), mp = static_cast<int32_t>(r.gauges[1]),
                  st = static_cast<int32_t>(r.gauges[2]);
    const int32_t hpMax = static_cast<int32_t>(r.gauges[3]),
                  mpMax = static_cast<int32_t>(r.gauges[4]),
                  stMax = static_cast<int32_t>(r.gauges[5]);
    // 64-bit products: a huge value never overflows into a negative percent.
    auto percent = [](int64_t v, int64_t max) { return static_cast<int32_t>(v * 100 / max); };
    // The maximum is tested before each call because percent divides by it. With a maximum of 0
    // the gauge keeps its last fill. Fractions are dropped, so 2 of 3 shows 66.
    if (hpMax != 0)
        gauges[0]->SetPercentInt(percent(hp, hpMax));
    if (mpMax != 0)
        gauges[1]->SetPercentInt(percent(mp, mpMax));
    if (stMax != 0)
        gauges[2]->SetPercentInt(percent(st, stMax));
    if (r.experienceMax != 0) {
        // The 64-bit quotient's low 32 bits, as the gauge takes an int.
        const int64_t q = static_cast<int64_t>(static_cast<uint64_t>(r.experience) * 100u) /
                          r.experienceMax;
        gauges[3]->SetPercentInt(static_cast<int32_t>(static_cast<uint32_t>(q)));
    }
    std::snprintf(t, sizeof t, "%d / %d", hp, hpMax);
    fields[20]->SetText(t);
    std::snprintf(t, sizeof t, "%d / %d", mp, mpMax);
    fields[21]->SetText(t);
    // Unlike the two gauges above, this one is shown as a percentage, and a maximum of 0 reads as
    // 0 %.
    if (stMax != 0)
        std::snprintf(t, sizeof t, "%d %%", percent(st, stMax));
    else
        std::snprintf(t, sizeof t, "0 %%");
    fields[22]->SetText(t);
    if (r.experienceMax != 0) {
        float p = static_cast<float>(static_cast<double>(r.experience) * 100.0 /
                                     static_cast<double>(r.experienceMax));
        // The cap keeps two-decimal rounding from showing 100.00 %: 99.996 would print that way.
        // Full experience also reads 99.99 %.
        if (p >= 99.99f)
            p = 99.99f;
        std::snprintf(t, sizeof t, "%.2f %%", static_cast<double>(p));
    } else {
        std::snprintf(t, sizeof t, "0 %%");
    }
    fields[23]->SetText(t);
    for (int i = 0; i < 4; ++i)
        fields[14 + i]->SetNumber(r.statValues[i]);
    // Gathers the four bonuses and the two extra values so that they land in fields 8..13 in this
    // order.
    const int32_t six[6] = {r.statBonuses[0], r.statBonuses[1], r.statBonuses[2],
                            r.statBonuses[3], r.statExtra1,     r.statExtra2};
    for (int i = 0; i < 6; ++i)
        fields[8 + i]->SetNumber(six[i]);
}

void InterStatus::RefreshOwnStatus(bool keepLastValue) {
    const CharacterInfo& r = OwnCharacterInfo();
    // The two modes find the character differently, but both stop unless the own id is in the
    // object list, so nothing is written before the character exists.
    OBJECT* object = keepLastValue ? LocalPlayerObject() : FindObjectById(OwnId());
    if (!object || FindObjectById(OwnId()) == nullptr)
        return;
    FillCommon(r);
    char t[512];
    char grade[64];
    safe_sprintf(grade, sizeof grade, "%s", MainText(2530));
    const int32_t points = static_cast<int32_t>(r.rankPoints);
    std::snprintf(t, sizeof t, "%d(%d%s)", points, RankGradeOf(points), grade);
    fields[18]->SetText(t);
    std::snprintf(t, sizeof t, "%d%s", r.propensity, GetPropensityText(r.propensity));
    fields[19]->SetText(t);
    // Also renews the title stored on the character and the title box, not just this window's
    // text.
    SetRankGrade(points, object->objectId);
    // One colour serves both the propensity text and the character's name, so the two stay in
    // step.
    const uint32_t colour = GetColourOfPropensity(r.propensity);
    fields[19]->SetColor(colour);
    if (Pinokio* p = dynamic_cast<Pinokio*>(object))
        p->m_nameColour = colour;
    SetPetCount(Ask<int>(StatusWindowLinks().petCount, 0));
    if (!keepLastValue)
        fields[25]->SetNumber(static_cast<int32_t>(r.lastValue));
}

void InterStatus::RefreshObservedStatus() {
    if (!FindObjectById(OwnId()))
        return;
    // The values come from the reset target's record, but field 25 below still takes the own
    // record's last value.
    const CharacterInfo& r = ResetTargetInfo();
    FillCommon(r);
    fields[18]->SetNumber(static_cast<int32_t>(r.rankPoints));
    SetObservedRankTitle(static_cast<int32_t>(r.rankPoints), r.side);
    fields[19]->SetNumber(r.propensity);
    fields[19]->SetColor(GetColourOfPropensity(r.propensity));
    // Blanks the pet count, which is filled only for the own character.
    fields[24]->SetText("   ");
    fields[25]->SetNumber(static_cast<int32_t>(OwnCharacterInfo().lastValue));
}

// ---- rank grades and propensity ---------------------------------------------------------------

void InterStatus::SetRankGrade(int32_t points, int32_t id) {
    // The lookup asks for the character class as well as the id; if none is found, nothing
    // changes.
    auto* p = dynamic_cast<Pinokio*>(FindObjectByIdAndClass(id, kCharacterClass));
    if (!p)
        return;
    const int grade = RankGradeOf(points);
    p->m_rankTitle = static_cast<uint8_t>(grade);
    std::memset(p->m_rankTitleText, 0, sizeof p->m_rankTitleText);
    const bool own = id == OwnId();
    if (own) {
        const int n = titles->GetCount();
        // At 1000 points or fewer the rank entry is removed, and the early return leaves the
        // character's title text empty as cleared above.
        if (OwnCharacterInfo().rankPoints <= 1000 && n == 2) {
            titles->DeleteString(1);
            return;
        }
        // The neutral text is only a placeholder for entry 1; the SetItemText call below replaces
        // it with the rank title.
        if (n == 1 && grade > 1)
            titles->AddString(MainText(301), true, true);
    }
    if (const int text = RankTitleText(grade, p->m_warSide))
        safe_sprintf(p->m_rankTitleText, sizeof p->m_rankTitleText, "%s", MainText(text));
    if (own && titles->GetCount() >= 2)
        titles->SetItemText(1, p->m_rankTitleText);
    // Keeps the selection inside the list: with one entry left, a selection of 1 falls back to 0.
    if (titles->GetCurSel() > titles->GetCount() - 1)
        titles->SetCurSel(titles->GetCount() - 1);
}

void InterStatus::SetObservedRankTitle(int32_t points, int32_t side) {
    const int grade = RankGradeOf(points);
    // Drops the previous rank entry first, so repeated refreshes do not make the list grow. The
    // new one starts with the neutral text and keeps it if the grade has no title.
    if (titles->GetCount() >= 2)
        titles->DeleteString(1);
    titles->AddString(MainText(301), true, true);
    // Any side other than 1 is treated as side 2.
    if (const int text = RankTitleText(grade, side == 1 ? 1 : 2))
        titles->SetItemText(1, MainText(text));
}

const char* InterStatus::GetPropensityText(int32_t propensity) {
    const int text = PropensityTextNumber(propensity);
    // Number 0 means there is no text, and the empty string keeps the result usable in the %s of
    // RefreshOwnStatus.
    return text ? MainText(text) : "";
}

uint32_t InterStatus::GetColourOfPropensity(int32_t propensity) {
    return PropensityColour(propensity);
}

// ---- messages ---------------------------------------------------------------------------------

void InterStatus::OnServerPacket(const uint8_t* packet, int length) {
    // Six bytes is the least accepted here; the opcode is read from bytes 2..3.
    if (!packet || length < 6)
        return;
    switch (packet_fields::U16(packet, 2)) {
        case 68:
            OnLearnResult(packet, length);
            break;
        case 105: case 106: case 107: case 134:
            // In reset mode the window shows the observed character, so own updates must not
            // overwrite it. Packets about other characters are dropped too.
            if (ResetModeOn() || packet_fields::U16(packet, 0) != OwnId())
                break;
            RefreshOwnStatus();
            // 107 also carries the learn lists, which are refreshed after the fields.
            if (packet_fields::U16(packet, 2) == 107)
                RefreshLearnLists(packet, length);
            break;
        case 4098:
            OnStatusResetResult(packet, length);
            break;
        case 5665: case 5666: case 5667:
            // These refresh from the reset target's record, with no check of the packet's id; 5667
            // brings the learn lists as well.
            RefreshObservedStatus();
            if (packet_fields::U16(packet, 2) == 5667)
                RefreshLearnLists(packet, length);
            break;
        case 12406:
            OnSkillSlotResetResult(packet, length);
            break;
        default:
            break;
    }
}

intptr_t InterStatus::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case UiMessageKind::kUpdate:
            // Copies place and open state into the saved entry on every update, so moving or
            // closing the frame needs no save step of its own.
            if (entry_ && frame) {
                entry_->x = frame->x;
                entry_->y = frame->y;
                entry_->open = frame->visible ? 1 : 0;
            }
            if (Shown()) {
                // The flag is cleared even when reset mode holds the request back, so a choice
                // made then is not sent later.
                if (titles->changed) {
                    if (!ResetModeOn())
                        SendGameOptionsRequest();
                    titles->ClearChanged();
                }
                if (titles->GetCount() >= 1)
                    titles->EnableAllButSelected();
            }
            return 1;
        case ObjectMessageKind::kServerPacket:
            // Only with extra equal to 1 is param treated as a packet pointer.
            if (extra == 1)
                OnServerPacket(reinterpret_cast<const uint8_t*>(param),
                               ReceivedLength(reinterpret_cast<const uint8_t*>(param)));
            return 1;
        case UiMessageKind::kClick:
            // Clicks matter only to the learn frame and are ignored while it is hidden.
            if (LearnShown())
                OnLearnClick(static_cast<int>(param));
            return 1;
        case ObjectMessageKind::kScreenSizeChanged:
            if (frame)
                frame->ClampToScreen();
            return 1;
        case 1133:
            // Answers are matched by the box's slot index, so one meant for another message box is
            // passed over.
            if (confirm && param == confirm->slotIndex)
                OnConfirmAnswer(extra);
            return 1;
        case UiMessageKind::kFrameClosed:
            if (learnFrame && param == learnFrame->slotIndex)
                OnLearnFrameClosed();
            return 1;
        default:
            return 1;
    }
}

CLIENT_LINK_TABLE(StatusWindowLinkSet, StatusWindowLinks(), personalShopBusy, petCount,
                  showMugongAt);
