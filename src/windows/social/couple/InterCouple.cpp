// The couple container and the couple status window, the keeper of the own couple record.
#include "windows/social/couple/InterCouple.h"

#include <cstdio>
#include <cstring>

#include "framework/Log.h"
#include "framework/LogMgr.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "net/PacketDispatcher.h"
#include "net/PacketFields.h"
#include "platform/base/MessageBox.h"
#include "ui/ButtonClass.h"
#include "ui/GageBar.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/MessageUnit.h"
#include "ui/NoticeChat.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "windows/social/couple/CoupleCommon.h"
#include "windows/social/couple/MarriageWindows.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/ManagerMessages.h"
#include "windows/manager/UserFiles.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"
#include "windows/slots/MugongClass.h"
#include "framework/LinkTables.h"

namespace couple_detail {

// The line is dropped while the interface manager doesn't exist.
void SysLine(int text, int colour) {
    if (g_pIFManager)
        g_pIFManager->AddSysMessage(text, colour);
}

// The unit belongs to the receiver once add returns true; otherwise it is deleted here. Without a
// receiver none is made.
void ChatUnit(const std::string& line, int channel) {
    const auto& add = NoticeLinks().addMessageUnit;
    if (!add)
        return;
    auto* unit = new MessageUnit(line.c_str(), channel, 0, 0);
    if (!add(unit))
        delete unit;
}

// A null format counts as empty text. The text is built in a local buffer of kMsgTextSize bytes
// and returned as a copy.
std::string Format(const char* format, std::initializer_list<TraceArg> args) {
    char out[kMsgTextSize];
    FormatTraceText(format ? format : "", args.begin(), args.size(), out, sizeof out);
    return out;
}

// Points into the character info and is not the caller's to free; RefreshStatus takes a copy
// before using it.
const char* OwnName() {
    return OwnCharacterInfo().name;
}

// Gives 0 while the link is not set, which RefreshStatus treats like every gender other than 1.
int OwnGender() {
    const auto& f = CoupleWindow().ownGender;
    return f ? f() : 0;
}

// Gives 0 while the link is not set; 0 is not a closed map, so the windows can be opened then.
int CurrentMap() {
    const auto& f = InterfaceWorld().currentMap;
    return f ? f() : 0;
}

bool IsClosedMap(int map) {
    return map == 8001 || map == 9001 || map == 9101 || map == 9201;
}

// Without a send link the packet is dropped and the caller isn't told.
void Send(const std::vector<uint8_t>& bytes) {
    if (ManagerMessages().send)
        ManagerMessages().send(bytes.data(), static_cast<int>(bytes.size()));
}

void MissingPicture(const char* path) {
    const std::string text = std::string("Could not find texture\n") + (path ? path : "");
    LogLine("%s", text.c_str());
    platform::base::MessageBox(text, "Error");
}

// Accepts a null frame and a missing window manager, so destructors can call it after a failed
// construction of the frame.
void HideFrame(InterWindow* frame) {
    if (WindowManager* wm = TheWindowManager())
        if (frame)
            wm->HideWindow(frame);
}

// Returns out itself on success and null otherwise, so callers can use the call as a condition.
// The param of a server packet message is the packet's address.
const CouplePacket* ReadPacket(intptr_t param, uint16_t opcode, CouplePacket* out) {
    const auto* packet = reinterpret_cast<const uint8_t*>(param);
    return CouplePacket::Read(packet, ReceivedPacketLength(), opcode, out) ? out : nullptr;
}

// The opcode stands at byte 2, after the two bytes of the id. A null packet gives 0, which is none
// of the couple opcodes.
uint16_t Opcode(intptr_t param) {
    const auto* packet = reinterpret_cast<const uint8_t*>(param);
    return packet ? packet_fields::U16(packet, 2) : 0;
}

// Refreshes and saves once for each shortcut that was cleared. When none was, nothing is saved, so
// UpdateLayout can call this at every refresh of an unmarried character.
void ClearCoupleTechniqueShortcuts() {
    const std::vector<int> cleared = ClearCoupleShortcuts(ShortcutTable(), kShortcutCount);
    for (size_t i = 0; i < cleared.size(); ++i) {
        Run(CoupleWindow().refreshHud);
        Run(CoupleWindow().saveShortcuts);
    }
}

}  // namespace couple_detail

using namespace couple_detail;

