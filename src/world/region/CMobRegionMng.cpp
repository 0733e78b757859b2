/*
 * Loads a map's regions and a four-way bounds tree from a file, then answers which region covers a
 * point and what music, picture, gate or attributes it carries. A query first tests the root box,
 * then walks the tree to its leaves, whose ids lead to records in an id map; the covering region
 * of highest priority wins. Gate changes switch records in that map on and off, so they affect the
 * next query at once. The file has to be loaded before queries find anything, and loading again
 * discards the previous records and tree.
 */
#include "world/region/CMobRegionMng.h"

#include <cstring>
#include <strings.h>

#include "core/EngineContext.h"
#include "framework/Log.h"
#include "platform/gfx/Device.h"
#include "framework/ObjectList.h"
#include "net/GameEntryLinks.h"
#include "world/map/CMapMng.h"
#include "world/map/MapFile.h"
#include "world/map/MapNumbers.h"

using platform::gfx::D3DXMATRIX;
using platform::gfx::D3DXVECTOR3;

namespace {

RegionLink gDefaultLink;
RegionLink* gLink = nullptr;
RegionMusicLink gDefaultMusicLink;
RegionMusicLink* gMusicLink = nullptr;
// One point shared by the whole process: a search through any manager overwrites it.
D3DXVECTOR3 gLastPoint(0, 0, 0);

// Smallest bytes a region record takes: id, priority, attributes, kind, two name lengths,
// has-matrix and the box.
constexpr size_t kMinRegionBytes = 4 + 4 + 8 + 1 + 4 + 4 + 4 + 24;
// Six floats, the two corners that ReadNode reads for each node.
constexpr size_t kNodeBoxBytes = 24;

// An int32 length and that many bytes, keeping at most `kept`; a length of 0 or below reads
// nothing. False when the bytes run past the file.
bool ReadName(MapFileReader& file, std::string& out, size_t kept) {
    out.clear();
    int32_t length = 0;
    if (!file.Get(length))
        return false;
    if (length <= 0)
        return true;
    // Checked before the string is allocated, so a corrupt length cannot ask for a huge block.
    if (static_cast<size_t>(length) > file.Remaining())
        return false;
    std::string bytes(static_cast<size_t>(length), '\0');
    file.Read(bytes.data(), bytes.size());
    // The stored name has no terminator, but a zero byte inside ends it as text.
    bytes.resize(std::strlen(bytes.c_str()));
    // The cut comes after the full length has been read, so the reader stands at the next field
    // even if the name is shortened: a 40-byte name with 32 kept still moves it by 40.
    out = bytes.substr(0, kept);
    return true;
}

bool ReadFloats(MapFileReader& file, float* out, size_t n) {
    return file.Read(out, n * sizeof(float));
}

// Cuts the text to fit and terminates it: "abcdef" into 4 bytes gives "abc" and a zero. The test
// for size 0 also keeps size - 1 from wrapping round.
void CopyOut(char* buffer, size_t size, const std::string& text) {
    if (!buffer || size == 0)
        return;
    const size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

// The borders count as inside. Height is tested only on request, so without it a region reaches up
// and down without limit.
bool Contains(const RegionRecord& r, const D3DXVECTOR3& p, bool withY) {
    if (p.x < r.boxMin[0] || p.x > r.boxMax[0] || p.z < r.boxMin[2] || p.z > r.boxMax[2])
        return false;
    return !withY || (p.y >= r.boxMin[1] && p.y <= r.boxMax[1]);
}

// Bytes the tree below a node of `depth` needs at least, capped so that it cannot overflow.
uint64_t TreeBytes(int32_t depth, int32_t leafDepth) {
    // A leaf below the root adds 8 bytes for its id count and highest priority; a root leaf has
    // only its box. For a leaf depth of 1 each child needs 24 + 8 = 32, so the tree needs 24 + 4 *
    // 32 = 152 bytes.
    if (depth >= leafDepth)
        return kNodeBoxBytes + (depth > 0 ? 8 : 0);
    const uint64_t child = TreeBytes(depth + 1, leafDepth);
    return kNodeBoxBytes + 4 * child;
}

}  // namespace

// Falls back to the default object while no link is set, so callers need no null test. The link is
// held as a bare pointer and has to outlive its use; setting null brings the default back.
RegionLink& RegionHooks() { return gLink ? *gLink : gDefaultLink; }
RegionMusicLink& RegionMusicHooks() { return gMusicLink ? *gMusicLink : gDefaultMusicLink; }
void SetRegionMusicLink(RegionMusicLink* link) { gMusicLink = link; }
void SetRegionLink(RegionLink* link) { gLink = link; }
D3DXVECTOR3& LastRegionPoint() { return gLastPoint; }

CMobRegionMng::~CMobRegionMng() = default;

// Leaves gateModel_ alone, so a model chosen by SetGateModel survives a reload. Resetting
// musicResolved_ lets the tracks be added again for the new records.
void CMobRegionMng::Clear() {
    regions_.clear();
    regionMap_.clear();
    root_.reset();
    regionCount_ = 0;
    treeDepth_ = 0;
    musicResolved_ = false;
}

// Resets the manager and the playlist before looking at the file, so a null file still empties
// both. The regions come first and the tree after them; an error keeps what was complete by then.
void CMobRegionMng::Load(MapFileReader* file) {
    Clear();
    RegionMusicLink& hooks = RegionMusicHooks();
    if (hooks.MusicPlayerExists()) {
        hooks.ClearPlaylist();
        if (GetMapNumber() == region::kMusicMap) {
            if (hooks.MusicMode() < 50)
                hooks.SetMapMusic(region::kMusicMap);
            else
                hooks.OpenMusicPlayer();
            hooks.CloseMusicPlayer();
        }
    }
    if (!file)
        return;
    int32_t count = 0;
    if (!file->Get(count) || count < 1)
        return;
    // Tested before the reserve below, so a bad count cannot force a large allocation. A record
    // takes at least 53 bytes, so 10 regions need 530.
    if (!file->Holds(count, kMinRegionBytes)) {
        LogLine("region file: %d regions do not fit the file", count);
        return;
    }
    regions_.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        RegionRecord r;
        bool ok = file->Get(r.id) && file->Get(r.priority) && file->Read(r.attributes, 8) &&
                  file->Get(r.kind);
        // Only gate records store the keys and a model name, and they sit between the kind and the
        // picture name. A gate starts disabled and stays out of searches until OpenGate enables
        // it.
        if (ok && r.kind == region::kGateKind) {
            ok = file->Read(r.keys, sizeof(r.keys)) &&
                 ReadName(*file, r.gateModel, region::kGateModelBytes);
            r.enabled = 0;
        }
        // A region stores its upper corner first, while the tree nodes store the lower one first.
        // Swapping these reads would turn the box inside out and no point would match.
        ok = ok && ReadName(*file, r.pictureName, region::kNameBytes) &&
             ReadName(*file, r.musicName, region::kNameBytes) && file->Get(r.hasMatrix) &&
             ReadFloats(*file, r.boxMax, 3) && ReadFloats(*file, r.boxMin, 3);
        if (ok && r.hasMatrix == 1)
            ok = ReadFloats(*file, &r.matrix._11, 16);
        // The regions before the broken one stay available by id, but without a tree the point
        // queries find nothing.
        if (!ok) {
            LogLine("region file: region %d runs past the file", i);
            regionCount_ = static_cast<int32_t>(regions_.size());
            return;
        }
        if (r.hasMatrix != 1)
            platform::gfx::D3DXMatrixIdentity(&r.matrix);
        // Of two equal ids the map keeps the first; the second is only in the array.
        regionMap_.emplace(r.id, r);
        // The array and the map hold separate copies. Gates change only the map's copy, so enabled
        // in the array does not follow them.
        regions_.push_back(r);
    }
    regionCount_ = count;

