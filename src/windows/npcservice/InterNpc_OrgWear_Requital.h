#pragma once
// The outfit exchange at an NPC: a small wizard of three frames (the outfit slot, a confirmation
// box, the choice of one of two rewards) that sends one request (5916) at its end. The outfit
// slot (list 93) is filled by the client alone; the server's answer only ends the talk.
#include <cstdint>

#include "ui/INTERBASE.h"

class ButtonClass;
class InterSTATIC;
class InterWindow;
class ItemClass;
class ListCtrl;

constexpr const char* kOutfitFrameImage = "..\\datas\\interface\\data\\coat_change_win1.bmp";
constexpr const char* kOutfitChoiceImage = "..\\datas\\interface\\data\\Premium_Use_Item_win1.bmp";
constexpr const char* kOutfitBoxImage = "..\\datas\\interface\\DATA\\msg_box_none.bmp";
constexpr const char* kOptionOffImage = "..\\datas\\interface\\data\\charm_save_btn_3.bmp";
constexpr const char* kOptionOnImage = "..\\datas\\interface\\data\\charm_save_btn_4.bmp";
constexpr uint16_t kOutfitExchangeOpcode = 5916;
constexpr uint16_t kOutfitAnswerOpcode = 5917;
constexpr int kOutfitSlotList = 93;
constexpr int kRewardList = 94;

class InterNpc_OrgWear_Requital : public INTERBASE {
public:
    explicit InterNpc_OrgWear_Requital(OBJECT* owner);
    ~InterNpc_OrgWear_Requital() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    void ShowAtNpc(int32_t npc, int x, int y);
    bool Shown() const { return open != 0; }
    void SetPage(int page);
    void SendNpcClose();
    // The slot grid's drop of a bag item on the outfit slot (no request is sent).
    void PlaceOutfit(const ItemClass& item, int sourceList, int bagSlot);

    InterWindow* outfitFrame = nullptr;
    InterWindow* choiceFrame = nullptr;
    InterWindow* box = nullptr;
    InterSTATIC* boxText = nullptr;
    ButtonClass* boxButtons[3] = {};
    ButtonClass* options[2] = {};
    ListCtrl* outfit = nullptr;
    ListCtrl* rewards[2] = {};
    uint8_t open = 0;
    int page = 0;
    int16_t chosen = 0;
    uint64_t outfitId = 0;
    uint16_t outfitSlot = 0;
    int32_t npcNumber = 0;

private:
    void ShowBox(bool show, bool buttons);
    void Send();
    void EndTalk();
};
