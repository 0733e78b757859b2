// The HUD's server messages: the own gauges, experience, level and job grade; hit numbers,
// grade effects and the short notice lines; the item notices of other players' finds, queued
// and shown one at a time; and the overlay the HUD draws over its bar every frame.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "character/HitNumber.h"
#include "framework/DrawLayers.h"
#include "framework/GameDataTables.h"
#include "framework/GameGlobals.h"
#include "framework/Log.h"
#include "framework/LogMgr.h"
#include "framework/MsgTable.h"
#include "framework/ObjectList.h"
#include "net/PacketDispatcher.h"
#include "net/PacketFields.h"
#include "platform/base/Clock.h"
#include "ui/ButtonClass.h"
#include "ui/GageBar.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/NoticeChat.h"
#include "ui/TextBox.h"
#include "ui/UiDraw.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/IFManager.h"
#include "windows/hud/InterMAIN.h"
#include "windows/hud/InterNotice.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/manager/ServerMessages.h"
#include "windows/manager/ManagerCalls.h"

namespace {

using namespace packet_fields;

namespace Op {
constexpr uint16_t kHitNumber = 4238;
constexpr uint16_t kPointNotice = 5909;
constexpr uint16_t kGradeEffect = 5960;
constexpr uint16_t kItemObtainNotice = 5984;
constexpr uint16_t kValueNotice = 6354;
constexpr uint16_t kItemNotice = 20480;
}  // namespace Op

// The smallest packet (header included) each handler reads; a shorter one changes nothing.
namespace MinSize {
// The six header bytes plus the grade byte at 6 and the flag byte at 7.
constexpr int kGrade = 8;
// Reaches past the change field, which starts at byte 42 and takes four bytes. A shorter
// experience message still refreshes the gauge but carries no asc values.
constexpr int kExperienceAsc = 46;
constexpr int kHitNumber = 18;
constexpr int kPointNotice = 14;
constexpr int kGradeEffect = 10;
// A 16-byte name followed by the 8-byte item id.
constexpr int kItemObtainNotice = 6 + 24;
constexpr int kValueNotice = 14;
// The last field read is the two-byte grade at body offset 78, so the whole 80-byte record must be
// there before it is copied.
constexpr int kQueuedItemNotice = 6 + 80;
// The name field is the last one: it starts at body offset 28 and is 14 bytes long.
constexpr int kCodedItemNotice = 6 + 42;
}  // namespace MinSize

constexpr int kNoticeColour = 9;
constexpr int64_t kAscMaximum = 50000000;
constexpr int kFirstPetId = 40000, kLastPetId = 49999;
constexpr int kNpcClass = 46, kPlayerClass = 49;
constexpr int kNameBytes = 16;      // 5984's name field
constexpr int kNoticeNameBytes = 14;  // 20480's name field
constexpr size_t kNoticeCommandSize = 164;
// The line's length travels in a single byte of the notice command, and longer lines are cut to
// this.
constexpr int kNoticeLineMax = 127;

// A name field of n bytes as text: cut at its terminator, never past the field.
std::string NameField(const uint8_t* p, int n) {
    // The length is bounded by the field, so a name that fills it without a terminator still ends
    // at n bytes.
    const char* s = reinterpret_cast<const char*>(p);
    return std::string(s, strnlen(s, static_cast<size_t>(n)));
}

// The item table's name of the id; empty when the table does not hold it.
std::string ItemName(uint64_t id) {
    const ItemRecord* r = FindItemRecord(id);
    return r ? std::string(r->Name()) : std::string();
}

std::string PlaceName(uint32_t key) {
    // The first record whose leading number equals the key gives the name. An unknown key gives an
    // empty string, which the notice text then takes as its argument.
    for (const Table104Record& r : GameData().table104)
        if (r.U32(0) == key)
            return std::string(r.Text(4, 100));
    return {};
}

std::string MonsterName(uint64_t id) {
    // The table's 32-bit id is sign-extended before the comparison, so 0xFFFFFFFF in the table
    // matches a 64-bit id of -1 and not 4294967295.
    for (const Table7860Record& r : GameData().table7860)
        if (static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(r.U32(0)))) == id)
            return std::string(r.Text(4, 64));
    return {};
}