    int32_t depth = 0;
    if (!file->Get(depth))
        return;
    // The depth limit is tested first, which keeps TreeBytes from recursing deeply on a corrupt
    // value.
    if (depth > region::kMaxTreeDepth ||
        (depth > 0 && TreeBytes(0, depth) > file->Remaining())) {
        LogLine("region file: a tree of depth %d does not fit the file", depth);
        return;
    }
    // Has to be set before ReadNode, which compares each node's depth with it to tell inner nodes
    // from leaves.
    treeDepth_ = depth;
    auto root = std::make_unique<RegionBoundsNode>();
    if (!ReadNode(*file, *root)) {
        LogLine("region file: the bounds tree runs past the file");
        return;
    }
    // The tree is installed only when it was read whole, so a search never meets a half-built one.
    root_ = std::move(root);
}

// Reads a node's box and then, depth first, the whole subtree of each child before its next
// sibling. The file has no leaf flag: a node is a leaf when its depth reaches treeDepth_.
bool CMobRegionMng::ReadNode(MapFileReader& file, RegionBoundsNode& node) {
    if (!ReadFloats(file, node.boxMin, 3) || !ReadFloats(file, node.boxMax, 3))
        return false;
    if (node.depth < treeDepth_) {
        for (auto& child : node.children) {
            child = std::make_unique<RegionBoundsNode>();
            // A plain back pointer. It stays valid when Load moves the root, since that hands over
            // the pointer and not the node.
            child->parent = &node;
            child->depth = node.depth + 1;
            if (!ReadNode(file, *child))
                return false;
        }
        return true;
    }
    node.isLeaf = 1;
    if (node.depth == 0)
        return true;  // a root leaf has nothing after its box
    int32_t n = 0;
    // The count is checked against the file before it sizes the id list below.
    if (!file.Get(n) || !file.Get(node.maxPriority) || !file.Holds(n, 4))
        return false;
    node.regionIds.resize(static_cast<size_t>(n));
    return file.Read(node.regionIds.data(), node.regionIds.size() * 4);
}

