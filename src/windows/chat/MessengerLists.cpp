// The messenger's friend and group lists: what an entry and a group hold, how they are found,
// added, changed and removed, their labels and icons, and how each list event of the messenger
// server changes them. The list controls are the only copy of the friends.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "framework/Log.h"
#include "framework/LogBudget.h"
#include "framework/MsgTable.h"
#include "ui/InterList.h"
#include "ui/InterWindow.h"
#include "ui/controls/PopupTemp.h"
#include "windows/chat/InterMessenger.h"
#include "windows/chat/InterMessengerChat.h"

using namespace irc;

namespace {

// Joins the folder and the name while compiling, so the argument must be a string literal and not
// a variable.
#define LIST_PICTURE(name) "..\\datas\\interface\\data\\" name

// Longest text an entry field can hold, leaving one byte for the terminator.
constexpr int kFieldBytes = kMemberTextSize - 1;
constexpr int kDefaultGroupText = 4;
// Base of seven consecutive texts: status s reads 1494 + s, so status 3 reads 1497. kOfflineText
// is the text of status 1 in that same run.
constexpr int kFriendStatusText = 1494;
constexpr int kOfflineText = 1495;
constexpr int kBlockedText = 1473;
constexpr int kOnlineLineText = 1013;
constexpr int kOfflineLineText = 1014;
constexpr int kGroupItemTexts[3] = {1475, 1476, 1477};
constexpr int kFriendItemTexts[3] = {1478, 1479, 1480};
constexpr int kBlockItemText = 1481;
constexpr int kUnblockItemText = 1482;
// Stands in the server's place in an area answer for a user who is not there. The
// IRC_EVT_AREA_LIST case also sets it itself for an off-line status, so both lead to the same tip.
constexpr const char* kNoSuchUser = "NO_SUCH_USER";

InputLogKind gListCut("messenger friend list cut", kMessengerLogBurst, kMessengerLogIntervalMs);

// Indexed by status, in the same order as the texts from kFriendStatusText. A change to one order
// needs the same change in the other.
const char* const kFriendIcons[7] = {
    LIST_PICTURE("Messenger_imo_online.bmp"), LIST_PICTURE("Messenger_imo_offline.bmp"),
    LIST_PICTURE("Messenger_imo_empty.bmp"),  LIST_PICTURE("Messenger_imo_munpa.bmp"),
    LIST_PICTURE("Messenger_imo_eat.bmp"),    LIST_PICTURE("Messenger_imo_play.bmp"),
    LIST_PICTURE("Messenger_imo_atonce.bmp"),
};
const char* const kBlockedIcon = LIST_PICTURE("Msn_Icon_IGNORE.bmp");

// Blocked is tested before the range because its picture is kept outside the table. Any other
// status beyond 0 to 6 gets the first picture, in step with FriendStatusText.
const char* FriendIcon(int status) {
    if (status == kMessengerBlocked)
        return kBlockedIcon;
    return status >= 0 && status <= 6 ? kFriendIcons[status] : kFriendIcons[0];
}

// Every status outside the table reads as on-line: its label is the on-line text (the table
// holds no text beyond the seven statuses).
const char* FriendStatusText(int status) {
    if (status == kMessengerBlocked)
        return MainText(kBlockedText);
    return MainText(kFriendStatusText + (status >= 0 && status <= 6 ? status : 0));
}

// The limit is clamped, so a negative one from a label calculation gives an empty text and a large
// one cannot overrun the buffer. Null is read as empty.
std::string CutTo(const char* s, int limit) {
    char out[kMemberTextSize] = {};
    MessengerCutText(s ? s : "", out, std::clamp(limit, 0, kFieldBytes));
    return out;
}

size_t Len(const char* s) {
    return s ? std::strlen(s) : 0;
}

// Builds "name (status)" and shortens the name when the whole would be too long. The status text
// is kept in full. An entry inside a group has one byte less for its name.
std::string FriendLabel(const char* name, int status, bool inGroup) {
    const char* t = FriendStatusText(status);
    const int lt = static_cast<int>(Len(t));
    char label[kMemberTextSize];
    // The 3 stands for the space and the two brackets. With a six-byte status outside a group, a
    // name of 17 gives 26 and is kept; one of 18 gives 27 and is cut to 23 - 6 = 17 bytes plus
    // "..".
    if (static_cast<int>(Len(name)) + (inGroup ? 1 : 0) + lt + 3 > 26)
        std::snprintf(label, sizeof label, "%s.. (%s)",
                      CutTo(name, (inGroup ? 22 : 23) - lt).c_str(), t);
    else
        std::snprintf(label, sizeof label, "%s (%s)", name, t);
    return label;
}

// Builds "name (count)". The name must not be null: Len would accept it, but the string made from
// it would not.
std::string GroupLabel(const char* name, int count, bool fresh) {
    // Width of the count's suffix: " (7)" takes 4 bytes and " (12)" takes 5.
    const int a = count > 9 ? 5 : 4;
    std::string part = name;
    // A cut label comes out at 28 bytes. With 12 friends, a 24-byte name gives 29, so it is cut to
    // 21, and 21 + 2 + 5 = 28. A fresh group has count 0, for which 26 - 4 is the same 22.
    if (static_cast<int>(Len(name)) + a > 28)
        part = CutTo(name, fresh ? 22 : 26 - a) + "..";
    char label[kMemberTextSize];
    std::snprintf(label, sizeof label, "%s (%d)", part.c_str(), count);
    return label;
}

// Names up to 28 bytes stay whole; longer ones become 26 bytes plus "..", again 28. The name must
// not be null.
std::string ChooserLabel(const char* name) {
    if (Len(name) < 29)
        return name;
    return CutTo(name, 26) + "..";
}

// A list text's fields, each cut to an entry's field.
std::vector<std::string> Fields(const char* text) {
    // Empty fields in the middle are kept because callers read by position, in pairs or triples:
    // "a,,b" gives three fields. Null gives none.
    std::vector<std::string> out;
    if (!text)
        return out;
    std::string field;
    for (const char* p = text;; ++p) {
        // The terminator is handled like a comma, so the last field is stored before the loop
        // ends.
        if (*p == ',' || *p == '\0') {
            out.push_back(field.substr(0, kFieldBytes));
            field.clear();
            if (*p == '\0')
                break;
        } else {
            field += *p;
        }
    }
    // Drops the one empty field that a closing comma or an empty text produces. "a,b," gives two
    // fields, while "a,b,," still gives three.
    if (!out.empty() && out.back().empty())
        out.pop_back();
    return out;
}

void RequestName(int code, const std::string& name) {
    IrcRequestBlock b;
    b.SetName(name);
    MessengerRequest(code, &b);
}

// The area request for a batch of ids (up to ten, longer than a name).
void RequestAreas(const std::string& ids) {
    IrcRequestBlock b;
    std::snprintf(b.text, sizeof b.text, "%s", ids.c_str());
    MessengerRequest(IRC_REQ_GET_AREA, &b);
}

// The pop-up receives one block of texts at a fixed step of 128 bytes. There is room for six;
// callers here pass three or four, and a longer list would run past the array.
void SetItems(Popup* popup, std::initializer_list<int> texts) {
    if (!popup)
        return;
    char items[6][128] = {};
    int n = 0;
    for (int t : texts)
        std::snprintf(items[n++], sizeof items[0], "%s", MainText(t));
    popup->SetItems(n, &items[0][0]);
}

// The fourth item offers the opposite of the present state, so the menu has to be rebuilt whenever
// the status changes. UpdateFriend does this on every call.
void SetFriendItems(ListMember* entry, int status) {
    SetItems(entry->popup, {kFriendItemTexts[0], kFriendItemTexts[1], kFriendItemTexts[2],
                            status == kMessengerBlocked ? kUnblockItemText : kBlockItemText});
}

// The target must be a full kMemberTextSize buffer, and the source must not lie inside it, as
// snprintf does not allow overlap. UpdateFriend and RefreshGroup therefore copy a name to a string
// first.
void Copy(char* to, const char* from) {
    std::snprintf(to, kMemberTextSize, "%s", from ? from : "");
}

void StatusLine(ListMember* f, int text) {
    char line[400];
    std::snprintf(line, sizeof line, "%s<%s> %s", f->ownerText[1], f->ownerText[0], MainText(text));
    MessengerChatLine(0, line, 12);
}

}  // namespace

