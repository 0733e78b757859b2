// The preview models of character select on the model manager: the bare body by the naming
// rules, then the looks of its equipment, then the select animations.
#include <cstdio>
#include <string>

#include "app/ModelLink.h"
#include "character/SelectShadows.h"
#include "effect/CFXManager.h"
#include "effect/CFXResource.h"
#include "framework/FrameClock.h"
#include "framework/Log.h"
#include "framework/OptionsRecord.h"
#include "model/BinContainer.h"
#include "model/BoxShadowMesh.h"
#include "model/CharacterModel.h"
#include "model/D3DModel.h"
#include "model/SelectLooks.h"
#include "windows/pregame/InterSelect.h"

namespace gfx = platform::gfx;

namespace {

// The corners of a preview's shadow box in the body's space.
constexpr float kPreviewShadowLow[3] = {-2.5f, 0.0f, -1.5f};
// Together with the low corner this gives a box 5 wide, 17 high from y = 0, and 3 deep.
constexpr float kPreviewShadowHigh[3] = {2.5f, 17.0f, 1.5f};

// Keeps one Slot per character slot. A null inst marks the slot as empty, and every method tests
// it before touching the model, so callers may ask for a slot that was not built or whose build
// failed.
class ModelPreviews final : public SelectPreviewModels {
public:
    ~ModelPreviews() override {
        for (int i = 0; i < kCharacterSlots; ++i)
            Release(i);
    }

    // Returns false when the body cannot be created. The slot then holds a description but no
    // instance, so Exists reports false and Play, Draw and DrawShadow do nothing for it.
    bool Build(int slot, const CharacterSummary& s, const uint8_t* equipment,
               bool headOption) override {
        // Frees whatever an earlier Build left here; overwriting inst without this would lose the
        // old instance and its shadow mesh.
        Release(slot);
        if (!ModelManager())
            GetModelLink().CreateManager();
        Slot& p = slots_[slot];
        p.desc = ModelPartDesc{};
        p.desc.classIndex = s.WeaponClass();
        p.desc.bodyKind = s.Kind();
        // The letters of the file names come from a 21-letter table: kinds 0..7, classes 0..12.
        if (p.desc.bodyKind < 0 || p.desc.bodyKind > 7) {
            LogLine("select: body kind %d of %s has no letter, 1 instead", p.desc.bodyKind,
                    s.Name());
            p.desc.bodyKind = 1;
        }
        if (p.desc.classIndex < 0 || p.desc.classIndex > 12) {
            LogLine("select: class %d of %s has no letter, 1 instead", p.desc.classIndex,
                    s.Name());
            p.desc.classIndex = 1;
        }
        p.desc.colour = 0;
        p.desc.number = 1;
        p.desc.variant = 0;
        // With the head option off the bare body is made with head 0. The character's real head
        // number goes back into the description right after creation, because the grade test and
        // the looks below read it.
        p.desc.headNumber = headOption ? s.HeadNumber() : 0;
        p.inst = CreateCharacterModel(p.desc);
        if (!p.inst)
            return false;
        p.desc.headNumber = s.HeadNumber();
        p.inst->tint = ModelColourFromCode(s.ColourCode());
        p.kindLetter = BodyKindLetter(p.desc.bodyKind);
        p.classLetter = ClassLetter(p.desc.classIndex);

        // The grade's head, then what the character wears.
        const int grade = s.Grade();
        if (grade != 0 && (!headOption || p.desc.headNumber < 10)) {
            p.desc.variant = s.Side();
            p.desc.partSlot = 0;
            // Side 0 counts up by one: grade 1 gives number 2, grade 2 gives 3. The other side
            // counts down but stops at 1: grades 1 and 2 both give 1, grade 3 gives 2.
            p.desc.number = s.Side() == 0 ? grade + 1 : grade > 1 ? grade - 1 : grade;
            DressModelPart(p.inst, p.desc, false);
        }
        SelectLookContext ctx;
        ctx.inst = p.inst;
        ctx.desc = &p.desc;
        ctx.side = s.Side();
        ctx.headNumber = s.HeadNumber();
        ctx.headOption = headOption;
        ctx.costumeView = Options().wCostumeView;
        ctx.overlayNumber = s.CostumeNumber();
        ctx.overlayColour = s.CostumeColour();
        DressSelectLooks(ctx, equipment);
        p.costumeEffect = ctx.costumeEffect;
        if (!p.costumeEffect.empty())
            LogLine("select costume effect %s", p.costumeEffect.c_str());
        // The glows of the equipped items, from the effect index.
        for (const SelectLookContext::ItemEffect& e : ctx.itemEffects) {
            // e.n indexes the four entries of itemEffects, so anything outside 0..3 must be
            // dropped before the store below.
            if (e.n < 0 || e.n > 3)
                continue;
            FxClone fx(FX::CFXResource::GetInstance().CreateItemPartsEffect(e.id, e.n));
            if (!fx)
                continue;
            LogLine("select item effect %lld part %d of %s", static_cast<long long>(e.id), e.n,
                    s.Name());
            // The slot takes ownership of the clone. A second effect for the same part replaces
            // the first.
            p.itemEffects[e.n] = std::move(fx);
        }
        p.inst->modelMatrix = modelfiles::IdentityMatrix();
        p.inst->world = modelfiles::IdentityMatrix();
        // Its shadow volume: a box round the standing body on the hip bone.
        if (D3DModel* m = ModelManager())
            p.inst->bodyShadow =
                CreateBoxShadowMesh(m->Device(), kPreviewShadowLow, kPreviewShadowHigh, 0);
        return true;
    }

