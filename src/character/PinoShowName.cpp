/*
 * Builds and paints the stack of lines and marks over a character's head. Prepare picks the
 * elements that apply on the current map, sets their heights, sorts them and drops those that
 * another one hides; Draw then paints the remaining list from the anchor upwards, each element
 * moving the shared y_ up for the next. Prepare therefore has to run before Draw, and Draw reads
 * the owner's fields afresh. Game state and drawing go through a replaceable world and painter,
 * and pictures come from one cache shared by all plates.
 */
#include "character/PinoShowName.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "app/CTextureFont.h"
#include "app/ClientHooks.h"
#include "character/Byulho.h"
#include "character/PinokioAround.h"
#include "character/Pinokio.h"
#include "core/Texture.h"
#include "framework/GameGlobals.h"
#include "framework/Log.h"
#include "framework/MsgTable.h"
#include "framework/ObjectList.h"
#include "net/CharParser.h"
#include "platform/gfx/Device.h"
#include "ui/InterfaceTexture.h"
#include "ui/UiDraw.h"
#include "world/map/MapNumbers.h"

namespace gfx = platform::gfx;

namespace {

// The constructor indexes the rows by element id, so their order must match the ids. The sort key
// alone sets the place in the stack: the balloon is the last row, but its key 9 puts it right
// after the rank title's 8.
struct ElementRow {
    int sortKey;
    uint32_t colour;
    void (PinoShowName::*draw)(NamePlateElement&);
};

// By element id: the fixed draw order and the construction colour.
const ElementRow kRows[kNamePlateElements] = {
    {0, kPlateWhite, &PinoShowName::DrawTitle},
    {1, kPlateWhite, &PinoShowName::DrawTitle},
    {2, kPlateWhite, &PinoShowName::DrawTitle},
    {3, kPlateWhite, &PinoShowName::DrawAutoPlayMark},
    {4, kPlateWhite, &PinoShowName::DrawName},
    {5, kPlateCoupleColour, &PinoShowName::DrawCoupleLine},
    {8, 0xFF6464FF, &PinoShowName::DrawRankTitle},
    {6, kPlateWhite, &PinoShowName::DrawGuildMark},
    {7, 0xFFFFFF00, &PinoShowName::DrawGuildName},
    {10, kPlateWhite, &PinoShowName::DrawTitle},
    {11, kPlateWhite, &PinoShowName::DrawDebuffRow},
    {12, kPlateWhite, &PinoShowName::DrawPkBlink},
    {13, kPlateWhite, &PinoShowName::DrawBlankLine},
    {14, kPlateWhite, &PinoShowName::DrawShopSign},
    {9, kPlateWhite, &PinoShowName::DrawBalloon},
};

// On these maps a plate is cut down to the name and the debuff row.
bool IsPlainNameMap(int32_t map) {
    return map == 801 || map == 4001 || map == 8001 || map == 25900;
}

// On these maps a plate shows guild mark, guild name, name, balloon and debuffs, and leaves out
// titles, couple line and shop sign.
bool IsGuildMap(int32_t map) {
    switch (map) {
        case 5401:
        case 5601:
        case 7001:
        case 7101:
        case 20001:
        case 21001:
        case 25301:
        case 25501:
        case 25701:
            return true;
        default:
            return false;
    }
}

// Counts bytes, and a null text counts as empty. The layout code reckons 6 pixels for each.
int TextLength(const char* s) {
    return s ? static_cast<int>(std::strlen(s)) : 0;
}

NamePlateWorld g_defaultWorld;
// Never null, because the setter falls back to the default; the painter pointer below follows the
// same rule.
NamePlateWorld* g_world = &g_defaultWorld;
NamePlatePainter g_defaultPainter;
NamePlatePainter* g_painter = &g_defaultPainter;
int32_t g_mapMode = 0;
// Keyed by path. A null value marks a file that could not be loaded, and the other entries are
// released in ReleasePlateTextures.
std::map<std::string, rozu::cTexture*> g_textures;

}  // namespace

// ---- the world as the plate sees it ----

int32_t NamePlateWorld::MapNumber() {
    return GetMapNumber();
}

