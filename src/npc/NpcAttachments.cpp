// What an NPC carries besides its model and overlays: the soul orbs that fly from a dying
// monster into the player who absorbs them, the trails on a boss's limbs, and the player-class
// weapon of a clone monster.
#include <algorithm>
#include <cstdio>
#include <random>

#include "framework/FrameClock.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "model/AddOn.h"
#include "model/BinContainer.h"
#include "model/D3DModel.h"
#include "net/CharParser.h"
#include "platform/fs/FileSystem.h"
#include "npc/NPC1.h"
#include "npc/NpcLinks.h"
#include "npc/NpcOverlays.h"

namespace gfx = platform::gfx;

namespace {

// Matches the length of the orbs and orbPaths arrays in NPC1; SetOrbCount clamps to it, so raising
// it means growing both arrays too.
constexpr int kMaxOrbs = 10;

// The attachments' own generator (orbs and clone weapons): drawn from in order, never reseeded
// from the tick count, so orbs stepped within one millisecond still go their own ways.
uint32_t OrbRandom() {
    // A generator supplied through NpcEffects() takes precedence; the static one below is only the
    // fallback, and its fixed seed gives it the same sequence in every run.
    if (const auto& r = NpcEffects().orbRandom)
        return r();
    static std::minstd_rand generator(0x5EED);
    return static_cast<uint32_t>(generator());
}

// The remainder is taken unsigned, so the result lies in 0 to m - 1 even for draws with the top
// bit set. m must be positive.
int Mod(uint32_t v, int m) {
    return static_cast<int>(v % static_cast<uint32_t>(m));
}

// The clone monsters' weapons by number range: weapon number and player class.
struct CloneWeaponRow {
    int32_t first, last;
    int number, playerClass;
};
// Both ends of a range are inclusive and the ranges don't overlap. Clone numbers 15339 to 15348
// have no row and take the random weapon in CloneWeaponFile.
constexpr CloneWeaponRow kCloneWeapons[] = {
    {15298, 15298, 36, 1}, {15300, 15303, 36, 1}, {15304, 15308, 35, 1}, {15309, 15313, 36, 2},
    {15314, 15318, 35, 2}, {15319, 15323, 35, 3}, {15324, 15328, 36, 3}, {15329, 15333, 35, 6},
    {15334, 15338, 36, 6}, {15471, 15475, 35, 5}, {15476, 15480, 36, 5}, {15481, 15485, 35, 4},
    {15486, 15490, 36, 4}, {15560, 15564, 35, 7}, {15565, 15569, 36, 7},
};

}  // namespace

namespace {
// The position in this list also picks the trail effect and the record in limbTrailRecords, so the
// order must stay in step with both.
const char* const kLimbBones[7] = {"Bip01 R UpperArm", "Bip01 L UpperArm", "Bip01 R Hand",
                                   "Bip01 L Hand",     "Bip01 R Calf",     "Bip01 L Calf",
                                   "Bip01 Pelvis"};
}  // namespace

// The records are made on the first switch-on and kept while off, so switching on again restarts
// the same seven.
void NPC1::EnableLimbTrails() {
    limbTrailsOn = 1;
    if (!limbTrailRecords)
        limbTrailRecords = std::make_unique<std::array<CBILLBOARD_DATA, 7>>();
    for (CBILLBOARD_DATA& r : *limbTrailRecords) {
        r.Show();
        r.StartEmitting();
        r.Play();
    }
}

void NPC1::DisableLimbTrails() {
    limbTrailsOn = 0;
    if (limbTrailRecords)
        for (CBILLBOARD_DATA& r : *limbTrailRecords)
            r.Stop();
}

void NPC1::DrawLimbTrails() {
    const auto& trailOf = NpcEffects().limbTrail;
    if (!limbTrailsOn || !limbTrailRecords || !trailOf || !model || !model->skeletonRoot)
        return;
    const float dt = GetFrameClock().deltaSeconds;
    for (int i = 0; i < 7; ++i) {
        SpriteTemplate* trail = trailOf(i);
        const BoneNode* bone = model->skeletonRoot->FindByName(kLimbBones[i]);
        // The index is checked as well as the name, because it is used to read the model's own
        // matrix array.
        if (!trail || !bone || bone->index >= model->boneMatrices.size())
            continue;  // a model without this limb has no trail on it
        const auto& b = model->boneMatrices[bone->index];
        gfx::D3DXMATRIX at;
        // Only the bone's translation is taken, so a trail follows the limb's position but not its
        // rotation; the model's world matrix comes in at Render.
        gfx::D3DXMatrixTranslation(&at, b._41, b._42, b._43);
        CBILLBOARD_DATA& r = (*limbTrailRecords)[i];
        r.SetMatrix(at);
        trail->Update(r, at, dt);
        trail->Render(r, model->world);
    }
}