char* Scratch() {
    // One shared slot of the main text table: every use overwrites the last, so a caller must hand
    // the text on before anything else formats into it.
    return MainTextTable().GetText(MsgTable::kScratchText2);
}

// A system line of a table text with one number, through the scratch text.
void SysLineNumber(int text, int64_t value) {
    if (!g_pIFManager)
        return;
    // The system line is passed on by its text number, not as a string, so the finished text has
    // to stand in the scratch slot before the next call.
    FormatTextNumber(Scratch(), MsgTable::kTextSize, MainText(text), value);
    g_pIFManager->AddSysMessage(static_cast<int>(MsgTable::kScratchText2), kNoticeColour);
}

void SetValueText(TextBox* box, uint32_t value, uint32_t maximum) {
    if (!box)
        return;
    char t[16];
    std::snprintf(t, sizeof t, "%d / %d", static_cast<int32_t>(value),
                  static_cast<int32_t>(maximum));
    box->SetText(t);
}

// The share of the maximum in percent; the product is taken in 64 bits, as the values are
// the server's full 32-bit range.
void SetGaugePercent(GageBar* gauge, uint32_t value, uint32_t maximum) {
    // A maximum of 0 leaves the gauge as it was and avoids the division. With 50000000 of 80000000
    // the product is 5000000000, beyond 32 bits, and the result is 62, as the fraction is dropped.
    if (gauge && maximum != 0)
        gauge->SetPercentInt(static_cast<int>(uint64_t{value} * 100u / maximum));
}

void LogOnce(uint8_t& said, const char* line) {
    // The caller owns the flag, so each kind of message is logged once per flag however often the
    // server repeats it.
    if (!said) {
        said = 1;
        LogLine("%s", line);
    }
}

InterNotice* NoticeWindow() {
    return g_pIFManager ? dynamic_cast<InterNotice*>(
                              g_pIFManager->Window(InterfaceWindowSlot::kInterNotice))
                        : nullptr;
}

// The bytes a handler may read: the header's size, and no more than the dispatcher received.
int HudPacketLength(const uint8_t* packet) {
    // The length field at offset 4 counts only the payload. If it declares 40 bytes the packet
    // should be 46 long, but when only 30 were received 30 is returned. A received length of 0 or
    // less leaves the declared size as the only measure.
    const int declared = 6 + U16(packet, 4);
    const int received = ReceivedPacketLength();
    return received > 0 ? std::min(received, declared) : declared;
}

constexpr int kDanMarkMax = 5;

}  // namespace

// Routes one server message by its number. Each handler reads fixed offsets without checking them
// again, so the size test beside its call is what keeps it inside the packet; a new field in a
// handler means a larger minimum here.
void InterMAIN::OnPacket(const uint8_t* packet) {
    const int length = HudPacketLength(packet);
    if (length < 6)
        return;
    switch (U16(packet, 2)) {
        case ServerMessage::kGauges:
            // The handler gets no packet: it draws from the own character's record, which must
            // already hold the new values when this runs.
            if (length >= ServerMessageSize::kGauges)
                OnOwnGauges();
            break;
        case ServerMessage::kExperience:
            if (length >= ServerMessageSize::kExperience)
                OnOwnExperience(packet, length);
            break;
        case ServerMessage::kCharacterRecord:
            if (length >= ServerMessageSize::kPetCharacterRecord)
                OnOwnLevel();
            break;
        case ServerMessage::kGrade:
            if (length >= MinSize::kGrade)
                OnJobGrade(packet);
            break;
        case Op::kHitNumber:
            if (length >= MinSize::kHitNumber)
                OnHitNumber(packet);
            break;
        case Op::kPointNotice:
            if (length >= MinSize::kPointNotice)
                OnPointNotice(packet);
            break;
        case Op::kGradeEffect:
            if (length >= MinSize::kGradeEffect)
                OnGradeEffect(packet);
            break;
        case Op::kItemObtainNotice:
            if (length >= MinSize::kItemObtainNotice)
                OnItemObtainNotice(packet + 6);
            break;
        case Op::kValueNotice:
            if (length >= MinSize::kValueNotice)
                OnValueNotice(packet);
            break;
        case Op::kItemNotice:
            // Passed on without a size test because the minimum depends on the sub-kind, which the
            // handler reads first.
            OnItemNotice(packet, length);
            break;
        default:
            // The order matters: the quick slots see only what the buffs decline, and the action
            // handler only what both decline.
            if (!OnBuffPacket(packet, length) && !OnQuickSlotPacket(packet, length))
                OnActionPacket(packet, length);
            break;
    }
}

