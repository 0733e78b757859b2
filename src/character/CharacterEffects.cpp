// The characters' side of the effect layer: the installed manager, the sound player and the
// fixed tables that choose templates, sounds and banners.
#include "character/CharacterEffects.h"

#include <atomic>
#include <cstdio>
#include <new>
#include <initializer_list>

#include "app/SoundMgr.h"
#include "app/Startup.h"
#include "framework/Log.h"
#include "framework/OptionsRecord.h"
#include "platform/base/Random.h"

namespace {

// Connects character code to whichever effect manager and sound sink are installed, and holds the
// fixed rules that turn class, item, movement, skill and hit numbers into templates, sounds and
// pictures. Effect requests go through the manager pointer and come back empty while none is set.
// Sounds go to the sink if there is one, otherwise to a new sample. The choosing functions depend
// only on their arguments, and most report "no choice" as 0, -1 or an empty string. The banner
// offset, firework counter and random source are shared by all callers, so the order of calls
// decides what each one receives.
CharacterEffectLink* g_manager = nullptr;
CharacterSoundSink g_soundSink;
int g_bannerOffset = 10;
int32_t g_fireworkCounter = 0;

// Both ends are included. The 64-bit parameters let item ids and plain ints share this test.
bool In(int64_t v, int64_t lo, int64_t hi) {
    return v >= lo && v <= hi;
}

bool OneOf(int64_t v, std::initializer_list<int64_t> list) {
    for (int64_t x : list)
        if (x == v)
            return true;
    return false;
}

}  // namespace

const char* EffectKindName(EffectKind kind) {
    switch (kind) {
        case EffectKind::kGradeUp:
            return "grade-up";
        case EffectKind::kCutin:
            return "cut-in";
        case EffectKind::kManufacture:
            return "manufacture";
        case EffectKind::kFigure:
            return "figure";
        case EffectKind::kDirToEnemy:
            return "dir-to-enemy";
        case EffectKind::kDirMoveToEnemy:
            return "dir-move-to-enemy";
        case EffectKind::kMugongHit:
            return "mugong-hit";
        case EffectKind::kFireBall:
            return "fire-ball";
        case EffectKind::kPrepSpFarAttack:
            return "prep-sp-far-attack";
        case EffectKind::kDocPrepFarAttack:
            return "doc-prep-far-attack";
        case EffectKind::kSpAtkDamage:
            return "sp-atk-damage";
        case EffectKind::kYohwaHitMark:
            return "yohwa-hit-mark";
        case EffectKind::kHitMark:
            return "hit-mark";
        case EffectKind::kBantanGiGong:
            return "bantan-gi-gong";
        case EffectKind::kHoSinGangGi:
            return "ho-sin-gang-gi";
        case EffectKind::kInitiation:
            return "initiation";
        case EffectKind::kMeditation:
            return "meditation";
        case EffectKind::kPetEffect:
            return "pet";
        case EffectKind::kArrow:
            return "arrow";
        case EffectKind::kMapZone:
            return "map-zone";
        case EffectKind::kSpecialZone:
            return "special-zone";
        case EffectKind::kFirework:
            return "firework";
    }
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // that checks enum switches can point out a newly added kind.
    return "?";
}

const char* FxSlotName(FxSlot slot) {
    switch (slot) {
        case FxSlot::kSideMarker:
            return "side-marker";
        case FxSlot::kMark:
            return "mark";
        case FxSlot::kZoneMarker:
            return "zone-marker";
        case FxSlot::kWarp:
            return "warp";
        case FxSlot::kOutfit:
            return "outfit";
        case FxSlot::kCrafting:
            return "crafting";
        case FxSlot::kStatusAura:
            return "status-aura";
        case FxSlot::kKindAura:
            return "kind-aura";
        case FxSlot::kWeapon:
            return "weapon";
        case FxSlot::kLightBody:
            return "light-body";
        case FxSlot::kGradeType:
            return "grade-type";
        case FxSlot::kGradeLevel:
            return "grade-level";
        case FxSlot::kMapAura:
            return "map-aura";
        case FxSlot::kGradeSpecial:
            return "grade-special";
    }
    return "?";
}

namespace {
// Relaxed ordering is enough for this counter because no other data is published through it; only
// the number itself must be updated atomically.
std::atomic<int> g_liveTrails{0};
}  // namespace

TRAIL::TRAIL() {
    g_liveTrails.fetch_add(1, std::memory_order_relaxed);
}
TRAIL::~TRAIL() {
    g_liveTrails.fetch_sub(1, std::memory_order_relaxed);
}
int LiveTrailSegments() {
    return g_liveTrails.load(std::memory_order_relaxed);
}

// The nothrow form turns a failed allocation into a null pool instead of an exception, so code
// that uses trails must check it first.
CBILLBOARD_DATA::CBILLBOARD_DATA() : trails(new (std::nothrow) TrailPool) {}

