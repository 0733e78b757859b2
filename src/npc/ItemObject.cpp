/*
 * Keeps an item lying on the ground: it loads the mesh, builds the label, draws the item and asks
 * the server for it when it is picked up. Setup must succeed before the object is used, since it
 * deletes the object when no mesh can be had. The update message then turns the item, measures the
 * distance to the local player and offers a box to the cursor; the draw message relies on the
 * resulting range and hover flags. A pick-up message sends one request, and nothing here removes
 * the item in response to it.
 */
#include "npc/ItemObject.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "character/ScreenPoint.h"
#include "app/CDirectX.h"
#include "app/CDirectInput.h"
#include "app/CTextureFont.h"
#include "app/ClientHooks.h"
#include "app/Cursor.h"
#include "core/EngineContext.h"
#include "framework/FrameClock.h"
#include "framework/GameDataTables.h"
#include "framework/GameGlobals.h"
#include "framework/Log.h"
#include "framework/MsgTable.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "model/AddOn.h"
#include "net/CLSock.h"
#include "net/CharParserLinks.h"
#include "npc/NpcLinks.h"
#include "framework/LinkTables.h"

namespace gfx = platform::gfx;
using namespace grounditem;

namespace {

constexpr float kTwoPi = 6.283184f;
constexpr float kPulseRate = 5.0f;
constexpr float kHoverBoxScale = 3.0f;
constexpr float kLabelRise = 4.0f;
constexpr float kLabelScreenRise = 5.0f;
constexpr gfx::D3DCOLOR kLabelColour = 0xFFFFFFFFu;
constexpr size_t kDropNameOffset = 8;
constexpr size_t kDropNameSize = 260;
constexpr int kHoverCursorMode = 5;

const gfx::D3DXMATRIX kIdentity(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);

// "1,500": the count with a comma before every third digit from the right.
std::string Thousands(int64_t value) {
    // The sign is taken off first so that it isn't counted as a digit. Commas go in from the
    // right, which leaves the positions still to come unchanged: 1234567 becomes 1234,567 and then
    // 1,234,567.
    const bool negative = value < 0;
    std::string digits = std::to_string(negative ? -value : value);
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3)
        digits.insert(static_cast<size_t>(i), ",");
    return negative ? "-" + digits : digits;
}

std::string ItemName(uint64_t itemNumber) {
    if (itemNumber == 0)
        return "색인0";
    if (const ItemRecord* r = FindItemRecord(itemNumber))
        return std::string(r->Name());
    // Reached for a number without an item record. A missing text gives an empty name, because a
    // string must not be built from null.
    const char* t = MainTextTable().GetText(kUnknownItemText);
    return t ? t : "";
}

// Searches the drop table in order and takes the first match. An empty result means no mesh name,
// which makes Setup fail.
std::string DropMeshName(uint64_t itemNumber) {
    for (const DropRecord& d : GameData().drops)
        if (d.U64(0) == itemNumber)
            return std::string(d.Text(kDropNameOffset, kDropNameSize));
    return {};
}

GroundItemLinks g_links;

}  // namespace

// The links may be empty, so the code tests each one before calling it.
GroundItemLinks& GroundItems() {
    return g_links;
}

GroundItemRecord GroundItemRecordFrom(const GroundItemData& d) {
    GroundItemRecord r;
    // The halves are made unsigned before they are widened, otherwise a negative low half would
    // fill the upper 32 bits. With key1 = -1 and key2 = 0 the id is 0x00000000FFFFFFFF.
    r.id = static_cast<uint32_t>(d.key1) | static_cast<uint64_t>(static_cast<uint32_t>(d.key2)) << 32;
    r.owner = d.dropper;
    r.itemNumber =
        static_cast<uint32_t>(d.a) | static_cast<uint64_t>(static_cast<uint32_t>(d.b)) << 32;
    r.count = d.c;
    return r;
}

// The inverse of the id packing in GroundItemRecordFrom: low half first, then high half.
void GroundItemKeysOf(const ItemObject& item, int32_t& key1, int32_t& key2) {
    key1 = static_cast<int32_t>(static_cast<uint32_t>(item.groundItemId));
    key2 = static_cast<int32_t>(static_cast<uint32_t>(item.groundItemId >> 32));
}

// The 14 bytes are a 6-byte header and the 8-byte id, copied in the machine's own byte order. The
// copy also avoids an unaligned 64-bit write at offset 6.
void BuildPickupRequest(uint16_t sender, uint64_t id, uint8_t (&out)[14]) {
    GamePacket p;
    p.SetHeader(sender, kPickupRequest, 8);
    std::memcpy(p.bytes + 6, &id, 8);
    std::memcpy(out, p.bytes, sizeof out);
}

ItemObject::ItemObject() : OBJECT(ObjectClassId::kGroundItem, false) {
    layer = 2;
    drawMatrix = kIdentity;
    placement = kIdentity;
}

ItemObject::~ItemObject() {
    // The mesh is set only by a successful load, so an item whose Setup failed is neither logged
    // as removed nor released.
    if (mesh)
        LogLine("ground item removed : %u", static_cast<unsigned>(groundItemId & 0xFFFFFFFFu));
    if (mesh)
        if (D3DAddOn* addOns = AddOnManager())
            addOns->Release(mesh);
    mesh = nullptr;
}