int32_t NamePlateWorld::ZoneMapNumber() {
    return GetMapNumber();
}

int32_t NamePlateWorld::MapMode() {
    // Map 8001 counts as mode 4 whatever SetPlateMapMode stored.
    return GetMapNumber() == 8001 ? 4 : g_mapMode;
}

LocalPlateView NamePlateWorld::LocalPlayer() {
    LocalPlateView v;
    LocalPlayerLink* link = ::LocalPlayer();
    Pinokio* p = link ? dynamic_cast<Pinokio*>(link->PlayerObject()) : nullptr;
    // With no local player the view keeps its default values and present is not set.
    if (!p)
        return v;
    v.present = true;
    v.name = p->m_name;
    v.objectId = static_cast<uint32_t>(static_cast<int32_t>(p->objectId));
    v.guildId = p->m_guildId;
    v.side = p->m_warSide;
    v.level = p->m_level;
    v.observer = p->m_observer;
    v.x = p->m_position.x, v.z = p->m_position.z;
    return v;
}

const char* NamePlateWorld::Text(uint32_t number) {
    return MainTextTable().GetText(number);
}

uint32_t NamePlateWorld::ChatKindColour(int32_t kind) {
    return SpeechKindColour(kind);
}

std::vector<std::string> NamePlateWorld::CaptionKeywords() {
    std::vector<std::string> words;
    CharParser& parser = TheCharParser();
    const int last = parser.GetShopSignFilterCount();
    // The parser's number is used as the last index, not as a count: 4 reads words 0 to 4. The
    // second test caps it at the table size.
    for (int i = 0; i <= last && i < kShopSignFilterWords; ++i)
        if (const char* w = parser.GetShopSignFilterWord(i); w && *w)
            words.emplace_back(w);
    return words;
}

// Walks the record table and takes the first character whose name matches. On failure x and z are
// left untouched, so callers must look at the result first.
bool NamePlateWorld::FindCharacter(const char* name, float* x, float* z) {
    if (!name || !*name)
        return false;
    CharParser& parser = TheCharParser();
    PlayerRecordEntry* table = parser.PlayerRecordTable();
    for (int id = 0; table && id < kPlayerRecordCount; ++id) {
        const PlayerRecordEntry& e = table[id];
        // The slot must be proven in range before it is used to look up the object.
        if (!e.present || e.slot == kNoSlot || e.slot >= static_cast<uint32_t>(kObjectListSize))
            continue;
        Pinokio* p = dynamic_cast<Pinokio*>(ObjectAt(static_cast<int32_t>(e.slot)));
        // Objects with an id of 10000 or more, 0xFFFF among them, are passed over even if the name
        // fits.
        if (!p || static_cast<int32_t>(p->objectId) == 0xFFFF ||
            static_cast<int32_t>(p->objectId) >= 10000)
            continue;
        if (std::strncmp(p->m_name, name, kPinokioNameSize) == 0) {
            *x = p->m_position.x, *z = p->m_position.z;
            return true;
        }
    }
    return false;
}

bool NamePlateWorld::ShowNames() {
    return PlateNamesShown();
}

NamePlateWorld& PlateWorld() {
    return *g_world;
}

void SetPlateWorld(NamePlateWorld* world) {
    // Only the pointer is kept, so a replacement must live until it is replaced in turn. Null
    // brings back the default world.
    g_world = world ? world : &g_defaultWorld;
}

// Returns a reference, so the same call both reads and changes the setting.
bool& PlateNamesShown() {
    static bool shown = true;
    return shown;
}

void SetPlateMapMode(int32_t mode) {
    g_mapMode = mode;
}

bool IsMap2301Group(int32_t map) {
    switch (map) {
        case 2301:
        case 2311:
        case 2321:
        case 2331:
        case 2341:
        case 2351:
        case 2361:
            return true;
        default:
            return false;
    }
}

// ---- the default painter ----

void NamePlatePainter::Label(float x, float y, float depth, uint32_t colour, const char* text,
                             uint32_t flags) {
    if (CTextureFont* font = LabelFont())
        font->DrawLabel(x, y, depth, colour, text, flags);
}

