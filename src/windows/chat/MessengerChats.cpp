// The messenger window's four conversation slots: opening a conversation when a friend joins or
// invites, closing it once it is hidden and the server confirmed the departure, and passing each
// channel line to its window.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/Log.h"
#include "framework/LogBudget.h"
#include "framework/MsgTable.h"
#include "ui/EditBox.h"
#include "ui/InterList.h"
#include "ui/InterWindow.h"
#include "ui/UiServices.h"
#include "windows/chat/InterMessenger.h"
#include "windows/chat/InterMessengerAdd.h"
#include "windows/chat/InterMessengerChat.h"

using namespace irc;

namespace {

// Index into the main text table. The text found there follows the friend's display name in the
// line that IRC_EVT_FRIEND_OFF adds to an existing conversation.
constexpr int kOfflineLineText = 1014;
// Least time between two invitations sent by StartConversation, measured from lastInviteTime.
// After one sent at 10000, a try at 12999 is refused and one at 13000 goes through.
constexpr uint32_t kStartGapMs = 3000;

// The server's joins, departures and invitations open and close conversations.
InputLogKind gChatClosed("messenger conversation closed", kMessengerLogBurst,
                         kMessengerLogIntervalMs);
InputLogKind gInviteDeclined("messenger invitation declined", kMessengerLogBurst,
                             kMessengerLogIntervalMs);
InputLogKind gRequestHeld("messenger friend request held", kMessengerLogBurst,
                          kMessengerLogIntervalMs);

// A null on either side counts as different, even when both are null, so callers may pass an id
// they have not checked.
bool Same(const char* a, const char* b) {
    return a && b && std::strcmp(a, b) == 0;
}

// Gives 0 until the clock link is installed. StartConversation reads a stored time of 0 as "no
// invitation sent yet", so the gap does not apply then.
uint32_t Now() {
    return MessengerWorld().now ? MessengerWorld().now() : 0;
}

}  // namespace

// The active flag plays no part here: a conversation whose channel was left is still found until
// CloseChat deletes its window. A null id finds nothing.
InterMessengerChat* InterMessenger::ChatWith(const char* partnerId) const {
    for (InterMessengerChat* c : chats)
        if (c && Same(c->partnerId, partnerId))
            return c;
    return nullptr;
}

// Counts occupied slots, whether the window is open, reduced to its icon, hidden or inactive. A
// slot is free again only once CloseChat has deleted its window.
int InterMessenger::ChatCount() const {
    int n = 0;
    for (InterMessengerChat* c : chats)
        n += c ? 1 : 0;
    return n;
}

// Either gives an existing conversation a new channel or builds a window in the first empty slot.
// The walk over the slots does two jobs: it looks for a conversation to take over and counts the
// icons it passes, which decides where a new icon goes. An empty partner id does nothing.
void InterMessenger::OpenChat(const char* partnerId, int channel, int colour, bool showNow) {
    if (!partnerId || !partnerId[0])
        return;
    ListMember* f = FindFriend(partnerId, 0, kMessengerOutside);
    const MessengerState& m = Messengers();
    int count = 0;
    int slot = 0;
    for (; slot < kChatSlots && chats[slot]; ++slot) {
        InterMessengerChat* c = chats[slot];
        // An inactive conversation is revived on the new channel, so its window and lines are
        // kept. With a pending line an active one moves as well: the IRC_EVT_JOIN case then shows
        // that line by channel number, and the window must already carry the number to receive it.
        if (Same(c->partnerId, partnerId) && (!c->active || m.pendingLine[0])) {
            c->active = true;
            c->channel = channel;
            return;
        }
        if (c->IconShown())
            ++count;
    }
    // Only a new window needs the friend entry, since its title is the entry's display name. A
    // partner outside the friend groups therefore gets no window, and neither does a fifth
    // conversation.
    if (!f || slot >= kChatSlots)
        return;
    if (addDialog && addDialog->IconShown())
        ++count;
    // Icons stand 35 apart, starting 50 right of the chat box. With two conversation icons and the
    // friend request's icon showing, count is 3 and the new icon goes to chatBoxWidth + 155.
    const int x = chatBoxWidth + 50 + 35 * count;
    const int y = UiShell().ScreenHeight() - 100;
    chats[slot] = new InterMessengerChat(x, y, channel, colour, partnerId, f->ownerText[1], this,
                                         showNow);
}