// listName carries the plain name that AddGroup and RefreshGroup store, without the count or a
// cut. The other field is used only while it is empty, so compare names through this function and
// not through the visible label.
const char* MessengerGroupName(const ListGroup* group) {
    return group->listName[0] ? group->listName : group->groupName;
}

// The member array can have gaps, so every slot is looked at and the empty ones are passed over. A
// null group counts 0.
int InterMessenger::GroupFriendCount(const ListGroup* group) const {
    int n = 0;
    if (group)
        for (const ListMember* m : group->members)
            n += m ? 1 : 0;
    return n;
}

// A name, when given, decides alone and the id is ignored. Without a name, kMessengerOutside finds
// nothing, as it marks entries that are in no group.
ListGroup* InterMessenger::FindGroup(int groupId, const char* name) const {
    if (!friendList || (!name && groupId == kMessengerOutside))
        return nullptr;
    for (ListGroup* g : friendList->groups) {
        if (!g)
            continue;
        if (name ? std::strcmp(MessengerGroupName(g), name) == 0 : g->groupId == groupId)
            return g;
    }
    return nullptr;
}

// An id, when given, decides alone; the key counts only when the id is null. kMessengerOutside as
// group searches every group, but entries held directly by the list are not searched. Keys are
// slot numbers and repeat between groups, so a search by key should name its group.
ListMember* InterMessenger::FindFriend(const char* id, int key, int groupId) const {
    if (!friendList || (!id && key == kMessengerOutside))
        return nullptr;
    for (ListGroup* g : friendList->groups) {
        if (!g || (groupId != kMessengerOutside && g->groupId != groupId))
            continue;
        for (ListMember* m : g->members)
            if (m && (id ? std::strcmp(m->ownerText[0], id) == 0 : m->key == key))
                return m;
    }
    return nullptr;
}