void NamePlatePainter::Sprite(int x, int y, float depth, rozu::cTexture* texture, uint32_t colour) {
    // Callers pass on whatever Texture returned, so a missing picture simply draws nothing.
    if (texture)
        DrawTextureDepth(x, y, 0, 0, depth, texture, colour);
}

// The cache keeps the reference, so callers must not release the result. Each frame of an animated
// title has its own path and so its own entry.
rozu::cTexture* NamePlatePainter::Texture(const char* path) {
    auto it = g_textures.find(path);
    if (it != g_textures.end())
        return it->second;
    // A missing file is remembered too, so the plate never asks the disk again each frame.
    rozu::cTexture* t = LoadInterfaceTexture(path, true);
    g_textures.emplace(path, t);
    return t;
}

void NamePlatePainter::Begin() {
    CTextureFont* font = LabelFont();
    gfx::IDirect3DDevice9* d = font ? font->Device() : nullptr;
    if (!d)
        return;
    d->SetRenderState(gfx::D3DRS_FOGENABLE, 0);
    d->SetRenderState(gfx::D3DRS_LIGHTING, 0);
    d->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 0);
    // Stage 0 passes the texture's colour on unchanged and its alpha operation is off.
    d->SetTextureStageState(0, gfx::D3DTSS_ALPHAOP, gfx::D3DTOP_DISABLE);
    d->SetTextureStageState(0, gfx::D3DTSS_COLORARG1, gfx::D3DTA_TEXTURE);
    d->SetTextureStageState(0, gfx::D3DTSS_COLOROP, gfx::D3DTOP_SELECTARG1);
}

void NamePlatePainter::End() {
    CTextureFont* font = LabelFont();
    gfx::IDirect3DDevice9* d = font ? font->Device() : nullptr;
    if (!d)
        return;
    // Only fog and lighting are turned back on. The blend and stage 0 settings made in Begin are
    // not restored here, so later drawing has to set its own.
    d->SetRenderState(gfx::D3DRS_FOGENABLE, 1);
    d->SetRenderState(gfx::D3DRS_LIGHTING, 1);
}

NamePlatePainter& PlatePainter() {
    return *g_painter;
}

void SetPlatePainter(NamePlatePainter* painter) {
    g_painter = painter ? painter : &g_defaultPainter;
}

void ReleasePlateTextures() {
    for (auto& [path, t] : g_textures)
        if (t)
            t->Release();
    // This also drops the remembered misses, so files that were missing are tried again on the
    // next request.
    g_textures.clear();
}

// ---- the plate ----

PinoShowName::PinoShowName(NamePlateOwner* owner) : owner_(owner) {
    for (int id = 0; id < kNamePlateElements; ++id) {
        NamePlateElement& e = elements_[id];
        e.id = id;
        e.sortKey = kRows[id].sortKey;
        e.colour = kRows[id].colour;
        e.draw = kRows[id].draw;
        e.height = 16;
    }
    // Hiding works on the draw list only; a hidden element still counts as shown for the code that
    // asks.
    elements_[PlateId::kShopSign].hides = {PlateId::kRankTitle, PlateId::kDebuffs,
                                           PlateId::kItemBuffs};
    elements_[PlateId::kBalloon].hides = {PlateId::kDebuffs, PlateId::kPkBlink, PlateId::kBlankLine,
                                          PlateId::kItemBuffs};
    for (NamePlateElement& e : elements_)
        e.hideCount = static_cast<int32_t>(e.hides.size());
    drawList_.reserve(kNamePlateElements);
}

PinoShowName::~PinoShowName() = default;

// BuildDrawList comes first because the heights depend on its shown flags, and sorting and hiding
// work on its list.
void PinoShowName::Prepare() {
    if (!owner_)
        return;
    BuildDrawList();
    UpdateHeights();
    SortDrawList();
    ApplyHiding();
}

// Sets the flag and the list entry together: the heights read the flag, while Draw walks the list.
void PinoShowName::ListShown(int id) {
    elements_[id].shown = true;
    drawList_.push_back(&elements_[id]);
}

void PinoShowName::RequestMarkIfMissing(const NamePlateFields& f) {
    // The request is repeated on each build until the owner has the picture.
    if (f.guildMarkId != 0 && !f.guildMark)
        owner_->RequestPlateGuildMark(f.guildId, f.guildMarkId);
}

