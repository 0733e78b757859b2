/*
 * Runs the hair dye window: choosing a colour, previewing it on the player's own character and
 * asking the server to apply it. CheckUseItem opens it for a dye item; the colour bar, the
 * favourites and the hex box all end in currentColour, which Apply sends, and ShowPreview, which
 * draws it. The server's answer updates the item and closes the window, while cancelling closes it
 * and restores the old hair colour. Colours travel as 16-bit values with five bits per channel and
 * are expanded to ARGB for drawing. Opening saves the character's material and hair colour, so a
 * close must follow an open.
 */
#include "windows/items/CInterDye.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/Log.h"
#include "net/PacketDispatcher.h"
#include "platform/gfx/image/ImageCodec.h"
#include "ui/ButtonClass.h"
#include "ui/ControlMessages.h"
#include "ui/EditBox.h"
#include "ui/InterWindow.h"
#include "ui/UiDraw.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/items/BagList.h"
#include "windows/items/LooksLinks.h"
#include "windows/slots/ListCtrl.h"

const char* const kDyeFrameImage = "..\\datas\\interface\\data\\dye_win.bmp";
const char* const kDyeTurnImage = "..\\datas\\interface\\data\\dye_rotate.bmp";
const char* const kColourBarImage = "..\\datas\\interface\\data\\color_bar.bmp";

namespace {

using S = InterfaceWindowSlot;
using namespace looks;

// The window and its buttons register for keys under this one class.
constexpr int kKeyClass = 120;
const char* const kSelectionImage = "..\\datas\\interface\\DATA\\box.bmp";
// The preview lighting's material values.
constexpr float kPreviewMaterial[4] = {0.572727f, 0.609091f, 0.486364f, 1.0f};

// Draws the swatches over the frame's picture.
class SwatchDrawer : public INTERBASE {
public:
    explicit SwatchDrawer(CInterDye* window) : window_(window) { owner = window; }
    intptr_t OnMessage(int kind, intptr_t param, intptr_t) override {
        // Only the main pass draws, and only while the frame is visible, since the swatches are
        // placed relative to the frame.
        if (kind == UiMessageKind::kDraw && param == UiDrawPass::kMain && window_->FrameShown())
            window_->DrawSwatches();
        return 1;
    }

private:
    // Not owned: the window creates this drawer and passes itself in.
    CInterDye* window_;
};

}  // namespace

// Each five-bit channel moves to the top of its byte and the low three bits stay 0, so 0xFFFF
// becomes 0xFFF8F8F8. Bit 15 is ignored.
uint32_t HairColourToArgb(uint16_t c) {
    const uint32_t r = (c >> 10) & 31, g = (c >> 5) & 31, b = c & 31;
    return 0xFF000000u | r << 19 | g << 11 | b << 3;
}