// Adds the folder to the friend list and a matching entry to the group chooser. An id that already
// exists is left as it is, so adding the default group twice does no harm. A negative id, a null
// name or a full list also adds nothing.
void InterMessenger::AddGroup(int groupId, const char* name) {
    if (!friendList || groupId == kMessengerOutside || groupId < 0 || !name ||
        FindGroup(groupId, nullptr))
        return;
    int used = 0;
    for (ListGroup* g : friendList->groups)
        used += g ? 1 : 0;
    if (used >= kMessengerGroupLimit)
        return;
    auto* g = new ListGroup(groupId, this);
    g->open = false;
    g->SetName(GroupLabel(name, 0, true).c_str(), nullptr);
    Copy(g->listName, name);
    SetItems(g->popup, {kGroupItemTexts[0], kGroupItemTexts[1], kGroupItemTexts[2]});
    friendList->AddGroup(g);
    if (groupChooser) {
        auto* entry = new ListMember(groupId, this);
        // The entry was built with the group id as its key. RefreshGroup and RemoveGroup find it
        // again through that key.
        entry->type = kMessengerOutside;
        Copy(entry->ownerText[0], name);
        entry->AddItem(1, 0, 150, 0, ChooserLabel(name).c_str());
        // Chooser entries carry no menu. The pointer is cleared so that nobody follows it to the
        // deleted pop-up.
        delete entry->popup;
        entry->popup = nullptr;
        // The chooser takes over the entry only when it accepts it; a refused one still belongs to
        // this method and is deleted.
        if (!groupChooser->AddMember(entry))
            delete entry;
    }
}

// Rewrites the count in the label, and the name too if one is given. Methods that change a group's
// friends call it with a null name. kMessengerOutside and unknown ids are ignored, so callers need
// not test them.
void InterMessenger::RefreshGroup(int groupId, const char* name) {
    ListGroup* g = groupId == kMessengerOutside ? nullptr : FindGroup(groupId, nullptr);
    if (!g)
        return;
    const char* n = name ? name : MessengerGroupName(g);
    // Without a new name, n can point into the group's own buffer, which is written below. The
    // copy keeps source and target apart.
    const std::string keep = n;
    g->SetName(GroupLabel(keep.c_str(), GroupFriendCount(g), false).c_str(), nullptr);
    Copy(g->listName, keep.c_str());
    // The chooser shows the same names, without counts, and has to follow a renaming.
    if (groupChooser)
        for (ListMember* m : groupChooser->entries)
            if (m && m->key == groupId) {
                m->Clear();
                m->AddItem(1, 0, 150, 0, ChooserLabel(keep.c_str()).c_str());
                m->type = kMessengerOutside;
                Copy(m->ownerText[0], keep.c_str());
            }
}

