/*
 * Runs one conversation with a friend, shown either as a framed window or as a blinking icon.
 * Typed text goes through Send, which invites the partner first while the conversation is not
 * active and otherwise sends the line to the channel and passes a copy to the messenger for
 * display. Lines are put into the box by AddLine, which looks up the display names in the
 * messenger's friend list. The own id, status, chat colour and the line waiting for a partner live
 * in the shared MessengerState, so they are common to all conversations. Button ids 5 to 17 tie
 * the controls made in the constructor to OnButton.
 */
#include "windows/chat/InterMessengerChat.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "framework/Log.h"
#include "framework/LogBudget.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "ui/ButtonClass.h"
#include "ui/ControlMessages.h"
#include "ui/EditBox.h"
#include "ui/INTERBASE.h"
#include "ui/InterList.h"
#include "ui/InterWindow.h"
#include "ui/InterfaceTexture.h"
#include "ui/MessageUnit.h"
#include "ui/TextBox.h"
#include "ui/UiDraw.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "ui/controls/BoxMessage.h"
#include "windows/chat/InterMessenger.h"

using namespace irc;

// Joins the path and the name as adjacent string literals, so the name must be a literal and not a
// variable.
#define CHAT_PICTURE(name) "..\\datas\\interface\\data\\" name

const char* const kChatWindowImage = CHAT_PICTURE("Msn_Chat_Win.bmp");
const char* const kChatIconImage = CHAT_PICTURE("Msn_Icon.bmp");
const char* const kChatColourBarImage = CHAT_PICTURE("Msn_Chat_Color_Bar.bmp");
const char* const kChatSendImage = CHAT_PICTURE("Msn_Chat_Btn.bmp");
const uint32_t kChatColourArgb[kChatColours] = {0xFFCCCCCCu, 0xE1CC0000u, 0xFFCC6600u,
                                                0xFFCC9900u, 0xFF339900u, 0xFF0099CCu,
                                                0xFF3300CCu, 0xE1990099u};

namespace {

constexpr const char* kCloseImage = "..\\datas\\interface\\data\\web_btn_close.bmp";
constexpr int kLabelText = 1478;
constexpr int kSaysText = 1519;
constexpr int kColourTip = 1520;
constexpr int kOfflineLineText = 1014;

// Conversations come and go and their lines arrive as the server sends them; the player's own
// lines count apart, so that they never hide the first line of the partner.
InputLogKind gChatOpened("messenger conversation opened", kMessengerLogBurst,
                         kMessengerLogIntervalMs);
InputLogKind gPartnerLine("messenger conversation line", kMessengerLogBurst,
                          kMessengerLogIntervalMs);
InputLogKind gOwnLine("own messenger conversation line", kMessengerLogBurst,
                      kMessengerLogIntervalMs);

std::string Swatch(int k) {
    char path[96];
    std::snprintf(path, sizeof path, CHAT_PICTURE("Msn_Chat_Color_%d.bmp"), k);
    return path;
}

// The clamp leaves room for the terminator in the 128 byte buffer and turns a negative limit into
// 0. Callers rely on that: they subtract other lengths from a fixed width and may go below zero,
// which then gives an empty text.
std::string Cut(const char* s, int limit) {
    char out[128] = {};
    MessengerCutText(s, out, std::clamp(limit, 0, 127));
    return out;
}

// Leaving a channel needs no name, so null leaves the block's name as it was built.
void ChannelRequest(int code, int channel, const char* name) {
    IrcRequestBlock b;
    if (name)
        b.SetName(name);
    b.SetEntryChannel(std::to_string(channel));
    MessengerRequest(code, &b);
}

}  // namespace