// Drops the low three bits of each channel: 0x123456 gives 2, 6 and 10, packed as 0x88CA. Bit 15
// is always set, so black is 0x8000 and 0 stays free to mean no colour.
uint16_t ReduceToHairColour(uint32_t argb) {
    const uint32_t r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    return static_cast<uint16_t>(0x8000 | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
}

// Rewrites the text in place and returns whether it changed. "12g" becomes "0", "12345" becomes
// "ffff", and an empty text is left alone so the player can clear the box. At least 5 bytes are
// needed for "ffff" and its terminator.
bool KeepHexValid(char* text, int size) {
    if (!text || size < 5)
        return false;
    if (text[0] == 0)
        return false;
    for (const char* c = text; *c; ++c)
        if (!std::isxdigit(static_cast<unsigned char>(*c))) {
            std::snprintf(text, static_cast<size_t>(size), "0");
            return true;
        }
    // Long runs of digits are above 0xffff whatever they say.
    const size_t n = std::strlen(text);
    const unsigned long v = n > 8 ? 0x10000ul : std::strtoul(text, nullptr, 16);
    if (v > 0xFFFF) {
        std::snprintf(text, static_cast<size_t>(size), "ffff");
        return true;
    }
    return false;
}

// Builds the frame, the separate turn box and their controls, and loads the colour bar. The frame
// comes before its buttons, swatch drawer and edit box, which are all attached to it.
CInterDye::CInterDye(IFManager* owner) : manager(owner) {
    classId = 14;
    SetLayer(14);
    this->owner = owner;
    UiShell().AddKeyHandler(kKeyClass, this);
    const int sw = UiShell().ScreenWidth(), sh = UiShell().ScreenHeight();
    int w = 0, h = 0;
    UiShell().ImageFileSize(kDyeFrameImage, &w, &h);
    frame = CreateFrameWindow(this, static_cast<float>(sw / 2 + 100),
                              static_cast<float>((sh - h) / 2), kDyeFrameImage, 0, 0, 0, 1);
    frame->owner = this;
    // The ids given here are the ones OnMessage acts on: 99 applies, 98 cancels, 100 stores and
    // 101 clears a favourite, 97 and 96 turn the view.
    auto button = [this](InterWindow* f, int x, int y, const std::string& image, int id) {
        ButtonClass* b = CreateImageButton(this, f, static_cast<float>(x), static_cast<float>(y),
                                           image.c_str(), id, 0, 0);
        UiShell().AddKeyHandler(kKeyClass, b);
        return b;
    };
    button(frame, 67, 261, Path(kDataUpper, "npc_collate_btn.bmp"), 99);
    button(frame, 144, 261, Path(kDataUpper, "npc_enchant_btn_cancel.bmp"), 98);
    const double s = sh / 768.0;
    turnBox = CreateFrameWindow(this, static_cast<float>(sw / 2 - 43),
                                static_cast<float>(static_cast<int>(sh / 2.0 - s * 300) + 140),
                                kDyeTurnImage, 0, 0, 0, 0);
    turnBox->owner = this;
    button(turnBox, 8, 5, Path(kData, "dye_rot_L_btn.bmp"), 97);
    button(turnBox, 70, 5, Path(kData, "dye_rot_R_btn.bmp"), 96);
    frame->AddControl(new SwatchDrawer(this));
    // The bar is read from its picture once, into memory: a pick reads a pixel from there,
    // never from a texture.
    platform::gfx::image::Image bar;
    if (platform::gfx::image::DecodeFromFile(kColourBarImage, &bar) ==
            platform::gfx::image::Status::Ok &&
        !bar.Empty()) {
        barWidth = static_cast<int>(bar.width);
        barHeight = static_cast<int>(bar.height);
        // Pixels are stored row by row, so (x, y) sits at y * barWidth + x; PickFromBar uses the
        // same formula.
        barPixels.resize(size_t(barWidth) * size_t(barHeight));
        for (int y = 0; y < barHeight; ++y)
            for (int x = 0; x < barWidth; ++x)
                barPixels[size_t(y) * size_t(barWidth) + size_t(x)] =
                    bar.Pixel32(uint32_t(x), uint32_t(y));
    }
    editBox = CreateEditBox(this, frame, 170, 114, 41, 16, 5, 0);
    button(frame, 112, 132, Path(kDataUpper, "dye_color_add_Button.bmp"), 100);
    button(frame, 165, 132, Path(kDataUpper, "dye_color_del_Button.bmp"), 101);
    UiShell().LoadInterfaceTexture(kSelectionImage, true);
    usedSlot = kNoUse;
}

CInterDye::~CInterDye() {
    HideFrames({frame, turnBox});
    DeleteOwnedObjects();
}

bool CInterDye::FrameShown() const {
    return frame && frame->visible;
}

// A 0 marks an empty cell and is kept as ARGB 0, which DrawSwatches skips. A stored colour always
// expands to an opaque value, so the two cannot be confused: 0x801F gives 0xFF0000F8.
void CInterDye::SetFavouriteColours(const uint16_t colours[kFavouriteCount]) {
    for (int i = 0; i < kFavouriteCount; ++i) {
        favourites[i] = colours[i];
        favouriteArgb[i] = colours[i] ? HairColourToArgb(colours[i]) : 0;
    }
}

void CInterDye::GetFavouriteColours(uint16_t out[kFavouriteCount]) const {
    for (int i = 0; i < kFavouriteCount; ++i)
        out[i] = favourites[i];
}

// Opens the window for a dye item unless one is already in use or a conflicting window is shown;
// each refusal prints its own line. The return value is 0 on every path, so it does not tell
// whether the window opened.
int CInterDye::CheckUseItem(uint64_t itemId, int slot, int listId) {
    // The slot must name a slot of its own list: 66 in the bag, 16 in the pet bag.
    if (slot < 0 || slot >= SlotsOf(listId)) {
        LogLine("dye CheckUseItem slot error : %d ", slot);
        return 0;
    }
    if (usedSlot != kNoUse)
        Line(929);
    else if (Shown(int(S::kInterChangeLooksPet)))
        Line(40);
    else if (Shown(int(S::kInterHairdressing)))
        Line(2087);
    else if (Shown(int(S::kInterPremiumCharm)))
        Line(878);
    else if (Shown(int(S::kInterByulho), true))
        Line(40);
    else {
        // From here until Show(0) a further use is refused, because usedSlot no longer equals
        // kNoUse.
        usedSlot = slot;
        Show(1);
        sourceListId = listId == GridList::kPetInventory ? GridList::kPetInventory : GridList::kBag;
        ListCtrl* list = ListOf(sourceListId);
        if (list && list->At(slot))
            MarkAll(BagList, kBagSlotTotal, itemId, 1);
    }
    return 0;
}

// previewColour also feeds the large swatch, so that changes even when there is no own character
// to draw on.
void CInterDye::ShowPreview(uint32_t argb) {
    previewColour = argb;
    if (LookCharacter* me = Own())
        me->SetDrawnHairColour(argb);
}

void CInterDye::ShowInBox(uint16_t colour) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", colour);
    editBox->SetText(text);
}

