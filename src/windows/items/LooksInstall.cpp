/*
 * Registers the five look windows with the interface manager as sets of callbacks, then fills the
 * links that give access to characters, the camera and the parser's records. The links hand out a
 * character as a LookCharacter: two shared adapters, one for the own character and one for another
 * player, are pointed at the object on each lookup. One saved look serves both adapters, so a
 * preview can be saved and restored for one character at a time. Callbacks that receive a plain
 * OBJECT do nothing when it is not of their window's class.
 */
#include "windows/items/LooksInstall.h"

#include <utility>

#include "character/Camera.h"
#include "character/Pinokio.h"
#include "framework/GameGlobals.h"
#include "framework/ObjectList.h"
#include "net/CharParser.h"
#include "model/CharacterModel.h"
#include "model/D3DModel.h"
#include "model/ModelParts.h"
#include "model/SelectLooks.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/HudActionLinks.h"
#include "windows/manager/OptionWindowLinks.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/items/CInterDye.h"
#include "windows/items/InterCoatChange.h"
#include "windows/items/InterNameChange.h"
#include "windows/items/InterChangeLooksPet.h"
#include "npc/TcPet.h"
#include "windows/slots/ItemClass.h"
#include "windows/items/InterHairdressing.h"
#include "windows/items/LooksLinks.h"
#include "windows/slots/DragDrop.h"
#include "windows/slots/ListCtrl.h"

namespace {

using S = InterfaceWindowSlot;
using Q = InterfaceQuery;

// A character's look fields as the look windows name them. The saved look keeps the part
// description and the worn part meshes (with a use each), so that a preview can be undone
// without copying the whole model instance and its bone tables.
class PinokioLook final : public LookCharacter {
public:
    // Set by the own and player links before the adapter is handed out. The methods use it without
    // a test, and the adapter does not own it.
    Pinokio* p = nullptr;

    int HairCode() const override { return p->m_styleNumber; }
    void SetHairCode(int code) override { p->m_styleNumber = code; }
    int SecondCode() const override { return p->m_partOneNumber; }
    void SetSecondCode(int code) override { p->m_partOneNumber = code; }
    int HairChanged() const override { return p->m_styleAbove10; }
    void SetHairChanged(int flag) override { p->m_styleAbove10 = flag; }
    int CostumeState() const override { return p->m_costumeApplied; }
    void SetCostumeState(int state) override { p->m_costumeApplied = state; }
    // Any non-zero flag is stored as 1; the options' special look switches the same field.
    void SetSpecialLook(int flag) override { p->m_keepHair = flag ? 1 : 0; }
    int CostumeKind() const override { return p->m_viewOption; }
    // The worn costumes are not kept on the character yet: none reads as worn.
    int64_t CostumeId(int) const override { return 0; }
    int OutfitFlag() const override { return 0; }

    void SetOutfit(int grade) override { p->SetOutfit(grade); }
    void SetAppearanceCodes(int code, int second) override { p->SetAppearanceCodes(code, second); }
    // The part is dressed with variant 0 whatever variant the look has, which is put back
    // afterwards. The part slot and number stay in m_look, so SaveLook has to run before a preview
    // for these to be undone.
    void DressPart(int partSlot, int code) override {
        if (!p->m_instance)
            return;
        const int savedVariant = p->m_look.variant;
        p->m_look.variant = 0;
        p->m_look.partSlot = partSlot;
        p->m_look.number = code;
        DressModelPart(p->m_instance, p->m_look, false);
        p->m_look.variant = savedVariant;
    }
    void TryStartSkill(int64_t costumeId, int) override { p->DressItemPart(costumeId); }
    // The id is not looked at: the answer is whether a costume is applied at all.
    bool IsPartLoaded(int64_t) const override { return p->m_costumeApplied != 0; }
    void SaveLook() override;
    void RestoreSavedLook() override;

