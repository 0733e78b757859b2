#pragma once
// The medicine-making window an NPC offers: the medicines of the item table by four tabs, the
// chosen medicine's materials against what the bag holds for a chosen quantity, one make request
// for that quantity, and the outcome in a small result window. The list is built once from the
// item table; nothing of it comes from the server.
#include <cstdint>
#include <string>

#include "ui/INTERBASE.h"

class IFManager;
class InterWindow;
class InterSTATIC;

constexpr int kMedicineEntries = 37;
constexpr int kMedicineCells = 20;
constexpr int kMedicineMaterials = 4;
constexpr int kMedicineLines = 4, kMedicineLineSize = 24;
constexpr int kMedicineQuantityLimit = 101;
constexpr size_t kItemKindAt = 424, kItemDescriptionAt = 156, kMedicineTabAt = 500;
extern const char* const kMedicineImage;
extern const char* const kMedicineResultImage;

struct MedicineEntry {
    uint64_t itemId = 0;
    std::string name;
    std::string description;
    uint32_t tab = 0;
    uint64_t materials[kMedicineMaterials] = {};
    uint32_t needed[kMedicineMaterials] = {};
};

// Cuts a description into at most four lines of at most 18 bytes and one character more
// ('^' skipped, a double-byte character kept whole, never past the line's buffer).
int SplitDescription(const char* text, char (&lines)[kMedicineLines][kMedicineLineSize]);

class InterMedicineMaking : public INTERBASE {
public:
    explicit InterMedicineMaking(IFManager* manager);
    ~InterMedicineMaking() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    void Show(bool on);
    bool Shown() const;
    bool ResultShown() const;
    void OnClick(int mouseX, int mouseY);
    void SelectCell(int cell);
    void SelectTab(int tab);
    void QuantityDown();
    void QuantityUp();
    void MedicineMakeRequest();
    void OnResult(const uint8_t* p, int length);
    void ResetChoice();
    // The selected medicine (null without one) and whether the bag covers material k at the
    // quantity; UpdateLacking sets the lacking flag from all four.
    const MedicineEntry* Selected() const;
    bool MaterialCovered(int k) const;
    void UpdateLacking();
    int64_t BagCount(uint64_t itemId) const;

    InterWindow* frame = nullptr;
    InterWindow* resultFrame = nullptr;
    InterSTATIC* resultTexts[2] = {};
    char lines[kMedicineLines][kMedicineLineSize] = {};
    MedicineEntry entries[kMedicineEntries];
    int32_t quantity = 0;
    uint8_t lacking = 0;
    int32_t selectedCell = 0;
    int32_t tab = 0;
    uint64_t selectedId = 0;
    int64_t moneyBefore = 0;
    uint64_t resultIcon = 0;  // the item whose icon the result window shows, 0 for none
    IFManager* manager = nullptr;

private:
    void Line(int text) const;
    void EndTalk() const;
    void Draw();
    // The tooltip pass: the medicine of the grid cell, or the material of the selected
    // medicine, under the mouse.
    void ShowTooltip() const;
};
