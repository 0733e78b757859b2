/*
 * Runs private conversations between players in a fixed set of small reusable windows, and queues
 * the requests that precede them. Asking, accepting and leaving travel as 24-byte control packets
 * with a step number of 1, 2 or 3, and a notice with step 2 opens a free window. Typed lines go
 * out as 183-byte packets and show up only when the server relays them back. A relayed line is
 * offered to the open windows first, and the board opens a window for one that none of them holds.
 * Hiding a window wipes its partner, which frees it for the next conversation.
 */
#include "windows/social/partysearch/InterPartySearchChat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/AppTimer.h"
#include "app/ImeView.h"
#include "framework/Log.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "net/PacketDispatcher.h"
#include "net/PacketFields.h"
#include "ui/ButtonClass.h"
#include "ui/ControlMessages.h"
#include "ui/EditBox.h"
#include "ui/INTERBASE.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/MessageUnit.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/TextBox.h"
#include "ui/WindowManager.h"
#include "ui/controls/Board.h"
#include "ui/controls/BoxMessage.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/manager/ManagerMessages.h"
#include "windows/manager/ManagerCalls.h"
#include "windows/social/partysearch/InterPartySearch.h"
#include "windows/social/InterParty.h"
#include "windows/social/PartyPackets.h"

const char* const kPartySearchLeaderImage =
    "..\\datas\\interface\\DATA\\PARTY_SEARCH_CHAT_WINDOW_LEADER.bmp";
const char* const kPartySearchUserImage =
    "..\\datas\\interface\\DATA\\PARTY_SEARCH_CHAT_WINDOW_USER.bmp";
const char* const kPartySearchInviteImage =
    "..\\datas\\interface\\DATA\\PARTY_SEARCH_CHAT_BUTTON_REQ.bmp";
const char* const kPartySearchCloseImage = "..\\datas\\interface\\DATA\\web_btn_close.bmp";

namespace {

using namespace party_search;
using packet_fields::U16;

constexpr uint32_t kChatChannel = 203;
constexpr uint32_t kNoticeColour = 0xFFFFFF00u;
constexpr uint32_t kSenderColour = 0xFFFFFFCAu;
constexpr uint32_t kLineColour = 0xFFFFFFFFu;
constexpr uint32_t kRefusedColour = 0xFFFF0000u;
// The whole line packet: a 6-byte head plus a body of 177 bytes, the size SendLine writes in the
// head. The last byte, at 182, is the result.
constexpr int kLineBytes = 183;
constexpr int kRelayResult = 182;

const char* OwnName() {
    return OwnCharacterInfo().name;
}

// Arrival times and expiry both read this clock, so their difference stays meaningful; a clock set
// in the links replaces the application timer for both.
double Now() {
    return PartySearchLinks().now ? PartySearchLinks().now() : ApplicationTimer().Seconds();
}

// A name field of the relay, bounded to its 21 bytes and to the packet.
std::string Field(const uint8_t* packet, int length, int at, int size) {
    if (length <= at)
        return "";
    // The smaller of the field and what the packet still holds: with length 30, at 29 and size
    // 128, only 1 byte is looked at. A field filled to its end without a zero is still cut at n.
    const int n = std::min(size, length - at);
    const auto* p = reinterpret_cast<const char*>(packet + at);
    return std::string(p, strnlen(p, static_cast<size_t>(n)));
}

// The fields of a relayed line (opcode 6337) that the windows and the board read; false for a
// packet too short to hold them all.
struct Relay {
    uint8_t kind = 0;
    std::string recipient, text, sender;
    int16_t recipientId = 0, senderId = 0;
    uint8_t result = 0;
};

// Body layout: kind at 6, recipient at 7 to 27, text at 29 to 156, sender at 157 to 177, the two
// ids at 178 and 180, result at 182. Byte 28 is passed over, because the text ends at its first
// zero. After a false return the fields of r are unchanged.
bool ReadRelay(const uint8_t* packet, int length, Relay* r) {
    if (!packet || length < kLineBytes)
        return false;
    r->kind = packet[6];
    r->recipient = Field(packet, length, 7, 21);
    r->text = Field(packet, length, 29, 128);
    r->sender = Field(packet, length, 157, 21);
    // Copied bytewise, since a received buffer need not be aligned for 16-bit reads.
    std::memcpy(&r->recipientId, packet + 178, 2);
    std::memcpy(&r->senderId, packet + 180, 2);
    r->result = packet[kRelayResult];
    return true;
}

// A delivered line: the sender's name with its mark, then the text.
void ShowDelivered(InterPartySearchChat& chat, const Relay& r) {
    char line[kMessageTextSize];
    std::snprintf(line, sizeof line, "%s%s", r.sender.c_str(), MainText(1519));
    chat.AddText(line, 1, kSenderColour);
    std::snprintf(line, sizeof line, " %s", r.text.c_str());
    chat.AddText(line, 0, kLineColour);
}

}  // namespace