// The base record cannot be copied, so two records never share a pool through copying. Deleting a
// null pool does nothing.
CBILLBOARD_DATA::~CBILLBOARD_DATA() {
    delete trails;
    trails = nullptr;
}

CharacterEffectLink* CharacterEffectManager() {
    return g_manager;
}

// Fills in only the five values passed. Position, facing, record and follow keep the defaults of
// EffectCreation, so an effect that needs those must be requested through the manager's Create
// directly.
EffectObject* MakeCharacterEffect(EffectKind kind, int32_t owner, int32_t target, int32_t id,
                                  int32_t variant) {
    if (!g_manager)
        return nullptr;
    EffectCreation c;
    c.kind = kind;
    c.owner = owner;
    c.target = target;
    c.id = id;
    c.variant = variant;
    return g_manager->Create(c);
}

// Only the raw pointer is kept, so null must be set here before the installed manager is
// destroyed; otherwise later effect requests would go through a dangling pointer.
void SetCharacterEffectManager(CharacterEffectLink* manager) {
    g_manager = manager;
}

// A missing manager, an empty slot and a failed Clone all give the same empty FxClone, so callers
// need one null test. A real clone is released and then deleted by its FxRelease deleter.
FxClone CloneTemplate(FxSlot slot, int index, int sub) {
    CharacterEffectLink* m = CharacterEffectManager();
    FxComposite* t = m ? m->Template(slot, index, sub) : nullptr;
    return FxClone(t ? t->Clone() : nullptr);
}

void PlayCharacterSound(const char* file, const platform::gfx::D3DXMATRIX* at) {
    // An empty name means silence, so the result of SkillStartSound can be passed on without a
    // check.
    if (!file || !*file)
        return;
    char path[512];
    // snprintf cuts a path that is too long for the buffer and still terminates it, so a very deep
    // install root gives a wrong file name, not an overrun.
    std::snprintf(path, sizeof path, "%s\\datas\\sound\\%s", InstallRoot(), file);
    if (g_soundSink) {
        g_soundSink(path, at);
        return;
    }
    // The sound manager owns the sample from its construction on.
    new CSoundSample(path, at, kSoundKindEffect);
}

void SetCharacterSoundSink(CharacterSoundSink sink) {
    g_soundSink = std::move(sink);
}

bool EffectsSwitchedOn() {
    return Options().bSkillEffects != 0;
}

int GradeEffectSetting() {
    return Options().stored40;
}

// Matches exact values instead of dividing by 11: 33 gives 3, but 34 gives 0, where a division
// would also give 3.
int ZoneMarkerTemplate(int kind) {
    switch (kind) {
        case 11:
            return 1;
        case 22:
            return 2;
        case 33:
            return 3;
        case 44:
            return 4;
        case 55:
            return 5;
        default:
            return 0;
    }
}

// Templates are numbered from 1, which leaves 0 free to mean none; movement 25 gives 2.
int CraftingExtraTemplate(int movement) {
    return In(movement, 24, 26) ? movement - 23 : 0;
}

// Here 0 is a real kind (movement 18), so "none" has to be -1, unlike the template functions
// around it.
int ManufactureKind(int movement) {
    return In(movement, 18, 34) ? movement - 18 : -1;
}

// Covers fewer movements than ManufactureKind: 18 to 23 and 34 have a kind there but give 0 here.
// Movements 24 to 29 share the value 7.
int ManufactureDisplayByte(int movement) {
    switch (movement) {
        case 30:
            return 12;
        case 31:
            return 8;
        case 32:
            return 4;
        case 33:
            return 3;
        default:
            return In(movement, 24, 29) ? 7 : 0;
    }
}

int StatusAuraTemplate(int kind) {
    return In(kind, 6, 8) ? kind - 5 : 0;
}

// Overlaps StatusAuraTemplate for kinds 6 to 8 with the same numbers, but the two index different
// slots. Kind 9 gives 4 here and 0 there.
int KindAuraTemplate(int kind) {
    return In(kind, 6, 10) ? kind - 5 : 0;
}