void PinoShowName::BuildDrawList() {
    drawList_.clear();
    if (!owner_)
        return;
    const NamePlateFields& f = owner_->PlateFields();
    NamePlateWorld& w = PlateWorld();
    const int32_t map = w.MapNumber();
    if (IsPlainNameMap(map) || IsGuildMap(map)) {
        // Only some elements are decided here; the others count as not shown, so the name never
        // takes a title's colour or flags from an earlier map.
        for (NamePlateElement& e : elements_)
            e.shown = false;
    }
    if (IsPlainNameMap(map)) {
        ListShown(PlateId::kName);
        if (f.hasDebuffs)
            ListShown(PlateId::kDebuffs);
        return;
    }
    if (IsGuildMap(map)) {
        // Without a guild both the mark and the guild name are left out, and the plate starts at
        // the name.
        if (f.guildId != 0) {
            RequestMarkIfMissing(f);
            ListShown(PlateId::kGuildMark);
            ListShown(PlateId::kGuildName);
        }
        ListShown(PlateId::kName);
        if (f.balloon)
            ListShown(PlateId::kBalloon);
        if (f.hasDebuffs)
            ListShown(PlateId::kDebuffs);
        return;
    }
    Byulho* titles = f.titles;
    const LocalPlateView local = w.LocalPlayer();
    for (int id = 0; id < kNamePlateElements; ++id) {
        bool shown = false;
        switch (id) {
            case PlateId::kTitleColour:
            case PlateId::kTitlePattern:
            case PlateId::kTitleIcon: {
                // Title slots are stored as colour, icon, pattern, while the ids run colour,
                // pattern, icon, so the last two swap. DrawTitle uses the same mapping.
                const int slot = id == 0 ? 0 : id == 1 ? 2 : 1;
                shown = titles && titles[slot].HasRecord();
                if (shown)
                    titles[slot].Update();
                break;
            }
            case PlateId::kAutoPlay:
                // This mark is visible only to a local player who is an observer.
                shown = local.observer == 1 && f.autoPlayKind != 0;
                break;
            case PlateId::kName:
                shown = true;
                break;
            case PlateId::kCouple:
                shown = f.couple;
                break;
            case PlateId::kRankTitle:
                shown = f.rankTitle;
                break;
            case PlateId::kGuildMark:
                shown = f.guildId != 0;
                if (shown)
                    RequestMarkIfMissing(f);
                break;
            case PlateId::kGuildName:
                shown = f.guildId != 0;
                break;
            case PlateId::kItemBuffs:
                shown = f.itemBuffCount > 0;
                break;
            case PlateId::kDebuffs:
                shown = f.hasDebuffs;
                break;
            case PlateId::kPkBlink:
                // Checking the picture here keeps a missing file from leaving an empty 28-pixel
                // gap in the stack.
                shown = f.hasRemainSeconds && PlatePainter().Texture(kPlateBlinkFile) != nullptr;
                break;
            case PlateId::kBlankLine:
                shown = f.reservedLine != 0;
                break;
            case PlateId::kShopSign:
                // DrawShopSign searches the caption without a null test and relies on this
                // condition.
                shown = f.captionId != -1 && f.caption && *f.caption;
                break;
            case PlateId::kBalloon:
                shown = f.balloon;
                break;
            default:
                break;
        }
        elements_[id].shown = shown;
        if (shown)
            drawList_.push_back(&elements_[id]);
    }
}

// A height is how far y_ moves up after the element is drawn. With the name at y 200, the guild
// mark and the guild name both land at 184 and the next line at 168.
void PinoShowName::UpdateHeights() {
    for (NamePlateElement& e : elements_) {
        if (!e.shown) {
            e.height = 16;
            continue;
        }
        switch (e.id) {
            case PlateId::kTitleColour:
            case PlateId::kTitlePattern:
            case PlateId::kTitleIcon:
            case PlateId::kGuildMark:
                // These sit beside or around a text line that is drawn later, so they take no room
                // of their own.
                e.height = 0;
                break;
            case PlateId::kItemBuffs:
                e.height = 20;
                break;
            case PlateId::kDebuffs:
                e.height = 18;
                break;
            case PlateId::kPkBlink:
                e.height = 28;
                break;
            case PlateId::kShopSign:
                e.height = 32;
                break;
            default:
                e.height = 16;
                break;
        }
    }
}