InterMessengerChat::InterMessengerChat(int x, int y, int newChannel, int colour,
                                       const char* id, const char* name,
                                       InterMessenger* messenger, bool showNow)
    : messenger_(messenger) {
    classId = ObjectClassId::kInterface;
    SetLayer(kInterBaseLayer);
    owner = messenger;
    channel = newChannel;
    colourIndex = std::clamp(colour, 0, kChatColours - 1);
    std::snprintf(partnerId, sizeof partnerId, "%s", id ? id : "");
    std::snprintf(partnerName, sizeof partnerName, "%s", name ? name : "");
    // The waiting line is shared by all conversations, and Send stops while it is set. Clearing it
    // lets the new conversation start without an older line in the way.
    Messengers().pendingLine[0] = '\0';

    frame = CreateFrameWindow(this, 0, 0, kChatWindowImage, 0, 0, 0, 1);
    frame->SetTitleText(InterfaceTextTable().GetText(15), frame->width, 35);
    label = CreateTextBox(this, frame, 19, 55, 247, 20, "", 0, 0);
    // The box's top is at 75 and new lines come in at its bottom: a box that grows up is placed
    // by its bottom edge, so it is given the bottom of its 14 lines (under the label, above the
    // input box) rather than 75, which put every line over the label and above the window.
    constexpr int kLines = 14;
    lines = CreateBoxMessage(this, frame, 12, 75 + kLines * kBoxMessageLineHeight + 8, 190, 190,
                             kLines, false);
    input = CreateEditBox(this, frame, 17, 313, 218, 18, kChatLineBytes, 0);
    int h = 0;
    int w = ImageWidth(kChatSendImage, &h);
    CreateButtonOnPage(this, frame, 0, 241, 307, static_cast<float>(w - 2), static_cast<float>(h),
                       6);
    CreateImageButton(this, frame, 269, 4, kCloseImage, 7, 0, 0);
    w = ImageWidth(Swatch(0).c_str(), &h);
    colourButton = CreateButtonOnPage(this, frame, 0, 261, 54, static_cast<float>(w),
                                      static_cast<float>(h), 8);
    if (colourButton)
        colourButton->SetToolTipLine(MainText(kColourTip), 0);
    colourBar = CreateFrameWindow(this, 0, 0, kChatColourBarImage, 0, 0, 0, 0);
    for (int k = 0; k < kChatColours; ++k) {
        // Each row is 18 high and starts at 1 + 18 * k, so row 7 covers 127 to 145, exactly where
        // the button with id 17 begins. The id is 9 + k, and OnButton subtracts the 9 again to get
        // the colour.
        CreateButtonOnPage(this, colourBar, 0, 1, static_cast<float>(1 + 18 * k), 27, 18, 9 + k);
        swatches_[k] = UiShell().LoadInterfaceTexture(Swatch(k).c_str(), true);
    }
    CreateButtonOnPage(this, colourBar, 0, 1, 145, 27, 10, 17);
    w = ImageWidth(kChatIconImage, &h);
    // A missing icon picture must not give an empty window: the size is also used below to place
    // the frame relative to the icon.
    if (w <= 0 || h <= 0)
        w = h = 32;
    iconWindow = InterWindow::InterWindowBare(x, y, w, h, this);
    iconWindow->visible = 0;
    if (ButtonClass* open = CreateButtonOnPage(this, iconWindow, 0, 0, 0, static_cast<float>(w),
                                               static_cast<float>(h), 5)) {
        open->SetToolTipLine(MainText(kLabelText), 0);
        open->SetToolTipLine(partnerId, 1);
    }
    icon_ = UiShell().LoadInterfaceTexture(kChatIconImage, true);

    // The frame's bottom-right corner meets the icon's.
    frame->x = x + w - frame->width;
    frame->y = y + h - frame->height;
    colourBar->x = frame->x + 238;
    colourBar->y = frame->y + 39;
    // The null id and name keep the partner copied above, and showing the frame also moves the
    // input focus here.
    if (showNow)
        Show(true, frame->x, frame->y, colourIndex, nullptr, nullptr);
    else
        ShowIcon(true, x, y);
    // Code 120 is the one the press case of OnMessage waits for to give this window the focus.
    UiShell().AddKeyHandler(120, this);
    LogInputLine(gChatOpened, "Messenger: conversation %d with %s opened", channel, partnerId);
}

InterMessengerChat::~InterMessengerChat() {
    if (WindowManager* wm = TheWindowManager())
        for (InterWindow* w : {frame, colourBar, iconWindow})
            if (w)
                wm->HideWindow(w);
    // Gives the focus back to the game chat if this window had it. It must run before the owned
    // objects go, because SetInputFocus still uses the input box.
    if (focused)
        SetInputFocus(false);
    DeleteOwnedObjects();
}

bool InterMessengerChat::FrameShown() const { return frame && frame->visible; }
bool InterMessengerChat::IconShown() const { return iconWindow && iconWindow->visible; }
std::string InterMessengerChat::Label() const { return label_; }

// Counts by walking the slots from 0 up to the first empty one, so the lines must lie without
// gaps.
int InterMessengerChat::LineCount() const {
    int n = 0;
    while (lines && const_cast<BoxMessage*>(lines)->Line(n))
        ++n;
    return n;
}

