#pragma once
// The messenger's buddy-list window: the own entry with its status, the friends in groups and
// the input pages to add a friend, change the own nickname and name a group. It keeps the
// messenger's connection too: from level 20 it connects and logs in by itself, reconnects after
// a lost link and turns every event of the client into changes of its own or chat lines.
//
// The friend and group lists are the model of the friends (MessengerLists.cpp): no other copy
// is kept. The window owns the four conversations (MessengerChats.cpp) and the friend-request
// dialog, and moves a friend to the group picked in its group chooser (page 4).
#include <cstdint>
#include <functional>
#include <random>
#include <string>

#include "framework/OBJECT.h"
#include "ui/INTERBASE.h"
#include "windows/chat/CIrcSocket.h"

class InterWindow;
class ButtonClass;
class EditBox;
class InterSTATIC;
class InterList;
class ListGroup;
class ListMember;
class Popup;
class InterMessengerChat;
class InterMessengerAdd;
struct IrcMessageRecord;

// The client that hands every event to the messenger windows. The process keeps one for the
// main window procedure and the windows' requests; the interface manager builds another first
// (slot 0) as an object of its own. Both act on the one connection.
class CIRC : public CIrcSocket {
public:
    CIRC() = default;
    int OnIrcEvent(int kind, const void* data) override;
};
class IrcClientObject final : public OBJECT, public CIRC {};
// The process-wide object, never deleted (the window procedure may reach it to the end).
CIRC& ProcessIrcClient();

// What the window reads of the game and asks of the other windows.
struct MessengerWorldLinks {
    std::function<uint32_t()> now;                 // the tick clock, ms
    std::function<int()> ownLevel;
    std::function<const char*()> ownName;          // the character's name
    std::function<const char*()> serverName;       // the game server chosen at log-in
    std::function<int()> currentMap;
    std::function<const char*()> targetPlayerName;  // another player's character picked, or null
    std::function<void(bool)> chatInputFocus;       // the game chat's input line
    std::function<void(int text, int colour)> sysMessage;
    std::function<void(const char* text, int channel)> chatLine;
    std::function<void(int kind)> openWebPage;  // the web window on a page kind
    std::function<void()> openMailList;         // the mail window's list
};
MessengerWorldLinks& MessengerWorld();

constexpr int kMessengerPages = 7;
constexpr int kMessengerLevel = 20;
constexpr uint32_t kMessengerRefreshMs = 300000;
constexpr int kMessengerNameBytes = 14;
constexpr int kMessengerTextBytes = 61;
constexpr int kMessengerGroupLimit = 100;
constexpr int kMessengerFriendLimit = 100;
// The most friends the groups can hold: a friend list is read up to that many entries.
constexpr int kMessengerListedFriends = kMessengerGroupLimit * kMessengerFriendLimit;

// The messenger state every messenger window shares.
struct MessengerState {
    OBJECT* current = nullptr;  // the window that receives the events
    char ownId[20] = {};
    char ownDisplayName[64] = {};
    int ownStatus = 0;
    int ownChatColour = 0;
    uint32_t lastInviteTime = 0;
    char pendingLine[64] = {};  // a conversation line typed before the partner joined
    uint32_t refreshTime = 0;
    int attempts = 0;
    uint32_t lastReconnectTime = 0;
    std::string serverAreaName;
};
MessengerState& Messengers();
void ResetMessengerState();

// The area text: the server area name, "@" and the status.
std::string MessengerAreaText(int status);
// Copies at most limit bytes of source without splitting a two-byte character (a byte with the
// high bit starts one).
void MessengerCutText(const char* source, char* destination, int limit);
int MessengerRequest(int code, const IrcRequestBlock* block);
int MessengerOnIrcEvent(int kind, const void* data);
void MessengerBindClient(OBJECT* window);
// A group's name as the server knows it.
const char* MessengerGroupName(const ListGroup* group);
constexpr int kMessengerOutside = 100;  // the group id of entries outside any group
constexpr int kMessengerBlocked = -1;
constexpr int kMessengerOffline = 1;
constexpr int kMessengerKeepStatus = 7;
int MessengerChatLine(int textNumber, const char* text, int channel);

class InterMessenger : public INTERBASE {
public:
    InterMessenger(int x, int y, bool visible, OBJECT* manager);
    ~InterMessenger() override;

    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    bool ShowPage(int page, bool show, int x, int y);
    bool Shown() const;
    void OnEvent(int kind, const void* data);

    // The lists (MessengerLists.cpp). A friend entry keeps its messenger id in ownerText[0], its
    // display name in ownerText[1], its status in ownerValue and its group id in type.
    ListGroup* FindGroup(int groupId, const char* name) const;
    ListMember* FindFriend(const char* id, int key, int groupId) const;
    void AddGroup(int groupId, const char* name);
    void RefreshGroup(int groupId, const char* name);
    void RemoveGroup(int groupId, const char* name);
    void AddFriend(int groupId, const char* id, const char* displayName, const char* tip0,
                   const char* tip1, int status);
    void UpdateFriend(ListMember* entry, const char* displayName, int status, const char* tip0,
                      const char* tip1);
    void UpdateFriendIfListed(int groupId, const char* id, const char* displayName, int status,
                              const char* tip0, const char* tip1);
    void RemoveFriend(const char* id, int groupId);
    void SetOwnEntry(const char* displayName, int status);
    void InitLists();
    // The list events; false for an event the lists do not read.
    bool OnListEvent(int kind, const char* text);
    int GroupFriendCount(const ListGroup* group) const;

    // The conversations (MessengerChats.cpp).
    void OpenChat(const char* partnerId, int channel, int colour, bool showNow);
    void CloseChat(int channel, const char* partnerId);
    void ShowChannelMessage(const IrcMessageRecord& record);
    bool OnChatEvent(int kind, const void* data);
    InterMessengerChat* ChatWith(const char* partnerId) const;
    int ChatCount() const;
    void StartConversation(ListMember* f);
    // Before a warp: every shown conversation reset to the first colour, hidden, its focus gone.
    void HideChatsForWarp();
    // The first shown conversation (slot order) whose input has the focus, or -1.
    int FocusedChatSlot() const;

    static constexpr int kChatSlots = 4;
    InterMessengerChat* chats[kChatSlots] = {};
    InterMessengerAdd* addDialog = nullptr;
    void ShowFriendRequest(const char* name);
    int chatBoxWidth = 0;

    InterWindow* frame = nullptr;
    EditBox* edit = nullptr;
    InterSTATIC* hint = nullptr;
    InterList* ownList = nullptr;
    InterList* friendList = nullptr;
    InterList* groupChooser = nullptr;
    ListMember* ownEntry = nullptr;
    Popup* ownPopup = nullptr;
    ButtonClass* buttons[9] = {};  // ids 18..26 (24 twice: input and add)
    ButtonClass* addButton = nullptr;
    char selectedGroup[64] = {};
    char selectedFriend[64] = {};

private:
    void Update();
    void Connect(bool first);
    void PickServer(IrcRequestBlock* block);
    void Submit();
    void OnButton(int id);
    void OnListChoice(intptr_t param, intptr_t extra);
    void SetOwnEntry();
    bool GroupNamed(const char* name) const;
    int FriendCount() const;

    std::minstd_rand random_;
    uint32_t reconnectDelay_ = 0;
    int screenW_ = 0, screenH_ = 0;
};

// The window's slot, its operations and what the manager and the shell ask of the messenger.
void InstallMessenger();
// The operations the manager's orders and queries use on the window's slot.
struct InterfaceWindowOps;
InterfaceWindowOps MessengerWindowOps();
