#pragma once
// The action window: twelve built-in actions on its first page, four built-in special actions
// and up to fifteen the server unlocks on its second. Each entry is a MacroClass the player drags
// to a quick slot or uses; what an action does is the HUD's action dispatcher's.
#include <cstdint>

#include "ui/INTERBASE.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/slots/SlotObject.h"

class IFManager;
class InterWindow;
class ListCtrl;

extern const char* const kMacroPages[2];
constexpr int32_t kMacroClassId = 86;
constexpr int kActionListId = 53, kSpecialListId = 54;
constexpr int kActionSlots = 12, kSpecialSlots = 19, kBuiltInSpecials = 4;
constexpr uint32_t kFirstSpecialAction = 8200001;
constexpr int kMacroKindAction = 5, kMacroKindSpecial = 6;

class MacroClass : public SlotObject {
public:
    MacroClass();
    explicit MacroClass(InterWindow* ownerFrame);
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    // The icon of the id and the name of the item-table record at index (the id's own when -1).
    void Set(uint32_t id, int kind, int recordIndex = -1);

    int16_t learned = 1;
    InterWindow* frame = nullptr;
    uint8_t macroWindowEntry = 0;
};

// The macro page the entries' tooltips read.
extern int32_t MacroPage;

class InterMacro : public INTERBASE {
public:
    InterMacro(int x, int y, int open, IFManager* manager);
    ~InterMacro() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    void Toggle();
    bool Shown() const;
    bool HasAction(uint64_t id) const;
    void AddAction(uint64_t id);
    void ClearExtraActions();
    void AddUnlockedActions(uint64_t mask);
    void ResetToggleActions();
    void EnableToggleActions();

    InterWindow* frame = nullptr;
    ListCtrl* actionList = nullptr;
    ListCtrl* specialList = nullptr;
    int specialCount = kBuiltInSpecials;
};
