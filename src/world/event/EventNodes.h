#pragma once
// The nodes of a map event tree. A plain node groups others; a camera node carries the mesh
// whose animation is the path the camera flies while the screen fades; a mesh node plays an
// animated map mesh (doors and gates) forward on open and backward on close; an effect node
// starts a placed effect; a point-of-view node opens and closes a door group of the map's path
// graph. Every node is named by the lowest id free in a process-wide registry, and a small type
// record per class lets the event manager recognise a camera node.
#include <cstdint>
#include <map>
#include <memory>

class CMesh;

// What the event nodes ask of the layers around them; the defaults do nothing.
class EventNodeLink {
public:
    enum class EffectControl { kForward, kLoop, kPlaying };
    virtual ~EventNodeLink() = default;
    // owner: subsystem 10, map effects
    // The map effect of a number of the map's event script; null when there is none.
    virtual void* FindMapEffect(int32_t /*number*/) { return nullptr; }
    // Sets one of the effect's three animation controls.
    virtual void SetEffectControl(void* /*effect*/, EffectControl /*which*/, int /*value*/) {}
    // The path graph's doors of a group (-1: every group) of the current terrain's graph:
    // opening a door takes its walls out of the graph, closing puts them back.
    virtual void DisableOwnerSets(int32_t /*group*/) {}
    virtual void EnableOwnerSets(int32_t /*group*/) {}
    // An event camera starts: re-create the terrain meshes near the camera mesh and frame it
    // with a full-screen fade of the duration that takes the input while it runs.
    virtual void StartCameraFade(CMesh* /*mesh*/, uint32_t /*durationMs*/) {}
};
EventNodeLink& EventNodeHooks();
void SetEventNodeLink(EventNodeLink* link);  // null: the defaults

// The run-time type record of a node class: its name and its base's record.
class CRTTI {
public:
    constexpr CRTTI(const char* name, const CRTTI* base) : name_(name), base_(base) {}
    virtual ~CRTTI() = default;
    CRTTI(const CRTTI&) = delete;
    CRTTI& operator=(const CRTTI&) = delete;

    const char* Name() const { return name_; }
    const CRTTI* Base() const { return base_; }
    // 1 when `type` is `start` or one of start's bases.
    static int IsA(const CRTTI* type, const CRTTI* start);
    // 1 when `other` is `type` itself.
    static int IsExactly(const CRTTI* type, const CRTTI* other);

private:
    const char* name_;
    const CRTTI* base_;
};

extern const CRTTI kEventObjectType;
extern const CRTTI kEventNodeType;
extern const CRTTI kEventCameraType;
extern const CRTTI kEventEffectType;
extern const CRTTI kEventMeshType;
extern const CRTTI kEventPovType;

class CEventObject {
public:
    CEventObject() = default;
    virtual ~CEventObject() = default;
    CEventObject(const CEventObject&) = delete;
    CEventObject& operator=(const CEventObject&) = delete;
    virtual const CRTTI* GetRTTI() const { return &kEventObjectType; }
};

class CEventNode : public CEventObject {
public:
    CEventNode();  // registered under the lowest free id
    // Detaches the remaining children without deleting them and releases the id.
    ~CEventNode() override;

    const CRTTI* GetRTTI() const override { return &kEventNodeType; }
    // 1 when taken; a null node or one whose id is already a child gives 0 and the caller keeps
    // it. A taken node leaves its former parent; the tree owns it from then on (see
    // DeleteAllChildren).
    virtual int AddChild(CEventNode* node);
    // Takes a child and its ownership; a refused child is deleted. 1 when taken.
    int AdoptChild(std::unique_ptr<CEventNode> node);
    virtual void RemoveChildById(int32_t id);
    virtual void RemoveChild(CEventNode* node);
    virtual void DeleteAllChildren();
    virtual void SetPlayingAll(int value);
    virtual void SetLoopAll(int value);
    virtual void SetForwardAll(int value);
    virtual void SetPlaying(int) {}
    virtual void SetLoop(int) {}
    virtual void SetForward(int) {}
    // Open and Close raise *length to the longest mesh animation they start (seconds).
    virtual void Open(float* length);
    virtual void Close(float* length);
    virtual void GetMaxLength(float* length);
    virtual CEventNode* FindCameraNode();
    virtual CEventNode* FindMeshNode();
    virtual CMesh* FindAnimMesh();
    int32_t GetId() const { return id_; }
    CEventNode* GetParent() const { return parent_; }
    int GetChildCount() const { return static_cast<int>(children_.size()); }
    int HasNoChildren() const { return children_.empty() ? 1 : 0; }

private:
    int32_t id_ = -1;
    CEventNode* parent_ = nullptr;
    std::map<int32_t, CEventNode*> children_;
};