// Fills out, which must have room for 24 bytes, and returns that size so the call can stand
// directly as the length argument of SendToServer. The step sub sits in the last byte: 1 asks for
// a chat, 2 accepts one, 3 leaves it.
int BuildPartySearchControl(uint8_t* out, int ownId, int otherId, const char* otherName,
                            uint8_t sub) {
    std::memset(out, 0, 24);
    // The size field counts what follows the 6-byte head: 24 - 6 = 18.
    const uint16_t head[4] = {static_cast<uint16_t>(ownId), kChatControl, 18,
                              static_cast<uint16_t>(otherId)};
    std::memcpy(out, head, sizeof head);
    // At most 14 bytes are copied to offset 8, so byte 22 keeps its zero from the memset and the
    // name is terminated.
    if (otherName)
        std::memcpy(out + 8, otherName, strnlen(otherName, 14));
    out[23] = sub;
    return 24;
}

InterPartySearchChat::InterPartySearchChat(InterPartySearch* board, int id, const char* name)
    : partnerName(name ? name : ""), partnerId(static_cast<int16_t>(id)), board_(board) {
    classId = ObjectClassId::kInterface;
    SetLayer(14);
    owner = board;
    for (int code : {120, 1, 68, 87, 88})
        UiShell().AddKeyHandler(code, this);
    frame = CreateFrameWindow(this, 20, 150, kPartySearchLeaderImage, 0, 1, 0, 1);
    // Stays hidden until Open; FreeChat takes a hidden window as a free one.
    frame->visible = 0;
    // Laid out by its picture's 290 x 370; drawn at its texture's power-of-two stretch the
    // window reached down over the whole of the game's chat below it.
    frame->SetBackgroundAtFrameSize(true);
    int cw = 0, ch = 0;
    if (UiShell().ImageFileSize(kPartySearchCloseImage, &cw, &ch))
        frame->SetCloseButtonRect(269, 4, 269 + cw, 4 + ch);
    inviteButton = CreateImageButton(this, frame, 206, 341, kPartySearchInviteImage, 0, 0, 0);
    box = CreateBoxMessage(this, frame, 13, 80, 267, 230, 14, true);
    title = CreateStatic(this, frame, 30, 5, 230, 23, MainText(1035), 5, 0xFFFFFFFF, 0xC8000000, 0);
    partnerLabel = CreateStatic(this, frame, 18, 58, 245, 16, "", 0, 0xFFFFFFFF, 0xC8000000, 0);
    FormatStaticText(partnerLabel, false, "%s : %s", MainText(2818), partnerName.c_str());
    // The same limit of 80 bounds the text again in SendLine.
    input = CreateEditBox(this, frame, 17, 315, 220, 20, kLineLimit, 0);
}