    uint32_t DrawnHairColour() const override { return p->m_instance ? p->m_instance->tint : 0; }
    void SetDrawnHairColour(uint32_t argb) override {
        if (p->m_instance)
            p->m_instance->tint = argb;
    }
    void GetMaterial(float out[4]) const override {
        for (int i = 0; i < 4; ++i)
            out[i] = p->m_instance ? p->m_instance->materialColour[i] : 1.0f;
    }
    void SetMaterial(const float values[4]) override {
        if (p->m_instance)
            for (int i = 0; i < 4; ++i)
                p->m_instance->materialColour[i] = values[i];
    }
    void SetPreviewLight(bool) override {}
};

// Holds one counted use for each mesh in parts; the textures are kept as plain pointers. A use
// taken by SaveLook is either given back by Release or passed to the instance by RestoreSavedLook.
struct SavedLook {
    Pinokio* owner = nullptr;
    ModelPartDesc desc;
    ModelPartMesh* parts[kModelPartSlots] = {};
    rozu::cTexture* textures[kModelPartSlots] = {};

    void Release() {
        for (ModelPartMesh*& m : parts) {
            if (m && m->useCount > 0)
                --m->useCount;
            m = nullptr;
        }
        owner = nullptr;
    }
};
// One record for the whole program: saving a second character's look drops the first one's.
SavedLook& Saved() {
    static SavedLook saved;
    return saved;
}

void PinokioLook::SaveLook() {
    SavedLook& s = Saved();
    // An earlier save may still hold its uses; overwriting the pointers without this would leave
    // those counts too high.
    s.Release();
    s.owner = p;
    s.desc = p->m_look;
    if (!p->m_instance)
        return;
    for (int i = 0; i < kModelPartSlots; ++i) {
        s.parts[i] = p->m_instance->parts[i];
        s.textures[i] = p->m_instance->textures[i];
        if (s.parts[i])
            ++s.parts[i]->useCount;
    }
}

void PinokioLook::RestoreSavedLook() {
    SavedLook& s = Saved();
    // Only the character that was saved is restored, and only once per save, since the final
    // Release clears the owner.
    if (s.owner != p)
        return;
    p->m_look = s.desc;
    if (ModelInstance* inst = p->m_instance) {
        for (int i = 0; i < kModelPartSlots; ++i) {
            // The instance gives up the use of what it wears now. A mesh that was not changed goes
            // from 1 to 2 at the save, back to 1 here, and stays at 1 as the saved use takes over.
            if (inst->parts[i] && inst->parts[i]->useCount > 0)
                --inst->parts[i]->useCount;
            inst->parts[i] = s.parts[i];  // the saved use passes to the instance
            inst->textures[i] = s.textures[i];
            // Otherwise the Release below would count down a use the instance now holds.
            s.parts[i] = nullptr;
        }
    }
    s.Release();
}

PinokioLook& OwnLook() {
    static PinokioLook look;
    return look;
}
// The next player lookup can point this same object at someone else, and a pointer kept from an
// earlier lookup then follows it.
PinokioLook& OtherLook() {
    static PinokioLook look;
    return look;
}

Pinokio* Me() {
    LocalPlayerLink* player = LocalPlayer();
    return player ? dynamic_cast<Pinokio*>(player->PlayerObject()) : nullptr;
}

// Looks the window up at the time of the call, so links that use it can be installed before the
// window exists. Null without a manager or when the slot holds another class.
template <class W>
W* WindowIn(S slot) {
    return g_pIFManager ? dynamic_cast<W*>(g_pIFManager->Window(slot)) : nullptr;
}

// The shared query answer for windows with FrameShown and CheckUseItem. A result of 1 means shown
// or handled; 0 covers hidden, another query and another hand-over alike.
template <class W>
intptr_t HandOverCheck(OBJECT* window, Q query, intptr_t arg) {
    auto* w = dynamic_cast<W*>(window);
    if (!w)
        return 0;
    if (query == Q::kShown)
        return w->FrameShown() ? 1 : 0;
    // For this query arg carries the address of a SlotHandOver, so zero is refused before the
    // cast.
    if (query != Q::kSlotHandOver || !arg)
        return 0;
    const auto& h = *reinterpret_cast<const SlotHandOver*>(arg);
    if (h.op != HandOverOp::kUseCheck)
        return 0;
    w->CheckUseItem(h.id, h.slot, h.list);
    return 1;
}

void RegisterHairdressing() {
    InterfaceWindowOps ops;
    ops.build = [](IFManager& manager, WindowPositions&) -> OBJECT* {
        return new InterHairdressing(&manager);
    };
    // Only 0 acts; a toggle to another value does not open the window.
    ops.toggle = [](OBJECT* window, int on) {
        if (auto* w = dynamic_cast<InterHairdressing*>(window); w && on == 0)
            w->CloseIfOpen();
    };
    // Escape closes the window while it is shown.
    ops.escape = [](OBJECT* window, int) {
        auto* w = dynamic_cast<InterHairdressing*>(window);
        if (!w || !w->FrameShown())
            return false;
        w->CloseIfOpen();
        return true;
    };
    ops.query = HandOverCheck<InterHairdressing>;
    RegisterInterfaceWindow(S::kInterHairdressing, std::move(ops));
}

void RegisterDye() {
    InterfaceWindowOps ops;
    ops.build = [](IFManager& manager, WindowPositions&) -> OBJECT* {
        return new CInterDye(&manager);
    };
    ops.toggle = [](OBJECT* window, int on) {
        if (auto* w = dynamic_cast<CInterDye*>(window); w && on == 0 && w->FrameShown())
            w->Show(0);
    };
    // The two colour queries are answered here and the rest goes to the shared check.
    ops.query = [](OBJECT* window, Q query, intptr_t arg) -> intptr_t {
        auto* w = dynamic_cast<CInterDye*>(window);
        if (!w)
            return 0;
        // arg is the address of the caller's colour array, which this query passes to be filled
        // and the next one to be read.
        if (query == Q::kFavouriteColours && arg) {
            w->GetFavouriteColours(reinterpret_cast<uint16_t*>(arg));
            return 1;
        }
        if (query == Q::kSetFavouriteColours && arg) {
            w->SetFavouriteColours(reinterpret_cast<const uint16_t*>(arg));
            return 1;
        }
        return HandOverCheck<CInterDye>(window, query, arg);
    };
    RegisterInterfaceWindow(S::kCInterDye, std::move(ops));
}

void RegisterCoatChange() {
    InterfaceWindowOps ops;
    ops.build = [](IFManager& manager, WindowPositions&) -> OBJECT* {
        return new InterCoatChange(&manager);
    };
    // Shared by toggle and warp. Both lambdas hold a copy, since this local is gone once the
    // function returns.
    auto close = [](OBJECT* window) {
        if (auto* w = dynamic_cast<InterCoatChange*>(window); w && w->FrameShown()) {
            w->Show(0, 0);
            // A warp that closes the window lets the costume go as well: nothing is left
            // marked in the bag behind a hidden window.
            w->ReleaseCostume();
        }
    };
    ops.toggle = [close](OBJECT* window, int on) {
        if (on == 0)
            close(window);
    };
    ops.warp = [close](OBJECT* window, int) { close(window); };
    ops.query = [](OBJECT* window, Q query, intptr_t arg) -> intptr_t {
        auto* w = dynamic_cast<InterCoatChange*>(window);
        if (!w)
            return 0;
        if (query == Q::kShown)
            return w->FrameShown() ? 1 : 0;
        // Cast to OBJECT before it becomes an integer, so that the value can be turned back into
        // an OBJECT pointer. Other list ids get 0.
        if (query == Q::kSlotGrid)
            return arg == kCoatChangeListId
                       ? reinterpret_cast<intptr_t>(static_cast<OBJECT*>(w->Grid()))
                       : 0;
        if (query != Q::kSlotHandOver || !arg)
            return 0;
        const auto& h = *reinterpret_cast<const SlotHandOver*>(arg);
        if (h.op == HandOverOp::kUseCheck) {
            w->CheckUseItem(h.id, h.slot, h.list);
            return 1;
        }
        if (h.op == HandOverOp::kCoatChangeTake) {
            // An object that is null or no item gives serial 0, and DropItem is still called.
            const auto* item = dynamic_cast<const ItemClass*>(h.object);
            w->DropItem(h.slot, h.id, item ? item->serial : 0);
            return 1;
        }
        return 0;
    };
    RegisterInterfaceWindow(S::kInterCoatChange, std::move(ops));
}

void RegisterNameChange() {
    InterfaceWindowOps ops;
    ops.build = [](IFManager& manager, WindowPositions&) -> OBJECT* {
        return new InterNameChange(&manager);
    };
    ops.toggle = [](OBJECT* window, int on) {
        if (auto* w = dynamic_cast<InterNameChange*>(window); w && on == 0)
            w->Show(0, 0);
    };
    // Escape closes the window while either of its boxes is visible.
    ops.escape = [](OBJECT* window, int) {
        auto* w = dynamic_cast<InterNameChange*>(window);
        if (!w || !(w->NameShown() || w->ConfirmShown()))
            return false;
        w->Show(0, 0);
        return true;
    };
    ops.query = [](OBJECT* window, Q query, intptr_t arg) -> intptr_t {
        auto* w = dynamic_cast<InterNameChange*>(window);
        if (!w)
            return 0;
        if (query == Q::kShown)
            return w->NameShown() || w->ConfirmShown() ? 1 : 0;
        if (query != Q::kSlotHandOver || !arg)
            return 0;
        const auto& h = *reinterpret_cast<const SlotHandOver*>(arg);
        // This window acts on the show step, not on the use check as the other look windows do,
        // and takes only the slot and the list.
        if (h.op != HandOverOp::kUseShow)
            return 0;
        w->RecordItem(h.slot, h.list);
        return 1;
    };
    RegisterInterfaceWindow(S::kInterNameChange, std::move(ops));
}

void RegisterPetLook() {
    InterfaceWindowOps ops;
    ops.build = [](IFManager& manager, WindowPositions&) -> OBJECT* {
        return new InterChangeLooksPet(&manager);
    };
    ops.toggle = [](OBJECT* window, int on) {
        if (auto* w = dynamic_cast<InterChangeLooksPet*>(window); w && on == 0)
            w->CloseIfOpen();
    };
    // Escape closes the window while it is shown.
    ops.escape = [](OBJECT* window, int) {
        auto* w = dynamic_cast<InterChangeLooksPet*>(window);
        if (!w || !w->FrameShown())
            return false;
        w->CloseIfOpen();
        return true;
    };
    ops.query = HandOverCheck<InterChangeLooksPet>;
    RegisterInterfaceWindow(S::kInterChangeLooksPet, std::move(ops));
}

void InstallLinks() {
    LooksWorldLinks& w = LooksWorld();
    w.own = []() -> LookCharacter* {
        Pinokio* me = Me();
        if (!me)
            return nullptr;
        // Pointed anew at each call, as the player object may have changed since the last.
        OwnLook().p = me;
        return &OwnLook();
    };
    w.player = [](int id) -> LookCharacter* {
        auto* other = dynamic_cast<Pinokio*>(FindObjectByIdAndClass(id, 49));
        // The own character is refused here; it is reached through the own link, which uses the
        // other adapter.
        if (!other || other == Me())
            return nullptr;
        OtherLook().p = other;
        return &OtherLook();
    };
    w.camera = [](int kind, int param) {
        if (CAM* cam = TheCamera())
            cam->OnMessage(kind, param, 0);
    };
    // The parser's record of another player: hair code, sex, grade, flags and the costume.
    using R = CharacterLookRecord;
    // Returns false and leaves out untouched when the player has no present record.
    w.readEntry = [](int id, PlayerLookEntry& out) {
        PlayerRecordEntry* e = TheCharParser().PlayerEntry(id);
        if (!e || !e->present)
            return false;
        const uint8_t* r = e->record;
        out.hairCode = r[R::kStyle];
        out.sex = r[R::kSex];
        out.grade = r[R::kGrade];
        // Flags and costume id are stored lowest byte first: the flag bytes 01 02 00 00 give
        // 0x0201, or 513.
        out.flags = uint32_t{r[R::kFlags]} | uint32_t{r[R::kFlags + 1]} << 8 |
                    uint32_t{r[R::kFlags + 2]} << 16 | uint32_t{r[R::kFlags + 3]} << 24;
        int64_t costume = 0;
        for (int i = 0; i < 8; ++i)
            costume |= int64_t{r[R::kCostume + i]} << (8 * i);
        out.costumeIds[0] = costume;
        out.costumeIds[1] = 0;
        return true;
    };
    // Writes back only the hair code and flags; sex, grade and costume in the record stay. The
    // hair code must fit 0..255, as one byte is kept.
    w.writeEntry = [](int id, const PlayerLookEntry& in) {
        PlayerRecordEntry* e = TheCharParser().PlayerEntry(id);
        if (!e || !e->present)
            return;
        e->record[R::kStyle] = static_cast<uint8_t>(in.hairCode);
        for (int i = 0; i < 4; ++i)
            e->record[R::kFlags + i] = static_cast<uint8_t>(in.flags >> (8 * i));
    };
    w.renameOwn = [](const char* name) {
        Pinokio* me = Me();
        if (!me)
            return;
        me->SetName(name);
        // The pet is given its owner's name separately, so a rename has to reach it too.
        if (auto* pet = dynamic_cast<TcPet*>(FindObjectByIdAndClass(FirstPetIdOf(me->objectId), 47)))
            pet->SetOwnerName(name);
    };
    auto hideDye = [] {
        if (auto* d = WindowIn<CInterDye>(S::kCInterDye); d && d->FrameShown())
            d->Show(0);
    };
    HudActions().hideDye = hideDye;
    w.petCamera = [](float distance) {
        CAM* cam = TheCamera();
        Pinokio* me = Me();
        if (!cam || !me)
            return;
        // Zero or less keeps the current distance; the target still moves to the pet if there is
        // one.
        if (distance > 0)
            cam->distance = distance;
        if (OBJECT* pet = FindObjectByIdAndClass(FirstPetIdOf(me->objectId), 47))
            cam->SetTarget(pet);
    };
    // The hair of another player stays hidden under a costume that covers the head.
    w.costumeHidesHair = [](int64_t costumeId) { return CostumeCoversHead(costumeId); };
    // The options' special look is the own character's flag of showing its hairdressing style;
    // switched on, a style it holds is dressed again (not while the hairdressing window shows
    // its own preview).
    OptionWindow().setSpecialAppearance = [](int value) {
        if (Pinokio* me = Me())
            me->m_keepHair = value != 0 ? 1 : 0;
    };
    OptionWindow().wearSpecialAppearance = [] {
        Pinokio* me = Me();
        if (!me || me->m_styleAbove10 != 1)
            return;
        if (auto* h = WindowIn<InterHairdressing>(S::kInterHairdressing); h && h->FrameShown())
            return;
        me->SetAppearanceCodes(me->m_styleNumber, me->m_partOneNumber);
    };
    OptionWindow().closePetLook = [] {
        if (auto* p = WindowIn<InterChangeLooksPet>(S::kInterChangeLooksPet))
            p->CloseIfOpen();
    };
    OptionWindow().closeHairdressing = [] {
        if (auto* h = WindowIn<InterHairdressing>(S::kInterHairdressing))
            h->CloseIfOpen();
    };
}

}  // namespace

// Windows are not created here but in their build callbacks, and the links look them up when
// called, so the links do not depend on a window being there already.
void InstallLooksWindows() {
    RegisterHairdressing();
    RegisterDye();
    RegisterCoatChange();
    RegisterNameChange();
    RegisterPetLook();
    InstallLinks();
}