// The box keeps its newest line in slot 0.
std::string InterMessengerChat::LineText(int i) const {
    // Callers count from the oldest line, the box from the newest. With five lines, i = 0 reads
    // slot 4 and i = 4 reads slot 0.
    MessageUnit* u = lines ? lines->Line(LineCount() - 1 - i) : nullptr;
    return u ? u->Text() : "";
}

int InterMessengerChat::LineChannel(int i) const {
    MessageUnit* u = lines ? lines->Line(LineCount() - 1 - i) : nullptr;
    return u ? u->channel : -1;
}

bool InterMessengerChat::TopUnderCursor(InterWindow* w) const {
    WindowManager* wm = TheWindowManager();
    return !wm || wm->IsTopUnderCursor(w);
}

// A null id or name keeps the present one. The colour is taken over when hiding as well, so a
// caller that wants to keep it must pass colourIndex. SetTitle is given the window's own partnerId
// because it ignores any other id.
void InterMessengerChat::Show(bool show, int x, int y, int colour, const char* id,
                              const char* name) {
    colourIndex = std::clamp(colour, 0, kChatColours - 1);
    if (id)
        std::snprintf(partnerId, sizeof partnerId, "%s", id);
    if (name)
        std::snprintf(partnerName, sizeof partnerName, "%s", name);
    if (show) {
        frame->x = x;
        frame->y = y;
        ShowFrame(frame, true);
        SetInputFocus(true);
        SetTitle(partnerId, nullptr, colourIndex);
    } else {
        ShowFrame(frame, false);
        ShowFrame(colourBar, false);
        SetInputFocus(false);
    }
}

// A coordinate of 0 means that the icon keeps its place on that axis, which is why hiding can pass
// zeros.
void InterMessengerChat::ShowIcon(bool show, int x, int y) {
    if (x)
        iconWindow->x = x;
    if (y)
        iconWindow->y = y;
    ShowFrame(iconWindow, show);
}

void InterMessengerChat::SetInputFocus(bool on) {
    const auto& focusChat = MessengerWorld().chatInputFocus;
    if (on) {
        if (input)
            input->SetFocus();
        if (focusChat)
            focusChat(false);
    } else {
        if (input)
            input->KillFocus();
        // Only a conversation that held the focus hands it back. Otherwise hiding an unfocused one
        // would pull the focus into the game chat. The test needs the old value, so focused is set
        // last.
        if (focusChat && focused)
            focusChat(true);
    }
    focused = on;
}

// The id guards against marking the wrong conversation. While active is false, Send tries an
// invitation instead of sending the line.
void InterMessengerChat::SetActive(const char* id, bool value) {
    if (id && std::strcmp(id, partnerId) == 0)
        active = value;
}

void InterMessengerChat::SetTitle(const char* id, const char* name, int colour) {
    if (!id || std::strcmp(id, partnerId) != 0)
        return;
    colourIndex = std::clamp(colour, 0, kChatColours - 1);
    if (name)
        std::snprintf(partnerName, sizeof partnerName, "%s", name);
    char p[160];
    std::snprintf(p, sizeof p, "%s: ", MainText(kLabelText));
    const int lp = static_cast<int>(std::strlen(p));
    const int li = static_cast<int>(std::strlen(partnerId));
    char line[400];
    // The 3 counts the space and the two angle brackets around the id. If the whole is too long,
    // the name is cut so that prefix, name and id fill 23 bytes: with a prefix of 6 and an id of
    // 8, 9 bytes of the name remain. The dots, space and brackets add 5, giving 28. Prefix and id
    // are never cut.
    if (lp + li + static_cast<int>(std::strlen(partnerName)) + 3 > kChatLabelBytes)
        std::snprintf(line, sizeof line, "%s%s.. <%s>", p,
                      Cut(partnerName, 23 - li - lp).c_str(), partnerId);
    else
        std::snprintf(line, sizeof line, "%s%s <%s>", p, partnerName, partnerId);
    label_ = line;
    if (label)
        label->SetText(line);
}

