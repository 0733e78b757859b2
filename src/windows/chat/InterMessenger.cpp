/*
 * Runs the messenger window: its friend and group lists, its input pages and its traffic with the
 * chat server. The window's update message drives the shared client, which connects, logs in and
 * then asks for groups and friends. Server events enter through MessengerOnIrcEvent, which deals
 * with the connection and log-in itself and hands the rest to the bound window. Buttons, list
 * choices and typed text become requests. The shared state outlives the window, so the constructor
 * resets parts of it, and Connect(true) must bind the window before events can reach it.
 */
#include "windows/chat/InterMessenger.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/ImeView.h"
#include "framework/Log.h"
#include "framework/LogBudget.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "ui/ButtonClass.h"
#include "ui/EditBox.h"
#include "ui/InterList.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "ui/controls/PopupTemp.h"
#include "windows/chat/InterMessengerAdd.h"
#include "windows/chat/InterMessengerChat.h"
#include "windows/manager/WindowPositions.h"
#include "framework/LinkTables.h"

using namespace irc;

namespace {

// The path is joined by string literal concatenation, so the argument has to be a literal, not a
// variable.
#define MSN_PICTURE(name) "..\\datas\\interface\\data\\" name
#define MSN_DATA(name) "..\\datas\\interface\\DATA\\" name

// The index is the page number ShowPage takes: 0 main list, 1 add friend, 2 own nickname, 3 rename
// group, 4 choose a group to move to, 5 and 6 notices about groups.
const char* const kPages[kMessengerPages] = {
    MSN_PICTURE("Msn_Win_Main.bmp"),       MSN_PICTURE("Msn_Win_Add.bmp"),
    MSN_PICTURE("Msn_Win_Name.bmp"),       MSN_PICTURE("Msn_Win_Group_Name.bmp"),
    MSN_PICTURE("Msn_Win_Group_Move.bmp"), MSN_PICTURE("Msn_Win_Group_Del.bmp"),
    MSN_PICTURE("Msn_Win_Group_Chg.bmp"),
};
// Indexed by the status number 0 to 5, in step with the status texts that start at
// kStatusTextFirst. Status 1 is offline, which also blocks adding friends in Submit.
const char* const kStatusIcons[6] = {
    MSN_PICTURE("Messenger_imo_online.bmp"), MSN_PICTURE("Messenger_imo_offline.bmp"),
    MSN_PICTURE("Messenger_imo_empty.bmp"),  MSN_PICTURE("Messenger_imo_munpa.bmp"),
    MSN_PICTURE("Messenger_imo_eat.bmp"),    MSN_PICTURE("Messenger_imo_play.bmp"),
};

constexpr int kKeyClass = 120;
constexpr int kTitleText = 16;        // of the interface table
// First of six consecutive texts: status 3 reads text 1043.
constexpr int kStatusTextFirst = 1040;
constexpr int kDefaultGroupText = 4;
constexpr int kNewGroupText = 1474;
constexpr int kAddedText = 991;
constexpr int kGuildNoticeText = 839;
constexpr int kCannotSendText = 1521;
constexpr int kConfirmedText = 1013;
constexpr int kRefusedMapText = 40;
// Key of the user's own row in ownList. The row is told apart in OnListChoice by its type 0, not
// by this key.
constexpr int kOwnEntryGroup = 100;

// Calls a link if one is installed and otherwise yields the result type's empty value: 0, false or
// a null pointer. It also works for links that return nothing, since R() is valid for void.
template <class F, class... A>
auto Ask(const F& f, A&&... a) -> decltype(f(std::forward<A>(a)...)) {
    using R = decltype(f(std::forward<A>(a)...));
    if (f)
        return f(std::forward<A>(a)...);
    return R();
}

// Reads 0 while no clock is installed, so the constructor seeds its generator with 1 in that case.
uint32_t Now() {
    return Ask(MessengerWorld().now);
}

int OwnLevel() {
    return Ask(MessengerWorld().ownLevel);
}

// Turns a missing name into an empty string, so callers may test the first character without a
// null check.
const char* OwnName() {
    const char* n = Ask(MessengerWorld().ownName);
    return n ? n : "";
}

void FocusChat(bool on) {
    if (MessengerWorld().chatInputFocus)
        MessengerWorld().chatInputFocus(on);
}

void SendRequest(int code, const IrcRequestBlock* block = nullptr) {
    MessengerRequest(code, block);
}

void RequestName(int code, const std::string& name) {
    IrcRequestBlock b;
    b.SetName(name);
    MessengerRequest(code, &b);
}

// Unsigned difference in either order, so a stored time slightly ahead of the current one gives a
// small distance instead of a huge wrapped value.
uint32_t Distance(uint32_t a, uint32_t b) {
    return a > b ? a - b : b - a;
}

}  // namespace

// --- the client objects -------------------------------------------------------------------

