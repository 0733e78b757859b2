/*
 * Runs the character object: it decodes look records, owns the model, weapon and target textures,
 * answers object messages and feeds its name plate. OnMessage is the entry point for drawing,
 * updates, moves and queries, and passes kinds it does not know to OnStateMessage. For the plate,
 * PlateFields copies the current members into one struct and PlateAnchor projects a point above
 * the character to the screen. The model, weapon add-ons and per-character textures are given back
 * in the destructor, while the shop sign texture and the shadow light direction are shared by all
 * characters.
 */
#include "character/Pinokio.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/CTextureFont.h"
#include "app/ClientHooks.h"
#include "character/Camera.h"
#include "character/PinoShowName.h"
#include "character/ScreenPoint.h"
#include "core/EngineContext.h"
#include "core/Texture.h"
#include "framework/FrameClock.h"
#include "framework/Log.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "model/AddOn.h"
#include "model/D3DModel.h"
#include "net/CharParser.h"
#include "net/CharParserLinks.h"
#include "net/KarmaColours.h"
#include "net/PacketFields.h"
#include "platform/base/Clock.h"
#include "ui/InterfaceTexture.h"
#include "world/map/MapNumbers.h"

namespace gfx = platform::gfx;

namespace {

constexpr const char* kTargetGaugeFile = "..\\datas\\interface\\DATA\\target_gage_hp.bmp";
constexpr const char* kTargetBoxFile = "..\\datas\\interface\\DATA\\target_box.bmp";
constexpr const char* kShopSignFile = "..\\datas\\interface\\DATA\\pcstore_pinokio.bmp";
constexpr int kPathReserve = 64;

// Loaded by the first character built and then kept. The destructor leaves it alone because other
// characters may still use it.
rozu::cTexture* g_shopSign = nullptr;
float g_shadowLight[4] = {0, 0, 0, 0};

// Copies through memcpy because the record is a plain byte buffer and the offset need not be
// aligned for an 8-byte read.
int64_t I64(const uint8_t* p, int at) {
    int64_t v;
    std::memcpy(&v, p + at, 8);
    return v;
}

using namespace packet_fields;

// The field may fill all its bytes without a terminator, so the string is built from the fixed
// size first and then cut at the first zero byte. The caller must make sure that at + size lies
// inside the record.
std::string FixedText(const uint8_t* p, int at, int size) {
    std::string s(reinterpret_cast<const char*>(p + at), static_cast<size_t>(size));
    const size_t end = s.find('\0');
    return end == std::string::npos ? s : s.substr(0, end);
}

}  // namespace

CharacterLookRecord CharacterLookRecord::Read(const uint8_t* r, int size) {
    CharacterLookRecord l;
    // This one size check covers the fixed offsets read below. A null or short record gives a
    // default-built look, not a partly filled one.
    if (!r || size < kSize)
        return l;
    l.name = FixedText(r, kName, 16);
    l.grade = r[kGrade];
    l.classByte = r[kClass];
    l.outfit = r[kOutfit];
    l.hairColour = U16(r, kHairColour);
    l.style = r[kStyle];
    l.partOne = r[kPartOne];
    l.specialWeapon = r[kSpecialWeapon];
    l.sex = r[kSex];
    l.weapon = I64(r, kWeapon);
    l.body = I64(r, kBody);
    l.armourA = I64(r, kArmourA);
    l.armourB = I64(r, kArmourB);
    l.armourC = I64(r, kArmourC);
    l.costume = I64(r, kCostume);
    l.flags = U32(r, kFlags);
    l.rank = U32(r, kRank);
    l.karma = static_cast<int32_t>(U32(r, kKarma));
    l.hasSecondName = r[kSecondNameFlag];
    l.secondName = FixedText(r, kSecondName, 15);
    l.secondNameValue = static_cast<int32_t>(U32(r, kSecondNameValue));
    return l;
}

// Moves each 5-bit channel into the top of its 8-bit channel and leaves the low three bits zero,
// so 0x7FFF becomes 0xFFF8F8F8 and not full white. Bit 15 is ignored and alpha is always opaque.
uint32_t Expand555(uint16_t v) {
    return 0xFF000000u | (uint32_t((v >> 10) & 0x1F) << 19) | (uint32_t((v >> 5) & 0x1F) << 11) |
           (uint32_t(v & 0x1F) << 3);
}

uint32_t HairColourArgb(uint16_t value) {
    static constexpr uint32_t kPalette[6] = {0,          0xFFF3F3E3, 0xFFA6842D,
                                             0xFF351458, 0xFF841400, 0xFF162962};
    // The top bit marks a direct 555 colour; without it the value is a palette index. For example
    // 0xFC00 gives 0xFFF80000, while 2 gives 0xFFA6842D. Index 0 and indexes from 6 up give 0,
    // whose alpha is zero too.
    if (value & 0x8000)
        return Expand555(value);
    return value < 6 ? kPalette[value] : kPalette[0];
}