// ---- the own gauges, experience, level and grade --------------------------------------------

void InterMAIN::OnOwnGauges() {
    // Entries 0 to 2 of the gauges are the current values and 3 to 5 their maximums, in the same
    // order. The pet's first two gauges follow the same layout.
    CharacterInfo& own = OwnCharacterInfo();
    SetValueText(m_pHpText, own.gauges[0], own.gauges[3]);
    SetGaugePercent(m_pHpGage, own.gauges[0], own.gauges[3]);
    SetValueText(m_pMpText, own.gauges[1], own.gauges[4]);
    SetGaugePercent(m_pMpGage, own.gauges[1], own.gauges[4]);
    // The fifth job has no third gauge.
    if (own.job == 5)
        own.gauges[5] = 0;
    // For job 5 the maximum has just been set to 0, so this call leaves the bar untouched.
    SetGaugePercent(m_pStGage, own.gauges[2], own.gauges[5]);
    LocalPlayerLink* player = LocalPlayer();
    if (player && player->PlayerObject()) {
        // Only dan state 6 allows marks. In any other state, or without the link, the maximum is 0
        // and the mark count is cleared.
        const auto& danState = HudWorld().ownDanState;
        const int danMax = danState && danState() == 6 ? kDanMarkMax : 0;
        // The marks come with the gauge kind byte while the dan state allows them.
        DanMarkCount = danMax ? static_cast<uint8_t>(std::min<int>(own.gaugeKind, danMax)) : 0;
        // Three marks out of five fill the gauge to 60 percent. With no marks allowed the gauge
        // keeps its last setting.
        if (danMax && m_pDanGage)
            m_pDanGage->SetPercentInt(DanMarkCount * 100 / danMax);
    }
    const PetInfo& pet = OwnPetInfo();
    if (pet.present) {
        // A pet maximum of 0 skips both the text and the bar, so the earlier values stay on
        // screen.
        if (pet.gauges[3] != 0) {
            SetValueText(m_pPetHpText, pet.gauges[0], pet.gauges[3]);
            SetGaugePercent(m_pPetHpGage, pet.gauges[0], pet.gauges[3]);
        }
        if (pet.gauges[4] != 0) {
            SetValueText(m_pPetMpText, pet.gauges[1], pet.gauges[4]);
            SetGaugePercent(m_pPetMpGage, pet.gauges[1], pet.gauges[4]);
        }
    }
}

void InterMAIN::ShowExperience() {
    const CharacterInfo& own = OwnCharacterInfo();
    // An experience maximum of 0 would divide by zero, so the gauge then keeps what it shows.
    if (m_pExpGage && own.experienceMax != 0) {
        m_pExpGage->SetValue(own.experience, own.experienceMax);
        m_pExpGage->SetPercent(static_cast<float>(static_cast<double>(own.experience) * 100.0 /
                                                  static_cast<double>(own.experienceMax)));
    }
}

// Redraws the gauges, experience and levels from the stored records without needing a packet. The
// asc gauge is not among them; it changes with an experience message.
void InterMAIN::ShowOwnValues() {
    OnOwnGauges();
    ShowExperience();
    OnOwnLevel();
}

void InterMAIN::OnOwnExperience(const uint8_t* packet, int length) {
    CharacterInfo& own = OwnCharacterInfo();
    // The bar is redrawn from the own record before the id is checked; the asc fields below count
    // only when the header names the own character.
    ShowExperience();
    if (U16(packet, 0) != OwnCharacterId() || length < MinSize::kExperienceAsc)
        return;
    const int64_t value = S32(packet, 6 + 32);
    const int64_t change = S32(packet, 6 + 36);
    if (m_pAscGage)
        m_pAscGage->SetValue(value, kAscMaximum);
    // A change of 0 prints nothing. A loss has its own text and is shown as a positive number; the
    // change is held in 64 bits, so negating even the lowest 32-bit value cannot overflow.
    if (change > 0)
        SysLineNumber(3280, change);
    else if (change < 0)
        SysLineNumber(3281, -change);
    own.ascValue = value;
}