// Channel 0 matches any channel and a null partner id matches any partner; a slot must pass both
// tests. At most one conversation is deleted per call, and a caller must not use its pointer
// afterwards.
void InterMessenger::CloseChat(int channel, const char* partnerId) {
    for (InterMessengerChat*& c : chats) {
        if (!c || (channel != 0 && c->channel != channel) ||
            (partnerId && !Same(partnerId, c->partnerId)))
            continue;
        // A window the player can still see, open or as an icon, is kept. The return also skips
        // the friend request query below, as this conversation still exists.
        if (c->FrameShown() || c->IconShown())
            return;
        LogInputLine(gChatClosed, "Messenger: conversation %d with %s closed", c->channel,
                     c->partnerId);
        // The loop variable is a reference to the slot, so clearing it empties the slot itself.
        // OpenChat and ChatCount both take a non-null slot for a living conversation.
        delete c;
        c = nullptr;
        break;
    }
    // Friend requests wait while conversations exist: the last one gone, they are asked for.
    if (ChatCount() == 0)
        MessengerRequest(IRC_REQ_ASK_ADDED, nullptr);
}

// Touches only open frames; a conversation reduced to its icon is left alone. Each frame's present
// position is handed back to Show.
void InterMessenger::HideChatsForWarp() {
    for (InterMessengerChat* c : chats)
        if (c && c->FrameShown())
            c->Show(false, c->frame->x, c->frame->y, 0, nullptr, nullptr);
}

// All conditions must hold at once: an open frame, the conversation's own focus flag and an edit
// box that really has the focus. The result is a slot from 0, or -1 for none, which the
// kFocusedConversation query shifts by one.
int InterMessenger::FocusedChatSlot() const {
    for (int i = 0; i < kChatSlots; ++i) {
        const InterMessengerChat* c = chats[i];
        if (c && c->FrameShown() && c->focused && c->input && c->input->IsFocused())
            return i;
    }
    return -1;
}

// Finds the window by channel number and splits the text, which has the form colour@words. Used
// for lines from the server and for those OnChatEvent composes itself. A channel without a window
// drops the line.
void InterMessenger::ShowChannelMessage(const IrcMessageRecord& r) {
    const int channel = std::atoi(r.channel);
    for (InterMessengerChat* c : chats) {
        if (!c || c->channel != channel)
            continue;
        // The first '@' ends the colour, and later ones belong to the words: "3@see you @ 8" is
        // shown as "see you @ 8" in colour 3. Text without any '@' is dropped.
        const char* at = std::strchr(r.text, '@');
        if (!at)
            return;
        c->AddLine(r.sender, at + 1, std::atoi(r.text));
        return;
    }
}

// Sends only the invitation; no window is made here. The window comes from OpenChat when the
// server reports the join. Nothing is sent while either side is off-line, the friend is blocked or
// all slots are taken.
void InterMessenger::StartConversation(ListMember* f) {
    MessengerState& m = Messengers();
    if (!f || f->ownerValue == kMessengerOffline || f->ownerValue == kMessengerBlocked ||
        m.ownStatus == kMessengerOffline || ChatCount() >= kChatSlots)
        return;
    const uint32_t now = Now();
    if (m.lastInviteTime && now - m.lastInviteTime < kStartGapMs)
        return;
    // Only an active conversation blocks the invitation. An inactive one may be invited again, and
    // OpenChat then gives its window the new channel.
    if (InterMessengerChat* c = ChatWith(f->ownerText[0]))
        if (c->active)
            return;
    if (addDialog && addDialog->requester[0] && Same(addDialog->requester, f->ownerText[0]))
        return;
    IrcRequestBlock b;
    b.SetName(f->ownerText[0]);
    MessengerRequest(IRC_REQ_INVITE, &b);
    // Set only after the request went out, so a refused attempt above does not restart the gap.
    m.lastInviteTime = now;
}

// Puts the request on the add dialog's icon, not straight into an open dialog. While only the icon
// is showing, a later request is still passed on to ShowIcon with its own name.
void InterMessenger::ShowFriendRequest(const char* name) {
    if (!addDialog)
        return;
    // While the player reads the dialog, its name stays the one the answer goes to: a request
    // that came now would turn an answer given to the name shown into one for another. The
    // server gives it again when the shown one is answered (IRC_REQ_ASK_ADDED).
    if (addDialog->DialogShown()) {
        LogInputLine(gRequestHeld, "Messenger: friend request of %s held, another is answered",
                     name ? name : "");
        return;
    }
    int count = 0;
    for (int slot = 0; slot < kChatSlots && chats[slot]; ++slot)
        count += chats[slot]->IconShown() ? 1 : 0;
    // Same row and spacing as the conversation icons in OpenChat: after two shown icons the
    // request's icon stands at chatBoxWidth + 120.
    addDialog->ShowIcon(true, chatBoxWidth + 50 + 35 * count, UiShell().ScreenHeight() - 100,
                        name);
}

