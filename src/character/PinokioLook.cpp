// A character's look: the model built from the server's look record (body, hair, outfit, base
// motions, name colour, second name) and the guild with its mark picture.
#include <cstdio>
#include <cstring>

#include "character/Pinokio.h"
#include "core/Texture.h"
#include "framework/Log.h"
#include "framework/OptionsRecord.h"
#include "model/AniContainer.h"
#include "model/CharacterModel.h"
#include "model/D3DModel.h"
#include "net/CLSock.h"
#include "platform/base/Clock.h"
#include "platform/base/MessageBox.h"
#include "platform/fs/FileSystem.h"
#include "platform/gfx/image/Image.h"
#include "platform/gfx/image/ImageCodec.h"
#include "platform/gfx/image/ImageConvert.h"
#include "platform/window/Window.h"
#include "ui/InterfaceTexture.h"
#include "world/WorldLight.h"

namespace img = platform::gfx::image;

namespace {

// LoadCharacter uses both number lists index by index: entry i names the file for m_baseMotions[i]
// or m_extraMotions[i], so the lists and those arrays must keep the same length and order.
constexpr int kBaseMotionNumbers[4] = {107, 108, 700, 705};
constexpr int kExtraMotionNumbers[4] = {701, 702, 703, 704};
constexpr int kMaleFirstPart = 510, kFemaleFirstPart = 500;
constexpr uint32_t kKeepHairFlag = 0x80;
constexpr int kMarkSide = 2;

// Values up to 2 pass unchanged and larger ones are halved with the remainder dropped: 3 gives 1,
// while 4 and 5 give 2.
int KindOfSex(int sex) {
    return sex > 2 ? sex / 2 : sex;
}

}  // namespace

// Rebuilds the look from nothing and replaces the model. The outfit number comes back on failure
// too, so the result does not tell whether a model exists; ReloadLook tests m_instance for that.
int Pinokio::LoadCharacter(const CharacterLookRecord& info) {
    m_look = ModelPartDesc{};
    m_look.bodyKind = KindOfSex(info.sex);
    m_look.classIndex = info.classByte;
    m_infoWord = static_cast<int32_t>(info.flags);
    SetSharedShadowLightDirection();
    m_grade = info.grade;
    m_nameVisible = 0;
    if (IsLocal()) {
        SetLocalPlayer(this);
        m_nameVisible = 1;
        m_inView = 1;
    }
    // m_styleNumber keeps the record's style even when the model is built with style 1 below.
    m_look.style = m_styleNumber = info.style;
    m_partOneNumber = info.partOne;
    // A record without a part number gets a default by sex: 510 for sex 1, 500 for sex 2, and 0
    // stays for any other value. SetAppearanceCode later uses this number for part slot 1.
    if (m_partOneNumber == 0)
        m_partOneNumber = info.sex == 1 ? kMaleFirstPart : info.sex == 2 ? kFemaleFirstPart : 0;
    // The own character follows the local option, the others bit 0x80 of their record's flags. The
    // result decides between the plain style here and the record's, and whether DressOutfit does
    // anything.
    m_keepHair = IsLocal() ? (Options().bSpecialLook != 0 ? 1 : 0)
                           : ((info.flags & kKeepHairFlag) ? 1 : 0);
    m_styleAbove10 = m_styleNumber > 10 ? 1 : 0;
    if (m_keepHair == 0)
        m_look.style = 1;
    m_look.number = 1;

    DropModel();
    // The model is created from a copy. Only the class index and the monster field are taken back
    // afterwards, and the record's style then replaces the 1 that may have been used for building.
    ModelPartDesc build = m_look;
    m_instance = CreateCharacterModel(build);
    if (!m_instance) {
        LogLine("%s Character Load Fail W:%d S:%d", info.name.c_str(), info.classByte, info.sex);
        // Only the own character cannot play without a model; another player's bad look data
        // must not end the client.
        if (IsLocal()) {
            platform::base::MessageBox("Character Load Fail", "error");
            namespace w = platform::window;
            w::PostMessage(w::kMainWindowHandle, w::WM_CLOSE, 0, 0);
        }
        return info.outfit;
    }
    m_look.classIndex = build.classIndex;
    m_look.monster = build.monster;
    m_look.style = info.style;
    m_instance->tint = HairColourArgb(info.hairColour);
    m_instance->ownerIndex = slotIndex;
    // The translation sits in the fourth row of the matrix, so the new model stands where the
    // character already is.
    m_instance->world._41 = m_position.x;
    m_instance->world._42 = m_position.y;
    m_instance->world._43 = m_position.z;

    // Motions are loaded for one particular skeleton, so the records cached for the previous model
    // are forgotten before new ones are loaded. A model without a skeleton skips all of this and
    // keeps the earlier tables.
    if (m_instance->Skeleton()) {
        for (AniRecord*& a : m_animationCache)
            a = nullptr;
        for (AniRecord*& a : m_attackAnimationCache)
            a = nullptr;
        for (int i = 0; i < 4; ++i) {
            m_baseMotions[i] = nullptr;
            m_extraMotions[i] = nullptr;
            const std::string base = MakeMotionFileName(m_look, kBaseMotionNumbers[i]);
            const std::string extra = MakeMotionFileName(m_look, kExtraMotionNumbers[i]);
            // An empty name means there is no file to load, and the entry stays null; code that
            // reads these arrays has to expect that.
            if (!base.empty())
                m_baseMotions[i] = Animations().LoadAni(base, m_instance->Skeleton(), false);
            if (!extra.empty())
                m_extraMotions[i] = Animations().LoadAni(extra, m_instance->Skeleton(), false);
        }
        const uint8_t move[4] = {10, 11, 10, 31}, stance[4] = {8, 16, 16, 28};
        std::memcpy(m_moveTable, move, 4);
        std::memcpy(m_stanceTable, stance, 4);
    }
    m_specialWeapon = info.specialWeapon;
    m_hasSecondName = info.hasSecondName;
    m_secondName = info.secondName;
    m_secondNameValue = info.secondNameValue;
    // Outfit 0 keeps the parts the model was created with. DressOutfit reads m_grade and
    // m_keepHair, so both must be set before this call.
    if (info.outfit != 0)
        DressOutfit(info.outfit);
    // A new model starts unturned; ReloadLook saves the old orientation beforehand and puts it
    // back for this reason.
    m_instance->modelMatrix = modelfiles::IdentityMatrix();
    GiveSharedLight(m_instance);
    m_nameColour = KarmaNameColour(info.karma);
    m_counterA = m_counterB = 0;
    m_rankValue = info.rank;
    // The motion starts from nothing: the first SetMotion binds the stand.
    m_lastMotion = 0xFFFF;
    m_motionState = MotionState{};
    SetMotion(0, m_instance, kPlayLoop);
    return info.outfit;
}