void InterMAIN::OnOwnLevel() {
    if (m_pLevelText) {
        // Room for five digits and the terminator.
        char t[6];
        std::snprintf(t, sizeof t, "%d", OwnCharacterInfo().level);
        m_pLevelText->SetText(t);
    }
    const PetInfo& pet = OwnPetInfo();
    if (pet.present && m_pPetLevelText) {
        char t[6];
        std::snprintf(t, sizeof t, "%d", pet.level);
        m_pPetLevelText->SetText(t);
    }
}

// Applies a grade message in a fixed order: pets are dropped, any character found gets its aura,
// and only the own character goes on to the status boxes, stored grade, asc layout and grade mark.
// The stored grade must be set before the mark is requested, because the mark reads it.
void InterMAIN::OnJobGrade(const uint8_t* packet) {
    const int id = U16(packet, 0);
    const int grade = packet[6];
    const bool flag = packet[7] != 0;
    // 1.
    if (id >= kFirstPetId && id <= kLastPetId)
        return;
    // 2.
    if (OBJECT* character = FindObjectById(id))
        if (const auto& aura = HudWorld().gradeAura; aura)
            aura(character, grade);
    CharacterInfo& own = OwnCharacterInfo();
    // 3.
    if (JobGradePending == 1) {
        // While a job change is pending, the box follows the pending job and not the one in the
        // record.
        if (own.pendingJob == 12) {
            MusicianStatusBox = 1;
        } else {
            MusicianStatusBox = 0;
            DanStatusBox = 0;
        }
    }
    // 4.
    if (id != OwnCharacterId())
        return;
    // With nothing pending the current job decides: 11 turns on the dan box, 12 the musician box,
    // and any other job turns both off.
    if (!JobGradePending) {
        DanStatusBox = own.job == 11 ? 1 : 0;
        MusicianStatusBox = own.job == 12 ? 1 : 0;
    }
    // 5.
    own.grade = static_cast<uint8_t>(grade);
    // 6.
    if (flag && grade >= 6) {
        // The request flag lets the layout switch go out once. Later flagged grades of 6 or more
        // only move the mark. Both flags are set before the message is sent, so whatever handles
        // it already sees the new state.
        if (!AscLayoutRequested) {
            AscLayoutRequested = 1;
            AscLayout = 1;
            if (g_pIFManager)
                g_pIFManager->OnMessage(kMsgAscSwitch, 0, 1);
        } else if (m_pScMark) {
            // The mark is 25 by 30 in all three places: the dan layout puts it 7 lower than the
            // plain one, the musician layout 66 further right.
            if (DanStatusBox)
                m_pScMark->SetRect(152, 13, 177, 43);
            else if (MusicianStatusBox)
                m_pScMark->SetRect(218, 6, 243, 36);
            else
                m_pScMark->SetRect(152, 6, 177, 36);
        }
    } else if (!flag && grade < 6 && AscLayoutRequested) {
        // Undoes the switch only if it was made and both the flag and the grade have dropped. A
        // grade of 7 without the flag, or of 4 with it, leaves the layout alone.
        AscLayoutRequested = 0;
        AscLayout = 0;
        if (g_pIFManager)
            g_pIFManager->OnMessage(kMsgAscSwitch, 0, 0);
    }
    // 7.
    if (flag && grade >= 6 && AscLayoutRequested && AscLayout)
        OnMessage(kMsgGradeMark, 0, 1);
    else if (grade < 6 && !AscLayoutRequested && !AscLayout)
        OnMessage(kMsgGradeMark, 0, 0);
    // 8.
    JobGradePending = 0;
}

// ---- hit numbers, grade effects and notice lines ---------------------------------------------