int CIRC::OnIrcEvent(int kind, const void* data) {
    MessengerOnIrcEvent(kind, data);
    return 0;
}

CIRC& ProcessIrcClient() {
    static CIRC* client = new CIRC;  // lives to the end, as the window procedure may call it
    return *client;
}

MessengerWorldLinks& MessengerWorld() {
    static MessengerWorldLinks links;
    return links;
}

// One state for the process, built on first use. It is separate from the window, so values left by
// an earlier window remain until something resets them.
MessengerState& Messengers() {
    static MessengerState state;
    return state;
}

void ResetMessengerState() {
    Messengers() = MessengerState();
}

// The area name carries the status after an "@": on a server area "North", status 3 gives
// "North@3". Changing status is therefore a request to set the area.
std::string MessengerAreaText(int status) {
    return Messengers().serverAreaName + "@" + std::to_string(status);
}

// Copies at most limit bytes without splitting a two-byte character, whose first byte has the high
// bit set. With limit 4 and one plain character followed by two wide ones, it stops after 3 bytes,
// as the next pair would need 5. No terminator is written, so the destination must be zeroed and
// hold at least one byte more than limit.
void MessengerCutText(const char* source, char* destination, int limit) {
    const int n = static_cast<int>(std::strlen(source));
    if (n < limit) {
        std::memcpy(destination, source, static_cast<size_t>(n));
        return;
    }
    int i = 0;
    while (i < limit) {
        const bool wide = static_cast<unsigned char>(source[i]) & 0x80;
        if (wide && i + 2 > limit)
            break;
        i += wide ? 2 : 1;
    }
    std::memcpy(destination, source, static_cast<size_t>(std::min(i, limit)));
}

int MessengerRequest(int code, const IrcRequestBlock* block) {
    return ProcessIrcClient().Request(code, block);
}

// Makes this window the receiver of server events. MessengerOnIrcEvent finds it again through
// current, so a window that is destroyed has to clear that pointer.
void MessengerBindClient(OBJECT* window) {
    Messengers().current = window;
    ProcessIrcClient().SetNotifyWindow(1);  // the main window
}

// A nonzero textNumber selects a table text and text is then ignored, which is why such callers
// pass a filler "0". Returns 0 for a null or empty line, and 1 otherwise even if no chat link is
// installed to show it.
int MessengerChatLine(int textNumber, const char* text, int channel) {
    const char* line = textNumber ? MainText(textNumber) : text;
    if (!line || !*line)
        return 0;
    if (MessengerWorld().chatLine)
        MessengerWorld().chatLine(line, channel);
    return 1;
}

namespace {
// A server may send its welcome or its refusal again and again.
InputLogKind gLoggedIn("messenger log-in", kMessengerLogBurst, kMessengerLogIntervalMs);
InputLogKind gLoginRefused("messenger log-in refused", kMessengerLogBurst,
                           kMessengerLogIntervalMs);
}  // namespace

