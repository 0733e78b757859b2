#pragma once
// What the chat line's commands ask of the windows and the world around the chat. Each member
// reads as "none" when empty (no target, no GM, nothing pending, nothing busy); the chat's
// install fills those whose owners exist.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

constexpr int kWarpNameSize = 64;
constexpr int kWarpNameLimit = 63;
constexpr float kWarpHeight = 15.0f;
constexpr int kMarkFileBytes = 54 + 770;
constexpr int kAdminLines = 5;
constexpr int kAdminLineSize = 256;

// One place of the warp list (warp.xml): the word "/" + name teleports there.
struct WarpListEntry {
    char name[kWarpNameSize] = {};
    uint32_t map = 0;
    uint32_t x = 0;
    uint32_t z = 0;
};

// The warp list of a warp.xml text: every child element of the root is one entry whose child
// elements are name, map, x and z in order. An entry whose name is longer than 63 characters or
// whose numbers are not decimal is skipped. False when the text is no XML document.
bool ParseWarpList(const std::string& text, std::vector<WarpListEntry>& out);

// The lines of the admin help ("/??") from admin.txt's text: the k-th number (from 1) goes to
// line k / 25; each adds its text and a blank. Numbers without a text (outside the table) add
// nothing; words that no longer fit their 256-byte line are dropped. Only non-empty lines.
std::vector<std::string> AdminHelpLines(const std::string& text);

struct SlashGuild {
    uint32_t id = 0;  // 0: not in a guild
    int rank = 0;
};

struct SlashCommandLinkSet {
    std::function<bool()> ownExists;
    std::function<SlashGuild()> guild;
    // Nonzero on the map of the map mode (8001).
    std::function<int()> mapMode;
    // The interface manager's invitation state: 0 free, 1 not the leader, 2 the party is full.
    std::function<int()> partyInviteState;
    // The own character's costume motion set and its type byte (1 or 2).
    std::function<int64_t()> costumeMotionSet;
    std::function<int()> ownType;
    // The in-game web window opens the address as page kind 4.
    std::function<void(const char* address)> openWebPage;
    // The party window's invitation by name (false while one is pending: nothing is sent).
    std::function<bool(const char* name)> inviteByName;
    std::function<void()> leaveParty;
    // The trade request's pending flag (the trade window's).
    std::function<bool()> tradePending;
    std::function<void(bool on)> setTradePending;
    // The party search board's toggle.
    std::function<void()> togglePartySearch;
    // The action list holds the action (the macro window's).
    std::function<bool(uint32_t action)> hasAction;
    std::function<bool()> making;    // a manufacture is running
    std::function<bool()> shopBusy;  // a personal shop is busy
    // The own character: GM flag, weapon and skill effect levels, the remembered motion.
    std::function<bool()> gm;
    std::function<int()> weaponEffectLevel;
    std::function<void(int level)> setWeaponEffectLevel;
    std::function<int()> skillEffectLevel;
    std::function<void(int level)> setSkillEffectLevel;
    std::function<void(int value)> setAttackDistance;
    // The own target: its object id and whether it is a player (false: no target).
    std::function<bool(int32_t* id, bool* player, std::string* name)> target;
    // The interface manager's charm states: 2 lets the saved places go without a charm, the
    // extended one opens places 21..30.
    std::function<int()> charmState;
    std::function<bool()> extendedCharm;
    // The client knows its map index (teleports by coordinates need it).
    std::function<bool()> mapKnown;
    // The bag of the own inventory: its slot count, a slot's item id (0 empty), whether the item
    // is free (neither locked, sealed, bound nor in use) and its in-use mark.
    std::function<int()> bagSlots;
    std::function<uint64_t(int slot)> bagItem;
    std::function<bool(int slot)> bagItemFree;
    std::function<void(int slot, bool on)> markBagItem;
    // The premium charm window opened with the bag's charm of the slot (true: it shows; its
    // own checks may refuse it), and whether it is shown.
    std::function<bool(int slot)> openPremiumCharm;
    std::function<bool()> premiumCharmShown;
    // The guild warp: the bag slot that holds the guild warp item (-1: none), and the warp
    // window opened with that slot for the named member (false: no member of the own guild).
    std::function<int()> guildWarpItemSlot;
    std::function<bool(int slot, const char* name)> openGuildWarp;
};
SlashCommandLinkSet& SlashCommandLinks();