void InterMAIN::OnHitNumber(const uint8_t* packet) {
    // The target's id is in the payload at 6, not in the header. A character that is not in the
    // object list gets no number.
    OBJECT* object = FindObjectById(S32(packet, 6));
    if (!object)
        return;
    const int kind = packet[10], sub = packet[11];
    // Zero means no colour was found; all four real colours are non-zero, so the value can serve
    // as the test below.
    uint32_t colour = 0;
    if (kind == 1 && sub == 1)
        colour = 0xFF00FF00u;
    else if (kind == 1 && sub == 2)
        colour = 0xFFFF0000u;
    else if (kind == 2 && sub == 1)
        colour = 0xFF0000FFu;
    else if (kind == 2 && sub == 2)
        colour = 0xFFFA00FFu;
    const int cls = object->classId;
    if (colour == 0 || (cls != kNpcClass && cls != kPlayerClass)) {
        // No colour or place is known for it: not shown.
        LogOnce(m_bUnknownHitSaid, "hit number of an unknown kind or object: not shown");
        return;
    }
    // The answer to message 1002 is used as a pointer to floats, with the position at entries 12
    // to 14. A zero answer means there is no position to draw at.
    const auto* record = reinterpret_cast<const float*>(object->OnMessage(1002, 0, 0));
    if (!record)
        return;
    const float px = record[12], py = record[13], pz = record[14];
    // Players use a fixed height of 13. An NPC uses its model height plus 3, so a model 20 high
    // puts the number at 23.
    float raise = 13.0f;
    if (cls == kNpcClass) {
        const auto& height = HudWorld().npcModelHeight;
        raise = (height ? height(object) : 0.0f) + 3.0f;
    }
    new HitNumber(px, py + raise, pz, colour, S32(packet, 14), 1);
}

void InterMAIN::OnPointNotice(const uint8_t* packet) {
    if (U16(packet, 0) != OwnCharacterId())
        return;
    // Only kind 2 prints a line. The points are read as unsigned, so large values do not turn
    // negative.
    if (S32(packet, 6) == 2)
        SysLineNumber(3117, static_cast<int64_t>(U32(packet, 10)));
}

void InterMAIN::OnGradeEffect(const uint8_t* packet) {
    const int id = U16(packet, 6);
    // Read as signed, so 0xFFFF becomes -1 and is dropped with the other grades up to 5.
    const int grade = static_cast<int16_t>(U16(packet, 8));
    if (grade <= 5)
        return;
    if (OBJECT* character = FindObjectById(id))
        if (const auto& effect = HudWorld().gradeEffect; effect)
            effect(character, grade);
}

void InterMAIN::OnItemObtainNotice(const uint8_t* payload) {
    // Checked before the entry is allocated, so leaving early has nothing to free.
    InterNotice* notice = NoticeWindow();
    if (!notice || !notice->chat)
        return;
    const std::string name = NameField(payload, kNameBytes);
    const std::string item = ItemName(U64(payload, 16));
    auto* entry = new NoticeEntry;
    const TraceArg args[] = {TraceArg(name), TraceArg(item)};
    FormatTraceText(MainText(2625), args, 2, entry->text, sizeof entry->text);
    entry->key = kNoticeKeyOrdinary;
    entry->duration = kNoticeShowMs;
    // The entry is handed over as a raw pointer; this function neither frees it nor touches it
    // afterwards.
    notice->chat->AddNotice(entry, true);
}

void InterMAIN::OnValueNotice(const uint8_t* packet) {
    const int kind = S32(packet, 6);
    const int64_t value = S32(packet, 10);
    if (value == 0)
        return;
    // The first group has separate texts for gain and loss, so a loss is printed without its sign.
    // The other kinds have one text each and pass the signed value through.
    switch (kind) {
        case 13:
        case 16:
        case 18:
        case 19:
        case 32:
            if (value > 0)
                SysLineNumber(2457, value);
            else
                SysLineNumber(2120, -value);
            break;
        case 14:
            SysLineNumber(3731, value);
            break;
        case 36:
        case 37:
            SysLineNumber(3856, value);
            break;
        case 38:
        case 39:
            SysLineNumber(3857, value);
            break;
        default:
            break;
    }
}

// ---- item notices ----------------------------------------------------------------------------

