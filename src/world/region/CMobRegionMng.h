#pragma once
// The region manager of a loaded map: the map's "_REG.TOM" boxes (optionally turned by a
// matrix), indexed in a tree of boxes, answering which region's music, picture, attributes and
// gate word apply at a point. Regions of kind 1 are gates the server opens and closes; they
// take part in queries only while open. The terrain owns one per in-game map and asks it
// through TerrainRegions.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/d3dx/D3DXMath.h"
#include "world/terrain/TerrainNeighbours.h"

class MapFileReader;

namespace region {
constexpr size_t kNameBytes = 127;       // music and picture names keep this many bytes
constexpr size_t kGateModelBytes = 63;   // the gate model name keeps this many
constexpr int kMaxTreeDepth = 12;        // deeper trees are refused (4^D nodes)
constexpr uint8_t kGateKind = 1;
constexpr int32_t kMusicMap = 6001;      // the map that takes its own music at load
}  // namespace region

struct RegionRecord {
    int32_t hasMatrix = 0;
    uint8_t attributes[8] = {};
    int32_t id = 0;
    int32_t priority = 0;
    std::string musicName;
    std::string pictureName;
    int32_t musicTrack = -1;
    uint8_t kind = 0;
    int32_t keys[4] = {};
    std::string gateModel;
    uint8_t enabled = 1;
    float boxMax[3] = {};
    float boxMin[3] = {};
    platform::gfx::D3DXMATRIX matrix;

    uint16_t GateWord() const {
        return static_cast<uint16_t>(attributes[6] * 256 + attributes[7]);
    }
};

struct RegionBoundsNode {
    int32_t isLeaf = 0;
    int32_t depth = 0;
    int32_t maxPriority = 0;
    std::vector<int32_t> regionIds;
    float boxMin[3] = {};
    float boxMax[3] = {};
    std::unique_ptr<RegionBoundsNode> children[4];
    RegionBoundsNode* parent = nullptr;

    bool ContainsXZ(const platform::gfx::D3DXVECTOR3& p) const {
        return p.x >= boxMin[0] && p.x <= boxMax[0] && p.z >= boxMin[2] && p.z <= boxMax[2];
    }
};

// What the regions ask of the music player. The defaults do nothing: no music player.
class RegionMusicLink {
public:
    virtual ~RegionMusicLink() = default;
    virtual bool MusicPlayerExists() { return false; }
    virtual void ClearPlaylist() {}
    // Below 50: game music (the map's own list).
    virtual int MusicMode() { return 0; }
    virtual void SetMapMusic(int32_t /*map*/) {}
    virtual void OpenMusicPlayer() {}
    virtual void CloseMusicPlayer() {}
    // Appends the music file to the playlist; the new track's index (-1: none added).
    virtual int32_t AddTrack(const std::string& /*name*/) { return -1; }
};
RegionMusicLink& RegionMusicHooks();
void SetRegionMusicLink(RegionMusicLink* link);  // null: back to the defaults

// What the regions ask of the gate effects. The defaults do nothing: no gate-effect object.
class RegionLink {
public:
    virtual ~RegionLink() = default;
    // owner: subsystem 10, gate effects
    virtual bool HasGateEffects() { return false; }
    virtual void ShowGateEffect(int32_t /*map*/, const std::string& /*model*/,
                                const platform::gfx::D3DXVECTOR3& /*centre*/,
                                const int32_t (&/*keys*/)[4]) {}
    virtual void RemoveGateEffect(const std::string& /*model*/, const int32_t (&/*keys*/)[4]) {}
    virtual void RemoveAllGateEffects() {}
};
RegionLink& RegionHooks();
void SetRegionLink(RegionLink* link);  // null: back to the defaults

// The untransformed point of the last region hit (the terrain's position report sends it).
platform::gfx::D3DXVECTOR3& LastRegionPoint();

class CMobRegionMng : public TerrainRegions {
public:
    CMobRegionMng() = default;
    ~CMobRegionMng() override;

    // Reads a "_REG.TOM" file (null: none); what does not fit the bytes left ends the reading
    // with the regions read so far and no tree.
    void Load(MapFileReader* file);