// Visits every child whose box holds the point. The search state is shared between the branches,
// so a hit in one leaf raises the bar for the leaves after it.
void CMobRegionMng::SearchNode(RegionBoundsNode& node, Search& s) {
    if (!node.isLeaf) {
        for (auto& child : node.children)
            if (child && child->ContainsXZ(s.point))
                SearchNode(*child, s);
        return;
    }
    // Skips the leaf when nothing in it can reach the best priority so far. An equal one is still
    // searched, in line with the test on single regions.
    if (node.maxPriority < s.best)
        return;
    for (int32_t id : node.regionIds) {
        auto it = regionMap_.find(id);
        if (it == regionMap_.end())
            continue;
        RegionRecord& r = it->second;
        // An equal priority passes and replaces the earlier hit: with 5 already held, a region of
        // 3 is skipped and a later one of 5 takes over.
        if (!r.enabled || r.priority < s.best)
            continue;
        // A gate query needs byte 6 or byte 7 to be set; one of them is enough.
        if (s.query == Query::kGate && r.attributes[6] == 0 && r.attributes[7] == 0)
            continue;
        D3DXVECTOR3 p = s.point;
        // Moves the point into the space of the region's box. It starts from s.point for each
        // region, so one region's matrix does not affect the next.
        if (r.hasMatrix == 1)
            platform::gfx::D3DXVec3TransformCoord(&p, &s.point, &r.matrix);
        if (!Contains(r, p, s.inBox))
            continue;
        s.best = r.priority;
        s.hit = &r;
        // An info query records the point only for regions with a music or picture name; the other
        // queries record it on each hit, even one that a later region replaces.
        if (s.query != Query::kInfo || !r.musicName.empty() || !r.pictureName.empty())
            LastRegionPoint() = s.point;
    }
}

// Expects root_ to be set; the callers test it first. The result points into regionMap_ and is
// valid until the next Clear or Load.
RegionRecord* CMobRegionMng::Find(const D3DXVECTOR3& p, Query query, bool inBox) {
    Search s{query, inBox, p};
    SearchNode(*root_, s);
    return s.hit;
}