// Money reads as count and unit, other items as name with the count in brackets, and a single item
// as its name alone. A count of 0 still shows as (0). The result is cut to 63 bytes plus the
// terminator.
void ItemObject::MakeLabel(uint64_t number, int32_t n, char (&out)[64]) {
    const std::string countText = Thousands(n).substr(0, 31);
    std::string label;
    if (number == kMoney) {
        const char* t = MainTextTable().GetText(kMoneyText);
        label = countText + (t ? t : "");
    } else if (n != 1) {
        label = ItemName(number) + "(" + countText + ")";
    } else {
        label = ItemName(number);
    }
    std::snprintf(out, sizeof out, "%s", label.c_str());
}

bool ItemObject::Setup(const gfx::D3DXMATRIX& at, float, const GroundItemRecord& r) {
    groundItemId = r.id;
    owner = r.owner;
    itemNumber = r.itemNumber;
    count = r.count;
    std::memcpy(extra, r.extra, sizeof extra);
    classId = ObjectClassId::kGroundItem;
    MakeLabel(itemNumber, count, name);
    const std::string meshName = DropMeshName(itemNumber);
    if (meshName.empty()) {
        LogLine("INVALID_ITEM_MESH - %lld", static_cast<long long>(itemNumber));
    } else if (D3DAddOn* addOns = AddOnManager()) {
        mesh = addOns->Load(meshName);
        if (!mesh)
            LogLine("ITEM_MESH_LOAD_FAILE - %s", meshName.c_str());
    }
    placement = at;
    // On false the object no longer exists, so the caller must not touch it again, and it must
    // have been created with new. The link below is therefore called only for an item that stays.
    if (!mesh) {
        delete this;
        return false;
    }
    if (itemNumber == kFireWatermelon && g_links.fireWatermelon)
        g_links.fireWatermelon(slotIndex);
    return true;
}

float ItemObject::DrawScale() const {
    if (owner != static_cast<uint16_t>(OwnObjectId()))
        return 1.0f;
    // The player's own drops swell between 1.0 and 2.0 times their size. At 5 radians per second
    // one cycle takes about 1.26 seconds.
    return std::sin(pulse) * 0.5f + 1.5f;
}

void ItemObject::Update() {
    const float dt = GetFrameClock().deltaSeconds;
    // The item turns one radian per second, so a full turn takes about 6.3 seconds.
    spin += dt;
    if (spin > kTwoPi)
        spin = 0;
    pulse += kPulseRate * dt;
    if (pulse > kTwoPi)
        pulse = 0;
    const float x = placement._41, z = placement._43;
    // Both values are reset first, so without a local player the item counts as out of range and
    // isn't drawn. The distance is horizontal; a difference in height doesn't matter.
    distance = 0;
    inRange = 0;
    if (LocalPlayerLink* lp = LocalPlayer())
        if (OBJECT* me = lp->PlayerObject()) {
            float own[3] = {0, 0, 0};
            me->OnMessage(ObjectMessageKind::kPositionQuery, reinterpret_cast<intptr_t>(own), 0);
            const float dx = x - own[0], dz = z - own[2];
            distance = std::sqrt(dx * dx + dz * dz);
            inRange = distance <= kRange ? 1 : 0;
        }
    OfferToCursor();
}

// The hover test: the mesh's box, three times its size, at the drop.
void ItemObject::OfferToCursor() {
    const float x = placement._41, y = placement._42, z = placement._43;
    Cursor* cursor = TheCursor();
    if (!cursor || !mesh)
        return;
    CursorPickRecord pick;
    for (int i = 0; i < 3; ++i) {
        // The box stays aligned to the world axes and ignores spin and pulse. Mesh bounds from -1
        // to 1 give a box reaching 3 units to either side of the drop.
        const float p = i == 0 ? x : i == 1 ? y : z;
        pick.boxMin[i] = p + mesh->header.boundsMin[i] * kHoverBoxScale;
        pick.boxMax[i] = p + mesh->header.boundsMax[i] * kHoverBoxScale;
    }
    const InputPoint mouse = MousePosition();
    pick.screenX = mouse.x;
    pick.screenY = mouse.y;
    if (CDirectX* app = DirectX()) {
        const auto& v = app->viewMatrix.m;
        // This is the drop's z in view space, its depth along the line of sight, taken from the
        // third column of the view matrix.
        pick.distance = x * v[0][2] + y * v[1][2] + z * v[2][2] + v[3][2];
    }
    // The earlier state is kept so that the log gets a line when the hover begins and not on each
    // update.
    const int32_t was = hovered;
    hovered = cursor->OnMessage(kCursorMsgWorldOffer, reinterpret_cast<intptr_t>(&pick),
                                slotIndex) != 0
                  ? 1
                  : 0;
    if (hovered && !was)
        LogLine("ground item under the mouse : %u",
                static_cast<unsigned>(groundItemId & 0xFFFFFFFFu));
}