    int GetRegionInfo(float x, float y, float z, int32_t* id, char* music, size_t musicSize,
                      char* picture, size_t pictureSize);
    int GetGateAt(float x, float y, float z, uint16_t* word);
    int GetRegionAttributes(float x, float y, float z, int32_t maskLow, int32_t maskHigh,
                            uint64_t* out);
    int GetRegionAttributesInBox(float x, float y, float z, int32_t maskLow, int32_t maskHigh,
                                 uint64_t* out);
    int GetRegionAttributeByte(float x, float y, float z, int index, uint8_t* out);
    int GetRegionAttributeByteInBox(float x, float y, float z, int index, uint8_t* out);
    // Adds every region's music to the player's playlist once per load.
    void ResolveRegionMusic();
    int32_t GetRegionMusic(int32_t id) const;

    void SetGateModel(int side, int state);
    void OpenGate(int32_t map, int32_t k1, int32_t k2, int32_t k3, int32_t k4, int32_t sideMatch,
                  int remember);
    void CloseGate(int32_t map, int32_t k1, int32_t k2, int32_t k3, int32_t k4);
    int CountGateRegions(int32_t, int32_t, int32_t k1, int32_t k2, int32_t k3, int32_t k4) const;
    // One step of a war-area message (5653, `WarAreaOp`) on these gates: op 0 closes map a's
    // gates, 1 opens them with the side match `own` (kept for the map), 2 sets the gate model of
    // side a and state b, 3 clears it. keys: the message's four gate keys.
    void ApplyWarArea(int op, int32_t a, int32_t b, const int16_t* keys, int own);
    // Debug drawing: every region's box as white-lit wireframe lines, and the outline of every
    // leaf that holds a region with a matrix (from the given node down).
    void DrawRegionBoxes();
    void DrawLeafBoxes(const RegionBoundsNode* node);

    // The value of an attribute byte under a mask (the chain of the mask table).
    static uint64_t MapAttribute(uint64_t mask, const uint8_t (&attributes)[8]);

    // TerrainRegions
    uint64_t AttributesAt(const platform::gfx::D3DXVECTOR3& point, uint64_t kindMask) override;
    uint64_t AttributesInBoxAt(const platform::gfx::D3DXVECTOR3& point,
                               uint64_t kindMask) override;
    int GateRegionAt(const platform::gfx::D3DXVECTOR3& point, uint16_t& word) override;
    platform::gfx::D3DXVECTOR3 LastQueryPoint() const override { return LastRegionPoint(); }
    void DrawDebug() override { DrawRegionBoxes(); }

    const std::vector<RegionRecord>& Regions() const { return regions_; }
    int32_t RegionCount() const { return regionCount_; }
    int32_t TreeDepth() const { return treeDepth_; }
    const RegionBoundsNode* Root() const { return root_.get(); }
    RegionRecord* FindRegion(int32_t id);
    const std::string& GateModel() const { return gateModel_; }
    void SetGateModelName(const std::string& name) {
        gateModel_ = name.substr(0, region::kGateModelBytes);
    }

private:
    enum class Query { kInfo, kGate, kAttributes };
    struct Search {
        Query query;
        bool inBox;
        platform::gfx::D3DXVECTOR3 point;
        RegionRecord* hit = nullptr;
        int32_t best = 0;
    };
    void Clear();
    bool ReadNode(MapFileReader& file, RegionBoundsNode& node);
    void SearchNode(RegionBoundsNode& node, Search& s);
    RegionRecord* Find(const platform::gfx::D3DXVECTOR3& p, Query query, bool inBox);
    int Attributes(float x, float y, float z, uint64_t mask, uint64_t* out, bool inBox);
    int AttributeByte(float x, float y, float z, int index, uint8_t* out, bool inBox);

    std::vector<RegionRecord> regions_;
    int32_t regionCount_ = 0;
    int32_t treeDepth_ = 0;
    std::map<int32_t, RegionRecord> regionMap_;
    std::unique_ptr<RegionBoundsNode> root_;
    std::string gateModel_;
    bool musicResolved_ = false;
};