namespace {

constexpr const char* kStatusImage = "..\\datas\\interface\\DATA\\COUPLE_WINDOW_STATUS.bmp";
constexpr const char* kMarriedImage = "..\\datas\\interface\\DATA\\Marriage_Status.bmp";
constexpr const char* kGaugeImage = "..\\datas\\interface\\DATA\\COUPLE_STATUS_LEXP_GAGE.bmp";
constexpr const char* kHalfImage =
    "..\\datas\\interface\\DATA\\COUPLE_STATUS_CONNECT_STATE_HALF.bmp";
constexpr const char* kAllImage = "..\\datas\\interface\\DATA\\COUPLE_STATUS_CONNECT_STATE_ALL.bmp";
constexpr const char* kCloseImage = "..\\datas\\interface\\DATA\\web_btn_close.bmp";
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kGrey = 0xFF999999u;
constexpr uint32_t kShadow = 0xC8000000u;
constexpr int kTechniqueListId = 104;
constexpr int kLKey = 38;

// Set by the constructor and cleared by the destructor of the status window; OwnCoupleRecord
// reaches the record through it.
InterCoupleStatus* g_status = nullptr;

// Controls may be null, because the constructor stops early when there is no frame.
void Place(INTERBASE* control, int x, int y) {
    if (control) {
        control->x = x;
        control->y = y;
    }
}

}  // namespace

// Built at the first call, so the links can be set from other files whatever the order in which
// those are initialised.
CoupleWindowLinks& CoupleWindow() {
    static CoupleWindowLinks links;
    return links;
}

// The pointer leads to the live record, which changes with each accepted 6012 packet. It is valid
// only as long as the status window exists, so callers shouldn't keep it.
const CoupleRecord* OwnCoupleRecord() {
    return g_status ? &g_status->record : nullptr;
}

// The header has room for 16 bits of the own id; without the link it is sent as 0.
void SendCoupleRequest(const CouplePacket& p) {
    const auto& id = InterfaceWorld().ownId;
    Send(BuildCoupleRequest(static_cast<uint16_t>(id ? id() : 0), p));
}

// --- the container ---

InterCouple::InterCouple(OBJECT* newOwner) : INTERBASE() {
    classId = ObjectClassId::kInterface;
    SetLayer(14);
    owner = newOwner;
    breakUp = new InterCoupleBreakUp(this);
    gift = new InterCoupleGift(this);
    proposal = new InterCouplePropose(this);
    status = new InterCoupleStatus(this);
    admission = new InterMarriageAdmission(this);
    invitation = new InterMarriageInvitation(this);
    wedding = new InterMarriageWeding(this);
    ring = new InterMarriageRing(this);
}

// The windows are deleted while the container is still whole. Once the status window is gone
// OwnCoupleRecord gives null, so the marriage windows deleted after it can no longer reach the
// record.
InterCouple::~InterCouple() {
    delete breakUp;
    breakUp = nullptr;
    delete gift;
    gift = nullptr;
    delete proposal;
    proposal = nullptr;
    delete status;
    status = nullptr;
    delete admission;
    admission = nullptr;
    delete invitation;
    invitation = nullptr;
    delete wedding;
    wedding = nullptr;
    delete ring;
    ring = nullptr;
    DeleteOwnedObjects();
}

intptr_t InterCouple::OnMessage(int kind, intptr_t param, intptr_t extra) {
    if (kind != ObjectMessageKind::kServerPacket || extra != 0)
        return 1;
    CouplePacket p;
    // Answers 1 and 2 are reported here because neither the proposal window nor the status window
    // handles them; both of those leave them to their default case.
    if (ReadPacket(param, CoupleOpcode::kAnswer, &p) && (p.command == 1 || p.command == 2))
        SysLine(2834);
    return 1;
}

// True for an item that is no couple gift, and also while there is no gift window. For a gift the
// result is that of PrepareGift.
bool InterCouple::OnGiftItemUse(uint64_t itemId, int slot, int listId) {
    if (!IsCoupleGiftItem(itemId) || !gift)
        return true;
    return gift->PrepareGift(itemId, slot, listId);
}

// --- the status window ---

