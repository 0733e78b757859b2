/*
 * Builds and runs the trees behind map events. A plain node groups children and passes each call
 * on to them, while the derived nodes turn the same calls into play flags on a mesh, controls on
 * an effect or switches on path groups. Every node takes an id from a shared registry when built
 * and gives it back when destroyed, and parents key their children by that id. Parents hold bare
 * pointers, so a tree is freed through DeleteAllChildren and not by destroying its root.
 */
#include "world/event/EventNodes.h"

#include <vector>

#include "world/mesh/CMesh.h"
#include "world/mesh/CRenderUnit.h"

// Each type points to its base, which forms the chain that IsA climbs.
const CRTTI kEventObjectType("CEventObject", nullptr);
const CRTTI kEventNodeType("CEventNode", &kEventObjectType);
const CRTTI kEventCameraType("CEventCamera", &kEventNodeType);
const CRTTI kEventEffectType("CEventEffect", &kEventNodeType);
const CRTTI kEventMeshType("CEventMesh", &kEventNodeType);
const CRTTI kEventPovType("CEventPOV", &kEventNodeType);

namespace {

// Serves the hooks until a link is set, and again after the link is set to null, so callers need
// no null check.
EventNodeLink gDefaultLink;
EventNodeLink* gLink = nullptr;

// Created at first use, so a node built during static initialisation already finds it.
std::map<int32_t, CEventNode*>& EventNodeIds() {
    static std::map<int32_t, CEventNode*> ids;
    return ids;
}

// The animation length of a mesh in seconds; 0 without animation data.
float MeshLength(const CMesh* mesh) {
    if (!mesh || !mesh->HasAnimation())
        return 0.0f;
    const CRenderUnit& u = *mesh->unit;
    // The ticks per frame cancel out, leaving frames divided by frame rate: 60 frames at 30 per
    // second with 160 ticks each give 9600 / 4800 = 2 seconds. A rate of 0 gives length 0 instead
    // of a division by zero.
    const float ticksPerSecond = u.frameRate * u.ticksPerFrame;
    return ticksPerSecond > 0.0f ? u.ticksPerFrame * u.frameCount / ticksPerSecond : 0.0f;
}

// Keeps the larger value, so one float passed through a whole tree ends as its longest animation:
// 2.0 followed by 1.5 stays 2.0. The caller must set it to a start value first; null means that no
// length is wanted.
void RaiseToMeshLength(const CMesh* mesh, float* length) {
    const float l = MeshLength(mesh);
    if (length && l > *length)
        *length = l;
}

// The mesh keeps its play direction as +1 (towards the end) or -1 (towards the start).
void SetMeshForward(CMesh* mesh, int forward) {
    if (mesh)
        mesh->direction = forward ? 1 : -1;
}
void SetMeshLoop(CMesh* mesh, int loop) {
    if (mesh)
        mesh->loop = loop;
}
void SetMeshPlaying(CMesh* mesh, int playing) {
    if (mesh)
        mesh->playing = playing;
}

void SetEffect(void* effect, EventNodeLink::EffectControl which, int value) {
    if (effect)
        EventNodeHooks().SetEffectControl(effect, which, value);
}

}  // namespace

EventNodeLink& EventNodeHooks() { return gLink ? *gLink : gDefaultLink; }
void SetEventNodeLink(EventNodeLink* link) { gLink = link; }

// True for the type itself and for any base of it: a mesh type is a kEventNodeType here, while
// IsExactly says no to that pair.
int CRTTI::IsA(const CRTTI* type, const CRTTI* start) {
    for (const CRTTI* r = start; r; r = r->base_)
        if (r == type)
            return 1;
    return 0;
}

int CRTTI::IsExactly(const CRTTI* type, const CRTTI* other) {
    return other && other == type ? 1 : 0;
}

// With 0, 1 and 3 taken the result is 2, and with none taken it is 0. Ids are reused, so one kept
// after its node is gone may name a different node later.
int32_t FindFreeEventNodeId() {
    const auto& ids = EventNodeIds();
    int32_t id = 0;
    // The keys are ascending: the first gap is the smallest free id.
    for (const auto& [taken, node] : ids) {
        if (taken != id)
            break;
        ++id;
    }
    return id;
}

int32_t AllocateEventNodeId(CEventNode* node) {
    const int32_t id = FindFreeEventNodeId();
    EventNodeIds()[id] = node;
    return id;
}

void ReleaseEventNodeId(int32_t id) { EventNodeIds().erase(id); }

CEventNode* FindEventNodeById(int32_t id) {
    auto it = EventNodeIds().find(id);
    return it == EventNodeIds().end() ? nullptr : it->second;
}

// ---- CEventNode ----

CEventNode::CEventNode() : id_(AllocateEventNodeId(this)) {}