void NPC1::EnablePonytail() {
    ponytailOn = 1;
    if (!ponytailRecord)
        ponytailRecord = std::make_unique<CBILLBOARD_DATA>();
    ponytailRecord->Show();
    ponytailRecord->StartEmitting();
    ponytailRecord->Play();
}

void NPC1::DisablePonytail() {
    ponytailOn = 0;
    ponytailMotion = nullptr;
    if (ponytailRecord)
        ponytailRecord->Stop();
}

// ponytailMotion remembers the record that switched the strip on, so the strip starts once per run
// of the motion instead of restarting each frame. Any other current motion, or none, switches it
// off.
void NPC1::UpdatePonytail() {
    AniRecord* hair = motionAnims[kPonytailMotion];
    if (currentAnim && currentAnim == hair && ponytailMotion != currentAnim) {
        ponytailMotion = currentAnim;
        EnablePonytail();
    } else if (ponytailMotion && currentAnim != ponytailMotion) {
        DisablePonytail();
    }
    DrawPonytail();
}

void NPC1::DrawPonytail() {
    const auto& stripOf = NpcEffects().hairStrip;
    SpriteTemplate* strip = stripOf ? stripOf() : nullptr;
    if (!ponytailOn || !ponytailRecord || !strip || !model || !model->skeletonRoot)
        return;
    const BoneNode* head = model->skeletonRoot->FindByName("Bip01 Head");
    const BoneNode* tail = model->skeletonRoot->FindByName("Bip01 Ponytail1");
    const size_t bones = model->boneMatrices.size();
    if (!head || !tail || head->index >= bones || tail->index >= bones)
        return;  // a model without the two bones has no strip
    const auto& h = model->boneMatrices[head->index];
    const auto& p = model->boneMatrices[tail->index];
    // The strip starts beyond the tail's end, twice the head-to-tail step further, a little up.
    gfx::D3DXMATRIX at = model->world;
    // For example, with the head at height 15 and the tail at 14, the strip starts 14 - 2 + 1.3 =
    // 13.3 above the model's origin.
    at._41 += p._41 + 2.0f * (p._41 - h._41);
    at._42 += p._42 + 2.0f * (p._42 - h._42) + 1.3f;
    at._43 += p._43 + 2.0f * (p._43 - h._43);
    ponytailRecord->SetMatrix(at);
    strip->Update(*ponytailRecord, model->modelMatrix, GetFrameClock().deltaSeconds);
    strip->Render(*ponytailRecord, at);
}

bool IsPlayerCloneNpc(int32_t number) {
    return number == 15298 || (number >= 15300 && number <= 15348) ||
           (number >= 15471 && number <= 15490) || (number >= 15560 && number <= 15569);
}

// For example, 15306 falls in the row with weapon 35 and class 1, giving "WC", the table's letter
// at 9, then "035.mdl".
std::string CloneWeaponFile(int32_t number) {
    int weapon = 0, playerClass = 0;
    for (const CloneWeaponRow& r : kCloneWeapons)
        if (number >= r.first && number <= r.last) {
            weapon = r.number;
            playerClass = r.playerClass;
        }
    // Zero means no row matched; the class is then still 0 and picks the letter at 8. The
    // generator is drawn from only in this case.
    if (weapon == 0)
        weapon = 35 + Mod(OrbRandom(), 2);
    char file[16];
    std::snprintf(file, sizeof file, "WC%c%03d.mdl", kModelLetterTable[8 + playerClass], weapon);
    return file;
}

void NPC1::AttachWeaponTrailModel(int32_t number) {
    if (!model)
        return;
    const std::string file = CloneWeaponFile(number);
    D3DAddOn* addOns = AddOnManager();
    // The replaced weapon goes back to the cache, as the NPC's release would.
    if (addOns && platform::fs::IsRegularFile(ModelDataPath("mesh", file.c_str())))
        addOns->SwapWeapon(*model, file);
}

// The old orbs are released first, which also clears the target and the paths, so callers set
// those afterwards. 12 becomes 10, a negative count becomes 1, and 0 stays 0, which leaves StepOrb
// nothing to step.
void NPC1::SetOrbCount(int n) {
    ReleaseOrbs();
    if (n > kMaxOrbs)
        n = kMaxOrbs;
    else if (n < 0)
        n = 1;
    orbCount = n;
    for (int i = 0; i < n; ++i)
        orbs[i] = NpcEffects().cloneOrb ? NpcEffects().cloneOrb() : nullptr;
}