// Returns 1 for a music name, 2 for a picture name and 3 for both. A region with neither also
// returns 0, but then id holds its number and not -1. On a miss the text buffers are left as they
// were.
int CMobRegionMng::GetRegionInfo(float x, float y, float z, int32_t* id, char* music,
                                 size_t musicSize, char* picture, size_t pictureSize) {
    if (id)
        *id = -1;
    const D3DXVECTOR3 p(x, y, z);
    if (!root_ || !root_->ContainsXZ(p))
        return 0;
    RegionRecord* r = Find(p, Query::kInfo, false);
    if (!r)
        return 0;
    if (id)
        *id = r->id;
    CopyOut(music, musicSize, r->musicName);
    CopyOut(picture, pictureSize, r->pictureName);
    return (r->musicName.empty() ? 0 : 1) | (r->pictureName.empty() ? 0 : 2);
}

// Returns 2 for a region of the gate kind, 1 for another kind that has byte 6 or 7 set, and 0 with
// a zero word if there is none.
int CMobRegionMng::GetGateAt(float x, float y, float z, uint16_t* word) {
    if (word)
        *word = 0;
    const D3DXVECTOR3 p(x, y, z);
    if (!root_ || !root_->ContainsXZ(p))
        return 0;
    RegionRecord* r = Find(p, Query::kGate, false);
    if (!r)
        return 0;
    if (word)
        *word = r->GateWord();
    return r->kind == region::kGateKind ? 2 : 1;
}

uint64_t CMobRegionMng::MapAttribute(uint64_t mask, const uint8_t (&a)[8]) {
    // Each mask starts at its own row; a value its row does not list goes on down the chain.
    struct Row {
        uint64_t mask;
        int byte;
    };
    static constexpr Row kRows[] = {{0xF00000000ull, 0}, {0xF00, 1}, {0x0F, 2},
                                    {0xF000, 3},         {0xF0, 4},  {0xF000000000ull, 5}};
    // Only the six exact masks are known; a combination of them finds no row and gives 0.
    int start = -1;
    for (int i = 0; i < 6; ++i)
        if (kRows[i].mask == mask)
            start = i;
    if (start < 0)
        return 0;
    // The byte is chosen by the starting row and kept while falling through. With mask 0xF00 and
    // value 5, row 1 has no answer and row 2 gives kValues[5], 0xFF00000000000000.
    const uint8_t v = a[kRows[start].byte];
    for (int row = start; row < 6; ++row) {
        switch (row) {
        case 0:
            if (v <= 1)
                return v ? 0x100000000ull : 0;
            break;
        case 1:
            if (v <= 1)
                return v ? 0 : 0x100;
            break;
        case 2: {
            static constexpr uint64_t kValues[8] = {
                1, 0, 2, 3, 0xFF00000000000001ull, 0xFF00000000000000ull,
                0xFF00000000000002ull, 0xFF00000000000003ull};
            if (v < 8)
                return kValues[v];
            break;
        }
        case 3:
            if (v <= 1)
                return v ? 0x1000 : 0;
            break;
        case 4:
            if (v <= 1)
                return v ? 0 : 0x10;
            break;
        default:
            // The last row takes any value: mask 0xF000 with value 5 passes rows 3 and 4 and ends
            // as 0x5000000000.
            return static_cast<uint64_t>(v) << 36;
        }
    }
    return 0;
}

int CMobRegionMng::Attributes(float x, float y, float z, uint64_t mask, uint64_t* out,
                              bool inBox) {
    const D3DXVECTOR3 p(x, y, z);
    if (!root_ || !root_->ContainsXZ(p) ||
        (inBox && (y < root_->boxMin[1] || y > root_->boxMax[1])))
        return 0;
    // Stands in when no region covers the point. Zero bytes do not always map to zero: mask 0x0F
    // gives 1, 0xF0 gives 0x10 and 0xF00 gives 0x100. Outside the root box out is not written at
    // all.
    static constexpr uint8_t kNone[8] = {};
    RegionRecord* r = Find(p, Query::kAttributes, inBox);
    if (out)
        *out = MapAttribute(mask, r ? r->attributes : kNone);
    return r ? 1 : 0;
}

int CMobRegionMng::GetRegionAttributes(float x, float y, float z, int32_t maskLow,
                                       int32_t maskHigh, uint64_t* out) {
    // The low half goes through uint32_t first, because a negative value would otherwise spread
    // its sign over the high half: -1 must become 0xFFFFFFFF and not 64 set bits.
    const uint64_t mask = static_cast<uint32_t>(maskLow) |
                          (static_cast<uint64_t>(static_cast<uint32_t>(maskHigh)) << 32);
    return Attributes(x, y, z, mask, out, false);
}