// Children are set free, not deleted, so whoever destroys a node must deal with them first. The
// node leaves its parent before its id is released, so no parent keeps an entry under an id that a
// new node could take.
CEventNode::~CEventNode() {
    for (auto& [id, child] : children_)
        child->parent_ = nullptr;
    children_.clear();
    if (parent_)
        parent_->RemoveChild(this);
    ReleaseEventNodeId(id_);
}

int CEventNode::AddChild(CEventNode* node) {
    if (!node || node == this)
        return 0;
    // Inserting comes first, so a node that is already a child here is refused with its old link
    // intact.
    if (!children_.emplace(node->id_, node).second)
        return 0;
    // Only the direct parent holds the node, but asking every ancestor is harmless.
    for (CEventNode* p = node->parent_; p; p = p->parent_)
        if (p != this)
            p->RemoveChild(node);
    // Set after the walk because RemoveChild nulls it. The walk skips this node: when a grandchild
    // is moved up, this node is also one of its ancestors and would remove the entry just made.
    node->parent_ = this;
    return 1;
}

// Ownership passes to the tree only on success. A refused node is destroyed when this returns, and
// a null one is ignored, so factory results can be passed in unchecked.
int CEventNode::AdoptChild(std::unique_ptr<CEventNode> node) {
    if (!AddChild(node.get()))
        return 0;
    node.release();
    return 1;
}

// Detaches the child without deleting it; from then on the caller is responsible for it.
void CEventNode::RemoveChildById(int32_t id) {
    if (id < 0)
        return;
    auto it = children_.find(id);
    if (it == children_.end())
        return;
    it->second->parent_ = nullptr;
    children_.erase(it);
}

void CEventNode::RemoveChild(CEventNode* node) {
    if (!node)
        return;
    auto it = children_.find(node->id_);
    // The stored pointer is compared too, so asking a node that is not the parent changes nothing.
    if (it == children_.end() || it->second != node)
        return;
    node->parent_ = nullptr;
    children_.erase(it);
}

void CEventNode::DeleteAllChildren() {
    // Moved out first: a child's destructor would otherwise erase itself mid-walk.
    std::map<int32_t, CEventNode*> children;
    children.swap(children_);
    for (auto& [id, child] : children) {
        // The levels below go first, because the child's own destructor would merely detach them.
        // Its parent link is cleared so that the destructor does not call back into this node.
        child->DeleteAllChildren();
        child->parent_ = nullptr;
        delete child;
    }
}

void CEventNode::SetPlayingAll(int value) {
    SetPlaying(value);
    for (auto& [id, child] : children_)
        child->SetPlayingAll(value);
}
void CEventNode::SetLoopAll(int value) {
    SetLoop(value);
    for (auto& [id, child] : children_)
        child->SetLoopAll(value);
}
void CEventNode::SetForwardAll(int value) {
    SetForward(value);
    for (auto& [id, child] : children_)
        child->SetForwardAll(value);
}

// The same length pointer goes to each child, so the result is the longest animation in the
// subtree and not a sum.
void CEventNode::Open(float* length) {
    for (auto& [id, child] : children_)
        child->Open(length);
}
void CEventNode::Close(float* length) {
    for (auto& [id, child] : children_)
        child->Close(length);
}
void CEventNode::GetMaxLength(float* length) {
    for (auto& [id, child] : children_)
        child->GetMaxLength(length);
}

// Searches depth first in order of id, so with several cameras the first one found wins. Since
// freed ids are reused, that order need not be the order in which the children were added.
CEventNode* CEventNode::FindCameraNode() {
    for (auto& [id, child] : children_)
        if (CEventNode* found = child->FindCameraNode())
            return found;
    return nullptr;
}
CEventNode* CEventNode::FindMeshNode() {
    for (auto& [id, child] : children_)
        if (CEventNode* found = child->FindMeshNode())
            return found;
    return nullptr;
}
CMesh* CEventNode::FindAnimMesh() {
    for (auto& [id, child] : children_)
        if (CMesh* found = child->FindAnimMesh())
            return found;
    return nullptr;
}

// ---- CEventCamera ----

void CEventCamera::SetPlaying(int value) { SetMeshPlaying(mesh_, value); }
void CEventCamera::SetLoop(int value) { SetMeshLoop(mesh_, value); }
void CEventCamera::SetForward(int value) { SetMeshForward(mesh_, value); }
void CEventCamera::SetPlayingAll(int value) { CEventNode::SetPlayingAll(value); }
void CEventCamera::SetLoopAll(int value) { CEventNode::SetLoopAll(value); }
void CEventCamera::SetForwardAll(int value) { CEventNode::SetForwardAll(value); }

// The node's own mesh comes before any found below it.
CMesh* CEventCamera::FindAnimMesh() {
    if (mesh_)
        return mesh_;
    return CEventNode::FindAnimMesh();
}

