#pragma once
// Founding a guild at an NPC: the player types a name, picks one of seven guild-type suffixes
// appended to it, asks the server whether the full name is free (227/228) and founds the guild
// with the name the server approved (229/230). One request is in flight at a time.
#include <cstdint>
#include <functional>
#include <string>

#include "ui/INTERBASE.h"

class ButtonClass;
class EditBox;
class InterSTATIC;
class InterWindow;
class TextBox;

constexpr const char* kFoundingImage = "..\\datas\\interface\\DATA\\npc_box_group.bmp";
constexpr const char* kFoundingBoxImage = "..\\datas\\interface\\data\\msg_box_brown.bmp";
constexpr int kGuildSuffixes = 7;
constexpr int kGuildFullNameSize = 15;  // with its terminator
constexpr int64_t kGuildFoundingMoney = 1000000;

namespace GuildFoundOpcode {
constexpr uint16_t kCheck = 227;
constexpr uint16_t kCheckResult = 228;
constexpr uint16_t kFound = 229;
constexpr uint16_t kFoundResult = 230;
constexpr uint16_t kRefresh = 232;
}  // namespace GuildFoundOpcode

struct GuildFoundingLinkSet {
    // The suffix text of index 1..7 for the own side (the data tables' guild-type labels).
    std::function<const char*(int side, int index)> suffixText;
    // The guild window opens for the new guild.
    std::function<void()> openGuildWindow;
};
GuildFoundingLinkSet& GuildFoundingLinks();

// The request (227 or 229) with the full name into out (24 bytes); returns 24.
int BuildGuildNameRequest(uint16_t opcode, const char* fullName, uint8_t* out);

class InterNPCMunpa : public INTERBASE {
public:
    explicit InterNPCMunpa(OBJECT* owner);
    ~InterNPCMunpa() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    void ShowAtNpc(int32_t npc, int x, int y);
    bool Shown() const;
    void SendNpcClose();
    void StepSuffix(int step);
    void CheckName();
    void Found();
    // The full name of the typed name and the suffix ("" when the name is empty).
    std::string FullName() const;
    const char* SuffixText() const;
    void OnServerMessage(const uint8_t* packet, int length);

    InterWindow* frame = nullptr;
    int32_t npcNumber = 0;
    char approvedName[kGuildFullNameSize + 1] = {};
    int32_t suffix = 0;
    uint8_t founded = 0;
    uint8_t waiting = 0;
    InterSTATIC* description = nullptr;
    EditBox* nameBox = nullptr;
    TextBox* suffixLabel = nullptr;
    InterWindow* box = nullptr;
    InterSTATIC* boxText = nullptr;
    int boxPage = -1;  // -1 hidden, 0 the notice (OK), 1 the question (OK, cancel)

private:
    void OpenBox(int page, const char* text);
    void HideBox();
    void OnClick(int id);
    std::string TypedName() const;
};