// Removes the folder and then its chooser entry, looking for the latter by name or by id in the
// same way the group was found.
void InterMessenger::RemoveGroup(int groupId, const char* name) {
    ListGroup* g = FindGroup(groupId, name);
    if (!g)
        return;
    // Id and name are taken out first, because the group must not be read once the list has
    // removed it.
    const int id = g->groupId;
    const std::string groupName = MessengerGroupName(g);
    friendList->RemoveGroup(g);
    if (!groupChooser)
        return;
    for (ListMember* m : groupChooser->entries)
        if (m && (name ? groupName == m->ownerText[0] : m->key == id)) {
            groupChooser->RemoveMember(m);
            return;
        }
}

// A friend whose group does not exist is placed directly in the list. When no slot is free the
// method returns without notice, so a caller that needs the entry has to look it up afterwards, as
// the friend list event does.
void InterMessenger::AddFriend(int groupId, const char* id, const char* displayName,
                               const char* tip0, const char* tip1, int status) {
    if (!friendList || !id)
        return;
    ListGroup* g = FindGroup(groupId, nullptr);
    ListMember* const* slots = g ? g->members : friendList->entries;
    int key = 0;
    while (key < kListSlots && slots[key])
        ++key;
    if (key >= kListSlots)
        return;
    auto* f = new ListMember(key, this);
    f->type = g ? g->groupId : kMessengerOutside;
    Copy(f->ownerText[0], id);
    // The key is the first free slot, which is where the folder or the list puts the friend.
    if (g)
        g->AddMember(f);
    else
        friendList->AddMember(f);
    // Runs after the friend is in its folder: it refreshes the group's count, which would
    // otherwise miss the new entry.
    UpdateFriend(f, displayName ? displayName : id, status, tip0, tip1);
}

// Rebuilds the entry's visible items, menu and group count from its name and status. A null name
// keeps the present one. All status changes in these lists go through here, so icon, label and
// menu item stay in agreement.
void InterMessenger::UpdateFriend(ListMember* f, const char* displayName, int status,
                                  const char* tip0, const char* tip1) {
    if (!f)
        return;
    // Copied before anything is written: with a null displayName the source is the very buffer
    // that is filled two lines below.
    const std::string name = displayName ? displayName : f->ownerText[1];
    f->ownerValue = status;
    Copy(f->ownerText[1], name.c_str());
    ListGroup* g = f->type == kMessengerOutside ? nullptr : FindGroup(f->type, nullptr);
    const std::string label = FriendLabel(name.c_str(), status, g != nullptr);
    // Icon and label are added anew, in this order, because the tips below address them as items 0
    // and 1.
    f->Clear();
    f->AddItem(2, 0, 0, 0, FriendIcon(status));
    f->AddItem(1, 1, 150, 0, label.c_str());
    if (tip0 && tip0[0])
        f->SetItemTip(0, tip0);
    if (tip1 && tip1[0])
        f->SetItemTip(1, tip1);
    SetFriendItems(f, status);
    if (g)
        RefreshGroup(g->groupId, nullptr);
}

// kMessengerKeepStatus is replaced by the entry's present status before the update. It is a
// request to this method only and must not be stored as a status.
void InterMessenger::UpdateFriendIfListed(int groupId, const char* id, const char* displayName,
                                          int status, const char* tip0, const char* tip1) {
    ListMember* f = FindFriend(id, 0, groupId);
    if (f)
        UpdateFriend(f, displayName, status == kMessengerKeepStatus ? f->ownerValue : status,
                     tip0, tip1);
}

void InterMessenger::RemoveFriend(const char* id, int groupId) {
    ListMember* f = FindFriend(id, 0, groupId);
    if (!f)
        return;
    // Read before the entry is removed, since the group's count still has to be refreshed and the
    // entry can no longer be asked.
    const int group = f->type;
    friendList->RemoveMember(f);
    RefreshGroup(group, nullptr);
}

