/*
 * Previews a new look on the player's own pet and asks the server to keep it. CheckUseItem vets
 * the use and calls Open, which reads the pet's present look into currentLook; Step then rebuilds
 * the pet as a preview. Apply raises the confirm box, whose OK button calls SendRequest, and
 * OnAnswer either keeps the preview or has Cancel restore currentLook. Close resets the shared
 * state and frees WindowBusyFlag, so the old look must be restored before it runs.
 */
#include "windows/items/InterChangeLooksPet.h"

#include <string>

#include "framework/Log.h"
#include "framework/MsgTable.h"
#include "net/PacketDispatcher.h"
#include "ui/ButtonClass.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/manager/SharedOperations.h"
#include "windows/items/BagList.h"
#include "windows/items/InterHairdressing.h"
#include "windows/items/LooksLinks.h"
#include "windows/slots/ListCtrl.h"

namespace {

using S = InterfaceWindowSlot;
using namespace looks;

constexpr int kKeyClass = 120;
// The entries Step cycles through: entry 0 is the look worn at opening, entries 1 to 3 are looks 0
// to 2.
constexpr int kLooks = 4;

}  // namespace

// Builds both frames and their buttons; the ids 0 to 7 given here are the ones OnMessage switches
// on.
InterChangeLooksPet::InterChangeLooksPet(IFManager* owner) : manager(owner) {
    classId = 14;
    SetLayer(14);
    this->owner = owner;
    UiShell().AddKeyHandler(kKeyClass, this);
    const int sw = UiShell().ScreenWidth(), sh = UiShell().ScreenHeight();
    int w = 0, h = 0;
    UiShell().ImageFileSize(kHairdressingFrameImage, &w, &h);
    frame = CreateFrameWindow(this, static_cast<float>((sw - w) * 0.5),
                              static_cast<float>((sh - h) * 0.25), kHairdressingFrameImage, 0, 0,
                              0, 0);
    frame->owner = this;
    lookName = CreateStatic(this, frame, 56, 54, 144, 25, "", 1, 0xFFFFFFFF, 0, 0);
    // Needs lookName to exist already; with entry 0 selected it shows text 2287.
    ShowName();
    auto button = [this](InterWindow* f, int x, int y, const std::string& image, int id) {
        ButtonClass* b = CreateImageButton(this, f, static_cast<float>(x), static_cast<float>(y),
                                           image.c_str(), id, 0, 0);
        UiShell().AddKeyHandler(kKeyClass, b);
        return b;
    };
    button(frame, 38, 61, Path(kData, "dye_rot_L_btn.bmp"), 0);
    button(frame, 206, 61, Path(kData, "dye_rot_R_btn.bmp"), 1);
    applyButton = button(frame, 66, 83, Path(kDataUpper, "npc_collate_btn.bmp"), 2);
    applyButton->SetDisableImage(Path(kData, "npc_lock_sms_ok_gray.bmp").c_str());
    // Nothing is chosen yet, so the button stays disabled until Step reaches an entry other than
    // 0.
    applyButton->SetDisable(true);
    button(frame, 143, 83, Path(kDataUpper, "npc_enchant_btn_cancel.bmp"), 3);
    // The two turn buttons take their y from the screen height, not from the frame picture: 768
    // gives 460 after truncation. They act while held, not on a click.
    button(frame, 0, static_cast<int>(0.6 * sh), Path(kData, "hairdressing_char_rot_left.bmp"), 4);
    button(frame, 170, static_cast<int>(0.6 * sh), Path(kData, "hairdressing_char_rot_right.bmp"),
           5);
    UiShell().ImageFileSize(kLooksConfirmImage, &w, &h);
    confirmBox = CreateFrameWindow(this, static_cast<float>((sw - w) / 2), 95, kLooksConfirmImage,
                                   0, 0, 0, 0);
    confirmBox->owner = this;
    InterSTATIC* text = CreateStatic(this, confirmBox, 5, 50, 287, 114, "", 1, 0xFFFFFFFF, 0, 0);
    SetStaticText(text, true, (std::string(MainTextTable().GetText(2285)) + "\n").c_str());
    button(confirmBox, 94, 167, Path(kDataUpper, "npc_collate_btn.bmp"), 6);
    button(confirmBox, 158, 167, Path(kDataUpper, "npc_enchant_btn_cancel.bmp"), 7);
    // Shares id 7 with the box's cancel button, so both lead back to the look frame without
    // sending.
    button(confirmBox, 227, 4, Path(kDataUpper, "web_btn_close.bmp"), 7);
}