class CEventCamera : public CEventNode {
public:
    explicit CEventCamera(CMesh* mesh) : mesh_(mesh) {}
    const CRTTI* GetRTTI() const override { return &kEventCameraType; }
    void SetPlayingAll(int value) override;
    void SetLoopAll(int value) override;
    void SetForwardAll(int value) override;
    void SetPlaying(int value) override;
    void SetLoop(int value) override;
    void SetForward(int value) override;
    CEventNode* FindCameraNode() override { return this; }
    CMesh* FindAnimMesh() override;
    // Flies the camera path for a duration from a start time (below -0.001: the end of the
    // animation), forward (1) or backward (0).
    void Play(uint32_t durationMs, float start, int forward);
    CMesh* Mesh() const { return mesh_; }
    uint32_t LastDurationMs() const { return lastDurationMs_; }

private:
    CMesh* mesh_;  // not owned (the map's mesh manager)
    uint32_t lastDurationMs_ = 0;
};

class CEventEffect : public CEventNode {
public:
    explicit CEventEffect(void* effect) : effect_(effect) {}
    const CRTTI* GetRTTI() const override { return &kEventEffectType; }
    void SetPlayingAll(int value) override;
    void SetLoopAll(int value) override;
    void SetForwardAll(int value) override;
    void SetPlaying(int value) override;
    void SetLoop(int value) override;
    void SetForward(int value) override;
    void Open(float* length) override;
    // The effect keeps its controls: a started effect runs on.
    void Close(float* length) override;
    void* Effect() const { return effect_; }

private:
    void* effect_;  // not owned (the effect manager)
};

class CEventMesh : public CEventNode {
public:
    explicit CEventMesh(CMesh* mesh) : mesh_(mesh) {}
    const CRTTI* GetRTTI() const override { return &kEventMeshType; }
    void SetPlayingAll(int value) override;
    void SetLoopAll(int value) override;
    void SetForwardAll(int value) override;
    void SetPlaying(int value) override;
    void SetLoop(int value) override;
    void SetForward(int value) override;
    void Open(float* length) override;
    void Close(float* length) override;
    void GetMaxLength(float* length) override;
    CEventNode* FindMeshNode() override { return this; }
    CMesh* FindAnimMesh() override { return mesh_; }
    CMesh* Mesh() const { return mesh_; }

private:
    CMesh* mesh_;  // not owned (the map's mesh manager)
};

class CEventPOV : public CEventNode {
public:
    explicit CEventPOV(int32_t group) : group_(group) {}
    const CRTTI* GetRTTI() const override { return &kEventPovType; }
    void Open(float* length) override;
    void Close(float* length) override;
    int32_t Group() const { return group_; }

private:
    int32_t group_;
};

// Factories: a new registered node, or null when the object is null (the door group negative).
std::unique_ptr<CEventNode> CreateEventGroupNode();
std::unique_ptr<CEventNode> CreateEventCameraNode(CMesh* mesh);  // controls: forward 1, loop 0, playing 0
std::unique_ptr<CEventNode> CreateEventMeshNode(CMesh* mesh);
std::unique_ptr<CEventNode> CreateEventEffectNode(void* effect);
std::unique_ptr<CEventNode> CreateEventPOVNode(int32_t group);

// The id registry of the living nodes: the smallest non-negative id not in use.
int32_t AllocateEventNodeId(CEventNode* node);
int32_t FindFreeEventNodeId();
void ReleaseEventNodeId(int32_t id);
CEventNode* FindEventNodeById(int32_t id);
