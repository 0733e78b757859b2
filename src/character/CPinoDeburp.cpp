/*
 * Turns server debuff packets into state on the named characters and a row of icons for the local
 * player. Records go to ApplyRecord, which drives the character or NPC, before UpdateStrip, which
 * accepts only the local player's records and lays the row out again. Icons, tooltip texts and
 * active flags are parallel arrays indexed by debuff kind, so one kind number ties them together.
 * ReportZoneState runs on a separate path and reads the active flags to decide whether the server
 * must be told of a new sub-state. StripLinks entries that are not set are skipped or replaced by
 * a fallback.
 */
#include "character/CPinoDeburp.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "character/Pinokio.h"
#include "framework/GameGlobals.h"
#include "framework/MsgTable.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "model/D3DModel.h"
#include "net/CLSock.h"
#include "net/CharParserLinks.h"
#include "net/NetReader.h"
#include "net/PacketDispatcher.h"
#include "ui/ButtonClass.h"
#include "ui/InterWindow.h"
#include "ui/InterfaceTexture.h"
#include "ui/UiServices.h"
#include "world/map/MapNumbers.h"
#include "framework/LinkTables.h"

namespace {

constexpr const char* kStripFolder = "..\\datas\\interface\\DATA\\";
constexpr const char* kTipSizePicture = "..\\datas\\interface\\DATA\\pet_mingming.bmp";
constexpr int kTipButtonId = 9999;
constexpr int kHoldWindowStart = 3000, kHoldWindowEnd = 23500;

// Tooltip texts by kind (0: none).
constexpr int kTipTexts[kStripKinds] = {1849, 1850, 1851, 1852, 1853, 1852, 2322, 2323, 2356,
                                        2618, 2619, 2620, 2604, 2605, 2606, 2611, 2607, 2608,
                                        2609, 2612, 2613, 0,    4026, 4027, 4029, 4028};

// Set by the constructor and cleared by the destructor, so it is null whenever no strip has
// registered itself.
CPinoDeburp* g_strip = nullptr;
// Zero and negative numbers give an empty string without a lookup. A text link, when set, takes
// the place of the main table, and a null from the table also becomes an empty string.
std::string TextOf(int n) {
    if (n <= 0)
        return {};
    if (const auto& t = TheStripLinks().text)
        return t(n);
    const char* s = MainTextTable().GetText(static_cast<uint32_t>(n));
    return s ? std::string(s) : std::string();
}

// The text with its first "%d" replaced by the value; the text table is data, never a format.
std::string WithNumber(const std::string& text, int value) {
    std::string s = text;
    const size_t at = s.find("%d");
    // A text without the placeholder comes back unchanged, and a second placeholder would stay as
    // it is.
    if (at != std::string::npos)
        s.replace(at, 2, std::to_string(value));
    return s;
}

int ScreenWidth() {
    const auto& w = TheStripLinks().screenWidth;
    return w ? w() : UiShell().ScreenWidth();
}

}  // namespace

const char* const kStripIconFiles[kStripKinds] = {
    "deburp_white.bmp",
    "deburp_green.bmp",
    "deburp_yellow.bmp",
    "deburp_red.bmp",
    "deburp_nomove.bmp",
    "poison.bmp",
    "deburp_decrease_hp50.bmp",
    "deburp_decrease_mp70.bmp",
    "deburp_ice.bmp",
    "deburp_dan_decrease_defense.bmp",
    "deburp_dan_bleeding.bmp",
    "deburp_dan_confusion.bmp",
    "deburp_mp_decrese.bmp",
    "deburp_green.bmp",
    "deburp_yellow.bmp",
    "deburp_hp_decrese.bmp",
    "deburp_red.bmp",
    "deburp_white.bmp",
    "deburp_red.bmp",
    "deburp_nomove.bmp",
    "potion_decrese.bmp",
    "deburp_dan_decrease_defense.bmp",
    "deburp_Musician_mindattack.bmp",
    "deburp_Musician_mindattackS.bmp",
    "deburp_Musician_bodyattackS.bmp",
    "deburp_Musician_bodyattack.bmp",
};

// The function-local static is built at the first call, so code that runs during static
// initialization can already use it.
StripLinks& TheStripLinks() {
    static StripLinks links;
    return links;
}

CPinoDeburp* TheDebuffStrip() {
    return g_strip;
}