InterCoupleStatus::InterCoupleStatus(InterCouple* newOwner) : INTERBASE() {
    classId = ObjectClassId::kInterface;
    SetLayer(14);
    owner = newOwner;
    // Registered before the frame is tried, so the own record is kept and can be read even when
    // the window has no frame.
    g_status = this;
    frame = CreateFrameWindow(this, 100, 200, kStatusImage, 0, 1, 0, 1);
    background = kStatusImage;
    if (!frame)
        return;
    int w = 0, h = 0;
    UiShell().ImageFileSize(kCloseImage, &w, &h);
    frame->SetCloseButtonRect(213, 4, 213 + w, 4 + h);
    title = CreateStatic(this, frame, 28, 3, 176, 22, MainText(2878), 5, kWhite, kShadow, 0);
    level = CreateStatic(this, frame, 129, 194, 100, 14, "0", 5, kWhite, kShadow, 0);
    leftName = CreateStatic(this, frame, 16, 132, 112, 15, OwnName(), 1, kWhite, kShadow, 0);
    rightName = CreateStatic(this, frame, 105, 132, 112, 15, MainText(301), 1, kWhite, kShadow, 0);
    int gw = 133, gh = 8;
    if (!UiShell().ImageFileSize(kGaugeImage, &gw, &gh)) {
        // The size is set again after a failure, so whatever the failed call left in the two
        // variables doesn't matter.
        gw = 133;
        gh = 8;
    }
    gauge = CreateGageBarChild(this, frame, 119, 176, static_cast<float>(gw),
                               static_cast<float>(gh), kGaugeImage, 0, 1, false);
    linkButton = CreateButton(this, frame, 20, 174, 32, 32, kHalfImage, 6, 0);
    linkImage = kHalfImage;
    weddingDate = CreateStatic(this, frame, 148, 118, 63, 14, "", 5, kWhite, kShadow, 0);
    // Two slots: UpdateLayout puts the class technique in slot 0 and the gender technique in slot
    // 1. The list stays hidden until the record says married.
    techniques = new ListCtrl(SlotKind::kChosic, 2, this);
    const int32_t xy[4] = {77, 180, 126, 180};
    techniques->SetSlotRects(xy, 2);
    techniques->listId = kTechniqueListId;
    techniques->ownerFrame = frame;
    techniques->visible = 0;
    frame->AddControl(techniques);
    // These two keys go straight to the list; only the key of the window itself comes to OnMessage
    // here.
    UiShell().AddKeyHandler(120, techniques);
    UiShell().AddKeyHandler(121, techniques);
    UiShell().AddKeyHandler(kLKey, this);
}

InterCoupleStatus::~InterCoupleStatus() {
    // Clears the pointer only if it is still this window's, so a status window made later stays
    // registered.
    if (g_status == this)
        g_status = nullptr;
    HideFrame(frame);
    DeleteOwnedObjects();
}

bool InterCoupleStatus::IsShown() const {
    return frame && frame->visible;
}

bool InterCoupleStatus::Show(bool show) {
    if (!frame)
        return false;
    // The texts are refreshed after the frame is shown and before the log line, which therefore
    // reports the current names and gauge.
    ShowFrame(frame, show);
    if (show) {
        RefreshStatus();
        LogLine("Couple: status shown: %s and %s, level %d, gauge %lld of %lld",
                leftName ? leftName->GetText() : "", rightName ? rightName->GetText() : "",
                record.Level(), static_cast<long long>(gaugeValue),
                static_cast<long long>(gaugeMaximum));
    }
    return true;
}

intptr_t InterCoupleStatus::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case ObjectMessageKind::kKeyPress:
            if (param == kLKey && AltHeld)
                Show(!IsShown());
            return 1;
        case ObjectMessageKind::kServerPacket: {
            if (extra != 0)
                return 1;
            CouplePacket p;
            // The record has its own opcode and a larger payload than CouplePacket, so it is
            // passed on raw and Replace checks its size.
            if (Opcode(param) == CoupleOpcode::kRecord)
                OnCoupleRecord(reinterpret_cast<const uint8_t*>(param), ReceivedPacketLength());
            else if (ReadPacket(param, CoupleOpcode::kAnswer, &p))
                OnCoupleAnswer(p);
            return 1;
        }
        case ObjectMessageKind::kScreenSizeChanged:
            if (frame)
                frame->ClampToScreen();
            return 1;
        default:
            return 1;
    }
}

void InterCoupleStatus::OnCoupleRecord(const uint8_t* packet, int length) {
    // A packet that Replace refuses leaves both the old record and the display untouched.
    if (!record.Replace(packet, length))
        return;
    LogLine("Couple: record state %d, partner %s, level %d, %d points", record.State(),
            record.Partner().c_str(), record.Level(), record.Points());
    RefreshStatus();
}