InterChangeLooksPet::~InterChangeLooksPet() {
    HideFrames({frame, confirmBox});
    DeleteOwnedObjects();
}

bool InterChangeLooksPet::FrameShown() const {
    return frame && frame->visible;
}

bool InterChangeLooksPet::ConfirmShown() const {
    return confirmBox && confirmBox->visible;
}

// Entries 0 and 1 read the same for every group; 2 and 3 are offset by it, so group 1, entry 3
// gives 2294. A group above 3 would make entry 2 run into the texts of entry 3.
int InterChangeLooksPet::NameText(int group, int entry) const {
    switch (entry) {
        case 0: return 2287;
        case 1: return 2288;
        case 2: return 2289 + group;
        default: return 2293 + group;
    }
}

void InterChangeLooksPet::ShowName() {
    const char* text = MainTextTable().GetText(static_cast<uint32_t>(NameText(kindGroup, lookIndex)));
    SetStaticText(lookName, true, (std::string(text) + "\n").c_str());
}

// Returns 0 on every path; the outcome shows only in the window or the line posted. The checks
// form one chain, so at most one refusal line appears, and a set WindowBusyFlag refuses without a
// line.
int InterChangeLooksPet::CheckUseItem(uint64_t itemId, int slot, int listId) {
    if (WindowBusyFlag)
        return 0;
    if (slot < 0 || slot >= SlotsOf(listId)) {
        LogLine(" CheckUseItem slot error : %d ", slot);
        return 0;
    }
    PetLookInfo pet;
    const auto& ownPet = LooksWorld().ownPet;
    if (!ownPet || !ownPet(pet))
        Line(2282);
    else if (usedSlot != kNoUse)
        Line(929);
    else if (Shown(int(S::kInterByulho), true))
        Line(40);
    else if (Shown(int(S::kCInterDye)))
        Line(2348);
    else if (Shown(int(S::kInterHairdressing)))
        Line(2349);
    else if (Shown(int(S::kInterPremiumCharm)))
        Line(878);
    else {
        // Set before opening, because SendRequest names the item by this slot and a value other
        // than kNoUse refuses a second use.
        usedSlot = slot;
        Open();
        if (BagList && BagList->At(slot))
            MarkAll(BagList, kBagSlotTotal, itemId, 1);
        Line(2281);
    }
    return 0;
}

// Fetches the pet again and does nothing if there is none. The name needs no refresh here: Close
// left entry 0 selected, whose text does not depend on kindGroup.
void InterChangeLooksPet::Open() {
    PetLookInfo pet;
    const LooksWorldLinks& w = LooksWorld();
    if (!w.ownPet || !w.ownPet(pet))
        return;
    // Turns the pet's own numbering into the window's: look 10 becomes currentLook 1, and kind 5
    // becomes kindGroup 1.
    currentLook = pet.look - 9;
    kindGroup = pet.kind - 4;
    // Only kind group 1 comes closer for its first look.
    const float distance = kindGroup == 1 ? (currentLook == 0 ? 5.0f : 12.0f) : 0.0f;
    // The pet first becomes the camera's target; the close-up then keeps the distance the
    // player had (and takes its own), and the pet's nearer distance is given last. Given before
    // the close-up, it was lost to the close-up's own and came back as the player's distance
    // when the window closed, leaving the world view a close-up of the character.
    if (w.petCamera)
        w.petCamera(0.0f);
    if (w.camera)
        w.camera(1028, 0);
    if (w.petCamera && distance > 0.0f)
        w.petCamera(distance);
    ShowFrame(frame, true);
    LogLine("pet look shown : kind group %d look %d", kindGroup, currentLook);
    for (S s : {S::kInterOption, S::kInterInventory})
        if (Shown(int(s)) && g_pIFManager)
            g_pIFManager->ToggleWindow(s, 0);
    // Keeps CheckUseItem from starting again until Close clears it.
    WindowBusyFlag = 1;
}