// HideWindow needs the frame, so it comes before the owned objects are deleted.
InterPartySearchChat::~InterPartySearchChat() {
    if (WindowManager* wm = TheWindowManager())
        if (frame)
            wm->HideWindow(frame);
    DeleteOwnedObjects();
}

bool InterPartySearchChat::IsShown() const {
    return frame && frame->visible;
}

void InterPartySearchChat::AddLine(MessageUnit* unit) {
    if (unit && box)
        box->AddMessage(unit);
}

void InterPartySearchChat::AddText(const char* text, uint32_t flag, uint32_t colour) {
    AddLine(new MessageUnit(text, kChatChannel, flag, colour));
}

// The flag makes SendLeave stay silent on closing, since the partner is no longer there to be
// told. Passing false only clears it and writes no line.
void InterPartySearchChat::MarkPartnerLeft(bool left) {
    partnerLeft = left ? 1 : 0;
    if (left) {
        char line[kMessageTextSize];
        std::snprintf(line, sizeof line, "%s%s", partnerName.c_str(), MainText(1014));
        AddText(line, 1, kNoticeColour);
    }
}

// Hiding also forgets the partner: the id becomes -1 and the name empty, so whatever still needs
// them, such as the leave packet, must be sent before. Showing leaves both as Open set them.
void InterPartySearchChat::SetShown(bool shown) {
    if (!frame)
        return;
    frame->visible = shown ? 1 : 0;
    if (!shown) {
        partnerId = -1;
        partnerName.clear();
        if (WindowManager* wm = TheWindowManager())
            wm->HideWindow(frame);
    }
}

void InterPartySearchChat::BringToFront() {
    if (WindowManager* wm = TheWindowManager())
        wm->ShowWindow(frame, true);
    FocusEditBox(input, 1);
}

// Typed text can sit in three places: the view's unfinished composition, the input method's buffer
// and the edit box. All three are emptied.
void InterPartySearchChat::ClearInput() {
    if (CImeView* view = TheImeView())
        view->ClearComposition();
    if (IME* ime = TheIme())
        ime->ClearText();
    if (input)
        input->ClearText();
}

// Takes a window over for a new partner, whatever it held before: messages, typed text, position
// and the left flag are all reset. A null name counts as empty.
void InterPartySearchChat::Open(int id, const char* name, bool leader) {
    partnerName = std::string(name ? name : "", name ? strnlen(name, 258) : 0);
    partnerId = static_cast<int16_t>(id);
    FormatStaticText(partnerLabel, true, "%s : %s", MainText(2818), partnerName.c_str());
    ClearInput();
    // Each conversation starts at this spot, even if the window was dragged elsewhere during an
    // earlier one.
    frame->x = 20;
    frame->y = 200;
    SetShown(true);
    BringToFront();
    if (box) {
        box->DeleteAllMessages();
        if (box->Slider())
            box->Slider()->SetPos(0);
    }
    // The introduction: one line per piece of the text between its "^" marks.
    const std::string intro = MainText(2895);
    size_t start = 0;
    while (true) {
        // For "ab^c" the first mark is at 2, so "ab" is added and start becomes 3; then no mark is
        // found, "c" is added and the loop ends. A text without marks gives one line, and one
        // ending in a mark gives an empty last line.
        const size_t cut = intro.find('^', start);
        AddText(intro.substr(start, cut == std::string::npos ? std::string::npos : cut - start)
                    .c_str(),
                1, kNoticeColour);
        if (cut == std::string::npos)
            break;
        start = cut + 1;
    }
    leaderForm = leader;
    // The two forms differ in picture and in the invite button, which only the leader form shows.
    frame->SetPageBackground(0, leader ? kPartySearchLeaderImage : kPartySearchUserImage);
    if (inviteButton)
        inviteButton->visible = leader ? 1 : 0;
    partnerLeft = 0;
    LogLine("party search chat with %s (%s)", partnerName.c_str(), leader ? "leader" : "user");
}