int CMobRegionMng::GetRegionAttributesInBox(float x, float y, float z, int32_t maskLow,
                                            int32_t maskHigh, uint64_t* out) {
    const uint64_t mask = static_cast<uint32_t>(maskLow) |
                          (static_cast<uint64_t>(static_cast<uint32_t>(maskHigh)) << 32);
    return Attributes(x, y, z, mask, out, true);
}

// Returns the byte itself, so 0 means either a zero byte or no region. With a bad index or a point
// outside the root box, out stays unwritten.
int CMobRegionMng::AttributeByte(float x, float y, float z, int index, uint8_t* out,
                                 bool inBox) {
    if (index < 0 || index >= 8)
        return 0;
    const D3DXVECTOR3 p(x, y, z);
    if (!root_ || !root_->ContainsXZ(p) ||
        (inBox && (y < root_->boxMin[1] || y > root_->boxMax[1])))
        return 0;
    RegionRecord* r = Find(p, Query::kAttributes, inBox);
    const uint8_t v = r ? r->attributes[index] : 0;
    if (out)
        *out = v;
    return v;
}

int CMobRegionMng::GetRegionAttributeByte(float x, float y, float z, int index, uint8_t* out) {
    return AttributeByte(x, y, z, index, out, false);
}

int CMobRegionMng::GetRegionAttributeByteInBox(float x, float y, float z, int index,
                                               uint8_t* out) {
    return AttributeByte(x, y, z, index, out, true);
}

void CMobRegionMng::ResolveRegionMusic() {
    RegionMusicLink& hooks = RegionMusicHooks();
    // Once per load: every call used to append all tracks again.
    if (musicResolved_ || !hooks.MusicPlayerExists())
        return;
    // Set only once a player exists, so a call that came too early can be repeated later.
    musicResolved_ = true;
    for (RegionRecord& r : regions_) {
        if (r.musicName.empty())
            continue;
        r.musicTrack = hooks.AddTrack(r.musicName);
        // GetRegionMusic reads the map's copy, so the track has to be stored there as well as in
        // the array.
        if (RegionRecord* m = FindRegion(r.id))
            m->musicTrack = r.musicTrack;
    }
}

int32_t CMobRegionMng::GetRegionMusic(int32_t id) const {
    auto it = regionMap_.find(id);
    return it == regionMap_.end() ? -1 : it->second.musicTrack;
}

RegionRecord* CMobRegionMng::FindRegion(int32_t id) {
    auto it = regionMap_.find(id);
    return it == regionMap_.end() ? nullptr : &it->second;
}

// Side 1 picks the mzo models and side 2 the mzc models, with the state as the number. Any other
// pair leaves the name empty.
void CMobRegionMng::SetGateModel(int side, int state) {
    const char* name = "";
    if (side == 1 && state == 1)
        name = "mzo1.AMD";
    else if (side == 1 && state == 2)
        name = "mzo2.AMD";
    else if (side == 2 && state == 1)
        name = "mzc1.AMD";
    else if (side == 2 && state == 2)
        name = "mzc2.AMD";
    gateModel_ = name;
}

