#pragma once
// The nodes of a map event tree: a group (CEventNode) holding cameras and meshes that play
// their animation when the event opens or closes, effects, and path-graph switches that take
// walls out of the graph while the event is open. These are the least forms the event manager
// needs; every node gets the lowest free registry id.
#include <cstdint>
#include <memory>
#include <vector>

class CMesh;

enum class EventNodeType { kObject, kNode, kCamera, kMesh, kEffect, kPov };

// What the event nodes ask of the layers around them; the defaults do nothing.
class EventNodeLink {
public:
    virtual ~EventNodeLink() = default;
    // seam: subsystem 10, map effects
    // The map effect of an id of the map's ".M2T" file; null when there is none.
    virtual void* FindMapEffect(int32_t /*id*/) { return nullptr; }
    virtual void StartEffect(void* /*effect*/) {}
    virtual void StopEffect(void* /*effect*/) {}
    // The path graph's walls of an owner id (the current terrain's graph).
    virtual void DisableOwnerSets(int32_t /*owner*/) {}
    virtual void EnableOwnerSets(int32_t /*owner*/) {}
};
EventNodeLink& EventNodeHooks();
void SetEventNodeLink(EventNodeLink* link);  // null: the defaults

class CEventObject {
public:
    CEventObject();
    virtual ~CEventObject();
    CEventObject(const CEventObject&) = delete;
    CEventObject& operator=(const CEventObject&) = delete;

    virtual EventNodeType Type() const { return EventNodeType::kObject; }
    virtual bool AddChild(std::unique_ptr<CEventObject>) { return false; }
    virtual void DeleteChildren() {}
    // The result is the longest animation length that the open or close started (seconds).
    virtual void Open(float* out);
    virtual void Close(float* out);
    virtual void LongestAnimation(float* out);
    virtual CEventObject* FirstCamera() { return nullptr; }
    virtual CEventObject* FirstMeshNode() { return nullptr; }
    virtual CMesh* FirstMesh() { return nullptr; }
    int32_t RegistryId() const { return registryId_; }
    virtual int ChildCount() const { return 0; }

private:
    int32_t registryId_;
};

class CEventNode : public CEventObject {
public:
    EventNodeType Type() const override { return EventNodeType::kNode; }
    bool AddChild(std::unique_ptr<CEventObject> child) override;
    void DeleteChildren() override { children_.clear(); }
    void Open(float* out) override;
    void Close(float* out) override;
    void LongestAnimation(float* out) override;
    CEventObject* FirstCamera() override;
    CEventObject* FirstMeshNode() override;
    CMesh* FirstMesh() override;
    int ChildCount() const override { return static_cast<int>(children_.size()); }

private:
    std::vector<std::unique_ptr<CEventObject>> children_;
};

// A mesh whose animation plays forward on open and backward on close.
class CEventMesh : public CEventObject {
public:
    explicit CEventMesh(CMesh* mesh) : mesh_(mesh) {}
    EventNodeType Type() const override { return EventNodeType::kMesh; }
    void Open(float* out) override;
    void Close(float* out) override;
    void LongestAnimation(float* out) override;
    CEventObject* FirstMeshNode() override { return this; }
    CMesh* FirstMesh() override { return mesh_; }
    CMesh* Mesh() const { return mesh_; }

protected:
    // Sets the key-frame clock, the direction, loop 0 and playing 1 of an animated mesh.
    void Play(float start, int direction);
    CMesh* mesh_;  // not owned (the map's mesh manager)
};

class CEventCamera : public CEventMesh {
public:
    using CEventMesh::CEventMesh;
    EventNodeType Type() const override { return EventNodeType::kCamera; }
    CEventObject* FirstMeshNode() override { return nullptr; }
    CEventObject* FirstCamera() override { return this; }
    // Plays the camera's path for a duration from a start position (0.0 forward, -1.0 from
    // the end backward).
    void PlayCamera(uint32_t durationMs, float start, int direction);
    uint32_t LastDurationMs() const { return lastDurationMs_; }

private:
    uint32_t lastDurationMs_ = 0;
};

class CEventEffect : public CEventObject {
public:
    explicit CEventEffect(void* effect) : effect_(effect) {}
    EventNodeType Type() const override { return EventNodeType::kEffect; }
    void Open(float* out) override;
    void Close(float* out) override;
    void* Effect() const { return effect_; }

private:
    void* effect_;  // not owned (the map's effects)
};

class CEventPOV : public CEventObject {
public:
    explicit CEventPOV(int32_t owner) : owner_(owner) {}
    EventNodeType Type() const override { return EventNodeType::kPov; }
    void Open(float* out) override;
    void Close(float* out) override;
    int32_t Owner() const { return owner_; }

private:
    int32_t owner_;
};