// Opening saves what closing puts back. Closing restores the material and light but not the hair
// colour, which the caller must set afterwards: the saved one on cancel, the new one on success.
void CInterDye::Show(int show) {
    LookCharacter* me = Own();
    if (show) {
        currentColour = OwnCharacterInfo().looks2;
        ShowFrame(turnBox, true);
        ShowFrame(frame, true);
        if (const auto& camera = LooksWorld().camera)
            camera(1028, 0);
        // Without an own character the colour stored in the character information stands in for
        // the drawn one.
        savedHairColour = me ? me->DrawnHairColour() : HairColourToArgb(currentColour);
        ShowInBox(currentColour);
        previewColour = savedHairColour;
        if (me) {
            me->GetMaterial(savedMaterial);
            me->SetMaterial(kPreviewMaterial);
            me->SetPreviewLight(true);
        }
        return;
    }
    // Both bags lose the dye marks whatever became of the item.
    for (uint64_t id : {kDyeItemId, kPetDyeItemId}) {
        MarkAll(BagList, kBagSlotTotal, id, 0);
        MarkAll(FindGrid(GridList::kPetInventory), kPetInventorySlotTotal, id, 0);
    }
    usedSlot = kNoUse;
    ShowFrame(turnBox, false);
    ShowFrame(frame, false);
    if (me) {
        me->SetMaterial(savedMaterial);
        me->SetPreviewLight(false);
    }
    if (const auto& camera = LooksWorld().camera)
        camera(1028, 1);
    // These are reset on closing, so a caller that still needs the chosen colour must hold its own
    // copy, as OnAnswer does.
    currentColour = 0;
    selectedFavourite = 0;
    previewColour = 0;
    editBox->KillFocus();
    editBox->ClearText();
}

// The bar covers 40..106 by 68..195 inside the frame, both ends included, giving picture positions
// 0..66 by 0..127.
void CInterDye::PickFromBar(int cx, int cy) {
    const int fx = frame->x, fy = frame->y;
    if (cx < fx + 40 || cx > fx + 106 || cy < fy + 68 || cy > fy + 195)
        return;
    const int px = cx - fx - 40, py = cy - fy - 68;
    // The loaded picture may be smaller than the area on screen; this keeps the index inside
    // barPixels.
    if (px >= barWidth || py >= barHeight)
        return;
    const uint32_t pixel = barPixels[size_t(py) * size_t(barWidth) + size_t(px)];
    // The preview shows the full pixel while the request carries the reduced value, so the two may
    // differ in the low three bits of a channel.
    currentColour = ReduceToHairColour(pixel);
    ShowPreview(pixel | 0xFF000000u);
    ShowInBox(currentColour);
}

void CInterDye::PickFavourite(int cx, int cy) {
    const int fx = frame->x, fy = frame->y;
    if (cx < fx + 113 || cx > fx + 212 || cy < fy + 176 || cy > fy + 195)
        return;
    // Cells are 20 pixels wide: a press 42 pixels into the row gives cell 2, and the last pixel,
    // 99, gives cell 4.
    const int cell = (cx - fx - 113) / 20;
    if (cell < 0 || cell >= kFavouriteCount)
        return;
    // An empty cell is selected too, so that the add button can store a colour there; the current
    // colour stays as it was.
    selectedFavourite = cell;
    if (favourites[cell] == 0)
        return;
    currentColour = favourites[cell];
    ShowInBox(currentColour);
    ShowPreview(favouriteArgb[cell]);
}