// With remember set to 1 the gate is first stored in the map manager, and the work ends there if
// it belongs to another map. Otherwise the regions are changed without comparing the map.
void CMobRegionMng::OpenGate(int32_t map, int32_t k1, int32_t k2, int32_t k3, int32_t k4,
                             int32_t sideMatch, int remember) {
    if (remember == 1) {
        if (auto* mng = static_cast<CMapMng*>(FindFirstObjectOfClass(ObjectClassId::kMapManager)))
            mng->AddGate(map, region::kGateKind, k1, k2, k3, k4, gateModel_, sideMatch);
        if (map != GetMapNumber())
            return;
    }
    RegionLink& hooks = RegionHooks();
    for (auto& [id, r] : regionMap_) {
        // Opening matches the first two keys, while CloseGate matches the last two.
        if (r.kind != region::kGateKind || r.keys[0] != k1 || r.keys[1] != k2)
            continue;
        r.enabled = 1;
        if (r.attributes[6] == 0 || r.attributes[7] == 0)
            continue;
        // A region with bytes 6 and 7 both set stays open only if the side matches and its model
        // equals the chosen one, ignoring case; otherwise it is disabled again. Regions lacking
        // either byte have already been left enabled above.
        if (sideMatch == 1 && strcasecmp(r.gateModel.c_str(), gateModel_.c_str()) == 0) {
            if (hooks.HasGateEffects()) {
                const D3DXVECTOR3 centre((r.boxMin[0] + r.boxMax[0]) / 2,
                                         (r.boxMin[1] + r.boxMax[1]) / 2,
                                         (r.boxMin[2] + r.boxMax[2]) / 2);
                const int32_t keys[4] = {k1, k2, k3, k4};
                hooks.ShowGateEffect(map, r.gateModel, centre, keys);
            }
        } else {
            r.enabled = 0;
        }
    }
}

// The stored gate is removed whatever map it is on, so it does not come back later; the loaded
// regions change only for the current map.
void CMobRegionMng::CloseGate(int32_t map, int32_t k1, int32_t k2, int32_t k3, int32_t k4) {
    if (auto* mng = static_cast<CMapMng*>(FindFirstObjectOfClass(ObjectClassId::kMapManager)))
        mng->RemoveGate(map, region::kGateKind, k1, k2, k3, k4);
    if (map != GetMapNumber())
        return;
    for (auto& [id, r] : regionMap_) {
        if (r.kind != region::kGateKind || r.keys[2] != k3 || r.keys[3] != k4)
            continue;
        r.enabled = 0;
        if (r.attributes[6] != 0 && r.attributes[7] != 0) {
            const int32_t keys[4] = {k1, k2, k3, k4};
            RegionHooks().RemoveGateEffect(r.gateModel, keys);
        }
    }
}

// The meaning of a and b depends on the operation: a is the map when adding or removing, but a and
// b are side and state when marking. keys must hold four values.
void CMobRegionMng::ApplyWarArea(int op, int32_t a, int32_t b, const int16_t* keys, int own) {
    if (!keys)
        return;
    switch (op) {
        case kWarAreaRemove:
            CloseGate(a, keys[0], keys[1], keys[2], keys[3]);
            break;
        case kWarAreaAdd:
            OpenGate(a, keys[0], keys[1], keys[2], keys[3], own, 1);
            break;
        case kWarAreaMarkOwn:
            SetGateModel(a, b);
            break;
        case kWarAreaClearOwn:
            gateModel_.clear();
            break;
        default:
            break;
    }
}

int CMobRegionMng::CountGateRegions(int32_t, int32_t, int32_t k1, int32_t k2, int32_t k3,
                                    int32_t k4) const {
    int n = 0;
    for (const auto& [id, r] : regionMap_)
        if (r.kind == region::kGateKind && r.keys[0] == k1 && r.keys[1] == k2 &&
            r.keys[2] == k3 && r.keys[3] == k4)
            ++n;
    return n;
}

namespace {

struct RegionLineVertex {
    float x, y, z;
    platform::gfx::D3DCOLOR colour;
};

// The 12 edges of a box as a line list.
void AddBoxLines(std::vector<RegionLineVertex>& out, const float (&lo)[3], const float (&hi)[3],
                 platform::gfx::D3DCOLOR colour) {
    // Each bit of the number picks the upper bound on one axis, x, y and z in turn: corner 5 is
    // upper x, lower y, upper z.
    auto corner = [&](int i) {
        return RegionLineVertex{(i & 1) ? hi[0] : lo[0], (i & 2) ? hi[1] : lo[1],
                                (i & 4) ? hi[2] : lo[2], colour};
    };
    // Going only from a clear bit to a set one yields each edge once: 8 corners with 3 edges each,
    // halved, make 12 lines or 24 vertices.
    for (int i = 0; i < 8; ++i)
        for (int bit = 1; bit < 8; bit <<= 1)
            if (!(i & bit)) {
                out.push_back(corner(i));
                out.push_back(corner(i | bit));
            }
}

void DrawLines(platform::gfx::IDirect3DDevice9* device,
               const std::vector<RegionLineVertex>& lines) {
    if (lines.size() >= 2)
        device->DrawPrimitiveUP(platform::gfx::D3DPT_LINELIST,
                                platform::gfx::UINT(lines.size() / 2), lines.data(),
                                sizeof(RegionLineVertex));
}

}  // namespace

