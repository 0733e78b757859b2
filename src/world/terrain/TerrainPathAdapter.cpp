// The map's path graph (CPathFinding) as the terrain's queries see it.
#include <deque>

#include "world/path/CPathFinding.h"
#include "world/terrain/CTerrain.h"
#include "world/terrain/TerrainPathSteps.h"

namespace {

// Owns the graph and translates the terrain's queries into its calls. The terrain sees only
// OutlineCrossing objects, so each one handed out sits in a Record beside the set and link it came
// from; later calls use that pairing to mark the set as crossed or to find the edge again.
class PathGraphAdapter final : public TerrainPathGraph {
public:
    explicit PathGraphAdapter(std::unique_ptr<CPathFinding> g) : graph_(std::move(g)) {}

    bool TestStep(const Vec3& from, const Vec3& to, int32_t* mask) override {
        // Without a mask the step is tested on the ground layer. The work is done on a copy, so a
        // refused step leaves the caller's mask as it was.
        int32_t m = mask ? *mask : kGroundLayer;
        // A stop line refuses the step; a layer line switches the walking layer.
        if (!graph_->CrossLayerLines(from, to, m))
            return false;
        // Tested with the mask as the layer lines left it, so a step that switches layer is judged
        // by the sets of the layer it arrives on.
        if (graph_->TestPovSet(to, m) == 1)
            return false;
        if (mask)
            *mask = m;
        return true;
    }
    // Undoes the crossed marks on the recorded sets and then drops the records. Crossings returned
    // earlier are dangling after this, so callers must not keep them from one clip to the next.
    void ResetSearchMarks() override {
        graph_->ResetSearchMarks();
        for (Record& r : records_)
            if (r.set)
                r.set->crossed = 0;
        records_.clear();
    }
    // To step past a crossing, the caller sets visited on the returned object and calls again; the
    // flag is copied to the set here, and the set stays marked until ResetSearchMarks.
    OutlineCrossing* FindFirstCrossing(const Vec3& from, const Vec3& to, int32_t mask,
                                       int /*flag*/) override {
        // The records the caller marked visited are skipped by the graph's search.
        for (Record& r : records_)
            if (r.set && r.crossing.visited)
                r.set->crossed = 1;
        PathPoint farEnd, origin;
        farEnd.position = to;
        origin.position = from;
        PovLink* holder = nullptr;
        int crossings = 0;
        PovSet* set = graph_->FindFirstCrossedSet(farEnd, origin, holder, crossings, mask, false);
        // The link is required as well as the set, because CrossingPoint needs its edge.
        if (!set || !holder)
            return nullptr;
        records_.push_back(Record{});
        Record& r = records_.back();
        r.set = set;
        r.link = holder;
        r.crossing.transition = set->kind == PovKind::kLayerSwitch ? 1 : 0;
        return &r.crossing;
    }
    bool CrossingPoint(const OutlineCrossing& crossing, float fx, float fz, float tx, float tz,
                       float& x, float& z) override {
        // The crossing is recognised by address, not by content: a copy of it matches no record
        // and gets false.
        for (Record& r : records_)
            if (&r.crossing == &crossing && r.link && r.link->node && r.link->next) {
                // The edge runs from the link's node to its next node. Only x and z enter the
                // intersection; height plays no part.
                const Vec3& u = r.link->node->position;
                const Vec3& v = r.link->next->position;
                return LineIntersection2D(fx, fz, tx, tz, u.x, u.z, v.x, v.z, x, z);
            }
        return false;
    }
    bool IsNewLayout() const override { return graph_->Tag() == kPathTagNew; }
    void FindPathNew(const Vec3& from, const Vec3& to, int32_t mask,
                     std::vector<PathPoint>& path) override {
        PathPoint s, t;
        s.position = from;
        t.position = to;
        graph_->FindCellPath(s, t, mask, path);
    }
    int FindPathOld(const Vec3& from, const Vec3& to, int32_t mask,
                    std::vector<PathPoint>& path) override {
        PathPoint s, t;
        s.position = from;
        t.position = to;
        return graph_->FindOutlinePath(s, t, mask, path);
    }
    void FindPathSegment(const Vec3& from, const Vec3& to, int32_t mask,
                         std::vector<PathPoint>& path) override {
        PathPoint s, t;
        s.position = from;
        t.position = to;
        graph_->FindOutlinePathShort(s, t, mask, path);
    }
    bool FindExitPoint(const Vec3& from, const Vec3& to, Vec3& point, Vec3& direction) override {
        graph_->FindNearestPortal(point, from, to, direction);
        return true;
    }
    void ComputeOutlineEdgeLengths() override { ComputePathEdgeLengths(*graph_); }
    void BuildCellOutlineLists() override { BuildPathCellOutlineLists(*graph_); }
    void ComputeOutlineEdgeNormals() override { ComputePathEdgeNormals(*graph_); }
    int CheckPovSets() override { return CheckPathOutlines(*graph_); }
    void DrawDebug() override { graph_->DrawDebug(); }

    CPathFinding* Graph() const { return graph_.get(); }

private:
    struct Record {
        OutlineCrossing crossing;
        PovSet* set = nullptr;
        PovLink* link = nullptr;
    };
    std::unique_ptr<CPathFinding> graph_;
    std::deque<Record> records_;  // stable addresses for the crossings handed out
};

}  // namespace

void CTerrain::AttachPathGraph(std::unique_ptr<CPathFinding> graph) {
    // The raw pointer is taken before the move, which leaves graph empty. It does not own the
    // graph; the adapter does. A null graph clears both members.
    landedGraph_ = graph.get();
    pathGraph_ = graph ? std::make_unique<PathGraphAdapter>(std::move(graph)) : nullptr;
}