// Each pass swaps the smallest remaining key into position a - 1. No two rows share a key, so the
// order of equal keys does not matter.
void PinoShowName::SortDrawList() {
    const size_t n = drawList_.size();
    for (size_t a = 1; a < n; ++a)
        for (size_t i = a; i < n; ++i)
            if (drawList_[i]->sortKey < drawList_[a - 1]->sortKey)
                std::swap(drawList_[a - 1], drawList_[i]);
}

// The ids are collected before anything is removed, so an element hides its targets even if it is
// itself hidden. The shop sign and the balloon list seven ids in total, well within the 60 places.
void PinoShowName::ApplyHiding() {
    int32_t hidden[kNamePlateElements * 4];
    int count = 0;
    for (const NamePlateElement* e : drawList_)
        for (int32_t id : e->hides)
            if (count < static_cast<int>(sizeof hidden / sizeof hidden[0]))
                hidden[count++] = id;
    for (int i = 0; i < count; ++i)
        RemoveFromDrawList(drawList_, hidden[i]);
}

void PinoShowName::RemoveFromDrawList(std::vector<NamePlateElement*>& list, int32_t id) {
    list.erase(std::remove_if(list.begin(), list.end(),
                              [id](const NamePlateElement* e) { return e->id == id; }),
               list.end());
}

// Gives -1 for an element that is not listed, including one that was hidden.
int PinoShowName::FindDrawIndex(int32_t id) const {
    for (size_t i = 0; i < drawList_.size(); ++i)
        if (drawList_[i]->id == id)
            return static_cast<int>(i);
    return -1;
}

void PinoShowName::Draw() {
    if (!owner_)
        return;
    float anchor[3];
    // Without an anchor nothing is drawn, and the painter's Begin is not reached.
    if (!owner_->PlateAnchor(anchor))
        return;
    x_ = anchor[0], y_ = anchor[1], depth_ = anchor[2];
    // The element methods read fields_ and map_, so they may run only inside this call; the
    // pointer is cleared again at the end.
    fields_ = &owner_->PlateFields();
    map_ = PlateWorld().MapNumber();
    NamePlatePainter& p = PlatePainter();
    p.Begin();
    const size_t n = drawList_.size();
    for (size_t i = 0; i < n; ++i) {
        NamePlateElement* e = drawList_[i];
        if (!e->shown || !e->draw)
            continue;
        (this->*(e->draw))(*e);
        // Screen y grows downwards, so subtracting stacks the next element above this one. Some
        // draw methods also shift y_ themselves, and that adds to the height.
        y_ -= static_cast<float>(e->height);
    }
    p.End();
    fields_ = nullptr;
}

// ---- the elements ----

void PinoShowName::DrawTitle(NamePlateElement& e) {
    if (e.id != PlateId::kTitleColour && e.id != PlateId::kTitlePattern &&
        e.id != PlateId::kTitleIcon && e.id != PlateId::kItemBuffs)
        return;
    if (e.id == PlateId::kItemBuffs) {
        // The extra gap comes on top of the element's height of 20, so the next element starts 23
        // pixels higher.
        y_ -= 3;
        owner_->DrawItemBuffRow(x_, y_, depth_);
        return;
    }
    // The colour title has no picture of its own; DrawName takes its colour from slot 0.
    if (e.id == PlateId::kTitleColour || !fields_->titles)
        return;
    Byulho& slot = fields_->titles[e.id == PlateId::kTitlePattern ? 2 : 1];
    if (!slot.HasRecord())
        return;
    int32_t type = 0, frame = 0;
    slot.GetIconType(&type);
    slot.GetFrame(&frame);
    uint32_t colour = kPlateWhite;
    slot.GetColour(&colour);
    e.colour = colour;
    char path[260];
    // Type and frame both go into the file name, so an animated title is a series of separate
    // pictures.
    safe_sprintf(path, sizeof path,
                 e.id == PlateId::kTitlePattern ? kTitlePatternFormat : kTitleIconFormat, type,
                 frame);
    rozu::cTexture* t = PlatePainter().Texture(path);
    if (e.id == PlateId::kTitleIcon)
        PlatePainter().Sprite(static_cast<int>(x_ - (6 * TextLength(fields_->name) / 2 + 18)),
                              static_cast<int>(y_ - 2), depth_, t, e.colour);
    else
        PlatePainter().Sprite(static_cast<int>(x_ - 70), static_cast<int>(y_ - 80 + 21), depth_, t,
                              e.colour);
}