// Stores the player's own status and name, then updates the entry at the top. Going off-line also
// hides each conversation and asks to leave its channel. The slots are not emptied here; that
// follows in OnChatEvent when the server reports the departures.
void InterMessenger::SetOwnEntry(const char* displayName, int status) {
    MessengerState& m = Messengers();
    m.ownStatus = status;
    std::snprintf(m.ownDisplayName, sizeof m.ownDisplayName, "%s", displayName ? displayName : "");
    if (status == kMessengerOffline)
        // Appearing off-line ends every conversation.
        for (InterMessengerChat* c : chats)
            if (c) {
                c->Show(false, c->frame->x, c->frame->y, 0, nullptr, nullptr);
                IrcRequestBlock b;
                b.SetEntryChannel(std::to_string(c->channel));
                MessengerRequest(IRC_REQ_PART, &b);
            }
    // The stored state and the departures above do not depend on the control, so they are done
    // even when it does not exist.
    if (!ownEntry)
        return;
    ownEntry->key = kMessengerOutside;
    ownEntry->type = kMessengerOutside;
    SetOwnEntry();
}

// Creates group 0 before any server list arrives. Friends whose group is unknown are put there, so
// it has to exist first.
void InterMessenger::InitLists() {
    const auto& name = MessengerWorld().ownName;
    const char* own = name ? name() : nullptr;
    SetOwnEntry(own ? own : "", 0);
    AddGroup(0, MainText(kDefaultGroupText));
}