void CEventCamera::Play(uint32_t durationMs, float start, int forward) {
    // Recorded even when there is no mesh to play.
    lastDurationMs_ = durationMs;
    if (!mesh_)
        return;
    // The fade starts before the animation check, so a camera mesh without animation still gets
    // its fade and simply stands still.
    EventNodeHooks().StartCameraFade(mesh_, durationMs);
    if (!mesh_->HasAnimation())
        return;
    mesh_->SetAnimationTime(start);
    SetMeshForward(mesh_, forward);
    mesh_->loop = 0;
    mesh_->playing = 1;
}

// ---- CEventEffect ----

void CEventEffect::SetPlaying(int value) { SetEffect(effect_, EventNodeLink::EffectControl::kPlaying, value); }
void CEventEffect::SetLoop(int value) { SetEffect(effect_, EventNodeLink::EffectControl::kLoop, value); }
void CEventEffect::SetForward(int value) { SetEffect(effect_, EventNodeLink::EffectControl::kForward, value); }
void CEventEffect::SetPlayingAll(int value) { CEventNode::SetPlayingAll(value); }
void CEventEffect::SetLoopAll(int value) { CEventNode::SetLoopAll(value); }
void CEventEffect::SetForwardAll(int value) { CEventNode::SetForwardAll(value); }

// Plays the effect once, forward. It adds nothing to the length, which counts mesh animations
// alone.
void CEventEffect::Open(float* length) {
    SetForward(1);
    SetLoop(0);
    SetPlaying(1);
    CEventNode::Open(length);
}

// The effect itself is left as it is; closing only passes on to the children.
void CEventEffect::Close(float* length) { CEventNode::Close(length); }

// ---- CEventMesh ----

void CEventMesh::SetPlaying(int value) { SetMeshPlaying(mesh_, value); }
void CEventMesh::SetLoop(int value) { SetMeshLoop(mesh_, value); }
void CEventMesh::SetForward(int value) { SetMeshForward(mesh_, value); }
void CEventMesh::SetPlayingAll(int value) { CEventNode::SetPlayingAll(value); }
void CEventMesh::SetLoopAll(int value) { CEventNode::SetLoopAll(value); }
void CEventMesh::SetForwardAll(int value) { CEventNode::SetForwardAll(value); }

// The animation time is not reset, so a mesh caught while closing turns round and opens from where
// it stands.
void CEventMesh::Open(float* length) {
    SetForward(1);
    SetLoop(0);
    SetPlaying(1);
    RaiseToMeshLength(mesh_, length);
    CEventNode::Open(length);
}

// Backward from wherever the mesh is now: a half-open door closes from where it stands.
void CEventMesh::Close(float* length) {
    SetForward(0);
    SetLoop(0);
    SetPlaying(1);
    // The full length is reported even when less of the way back remains, so it is an upper limit
    // for the wait.
    RaiseToMeshLength(mesh_, length);
    CEventNode::Close(length);
}

// Changes no play flags, so a length can be asked for at any time.
void CEventMesh::GetMaxLength(float* length) {
    RaiseToMeshLength(mesh_, length);
    CEventNode::GetMaxLength(length);
}

// ---- CEventPOV ----

void CEventPOV::Open(float* length) {
    // Opening switches the group's path sets off, and closing switches them on again.
    EventNodeHooks().DisableOwnerSets(group_);
    CEventNode::Open(length);
}

void CEventPOV::Close(float* length) {
    EventNodeHooks().EnableOwnerSets(group_);
    CEventNode::Close(length);
}

// ---- Factories ----

std::unique_ptr<CEventNode> CreateEventGroupNode() { return std::make_unique<CEventNode>(); }

std::unique_ptr<CEventNode> CreateEventCameraNode(CMesh* mesh) {
    if (!mesh)
        return nullptr;
    // Leaves the camera mesh stopped, facing forward and not looping, so it rests until Play
    // starts it.
    SetMeshForward(mesh, 1);
    SetMeshLoop(mesh, 0);
    SetMeshPlaying(mesh, 0);
    return std::make_unique<CEventCamera>(mesh);
}

std::unique_ptr<CEventNode> CreateEventMeshNode(CMesh* mesh) {
    if (!mesh)
        return nullptr;
    // Unlike a camera, the mesh keeps the play state it came with until its event is opened or
    // closed.
    return std::make_unique<CEventMesh>(mesh);
}

std::unique_ptr<CEventNode> CreateEventEffectNode(void* effect) {
    if (!effect)
        return nullptr;
    return std::make_unique<CEventEffect>(effect);
}

// -1 stands for every door group; other negative numbers name none.
std::unique_ptr<CEventNode> CreateEventPOVNode(int32_t group) {
    if (group < -1)
        return nullptr;
    // The group is kept unchanged, -1 included, and goes to the link at each opening and closing.
    return std::make_unique<CEventPOV>(group);
}
