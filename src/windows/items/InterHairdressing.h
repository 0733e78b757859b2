#pragma once
// The hairdressing window: the hairdressing item opens it over a close-up of the own
// character, the player steps through the styles of the active style table (each one worn at
// once), and the chosen one is sent as the hair change request 5639; the answer 5640 makes it
// stay or takes it back, the notice 5641 re-dresses other players.
#include <cstdint>

#include "ui/INTERBASE.h"

class ButtonClass;
class IFManager;
class InterSTATIC;
class InterWindow;

constexpr uint64_t kHairdressingItemId = 1008000101;
extern const char* const kHairdressingFrameImage;
extern const char* const kLooksConfirmImage;

namespace HairOpcode {
constexpr uint16_t kRequest = 5639;
constexpr uint16_t kAnswer = 5640;
constexpr uint16_t kNotice = 5641;
}  // namespace HairOpcode
constexpr int kHairAnswerSize = 30;
constexpr int kHairNoticeSize = 11;

class InterHairdressing : public INTERBASE {
public:
    explicit InterHairdressing(IFManager* manager);
    ~InterHairdressing() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    int CheckUseItem(uint64_t itemId, int slot, int listId);
    void CloseIfOpen();
    void TakeLookSnapshot();
    void Show(int show);
    void PrevStyle();
    void NextStyle();
    void RestoreLook();
    void SendHairRequest();
    void Cancel();
    void SetUserHair(const uint8_t* packet, int length);
    void OnLookNotice(const uint8_t* packet, int length);
    void Relayout();

    bool FrameShown() const;
    bool ConfirmShown() const;
    // The hair code the request carries for the shown entry.
    int ChosenHairCode() const;

    IFManager* manager = nullptr;
    InterWindow* frame = nullptr;
    InterWindow* confirmBox = nullptr;
    int usedSlot = -1;
    int styleIndex = 0;
    ButtonClass* buttons[8] = {};
    InterSTATIC* styleName = nullptr;
    InterSTATIC* confirmText = nullptr;

private:
    void Preview(int hairCode);
    void ShowName(int text);
};