// A line with a sender gets a header line first; one without a sender is added alone. A sender who
// is neither the player nor found in the friend list has the whole line dropped, not just the
// header.
void InterMessengerChat::AddLine(const char* senderId, const char* text, int colour) {
    if (!lines || !text)
        return;
    if (senderId && senderId[0]) {
        const MessengerState& m = Messengers();
        std::string name;
        if (std::strcmp(senderId, m.ownId) == 0) {
            name = m.ownDisplayName[0] ? m.ownDisplayName : m.ownId;
        } else {
            ListMember* f = messenger_ ? messenger_->FindFriend(senderId, 0, kMessengerOutside)
                                       : nullptr;
            if (!f)
                return;
            name = f->ownerText[1];
        }
        const char* t = MainText(kSaysText);
        const int lt = static_cast<int>(std::strlen(t));
        // Keeps the header to at most 28 bytes. With a suffix of 6 bytes, a name of 22 stays
        // whole, while one of 23 reaches 29 and is cut to 20, for a header of 26.
        if (lt + static_cast<int>(name.size()) >= 29)
            name = Cut(name.c_str(), 26 - lt);
        const std::string header = name + t;
        lines->AddMessage(new MessageUnit(header.c_str(), 0, 0, 0));
        const bool own = std::strcmp(senderId, m.ownId) == 0;
        LogInputLine(own ? gOwnLine : gPartnerLine, "Messenger: line from %s in conversation %d",
                     senderId, channel);
    }
    // The colour index is moved up by 19, so colour 3 is passed as 22. The clamp keeps an
    // unexpected colour from the server inside the range of chat colours.
    lines->AddMessage(new MessageUnit(text, 19 + std::clamp(colour, 0, kChatColours - 1), 0, 0));
}

// Does nothing while the player is offline or the text is empty. Both callers clear the input box
// afterwards, whatever happened here.
void InterMessengerChat::Send() {
    MessengerState& m = Messengers();
    if (m.ownStatus == kMessengerOffline || !input)
        return;
    char text[kChatLineBytes + 1] = {};
    MessengerCutText(input->GetString(), text, kChatLineBytes);
    if (!text[0])
        return;
    if (!active) {
        ListMember* f = messenger_ ? messenger_->FindFriend(partnerId, 0, kMessengerOutside)
                                   : nullptr;
        if (!f)
            return;
        if (f->ownerValue == kMessengerOffline) {
            char line[200];
            // Uses the same "colour@text" form as a real message, here with colour 0, so the
            // notice can take the usual path through ShowChannelMessage. Nothing is sent to the
            // server.
            std::snprintf(line, sizeof line, "0@%s %s", f->ownerText[1],
                          MainText(kOfflineLineText));
            IrcMessageRecord r;
            std::snprintf(r.channel, sizeof r.channel, "%d", channel);
            std::snprintf(r.text, sizeof r.text, "%s", line);
            messenger_->ShowChannelMessage(r);
            return;
        }
        const uint32_t now = MessengerWorld().now ? MessengerWorld().now() : 0;
        // A lastInviteTime of 0 means no invitation yet. The unsigned difference stays right when
        // the tick clock wraps. The time is shared, so an invitation from one conversation also
        // holds back the others.
        if (m.lastInviteTime && now - m.lastInviteTime < kChatInviteGapMs)
            return;
        ChannelRequest(IRC_REQ_INVITE, channel, partnerId);
        std::snprintf(m.pendingLine, sizeof m.pendingLine, "%s", text);
        m.lastInviteTime = now;
    }
    // After an invitation this is always true, because the text just stored is not empty, so the
    // line is kept and not sent to a channel the partner has not joined. It also holds back lines
    // of an active conversation while another line waits.
    if (m.pendingLine[0])
        return;
    IrcRequestBlock b;
    std::snprintf(b.sender, sizeof b.sender, "%s", m.ownId);
    std::snprintf(b.target, sizeof b.target, "%s", partnerId);
    std::snprintf(b.channel, sizeof b.channel, "%d", channel);
    // The receiver gets the colour in front of the text: colour 3 and "hello" become "3@hello".
    std::snprintf(b.text, sizeof b.text, "%d@%s", m.ownChatColour, text);
    MessengerRequest(IRC_REQ_CHANNEL_MSG, &b);
    // Shows the player's own line at once, through the same function that shows the messages of a
    // channel.
    IrcMessageRecord r;
    std::snprintf(r.sender, sizeof r.sender, "%s", m.ownId);
    std::snprintf(r.channel, sizeof r.channel, "%d", channel);
    std::snprintf(r.text, sizeof r.text, "%d@%s", m.ownChatColour, text);
    if (messenger_)
        messenger_->ShowChannelMessage(r);
}