// The colours are copied into the instance, so a later change of the world's light reaches it only
// through another call.
void GiveSharedLight(ModelInstance* inst) {
    if (!inst)
        return;
    // The skinning lights a vertex as first colour x (normal . light) + second colour, so a new
    // instance (first white, second zero) is black wherever it faces away from the light: the
    // world's diffuse colour scales the lit side and its ambient colour lifts every side.
    const WorldLightValues& world = WorldLight();
    for (int i = 0; i < 4; ++i) {
        inst->materialColour[i] = world.diffuse[i];
        inst->secondColour[i] = world.ambient[i];
    }
}

// Does nothing visible when m_keepHair is set. The variant is restored at the end, but m_look
// keeps the part slot and number written here.
void Pinokio::DressOutfit(int outfit) {
    if (!m_instance)
        return;
    const int savedVariant = m_look.variant;
    m_look.variant = m_grade;
    if (m_keepHair == 0) {
        m_look.partSlot = 0;
        m_look.number = outfit + 1;
        // At grade 0 outfit 5 becomes part number 6 with variant 0. At any other grade it becomes
        // number 4 with the grade as variant, and outfits 1 and 2 both give number 1.
        if (m_grade != 0)
            m_look.number = outfit > 1 ? outfit - 1 : outfit;
        else
            m_look.variant = 0;
        DressModelPart(m_instance, m_look, false);
    }
    m_look.variant = savedVariant;
}

void Pinokio::ReloadLook(const CharacterLookRecord& info) {
    // LoadCharacter replaces the instance and resets its matrices, so the three of the old one are
    // saved first and written to the new one afterwards.
    modelfiles::Matrix orientation = modelfiles::IdentityMatrix(), placement = orientation,
                       copy = orientation;
    if (m_instance) {
        orientation = m_instance->modelMatrix;
        placement = m_instance->world;
        copy = m_instance->modelMatrixCopy;
    }
    LoadCharacter(info);
    // Loading can fail after the old model has been dropped, so the instance has to be tested
    // again.
    if (!m_instance)
        return;
    m_instance->modelMatrix = orientation;
    m_instance->world = placement;
    m_instance->modelMatrixCopy = copy;
    m_motionState.movement = 0;
    m_actionActive = 0;
    const int idle = IdleMotionEntry(m_motionState.weapon, m_motionState.subB);
    // m_lastMotion takes the idle number only when the file was bound, so it does not name a
    // motion that failed to load.
    if (BindMotionFile(MakeMotionFileName(m_look, idle), kPlayLoop))
        m_lastMotion = idle;
}

