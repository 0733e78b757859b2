#pragma once
// The hair dye window: the dye item opens it beside a close-up of the own character; the
// player picks a colour from the colour bar, types it in hexadecimal or takes a saved
// favourite, sees it on the character at once and applies it with the dye request 4112. The
// answer 4113 keeps it, the notice 4114 recolours other players.
#include <cstdint>
#include <vector>

#include "ui/INTERBASE.h"

class ButtonClass;
class EditBox;
class IFManager;
class InterWindow;

constexpr uint64_t kDyeItemId = 1008000015;
constexpr uint64_t kPetDyeItemId = 1008000056;
extern const char* const kDyeFrameImage;
extern const char* const kDyeTurnImage;
extern const char* const kColourBarImage;

namespace DyeOpcode {
constexpr uint16_t kRequest = 4112;
constexpr uint16_t kAnswer = 4113;
constexpr uint16_t kNotice = 4114;
}  // namespace DyeOpcode
constexpr int kDyeAnswerSize = 30;
constexpr int kDyeNoticeSize = 10;
constexpr int kFavouriteCount = 5;

// A 1-5-5-5 colour (bit 15 the flag, red in 10-14, green in 5-9, blue in 0-4) as drawn: alpha
// 255 and each five bits moved to the top of their byte.
uint32_t HairColourToArgb(uint16_t colour);
// A picked A8R8G8B8 pixel reduced to 1-5-5-5 with bit 15 set.
uint16_t ReduceToHairColour(uint32_t argb);
// The edit box's rule: text that is not hexadecimal is "0", a value above 0xffff is "ffff";
// true when the text had to change.
bool KeepHexValid(char* text, int size);

class CInterDye : public INTERBASE {
public:
    explicit CInterDye(IFManager* manager);
    ~CInterDye() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    int CheckUseItem(uint64_t itemId, int slot, int listId);
    void Show(int show);
    void SetFavouriteColours(const uint16_t colours[kFavouriteCount]);
    void GetFavouriteColours(uint16_t out[kFavouriteCount]) const;
    // Both read the cursor against the frame: the bar from the picture's own pixels (kept in
    // memory when the window is built), the favourites row by 20-pixel cells.
    void PickFromBar(int cursorX, int cursorY);
    void PickFavourite(int cursorX, int cursorY);
    void DrawSwatches();
    void Apply();
    void OnAnswer(const uint8_t* packet, int length);
    void OnDyeNotice(const uint8_t* packet, int length);
    void TakeTypedColour();
    void Relayout();
    bool FrameShown() const;

    IFManager* manager = nullptr;
    InterWindow* frame = nullptr;
    InterWindow* turnBox = nullptr;
    EditBox* editBox = nullptr;
    int usedSlot = -1;
    int sourceListId = 1;
    uint16_t currentColour = 0;
    uint16_t favourites[kFavouriteCount] = {};
    uint32_t favouriteArgb[kFavouriteCount] = {};
    uint32_t previewColour = 0;
    int selectedFavourite = 0;
    uint32_t savedHairColour = 0;
    float savedMaterial[4] = {1, 1, 1, 1};
    // The colour bar's pixels (A8R8G8B8, row by row) and its size.
    std::vector<uint32_t> barPixels;
    int barWidth = 0, barHeight = 0;

private:
    void ShowPreview(uint32_t argb);
    void ShowInBox(uint16_t colour);
};