// Nothing is added to the window here: the player's own line appears once the relay brings it
// back, or a refusal notice does. Empty input sends nothing.
void InterPartySearchChat::SendLine() {
    const char* text = input ? input->GetString() : "";
    if (!text || !text[0])
        return;
    uint8_t p[kLineBytes] = {};
    const uint16_t head[3] = {static_cast<uint16_t>(OwnCharacterId()), kChatLine, 177};
    std::memcpy(p, head, sizeof head);
    p[6] = kChatKind;
    // 20 bytes at most in a 21-byte field, so the zero already in the array ends the name; the
    // sender's name below keeps the same rule.
    std::memcpy(p + 7, partnerName.data(), std::min<size_t>(partnerName.size(), 20));
    const size_t n = strnlen(text, kLineLimit);
    // The text's length in bytes, at most 80, so it fits both this byte and the 128-byte text
    // field.
    p[28] = static_cast<uint8_t>(n);
    std::memcpy(p + 29, text, n);
    std::memcpy(p + 157, OwnName(), strnlen(OwnName(), 20));
    SendToServer(p, sizeof p);
}

void InterPartySearchChat::OnChatLine(const uint8_t* packet, int length) {
    Relay r;
    if (!IsShown() || !ReadRelay(packet, length, &r) || r.kind != kChatKind)
        return;
    // A relay can be the player's own line coming back or one from the partner. The first must
    // name the partner as recipient, the second as sender; other relays belong to another window.
    // Either way the partner is matched by name, and the id is then refreshed from the packet, so
    // later invites and the leave packet use the current one.
    if (r.sender == OwnName()) {
        if (r.recipient != partnerName)
            return;
        partnerId = r.recipientId;
    } else {
        if (r.sender != partnerName)
            return;
        partnerId = r.senderId;
    }
    // The names only: what the players write stays out of the process log.
    if (r.result == 0) {
        AddText(MainText(1242), 1, kRefusedColour);
        LogLine("Party search chat: line to %s refused", partnerName.c_str());
    } else if (r.result == 1) {
        ShowDelivered(*this, r);
        LogLine("Party search chat: line of %s shown", r.sender.c_str());
    } else {
        return;
    }
    // The newest line in sight.
    if (box && box->Slider())
        box->Slider()->SetPos(100);
}

// Each obstacle ends the call before the invite goes out: the map mode, an invite state of 1 or 2,
// a busy shop or the ability reset mode. States 1 and 2 also switch the party's invite mode off.
// Without a manager the state counts as 0.
void InterPartySearchChat::InviteToParty() {
    if (InterfaceWorld().mapMode && InterfaceWorld().mapMode()) {
        SystemLine(1243);
        return;
    }
    const int state = g_pIFManager ? g_pIFManager->GetPartyInviteState() : 0;
    if (state == 1) {
        SystemLine(185);
        PartyState().inviteMode = 0;
        if (PartyWindowLinks().voice)
            PartyWindowLinks().voice(1);
        return;
    }
    if (state == 2) {
        SystemLine(908);
        PartyState().inviteMode = 0;
        return;
    }
    if (g_pIFManager &&
        (g_pIFManager->Query(InterfaceWindowSlot::kInterPCStore, InterfaceQuery::kShopBusy) ||
         (InterfaceWorld().abilityResetMode && InterfaceWorld().abilityResetMode())))
        return;
    if (InterParty* party = ThePartyWindow())
        party->SendInvite(static_cast<uint16_t>(partnerId), kInviteSent);
}

void InterPartySearchChat::SendLeave() {
    if (partnerLeft)
        return;
    // Left uninitialised because BuildPartySearchControl clears it, and arguments are evaluated
    // before SendToServer runs.
    uint8_t p[24];
    SendToServer(p, BuildPartySearchControl(p, OwnCharacterId(), partnerId, partnerName.c_str(), 3));
    LogLine("Party search chat: left %s", partnerName.c_str());
}