void PinoShowName::DrawAutoPlayMark(NamePlateElement& e) {
    if (e.id != PlateId::kAutoPlay)
        return;
    const char* file = fields_->autoPlayKind == 1   ? kAutoUserMarkFile
                       : fields_->autoPlayKind == 2 ? kAutoPreMarkFile
                                                    : nullptr;
    // A kind other than 1 or 2 draws nothing, though the element still takes its 16 pixels.
    if (!file)
        return;
    PlatePainter().Sprite(static_cast<int>(x_ - 32), static_cast<int>(y_ - 61), depth_,
                          PlatePainter().Texture(file), e.colour);
}

// The colour is settled by a chain of rules in which a later one replaces an earlier one, so their
// order is their priority: title, map mode, map 25900, party, override, countdown and last the
// hidden name.
void PinoShowName::DrawName(NamePlateElement& e) {
    if (e.id != PlateId::kName)
        return;
    const NamePlateFields& f = *fields_;
    NamePlateWorld& w = PlateWorld();
    const LocalPlateView local = w.LocalPlayer();
    uint32_t colour = kPlateWhite;
    uint32_t flags = kLabelOutline;
    if (f.targetMarker)
        flags = (map_ != 8001 && elements_[PlateId::kTitleIcon].shown) ? 0x8080 : 0x8800;
    const bool titleColour = elements_[PlateId::kTitleColour].shown;
    if (titleColour && f.titles)
        f.titles[0].GetColour(&colour);

    const int32_t mode = w.MapMode();
    const int32_t zone = w.ZoneMapNumber();
    // Mode 3 looks at guilds alone: any guild other than the local player's is red.
    if (mode == 3) {
        if (f.guildId != local.guildId)
            colour = kPlateRed;
    } else if (mode != 0) {
        // The other modes go by side. The same side is red only in mode 2. An opposing side is red
        // on the listed maps, and elsewhere only within 20 levels: for a local level of 50, level
        // 70 is red and 71 is not.
        if (f.side != 0) {
            if (f.side == local.side) {
                if (mode == 2)
                    colour = kPlateRed;
            } else if (zone == 801 || zone == 4001 || zone == 25900 || IsMap2301Group(zone) ||
                       std::abs(local.level - f.level) <= 20) {
                colour = kPlateRed;
            }
        } else if (IsMap2301Group(zone)) {
            colour = kPlateRed;
        }
    }
    // Sets the colour either way, so here a title colour or an earlier red is lost.
    if (mode != 3 && map_ == 25900)
        colour = f.stranger ? kPlateRed : kPlateWhite;

    // A shown title colour blocks the party colour. Otherwise it also replaces red, and the local
    // player's own plate counts as a member.
    if (w.PartyPresent() && !titleColour &&
        (w.IsPartyMember(f.objectId) || (local.present && f.objectId == local.objectId)))
        colour = kPlatePartyColour;
    // An override gives way to red, so an enemy stays marked.
    if (f.nameOverride != kPlateNoOverride && colour != kPlateRed)
        colour = f.nameOverride;
    // Runs after the red rules and does not test for red, so a countdown shows on enemies too.
    if (f.hasRemainSeconds && f.nameOverride == kPlateNoOverride)
        colour = kPlateCountdownColour;

    char text[80];
    // Players who are not observers see the same text in white on every plate. It comes after the
    // colour rules because a side or party colour would still tell the characters apart.
    if (map_ == 8001 && local.observer == 0) {
        colour = kPlateWhite;
        safe_strcpy(text, w.Text(PlateText::kHiddenName), sizeof text);
    } else if (f.prefixCode != 0) {
        // Codes 'c' and 'b' have their own texts; any other is added to the base, so code 5 reads
        // text kPrefixBase + 5. The result looks like "[text]name:score", without the score when
        // it is 0.
        const uint32_t number = f.prefixCode == 'c'   ? PlateText::kPrefixC
                                : f.prefixCode == 'b' ? PlateText::kPrefixB
                                                      : PlateText::kPrefixBase + f.prefixCode;
        char prefix[32];
        safe_sprintf(prefix, sizeof prefix, "[%s]", w.Text(number));
        if (f.score != 0)
            safe_sprintf(text, sizeof text, "%s%s:%d", prefix, f.name, f.score);
        else
            safe_sprintf(text, sizeof text, "%s%s", prefix, f.name);
    } else if (map_ == 801 && f.score != 0) {
        safe_sprintf(text, sizeof text, "%s:%d", f.name, f.score);
    } else {
        safe_strcpy(text, f.name, sizeof text);
    }
    e.colour = colour;
    PlatePainter().Label(x_, y_, depth_, colour, text, flags);
}