void InterMAIN::OnItemNotice(const uint8_t* packet, int length) {
    if (length < 8)
        return;  // not even the sub-kind
    const uint8_t* body = packet + 6;
    const int sub = static_cast<int16_t>(U16(body, 0));
    if (sub == 1 || sub == 4) {
        if (length < MinSize::kQueuedItemNotice)
            return;
        ItemNoticeRecord r;
        // The record is copied whole because it may wait in the queue long after the packet has
        // been handled.
        std::memcpy(r.bytes, body, sizeof r.bytes);
        m_vecItemNotice.push_back(r);
        // A shown time of 0 means the box is free. Otherwise the record waits its turn behind the
        // one on screen.
        if (m_dwNoticeShownTime == 0)
            ShowNextNotice();
        return;
    }
    if (sub != 2 && sub != 3) {
        LogOnce(m_bUnknownNoticeKindSaid, "item notice of an unknown kind: ignored");
        return;
    }
    if (length < MinSize::kCodedItemNotice)
        return;
    const std::string player = NameField(body + 28, kNoticeNameBytes);
    const std::string place = PlaceName(U32(body, 16));
    // The same field is a monster id for sub-kind 2 and an item id for sub-kind 3.
    const std::string source = sub == 2 ? MonsterName(U64(body, 4)) : ItemName(U64(body, 4));
    const std::string item = ItemName(U64(body, 20));
    char line[256];
    const TraceArg args[] = {TraceArg(player), TraceArg(place), TraceArg(source), TraceArg(item)};
    FormatTraceText(MainText(3630), args, 4, line, sizeof line);
    if (!line[0])
        return;
    // A banner notice of rank 1: channel 8, command type 1 with first argument 1.
    uint8_t command[kNoticeCommandSize] = {};
    command[0] = 8;
    // Two numbers, each right-aligned in seven characters; exactly these 14 bytes are copied,
    // without a terminator.
    std::memcpy(command + 1, "      1      1", 14);
    // The count written at byte 22 and the bytes copied after it come from the same cut length, so
    // they cannot disagree.
    const size_t n = std::min<size_t>(std::strlen(line), kNoticeLineMax);
    command[22] = static_cast<uint8_t>(n);
    std::memcpy(command + kNoticeCommandTextAt, line, n);
    ProcessNoticeCommand(command, sizeof command);
}

// Takes records off the queue until one can be shown, then returns with it on screen. If none is
// left it hides the box and clears its state.
void InterMAIN::ShowNextNotice() {
    WindowManager* wm = TheWindowManager();
    // Only sides 1 and 2 have their own label and page; any other value the server sent in the
    // own record reads as no side (the label arithmetic would leave the text table, or overflow).
    const int ownSide = OwnCharacterInfo().side;
    const int side = ownSide == 1 || ownSide == 2 ? ownSide : 0;
    // A record of a grade the box has no text for is passed over: its name and action must not
    // stand beside another record's text.
    while (!m_vecItemNotice.empty()) {
        // Copied before the erase, which destroys the front element.
        const ItemNoticeRecord r = m_vecItemNotice.front();
        m_vecItemNotice.erase(m_vecItemNotice.begin());
        const int sub = static_cast<int16_t>(U16(r.bytes, 0));
        const int grade = static_cast<int16_t>(U16(r.bytes, 78));
        int label = 0, text = 0;
        if (grade == 0 || side == 0) {
            label = 3596;
            text = 532;
        } else if (grade == 1) {
            // Grade 1 picks the label of the own side: 3596 for side 1, 3597 for side 2.
            label = 3595 + side;
            text = 532;
        } else if (grade == 2) {
            // Grade 2 picks the opposite label: 3597 for side 1, 3596 for side 2.
            label = 3598 - side;
            text = 533;
        } else {
            LogOnce(m_bUnknownNoticeGradeSaid, "item notice of an unknown grade: passed over");
            // Nothing of the box has been changed yet at this point, so passing over a record
            // leaves no trace of it.
            continue;
        }
        m_dwNoticeShownTime = platform::base::GetTickCount();
        if (m_pNoticeFrame) {
            m_pNoticeFrame->visible = 1;
            if (wm)
                wm->ShowWindow(m_pNoticeFrame, true);
            // Side 2 selects page 1; side 1 and no side both select page 0.
            m_pNoticeFrame->OnMessage(UiMessageKind::kSelectPage, std::max(side - 1, 0), 0);
        }
        const std::string name = NameField(r.bytes + 28, kNoticeNameBytes);
        const std::string item = ItemName(U64(r.bytes, 20));
        const int place = static_cast<int16_t>(U16(r.bytes, 12));
        if (sub == 4) {
            // Sub-kind 4 names the place through the text table, so place 3 reads text 2671. The
            // other kind prints the place as a plain number, after the item.
            const TraceArg args[] = {TraceArg(MainText(label)), TraceArg(MainText(text)),
                                     TraceArg(name), TraceArg(MainText(2668 + place)),
                                     TraceArg(item)};
            FormatTraceText(MainText(3921), args, 5, Scratch(), MsgTable::kTextSize);
        } else {
            const TraceArg args[] = {TraceArg(MainText(label)), TraceArg(MainText(text)),
                                     TraceArg(name), TraceArg(item), TraceArg(place)};
            FormatTraceText(MainText(3595), args, 5, Scratch(), MsgTable::kTextSize);
        }
        // Stored together with the text, so the action and name always belong to the record on
        // screen.
        m_nNoticeAction = S32(r.bytes, 4);
        safe_strcpy(m_szNoticeName, name.c_str(), 14);
        LogLine("item notice shown : %s", m_szNoticeName);
        if (m_pNoticeFrameText)
            m_pNoticeFrameText->SetText(Scratch(), false);
        return;
    }
    // Back to 0, so the next notice to arrive is shown at once.
    m_dwNoticeShownTime = 0;
    m_nNoticeAction = 0;
    std::memset(m_szNoticeName, 0, sizeof m_szNoticeName);
    if (m_pNoticeFrame) {
        m_pNoticeFrame->visible = 0;
        if (wm)
            wm->HideWindow(m_pNoticeFrame);
    }
}