// Reads up to byte 53 of the record without any length check, so the caller must have made sure
// that kDebuffRecordSize bytes are there.
DebuffRecord DebuffRecord::Read(const uint8_t* p) {
    DebuffRecord r;
    r.objectId = GetS32(p + 4);
    r.kind = GetS16(p + 8);
    std::memcpy(r.detail, p + 20, sizeof r.detail);
    r.value = GetS16(p + 52);
    return r;
}

float DebuffRecord::HoldTime() const {
    float f;
    // Record byte 28 is detail byte 8, since detail starts at record byte 20. Copying the bytes
    // avoids a misaligned float read.
    std::memcpy(&f, detail + 8, 4);
    return f;
}

// Takes offsets counted from the start of the record, not of detail: 28 reads detail bytes 8 to
// 11. An offset whose four bytes do not lie wholly inside detail gives 0.
int32_t DebuffRecord::DetailWord(int recordOffset) const {
    const int at = recordOffset - 20;
    return at >= 0 && at + 4 <= static_cast<int>(sizeof detail) ? GetS32(detail + at) : 0;
}

CPinoDeburp::CPinoDeburp(OBJECT* owner) {
    this->owner = owner;
    classId = ObjectClassId::kInterface;
    SetLayer(kInterBaseLayer);
    g_strip = this;
    int tipW = 0, tipH = 0;
    InterfaceImageSize(kTipSizePicture, &tipW, &tipH);
    const int w = ScreenWidth();
    // Every kind gets its icon up front, hidden, so later code only switches visibility. The
    // positions given here are provisional, because Layout closes the gaps between visible icons.
    for (int i = 0; i < kStripKinds; ++i) {
        const std::string path = std::string(kStripFolder) + kStripIconFiles[i];
        InterWindow* icon = new InterWindow(w - kStripRight - kStripStep * i, kStripTop,
                                            path.c_str(), this, false);
        icon->SetBackFill(false);
        icon->visible = 0;
        // The tooltip holder follows the icon wherever the layout puts it.
        ButtonClass* tip = ButtonClass::ButtonClassPlain(0, 0, tipW, tipH, icon, kTipButtonId);
        tip->LinkParent(&icon->x, &icon->y);
        icon->AddControl(tip);
        // Must be stored before SetToolTip runs below, which hands the text to the button only
        // when this entry is set.
        tips_[i] = tip;
        icons_[i] = icon;
        std::string text = TextOf(kTipTexts[i]);
        if (i == 6)
            text = WithNumber(text, 50);
        else if (i == 7)
            text = WithNumber(text, 70);
        SetToolTip(i, text);
    }
}

CPinoDeburp::~CPinoDeburp() {
    for (InterWindow*& icon : icons_) {
        delete icon;
        icon = nullptr;
    }
    // Another strip may have registered itself since; its pointer must survive the end of this
    // one.
    if (g_strip == this)
        g_strip = nullptr;
}

void CPinoDeburp::SetToolTip(int kind, const std::string& text) {
    tooltips_[kind] = text;
    // One line of text: the block form would read four whole lines from it.
    if (tips_[kind])
        tips_[kind]->toolTip.SetLine(text.c_str(), 0);
}

intptr_t CPinoDeburp::OnMessage(int kind, intptr_t param, intptr_t extra) {
    (void)extra;
    switch (kind) {
        case ObjectMessageKind::kServerPacket:
            // The message carries only the packet's address, so the length has to come from the
            // receiving side. Every message returns 1, handled or not.
            if (param)
                OnPacket(reinterpret_cast<const uint8_t*>(param), ReceivedPacketLength());
            return 1;
        case 1097:
            Layout();
            return 1;
        default:
            return 1;
    }
}