void InterMessengerChat::OnButton(int id) {
    const auto& map = MessengerWorld().currentMap;
    switch (id) {
        case 5:
            // On this map the icon does not open the conversation; the player gets a system
            // message and the icon stays.
            if (map && map() == 8001) {
                if (MessengerWorld().sysMessage)
                    MessengerWorld().sysMessage(40, 9);
                return;
            }
            if (IconShown() && TopUnderCursor(iconWindow)) {
                ShowIcon(false, 0, 0);
                Show(true, frame->x, frame->y, colourIndex, nullptr, nullptr);
            }
            return;
        case 6:
            if (FrameShown() && TopUnderCursor(frame)) {
                Send();
                input->ClearText();
            }
            return;
        case 7:
            if (!FrameShown() || !TopUnderCursor(frame))
                return;
            // Passing 0 puts the conversation back to the first colour while it is hidden.
            Show(false, frame->x, frame->y, 0, nullptr, nullptr);
            // An active conversation asks the server to leave the channel and is not closed here.
            // Otherwise the messenger closes it directly, and since that may delete this object,
            // no member may be used after the call.
            if (active)
                ChannelRequest(IRC_REQ_PART, channel, nullptr);
            else if (messenger_)
                messenger_->CloseChat(channel, nullptr);  // may delete this window
            return;
        case 8:
            if (FrameShown() && TopUnderCursor(frame))
                ShowFrame(colourBar, true);
            return;
        case 17:
            if (FrameShown() && colourBar->visible)
                ShowFrame(colourBar, false);
            return;
        default:
            // Ids 9 to 16 stand for colours 0 to 7, so id 12 asks for colour 3. The bar closes on
            // any choice, but picking the present colour sends nothing.
            if (id >= 9 && id <= 16 && FrameShown() && colourBar->visible) {
                ShowFrame(colourBar, false);
                // The colour changes when the server confirms it.
                if (id - 9 != colourIndex) {
                    IrcRequestBlock b;
                    b.SetName(std::to_string(id - 9));
                    MessengerRequest(IRC_REQ_SET_CHATCOLOR, &b);
                }
            }
            return;
    }
}

intptr_t InterMessengerChat::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case UiMessageKind::kDraw:
            if (param == 1) {
                if (IconShown() && blink && icon_)
                    DrawTexture(iconWindow->x, iconWindow->y, iconWindow->x + 32,
                                iconWindow->y + 32, icon_, 255);
                // The button shows the player's own chat colour, not the conversation's. The clamp
                // keeps the value a valid index into the swatches.
                const int own = std::clamp(Messengers().ownChatColour, 0, kChatColours - 1);
                if (FrameShown() && colourButton && swatches_[own])
                    DrawTexture(colourButton->x, colourButton->y,
                                colourButton->x + colourButton->width,
                                colourButton->y + colourButton->height, swatches_[own], 255);
            }
            break;
        case UiMessageKind::kPress:
            if (param == 120 && FrameShown() && TopUnderCursor(frame) &&
                CursorInRect(frame->x, frame->y, frame->width, frame->height))
                SetInputFocus(true);
            break;
        case UiMessageKind::kUpdate:
            if (IconShown()) {
                const uint32_t now = MessengerWorld().now ? MessengerWorld().now() : 0;
                // Uses the same clock and steps as the friend-request icon, so the two blink
                // together.
                blink = (now / 100) % 9 < 5;
            }
            if (colourBar && colourButton) {
                // Follows the button on every update, so the bar stays attached when the frame
                // moves. Its right edge touches the button's left edge: a button at 361 and a bar
                // 29 wide give 332.
                colourBar->x = colourButton->x - colourBar->width;
                colourBar->y = colourButton->y;
            }
            break;
        case UiMessageKind::kEditKey:
            // 13 is the carriage return of the Enter key. The focus test makes sure that only the
            // conversation being typed in sends its line.
            if (extra == 13 && FrameShown() && focused) {
                Send();
                if (input)
                    input->ClearText();
            }
            break;
        case UiMessageKind::kClick:
            OnButton(static_cast<int>(param));
            break;
        case ObjectMessageKind::kScreenSizeChanged:
            // The frame is moved back onto the screen first, because the bar's position is worked
            // out from it.
            if (frame)
                frame->ClampToScreen();
            if (colourBar && frame) {
                colourBar->x = frame->x + 238;
                colourBar->y = frame->y + 39;
            }
            break;
        default:
            break;
    }
    return 1;
}