// ---- the overlay -----------------------------------------------------------------------------

namespace {

constexpr uint32_t kRecoveryFill = 0xB4000000u;
constexpr uint32_t kRecoveryBorder = 0x96FFFFFFu;
constexpr uint32_t kRecoveryText1 = 0xFFFF6464u;
constexpr uint32_t kRecoveryText2 = 0xFF6464FFu;

void DrawRecoveryBox(int x, int right, int y, int frameHeight) {
    DrawColorRect(x, y, right, y + 18, kRecoveryFill);
    DrawColorRect(x, y + 1, right, y + 2, kRecoveryBorder);
    // The bottom line follows the frame's height while the fill and side lines are fixed at 18. At
    // a height of 21 the line falls on the last row of the fill.
    DrawColorRect(x, y + frameHeight - 4, right, y + frameHeight - 3, kRecoveryBorder);
    DrawColorRect(x + 1, y, x + 2, y + 18, kRecoveryBorder);
    DrawColorRect(right - 2, y, right - 1, y + 18, kRecoveryBorder);
}

// The line of a recovery level 1..4: the texts of levels 1 to 3 with the value, level 4 with
// the value as a percent.
void RecoveryLine(char* out, int size, int level, const int texts[4], int value) {
    // The level is used as an index without a check, so callers must pass 1 to 4.
    const char* label = InterfaceText(texts[level - 1]);
    if (level == 4)
        std::snprintf(out, static_cast<size_t>(size), "%s: %d%%", label, value);
    else
        std::snprintf(out, static_cast<size_t>(size), "%s: %d", label, value);
}

}  // namespace