// Returns true for every kind it knows, even when nothing changed, and false for the others. The
// friend list control must exist, as several cases walk its groups directly. Most texts are
// comma-separated fields read through Fields, which accepts null.
bool InterMessenger::OnListEvent(int kind, const char* text) {
    const MessengerState& state = Messengers();
    switch (kind) {
        // Brings the lists in line with the server's without rebuilding them. Fields come in
        // threes: the id first and the group number third; the second is not read. The pairs of
        // group and id present before are noted, those listed are struck out, and what remains is
        // removed. With a in group 0 and b in group 1, a list of b in 1 and c in 0 adds c and
        // removes a.
        case IRC_EVT_FRIEND_LIST: {
            const std::vector<std::string> f = Fields(text);
            std::set<std::pair<int, std::string>> before;
            for (ListGroup* g : friendList->groups)
                if (g)
                    for (ListMember* m : g->members)
                        if (m)
                            before.insert({g->groupId, m->ownerText[0]});
            std::string batch;
            int inBatch = 0;
            // Asks for the areas of one batch and for the ignore list, whose answer marks blocked
            // friends again. 23 entries make batches of 10, 10 and 3.
            auto flush = [&] {
                RequestAreas(batch);
                MessengerRequest(IRC_REQ_GET_IGNORES, nullptr);
                batch.clear();
                inBatch = 0;
            };
            // More entries than the groups can hold would only be looked up and refused, each
            // one a search of its group: the rest of such a list is not read.
            const size_t triples = f.size() / 3;
            // Incomplete triples at the end are not counted: 7 fields give 2 entries.
            const size_t read = std::min(triples, static_cast<size_t>(kMessengerListedFriends));
            if (read < triples)
                LogInputLine(gListCut, "Messenger: a friend list of %zu entries read up to %zu",
                             triples, read);
            for (size_t i = 0; i < read * 3; i += 3) {
                const std::string& id = f[i];
                if (id.empty())
                    continue;
                int g = std::atoi(f[i + 2].c_str());
                // A friend of a group that does not exist is kept in the default group, where
                // the next list finds it again.
                if (!FindGroup(g, nullptr))
                    g = 0;
                // A known friend keeps its status, so a repeated list does not make it appear
                // off-line. A new one starts off-line until the area answer gives its real status.
                if (FindFriend(id.c_str(), 0, g))
                    UpdateFriendIfListed(g, id.c_str(), id.c_str(), kMessengerKeepStatus,
                                         nullptr, nullptr);
                else
                    AddFriend(g, id.c_str(), id.c_str(), nullptr, nullptr, kMessengerOffline);
                if (InterMessengerChat* c = ChatWith(id.c_str()))
                    c->SetTitle(id.c_str(), id.c_str(), state.ownChatColour);
                // Uses the group after the fallback to 0, which is where the entry really is. With
                // the number from the server, a friend kept in the default group would be removed
                // below.
                before.erase({g, id});
                // A friend its full group refused has no entry whose area could be shown.
                if (!FindFriend(id.c_str(), 0, g))
                    continue;
                batch += id;
                // The comma is added after each id except the tenth, so a full batch ends without
                // one and a shorter batch ends with one.
                if (++inBatch < 10)
                    batch += ',';
                else
                    flush();
            }
            if (!batch.empty())
                flush();
            // Removes the pairs the list did not name. A friend moved from group 1 to 2 was added
            // under 2 above, and its old entry under 1 goes here.
            for (const auto& [g, id] : before)
                if (FindFriend(id.c_str(), 0, g))
                    RemoveFriend(id.c_str(), g);
            return true;
        }
        // Empties the groups but keeps them; each label is then refreshed to a count of 0.
        case IRC_EVT_FRIEND_LIST_EMPTY:
            for (ListGroup* g : friendList->groups)
                if (g) {
                    for (ListMember*& m : g->members)
                        if (m)
                            friendList->RemoveMember(m);
                    RefreshGroup(g->groupId, nullptr);
                }
            return true;
        // Fields come in pairs, name before number. Known groups are renamed, new ones added and
        // those not named removed: with 1, 2 and 5 present, a list of 2 and 7 adds 7 and removes 1
        // and 5.
        case IRC_EVT_GROUP_LIST: {
            const std::vector<std::string> f = Fields(text);
            std::set<int> noted;
            // Group 0 is left out, so the default group survives a list that does not mention it.
            for (ListGroup* g : friendList->groups)
                if (g && g->groupId >= 1 && g->groupId <= 99)
                    noted.insert(g->groupId);
            bool read = false;
            for (size_t i = 0; i + 1 < f.size(); i += 2) {
                const int id = std::atoi(f[i + 1].c_str());
                // Set by any complete pair, even one whose number is out of range. A text without
                // a single pair removes no group.
                read = true;
                if (id < 0 || id > 99)
                    continue;
                if (FindGroup(id, nullptr))
                    RefreshGroup(id, f[i].c_str());
                else
                    AddGroup(id, f[i].c_str());
                noted.erase(id);
            }
            if (read)
                for (int id : noted)
                    RemoveGroup(id, nullptr);
            return true;
        }
        // Group 0 is removed along with the rest and made anew under its default name. The friends
        // are then asked for, because their answer is what fills it again.
        case IRC_EVT_GROUP_LIST_EMPTY:
            for (int id = 0; id <= 99; ++id)
                RemoveGroup(id, nullptr);
            AddGroup(0, MainText(kDefaultGroupText));
            MessengerRequest(IRC_REQ_GET_FRIENDS, nullptr);
            return true;
        // Marks only friends that are in a group; other ids are passed over. Names that are
        // missing from this list are not unblocked here.
        case IRC_EVT_IGNORE_LIST:
            for (const std::string& id : Fields(text))
                if (ListMember* m = FindFriend(id.c_str(), 0, kMessengerOutside))
                    UpdateFriend(m, nullptr, kMessengerBlocked, nullptr, nullptr);
            return true;
        case IRC_EVT_IGNORE_DELETED:
            // The friend list is asked for by the event's dispatch, with or without a window.
            if (ListMember* m = text ? FindFriend(text, 0, kMessengerOutside) : nullptr) {
                // The blocked mark has to go before the area answer arrives, since the area list
                // keeps a blocked entry blocked. Until that answer the friend shows as off-line.
                UpdateFriend(m, nullptr, kMessengerOffline, nullptr, nullptr);
                RequestName(IRC_REQ_GET_AREA, text);
            }
            return true;
        // Each field reads id:server@status. "kim:alpha@3" gives server alpha and status 3;
        // without '@' the whole rest is the server and the status is 0. Fields without a colon and
        // ids not listed are skipped.
        case IRC_EVT_AREA_LIST:
            for (const std::string& field : Fields(text)) {
                const size_t colon = field.find(':');
                if (colon == std::string::npos)
                    continue;
                const std::string id = field.substr(0, colon);
                const std::string area = field.substr(colon + 1);
                const size_t at = area.find('@');
                std::string server = area.substr(0, at);
                const int s = at == std::string::npos ? 0 : std::atoi(area.c_str() + at + 1);
                ListMember* m = FindFriend(id.c_str(), 0, kMessengerOutside);
                if (!m)
                    continue;
                // An existing conversation with the friend gets a notice in its window. The server
                // name is then replaced, so the tip below reads off-line rather than naming a
                // server.
                if (s == kMessengerOffline) {
                    if (InterMessengerChat* c = ChatWith(id.c_str())) {
                        IrcMessageRecord line;
                        std::snprintf(line.channel, sizeof line.channel, "%d", c->channel);
                        std::snprintf(line.text, sizeof line.text, "0@%s %s", m->ownerText[1],
                                      MainText(kOfflineLineText));
                        ShowChannelMessage(line);
                    }
                    server = kNoSuchUser;
                }
                // Blocked outranks whatever the server reports. Otherwise a user who was not found
                // is off-line, and only then does the reported number count.
                int status = s;
                if (m->ownerValue == kMessengerBlocked)
                    status = kMessengerBlocked;
                else if (server == kNoSuchUser)
                    status = kMessengerOffline;
                const std::string tip1 = server == kNoSuchUser ? MainText(kOfflineText) : server;
                UpdateFriend(m, nullptr, status, id.c_str(), tip1.c_str());
            }
            return true;
        // One id with its new status. For the player's own id the own entry is changed, which ends
        // the conversations if the status is off-line. For a friend nothing is changed yet: the
        // area is asked for and its answer updates the entry.
        case IRC_EVT_AREA_SET: {
            const std::string t = text ? text : "";
            const size_t colon = t.find(':');
            if (colon == std::string::npos)
                return true;
            const std::string id = t.substr(0, std::min<size_t>(colon, kFieldBytes));
            // Searched from the colon on, so an '@' inside the id is not taken for the start of
            // the status.
            const size_t at = t.find('@', colon);
            const int status = at == std::string::npos ? 0 : std::atoi(t.c_str() + at + 1);
            if (id == state.ownId) {
                SetOwnEntry(state.ownDisplayName, status);
                return true;
            }
            RequestName(IRC_REQ_GET_AREA, id);
            // Only status 0 and 1 are announced in the chat; a change to one of the others goes
            // without a line.
            if (ListMember* m = FindFriend(id.c_str(), 0, kMessengerOutside)) {
                if (status == 0)
                    StatusLine(m, kOnlineLineText);
                else if (status == 1)
                    StatusLine(m, kOfflineLineText);
            }
            return true;
        }
        case IRC_EVT_FRIEND_ON:
        case IRC_EVT_FRIEND_OFF: {
            // Cut to 19 bytes, the same length OnChatEvent allows for a requester's name.
            const std::string id = std::string(text ? text : "").substr(0, 19);
            ListMember* m = FindFriend(id.c_str(), 0, kMessengerOutside);
            if (!m)
                return true;
            const bool on = kind == IRC_EVT_FRIEND_ON;
            // An entry that is already off-line is left alone, so the notice is not written twice.
            if (!on && m->ownerValue == kMessengerOffline)
                return true;
            // A blocked friend keeps the blocked status whichever event arrives, though the area
            // request and the chat line below still follow.
            const int status = m->ownerValue == kMessengerBlocked ? kMessengerBlocked
                               : on                                ? 0
                                                                   : kMessengerOffline;
            UpdateFriend(m, nullptr, status, id.c_str(), nullptr);
            RequestName(IRC_REQ_GET_AREA, id);
            StatusLine(m, on ? kOnlineLineText : kOfflineLineText);
            return true;
        }
        // When the first field is the player's own id, the own entry takes that field as its name
        // and keeps its status. In every other case, an empty text included, the friend list is
        // asked for again.
        case IRC_EVT_NICKNAME_SET: {
            const std::vector<std::string> f = Fields(text);
            if (!f.empty() && f[0] == state.ownId)
                SetOwnEntry(f[0].c_str(), state.ownStatus);
            else
                MessengerRequest(IRC_REQ_GET_FRIENDS, nullptr);
            return true;
        }
        default:
            return false;
    }
}