// Returns true when the event ends here and false when it is also meant for the lists. The type
// behind data depends on the kind: a C string, an IrcChannelRecord or an IrcMessageRecord, so a
// new case must cast to what its event carries.
bool InterMessenger::OnChatEvent(int kind, const void* data) {
    MessengerState& m = Messengers();
    switch (kind) {
        case IRC_EVT_ADDED_BY: {
            // Requests wait while a conversation exists; the last one closed asks again.
            if (!data || ChatCount() > 0)
                return true;
            char name[20] = {};
            // Nineteen characters and the terminator fill the buffer exactly; a longer name is
            // cut.
            std::snprintf(name, sizeof name, "%.19s", static_cast<const char*>(data));
            ShowFriendRequest(name);
            return true;
        }
        case IRC_EVT_JOIN: {
            if (!data)
                return true;
            const auto* r = static_cast<const IrcChannelRecord*>(data);
            const int channel = std::atoi(r->channel);
            // Must come before the pending line is sent and cleared. OpenChat tests that line to
            // decide whether an active conversation takes the new channel.
            OpenChat(r->nick, channel, m.ownChatColour, true);
            // The player's own join leaves the line waiting; it goes out when the other side
            // joins.
            if (m.pendingLine[0] && !Same(r->nick, m.ownId)) {
                IrcRequestBlock b;
                std::snprintf(b.sender, sizeof b.sender, "%s", m.ownId);
                std::snprintf(b.channel, sizeof b.channel, "%d", channel);
                std::snprintf(b.text, sizeof b.text, "%d@%s", m.ownChatColour, m.pendingLine);
                MessengerRequest(IRC_REQ_CHANNEL_MSG, &b);
                IrcMessageRecord line;
                std::snprintf(line.sender, sizeof line.sender, "%s", m.ownId);
                std::snprintf(line.channel, sizeof line.channel, "%d", channel);
                std::snprintf(line.text, sizeof line.text, "%s", b.text);
                // Cleared once b.text holds its copy. Left in place, it would be sent again at the
                // next join.
                m.pendingLine[0] = '\0';
                ShowChannelMessage(line);
            }
            return true;
        }
        case IRC_EVT_INVITE: {
            if (!data)
                return true;
            const auto* r = static_cast<const IrcChannelRecord*>(data);
            // With every slot taken the invitation is declined rather than joined: a joined
            // channel without a window would never be left.
            if (ChatCount() >= kChatSlots && !ChatWith(r->nick)) {
                LogInputLine(gInviteDeclined,
                             "Messenger: invitation of %s declined, four conversations open",
                             r->nick);
                return true;
            }
            IrcRequestBlock b;
            b.SetName(r->nick);
            b.SetEntryChannel(r->channel);
            // The join is requested first, then the window is prepared with showNow false. If a
            // window for this partner can be taken over, OpenChat only changes its channel.
            MessengerRequest(IRC_REQ_JOIN, &b);
            OpenChat(r->nick, std::atoi(r->channel), m.ownChatColour, false);
            return true;
        }
        case IRC_EVT_PART: {
            if (!data)
                return true;
            const auto* r = static_cast<const IrcChannelRecord*>(data);
            // Only the player's own departure ends a conversation here; another member leaving the
            // channel changes nothing.
            if (!Same(r->nick, m.ownId))
                return true;
            const int channel = std::atoi(r->channel);
            // Every window on the channel becomes inactive, visible or not. One that is still open
            // stays readable and can be revived by OpenChat.
            for (InterMessengerChat* c : chats)
                if (c && c->channel == channel)
                    c->active = false;
            // Slots are read afresh by index because CloseChat deletes windows and empties slots
            // during the loop. It still refuses a conversation whose icon is showing.
            for (int i = 0; i < kChatSlots; ++i)
                if (chats[i] && chats[i]->channel == channel && !chats[i]->FrameShown())
                    CloseChat(channel, nullptr);
            return true;
        }
        case IRC_EVT_CHANNEL_MSG:
            if (data)
                ShowChannelMessage(*static_cast<const IrcMessageRecord*>(data));
            return true;
        case IRC_EVT_CHATCOLOR_SET: {
            const int colour = data ? std::atoi(static_cast<const char*>(data)) : 0;
            // Valid colours are 0 to 7. An answer of "8", a negative number or no data at all
            // gives colour 0.
            m.ownChatColour = colour >= 0 && colour <= 7 ? colour : 0;
            return true;
        }
        case IRC_EVT_FRIEND_OFF: {
            const char* id = static_cast<const char*>(data);
            ListMember* f = id ? FindFriend(id, 0, kMessengerOutside) : nullptr;
            // A friend already marked off-line gets no second notice. OnListEvent sets that mark
            // for the same event, so this case must run before it for the notice to appear.
            if (!f || f->ownerValue == kMessengerOffline)
                return false;
            if (InterMessengerChat* c = ChatWith(id)) {
                c->active = false;
                IrcMessageRecord line;
                std::snprintf(line.channel, sizeof line.channel, "%d", c->channel);
                // Built in the channel text form that ShowChannelMessage splits, with colour 0 in
                // front. It goes only to the window and is not sent to the server.
                std::snprintf(line.text, sizeof line.text, "0@%s %s", f->ownerText[1],
                              MainTextTable().GetText(kOfflineLineText));
                ShowChannelMessage(line);
            }
            return false;  // the lists take the event as well
        }
        default:
            return false;
    }
}
