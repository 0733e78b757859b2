#pragma once
// The short forms of dressing one part, and how a select-screen preview wears what its character
// has on: the costume chosen to be shown (with its back or wing effect) or the armour pieces and
// the glow effects of the equipped items, from the 64-bit item ids and the model manager's two
// item-look tables (the costume table and the armour table).
#include <cstdint>
#include <string>
#include <vector>

#include "model/ModelParts.h"

struct ModelInstance;

// The mesh of desc into its slot and the given texture file there (names outside the rules).
void DressModelPartWithTexture(ModelInstance* inst, ModelPartDesc& desc, const char* textureName);
// False and nothing changed for number 0; else number and slot into desc, then DressModelPart.
// The look-table entry is passed along by callers and not read.
bool DressModelPartItem(ModelInstance* inst, ModelPartDesc& desc, int slot, int number,
                        const void* lookEntry, bool shareClassTexture);

// The item-id rule of the select screen and the characters (one rule for both).
int64_t NormaliseItemId(int64_t id);

// An entry of the two item-look tables as the select looks read it.
struct ItemLookRecord {
    int32_t itemNumber = 0;
    int32_t slot0 = 0, slot1 = 0, slot2 = 0, slot5 = 0;
    std::string effectFile;  // may be empty
    bool coversHead = false;
};
// The look tables of the model manager (false: no manager or no entry).
bool FindCostumeLook(int64_t id, ItemLookRecord* out);
bool FindArmourLook(int64_t id, ItemLookRecord* out);

// The effect file of a costume ("..\datas\FX\..."), or empty for none.
std::string CreateCostumeEffect(int64_t id, bool headOption);
bool CostumeCoversHead(int64_t number);

// What one dressing works on and leaves behind.
struct SelectLookContext {
    ModelInstance* inst = nullptr;
    ModelPartDesc* desc = nullptr;
    int side = 0;        // the summary's side: replaces a variant of 3
    int headNumber = 0;  // the summary's head number
    bool headOption = false;
    int costumeView = 1;  // 1 entry 11, 2 entry 13, else none
    uint16_t overlayNumber = 0, overlayColour = 0;  // the summary's costume overlay
    // Results: the costume effect file and the item-parts effects asked for (id, n).
    std::string costumeEffect;
    struct ItemEffect {
        int64_t id;
        int n;
    };
    std::vector<ItemEffect> itemEffects;
};

// The armour piece of one id: category digit 3/5/8 dresses slot 2/3/4; any other nothing.
void ApplyArmourLook(SelectLookContext& ctx, int64_t id);
// The whole look of a slot from its equipment block (30 entries of 88 bytes).
void DressSelectLooks(SelectLookContext& ctx, const uint8_t* equipment);

// The number a costume id without a table entry wears on slot 2, and whether it sets the guild
// names (ids without a rule give (n - 9) / 2 + 6 of their last three digits).
int CostumeNumberFromDigits(int64_t id, bool* guild);
// The soccer costume's texture ("Soccergk%c%04d.d2s" / "Soccer%c%04d.d2s"), empty for other ids.
std::string SoccerCostumeTexture(int64_t id, char kindLetter, bool* goalkeeper);
