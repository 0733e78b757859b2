#include "world/event/EventNodes.h"

#include <algorithm>
#include <set>

#include "world/mesh/CMesh.h"

namespace {

EventNodeLink gDefaultLink;
EventNodeLink* gLink = nullptr;

std::set<int32_t>& UsedIds() {
    static std::set<int32_t> ids;
    return ids;
}

int32_t TakeLowestFreeId() {
    std::set<int32_t>& used = UsedIds();
    int32_t id = 0;
    for (int32_t taken : used) {
        if (taken != id)
            break;
        ++id;
    }
    used.insert(id);
    return id;
}

float MeshLength(const CMesh* mesh) {
    if (!mesh || !mesh->HasAnimation())
        return 0.0f;
    const CRenderUnit& u = *mesh->unit;
    const float ticksPerSecond = u.frameRate * u.ticksPerFrame;
    return ticksPerSecond > 0.0f ? u.ticksPerFrame * u.frameCount / ticksPerSecond : 0.0f;
}

}  // namespace

EventNodeLink& EventNodeHooks() { return gLink ? *gLink : gDefaultLink; }
void SetEventNodeLink(EventNodeLink* link) { gLink = link; }

CEventObject::CEventObject() : registryId_(TakeLowestFreeId()) {}
CEventObject::~CEventObject() { UsedIds().erase(registryId_); }

void CEventObject::Open(float* out) {
    if (out)
        *out = 0.0f;
}
void CEventObject::Close(float* out) {
    if (out)
        *out = 0.0f;
}
void CEventObject::LongestAnimation(float* out) {
    if (out)
        *out = 0.0f;
}

bool CEventNode::AddChild(std::unique_ptr<CEventObject> child) {
    if (!child)
        return false;
    children_.push_back(std::move(child));
    return true;
}

void CEventNode::Open(float* out) {
    float longest = 0.0f;
    for (auto& c : children_) {
        float v = 0.0f;
        c->Open(&v);
        longest = std::max(longest, v);
    }
    if (out)
        *out = longest;
}

void CEventNode::Close(float* out) {
    float longest = 0.0f;
    for (auto& c : children_) {
        float v = 0.0f;
        c->Close(&v);
        longest = std::max(longest, v);
    }
    if (out)
        *out = longest;
}

void CEventNode::LongestAnimation(float* out) {
    float longest = 0.0f;
    for (auto& c : children_) {
        float v = 0.0f;
        c->LongestAnimation(&v);
        longest = std::max(longest, v);
    }
    if (out)
        *out = longest;
}

CEventObject* CEventNode::FirstCamera() {
    for (auto& c : children_)
        if (CEventObject* cam = c->FirstCamera())
            return cam;
    return nullptr;
}

CEventObject* CEventNode::FirstMeshNode() {
    for (auto& c : children_)
        if (CEventObject* m = c->FirstMeshNode())
            return m;
    return nullptr;
}

CMesh* CEventNode::FirstMesh() {
    for (auto& c : children_)
        if (CMesh* m = c->FirstMesh())
            return m;
    return nullptr;
}

void CEventMesh::Play(float start, int direction) {
    if (!mesh_ || !mesh_->HasAnimation())
        return;
    mesh_->SetAnimationTime(start);
    mesh_->direction = direction;
    mesh_->loop = 0;
    mesh_->playing = 1;
}

void CEventMesh::Open(float* out) {
    Play(0.0f, 1);
    LongestAnimation(out);
}

void CEventMesh::Close(float* out) {
    Play(-1.0f, -1);
    LongestAnimation(out);
}

void CEventMesh::LongestAnimation(float* out) {
    if (out)
        *out = MeshLength(mesh_);
}

void CEventCamera::PlayCamera(uint32_t durationMs, float start, int direction) {
    lastDurationMs_ = durationMs;
    Play(start, direction);
}

void CEventEffect::Open(float* out) {
    if (effect_)
        EventNodeHooks().StartEffect(effect_);
    CEventObject::Open(out);
}

void CEventEffect::Close(float* out) {
    if (effect_)
        EventNodeHooks().StopEffect(effect_);
    CEventObject::Close(out);
}

void CEventPOV::Open(float* out) {
    EventNodeHooks().DisableOwnerSets(owner_);
    CEventObject::Open(out);
}

void CEventPOV::Close(float* out) {
    EventNodeHooks().EnableOwnerSets(owner_);
    CEventObject::Close(out);
}