// Unlike DressOutfit, this ignores m_keepHair and also accepts outfit 0, which dresses part number
// 1 with variant 0. The costume fields are cleared even when there is no model.
void Pinokio::SetOutfit(int outfit) {
    m_costumeCode = 0;
    m_costumeApplied = 0;
    if (!m_instance)
        return;
    // The instance gives back its one use of the part before forgetting it. The test keeps the
    // count from going below zero.
    if (m_instance->parts[5]) {
        if (m_instance->parts[5]->useCount > 0)
            --m_instance->parts[5]->useCount;
        m_instance->parts[5] = nullptr;
        m_instance->textures[5] = nullptr;
    }
    const int savedVariant = m_look.variant;
    m_look.partSlot = 0;
    if (outfit == 0) {
        m_look.number = 1;
        m_look.variant = 0;
    } else {
        // The same numbering as in DressOutfit: outfit 5 is number 6 at grade 0 and number 4 at
        // the other grades.
        m_look.variant = m_grade;
        m_look.number = outfit + 1;
        if (m_grade != 0)
            m_look.number = outfit > 1 ? outfit - 1 : outfit;
        else
            m_look.variant = 0;
    }
    DressModelPart(m_instance, m_look, false);
    // Only grade 0 also resets slot 1 to part number 1; at other grades that slot keeps what it
    // wears.
    if (m_grade == 0) {
        m_look.partSlot = 1;
        m_look.number = 1;
        DressModelPart(m_instance, m_look, false);
    }
    m_look.variant = savedVariant;
}

void Pinokio::SetAppearanceCode(int32_t code) {
    SetAppearanceCodes(code, m_partOneNumber);
}

// The call is silently ignored without a model, or when codes are not allowed and m_keepHair is
// not 1. The second number goes to slot 1 and the code to slot 0, both with variant 0; neither is
// stored in m_partOneNumber.
void Pinokio::SetAppearanceCodes(int32_t code, int32_t second) {
    if (!m_instance || !(AppearanceCodesAllowed() || m_keepHair == 1))
        return;
    const int savedVariant = m_look.variant;
    m_look.variant = 0;
    m_look.partSlot = 1;
    m_look.number = second;
    DressModelPart(m_instance, m_look, false);
    m_look.partSlot = 0;
    m_look.number = code;
    DressModelPart(m_instance, m_look, false);
    m_look.variant = savedVariant;
}

// ---- guild ----

std::string GuildMarkFileName(int32_t guildId, int32_t version) {
    // The version is part of the name, so a changed mark gets a file of its own: guild 12 with
    // version 3 ends in 12_3.d2s.
    char buf[128];
    std::snprintf(buf, sizeof buf, "..\\datas\\interface\\guild\\%d_%d.d2s", guildId, version);
    return buf;
}

bool GuildMarkFileExists(int32_t guildId, int32_t version) {
    return platform::fs::CanOpenExclusive(GuildMarkFileName(guildId, version));
}

// The old guild is wiped first, so id 0 simply means no guild. m_guildId must be set before
// SetGuildMarkStyle, which compares it with the first id that may carry a mark.
void Pinokio::SetGuild(const char* name, int32_t guildId, int32_t markVersion, int32_t guildGrade,
                       int16_t markKind, uint16_t markColour) {
    std::memset(m_guildName, 0, sizeof m_guildName);
    m_guildId = 0;
    m_guildMarkVersion = 0;
    m_guildGrade = 0;
    if (guildId == 0) {
        ClearGuildMark();
        return;
    }
    // One byte less than the size is copied at most, and the zeroed buffer then supplies the
    // terminator for a long name.
    if (name)
        std::strncpy(m_guildName, name, kGuildNameSize - 1);
    m_guildId = guildId;
    m_guildMarkVersion = markVersion;
    m_guildGrade = guildGrade;
    SetGuildMarkStyle(markKind, markColour);
    // The server is asked only when the mark cannot be loaded from disk; version 0 means there is
    // no picture to load or request.
    if (markVersion != 0 && !LoadGuildMarkTexture(guildId, markVersion))
        RequestGuildMark(guildId, markVersion);
}

// The kind and colour are remembered in every case, but they reach the model's fields only for a
// positive kind and a high enough guild id. Otherwise the model's fields are cleared.
void Pinokio::SetGuildMarkStyle(int16_t kind, uint16_t colour) {
    m_guildMarkKind = kind;
    m_guildMarkColour = colour;
    if (kind > 0 && m_guildId >= kFirstMarkedGuildId) {
        m_modelMarkColour = Expand555(colour);
        m_modelMarkKind = kind;
        m_modelSideFlag = m_warSide == kMarkSide ? 1 : 0;
        if (m_modelSideFlag == 1 && m_instance) {
            // Dressing works on a copy, so m_look keeps its own part slot.
            ModelPartDesc robe = m_look;
            robe.partSlot = 2;
            DressModelPart(m_instance, robe, false);
        }
        return;
    }
    ClearGuildMark();
}

