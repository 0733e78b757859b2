#pragma once
// The pet look window: the pet look item opens a window built like the hairdressing window with
// the camera on the own pet; the player steps through the four looks of the pet's kind (the pet
// is rebuilt with each), confirms one and sends the pet look request 4186; the answer 4187 keeps
// it or takes it back, the notice 4188 rebuilds another player's pet.
#include <cstdint>

#include "ui/INTERBASE.h"

class ButtonClass;
class IFManager;
class InterSTATIC;
class InterWindow;

constexpr uint64_t kPetLookItemId = 1008000129;

namespace PetLookOpcode {
constexpr uint16_t kRequest = 4186;
constexpr uint16_t kAnswer = 4187;
constexpr uint16_t kNotice = 4188;
}  // namespace PetLookOpcode
constexpr int kPetLookAnswerSize = 30;
constexpr int kPetLookNoticeSize = 12;

class InterChangeLooksPet : public INTERBASE {
public:
    explicit InterChangeLooksPet(IFManager* manager);
    ~InterChangeLooksPet() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    int CheckUseItem(uint64_t itemId, int slot, int listId);
    void CloseIfOpen();
    void SetPetLook(int look);
    void Step(int delta);
    void Apply();
    void Cancel();
    void Close();
    void SendRequest();
    bool FrameShown() const;
    bool ConfirmShown() const;
    // The name text of an entry of a kind group.
    int NameText(int group, int entry) const;

    IFManager* manager = nullptr;
    InterWindow* frame = nullptr;
    InterWindow* confirmBox = nullptr;
    ButtonClass* applyButton = nullptr;
    InterSTATIC* lookName = nullptr;
    int usedSlot = -1;
    int lookIndex = 0;
    int currentLook = 0;
    int kindGroup = 0;

private:
    void Open();
    void ShowName();
    void OnAnswer(const uint8_t* p, int length);
};