int MessengerOnIrcEvent(int kind, const void* data) {
    // Events with a numeric result pass a pointer to an int. A missing pointer counts as 0, which
    // the connect and log-in cases treat as failure.
    auto number = [data] { return data ? *static_cast<const int*>(data) : 0; };
    // Two of these codes lead on to list work: without ignored users the friend list is requested
    // next, and without friends the window gets an empty-list event so that it can still update
    // its list.
    auto error = [](int code) {
        if (code == IRC_ERR_CANNOT_SEND)
            MessengerChatLine(kCannotSendText, "0", 12);
        else if (code == IRC_ERR_NO_IGNORE)
            SendRequest(IRC_REQ_GET_FRIENDS);
        else if (code == IRC_ERR_NO_FRIEND)
            if (auto* w = dynamic_cast<InterMessenger*>(Messengers().current))
                w->OnListEvent(IRC_EVT_FRIEND_LIST_EMPTY, nullptr);
    };
    MessengerState& m = Messengers();
    // Null when no window is bound or the bound object is of another type, so it is tested before
    // each use.
    auto* window = dynamic_cast<InterMessenger*>(m.current);
    switch (kind) {
        case IRC_EVT_ERROR:
            error(number());
            break;
        case IRC_EVT_CONNECTED:
            // A positive number means the connection stands, and the log-in follows at once with
            // the id that Connect(true) stored. Zero or less is handled as an error code.
            if (number() > 0)
                RequestName(IRC_REQ_LOGIN, m.ownId);
            else
                error(number());
            break;
        case IRC_EVT_LOGIN:
        case IRC_EVT_LOGIN_KILL:
            if (number() <= 0) {
                error(number());
                LogInputLine(gLoginRefused, "Messenger: log-in refused (%d)", number());
                // Connect(true) has already set attempts to 1. The first and second refusals log
                // in again and raise it to 2 and 3; the third finds 3 and gives up. Clearing
                // current also stops later events from reaching the window.
                if (m.attempts > 2) {
                    m.current = nullptr;
                    MessengerChatLine(0, "Messenger: the server refused the log-in", 12);
                } else {
                    RequestName(IRC_REQ_LOGIN, m.ownId);
                    ++m.attempts;
                }
                break;
            }
            LogInputLine(gLoggedIn, "Messenger: logged in as %s", m.ownId);
            MessengerChatLine(0, "Messenger: logged in", 12);
            // Groups are requested before friends, because friends are kept in the member slots of
            // a group.
            SendRequest(IRC_REQ_GET_GROUPS);
            SendRequest(IRC_REQ_GET_FRIENDS);
            SendRequest(IRC_REQ_ASK_ADDED);
            SendRequest(IRC_REQ_SET_NICKNAME);
            SendRequest(IRC_REQ_SET_CHATCOLOR);
            RequestName(IRC_REQ_SET_AREA, MessengerAreaText(0));
            // Zero means the periodic refresh in Update is off. Adding 1 makes the value nonzero,
            // which arms it after the first log-in.
            m.refreshTime += 1;
            break;
        case IRC_EVT_FRIEND_DELETED:
        case IRC_EVT_IGNORE_ADDED:
        case IRC_EVT_GROUP_MOVED:
            // The local list is not edited in place; the whole friend list is fetched again so
            // that it follows the server.
            SendRequest(IRC_REQ_GET_FRIENDS);
            break;
        case IRC_EVT_ADD_CONFIRMED: {
            const std::string line = std::string(data ? static_cast<const char*>(data) : "") +
                                     " " + MainText(kConfirmedText);
            MessengerChatLine(0, line.c_str(), 12);
            SendRequest(IRC_REQ_GET_FRIENDS);
            break;
        }
        case IRC_EVT_GROUP_ADDED:
        case IRC_EVT_GROUP_NAME_CHANGED:
            SendRequest(IRC_REQ_GET_GROUPS);
            break;
        case IRC_EVT_GROUP_DELETED:
            SendRequest(IRC_REQ_GET_GROUPS);
            // Friends are fetched too, since deleting a group can change where they belong.
            SendRequest(IRC_REQ_GET_FRIENDS);
            break;
        case IRC_EVT_IGNORE_DELETED:
            // This event does both: it requests a new list and also tells the window, which the
            // neighbouring cases do not.
            SendRequest(IRC_REQ_GET_FRIENDS);
            if (window)
                window->OnListEvent(kind, static_cast<const char*>(data));
            break;
        case IRC_EVT_PRIVMSG:
            // A plain private message goes to the game chat as "sender: text" and does not open a
            // conversation.
            if (data) {
                auto* r = static_cast<const IrcMessageRecord*>(data);
                const std::string line = std::string(r->sender) + ": " + r->text;
                MessengerChatLine(0, line.c_str(), 12);
            }
            break;
        default:
            // The lists, conversations and friend requests act on the rest.
            if (window)
                window->OnEvent(kind, data);
            break;
    }
    return 0;
}

// --- the window ---------------------------------------------------------------------------