namespace {

// The label point: the drop raised by 4, through the device's view, projection and viewport.
const float* LabelPointOf(const ItemObject& item) {
    // The returned pointer refers to this one buffer, which the next call for any item overwrites,
    // so the values must be read before then.
    static float point[3];
    point[0] = item.placement._41;
    point[1] = item.placement._42 + kLabelRise;
    point[2] = item.placement._43;
    gfx::IDirect3DDevice9* d = rozu::Engine().device;
    if (!d)
        if (CTextureFont* font = LabelFont())
            d = font->Device();
    float screen[3];
    bool behind = false;
    if (ProjectToScreen(d, point, screen, &behind)) {
        point[0] = screen[0];
        point[1] = screen[1];
        point[2] = screen[2];
    } else if (behind) {
        point[2] = -1.0f;  // behind the eye: no label
    }
    return point;
}

}  // namespace

void ItemObject::Draw(int pass) {
    if (!inRange || !mesh)
        return;
    float* m = mesh->material;
    if (hovered) {
        m[0] = m[1] = m[2] = 4.0f, m[3] = 1.0f;
        m[4] = m[5] = m[6] = 1.0f;
        m[16] = 1.5f;
        // The label belongs to pass 1 and the mesh to pass 0. A negative depth is LabelPointOf's
        // sign for a point behind the eye.
        if (pass == 1) {
            const float* p = LabelPointOf(*this);
            if (CTextureFont* font = LabelFont(); font && p[2] >= 0.0f)
                font->DrawLabel(p[0], p[1] - kLabelScreenRise, p[2], kLabelColour, name,
                                kLabelOutline);
        }
    } else {
        // The material values stay in the mesh after a draw, so the plain ones have to be written
        // back once the hover ends.
        m[0] = m[1] = m[2] = m[3] = 1.0f;
        m[4] = m[5] = m[6] = 1.0f;
        m[16] = 1.0f;
    }
    if (pass != 0)
        return;
    const float s = DrawScale();
    // Builds a turn about the y axis with the scale included. Only the position is taken from the
    // placement, not its rotation.
    const float c = std::cos(spin) * s, n = std::sin(spin) * s;
    drawMatrix = gfx::D3DXMATRIX(c, 0, -n, 0, 0, s, 0, 0, n, 0, c, 0, placement._41,
                                 placement._42, placement._43, 1);
    if (D3DAddOn* addOns = AddOnManager())
        addOns->QueueDraw(mesh, &drawMatrix);
}

void ItemObject::PickUp() {
    if (requestSent)
        return;
    // Set before the rank test, so a refused attempt also blocks further ones on this object.
    requestSent = 1;
    if (itemNumber == kRankItem) {
        // Without the link the rank counts as 0.
        const int rank = g_links.ownGuildRank ? g_links.ownGuildRank() : 0;
        if (rank != kRankItemRank) {
            if (NpcInterface().addSysMessage)
                NpcInterface().addSysMessage(kRankItemRefusedText, 9);
            return;
        }
    }
    LogLine("ground item pick-up : %u", static_cast<unsigned>(groundItemId & 0xFFFFFFFFu));
    uint8_t packet[14];
    BuildPickupRequest(static_cast<uint16_t>(OwnObjectId()), groundItemId, packet);
    // An installed send link takes the packet instead of the socket. With neither, nothing is
    // sent.
    if (g_links.send) {
        g_links.send(packet, sizeof packet);
        return;
    }
    if (CLSock* sock = GameConnection())
        sock->SendPacket(packet, sizeof packet);
}

intptr_t ItemObject::OnMessage(int kind, intptr_t param, intptr_t) {
    switch (kind) {
        case 0:
            // The caller gets the address of the distance, not its value, so it is valid only
            // while the item exists.
            return reinterpret_cast<intptr_t>(&distance);
        case ObjectMessageKind::kDraw:
            Draw(static_cast<int>(param));
            return 1;
        case ObjectMessageKind::kUpdate:
            Update();
            return 1;
        case ObjectMessageKind::kPositionQuery:
            // The table's convention: a buffer gets the position, none the placement matrix.
            if (param != 0) {
                float* out = reinterpret_cast<float*>(param);
                out[0] = placement._41, out[1] = placement._42, out[2] = placement._43;
                return 1;
            }
            return reinterpret_cast<intptr_t>(&placement);
        case 1011:
            if (param == 1) {
                SetCursorMode(kHoverCursorMode);
                hovered = 1;
            } else {
                hovered = 0;
            }
            return 1;
        case 1025:
            PickUp();
            return 1;
        case 1039:
        case 1056:
            return 0;
        case 1040:
            // Hands out the shared label buffer, so the caller must read it before the next label
            // point is computed.
            return reinterpret_cast<intptr_t>(LabelPointOf(*this));
        case 1121:
            return heightWord;
        case ObjectMessageKind::kGroundItemNumberQuery:
            return static_cast<intptr_t>(itemNumber);
        default:
            return 1;
    }
}

CLIENT_LINK_TABLE(GroundItemLinks, GroundItems(), ownGuildRank, fireWatermelon, send);