// A band colour of 0 means that no band applies, and the name is then white.
uint32_t KarmaNameColour(int32_t karma) {
    const uint32_t colour = KarmaBandColour(karma);
    return colour ? colour : 0xFFFFFFFF;
}

bool IsMarkedMapId(int32_t m) {
    return m == 1301 || m == 5001 || IsMap2301Group(m);
}

bool IsNoWeaponMap(int32_t m) {
    return m == 9001 || m == 9101 || m == 9201;
}

// Accepts more than players: NPCs, doors and ground items pass as well. An empty slot number or a
// slot without an object gives false.
bool IsPlayerKindAt(int32_t slot) {
    if (slot == kNoSlot)
        return false;
    OBJECT* o = ObjectAt(slot);
    if (!o)
        return false;
    const int32_t c = o->classId;
    return c == ObjectClassId::kNpc || c == ObjectClassId::kDoor ||
           c == ObjectClassId::kPlayerCharacter || c == ObjectClassId::kGroundItem;
}

bool IsSpecialNpcNumber(int32_t n) {
    return n == 15168 || n == 15192 || n == 15194 || n == 15208;
}

const float* SharedShadowLightDirection() {
    return g_shadowLight;
}

// Normalises the vector from (0, 5300, -5300.7) to the origin, which comes to about (0, -0.707,
// 0.707). Until this has run, SharedShadowLightDirection returns all zeros.
void SetSharedShadowLightDirection() {
    const float x = 0, y = 5300.0f, z = -5300.7f;
    const float len = std::sqrt(x * x + y * y + z * z);
    g_shadowLight[0] = -x / len;
    g_shadowLight[1] = -y / len;
    g_shadowLight[2] = -z / len;
    g_shadowLight[3] = -0.0f;
}

Pinokio::Pinokio(int32_t layerIn, int32_t classIdIn) : OBJECT(classIdIn, false) {
    layer = layerIn;
    objectId = 0xFFFF;
    m_nextActionActive = 255;
    m_targetGaugeTexture = LoadInterfaceTexture(kTargetGaugeFile, true);
    m_targetBoxTexture = LoadInterfaceTexture(kTargetBoxFile, true);
    int w = 0, h = 0;
    if (InterfaceImageSize(kTargetBoxFile, &w, &h)) {
        m_targetBoxWidth = w;
        m_targetBoxHeight = h;
    }
    m_path.reserve(kPathReserve);
    m_nameplate = std::make_unique<PinoShowName>(this);
    if (!g_shopSign)
        g_shopSign = LoadInterfaceTexture(kShopSignFile, true);
    // The map is read once, here; a later map change does not alter the flag through this line.
    m_showWeapon = IsNoWeaponMap(GetMapNumber()) ? 0 : 1;
}

Pinokio::~Pinokio() {
    const bool local = LocalPlayer() == this;
    if (m_petId >= 0) {
        auto& pets = TheCharParser().Pets();
        // The pet is looked up by id and not through a kept pointer, so a pet that has already
        // left the table is simply skipped.
        if (auto it = pets.find(m_petId); it != pets.end())
            it->second->state = 9;
    }
    ReleaseAttachedEffects();
    DropModel();
    if (m_selectedTarget == slotIndex)
        m_selectedTarget = kNoSlot;
    CAM* camera = TheCamera();
    // The camera must let go of this object before its memory goes. The OnMessage call on this
    // object resolves to Pinokio's own version, since a derived part is already destroyed by now.
    if (camera && camera->target == this) {
        camera->OnMessage(PinokioMessage::kCameraFraming, 1, 0);
        OnMessage(PinokioMessage::kFadeFocus, 1, 0);
    }
    if (local) {
        SetLocalPlayer(nullptr);
        if (OBJECT* c = FindFirstObjectOfClass(ObjectClassId::kCamera))
            if (CAM* cam = dynamic_cast<CAM*>(c))
                cam->SetTarget(nullptr);
    } else if (LocalPlayerLink* player = LocalPlayer()) {
        // Another character is going away, so the local player is told the slot number and drops
        // its selection if it points there. Otherwise the selection would outlive the object.
        if (OBJECT* o = player->PlayerObject())
            o->OnMessage(PinokioMessage::kDropTarget, 0, slotIndex);
    }
    for (rozu::cTexture** t : {&m_targetGaugeTexture, &m_targetBoxTexture, &m_guildMarkTexture})
        if (*t) {
            (*t)->Release();
            *t = nullptr;
        }
}