// Rebuilds the whole display from the record, so it can run any number of times. The colours are
// gathered first and set together near the end, and the layout comes last because it depends on
// the marriage.
void InterCoupleStatus::RefreshStatus() {
    uint32_t leftColour = kWhite, rightColour = kWhite, levelColour = kWhite;
    const int state = record.State();
    const bool gender1 = OwnGender() == 1;
    const std::string own = OwnName();
    // Gender 1 has the own name on the left and the partner on the right; any other gender has
    // them the other way round.
    InterSTATIC* partnerLabel = gender1 ? rightName : leftName;
    InterSTATIC* ownLabel = gender1 ? leftName : rightName;
    // A reference to one of the two side colours: greying the partner of a gender 1 character
    // changes rightColour, which is applied to rightName below.
    uint32_t& partnerColour = gender1 ? rightColour : leftColour;
    if (state >= 1) {
        FormatStaticText(level, false, "%d", record.Level());
        const std::string partner = record.Partner();
        FormatStaticText(ownLabel, false, "%s", own.c_str());
        FormatStaticText(partnerLabel, false, "%s", partner.c_str());
        // In state 1 the partner's name is grey; from state 2 on it stays white.
        if (state == 1)
            partnerColour = kGrey;
        int64_t value = 0, maximum = 0;
        if (CoupleGauge(record.Level(), record.Points(), &value, &maximum)) {
            gaugeValue = value;
            gaugeMaximum = maximum;
            if (gauge)
                gauge->SetValue(value, maximum);
        }
    } else {
        SetStaticText(level, false, MainText(301));
        SetStaticText(partnerLabel, false, MainText(301));
        SetStaticText(ownLabel, false, own.c_str());
        partnerColour = kGrey;
        levelColour = kGrey;
        gaugeValue = 0;
        // A maximum of 1 with the value 0 gives an empty gauge without a maximum of zero.
        gaugeMaximum = 1;
        if (gauge)
            gauge->SetValue(0, 1);
    }
    // Outside state 2 the couple gifts are taken out of the quick slots. The status refresh below
    // runs even when there was no slot list or nothing to remove.
    if (state != 2) {
        const auto& quick = CoupleWindow().quickSlots;
        if (ListCtrl* slots = quick ? quick() : nullptr) {
            // The index stays where it is after a removal, so whatever stands there next is tested
            // too, and slotCount is read anew each round. The walk ends at the first empty slot or
            // after index 49.
            for (int i = 0; i < 50 && i < slots->slotCount;) {
                SlotObject* o = slots->At(i);
                if (!o)
                    break;
                if (IsCoupleGiftItem(o->itemId))
                    slots->RemoveSlot(i);
                else
                    ++i;
            }
        }
        Run(CoupleWindow().refreshStatusInfo);
    }
    SetStaticColor(leftName, leftColour);
    SetStaticColor(rightName, rightColour);
    SetStaticColor(level, levelColour);
    // The link button is visible in states 0, 1 and 2. Only state 2 has the full picture; the
    // others keep the half one, even while the button is hidden.
    linkShown = state >= 0 && state <= 2;
    linkImage = state == 2 ? kAllImage : kHalfImage;
    if (linkButton) {
        linkButton->visible = linkShown ? 1 : 0;
        if (linkShown)
            linkButton->SetImage(linkImage.c_str());
    }
    const int pending = record.BreakUpState();
    // The notice appears once per break-up. When the state goes from 0 to 1 it is written; a later
    // record with 2 writes nothing; after a return to 0 the next 1 writes it again.
    if (pending == 0)
        breakUpNoticeShown = 0;
    if (!breakUpNoticeShown && pending >= 1 && pending <= 3) {
        const CoupleDate d = BreakUpNoticeDate(static_cast<std::time_t>(record.BreakUpTime()));
        ChatUnit(
            Format(MainText(record.Married() ? 3236 : 2936), {TraceArg(d.month), TraceArg(d.day)}),
            12);
        breakUpNoticeShown = 1;
    }
    if (record.Married() && record.WeddingDate() > 0) {
        const std::time_t t = record.WeddingDate();
        std::tm tm{};
        localtime_r(&t, &tm);
        // tm counts years from 1900 and months from 0: tm_year 100, tm_mon 0 and tm_mday 5 give
        // 2000.1.5.
        FormatStaticText(weddingDate, false, "%d.%d.%d", tm.tm_year + 1900, tm.tm_mon + 1,
                         tm.tm_mday);
    } else {
        SetStaticText(weddingDate, false, "");
    }
    UpdateLayout();
}