void CPinoDeburp::OnPacket(const uint8_t* packet, int length) {
    // The header takes six bytes: the object id in 0 and 1, the opcode in 2 and 3, both low byte
    // first. Bytes 4 and 5 are not looked at here.
    if (!packet || length < 6)
        return;
    const uint16_t id = static_cast<uint16_t>(packet[0] | packet[1] << 8);
    const uint16_t opcode = static_cast<uint16_t>(packet[2] | packet[3] << 8);
    const uint8_t* payload = packet + 6;
    const int size = length - 6;
    switch (opcode) {
        case StripOpcode::kSkillEnd:
            if (size >= 4 && GetS32(payload) == 15) {
                // This packet holds no debuff record, so one is built by hand: kind 10 with value
                // 0, which ApplyRecord treats as the end of that debuff.
                DebuffRecord r;
                r.objectId = id;
                r.kind = 10;
                r.value = 0;
                ApplyRecord(r);
            }
            return;
        case StripOpcode::kDebuff: {
            if (size < kDebuffRecordSize)
                return;
            const DebuffRecord r = DebuffRecord::Read(payload);
            // Applied first because ApplyRecord may change the tooltip of kinds 13 and 18, and
            // UpdateStrip passes the stored tooltip on to the buff slot.
            ApplyRecord(r);
            UpdateStrip(r);
            return;
        }
        case StripOpcode::kDebuffList: {
            if (size < 4)
                return;
            // The check below divides the space left instead of multiplying the count, so a huge
            // count cannot overflow. Two entries need 4 + 2 * 58 = 120 payload bytes.
            const int32_t count = GetS32(payload);
            // The count must fit the payload; a larger one would read past the packet.
            if (count < 0 || count > (size - 4) / kDebuffEntrySize)
                return;
            DebuffRecord last;
            for (int i = 0; i < count; ++i) {
                // Each entry is two bytes followed by a 56-byte record, so the records start at
                // payload bytes 6, 64, 122 and so on.
                last = DebuffRecord::Read(payload + 4 + i * kDebuffEntrySize + 2);
                ApplyRecord(last);
            }
            if (count > 0)
                UpdateStrip(last);
            return;
        }
        case StripOpcode::kReset: {
            if (auto* p = dynamic_cast<Pinokio*>(FindObjectById(id)))
                p->ResetDebuffState();
            // The header id has only 16 bits, so the own id is cut to the same width before the
            // comparison.
            if (id == static_cast<uint16_t>(OwnObjectId()))
                Clear();
            return;
        }
        default:
            return;
    }
}

void CPinoDeburp::ApplyRecord(const DebuffRecord& in) {
    DebuffRecord r = in;
    // A value of 0 means the debuff has ended; its detail is blanked so that no leftover bytes
    // reach the timer or the NPC link.
    if (r.value == 0)
        std::memset(r.detail, 0, sizeof r.detail);
    OBJECT* o = FindObjectById(r.objectId);
    // An id from 10000 up with no object behind it still goes to the NPC link, with the base taken
    // off: 10005 becomes NPC 5. If the id belongs to an object of another class, the record
    // continues on the player path.
    if (r.objectId >= kNpcIdBase && (!o || o->classId == ObjectClassId::kNpc)) {
        if (const auto& npc = TheStripLinks().npcDebuff)
            npc(r.objectId - kNpcIdBase, r);
        return;
    }
    auto* p = dynamic_cast<Pinokio*>(o);
    if (!p || r.kind < 0)
        return;
    p->SetDebuffTimer(r.detail, r.kind);
    if ((r.kind == 8 || r.kind == 24) && p->m_instance) {
        if (r.value)
            p->m_debuffHold.Start(p->m_instance, kHoldWindowStart, kHoldWindowEnd, r.HoldTime(),
                                  kHoldWindowEnd);
        else
            p->m_debuffHold.Stop(3);
    }
    if (r.kind == 13 && r.value) {
        // Only the values 10 and 20 choose a text; with others the tooltip keeps what it had.
        const int32_t v = r.DetailWord(28);
        if (v == 10 || v == 20)
            SetToolTip(13, TextOf(v == 10 ? 2605 : 2615));
    } else if (r.kind == 18 && r.value) {
        const int32_t a = r.DetailWord(28), b = r.DetailWord(32);
        if (a == 15 && b == 1)
            SetToolTip(18, TextOf(2609));
        else if (a == 30 && b == 1)
            SetToolTip(18, TextOf(2610));
        else if (a == 30 && b == 2)
            SetToolTip(18, TextOf(2614));
    }
}