// Decides by object id, whereas the destructor compares the LocalPlayer pointer.
bool Pinokio::IsLocal() const {
    return objectId == OwnObjectId();
}

// The weapon goes before the instance because ReleaseWeapon reads the add-on pointer out of the
// instance; deleting the instance first would lose that reference. Works without a model and can
// be called repeatedly.
void Pinokio::DropModel() {
    ClearHandProp();
    ReleaseWeapon();
    if (m_instance) {
        if (D3DModel* m = ModelManager())
            m->DeleteInstance(m_instance);
        m_instance = nullptr;
    }
    m_currentAni = nullptr;
}

// The instance and m_storedWeapon each hold a reference, so an add-on found in both is released
// twice, once per holder. Both pointers are cleared afterwards, which makes a second call
// harmless.
void Pinokio::ReleaseWeapon() {
    D3DAddOn* addOns = AddOnManager();
    if (m_instance && m_instance->weaponAddOn) {
        if (addOns)
            addOns->Release(m_instance->weaponAddOn);
        m_instance->weaponAddOn = nullptr;
    }
    // The stored weapon holds a reference of its own, also when it is the model's.
    if (m_storedWeapon && addOns)
        addOns->Release(m_storedWeapon);
    m_storedWeapon = nullptr;
}

// Zero-filling first and copying at most kPinokioNameSize - 1 characters keeps the name
// terminated. Longer names are cut and null leaves an empty name.
void Pinokio::SetName(const char* text) {
    std::memset(m_name, 0, sizeof m_name);
    if (text)
        std::strncpy(m_name, text, kPinokioNameSize - 1);
}

// The position lives in three places that must agree: the member, the translation row of the
// model's world matrix, and the parser's player record at bytes 52, 56 and 60. Rotation and scale
// in the matrix are untouched. Moving a character by writing m_position alone leaves the other two
// behind.
void Pinokio::SetPosition(const gfx::D3DXVECTOR3& p) {
    m_position = p;
    if (m_instance) {
        m_instance->world._41 = p.x;
        m_instance->world._42 = p.y;
        m_instance->world._43 = p.z;
    }
    if (PlayerRecordEntry* e = TheCharParser().PlayerEntry(objectId)) {
        std::memcpy(e->record + 52, &p.x, 4);
        std::memcpy(e->record + 56, &p.y, 4);
        std::memcpy(e->record + 60, &p.z, 4);
    }
}

void Pinokio::SetStoreSign(int32_t id, const char* title) {
    std::memset(m_storeTitle, 0, sizeof m_storeTitle);
    // An id of -1 or a null title closes the sign: the id becomes -1 and the title stays cleared.
    if (id != -1 && title) {
        m_storeId = id;
        std::strncpy(m_storeTitle, title, kStoreTitleSize - 1);
    } else {
        m_storeId = -1;
    }
}

// Whole seconds, cut towards zero: 1999 ms gives 1 and 999 ms gives 0.
void Pinokio::SetRemainSeconds(int32_t ms) {
    m_remainSeconds = ms / 1000;
}

int Pinokio::SetMoveStyle(int flag) {
    // The sense is inverted: a flag of 0 gives style 1, and any other flag gives 0.
    m_walkStyle = flag == 0 ? 1 : 0;
    return m_walkStyle;
}

uint16_t Pinokio::GetTargetServerId() const {
    OBJECT* o = m_selectedTarget == kNoSlot ? nullptr : ObjectAt(m_selectedTarget);
    // The id is narrowed to 16 bits. 0xFFFF stands for no target, and it is also the id a
    // character has when just constructed.
    return o ? static_cast<uint16_t>(static_cast<int32_t>(o->objectId)) : 0xFFFF;
}

// True for 2301, 2311 and so on in tens up to 2361; 2306 fails the remainder test.
bool IsSpecialWarMap(int32_t m) {
    return m >= 2301 && m <= 2361 && (m - 2301) % 10 == 0;
}

// Returns 0 when the counter is not positive, otherwise 2 on the special war maps and 1 elsewhere.
int Pinokio::GetMarkStateA() const {
    if (IsSpecialWarMap(GetMapNumber()))
        return m_counterA > 0 ? 2 : 0;
    return m_counterA > 0 ? 1 : 0;
}

int Pinokio::GetMarkStateB() const {
    if (IsSpecialWarMap(GetMapNumber()))
        return m_counterB > 0 ? 2 : 0;
    return m_counterB > 0 ? 1 : 0;
}

