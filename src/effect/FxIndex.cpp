/*
 * Reads the effect index into lookup tables and serves effects from them by number. ReadIndex
 * creates particle and trail effects at once, but for models and composites it stores only paths,
 * which are loaded at the first request and cached by path. The Find methods return pointers to
 * shared objects the tables keep, while the Create methods return a fresh clone of a cached
 * master. Item part and NPC entries pack a number and a name's index into one key, so reading and
 * lookup must build it the same way.
 */
#include "effect/FxIndex.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <vector>

#include "effect/CFXManager.h"
#include "effect/CFXMesh.h"
#include "effect/CParticleEffect.h"
#include "effect/CStripEffect.h"
#include "framework/Log.h"
#include "framework/UniCharProcess.h"
#include "model/ASEModel.h"
#include "platform/base/DebugOutput.h"
#include "platform/text/AsciiCase.h"

namespace FX {

using platform::text::EqualsNoCase;

namespace {

// The position in this list becomes the last digit of the item part key, so reordering it changes
// what callers' part numbers mean.
constexpr const char* kPartNames[] = {"CLOTHES", "HOLEFT", "HORIGHT", "SHOES"};
// The position here is the state number callers pass to CreateNpcEffect. It fills the two lowest
// decimal digits of the key, which leaves room for at most 100 states.
constexpr const char* kNpcStates[] = {
    "ALL",        "CASTING_START",     "CASTING_LOOP",  "CASTING_END",
    "CASTING_RESSURECTION", "STUN_START", "STUN_LOOP",  "STUN_RESSURECTION",
    "STUN_END",   "RANGE_START",       "RANGE_LOOP",    "RANGE_END",
    "SUMMON",     "TARGET_CHANGE",     "ATTRIBUTE_CHANGE", "PLASMA",
    "HIT"};

enum class Section { kNone, kModel, kParticleHands, kParticleSword, kTrail, kItemParts, kNpc };
struct Tag {
    const char* text;
    Section section;
    // Index into the files array, used for kModel sections only. It must agree with the FxTable
    // values, because FindModel and CreateEffect cast those to the same index.
    int table;
};
constexpr Tag kTags[] = {
    {"<mugong_ase_pc>", Section::kModel, 0},
    {"<mugong_ase_other_pc>", Section::kModel, 1},
    {"<mugong_ase_enemy>", Section::kModel, 2},
    {"<gigong_ase_pc>", Section::kModel, 3},
    {"<gigong_ase_enemy>", Section::kModel, 4},
    {"<upgrade_and_item_ase>", Section::kModel, 5},
    {"<additional_effect>", Section::kModel, 6},
    {"<mugong_particle_pc_hands>", Section::kParticleHands, 0},
    {"<mugong_particle_sword>", Section::kParticleSword, 0},
    {"<mugong_trail_sword>", Section::kTrail, 0},
    {"<item_parts_effect>", Section::kItemParts, 0},
    {"<npc_effect>", Section::kNpc, 0},
};

// Splits at runs of whitespace; a blank line gives an empty list and no token is ever empty. The
// results are views into the line, so the line must outlive them.
std::vector<std::string_view> Tokens(std::string_view line) {
    std::vector<std::string_view> out;
    size_t p = 0;
    while (p < line.size()) {
        while (p < line.size() && std::isspace(static_cast<unsigned char>(line[p])))
            ++p;
        const size_t start = p;
        while (p < line.size() && !std::isspace(static_cast<unsigned char>(line[p])))
            ++p;
        if (p > start)
            out.push_back(line.substr(start, p - start));
    }
    return out;
}

// Looks at the last three letters only, all lower or all upper case, so "Fxm" does not match. The
// answer picks the folder a name is looked up in.
bool EndsFxm(std::string_view name) {
    return name.size() >= 3 &&
           (name.substr(name.size() - 3) == "fxm" || name.substr(name.size() - 3) == "FXM");
}

// The leading decimal digits of a token; false when they do not fit.
bool LeadingNumber(std::string_view token, int64_t& out) {
    size_t n = 0;
    while (n < token.size() && std::isdigit(static_cast<unsigned char>(token[n])))
        ++n;
    // "12abc" gives 12, while a token without digits makes from_chars report an error and so
    // returns false.
    const auto r = std::from_chars(token.data(), token.data() + n, out);
    // The upper limit lets ReadIndex narrow the number to int32_t without loss; 2147483648 is
    // refused.
    return r.ec == std::errc() && out <= INT32_MAX;
}

}  // namespace

int ItemPartIndex(std::string_view name) {
    for (int i = 0; i < 4; ++i)
        if (name == kPartNames[i])
            return i;
    return -1;
}

int NpcStateIndex(std::string_view name) {
    for (int i = 0; i < 17; ++i)
        if (name == kNpcStates[i])
            return i;
    return -1;
}

// Replaces the fifth character of the decimal text with 0, so ids that differ only there share one
// entry: 1234567 becomes 1234067. Shorter ids pass unchanged. The id is first cut to 32 bits and
// read as signed, and a minus sign counts as a character.
int64_t ItemPartsNumber(int64_t itemId) {
    std::string text = std::to_string(static_cast<int32_t>(static_cast<uint32_t>(itemId)));
    if (text.size() >= 5)
        text[4] = '0';
    int64_t v = 0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

FxIndexTables::FxIndexTables() = default;
FxIndexTables::~FxIndexTables() {
    for (auto& [path, fx] : composites)
        if (fx)
            fx->Release();
}

void CFXResource::ReadIndex(const std::string& path) {
    std::vector<std::string> lines;
    if (!ReadEffectFileLines(path.c_str(), lines)) {
        const std::string text = path + " open failed\n";
        platform::base::OutputDebugStringA(text.c_str());
        return;
    }
    FxIndexTables& t = *index_;
    Section section = Section::kNone;
    int table = 0;
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        const std::vector<std::string_view> tok = Tokens(line);
        if (!tok.empty() && tok[0][0] == '<') {
            // Reset before the search, so an unknown tag ends the previous section and its lines
            // are skipped instead of landing in the wrong table.
            section = Section::kNone;
            for (const Tag& tag : kTags)
                if (EqualsNoCase(line, tag.text)) {
                    section = tag.section;
                    table = tag.table;
                }
            continue;
        }
        // Lines that do not start with a digit pass silently as remarks; only numbered lines that
        // are malformed are logged.
        if (section == Section::kNone || tok.empty() ||
            !std::isdigit(static_cast<unsigned char>(tok[0][0])))
            continue;
        int64_t number = 0;
        // Item part and NPC lines need number, name and file; the other sections need only number
        // and file.
        const size_t need = section == Section::kItemParts || section == Section::kNpc ? 3 : 2;
        if (!LeadingNumber(tok[0], number) || tok.size() < need) {
            LogLine("fxIndex.txt line %d skipped : %s", static_cast<int>(n + 1), line.c_str());
            continue;
        }
        const int32_t id = static_cast<int32_t>(number);
        switch (section) {
            case Section::kModel: {
                const std::string name(tok[1]);
                // emplace keeps the first entry when a number repeats within a table. Only the
                // path is stored here.
                t.files[static_cast<size_t>(table)].emplace(
                    id, (EndsFxm(name) ? fxFolder_ : modelFolder_) + name);
                break;
            }
            case Section::kParticleHands:
            case Section::kParticleSword: {
                auto& map = section == Section::kParticleSword ? t.particlesSword : t.particlesHands;
                // Checked before loading, since emplace would drop a duplicate only after its
                // script had been read.
                if (map.count(id))
                    break;
                const std::string name(tok[1]);
                auto p = std::make_unique<CParticleEffect>();
                p->SetDevice(device_, particleVB_);
                p->LoadScript(((EndsFxm(name) ? fxFolder_ : effectFolder_) + name).c_str());
                map.emplace(id, std::move(p));
                break;
            }
            case Section::kTrail: {
                if (t.trails.count(id))
                    break;
                const std::string name(tok[1]);
                auto s = std::make_unique<CStripEffect>();
                s->SetDevice(device_, modelVB_);
                s->LoadScript(((EndsFxm(name) ? fxFolder_ : effectFolder_) + name).c_str());
                t.trails.emplace(id, std::move(s));
                break;
            }
            case Section::kItemParts:
            case Section::kNpc: {
                const bool parts = section == Section::kItemParts;
                const int index = parts ? ItemPartIndex(tok[1]) : NpcStateIndex(tok[1]);
                if (index < 0) {
                    // A name outside the table would borrow an earlier line's index: skipped.
                    LogLine("fxIndex.txt line %d : %s is no %s", static_cast<int>(n + 1),
                            std::string(tok[1]).c_str(), parts ? "item part" : "NPC state");
                    break;
                }
                // Item 12340 with SHOES (3) gives 123403, and NPC 57 with STUN_START (5) gives
                // 5705. The number is used as listed, whereas CreateItemPartsEffect zeroes the
                // fifth digit first, so an item must be listed with 0 there to be found.
                const int64_t key = number * (parts ? 10 : 100) + index;
                (parts ? t.itemParts : t.npc).emplace(key, fxFolder_ + std::string(tok[2]));
                break;
            }
            case Section::kNone:
                break;
        }
    }
}

// Models are cached by path, so numbers and tables that name the same file share one model. The
// cache keeps ownership; the result is null for an unlisted number or a file that gave no model.
CASEModel* CFXResource::FindModel(FxTable table, int32_t number) {
    const auto& files = index_->files[static_cast<size_t>(table)];
    const auto it = files.find(number);
    if (it == files.end())
        return nullptr;
    auto& cache = index_->models;
    // A cached entry may hold null, which means an earlier attempt failed and is not repeated.
    if (auto c = cache.find(it->second); c != cache.end())
        return c->second.get();
    const std::string lower = CUniCharProcess::ToLowerString(it->second);
    std::shared_ptr<CASEModel> model;
    const std::string_view ext =
        lower.size() >= 3 ? std::string_view(lower).substr(lower.size() - 3) : "";
    if (ext == "ase" || ext == "amd")
        model = LoadFxModel(lower.c_str());
    // Every table but the upgrade effects remembers a miss, so a file is tried once.
    if (model || table != FxTable::kUpgradeAndItemAse)
        cache.emplace(it->second, model);
    return model.get();
}

// Loads a master at the first request for a path and hands out clones, never the master itself. A
// failed load outside the NPC case is not cached, so the next request tries again.
CFXManager* CFXResource::CloneComposite(const std::string& path, bool npc) {
    auto& cache = index_->composites;
    if (auto c = cache.find(path); c != cache.end())
        return c->second->Clone();
    auto fx = std::make_unique<CFXManager>();
    bool loaded = false;
    if (!npc) {
        loaded = fx->LoadFile(path.c_str()) != 0;
    } else {
        const std::string lower = CUniCharProcess::ToLowerString(path);
        const std::string_view ext =
            lower.size() >= 4 ? std::string_view(lower).substr(lower.size() - 4) : "";
        // This extension includes the dot, unlike the three letters FindModel compares. Lower case
        // serves the comparison only; the load gets the path as listed.
        if (ext == ".amd")
            fx->LoadMesh(path.c_str());
        else if (ext == ".fxm")
            fx->LoadFile(path.c_str());
        loaded = true;  // an NPC's composite is kept even empty
    }
    if (!loaded) {
        fx->Release();
        return nullptr;
    }
    // Taken before the move, which leaves fx empty; the cache keeps the object alive for the
    // clone.
    CFXManager* master = fx.get();
    cache.emplace(path, std::move(fx));
    return master->Clone();
}

CFXManager* CFXResource::CreateEffect(FxTable table, int32_t number) {
    const auto& files = index_->files[static_cast<size_t>(table)];
    const auto it = files.find(number);
    return it == files.end() ? nullptr : CloneComposite(it->second, false);
}

CFXManager* CFXResource::CreateItemPartsEffect(int64_t itemId, int part) {
    // part must be an index from ItemPartIndex; 10 or more would run into the keys of the next
    // number.
    const int64_t key = ItemPartsNumber(itemId) * 10 + part;
    const auto it = index_->itemParts.find(key);
    return it == index_->itemParts.end() ? nullptr : CloneComposite(it->second, false);
}

CFXManager* CFXResource::CreateNpcEffect(int32_t npcNumber, int state) {
    // Widened before multiplying, since a large NPC number times 100 would overflow 32 bits.
    const int64_t key = int64_t(npcNumber) * 100 + state;
    const auto it = index_->npc.find(key);
    return it == index_->npc.end() ? nullptr : CloneComposite(it->second, true);
}

// Returns the table's own object, not a clone, so callers share its state and must not delete it.
CParticleEffect* CFXResource::FindParticle(FxParticleTable table, int32_t number) {
    auto& map = table == FxParticleTable::kSword ? index_->particlesSword : index_->particlesHands;
    const auto it = map.find(number);
    return it == map.end() ? nullptr : it->second.get();
}

CStripEffect* CFXResource::FindTrail(int32_t number) {
    const auto it = index_->trails.find(number);
    return it == index_->trails.end() ? nullptr : it->second.get();
}

// Pointers obtained earlier from the Find methods must not be used after this call.
void CFXResource::EmptyIndex() {
    FxIndexTables& t = *index_;
    for (auto& f : t.files)
        f.clear();
    t.trails.clear();
    t.particlesSword.clear();
    t.particlesHands.clear();
    t.models.clear();
    // Masters are released while the map still holds them; clearing it afterwards keeps the
    // destructor from releasing them again.
    for (auto& [path, fx] : t.composites)
        fx->Release();
    t.composites.clear();
}

}  // namespace FX