InterMessenger::InterMessenger(int nx, int ny, bool shown, OBJECT* manager)
    : random_(Now() ? Now() : 1u) {
    classId = ObjectClassId::kInterface;
    SetLayer(kInterBaseLayer);
    owner = manager;
    MessengerState& m = Messengers();
    // The display name and colour belong to the shared state and could still hold an earlier
    // window's values. SetOwnEntry below falls back to the character name while the display name
    // is empty.
    std::memset(m.ownDisplayName, 0, sizeof m.ownDisplayName);
    m.ownChatColour = 0;

    frame = new InterWindow(nx, ny, kPages, kMessengerPages, this);
    frame->ShowCloseButton(false);
    frame->SetBackFill(false);
    frame->SetEscClose(false);
    frame->SetTitle(InterfaceTextTable().GetText(kTitleText), false);
    frame->visible = shown ? 1 : 0;
    UiShell().AddKeyHandler(kKeyClass, frame);

    // Ties a button to the frame: its position follows the frame's x and y, and it is added to the
    // pages first through last, both included. A control missing from a page's range does not
    // belong to that page.
    auto place = [&](ButtonClass* b, int first, int last) {
        b->frame = frame;
        b->LinkParent(&frame->x, &frame->y);
        for (int p = first; p <= last; ++p)
            frame->AddControlToPage(p, b);
        UiShell().AddKeyHandler(kKeyClass, b);
        b->SetShow(true);
        return b;
    };
    // Takes the button's size from its picture, so only the left top corner is given.
    auto image = [&](int id, int x, int y, const char* path, int first, int last) {
        int h = 0;
        const int w = ImageWidth(path, &h);
        return place(new ButtonClass(x, y, x + w, y + h, this, id, path), first, last);
    };
    auto plain = [&](int id, int x1, int y1, int x2, int y2, int first, int last) {
        return place(ButtonClass::ButtonClassPlain(x1, y1, x2, y2, this, id), first, last);
    };
    // The numbers 18 to 26 are the ids OnButton switches on. Changing one here means changing its
    // case there.
    buttons[0] = plain(18, 25, 61, 93, 76, 0, 6);
    buttons[1] = image(19, 94, 61, MSN_PICTURE("Msn_Btn_Mail.bmp"), 0, 6);
    buttons[2] = image(20, 162, 61, MSN_PICTURE("Msn_Btn_Board.bmp"), 0, 6);
    buttons[3] = image(21, 25, 77, MSN_PICTURE("Msn_Btn_Guild.bmp"), 0, 6);
    buttons[4] = image(22, 93, 77, MSN_PICTURE("Msn_Btn_Home.bmp"), 0, 6);
    buttons[5] = plain(23, 25, 133, 231, 150, 0, 0);
    buttons[6] = image(24, 105, 333, MSN_PICTURE("Msn_Btn_Input.bmp"), 2, 3);
    // Shares id 24 and its place with buttons[6], but sits on page 1 while the other covers pages
    // 2 and 3. Both reach Submit, which decides by page.
    addButton = image(24, 105, 333, MSN_PICTURE("Msn_Btn_Add.bmp"), 1, 1);
    buttons[7] = image(25, 105, 384, MSN_DATA("npc_collate_btn.bmp"), 1, 6);
    buttons[8] = image(26, 227, 4, MSN_DATA("web_btn_close.bmp"), 0, 6);

    ownList = InterList::InterListWithSlider(26, 114, 210, 131, this, frame, this, false);
    friendList = InterList::InterListOnFrame(24, 157, 191, 207, this, frame, this);
    groupChooser = InterList::InterListOnFrame(30, 185, 214, 202, this, frame, this);
    // The chooser starts hidden; ShowPage shows it for page 4 and hides it again on return to page
    // 0 or when the window closes.
    groupChooser->visible = 0;
    for (int p = 0; p <= 5; ++p)
        frame->AddControlToPage(p, ownList);
    frame->AddControlToPage(0, friendList);
    frame->AddControlToPage(4, groupChooser);

    edit = new EditBox(47, 228, 162, 22, this, EditMode::kText);
    edit->SetTextColor(false);
    edit->LinkParent(&frame->x, &frame->y);
    // The input line and the hint exist on pages 1 to 3, the same range that Submit and the press
    // handler accept.
    for (int p = 1; p <= 3; ++p)
        frame->AddControlToPage(p, edit);
    hint = new InterSTATIC(9, 189, 0, 220, 183, this, true, 1);
    hint->LinkParent(&frame->x, &frame->y);
    for (int p = 1; p <= 3; ++p)
        frame->AddControlToPage(p, hint);

    ownEntry = new ListMember(0, this);
    ownPopup = new Popup(this);
    // Six rows of 128 bytes, handed over as one block. The row order is the status number, since
    // OnListChoice sends the chosen item on as the status.
    char items[6][128] = {};
    for (int i = 0; i < 6; ++i)
        std::snprintf(items[i], sizeof items[i], "%s", MainText(kStatusTextFirst + i));
    ownPopup->SetItems(6, &items[0][0]);
    // The entry's own pop-up gives way to the window's status pop-up: nothing else holds it.
    delete ownEntry->popup;
    ownEntry->popup = ownPopup;
    ownEntry->key = kOwnEntryGroup;
    ownEntry->type = 0;
    ownList->AddMember(ownEntry);
    // The status must be set before SetOwnEntry, which builds the row's icon and text from it.
    m.ownStatus = 0;
    SetOwnEntry();

    // Group id 0 is the default group. OnListChoice refuses to rename or delete it.
    AddGroup(0, MainText(kDefaultGroupText));

    UiShell().AddKeyHandler(kKeyClass, this);
    // These values put the messenger in its starting state: no refresh before log-in, and attempts
    // at 0 so that the first Update with a known character name and sufficient level connects.
    m.refreshTime = 0;
    m.lastInviteTime = 0;
    m.current = nullptr;
    m.attempts = 0;
    screenW_ = UiShell().ScreenWidth();
    screenH_ = UiShell().ScreenHeight();
    // The row of conversation icons begins right of the game chat box.
    int chatH = 0;
    chatBoxWidth = ImageWidth(MSN_DATA("chat_box.bmp"), &chatH);
    addDialog = new InterMessengerAdd(this);
}