intptr_t Pinokio::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case PinokioMessage::kDropTarget:
            // The selection is cleared just when it still names the given slot, so a newer target
            // survives a late message. A slot of 0 is ignored.
            if (extra != 0 && m_selectedTarget == static_cast<int32_t>(extra))
                m_selectedTarget = kNoSlot;
            return 1;
        case ObjectMessageKind::kDraw:
            Draw(static_cast<int>(param));
            return 0;
        case ObjectMessageKind::kUpdate:
            if (param == 0)
                Update();
            return 0;
        case ObjectMessageKind::kPositionQuery:
            // The parameter is either a selector or a pointer: 0 asks for the world matrix, 1 for
            // the model matrix, and any other value is taken as the address of three floats to
            // fill. The matrix answers are 0 without a model; the position works without one.
            if (param == 0)
                return m_instance ? reinterpret_cast<intptr_t>(&m_instance->world) : 0;
            if (param == 1)
                return m_instance ? reinterpret_cast<intptr_t>(&m_instance->modelMatrix) : 0;
            {
                float* out = reinterpret_cast<float*>(param);
                out[0] = m_position.x, out[1] = m_position.y, out[2] = m_position.z;
            }
            return 1;
        case PinokioMessage::kPlace:
            return OnPlacement(reinterpret_cast<const float*>(param), extra);
        case PinokioMessage::kWalkTo:
            return OnMoveOrder(reinterpret_cast<const MoveOrder*>(param), extra);
        case PinokioMessage::kStep:
            return OnStep(static_cast<int>(param));
        case PinokioMessage::kFaceWalkTarget:
            return OnFaceWalkTarget(reinterpret_cast<const float*>(param), extra);
        case ObjectMessageKind::kKeyPress:
            return OnKeyPressed(static_cast<int>(param));
        case PinokioMessage::kInstanceQuery:
            return reinterpret_cast<intptr_t>(m_instance);
        case PinokioMessage::kPlateAnchor:
            return param && PlateAnchor(reinterpret_cast<float*>(param)) ? 1 : 0;
        default:
            return OnStateMessage(kind, param, extra);
    }
}

bool& AppearanceCodesAllowed() {
    static bool allowed = false;
    // Returned by reference so that callers can both read and set the one switch, which starts
    // off.
    return allowed;
}

bool Pinokio::WantsNamePlate() const {
    // With names switched off, the plate still appears for the local player and for characters
    // that are marked as target, under the mouse or speaking.
    return PlateWorld().ShowNames() || IsLocal() || m_targetMarker || m_mouseOver || m_balloon;
}

void Pinokio::DrawNamePlate() {
    if (!m_nameplate)
        return;
    m_nameplate->Prepare();
    m_nameplate->Draw();
}

// Refills one member struct on every call and returns a reference to it. The text pointers refer
// to this character's own buffers, so the result must not outlive the character, and changing
// m_partnerName can invalidate partnerName until the next call.
const NamePlateFields& Pinokio::PlateFields() {
    NamePlateFields& f = m_plateFields;
    f.name = m_name;
    f.objectId = static_cast<uint32_t>(static_cast<int32_t>(objectId));
    f.side = m_warSide;
    f.level = m_level;
    f.score = m_score;
    f.prefixCode = m_namePrefix;
    f.nameOverride = m_nameColour;
    f.targetMarker = m_targetMarker != 0;
    f.guildName = m_guildName;
    f.guildId = m_guildId;
    f.guildMarkId = m_guildMarkVersion;
    f.guildMark = m_guildMarkTexture;
    f.captionId = m_storeId;
    f.caption = m_storeTitle;
    f.reservedLine = m_reservedLine;
    f.autoPlayKind = m_autoPlayKind;
    f.rankTitle = m_rankTitle != 0;
    f.rankTitleText = m_rankTitleText;
    f.couple = m_couple != 0;
    f.partnerName = m_partnerName.c_str();
    f.coupleKind = m_coupleKind;
    f.balloon = m_balloon != 0;
    f.balloonChatKind = m_balloonChatKind;
    f.balloonText = m_balloonText;
    f.countdownSeconds = m_remainSeconds;
    f.hasRemainSeconds = HasRemainSeconds();
    f.hasDebuffs = !m_debuffIcons.empty();
    f.itemBuffCount = GetItemBuffCount();
    f.stranger = !IsLocal();
    f.x = m_position.x, f.z = m_position.z;
    f.titles = m_titles;
    return f;
}

bool Pinokio::PlateAnchor(float out[3]) {
    // The point over the head, through the device's view, projection and viewport.
    gfx::IDirect3DDevice9* d = rozu::Engine().device;
    // Without an engine device, the label font's device is used for the projection.
    if (!d) {
        CTextureFont* font = LabelFont();
        d = font ? font->Device() : nullptr;
    }
    const float head[3] = {m_position.x, m_position.y + kPlateHeadHeight, m_position.z};
    return ProjectToScreen(d, head, out);
}