// Turns the id into an offset from the start of one of four bands and matches that offset. For
// example, 16920361 is 20049 past the first start, so it is skipped there, then 49 past the
// second, which gives template 7, always replaced. An id that matches nothing keeps templateIndex
// 0.
WeaponFxChoice ChooseWeaponFx(int64_t itemId) {
    constexpr int64_t kBandA = 16900312, kBandC = 26900296, kBandStep = 20000;
    WeaponFxChoice c;
    // The upper limit equals the last band's start, 26920296, plus 292, the highest offset matched
    // there. A new entry beyond that offset also needs kLastWeaponFxItem raised.
    if (itemId <= 0 || itemId > kLastWeaponFxItem)
        return c;
    auto pick = [&c](int t, bool always = false, bool conditional = false) {
        c.templateIndex = t;
        c.alwaysReplaced = always;
        c.conditional = conditional;
        return c;
    };
    for (int64_t start : {kBandA, kBandA + kBandStep}) {
        const int64_t o = itemId - start;
        if (o < 0 || o > 300)
            continue;
        // Some offsets count only in the lower band of each pair: 16900430 (offset 118) gives
        // template 11, while 16920430, also offset 118, gives none.
        const bool first = start == kBandA;
        if (o == 0)
            return pick(1);
        if (o == 8)
            return pick(6, true);
        if (o == 11)
            return pick(3);
        if (o == 16 || o == 33)
            return pick(2, false, true);
        if (o == 29)
            return pick(4);
        if (o == 30)
            return pick(5);
        if (OneOf(o, {49, 85, 86}))
            return pick(7, true);
        if (OneOf(o, {52, 93, 94, 163, 164}))
            return pick(9);
        if (In(o, 281, 286))
            return pick(14);
        if (first && In(o, 118, 120))
            return pick(11, true);
        if (first && In(o, 194, 196))
            return pick(12);
        if (first && (o == 198 || o == 234))
            return pick(13);
    }
    // Similar to the loop above, but the offsets and flags differ, so the two cannot be merged.
    // Offset 8 gives template 6 in both, yet only the first pair marks it as always replaced.
    for (int64_t start : {kBandC, kBandC + kBandStep}) {
        const int64_t o = itemId - start;
        if (o < 0 || o > 300)
            continue;
        const bool first = start == kBandC;
        if (o == 0)
            return pick(1);
        if (o == 8)
            return pick(6);
        if (o == 11)
            return pick(3);
        if (o == 17 || o == 37)
            return pick(2, false, true);
        if (o == 30)
            return pick(4);
        if (o == 31)
            return pick(5);
        if (OneOf(o, {49, 64, 65}))
            return pick(8, true);
        if (OneOf(o, {54, 55, 69, 70, 88, 89}))
            return pick(10);
        if (In(o, 287, 292))
            return pick(14);
        if (first && In(o, 114, 116))
            return pick(11, true);
        if (first && In(o, 190, 192))
            return pick(12);
        if (first && (o == 194 || o == 240))
            return pick(13);
    }
    return c;
}

int GradeRow(int classIndex, int64_t weaponItem) {
    switch (classIndex) {
        case 1:
        case 8:
            return 0;
        case 2:
            return 1;
        case 3:
            return 2;
        case 4:
            return 3;
        case 6:
            return 7;
        case 7:
            return 8;
        // Class 5 alone leaves the switch, because its row (4, 5 or 6) depends on the weapon.
        case 5:
            break;
        default:
            return -1;
    }
    if (OneOf(weaponItem, {500200300, 500200310, 500200320}))
        return 6;
    // The same weapon offsets repeat in three blocks 10000 apart: offset 1037 matches 500201037,
    // 500211037 and 500221037, all row 6. Any other class 5 weapon falls through to row 4.
    for (int64_t x = 0; x <= 2; ++x) {
        const int64_t base = 500200000 + x * 10000;
        if (OneOf(weaponItem, {base + 1037, base + 2038}))
            return 6;
        if (OneOf(weaponItem, {base + 1039, base + 1210, base + 1230, base + 1250, base + 2040,
                               base + 2220, base + 2240, base + 2260}))
            return 5;
    }
    return 4;
}

// Returns string literals, so the pointer stays valid and must not be freed.
const char* SkillStartSound(int32_t s) {
    if (In(s, 501201, 501203) || In(s, 510601, 510603) || In(s, 520601, 520603))
        return "5004.wav";
    if (s == 501301 || s == 501501)
        return "5007.wav";
    if (s == 501302)
        return "5008.wav";
    if (s == 501303 || s == 501502)
        return "5009.wav";
    if (s == 501401 || s == 501602)
        return "5010.wav";
    if (s == 501402 || s == 501603)
        return "5011.wav";
    return "";
}