// Switches between the two pictures, each with its own positions for the same controls. A control
// added to this window needs a place in both halves.
void InterCoupleStatus::UpdateLayout() {
    const bool married = record.Married();
    // Couple techniques stay on the shortcuts only while the character is married and the state is
    // not 0.
    if (record.State() == 0 || !married)
        ClearCoupleTechniqueShortcuts();
    if (!married) {
        background = kStatusImage;
        if (frame)
            frame->SetPageBackground(0, kStatusImage);
        SetStaticText(title, false, MainText(2878));
        Place(level, 129, 194);
        Place(leftName, 16, 132);
        Place(rightName, 105, 132);
        Place(gauge, 119, 176);
        Place(linkButton, 20, 174);
        if (techniques) {
            techniques->visible = 0;
            techniques->Clear();
        }
        return;
    }
    background = kMarriedImage;
    if (frame)
        frame->SetPageBackground(0, kMarriedImage);
    SetStaticText(title, false, InterfaceText(48));
    Place(level, 129, 156);
    Place(leftName, 9, 95);
    Place(rightName, 112, 95);
    Place(gauge, 119, 141);
    Place(linkButton, 20, 129);
    if (techniques) {
        techniques->visible = 1;
        // Runs at every refresh, so the old entries must go before the two slots are filled again.
        techniques->Clear();
        const auto& cls = CoupleWindow().ownClass;
        // The linked class comes first; the job of the character info stands in while the link is
        // not set.
        const uint64_t ids[2] = {ClassCoupleTechnique(cls ? cls() : OwnCharacterInfo().job),
                                 GenderCoupleTechnique(OwnGender())};
        const auto& active = CoupleWindow().activeCoupleTechnique;
        for (int i = 0; i < 2; ++i) {
            // A class without a technique has id 0 and leaves slot 0 empty. The gender technique
            // still goes to slot 1, because the slot follows the index and not the number of
            // entries made.
            if (!ids[i])
                continue;
            ChosicClass* c = ChosicClass::ChosicClassFromId(static_cast<int32_t>(ids[i]));
            if (!c)
                continue;
            c->itemId = ids[i];
            // The technique counts as available only when the link reports exactly this id for the
            // same slot; without the link both are unavailable.
            c->available = active && active(i) == ids[i] ? 1 : 0;
            // On success the list keeps the object; when the insertion fails it is still owned
            // here and must be deleted.
            if (!techniques->InsertSlot(c, i))
                delete c;
        }
    }
    // Reached only when married. For an unmarried character the HUD is refreshed only if a
    // shortcut was cleared.
    Run(CoupleWindow().refreshHud);
}

// Takes the answers from 25 upwards that it has a line for; the lower ones belong to the proposal
// window and the container. A command without a case is ignored.
void InterCoupleStatus::OnCoupleAnswer(const CouplePacket& p) {
    switch (p.command) {
        case 25: SysLine(2957); break;
        case 26: SysLine(2958); break;
        case 27: SysLine(2868); break;
        case 29: SysLine(2867); break;
        case 30: SysLine(2869, 12); break;
        case 33: SysLine(2913); break;
        case 34: SysLine(2912); break;
        case 35: SysLine(2911); break;
        case 36: SysLine(2910); break;
        case 37: {
            const std::string line =
                Format(MainText(2242), {TraceArg(p.first), TraceArg(p.second)});
            // SysLine takes a text number and not a string, so the finished line is put into a
            // scratch entry of the text table and shown by that entry's number. The text is copied
            // through \"%s\", so a percent sign in a name is not read as a format here, and it is
            // cut to kTextSize. The next user of the entry overwrites it.
            std::snprintf(MainTextTable().GetText(MsgTable::kScratchText2), MsgTable::kTextSize, "%s",
                          line.c_str());
            SysLine(static_cast<int>(MsgTable::kScratchText2));
            break;
        }
        default: break;
    }
}

CLIENT_LINK_TABLE(CoupleWindowLinks, CoupleWindow(), ownGender, ownClass, activeCoupleTechnique,
                  targetPlayer, quickSlots, refreshHud, showNotice, saveShortcuts,
                  refreshStatusInfo, camera, closeInventory, autoAcceptGifts);