    bool Exists(int slot) override { return slots_[slot].inst != nullptr; }

    // Builds the file name from the letters Build stored, so Build must come first: kind letter M,
    // class letter K and number 12 give "MMK0012.ani". When the animation cannot be played the
    // previous one stays in place.
    void Play(int slot, int number) override {
        Slot& p = slots_[slot];
        D3DModel* m = ModelManager();
        if (!p.inst || !m)
            return;
        char name[32];
        std::snprintf(name, sizeof name, "M%c%c%04d.ani", p.kindLetter, p.classLetter, number);
        AniRecord* rec = m->PlayAnimation(p.inst, name, kPlayLoopInPlace);
        if (!rec)
            return;
        p.animation = rec;
        p.inst->time = 320;
        m->ApplyAnimation(p.inst, rec);
    }

    // Answers 0 for an empty slot, without a model manager, and until a first Play has succeeded.
    int Advance(int slot) override {
        Slot& p = slots_[slot];
        D3DModel* m = ModelManager();
        return p.inst && m && p.animation ? m->AdvanceAnimation(p.inst) : 0;
    }

    void Draw(int slot) override {
        Slot& p = slots_[slot];
        D3DModel* m = ModelManager();
        if (!p.inst || !m)
            return;
        // The pose is set again right before rendering, so the bones match this slot's animation
        // whichever pass ran before.
        if (p.animation)
            m->ApplyAnimation(p.inst, p.animation);
        m->RenderPreview(p.inst);
        // After the model, so the glows follow the bones as drawn this frame.
        const float dt = GetFrameClock().deltaSeconds;
        for (FxClone& fx : p.itemEffects) {
            if (!fx)
                continue;
            // The order matters: the glow is tied to the model first, then advanced by the frame
            // time, then drawn, so it does not lag a frame behind the bones.
            fx->AttachToModel(p.inst);
            fx->Update(dt);
            fx->Render();
            // Logged once per build, not once per frame; Release clears the flag along with the
            // rest of the slot.
            if (!p.glowLogged) {
                p.glowLogged = true;
                LogLine("select item effect drawn : slot %d", slot);
            }
        }
    }

    // Applies the animation itself, so the shadow pass does not depend on Draw having run earlier
    // in the frame.
    void DrawShadow(int slot) override {
        Slot& p = slots_[slot];
        D3DModel* m = ModelManager();
        if (!p.inst || !m)
            return;
        if (p.animation)
            m->ApplyAnimation(p.inst, p.animation);
        DrawCharacterShadowPass(m->Device(), p.inst);
    }

    gfx::D3DXVECTOR3 PickPosition(int slot) override {
        Slot& p = slots_[slot];
        if (!p.inst)
            return {0, 0, 0};
        // The animations carry each preview to its place: the hip bone says where it stands.
        const BoneNode* hip = p.inst->bip01 ? p.inst->bip01 : p.inst->ModelRoot();
        // The index is checked against the matrix array before it is read; if the hip has no
        // matrix, the instance's world position is used. _41, _42 and _43 are the translation row
        // of the matrix.
        if (hip && hip->index < p.inst->boneMatrices.size()) {
            const modelfiles::Matrix& b = p.inst->boneMatrices[hip->index];
            return {b._41, b._42, b._43};
        }
        return {p.inst->world._41, p.inst->world._42, p.inst->world._43};
    }

    // Harmless on an empty slot, which lets Build and the destructor call it without asking first.
    void Release(int slot) override {
        Slot& p = slots_[slot];
        for (FxClone& fx : p.itemEffects)
            fx.reset();  // before the model they follow
        if (p.inst) {
            // The shadow mesh is freed while the instance still exists, and the pointer is cleared
            // so that DeleteInstance does not meet a freed mesh.
            DeleteShadowMesh(p.inst->bodyShadow);
            p.inst->bodyShadow = nullptr;
            if (D3DModel* m = ModelManager())
                m->DeleteInstance(p.inst);
        }
        p = Slot{};
    }

private:
    struct Slot {
        ModelInstance* inst = nullptr;
        ModelPartDesc desc;
        // Only remembered here: Release forgets the record without freeing it.
        AniRecord* animation = nullptr;
        char kindLetter = 'M', classLetter = 'K';
        std::string costumeEffect;
        FxClone itemEffects[4];  // CLOTHES, HOLEFT, HORIGHT, SHOES
        bool glowLogged = false;
    };
    Slot slots_[kCharacterSlots];
};

}  // namespace

SelectPreviewModels& DefaultSelectPreviews() {
    static ModelPreviews previews;
    return previews;
}
