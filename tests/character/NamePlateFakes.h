/*
 * Stands in for the three sides that a name plate talks to, so its drawing can be checked without
 * a device or a game world. A PlateScope installs the world and the painter; the plate code then
 * reads the fields of a FakeOwner, asks the FakeWorld and draws through the RecordingPainter.
 * Tests set public members beforehand and read the recorded calls afterwards. Texture handles are
 * numbers and not real objects, so nothing may dereference them.
 */
#pragma once
// A plate owner, world and painter for the name-plate tests: the owner's fields are set
// directly, the world answers from its members, and the painter records every label and sprite
// (textures are fake handles that name their path).
#include <map>
#include <string>
#include <vector>

#include "character/Byulho.h"
#include "character/PinoShowName.h"

namespace platetest {

// One recorded call. Sprites have no flags of their own and store 0 there.
struct Drawn {
    char kind;         // 'L' label, 'S' sprite
    std::string what;  // the label's text or the sprite's texture path
    uint32_t colour;
    uint32_t flags;
    float x, y, depth;
};

class RecordingPainter : public NamePlatePainter {
public:
    void Label(float x, float y, float depth, uint32_t colour, const char* text,
               uint32_t flags) override {
        // A null text is recorded as an empty label, so the call still counts.
        drawn.push_back({'L', text ? text : "", colour, flags, x, y, depth});
    }
    void Sprite(int x, int y, float depth, rozu::cTexture* texture, uint32_t colour) override {
        // Drawing with a null texture leaves no record, so a path listed as missing never shows up
        // as a sprite.
        if (!texture)
            return;
        // Undoes the numbering of Texture: handle 1 is paths[0]. Only handles given out by this
        // same painter may come in, as the index is not checked.
        const size_t i = reinterpret_cast<uintptr_t>(texture) - 1;
        drawn.push_back({'S', paths[i], colour, 0, float(x), float(y), depth});
    }
    rozu::cTexture* Texture(const char* path) override {
        // Only the key counts, so an entry set to false is missing too.
        if (missing.count(path))
            return nullptr;
        // The same path gets the same handle each time. Handles start at 1 because 0 would be a
        // null pointer.
        for (size_t i = 0; i < paths.size(); ++i)
            if (paths[i] == path)
                return reinterpret_cast<rozu::cTexture*>(i + 1);
        paths.emplace_back(path);
        return reinterpret_cast<rozu::cTexture*>(paths.size());
    }
    void Begin() override {}
    void End() override {}

    // The pointers lead into drawn and become invalid when another call is recorded.
    std::vector<const Drawn*> Labels() const {
        std::vector<const Drawn*> out;
        for (const Drawn& d : drawn)
            if (d.kind == 'L')
                out.push_back(&d);
        return out;
    }
    // Returns the first match in drawing order, label or sprite alike, or null if there is none.
    const Drawn* Find(const std::string& what) const {
        for (const Drawn& d : drawn)
            if (d.what == what)
                return &d;
        return nullptr;
    }

    std::vector<Drawn> drawn;
    std::vector<std::string> paths;
    std::map<std::string, bool> missing;
};

class FakeWorld : public NamePlateWorld {
public:
    int32_t MapNumber() override { return map; }
    int32_t ZoneMapNumber() override { return zone; }
    int32_t MapMode() override { return mode; }
    LocalPlateView LocalPlayer() override { return local; }
    bool PartyPresent() override { return party; }
    // Being a key is enough; the stored bool is not looked at.
    bool IsPartyMember(uint32_t id) override { return members.count(id) != 0; }
    const char* Text(uint32_t n) override {
        // Kept in the map so that the returned pointer outlives the call; map entries do not move
        // when others are added.
        texts[n] = "T" + std::to_string(n);
        return texts[n].c_str();
    }
    // Opaque, with the kind in the low bits: kind 2 gives 0xFF000002, so a test can tell from the
    // colour which kind was asked for.
    uint32_t ChatKindColour(int32_t kind) override { return 0xFF000000u | uint32_t(kind); }
    std::vector<std::string> CaptionKeywords() override { return keywords; }
    bool FindCharacter(const char* name, float* x, float* z) override {
        auto it = others.find(name);
        // For an unknown name x and z stay unwritten.
        if (it == others.end())
            return false;
        *x = it->second.first, *z = it->second.second;
        return true;
    }
    bool ShowNames() override { return true; }

    int32_t map = 101, zone = 101, mode = 0;
    LocalPlateView local;
    bool party = false;
    std::map<uint32_t, bool> members;
    std::map<uint32_t, std::string> texts;
    std::vector<std::string> keywords;
    std::map<std::string, std::pair<float, float>> others;
};

class FakeOwner : public NamePlateOwner {
public:
    FakeOwner() {
        f.name = "Hero";
        f.objectId = 5;
        f.titles = titles;
    }
    const NamePlateFields& PlateFields() override {
        // Set again on each call, so the titles stay linked even after a test has replaced f as a
        // whole.
        f.titles = titles;
        return f;
    }
    bool PlateAnchor(float out[3]) override {
        out[0] = anchor[0], out[1] = anchor[1], out[2] = anchor[2];
        return true;
    }
    // Only the place of the row is kept; the depth is dropped.
    void DrawDebuffRow(float x, float y, float) override { debuffRows.push_back({x, y}); }
    void DrawItemBuffRow(float x, float y, float) override { buffRows.push_back({x, y}); }
    void RequestPlateGuildMark(int32_t guild, int32_t mark) override {
        markRequests.push_back({guild, mark});
    }
    void SetCaptionRect(const platform::gfx::RECT& r) override { captionRect = r; }

    NamePlateFields f;
    Byulho titles[3];
    float anchor[3] = {400, 300, 0.5f};
    std::vector<std::pair<float, float>> debuffRows, buffRows;
    std::vector<std::pair<int32_t, int32_t>> markRequests;
    platform::gfx::RECT captionRect{0, 0, 0, 0};
};

// Installs the fakes for the test's lifetime.
struct PlateScope {
    // The members are built before this body runs and destroyed after the destructor's, so the
    // installed pointers lead to live objects. Scopes must not be nested: the inner one leaves
    // null behind, not the outer fakes.
    PlateScope() {
        SetPlateWorld(&world);
        SetPlatePainter(&painter);
    }
    ~PlateScope() {
        SetPlateWorld(nullptr);
        SetPlatePainter(nullptr);
    }
    FakeWorld world;
    RecordingPainter painter;
};

}  // namespace platetest