// Ends the session without touching the pet's look. A caller that wants the old look back must
// call SetPetLook first, since currentLook is zeroed here.
void InterChangeLooksPet::Close() {
    const LooksWorldLinks& w = LooksWorld();
    if (w.cameraReturn)
        w.cameraReturn();
    if (w.camera)
        w.camera(1028, 1);
    ShowFrame(confirmBox, false);
    ShowFrame(frame, false);
    MarkAll(BagList, kBagSlotTotal, kPetLookItemId, 0);
    lookIndex = 0;
    currentLook = 0;
    kindGroup = 0;
    usedSlot = kNoUse;
    // Runs after the indices are reset, so that the next opening starts with the text of entry 0.
    ShowName();
    WindowBusyFlag = 0;
}

void InterChangeLooksPet::CloseIfOpen() {
    if (FrameShown()) {
        // Cancel does nothing while the confirm box is shown, so the box has to be hidden first.
        ShowFrame(confirmBox, false);
        Cancel();
    }
}

// Rebuilds the own pet with a look counted from 0. The camera moves only if the rebuild succeeded.
void InterChangeLooksPet::SetPetLook(int look) {
    const LooksWorldLinks& w = LooksWorld();
    PetLookInfo pet;
    if (!w.ownPet || !w.ownPet(pet) || !w.rebuildPet || !w.rebuildPet(pet.id, look))
        return;
    // The kind that comes closer for its first look, as on opening (kind group 1).
    if (pet.kind - 4 == 1 && w.petCamera)
        w.petCamera(look != 0 ? 12.0f : 5.0f);
}

void InterChangeLooksPet::Step(int delta) {
    if (ConfirmShown())
        return;
    // Adding kLooks keeps the remainder from going negative: from entry 0 a step of -1 gives (0 -
    // 1 + 4) % 4 = 3.
    lookIndex = (lookIndex + delta + kLooks) % kLooks;
    ShowName();
    // Entry 2 previews look 1, while entry 0 goes back to the look the pet had on opening.
    const int look = lookIndex != 0 ? lookIndex - 1 : currentLook;
    LogLine("pet look step : index %d look %d", lookIndex, look);
    SetPetLook(look);
    if (lookIndex != 0)
        applyButton->SetDisable(false);
}

void InterChangeLooksPet::Apply() {
    if (ConfirmShown())
        return;
    if (lookIndex != 0 && lookIndex != currentLook + 1)
        ShowFrame(confirmBox, true);
    else
        Line(2347);
}

// Sends the choice and leaves the window open with its state intact, because OnAnswer still needs
// currentLook to undo a refused change.
void InterChangeLooksPet::SendRequest() {
    const int look = lookIndex != 0 ? lookIndex - 1 : currentLook;
    uint8_t p[10] = {};
    p[2] = static_cast<uint8_t>(PetLookOpcode::kRequest & 0xFF);
    p[3] = static_cast<uint8_t>(PetLookOpcode::kRequest >> 8);
    // The payload length: slot and look, two bytes each, low byte first, after a six-byte header.
    p[4] = 4;
    p[6] = static_cast<uint8_t>(usedSlot & 0xFF);
    p[7] = static_cast<uint8_t>((usedSlot >> 8) & 0xFF);
    p[8] = static_cast<uint8_t>(look & 0xFF);
    p[9] = static_cast<uint8_t>((look >> 8) & 0xFF);
    Send(p, sizeof p);
    LogLine("pet look change sent : slot %d look %d", usedSlot, look);
}

