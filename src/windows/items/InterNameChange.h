#pragma once
// The name change window: the name change item asks the server (12403, sent by the slot grid)
// whether it may be used; when it may (12404), the window opens through the NPC talk request
// (144 with 47), the player types a new name, the client checks it here and at the server
// (56, 57), shows a confirmation with the name and sends the change (5654); the answer (5656)
// renames the own character and its pet.
#include <cstdint>
#include <string>

#include "ui/INTERBASE.h"

class EditBox;
class IFManager;
class InterSTATIC;
class InterWindow;

constexpr uint64_t kNameChangeItemId = 1008000126;
extern const char* const kNameChangeFrameImage;

namespace NameOpcode {
constexpr uint16_t kCheck = 56;
constexpr uint16_t kCheckAnswer = 57;
constexpr uint16_t kTalk = 144;
constexpr uint16_t kTalkAnswer = 145;
constexpr uint16_t kChange = 5654;
constexpr uint16_t kChangeAnswer = 5656;
constexpr uint16_t kUseAnswer = 12404;
}  // namespace NameOpcode
constexpr uint32_t kNameChangeOpen = 47, kNameChangeClose = 48;
constexpr int kNameChangeMaxBytes = 14;

// The line a 145 result of the open command posts (0: none); 47 opens instead.
int NameOpenResultText(int result);
// The line of a 5656 result: a text number, or -1 for the three-text lines, 0 for none.
int NameChangeResultText(int result);

class InterNameChange : public INTERBASE {
public:
    explicit InterNameChange(IFManager* manager);
    ~InterNameChange() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    void SendOpenClose(int open, int slot, int list);
    void Show(int show, int part);
    // The name's length when it may be asked for, else 0 (with the refusal posted).
    int ValidateName(const char* text);
    void CheckName();
    void SendChange();
    // The slot grid's record of the used item (slot and list).
    void RecordItem(int slot, int list);
    bool NameShown() const;
    bool ConfirmShown() const;

    IFManager* manager = nullptr;
    InterWindow* nameFrame = nullptr;
    InterWindow* confirmBox = nullptr;
    EditBox* nameBox = nullptr;
    InterSTATIC* confirmText = nullptr;
    int openSlot = -1, openList = -1;
    int itemSlot = -1, itemList = -1;
    std::string acceptedName;

private:
    void OnUseAnswer(const uint8_t* p, int length);
    void OnTalkAnswer(const uint8_t* p, int length);
    void OnCheckAnswer(const uint8_t* p, int length);
    void OnChangeAnswer(const uint8_t* p, int length);
    void DateLine(int text, uint32_t time);
};