// Ends the server session before taking the window apart, and clears current only if it still
// names this window. Conversations and the add dialog are deleted here explicitly, before the
// window's remaining objects go.
InterMessenger::~InterMessenger() {
    CIrcSocket& client = ProcessIrcClient();
    client.Quit();
    client.CloseConnection();
    MessengerState& m = Messengers();
    m.serverAreaName = Ask(MessengerWorld().serverName) ? MessengerWorld().serverName() : "";
    std::memset(m.ownId, 0, sizeof m.ownId);
    if (m.current == this)
        m.current = nullptr;
    if (WindowManager* wm = TheWindowManager())
        if (frame)
            wm->HideWindow(frame);
    // The own entry sits in the list's loose entries, which the list does not delete; its
    // status pop-up is the window's own and goes with the window's objects.
    for (InterMessengerChat*& c : chats) {
        delete c;
        c = nullptr;
    }
    delete addDialog;
    addDialog = nullptr;
    if (ownList && ownEntry) {
        // The pop-up is detached before the row leaves the list, so the row no longer refers to an
        // object that DeleteOwnedObjects is about to remove.
        ownEntry->popup = nullptr;
        ownList->RemoveMember(ownEntry);
        ownEntry = nullptr;
    }
    DeleteOwnedObjects();
}

bool InterMessenger::Shown() const {
    return frame && frame->visible;
}

// Rebuilds the own row from the shared state, so it has to be called again after the status or
// display name changes.
void InterMessenger::SetOwnEntry() {
    MessengerState& m = Messengers();
    ownEntry->Clear();
    // Keeps the icon index inside the six entries whatever number the state holds.
    const int status = std::clamp(m.ownStatus, 0, 5);
    ownEntry->AddItem(2, 0, 0, 0, kStatusIcons[status]);
    const char* name = m.ownDisplayName[0] ? m.ownDisplayName : OwnName();
    const char* t = MainText(kStatusTextFirst + status);
    char label[64];
    // The 3 stands for the space and the two brackets. A 24-byte name with a 6-byte status makes
    // 33, over 30, so the name is cut to 27 - 6 = 21 bytes and gets two dots. A 20-byte name makes
    // 29 and stays whole.
    if (std::strlen(t) + std::strlen(name) + 3 > 30) {
        char cut[64] = {};
        MessengerCutText(name, cut, std::max(0, 27 - static_cast<int>(std::strlen(t))));
        std::snprintf(label, sizeof label, "%s.. (%s)", cut, t);
    } else {
        std::snprintf(label, sizeof label, "%s (%s)", name, t);
    }
    ownEntry->AddItem(1, 1, 190, 0, label);
}

// Fills in the configured host and one port drawn at random from the list. With an empty list the
// block's port is left as it was; the test also avoids a remainder by zero.
void InterMessenger::PickServer(IrcRequestBlock* block) {
    const MessengerSettings& s = Messenger();
    block->SetName(s.host);
    if (!s.ports.empty())
        block->SetPort(s.ports[random_() % s.ports.size()]);
}

// The first call binds the window and records the server area and log-in id; later calls reuse
// both. It also raises attempts, so Update does not take the first-connect path again.
void InterMessenger::Connect(bool first) {
    MessengerState& m = Messengers();
    IrcRequestBlock b;
    if (first) {
        MessengerBindClient(this);
        m.serverAreaName = Ask(MessengerWorld().serverName) ? MessengerWorld().serverName() : "";
        std::memset(m.ownId, 0, sizeof m.ownId);
        std::snprintf(m.ownId, sizeof m.ownId, "%s", OwnName());
        ++m.attempts;
    }
    PickServer(&b);
    // Without a configured host there is no messenger server to reach.
    if (!Messenger().host.empty())
        MessengerRequest(IRC_REQ_CONNECT, &b);
    // Stamped even when no host is configured, so the reconnect wait counts from this call in
    // either case.
    m.lastReconnectTime = Now();
}

// The order matters: the connection is served and the frame's position remembered before the level
// test, so both go on for a character below the messenger level. Refresh, first connect and
// reconnect come after it.
void InterMessenger::Update() {
    MessengerState& m = Messengers();
    // The connection reads a share of what the server sent each frame; the window's update is
    // the messenger's frame.
    ProcessIrcClient().OnFrame();
    if (frame) {
        TheWindowPositions().messengerX = frame->x;
        TheWindowPositions().messengerY = frame->y;
    }
    if (OwnLevel() < kMessengerLevel)
        return;
    const uint32_t now = Now();
    // Runs only when armed by a log-in and while the window is visible. A hidden window that is
    // overdue refreshes on the first update after it is shown.
    if (m.refreshTime != 0 && Distance(now, m.refreshTime) >= kMessengerRefreshMs && Shown()) {
        SendRequest(IRC_REQ_GET_FRIENDS);
        m.refreshTime = now;
    }
    if (!*OwnName())
        return;
    // The first connect waits until a character name exists, because that name becomes the log-in
    // id.
    if (m.attempts == 0) {
        Connect(true);
        return;
    }
    if (CIrcSocket::connectionLost != 1 || CIrcSocket::connectState != 0)
        return;
    // A fresh wait of 5,000 to 9,999 ms for every attempt, from the window's own generator.
    if (reconnectDelay_ == 0)
        reconnectDelay_ = 5000 + static_cast<uint32_t>(random_() % 5000);
    // The drawn delay is kept between frames and cleared once used. Drawing a new one on each
    // update would keep moving the deadline.
    if (Distance(now, m.lastReconnectTime) > reconnectDelay_) {
        reconnectDelay_ = 0;
        Connect(false);
    }
}