void CMobRegionMng::DrawRegionBoxes() {
    namespace gfx = platform::gfx;
    gfx::IDirect3DDevice9* device = rozu::EngineDevice();
    if (!device)
        return;
    device->SetRenderState(gfx::D3DRS_FILLMODE, gfx::D3DFILL_WIREFRAME);
    device->SetVertexShader(nullptr);
    device->SetRenderState(gfx::D3DRS_LIGHTING, 0);
    device->SetRenderState(gfx::D3DRS_SPECULARENABLE, 0);
    device->SetRenderState(gfx::D3DRS_FOGENABLE, 0);
    device->SetRenderState(gfx::D3DRS_AMBIENT, 0xFFFFFFFF);
    device->SetTexture(0, nullptr);
    device->SetFVF(gfx::D3DFVF_XYZ | gfx::D3DFVF_DIFFUSE);
    // Each region is drawn by itself because it has its own world transform. Disabled gates are
    // drawn too, as enabled is not tested.
    for (const RegionRecord& r : regions_) {
        gfx::D3DXMATRIX world;
        if (r.hasMatrix == 1)
            world = r.matrix;
        else
            gfx::D3DXMatrixIdentity(&world);
        device->SetTransform(gfx::D3DTS_WORLD, reinterpret_cast<const gfx::D3DMATRIX*>(&world));
        std::vector<RegionLineVertex> lines;
        AddBoxLines(lines, r.boxMin, r.boxMax, 0xFF0000FF);
        DrawLines(device, lines);
    }
    device->SetRenderState(gfx::D3DRS_FILLMODE, gfx::D3DFILL_SOLID);
}

// Walks down to the leaves and draws only those that list at least one region with a matrix.
void CMobRegionMng::DrawLeafBoxes(const RegionBoundsNode* node) {
    if (!node)
        return;
    platform::gfx::IDirect3DDevice9* device = rozu::EngineDevice();
    if (!device)
        return;
    if (!node->isLeaf) {
        for (const auto& child : node->children)
            DrawLeafBoxes(child.get());
        return;
    }
    bool withMatrix = false;
    for (int32_t id : node->regionIds) {
        const RegionRecord* r = FindRegion(id);
        withMatrix = withMatrix || (r && r->hasMatrix == 1);
    }
    if (!withMatrix)
        return;
    // The outline takes x and z from the leaf but a fixed height range, so the boxes lie in one
    // flat layer whatever the node's own height.
    const float lo[3] = {node->boxMin[0], -390.0f, node->boxMin[2]};
    const float hi[3] = {node->boxMax[0], -310.0f, node->boxMax[2]};
    std::vector<RegionLineVertex> lines;
    AddBoxLines(lines, lo, hi, 0xFFFAFA00);
    DrawLines(device, lines);
}

uint64_t CMobRegionMng::AttributesAt(const D3DXVECTOR3& point, uint64_t kindMask) {
    // The zero is the answer for points outside the root box, where the call below leaves out
    // untouched.
    uint64_t out = 0;
    GetRegionAttributes(point.x, point.y, point.z, static_cast<int32_t>(kindMask & 0xFFFFFFFFu),
                        static_cast<int32_t>(kindMask >> 32), &out);
    return out;
}

uint64_t CMobRegionMng::AttributesInBoxAt(const D3DXVECTOR3& point, uint64_t kindMask) {
    uint64_t out = 0;
    GetRegionAttributesInBox(point.x, point.y, point.z,
                             static_cast<int32_t>(kindMask & 0xFFFFFFFFu),
                             static_cast<int32_t>(kindMask >> 32), &out);
    return out;
}

int CMobRegionMng::GateRegionAt(const D3DXVECTOR3& point, uint16_t& word) {
    return GetGateAt(point.x, point.y, point.z, &word);
}