// Shows the partner's name with an icon, or a text for the kind of couple when the partner is
// near.
void PinoShowName::DrawCoupleLine(NamePlateElement& e) {
    if (e.id != PlateId::kCouple)
        return;
    const NamePlateFields& f = *fields_;
    NamePlateWorld& w = PlateWorld();
    e.colour = kPlateCoupleColour;
    float px = 0, pz = 0;
    bool partner = w.FindCharacter(f.partnerName, &px, &pz);
    if (!partner) {
        const LocalPlateView local = w.LocalPlayer();
        // The partner may be the local player, so a failed search is followed by a look at the
        // local view.
        if (local.present && f.partnerName && local.name == f.partnerName) {
            px = local.x, pz = local.z;
            partner = true;
        }
    }
    const char* text = f.partnerName;
    bool icon = true;
    if (partner) {
        const float dx = px - f.x, dz = pz - f.z;
        // Compares squares to avoid a root: the limit is 100 units on the ground. Offsets of 60
        // and 80 give exactly 10000 and no longer count as near.
        if (dx * dx + dz * dz < 10000.0f) {
            uint32_t number = 0;
            switch (f.coupleKind) {
                case 1:
                    number = PlateText::kCoupleKind1;
                    break;
                case 2:
                    number = PlateText::kCoupleKind2;
                    break;
                case 3:
                    number = PlateText::kCoupleKind3;
                    break;
                case 4:
                    number = PlateText::kCoupleKind4;
                    break;
                default:
                    break;
            }
            // An unknown couple kind keeps the name and the icon even when the partner is near.
            if (number != 0) {
                text = w.Text(number);
                icon = false;
            }
        }
    }
    if (icon)
        PlatePainter().Sprite(static_cast<int>(x_ - 3 * TextLength(f.partnerName) - 18),
                              static_cast<int>(y_ - 3), depth_,
                              PlatePainter().Texture(kPlateCoupleIconFile), kPlateWhite);
    PlatePainter().Label(x_, y_, depth_, e.colour, text, kLabelOutline);
}

void PinoShowName::DrawRankTitle(NamePlateElement& e) {
    if (e.id != PlateId::kRankTitle)
        return;
    PlatePainter().Label(x_, y_, depth_, e.colour, fields_->rankTitleText, kLabelOutline);
}

void PinoShowName::DrawGuildMark(NamePlateElement& e) {
    if (e.id != PlateId::kGuildMark)
        return;
    // Sits left of the guild name, which is drawn next at the same height. While the mark is still
    // on its way the texture is null and nothing is painted.
    PlatePainter().Sprite(static_cast<int>(x_ - (6 * TextLength(fields_->guildName) / 2 + 18)),
                          static_cast<int>(y_ - 2), depth_, fields_->guildMark, e.colour);
}

void PinoShowName::DrawGuildName(NamePlateElement& e) {
    if (e.id != PlateId::kGuildName)
        return;
    PlatePainter().Label(x_, y_, depth_, e.colour, fields_->guildName, kLabelOutline);
}