void CInterDye::DrawSwatches() {
    const int fx = frame->x, fy = frame->y;
    DrawColorRect(fx + 113, fy + 90, fx + 149, fy + 128, previewColour);
    for (int i = 0; i < kFavouriteCount; ++i)
        if (favouriteArgb[i] != 0)
            DrawColorRect(fx + 113 + 20 * i, fy + 177, fx + 133 + 20 * i, fy + 196,
                          favouriteArgb[i]);
    static rozu::cTexture* selection = nullptr;
    // Loaded on the first draw and kept for later ones; while loading fails, it is tried again on
    // each draw and no selection box appears.
    if (!selection)
        selection = UiShell().LoadInterfaceTexture(kSelectionImage, true);
    if (selection)
        DrawTexture(fx + 113 + 20 * selectedFavourite, fy + 175, 0, 0, selection, 255);
}

// The text is checked again here, so the conversion does not depend on an update having run since
// the last key. Typing "1f" gives 0x801F; an empty box gives 0x8000, black.
void CInterDye::TakeTypedColour() {
    char text[16] = {};
    editBox->GetText(text, sizeof text);
    KeepHexValid(text, sizeof text);
    currentColour = static_cast<uint16_t>(std::strtoul(text, nullptr, 16) | 0x8000);
    ShowPreview(HairColourToArgb(currentColour));
    editBox->KillFocus();
}

// Sends the request and leaves the window open with its slot still in use; OnAnswer finishes the
// job. A colour equal to the present one prints a line and sends nothing.
void CInterDye::Apply() {
    currentColour |= 0x8000;
    if (currentColour == OwnCharacterInfo().looks2) {
        Line(1112);
        return;
    }
    // Zeroed first, so the length's high byte at 5 needs no write. The header is id, opcode and
    // length, and the 4 bytes after it are slot and colour, low byte first: 0x88CA goes out as CA
    // 88.
    uint8_t p[10] = {};
    const int header = sourceListId == GridList::kBag ? OwnId() : OwnPetId();
    p[0] = static_cast<uint8_t>(header & 0xFF);
    p[1] = static_cast<uint8_t>((header >> 8) & 0xFF);
    p[2] = static_cast<uint8_t>(DyeOpcode::kRequest & 0xFF);
    p[3] = static_cast<uint8_t>(DyeOpcode::kRequest >> 8);
    p[4] = 4;
    p[6] = static_cast<uint8_t>(usedSlot & 0xFF);
    p[7] = static_cast<uint8_t>((usedSlot >> 8) & 0xFF);
    p[8] = static_cast<uint8_t>(currentColour & 0xFF);
    p[9] = static_cast<uint8_t>(currentColour >> 8);
    Send(p, sizeof p);
}

void CInterDye::OnAnswer(const uint8_t* p, int length) {
    if (!p || length < kDyeAnswerSize)
        return;
    // Only 1 completes the dye. A 2 prints a line and leaves the window open for another try;
    // other values are ignored.
    const int result = static_cast<int16_t>(U16(p, 6));
    if (result == 2) {
        Line(1114);
        return;
    }
    if (result != 1)
        return;
    // Read as signed, so 0xFFFF becomes -1 and is refused by the range check below.
    const int slot = static_cast<int16_t>(U16(p, 8));
    ListCtrl* list = ListOf(sourceListId);
    if (slot < 0 || slot >= SlotsOf(sourceListId)) {
        LogLine("ChangeHairColor slot error");
        return;
    }
    const uint64_t serial = U64(p, 10), itemId = U64(p, 18);
    if (list && list->At(slot)) {
        MarkAll(BagList, kBagSlotTotal, itemId, 0);
        ApplyCountLeft(list, slot, itemId, serial, static_cast<int16_t>(U16(p, 26)));
    }
    usedSlot = kNoUse;
    const uint16_t colour = U16(p, 28);
    // Stored before the close, so the next opening starts from the new colour.
    OwnCharacterInfo().looks2 = colour;
    Show(0);
    // After the close, which puts the saved lighting back, the new colour stays drawn.
    if (LookCharacter* me = Own())
        me->SetDrawnHairColour(HairColourToArgb(colour));
    Line(1397);
}