// Draws the button marks and recovery lines over the bar. Both early returns come before the
// window draw states are switched on; a return added further down would have to switch them off
// again.
void InterMAIN::DrawOverlay() {
    // 1.
    if (ScreenFadeActive())
        return;
    if (const auto& covered = HudWorld().overlayCovered; covered && covered())
        return;
    // 2.
    UiDraw().WindowStates(true);
    // 3.
    if (!m_bBtnMarkTexLoaded) {
        // Set before loading, so the pictures are requested on the first draw only and a failed
        // one is not tried again every frame.
        m_bBtnMarkTexLoaded = 1;
        // The order is fixed by the drawing below: button n uses picture n - 1, and the last entry
        // is the second picture of button 1.
        static const char* const kMarks[14] = {
            "main_btn_pk.bmp",     "main_btn_ungijosic.bmp", "main_btn_party.bmp",
            "main_btn_trans.bmp",  "main_btn_mail.bmp",      "main_btn_guild.bmp",
            "main_btn_status.bmp", "main_btn_inventory.bmp", "main_btn_mugong.bmp",
            "main_btn_quest.bmp",  "..\\datas\\interface\\data\\Main_Btn_Manufacture.bmp",
            "main_btn_msn.bmp",    "main_btn_option.bmp",    "main_btn_pk1.bmp"};
        for (int i = 0; i < 14; ++i) {
            char path[300];
            m_pBtnMarkTex[i] = UiShell().LoadInterfaceTexture(HudImagePath(kMarks[i], path,
                                                                           sizeof path),
                                                              true);
        }
    }
    // 4.
    if (m_pMainBar) {
        // Buttons count from 1 but their positions from 0. Adding the bar's own position keeps the
        // marks on it wherever it stands.
        auto mark = [&](int button, int texture) {
            const int mx = m_pMainBar->x + MainButtonPos[button - 1].x;
            const int my = m_pMainBar->y + MainButtonPos[button - 1].y;
            DrawTexture(mx, my, mx + 25, my + 26, m_pBtnMarkTex[texture], 255);
        };
        const auto& mode = InterfaceWorld().mapMode;
        const int mapMode = mode ? mode() : 0;
        if (mapMode == 1)
            mark(1, 0);
        else if (mapMode == 2)
            mark(1, 13);
        using S = InterfaceWindowSlot;
        // Each button is marked while its window is shown; button 8, the inventory, takes picture
        // 7.
        const std::pair<int, S> windows[] = {
            {6, S::kInterMunpa},   {7, S::kInterStatus},       {8, S::kInterInventory},
            {9, S::kInterMugong},  {10, S::kInterQuestEx},     {11, S::kInterManufacture},
            {12, S::kInterMessenger}, {13, S::kInterOption},
        };
        if (g_pIFManager)
            for (const auto& [button, slot] : windows)
                if (g_pIFManager->Query(slot, InterfaceQuery::kShown))
                    mark(button, button - 1);
    }
    // 5.
    const auto& mapOf = InterfaceWorld().currentMap;
    const int map = mapOf ? mapOf() : 0;
    const int f = map == 801 ? 53 : 11;  // the guild war window's lines come with that window
    // Taken off the offset above: the lines sit 11 below the frame's top on most maps, 1 on map
    // 4001 and 53 on map 801.
    const int u = map == 4001 ? 10 : 0;
    const int W = UiShell().ScreenWidth();
    char line[256];
    // 6.
    if (RecoveryLevel1 >= 1 && RecoveryLevel1 <= 4 && m_pRecoveryFrame1) {
        // Indexed by level - 1, and not in numeric order: level 2 uses 1728 and level 3 uses 1727.
        static const int kTexts[4] = {994, 1728, 1727, 3373};
        InterWindow* frame = m_pRecoveryFrame1;
        // Position and width are set on every draw, so the boxes follow the screen width. At 1024
        // this one spans 362 to 502 and the second 512 to 662, a gap of 10.
        frame->x = W / 2 - 150;
        frame->width = 140;
        const int y = frame->y + f - u, right = frame->x + frame->width;
        DrawRecoveryBox(frame->x, right, y, frame->height);
        RecoveryLine(line, sizeof line, RecoveryLevel1, kTexts, m_nRecoveryValue1);
        DrawUiText(line, -1, frame->x, y + 4, right, y + 22, UiTextFormat::kCenter,
                   kRecoveryText1);
    }
    // 7.
    if (RecoveryLevel2 >= 1 && RecoveryLevel2 <= 4 && m_pRecoveryFrame2) {
        static const int kTexts[4] = {995, 1730, 1729, 3374};
        InterWindow* frame = m_pRecoveryFrame2;
        frame->x = W / 2;
        frame->width = 150;
        const int y = frame->y + f - u, right = frame->x + frame->width;
        DrawRecoveryBox(frame->x, right, y, frame->height);
        RecoveryLine(line, sizeof line, RecoveryLevel2, kTexts, m_nRecoveryValue2);
        DrawUiText(line, -1, frame->x, y + 4, right, y + 22, UiTextFormat::kCenter,
                   kRecoveryText2);
    }
    // 8. The pet lines come with the pet quick-slot window, which reports the pet's states.
    UiDraw().WindowStates(false);
}