intptr_t InterPartySearchChat::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
    case UiMessageKind::kPress:
        // A press moves the focus to the input line only when it falls inside this window's frame
        // and the frame takes input, so presses elsewhere leave the focus alone.
        if (param == 120 && IsShown() && frame->IsInputActive() &&
            frame->NotifyHoverInRect(frame->x, frame->y, frame->x + frame->width,
                                     frame->y + frame->height))
            FocusEditBox(input, 1);
        return 1;
    case UiMessageKind::kEditKey:
        // 13 sends and then clears, in that order because SendLine reads the edit box; 9 clears
        // without sending.
        if (extra == 13) {
            SendLine();
            ClearInput();
        } else if (extra == 9) {
            ClearInput();
        }
        return 1;
    case ObjectMessageKind::kServerPacket:
        // The board hands each window the relayed lines before it routes them itself;
        // Receive's own copy (extra 0) would show a line twice.
        if (extra != 0 && param && U16(reinterpret_cast<const uint8_t*>(param), 2) == kChatRelay)
            OnChatLine(reinterpret_cast<const uint8_t*>(param), ReceivedPacketLength());
        return 1;
    case UiMessageKind::kClick:
        if (param == 0)
            InviteToParty();
        return 1;
    case ObjectMessageKind::kScreenSizeChanged:
        if (frame)
            frame->ClampToScreen();
        return 1;
    case UiMessageKind::kFrameClosed:
        // Must precede SetShown(false), which would leave the packet with id -1 and no name.
        SendLeave();
        UnfocusEditBox(input);
        SetShown(false);
        return 1;
    default:
        return 1;
    }
}

// The board's side of the conversations: asking a leader, the notices, the request queue and
// lines that arrive for a conversation no window holds yet.

void InterPartySearch::RequestLeaderChat() {
    if (entries.empty() || !list)
        return;
    const int row = list->GetSelectedIndex();
    if (row < 0 || row >= kBoardNoSelection) {
        LogLine("Party search: no row chosen to ask its leader");
        return;
    }
    // The list knows only the rows of one page: row 3 on page 2 is position 3 + 2 * 10 = 23 of the
    // shown list, whose value is in turn the index into entries. The check below catches a
    // selection beyond the last filled row.
    const size_t at = static_cast<size_t>(row + currentPage * kRowsPerPage);
    if (at >= shown.size())
        return;
    const PartySearchEntry& e = entries[static_cast<size_t>(shown[at])];
    const int map = InterfaceWorld().currentMap ? InterfaceWorld().currentMap() : 0;
    const bool set4001 = InterfaceWorld().isMapSet4001 && InterfaceWorld().isMapSet4001(map);
    // On these maps only a leader of the player's own guild can be asked, and the map mode is not
    // consulted; on other maps the map mode alone forbids asking.
    if (set4001) {
        if (static_cast<int32_t>(OwnCharacterInfo().guildId) != e.guildId) {
            SystemLine(2210);
            return;
        }
    } else if (InterfaceWorld().mapMode && InterfaceWorld().mapMode()) {
        SystemLine(1243);
        return;
    }
    uint8_t p[24];
    SendToServer(p, BuildPartySearchControl(p, OwnCharacterId(), e.leaderId, e.leaderName, 1));
    LogLine("party search chat asked of %s", e.leaderName);
}

// Searches from the last window down; null means all are in use, and callers then drop the notice
// or line.
InterPartySearchChat* InterPartySearch::FreeChat() {
    for (int i = kChatWindows - 1; i >= 0; --i)
        if (chats[i] && !chats[i]->IsShown())
            return chats[i];
    return nullptr;
}