// Shows a page or hides the window. The result is true only when a visible window was hidden;
// showing a page returns false, as does a refusal. A position of zero or less, such as the usual
// -1, keeps the current one, and page is ignored when hiding.
bool InterMessenger::ShowPage(int page, bool show, int nx, int ny) {
    if (!frame || OwnLevel() < kMessengerLevel)
        return false;
    const int map = Ask(MessengerWorld().currentMap);
    // These maps refuse showing but not hiding, so an open window can still be closed there. Only
    // map 8001 explains the refusal with a message.
    if (show && (map == 8001 || map == 9001 || map == 9101 || map == 9201)) {
        if (map == 8001 && MessengerWorld().sysMessage)
            MessengerWorld().sysMessage(kRefusedMapText, 9);
        return false;
    }
    WindowManager* wm = TheWindowManager();
    if (!show) {
        if (!frame->visible)
            return false;
        frame->visible = 0;
        if (wm)
            wm->HideWindow(frame);
        LogLine("Messenger: hidden");
        edit->ClearText();
        // Gives the keyboard back to the game chat, which pages 1 to 3 take away for their own
        // input line.
        FocusChat(true);
        groupChooser->visible = 0;
        return true;
    }
    int x = nx > 0 ? nx : frame->x;
    int y = ny > 0 ? ny : frame->y;
    const int sw = UiShell().ScreenWidth(), sh = UiShell().ScreenHeight();
    // Keeps the frame on the screen: with a width of 1024 and a frame of 260, x = 900 becomes 764.
    // Zero is applied last, so a frame wider than the screen shows its left edge.
    x = std::max(0, std::min(x, sw - frame->width));
    y = std::max(0, std::min(y, sh - frame->height));
    frame->visible = 1;
    if (wm)
        wm->ShowWindow(frame, true);
    frame->SetBounds(x, y, frame->width, frame->height, 0);
    frame->x = x;
    frame->y = y;
    frame->OnMessage(UiMessageKind::kSelectPage, page, 0);
    hint->SetText("", false);
    LogLine("Messenger: page %d shown", page);
    if (page > 6)
        return false;
    switch (page) {
        case 0:
            edit->ClearText();
            FocusChat(true);
            // Returning to the main page forgets the group or friend picked for a rename or move.
            // The other pages keep them, as their action still needs the choice.
            selectedGroup[0] = 0;
            selectedFriend[0] = 0;
            groupChooser->visible = 0;
            break;
        case 1:
        case 2:
        case 3:
            if (page == 1) {
                // Offers the targeted player's name as the friend to add; without a target the
                // input line keeps its content.
                const char* target = Ask(MessengerWorld().targetPlayerName);
                if (target && *target)
                    edit->SetText(target);
            }
            edit->SetFocus();
            FocusChat(false);
            break;
        case 4:
            groupChooser->visible = 1;
            edit->ClearText();
            FocusChat(true);
            break;
        default:
            edit->ClearText();
            FocusChat(true);
            break;
    }
    return false;
}

bool InterMessenger::GroupNamed(const char* name) const {
    for (ListGroup* g : friendList->groups)
        if (g && std::strcmp(MessengerGroupName(g), name) == 0)
            return true;
    return false;
}

// Members are packed from the front of each group, so the first empty slot ends that group's
// count. Empty group slots are skipped instead.
int InterMessenger::FriendCount() const {
    int n = 0;
    for (ListGroup* g : friendList->groups) {
        if (!g)
            continue;
        for (ListMember* f : g->members) {
            if (!f)
                break;
            ++n;
        }
    }
    return n;
}

