#include "framework/ObjectMessage.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "framework/GameGlobals.h"
#include "framework/OBJECT.h"
#include "framework/ObjectList.h"
#include "platform/base/DebugOutput.h"

namespace {

bool IsImeObject(const OBJECT* object) {
    return object->classId == ObjectClassId::kIme || object->classId == ObjectClassId::kImeView;
}

int32_t ReadLe32(const unsigned char* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 |
                                static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

ObjectMessageQueue& ObjectMessages() {
    // One static block for the process; every payload starts as an empty request packet. Its
    // initial state is all zero bytes, so it is constant-initialised into zero-filled storage:
    // built at run time, its 6 MB were written (and every page faulted in) in the first frame.
    constinit static ObjectMessageQueue queue;
    return queue;
}

bool IsImmediateObjectMessage(int kind) {
    switch (kind) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 6:
        case 7:
        case 8:
        case 1017:
        case 1041:
        case 1042:
        case 1043:
        case 1044:
        case 1045:
        case 1046:
        case 1049:
        case 1050:
        case 1072:
        case 1073:
        case 1097:
        case 1116:
        case 1117:
        case 1124:
        case 1135:
            return true;
        default:
            return false;
    }
}

int SendObjectMessage(OBJECT* receiver, int kind, intptr_t param, intptr_t extra) {
    if (kind == ObjectMessageKind::kDumpOrDestroy) {
        if (receiver == nullptr || IsImeObject(receiver))
            return 1;
        receiver->OnMessage(kind, param, extra);
        if (extra == kDestroyExtra)
            delete receiver;
        return 1;
    }
    if (IsImmediateObjectMessage(kind)) {
        if (receiver != nullptr)
            receiver->OnMessage(kind, param, extra);
        return 1;
    }
    return PostObjectMessage(receiver, kind, param, extra);
}

namespace {
bool g_inInputEffect = false;
int g_pendingInputEffects = 0;
}  // namespace

InputEffectScope::InputEffectScope() : saved_(g_inInputEffect) {
    g_inInputEffect = true;
}
InputEffectScope::~InputEffectScope() {
    g_inInputEffect = saved_;
}
int PendingInputEffects() {
    return g_pendingInputEffects;
}

int PostObjectMessage(OBJECT* receiver, int kind, intptr_t param, intptr_t extra) {
    ObjectMessageQueue& q = ObjectMessages();
    if (receiver == nullptr || q.count >= kObjectMessageQueueSize)
        return 0;
    ObjectMessageEntry& e = q.entries[(q.head + q.count) % kObjectMessageQueueSize];
    e.targetSlot = receiver->slotIndex;
    e.targetSerial = receiver->Serial();
    e.kind = kind;
    e.param = param;
    e.extra = extra;
    e.fromInput = g_inInputEffect;
    if (e.fromInput)
        ++g_pendingInputEffects;
    if (kind == ObjectMessageKind::kPayload) {
        const auto* source = reinterpret_cast<const unsigned char*>(extra);
        if (source == nullptr) {
            std::memset(e.payload, 0, sizeof e.payload);  // nothing to copy: an empty payload
        } else if (source != e.payload) {
            std::memmove(e.payload, source, sizeof e.payload);
        }
        e.extra = reinterpret_cast<intptr_t>(e.payload);
    }
    q.count += 1;
    return 1;
}

ObjectMessageEntry* PopObjectMessage() {
    ObjectMessageQueue& q = ObjectMessages();
    if (q.count == 0)
        return nullptr;
    ObjectMessageEntry* e = &q.entries[q.head];
    q.head = (q.head + 1) % kObjectMessageQueueSize;
    q.count -= 1;
    if (e->fromInput && g_pendingInputEffects > 0)
        --g_pendingInputEffects;
    return e;
}

void ClearObjectMessageQueue() {
    ObjectMessageQueue& q = ObjectMessages();
    for (ObjectMessageEntry& e : q.entries)
        e = ObjectMessageEntry{};
    q.head = 0;
    q.count = 0;
    g_pendingInputEffects = 0;
}

void SendMessageToClass(int32_t classId, int kind, intptr_t param, intptr_t extra) {
    // The table is asked again after every call (a handler may create or delete objects), as
    // a walk re-reading each slot would see it; the class index skips the other classes.
    const ObjectTable& table = ObjectList();
    for (int i = table.NextSlotOfClass(classId, 0); i < kObjectListSize;
         i = table.NextSlotOfClass(classId, i + 1)) {
        SendObjectMessage(table.At(i), kind, param, extra);
    }
}

void BroadcastObjectMessage(int kind, intptr_t param, intptr_t extra) {
    const ObjectTable& table = ObjectList();
    for (int i = table.NextOccupiedSlot(0); i < kObjectListSize; i = table.NextOccupiedSlot(i + 1))
        SendObjectMessage(table.At(i), kind, param, extra);
    if (kind == ObjectMessageKind::kDumpOrDestroy && extra == kDestroyExtra) {
        platform::base::OutputDebugStringA("end");
    }
}

static_assert(ObjectMessageKind::kUpdate == 8 && ObjectMessageKind::kDraw == 2,
              "the passes call the handlers directly: both kinds are immediate");

namespace {

// The objects the last update pass called, kept while the table holds the same objects under
// the same classes and layers: the next pass then calls them from one array, as a bare loop
// would, instead of walking the occupancy and each slot's keys again.
struct KeptUpdateOrder {
    struct Member {
        OBJECT* object;
        int32_t slot;
        bool movieActor;  // left out while a quest movie plays
    };
    bool valid = false;
    uint32_t changes = 0;
    uint32_t layerChanges = 0;
    std::vector<Member> members;
};

KeptUpdateOrder& KeptUpdate() {
    static KeptUpdateOrder* kept = new KeptUpdateOrder;  // lives to the end of the process
    return *kept;
}

bool IsMovieActor(int32_t cls) {
    return cls == ObjectClassId::kPlayerCharacter || cls == ObjectClassId::kCamera;
}

// The pass's walk over the occupied slots from `from` on, noting what it calls in `keep`
// (null: nothing). False when a slot's object does not name its slot: the table hears of none
// of its changes, so no order that holds it can be kept.
bool WalkUpdate(int from, std::vector<KeptUpdateOrder::Member>* keep) {
    // Only the occupied slots; the walk finds the next one afresh after a handler changed the
    // table (handlers create and delete objects).
    const ObjectTable& table = ObjectList();
    bool keepable = true;
    for (OccupiedSlotWalk walk(table, from); !walk.Done(); walk.Next()) {
        const int slot = walk.Slot();
        OBJECT* object = table.At(slot);
        // The layer and class come from the table's copies, which lie side by side, instead of
        // from each object's memory beyond the line its call reads.
        int32_t layer = table.FiledLayer(slot);
        int32_t cls = table.FiledClass(slot);
        if (layer == ObjectTable::kReadObject) {
            layer = object->layer;
            cls = object->classId;
            keepable = false;
        }
        // The update message is an immediate one: straight to the handler, as
        // SendObjectMessage would.
        if (layer == kNoLayer)
            continue;
        const bool movieActor = IsMovieActor(cls);
        if (keep != nullptr)
            keep->push_back({object, static_cast<int32_t>(slot), movieActor});
        // During a quest movie the movie owns the camera and the other players stand still.
        if (movieActor && QuestMoviePlaying())
            continue;
        object->OnMessage(ObjectMessageKind::kUpdate, 0, 0);
    }
    return keepable;
}

void UpdateObjects() {
    const ObjectTable& table = ObjectList();
    KeptUpdateOrder& kept = KeptUpdate();
    if (kept.valid && table.Changes() == kept.changes &&
        table.LayerChanges() == kept.layerChanges) {
        const size_t n = kept.members.size();
        for (size_t i = 0; i < n; ++i) {
            const KeptUpdateOrder::Member m = kept.members[i];
            if (!(m.movieActor && QuestMoviePlaying()))
                m.object->OnMessage(ObjectMessageKind::kUpdate, 0, 0);
            if (table.Changes() != kept.changes || table.LayerChanges() != kept.layerChanges) {
                // The handler changed the table: the rest is walked as the table now stands.
                kept.valid = false;
                kept.members.clear();
                WalkUpdate(m.slot + 1, nullptr);
                return;
            }
        }
        return;
    }
    const uint32_t changes = table.Changes();
    const uint32_t layerChanges = table.LayerChanges();
    kept.valid = false;
    kept.members.clear();
    const bool keepable = WalkUpdate(0, &kept.members);
    // An order made while handlers changed the table is not what a walk of the table as it
    // now stands would call: the next pass walks again.
    kept.valid = keepable && table.Changes() == changes && table.LayerChanges() == layerChanges;
    kept.changes = changes;
    kept.layerChanges = layerChanges;
    if (!kept.valid)
        kept.members.clear();
}

}  // namespace

void RunUpdatePass() {
    SetHoveredObjectIndex(kNoSlot);
    UpdateObjects();

    // The follow would put back the view the movie has just set.
    if (LocalPlayer() != nullptr && !QuestMoviePlaying()) {
        if (OBJECT* camera = GameCamera())
            camera->OnMessage(ObjectMessageKind::kUpdate, 1, 0);
    }

    // Only what was queued before this step: messages queued by these handlers wait a frame.
    const int32_t pending = ObjectMessages().count;
    for (int32_t n = 0; n < pending; ++n) {
        ObjectMessageEntry* e = PopObjectMessage();
        if (e == nullptr)
            break;
        OBJECT* target = ObjectAt(e->targetSlot);
        // A message for a destroyed object is dropped, even when another object took its slot.
        if (target == nullptr || target->Serial() != e->targetSerial)
            continue;
        // What a message that came of input queues comes of that input too.
        std::optional<InputEffectScope> cause;
        if (e->fromInput)
            cause.emplace();
        target->OnMessage(e->kind, e->param, e->extra);
    }
}

void RouteObjectCommand(const unsigned char* buffer, size_t length) {
    if (buffer == nullptr || length < 16)
        return;
    const int32_t objectId = ReadLe32(buffer);
    const int32_t kind = ReadLe32(buffer + 4);
    const int32_t param = ReadLe32(buffer + 8);
    if (objectId == OwnObjectId())
        return;
    if (kind != ObjectMessageKind::kKeyRelease && kind != ObjectMessageKind::kKeyHeld)
        return;
    if (OBJECT* object = FindObjectById(objectId))
        object->OnMessage(kind, param, kDestroyExtra);
}

OBJECT* GetQuestPlay() {
    QuestMovieLink* movie = CurrentQuestMovie();
    return movie != nullptr ? movie->MovieObject() : nullptr;
}

int QuestPlayState() {
    QuestMovieLink* movie = CurrentQuestMovie();
    return movie != nullptr && movie->MoviePlaying() ? 1 : 0;
}

void ClearRequestPacketBody(unsigned char* request) {
    if (request != nullptr)
        std::memset(request, 0, kObjectMessagePayloadSize);
}