void CInterDye::OnDyeNotice(const uint8_t* p, int length) {
    if (!p || length < kDyeNoticeSize)
        return;
    const int id = U16(p, 6);
    // The own character is coloured by OnAnswer, so its notice is skipped, as are ids from 3000
    // up.
    if (id == OwnId() || id >= 3000)
        return;
    if (LookCharacter* other = LooksWorld().player ? LooksWorld().player(id) : nullptr)
        other->SetDrawnHairColour(HairColourToArgb(U16(p, 8)));
}

// Places the turn box again for the present screen size; at 1024 by 768 it lands at 469, 224.
void CInterDye::Relayout() {
    const int sw = UiShell().ScreenWidth(), sh = UiShell().ScreenHeight();
    const double s = sh / 768.0;
    turnBox->x = sw / 2 - 43;
    turnBox->y = static_cast<int>(sh / 2.0 - s * 300 + s * 140);
}

intptr_t CInterDye::OnMessage(int kind, intptr_t param, intptr_t extra) {
    // Packets come before the visibility test, so other players' hair changes and a late answer
    // are handled while the window is hidden.
    if (kind == 1006) {
        if (extra != 1 || !param)
            return 1;
        const auto* p = reinterpret_cast<const uint8_t*>(param);
        const int length = ReceivedPacketLength();
        if (length < 6)
            return 1;
        const uint16_t opcode = U16(p, 2);
        if (opcode == DyeOpcode::kAnswer)
            OnAnswer(p, length);
        else if (opcode == DyeOpcode::kNotice)
            OnDyeNotice(p, length);
        return 1;
    }
    if (kind == UiMessageKind::kHeldPress) {
        if ((param == 97 || param == 96))
            if (const auto& camera = LooksWorld().camera)
                camera(7, param == 97 ? 203 : 205);
        return 1;
    }
    if (kind == 1097) {
        Relayout();
        return 1;
    }
    // Everything below works on the open window; the edit box and the pickers are left alone while
    // it is hidden.
    if (!FrameShown())
        return 1;
    switch (kind) {
        case UiMessageKind::kPress:
            if (param == 120) {
                const int mx = UiShell().MouseX(), my = UiShell().MouseY();
                const int ex = editBox->ScreenX(), ey = editBox->ScreenY();
                // The right and bottom edges are exclusive, so the box spans exactly its width and
                // height.
                if (mx >= ex && mx < ex + editBox->width && my >= ey && my < ey + editBox->height)
                    editBox->SetFocus();
            }
            return 1;
        case UiMessageKind::kHeld:
            // Both pickers test the mouse against their own area. The areas do not overlap, as the
            // bar ends at 106 and the favourites begin at 113, so one position changes at most one
            // of them.
            PickFromBar(UiShell().MouseX(), UiShell().MouseY());
            PickFavourite(UiShell().MouseX(), UiShell().MouseY());
            return 1;
        case UiMessageKind::kUpdate:
            // Repairs the text on each update, so a wrong character or a value above ffff does not
            // stay in the box.
            KeepHexValid(editBox->boxText, sizeof editBox->boxText);
            return 1;
        case UiMessageKind::kEditKey:
            if (param == 13)
                TakeTypedColour();
            return 1;
        case UiMessageKind::kClick:
            switch (param) {
                case 99:
                    Apply();
                    break;
                case 98:
                    Line(1113);
                    Show(0);
                    // Must follow Show(0), which leaves the previewed hair colour on the
                    // character; savedHairColour survives the close.
                    if (LookCharacter* me = Own())
                        me->SetDrawnHairColour(savedHairColour);
                    break;
                case 100:
                    favourites[selectedFavourite] = currentColour;
                    // Keeps the colour exactly as previewed. After SetFavouriteColours the swatch
                    // is expanded from the 16-bit value instead and may look slightly darker.
                    favouriteArgb[selectedFavourite] = currentColour ? previewColour : 0;
                    Line(2134);
                    break;
                case 101:
                    favourites[selectedFavourite] = 0;
                    favouriteArgb[selectedFavourite] = 0;
                    Line(2135);
                    break;
                default:
                    break;
            }
            return 1;
        default:
            return 1;
    }
}