// Carries out the input of pages 1 to 3. A case that breaks early sends nothing but still reaches
// the ClearText at the end, while empty input returns before that.
void InterMessenger::Submit() {
    const int page = frame->GetPage();
    if (page < 1 || page > 3)
        return;
    // The zeroed spare bytes supply the terminator that MessengerCutText does not write.
    char text[kMessengerTextBytes + 2] = {};
    MessengerCutText(edit->GetString(), text, kMessengerTextBytes);
    // With nothing committed in the input line, text still being composed in the input method is
    // used instead.
    if (!text[0])
        if (CImeView* ime = TheImeView())
            MessengerCutText(ime->composition, text, kMessengerTextBytes);
    if (!text[0])
        return;
    MessengerState& m = Messengers();
    switch (page) {
        case 1: {
            // Adding oneself is refused, and so is adding anyone while the own status is 1,
            // offline.
            if (std::strcmp(text, m.ownId) == 0 || m.ownStatus == 1)
                break;
            if (FriendCount() >= kMessengerFriendLimit) {
                UiShell().CancelComposition();
                break;
            }
            IrcRequestBlock b;
            b.SetName(std::string(text).substr(0, kMessengerNameBytes));
            b.SetNumber(0);
            MessengerRequest(IRC_REQ_ADD_FRIEND, &b);
            MessengerChatLine(kAddedText, "0", 12);
            ShowPage(0, true, -1, -1);
            break;
        }
        case 2:
            if (std::strcmp(text, m.ownDisplayName) == 0)
                break;
            // A nickname with a comma is not sent and the main page returns; a group name with a
            // comma leads to page 6 instead.
            if (std::strchr(text, ',')) {
                ShowPage(0, true, -1, -1);
                break;
            }
            RequestName(IRC_REQ_SET_NICKNAME, text);
            ShowPage(0, true, -1, -1);
            break;
        case 3: {
            if (!selectedGroup[0])
                break;
            if (std::strchr(text, ',')) {
                ShowPage(6, true, -1, -1);
                break;
            }
            // A name already in use or the default group as the source is refused, and the rename
            // page stays open. The default group is recognised by its name here, since only the
            // selected name was stored.
            if (GroupNamed(text) || std::strcmp(selectedGroup, MainText(kDefaultGroupText)) == 0)
                break;
            IrcRequestBlock b;
            b.SetName(selectedGroup);
            b.SetNewName(text);
            MessengerRequest(IRC_REQ_RENAME_GROUP, &b);
            ShowPage(0, true, -1, -1);
            break;
        }
    }
    edit->ClearText();
}

// Acts on the ids given to the buttons in the constructor. Opening the mail list or a web page
// also hides the window, and button 24 means whatever the current page submits.
void InterMessenger::OnButton(int id) {
    const int page = frame->GetPage();
    switch (id) {
        case 19:
            Ask(MessengerWorld().openMailList);
            ShowPage(0, false, -1, -1);
            break;
        case 20:
        case 22:
            if (MessengerWorld().openWebPage)
                MessengerWorld().openWebPage(id == 20 ? 3 : 0);
            ShowPage(0, false, -1, -1);
            break;
        case 21:
            MessengerChatLine(kGuildNoticeText, "0", 12);
            break;
        case 23:
            if (page == 0)
                ShowPage(1, true, -1, -1);
            break;
        case 24:
            Submit();
            break;
        case 25:
            if (page >= 1 && page <= 6)
                ShowPage(0, true, -1, -1);
            break;
        case 26:
            ShowPage(0, false, -1, -1);
            break;
        default:
            break;
    }
}

// Both arguments pack two 16-bit numbers: param holds the row type low and the menu item high,
// extra the row's key low and its group id high. So param 0x00010002 is item 1 on a friend, and
// extra 0x00030007 is key 7 in group 3. Types are 0 own row, 1 group, 2 friend, 3 row outside the
// groups.
void InterMessenger::OnListChoice(intptr_t param, intptr_t extra) {
    const int type = static_cast<int>(param & 0xFFFF);
    const int item = static_cast<int>((param >> 16) & 0xFFFF);
    const int groupId = static_cast<int>((extra >> 16) & 0xFFFF);
    MessengerState& m = Messengers();
    if (type == 0) {
        // Only asks the server for the new status; ownStatus is not changed here. Choosing the
        // current status sends nothing.
        if (item >= 0 && item <= 5 && item != m.ownStatus)
            RequestName(IRC_REQ_SET_AREA, MessengerAreaText(item));
        return;
    }
    if (type == 2) {
        // The friend is looked up afresh from key and group id, and a row that no longer exists
        // ends the action.
        ListMember* f = FindFriend(nullptr, static_cast<int>(extra & 0xFFFF), groupId);
        if (!f)
            return;
        if (item == 0) {
            StartConversation(f);
        } else if (item == 1) {
            // Moving: the group chooser's page, the friend remembered until a group is chosen.
            ShowPage(4, true, -1, -1);
            // Zeroing first and cutting to one byte less than the buffer keeps the name
            // terminated.
            std::memset(selectedFriend, 0, sizeof selectedFriend);
            MessengerCutText(f->ownerText[0], selectedFriend, sizeof selectedFriend - 1);
        } else if (item == 2 && !ChatWith(f->ownerText[0])) {
            RequestName(IRC_REQ_DEL_FRIEND, f->ownerText[0]);
        } else if (item == 3 && !ChatWith(f->ownerText[0])) {
            // One menu item serves both ways: a blocked friend is unblocked and another is
            // blocked. Like deleting, this is refused while a conversation with that friend is
            // open.
            RequestName(f->ownerValue == kMessengerBlocked ? IRC_REQ_DEL_IGNORE : IRC_REQ_ADD_IGNORE,
                        f->ownerText[0]);
        }
        return;
    }
    if (type == 3) {
        // An entry outside the groups: in the group chooser, the group the selected friend
        // moves to (its key is the group's id).
        const int key = static_cast<int>(extra & 0xFFFF);
        if (!selectedFriend[0] || !groupChooser)
            return;
        // The key must belong to a row the chooser lists now, and the group must still be found,
        // before its number is sent.
        bool listed = false;
        for (const ListMember* e : groupChooser->entries)
            listed = listed || (e && e->key == key);
        // A full group takes no one more: the list that follows the move could not place the
        // friend, who would drop out of sight.
        const ListGroup* target = listed ? FindGroup(key, nullptr) : nullptr;
        if (!target || GroupFriendCount(target) >= kMessengerFriendLimit)
            return;
        IrcRequestBlock b;
        b.SetName(selectedFriend);
        b.SetNumber(key);
        MessengerRequest(IRC_REQ_MOVE_GROUP, &b);
        LogLine("Messenger: %s moved to group %d", selectedFriend, key);
        ShowPage(0, true, -1, -1);
        return;
    }
    if (type != 1)
        return;
    ListGroup* group = nullptr;
    for (ListGroup* g : friendList->groups)
        if (g && g->groupId == groupId)
            group = g;
    if (!group)
        return;
    const bool isDefault = group->groupId == 0;
    switch (item) {
        case 0:
            if (isDefault)
                break;
            std::memset(selectedGroup, 0, sizeof selectedGroup);
            MessengerCutText(MessengerGroupName(group), selectedGroup, sizeof selectedGroup - 1);
            ShowPage(3, true, -1, -1);
            break;
        case 1:
            // A group that still has friends is not deleted; page 5 appears instead. Testing the
            // first slot is enough because members are packed from the front. An empty default
            // group does nothing.
            if (group->members[0]) {
                ShowPage(5, true, -1, -1);
            } else if (!isDefault) {
                RequestName(IRC_REQ_DEL_GROUP, MessengerGroupName(group));
            }
            break;
        case 2: {
            int groups = 0;
            for (ListGroup* g : friendList->groups)
                groups += g ? 1 : 0;
            if (groups >= kMessengerGroupLimit)
                break;
            char name[128] = {};
            // Finds the first unused number for the new group's name: with "(1)" and "(2)" taken,
            // it requests "(3)".
            for (int i = 1; i <= 99; ++i) {
                std::snprintf(name, sizeof name, "%s(%d)", MainText(kNewGroupText), i);
                if (!GroupNamed(name))
                    break;
            }
            RequestName(IRC_REQ_ADD_GROUP, name);
            break;
        }
        default:
            break;
    }
}