void Pinokio::ClearGuildMark() {
    m_modelMarkKind = 0;
    m_modelMarkColour = 0;
    m_modelSideFlag = 0;
}

bool Pinokio::LoadGuildMarkTexture(int32_t guildId, int32_t version) {
    if (guildId == 0 || version == 0 || !GuildMarkFileExists(guildId, version))
        return false;
    // The new texture is loaded before the old one is released, so a failed load leaves the
    // previous mark in place.
    rozu::cTexture* t = LoadInterfaceTexture(GuildMarkFileName(guildId, version).c_str(), true);
    if (!t)
        return false;
    if (m_guildMarkTexture)
        m_guildMarkTexture->Release();
    m_guildMarkTexture = t;
    return true;
}

void Pinokio::RequestGuildMark(int32_t guildId, int32_t version) {
    if (guildId == 0 || version == 0)
        return;
    // The file may have arrived since the last try, so it is tested again. Once
    // m_guildMarkRequested is set, further calls send nothing.
    if (LoadGuildMarkTexture(guildId, version) || m_guildMarkRequested)
        return;
    m_guildMarkRequested = 1;
    // The fields fill bytes 0 to 11, so the packet size must be at least 12. They are copied
    // bytewise because the four-byte guild id starts at offset 6, which is not aligned.
    uint8_t p[kGuildMarkRequestSize] = {};
    const uint16_t id = static_cast<uint16_t>(static_cast<int32_t>(objectId));
    const uint16_t opcode = kGuildMarkRequestOpcode, size = 8, one = 1;
    std::memcpy(p + 0, &id, 2);
    std::memcpy(p + 2, &opcode, 2);
    std::memcpy(p + 4, &size, 2);
    std::memcpy(p + 6, &guildId, 4);
    std::memcpy(p + 10, &one, 2);
    if (CLSock* sock = GameConnection())
        sock->SendPacket(p, kGuildMarkRequestSize);
}

// Turns the raw three-byte pixels into a DXT3 file under the name LoadGuildMarkTexture looks for.
// Every failure is logged and returns false; a buffer shorter than kGuildMarkRgbBytes is refused
// before any pixel is read.
bool SaveGuildMark(int32_t guildId, int32_t version, const uint8_t* pixels, int size) {
    if (!pixels || size < kGuildMarkRgbBytes) {
        LogLine("SaveGuildMark failed");
        return false;
    }
    img::Image argb = img::Image::Create(img::Format::A8R8G8B8, 16, 16);
    if (argb.Empty()) {
        LogLine("SaveGuildMark failed");
        return false;
    }
    std::vector<uint8_t>& px = argb.Surface(0, 0);
    for (int i = 0; i < kGuildMarkPixels; ++i) {
        // The source is read backwards while rows fill from the bottom. With 256 pixels, i = 0
        // puts source pixel 255 at row 15, column 0, and i = 15 puts pixel 240 at column 15: the
        // rows keep their order, but each is mirrored left to right.
        const uint8_t* t = pixels + 3 * (kGuildMarkPixels - 1 - i);
        const int row = 15 - (i / 16) % 16, column = i % 16;
        uint8_t* o = px.data() + (static_cast<size_t>(row) * 16 + column) * 4;
        o[0] = t[0];
        o[1] = t[1];
        o[2] = t[2];
        // Bytes lie in the order blue, green, red, alpha, so pure yellow is the key colour that
        // turns transparent. DXT3 stores four bits of alpha per pixel, which keeps 0 and 255
        // exact.
        o[3] = t[0] == 0 && t[1] == 0xFF && t[2] == 0xFF ? 0 : 255;
    }
    img::Image dxt;
    if (img::ConvertFormat(argb, img::Format::DXT3, &dxt) != img::Status::Ok) {
        LogLine("SaveGuildMark failed");
        return false;
    }
    const std::string path = GuildMarkFileName(guildId, version);
    // The resolved path serves only to create the folder before saving; the file itself is written
    // through the unresolved name.
    const std::string resolved = platform::fs::ResolvePath(path);
    const size_t cut = resolved.find_last_of('/');
    if (cut != std::string::npos)
        platform::fs::CreateDirectories(resolved.substr(0, cut));
    if (img::SaveToFile(path, dxt, img::FileFormat::Dds) != img::Status::Ok) {
        LogLine("SaveGuildMark failed");
        return false;
    }
    return true;
}