// Reads the layout BuildPartySearchControl writes: id at 6, name at 8, step at 23. The name buffer
// is one byte longer than the field, so it is terminated even when the field is full.
void InterPartySearch::OnChatNotice(const uint8_t* packet, int length) {
    if (length < 24)
        return;
    const int16_t id = static_cast<int16_t>(U16(packet, 6));
    char name[kNameSize + 1] = {};
    std::memcpy(name, packet + 8, kNameSize);
    switch (packet[23]) {
    case 1: {
        // With ten requests waiting, a new one is dropped and the older ones stay.
        if (static_cast<int>(requests.size()) >= kMostRequests)
            return;
        PartySearchChatRequest r;
        r.id = static_cast<uint16_t>(id);
        // One byte less than the array, whose last byte stays zero and ends the name.
        std::memcpy(r.name, name, kNameSize - 1);
        r.arrival = Now();
        requests.push_back(r);
        RefreshRequestIcon();
        break;
    }
    case 2: {
        // A repeated notice for a partner already on screen, by id or by name, must not take a
        // second window.
        for (InterPartySearchChat* c : chats)
            if (c && c->IsShown() && (c->GetPartnerId() == id || c->partnerName == name))
                return;
        if (InterPartySearchChat* c = FreeChat())
            c->Open(id, name, IsOwnPartyLeader());
        break;
    }
    case 3:
        for (InterPartySearchChat* c : chats)
            if (c && c->IsShown() && c->GetPartnerId() == id)
                c->MarkPartnerLeft(true);
        break;
    default:
        break;
    }
}

// Handles a line whose sender has no open window, for example after this player closed it: a free
// window opens in the user form and the line is added by hand, because no window was there to take
// it. If one already shows the sender, that window has dealt with the line.
void InterPartySearch::OnChatLine(const uint8_t* packet, int length) {
    Relay r;
    if (!ReadRelay(packet, length, &r) || r.kind != kChatKind || r.recipientId != OwnCharacterId())
        return;
    for (InterPartySearchChat* c : chats)
        if (c && c->IsShown() && c->partnerName == r.sender)
            return;
    InterPartySearchChat* c = FreeChat();
    if (!c)
        return;
    c->Open(r.senderId, r.sender.c_str(), false);
    ShowDelivered(*c, r);
}

// Acts only when the count differs from the last one seen, so an unchanged queue leaves the icon's
// visibility as it is. The tooltip names the newest request, the one AcceptNewestChatRequest will
// take.
void InterPartySearch::RefreshRequestIcon() {
    if (!iconFrame)
        return;
    const int n = static_cast<int>(requests.size());
    if (n != seenRequests) {
        if (n == 0) {
            iconFrame->visible = 0;
        } else {
            iconFrame->visible = 1;
            if (iconButton)
                iconButton->SetToolTipLine(requests.back().name, 0);
        }
    }
    seenRequests = n;
}

// Takes the request that came last; older ones wait for further calls. A player who no longer
// leads a party only gets the icon hidden, and the queue stays.
void InterPartySearch::AcceptNewestChatRequest() {
    if (requests.empty() || !IsOwnPartyLeader()) {
        if (iconFrame)
            iconFrame->visible = 0;
        return;
    }
    const PartySearchChatRequest r = requests.back();
    uint8_t p[24];
    SendToServer(p, BuildPartySearchControl(p, OwnCharacterId(), r.id, r.name, 2));
    requests.pop_back();
    RefreshRequestIcon();
}

// With a limit of 180, a request that arrived at 100 goes at 280. The absolute difference also
// drops requests whose arrival lies that far ahead, should the clock jump back. The icon is not
// touched here; RefreshRequestIcon picks up the new count.
void InterPartySearch::ExpireChatRequests(double seconds) {
    const double now = Now();
    requests.erase(std::remove_if(requests.begin(), requests.end(),
                                  [&](const PartySearchChatRequest& r) {
                                      return std::fabs(now - r.arrival) >= seconds;
                                  }),
                   requests.end());
}

// As with expiry, the icon follows only at the next RefreshRequestIcon.
void InterPartySearch::ClearChatRequests() {
    requests.clear();
}