void PinoShowName::DrawDebuffRow(NamePlateElement& e) {
    // On map 8001 the row is not drawn, but the element's 18 pixels are still added by Draw.
    if (e.id != PlateId::kDebuffs || map_ == 8001)
        return;
    // With the height of 18 the row takes 28 pixels, or 43 on the plain-name maps.
    y_ -= 10;
    if (IsPlainNameMap(map_))
        y_ -= 15;
    owner_->DrawDebuffRow(x_, y_, depth_);
}

void PinoShowName::DrawPkBlink(NamePlateElement& e) {
    if (e.id != PlateId::kPkBlink)
        return;
    // The blink state is kept on the owner, so the fade carries on from one draw to the next.
    int32_t& alpha = owner_->blinkAlpha;
    int32_t& step = owner_->blinkStep;
    // More than 10 seconds left shows the mark solid. After that alpha moves by 4 a draw: from 255
    // down to 79, up to 223 and back. Between the limits the step keeps its direction, and the
    // pace follows the frame rate.
    if (fields_->countdownSeconds > 10) {
        alpha = 255;
    } else {
        if (alpha < 80)
            step = 4;
        else if (alpha >= 221)
            step = -4;
        alpha += step;
    }
    e.colour = static_cast<uint32_t>(alpha) << 24 | 0xFFFFFF;
    PlatePainter().Sprite(static_cast<int>(x_ - 12), static_cast<int>(y_ - 26 + 7), depth_,
                          PlatePainter().Texture(kPlateBlinkFile), e.colour);
}

// Draws nothing on purpose: the element only reserves the 16 pixels that Draw adds for it.
void PinoShowName::DrawBlankLine(NamePlateElement& /*e*/) {}

void PinoShowName::DrawShopSign(NamePlateElement& e) {
    if (e.id != PlateId::kShopSign)
        return;
    const char* caption = fields_->caption;
    const int sx = static_cast<int>(x_ - 102), sy = static_cast<int>(y_ - 30 + 8);
    PlatePainter().Sprite(sx, sy, depth_, PlatePainter().Texture(kPlateShopSignFile), e.colour);
    // The sign is 204 by 30 pixels, centred on x_. The owner gets its screen rectangle on each
    // draw, so it follows the character.
    owner_->SetCaptionRect(gfx::RECT{sx, sy, sx + 204, sy + 30});
    PlatePainter().Label(x_, y_ - 15, depth_, e.colour, caption, kLabelOutline);
    // Trailing spaces are left out of the width used to place the keywords below.
    int visible = TextLength(caption);
    while (visible > 0 && caption[visible - 1] == ' ')
        --visible;
    for (const std::string& word : PlateWorld().CaptionKeywords()) {
        // An empty word would match at the start of any caption.
        if (word.empty())
            continue;
        // Finds the first occurrence only; a word repeated in the caption is coloured once.
        const char* at = std::strstr(caption, word.c_str());
        if (!at)
            continue;
        const int offset = static_cast<int>(at - caption);
        // Labels are placed by their middle, so this finds the middle of the word inside the
        // centred caption. With 20 visible characters and a 4-letter word at offset 5 it is x_ -
        // 60 + 12 + 30 = x_ - 18. The word is then painted in red over the same letters.
        const float kx = x_ - 3.0f * static_cast<float>(visible) +
                         3.0f * static_cast<float>(word.size()) + 6.0f * static_cast<float>(offset);
        PlatePainter().Label(kx, y_ - 15, depth_, kPlateRed, word.c_str(), 0);
    }
}

void PinoShowName::DrawBalloon(NamePlateElement& e) {
    if (e.id != PlateId::kBalloon)
        return;
    // Lifts the balloon 5 pixels, so with its height of 16 the next element starts 21 pixels
    // higher.
    y_ -= 5;
    e.colour = PlateWorld().ChatKindColour(fields_->balloonChatKind);
    // The slightly smaller depth puts the balloon's text just in front of the rest of the plate.
    PlatePainter().Label(x_, y_, depth_ - 0.000001f, e.colour, fields_->balloonText, 0xC0000);
}