void CPinoDeburp::UpdateStrip(const DebuffRecord& r) {
    // This check also guards the array accesses below, since the kind comes straight from the
    // packet.
    if (r.kind < 0 || r.kind > kStripLastKind || r.objectId != OwnObjectId())
        return;
    StripLinks& links = TheStripLinks();
    if (r.value) {
        icons_[r.kind]->visible = 1;
        if (links.addBuffSlot)
            links.addBuffSlot(r.kind, tooltips_[r.kind].c_str());
    } else {
        icons_[r.kind]->visible = 0;
        if (links.removeBuffSlot)
            links.removeBuffSlot(r.kind);
    }
    // Positive values are stored as 1, while 0 and negative ones are kept: 5 becomes 1 and -3
    // stays -3. The flag is therefore nonzero exactly when the icon is shown.
    debuffActive_[r.kind] = r.value > 0 ? 1 : r.value;
    // The end of the item move's kinds ends the move's counter, with its line.
    if (r.value == 0 && (r.kind == 5 || r.kind == 8)) {
        LocalPlayerLink* lp = LocalPlayer();
        if (auto* own = lp ? dynamic_cast<Pinokio*>(lp->PlayerObject()) : nullptr;
            own && own->m_itemMoveStyle > 0) {
            // Zeroing the style makes the test above fail next time, so a repeated end record
            // prints no second message.
            own->m_itemMoveStyle = 0;
            own->m_itemMoveValue = 0;
            ParserLinks().windows->AddSysMessage(r.kind == 5 ? 2139 : 2362, 9);
        }
    }
    if (r.value > 0 && (r.kind == 6 || r.kind == 7))
        SetToolTip(r.kind, WithNumber(TextOf(r.kind == 6 ? 2322 : 2323), r.value));
    Layout();
}

void CPinoDeburp::Layout() {
    const int w = ScreenWidth();
    int k = 0;
    // Visible icons take consecutive places in kind order, the lowest kind furthest right. On a
    // 1024-pixel screen the first two stand at x 814 and 776. Hidden icons keep their old position
    // and use no place.
    for (InterWindow* icon : icons_)
        if (icon && icon->visible) {
            icon->x = w - kStripRight - kStripStep * k;
            icon->y = kStripTop;
            ++k;
        }
}

void CPinoDeburp::Clear() {
    for (int i = 0; i < kStripKinds; ++i) {
        debuffActive_[i] = 0;
        if (icons_[i])
            icons_[i]->visible = 0;
    }
    if (const auto& clear = TheStripLinks().clearBuffSlots)
        clear();
}

// Without bit 0x10 the flags are ignored and the state stays. With it, bit 0x20 means inside the
// zone, and bits 0x40 and 0x80 give the sub-state.
void CPinoDeburp::ReportZoneState(uint32_t flags) {
    if (!(flags & 0x10))
        return;
    if (flags & 0x20) {
        inZone_ = 1;
    } else if (inZone_ == 1) {
        inZone_ = 0;
        // No sub-state equals -1, so the next entry into the zone counts as a change.
        zoneSubState_ = -1;
    }
    const bool a = flags & 0x40, b = flags & 0x80;
    // Flags 0x70 give sub-state 1, 0xB0 give 2, 0xF0 give 3 and 0x30 give 0.
    const int32_t sub = a && b ? 3 : a ? 1 : b ? 2 : 0;
    if (inZone_ != 1 || sub == zoneSubState_)
        return;
    // The sub-state doubles as a debuff kind here: if the debuff with that number is already
    // active, nothing is sent, yet the sub-state is still remembered below.
    if (!DebuffActive(sub)) {
        uint8_t p[kZoneReportSize] = {};
        // The length field leaves out the six header bytes, so it holds 20. The position follows
        // at byte 6, the map at 18 and the sub-state at 22; bytes not written stay zero.
        const uint16_t op = kZoneReportOpcode, len = kZoneReportSize - 6;
        std::memcpy(p + 2, &op, 2);
        std::memcpy(p + 4, &len, 2);
        float xyz[3] = {0, 0, 0};
        LocalPlayerLink* lp = LocalPlayer();
        if (auto* me = lp ? dynamic_cast<Pinokio*>(lp->PlayerObject()) : nullptr) {
            // A model instance's world matrix is preferred for the position; the character's own
            // position is used only without an instance. With no local player, zeros are sent.
            if (me->m_instance) {
                xyz[0] = me->m_instance->world._41;
                xyz[1] = me->m_instance->world._42;
                xyz[2] = me->m_instance->world._43;
            } else {
                xyz[0] = me->m_position.x, xyz[1] = me->m_position.y, xyz[2] = me->m_position.z;
            }
        }
        std::memcpy(p + 6, xyz, 12);
        const int32_t map = GetMapNumber();
        std::memcpy(p + 18, &map, 4);
        const uint16_t s = static_cast<uint16_t>(sub);
        std::memcpy(p + 22, &s, 2);
        if (const auto& send = TheStripLinks().send)
            send(p, kZoneReportSize);
        else if (CLSock* sock = GameConnection())
            sock->SendPacket(p, kZoneReportSize);
    }
    zoneSubState_ = sub;
}

CLIENT_LINK_TABLE(StripLinks, TheStripLinks(), npcDebuff, addBuffSlot, removeBuffSlot,
                  clearBuffSlots, send, screenWidth, text);
