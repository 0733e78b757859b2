#pragma once
// The teleport window a return charm opens: thirty saved places on three tabs of ten, saving
// the current place under a name into the chosen or the first free entry, deleting an entry,
// and teleporting to a saved place, the last warp point or the place of the last death. A
// teleport only sends the request and closes the window; the server's answer moves the
// character. The names live in the interface manager's table (read by CInterCharm).
#include <cstdint>

#include "ui/INTERBASE.h"

class ButtonClass;
class EditBox;
class IFManager;
class InterWindow;
namespace rozu {
class cTexture;
}

namespace PremiumCharmButton {
constexpr int kDeleteOk = 87;
constexpr int kTab3 = 88;
constexpr int kTab2 = 89;
constexpr int kTab1 = 90;
constexpr int kDelete = 91;
constexpr int kSave = 92;
constexpr int kClose = 93;
constexpr int kNameOk = 94;
constexpr int kCancel = 95;  // cancel and close of the name and delete frames
constexpr int kDeath = 98;
constexpr int kWarp = 99;
constexpr int kFirstRow = 100;  // rows 100..109
}  // namespace PremiumCharmButton

constexpr int kCharmRows = 10;
constexpr int kCharmTabs = 3;
constexpr uint32_t kCharmTextColour = 0xFFA8D8EA;
constexpr int kNoCharmSlot = -1;
extern const char* const kPremiumCharmMainImage;
extern const char* const kPremiumCharmNameImage;
extern const char* const kPremiumCharmDeleteImage;
extern const char* const kPremiumCharmWarpGreyImage;
extern const char* const kPremiumCharmDeathGreyImage;
extern const char* const kPremiumCharmTabImage;

class InterPremiumCharm : public INTERBASE {
public:
    // savedMode: the tab kept in the window-position file (1 or 2; anything else is tab 0).
    InterPremiumCharm(IFManager* manager, uint32_t savedMode);
    ~InterPremiumCharm() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    void Toggle(bool show);
    // The save-slot page is never shown: with false there is nothing to hide.
    void ShowUsePage(bool show);
    // The saved-place list was read into the table: the list draws from it.
    void LoadSavedPlaces(const uint8_t* packet, int length);
    // 4109 and 4111; every other message is ignored.
    void OnServerMessage(const uint8_t* packet, int length);
    void OnSaveResult(const uint8_t* packet, int length);
    void OnDeleteResult(const uint8_t* packet, int length);
    void OnButton(int id);
    void OnUpdate();
    // The main frame's texts, the tab highlight and the greyed buttons.
    void DrawPlaceList();
    // The delete frame's question.
    void DrawDeleteText();
    // Escape: true when the window took it.
    bool OnEscape();

    bool MainShown() const;
    bool NameShown() const;
    bool DeleteShown() const;
    // A charm is in use (its slot was handed over and not yet released).
    bool CharmInUse() const { return charmSlot != kNoCharmSlot; }

    InterWindow* mainFrame = nullptr;
    InterWindow* nameFrame = nullptr;
    InterWindow* deleteFrame = nullptr;
    ButtonClass* rows[kCharmRows] = {};
    ButtonClass* tabs[kCharmTabs] = {};
    ButtonClass* warpButton = nullptr;
    ButtonClass* deathButton = nullptr;
    EditBox* nameEntry = nullptr;
    rozu::cTexture* tabHighlight = nullptr;
    rozu::cTexture* warpGrey = nullptr;
    rozu::cTexture* deathGrey = nullptr;
    // The charm's slot in its list (-1: none; slot 0 is a bag slot like any other) and its list
    // (1 the bag, anything else the pet bag).
    int32_t charmSlot = kNoCharmSlot;
    int32_t charmList = 1;
    int32_t currentTab = 0;
    int32_t selectedEntry = 0;  // 1..30, 0 none
    uint8_t autoChosen = 0;
    uint8_t lengthWarned = 0;
    IFManager* manager = nullptr;

private:
    void Line(int text) const;
    void NameLine(const char* name, int text) const;
    void Send(uint16_t opcode, const char* name, int place);
    void Teleport(int destination);
    void UncheckRows();
    void SelectTab(int tab);
    void CloseNameFrame();
    void PlaceBeside(InterWindow* frame);
    const char* EntryName(int entry) const;
};