// Conversations get the event first; the lists see it only if OnChatEvent reports that it did not
// take it.
void InterMessenger::OnEvent(int kind, const void* data) {
    if (!OnChatEvent(kind, data))
        OnListEvent(kind, static_cast<const char*>(data));
}

intptr_t InterMessenger::OnMessage(int kind, intptr_t param, intptr_t extra) {
    // The conversations and the friend-request dialog draw, blink and follow the screen through
    // the window that owns them.
    if (kind == 2 || kind == UiMessageKind::kUpdate || kind == 1097) {
        for (InterMessengerChat* c : chats)
            if (c)
                c->OnMessage(kind, param, extra);
        if (addDialog)
            addDialog->OnMessage(kind, param, extra);
    }
    switch (kind) {
        case UiMessageKind::kUpdate:
            Update();
            break;
        // A click counts only if the frame is the top window under the cursor, so one on an
        // overlapping window does not press a button beneath. Without a window manager the test is
        // skipped.
        case UiMessageKind::kClick: {
            WindowManager* wm = TheWindowManager();
            if (Shown() && (!wm || wm->IsTopUnderCursor(frame)))
                OnButton(static_cast<int>(param));
            break;
        }
        case UiMessageKind::kPress:
            // Pressing on an input page returns the keyboard to the input line after focus has
            // gone elsewhere.
            if (param == kKeyClass && Shown() && frame->GetPage() >= 1 && frame->GetPage() <= 3) {
                WindowManager* wm = TheWindowManager();
                if (!wm || wm->IsTopUnderCursor(frame)) {
                    edit->SetFocus();
                    FocusChat(false);
                }
            }
            break;
        case UiMessageKind::kEditKey:
            // Enter is code 13 and is accepted in either argument.
            if ((param == 13 || extra == 13) && Shown())
                Submit();
            break;
        case kMsgListChoice:
            if (Shown())
                OnListChoice(param, extra);
            break;
        case ObjectMessageKind::kScreenSizeChanged:
            if (frame)
                frame->ClampToScreen();
            break;
        default:
            break;
    }
    return 1;
}

// The members named here are the links this code calls, through Ask or after a test for an empty
// one. A new link needs the same care, because the messenger also has to run while none is
// installed.
CLIENT_LINK_TABLE(MessengerWorldLinks, MessengerWorld(), now, ownLevel, ownName, serverName,
                  currentMap, targetPlayerName, chatInputFocus, sysMessage, chatLine, openWebPage,
                  openMailList);