void InterChangeLooksPet::Cancel() {
    if (ConfirmShown())
        return;
    // Has to precede Close, which resets currentLook to 0.
    SetPetLook(currentLook);
    Line(1396);
    Close();
}

// Handles the server's verdict. On success the pet is not rebuilt, as the preview already shows
// the chosen look; only the item count and the recorded look are updated.
void InterChangeLooksPet::OnAnswer(const uint8_t* p, int length) {
    if (length < kPetLookAnswerSize)
        return;
    // Any result but 1 is a refusal. The confirm box is hidden first, or Cancel would return
    // without restoring the pet.
    if (static_cast<int16_t>(U16(p, 6)) != 1) {
        ShowFrame(confirmBox, false);
        Cancel();
        return;
    }
    // Read as an unsigned word, so only the upper bound needs checking before the slot is used on
    // the bag.
    const int slot = U16(p, 8);
    if (slot >= kBagSlotTotal) {
        LogLine(" SetChangeLooksPet slot error : %d ", slot);
        return;
    }
    ApplyCountLeft(BagList, slot, U64(p, 18), U64(p, 10), U16(p, 26));
    if (const auto& records = LooksWorld().petRecordLook)
        records(U16(p, 28));
    LogLine("pet look changed : look %d", U16(p, 28));
    Line(2286);
    Close();
}

intptr_t InterChangeLooksPet::OnMessage(int kind, intptr_t param, intptr_t extra) {
    if (kind == 1006) {
        if (extra != 1 || !param)
            return 1;
        const auto* p = reinterpret_cast<const uint8_t*>(param);
        const int length = ReceivedPacketLength();
        if (length < 6)
            return 1;
        const uint16_t opcode = U16(p, 2);
        if (opcode == PetLookOpcode::kAnswer) {
            OnAnswer(p, length);
        } else if (opcode == PetLookOpcode::kNotice && length >= kPetLookNoticeSize) {
            // The id is split over two words, low word first. A pet's id is 40000 plus twice its
            // owner's, so owner 25 has pet 40050.
            const int petId = static_cast<int>(U16(p, 6) | U16(p, 8) << 16);
            // The own pet changes through the answer.
            if (petId - 40000 != 2 * OwnId())
                if (const auto& rebuild = LooksWorld().rebuildPet)
                    rebuild(petId, static_cast<int16_t>(U16(p, 10)));
        } else if ((opcode == 10 || opcode == 12) && FrameShown()) {
            // These two opcodes end the preview when they concern the player or the own pet,
            // provided the window is open.
            const int id = U16(p, 0);
            if (id == OwnId() || id == OwnPetId()) {
                ShowFrame(confirmBox, false);
                Cancel();
            }
        }
        return 1;
    }
    if (kind == UiMessageKind::kClick) {
        switch (param) {
            case 0: Step(-1); break;
            case 1: Step(1); break;
            case 2: Apply(); break;
            case 3: Cancel(); break;
            case 6:
                ShowFrame(confirmBox, false);
                ShowFrame(frame, true);
                SendRequest();
                break;
            case 7:
                ShowFrame(confirmBox, false);
                ShowFrame(frame, true);
                break;
            default: break;
        }
        return 1;
    }
    // The turn buttons repeat for as long as they are held, and are blocked under the confirm box
    // like the other frame buttons.
    if (kind == UiMessageKind::kHeldPress && (param == 4 || param == 5) && !ConfirmShown())
        if (const auto& camera = LooksWorld().camera)
            camera(7, param == 4 ? 203 : 205);
    return 1;
}