std::string SkillHitSound(int32_t s) {
    // These skills must be caught first; further down they would fall through to the default
    // 5003.wav.
    if (In(s, 510301, 510303) || In(s, 520301, 520303))
        return "";
    char name[16];
    if (In(s, 400101, 400103)) {
        std::snprintf(name, sizeof name, "%d.wav", 4040 + (s - 400101));
        return name;
    }
    // 410r0v and 420r0v, r = 2..6, v = 1..3: the two series interleave from 4043 on.
    for (int series : {410000, 420000}) {
        const int32_t rest = s - series;
        const int r = rest / 100, zero = (rest / 10) % 10, v = rest % 10;
        // Checking the tens digit and both ranges rejects ids such as 410211 or 410204. An id of
        // the other series fails too: 420302 minus 410000 leaves 10302, so r is 103.
        if (rest >= 0 && In(r, 2, 6) && zero == 0 && In(v, 1, 3)) {
            // Each r holds three variants and each variant two files, the 410000 series first. For
            // 420302, r is 3 and v is 2, so the number is 4043 + (3 + 1) * 2 + 1 = 4052.
            const int n = 4043 + ((r - 2) * 3 + (v - 1)) * 2 + (series == 420000 ? 1 : 0);
            std::snprintf(name, sizeof name, "%d.wav", n);
            return name;
        }
    }
    static const struct {
        int32_t skill;
        int sound;
    } kOwn[] = {{500101, 5006}, {510201, 5013}, {520201, 5015}, {510202, 5017}, {520202, 5019},
                {510203, 5021}, {520203, 5023}, {510401, 5037}, {520401, 5039}, {510402, 5041},
                {520402, 5043}, {510403, 5037}, {520403, 5039}, {510501, 5048}, {520501, 5050},
                {510502, 5052}, {520502, 5054}, {510503, 5056}, {520503, 5058}, {510701, 5081},
                {520701, 5083}, {510702, 5085}, {520702, 5087}, {510703, 5089}, {520703, 5091}};
    for (const auto& e : kOwn)
        if (e.skill == s) {
            std::snprintf(name, sizeof name, "%d.wav", e.sound);
            return name;
        }
    return "5003.wav";
}

bool ShowsHitAtStart(int32_t s) {
    return s == 100101 || s == 102101 || s == 510203 || s == 520203 || In(s, 510601, 510603) ||
           In(s, 520601, 520603);
}

// Skill 0 counts as a fire ball. The ids have gaps, so they cannot become one range: 510401 and
// 510403 are in, 510402 is not.
bool IsFireBallSkill(int32_t s) {
    return OneOf(s, {0, 500101, 510202, 510401, 510403, 520202, 520401, 520403}) ||
           In(s, 510301, 510303) || In(s, 520301, 520303);
}

// Lists whole ids because the variants differ between groups: 240302 is included but 540302 is
// not.
bool IsTravellingSkill(int32_t s) {
    return OneOf(s,
                 {140201, 230201, 230202, 230301, 230302, 240201, 240202, 240301, 240302, 330202,
                  330302, 430201, 430301, 530201, 530202, 530301, 530302, 540201, 540202, 540301});
}

std::string HitBannerPicture(int kind) {
    static const struct {
        int kind;
        const char* name;
    } kNamed[] = {{15, "skill_text_do_15.bmp"},      {16, "skill_text_do_16.bmp"},
                  {17, "skill_text_do_17.bmp"},      {18, "skill_text_do_18.bmp"},
                  {19, "sc_skill_311.bmp"},          {25, "skill_text_gum_25.bmp"},
                  {26, "skill_text_gum_26.bmp"},     {47, "skill_text_gung_47.bmp"},
                  {49, "skill_text_gung_49.bmp"},    {80, "mugong_special_blow1.bmp"},
                  {81, "mugong_special_blow2.bmp"},  {87, "sc_skill_87.bmp"},
                  {88, "sc_skill_88.bmp"},           {120, "skill_text_gum_120.bmp"},
                  {130, "skill_text_chang_39.bmp"},  {140, "skill_text_gung_140.bmp"},
                  {150, "skill_text_healer_150.bmp"}};
    const std::string folder = "..\\datas\\interface\\data\\";
    for (const auto& e : kNamed)
        if (e.kind == kind)
            return folder + e.name;
    if (OneOf(kind,
              {310, 312, 321, 322, 330, 332, 340, 342, 350, 351, 352, 370, 371, 372, 391, 392}))
        return folder + "sc_skill_" + std::to_string(kind) + ".bmp";
    if (In(kind, 401, 407))
        return folder + "skill_text_kibo_" + std::to_string(kind) + ".bmp";
    return {};
}

// Steps first and then returns, so the stored value is the one handed out last. From 10 the next
// call gives 8; after 4 it wraps back to 10.
float NextHitBannerOffset() {
    if (g_bannerOffset <= 4)
        g_bannerOffset = 10;
    else
        g_bannerOffset -= 2;
    return static_cast<float>(g_bannerOffset);
}

// Stores 10 as if it had just been handed out, so the next banner gets 8.
void ResetHitBannerOffset() {
    g_bannerOffset = 10;
}

// Increments before returning, so the first caller gets 1, not 0.
int32_t NextFireworkCounter() {
    return ++g_fireworkCounter;
}

namespace {
int (*g_random)() = nullptr;
}

int EffectRandom() {
    return g_random ? g_random() : platform::base::crt_rand();
}

// Stores a plain function pointer, so a replacement cannot be a lambda with captures; any state it
// needs must live outside it.
void SetEffectRandom(int (*random)()) {
    g_random = random;
}