// Rolls all ten paths whatever the orb count. Each waypoint gets a sideways offset of -7 to 6, a
// rise of 0 to 14, and a speed of 0, 0.1 or 0.2, the share of the remaining way it covers.
void NPC1::ScatterOrbs() {
    for (OrbPath& p : orbPaths)
        for (int k = 0; k < 3; ++k) {
            p.points[k][0] = static_cast<float>(Mod(OrbRandom(), 14) - 7);
            p.points[k][1] = static_cast<float>(Mod(OrbRandom(), 15));
            p.points[k][2] = static_cast<float>(Mod(OrbRandom(), 14) - 7);
            p.speeds[k] = static_cast<float>(Mod(OrbRandom(), 3)) * 0.1f;
        }
}

// Segment and progress are shared by all the orbs: each call draws one orb on its own path but
// moves the common progress on.
void NPC1::StepOrb(int i) {
    if (!orbsActive || i < 0 || i >= orbCount)
        return;
    OBJECT* target = ObjectAt(orbTargetSlot);
    // A slot taken over by another object is not the absorbing player.
    if (!target || static_cast<int32_t>(target->objectId) != orbTargetId)
        return;
    float t3[3] = {0, 0, 0};
    if (!target->OnMessage(ObjectMessageKind::kPositionQuery, reinterpret_cast<intptr_t>(t3), 0))
        return;
    const gfx::D3DXVECTOR3 m = Position();
    const float M[3] = {m.x, m.y, m.z};
    const OrbPath& p = orbPaths[i];
    float q[4][3];
    for (int c = 0; c < 3; ++c)
        q[0][c] = M[c];
    // Each waypoint goes part of the way from the last one to the target, plus its offset: from 0
    // towards 100 with speed 0.1 and offset -3 it lies at 7. They are worked out anew on each
    // call, so the path follows a moving player.
    for (int k = 0; k < 3; ++k)
        for (int c = 0; c < 3; ++c)
            q[k + 1][c] = p.speeds[k] * t3[c] + (1 - p.speeds[k]) * q[k][c] + p.points[k][c];
    float to[3] = {t3[0], t3[1] + 7.0f, t3[2]};
    const float* from = q[orbSegment];
    const float* end = orbSegment < 3 ? q[orbSegment + 1] : to;
    float at[3];
    for (int c = 0; c < 3; ++c)
        at[c] = from[c] + (end[c] - from[c]) * orbProgress;
    const float mult = orbSegment == 0 ? 1.0f : orbSegment == 3 ? 2.0f : 1.5f;
    // Dividing by the count keeps the pace about equal for one orb or ten when each is stepped
    // once a frame. The index check above has already ruled out a count of zero.
    orbProgress += 0.005f / static_cast<float>(orbCount) * static_cast<float>(Mod(OrbRandom(), 10)) *
                   mult;
    if (orbs[i] && NpcEffects().drawOrb)
        NpcEffects().drawOrb(orbs[i], at, GetFrameClock().deltaSeconds);
    if (orbProgress < 1.0f)
        return;
    orbProgress = 0;
    // Segments 0 to 2 lead to the waypoints and 3 to the point 7 above the player. When the last
    // one ends, the flight is over for all orbs at once.
    if (++orbSegment <= 3)
        return;
    orbsActive = 0;
    orbSegment = 0;
    if (NpcEffects().orbsAbsorbed)
        NpcEffects().orbsAbsorbed(target, NpcOverlayNow());
    ReleaseOrbs();
}

void NPC1::SetStone(bool on) {
    petrified = on ? 1 : 0;
    char texture[32];
    if (on) {
        mouseOver = 0;
        std::snprintf(texture, sizeof texture, "stone001.d2s");
    } else {
        // The number is padded to five digits and followed by a 0, so NPC 218 gets
        // "MOB002180.d2s".
        std::snprintf(texture, sizeof texture, "MOB%05d0.d2s", static_cast<int>(npcNumber));
        fadeStep = 0;
    }
    if (D3DModel* m = ModelManager(); m && model)
        m->LoadPartTexture(model, 0, texture, sizeof texture);
}

void NPC1::BindOrbsTo(OBJECT* character, int count) {
    if (!character)
        return;
    orbsActive = 1;
    SetOrbCount(count);
    // Target and paths must be set after SetOrbCount, whose release resets them.
    orbTargetSlot = character->slotIndex;
    orbTargetId = character->objectId;
    ScatterOrbs();
}

void NPC1::DrawCaptainMarker() {
    if (captainOn != 1)
        return;
    if (const auto& mark = NpcEffects().captainMark)
        mark(this, captainValue, captainSide);
}

// Handles are nulled as they are given back, so a repeated call releases nothing twice. orbsActive
// is left alone: BindOrbsTo sets it before its SetOrbCount comes through here.
void NPC1::ReleaseOrbs() {
    for (void*& o : orbs)
        if (o) {
            if (NpcEffects().releaseOrb)
                NpcEffects().releaseOrb(o);
            o = nullptr;
        }
    for (OrbPath& p : orbPaths)
        p = OrbPath{};
    orbTargetSlot = orbTargetId = 0xFFFF;
    orbCount = 0;
}
