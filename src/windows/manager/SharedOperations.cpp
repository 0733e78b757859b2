/*
 * Gives the in-game windows their common helpers: centred frames, grouped numbers, name checks,
 * copied texts and sounds. The text copies sit in one static store, which LoadInterfaceTexts
 * empties and refills and the lookup functions read. They hand out pointers into that store, so a
 * text pointer taken before a reload must not be used after it. A sound request is first turned
 * into a path, and an empty path ends it before a sample is made.
 */
#include "windows/manager/SharedOperations.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "app/SoundMgr.h"
#include "character/Pinokio.h"
#include "framework/GameGlobals.h"
#include "framework/GameDataTables.h"
#include "framework/MsgTable.h"
#include "framework/OBJECT.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "framework/OptionsRecord.h"
#include "framework/UniCharProcess.h"
#include "ui/InterWindow.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "windows/manager/CharacterInfo.h"

namespace {
constexpr size_t kItemSoundOffset = 117;
constexpr size_t kItemRecordValueOffset = 424;
// The map manager's time-of-day message (its param the time).
constexpr int kMapTimeOfDayMessage = 1045;
}  // namespace

uint32_t WindowBusyFlag = 0;

namespace {

// The digits of |value| grouped, with the sign; INT64_MIN's magnitude is taken unsigned.
std::string Grouped(int64_t value) {
    const bool negative = value < 0;
    // Complement plus one in unsigned arithmetic turns -5 into 5 and also works for INT64_MIN,
    // whose signed negation would overflow.
    uint64_t magnitude = negative ? ~static_cast<uint64_t>(value) + 1 : static_cast<uint64_t>(value);
    // The largest 64-bit value has 20 digits, so the digits and the terminator fit and n is the
    // full length.
    char digits[24];
    const int n = std::snprintf(digits, sizeof digits, "%llu",
                                static_cast<unsigned long long>(magnitude));
    std::string out = negative ? "-" : "";
    for (int i = 0; i < n; ++i) {
        // A comma goes in where the digits still to come are a multiple of three: 1234567 has n =
        // 7, so commas precede i = 1 and i = 4, giving 1,234,567. The test i > 0 keeps one off the
        // front of 123456.
        if (i > 0 && (n - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

// Keeps at most size - 1 characters, so "12,345" in 5 bytes becomes "12,3" with no sign of the
// cut. The longest grouped int64_t takes 26 characters and the terminator.
void CopyCut(const std::string& text, char* out, size_t size) {
    if (!out || size == 0)
        return;
    const size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

// The two maps are keyed by text number and kept apart because a number belongs to its own table.
// Titles and guild numbers have fixed places and start as zeros, so they can be read before the
// first load.
struct TextCopies {
    std::map<int, std::vector<char>> main, second;
    char titles[kBuiltInTitleCount][kBuiltInTitleSize] = {};
    uint16_t guild[3][8][7] = {};
};
// Built at the first call, so the lookups work before any load and then find empty maps.
TextCopies& Copies() {
    static TextCopies copies;
    return copies;
}

// A number copied twice keeps the later copy. The text goes through "%s", so a percent sign in it
// stays plain text, and it is cut to size - 1 characters.
void Copy(std::map<int, std::vector<char>>& into, MsgTable& table, int number, size_t size) {
    std::vector<char>& buffer = into[number];
    buffer.assign(size, '\0');
    std::snprintf(buffer.data(), size, "%s", table.GetText(static_cast<uint32_t>(number)));
}

// Both ends are included: 13 to 25 makes thirteen copies.
void CopyRange(int first, int last, size_t size) {
    for (int n = first; n <= last; ++n)
        Copy(Copies().main, MainTextTable(), n, size);
}

// LoadedInterfaceText sees just the numbers copied by LoadInterfaceTexts. A window that needs
// another main-table text must have its number added here, to the ranges below or to the short
// ranges in the loader, or it gets "".
constexpr int kLongTexts[] = {
    630, 1677, 1857, 1908, 1909, 1920, 1921, 1949, 1967, 1969, 2336, 2360, 2364, 2371, 2390,
    2393, 2533, 2534, 2544, 2549, 2593, 2634, 2655, 2663, 2676, 2713, 2792, 2793, 2873, 2894,
    2908, 3000, 3204, 3205, 3237, 3382, 3404, 3538, 3607, 3850, 3952, 3996, 4005, 4040, 4101,
    4102, 4118, 4119, 4201};
constexpr int kLongRanges[][2] = {{26, 31},     {474, 476},   {1151, 1155}, {1682, 1684},
                                  {1694, 1700}, {2226, 2229}, {2379, 2381}, {2498, 2508},
                                  {2521, 2524}, {2864, 2866}, {3101, 3103}, {4166, 4168}};

// Uses find and not operator[], so asking for an unknown number adds no entry.
const char* Find(const std::map<int, std::vector<char>>& in, int number) {
    auto it = in.find(number);
    return it == in.end() ? "" : it->second.data();
}

std::string Bounded(const char* format, auto... args) {
    char path[kSoundPathSize];
    const int n = std::snprintf(path, sizeof path, format, args...);
    // snprintf returns the length the whole path needed, so 80 or more means it was cut. An empty
    // string is returned then, because a shortened path could name a different file.
    return n > 0 && static_cast<size_t>(n) < sizeof path ? std::string(path) : std::string();
}

}  // namespace

void CentreFrameOn(InterWindow* frame, const char* image) {
    int w = 0, h = 0;
    UiShell().ImageFileSize(image, &w, &h);
    // Half of the space left over goes on each side: a 300-wide picture on a 1024-wide screen
    // starts at x = 362. A picture larger than the screen gets a negative start.
    frame->x = (UiShell().ScreenWidth() - w) / 2;
    frame->y = (UiShell().ScreenHeight() - h) / 2;
}

InterWindow* MakeCentredFrame(INTERBASE* owner, const char* image) {
    int w = 0, h = 0;
    UiShell().ImageFileSize(image, &w, &h);
    // The position is worked out first because the frame is created in its final place, unlike
    // CentreFrameOn, which moves an existing one.
    InterWindow* frame =
        CreateFrameWindow(owner, static_cast<float>((UiShell().ScreenWidth() - w) / 2),
                          static_cast<float>((UiShell().ScreenHeight() - h) / 2), image, 0, 0, 0, 0);
    AddFrameKeyHandler(120, frame);
    return frame;
}

void FormatThousands(int64_t value, char* out, size_t size) {
    CopyCut(Grouped(value), out, size);
}

// Commas are dropped wherever they stand, so "-1,250" gives -1250. A null text or one without a
// leading number gives 0.
int64_t ParseThousands(const char* text) {
    std::string plain;
    for (const char* p = text ? text : ""; *p; ++p)
        if (*p != ',')
            plain += *p;
    // strtoll clamps at the ends of the range instead of overflowing.
    return std::strtoll(plain.c_str(), nullptr, 10);
}

bool IsHexString(const char* text) {
    // A null text passes like an empty one, so a caller that needs at least one digit must check
    // the length itself.
    for (const char* p = text ? text : ""; *p; ++p) {
        const char c = *p;
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

bool IsValidName(const char* text) {
    return text && CUniCharProcess::IsValidNameText(text);
}

void LoadInterfaceTexts() {
    TextCopies& c = Copies();
    // Clearing first frees the old buffers. The texts are then fixed until the next load, whatever
    // the message tables do in between.
    c.main.clear();
    c.second.clear();
    CopyRange(13, 25, 64);
    CopyRange(1145, 1150, 64);
    CopyRange(2289, 2296, 32);
    for (const auto& r : kLongRanges)
        CopyRange(r[0], r[1], MsgTable::kTextSize);
    for (int n : kLongTexts)
        Copy(c.main, MainTextTable(), n, MsgTable::kTextSize);
    for (int n : {50, 59, 60, 61, 68, 69, 70, 71, 72, 73, 74, 75, 76})
        Copy(c.second, InterfaceTextTable(), n, MsgTable::kTextSize);
    // Reads texts 1652 to 1671, each cut to 19 characters and overwritten in place.
    for (int i = 0; i < kBuiltInTitleCount; ++i)
        std::snprintf(c.titles[i], kBuiltInTitleSize, "%s",
                      MainTextTable().GetText(static_cast<uint32_t>(kBuiltInTitleFirstText + i)));
    // Row 0 of each table stays all zeros, as the loop below fills rows 1 to 7.
    std::memset(c.guild, 0, sizeof c.guild);
    for (int t = 0; t < 3; ++t)
        for (int r = 1; r < 8; ++r) {
            const uint16_t third = t < 2 ? 1070 : 1071;
            const uint16_t fourth = t < 2 ? 1072 : 514;
            const uint16_t fifth = t < 2 ? 1073 : 515;
            // Row 1 of table 0 is 1074, 1069, 1070, 1072, 1073, 1081, 1082, and row 7 begins with
            // 1080 and ends with 1093, 1094. Tables 0 and 1 are equal; table 2 differs in the
            // three middle numbers.
            const uint16_t row[7] = {static_cast<uint16_t>(1073 + r), 1069, third, fourth, fifth,
                                     static_cast<uint16_t>(1079 + 2 * r),
                                     static_cast<uint16_t>(1080 + 2 * r)};
            std::memcpy(c.guild[t][r], row, sizeof row);
        }
}

const char* LoadedInterfaceText(int number) {
    return Find(Copies().main, number);
}

const char* LoadedSecondTableText(int number) {
    return Find(Copies().second, number);
}

const char* BuiltInClassTitle(int index) {
    return index >= 0 && index < kBuiltInTitleCount ? Copies().titles[index] : "";
}

const uint16_t (*GuildSummonTextTable(int table))[7] {
    // A table number outside 0..2 gets table 0, so the result is never null.
    return Copies().guild[table >= 0 && table < 3 ? table : 0];
}

std::string ItemSoundPath(int soundNumber) {
    return Bounded("..\\datas\\interface\\SOUND\\ITEM\\%d.wav", soundNumber);
}

std::string VoiceSoundPath(int first, int second, int64_t id) {
    return Bounded("..\\datas\\interface\\SOUND\\MSG\\%d\\%d\\%lld.wav", first, second,
                   static_cast<long long>(id));
}

std::string QuestSoundPath(int64_t id) {
    return Bounded("..\\datas\\interface\\SOUND\\QUEST\\%lld.wav", static_cast<long long>(id));
}

const char* ComboAcquisitionPicture(int count) {
    static const char* const kPictures[5] = {
        "..\\datas\\interface\\data\\mugong_combo_acquisition1.bmp",
        "..\\datas\\interface\\data\\mugong_combo_acquisition2.bmp",
        "..\\datas\\interface\\data\\mugong_combo_acquisition3.bmp",
        "..\\datas\\interface\\data\\mugong_combo_acquisition4.bmp",
        "..\\datas\\interface\\data\\mugong_combo_acquisition5.bmp",
    };
    return kPictures[count >= 1 && count <= 5 ? count - 1 : 0];
}

int GetOwnJobSkillIndex(int32_t martialArt) {
    int job = OwnCharacterInfo().job;
    // Jobs 11 to 13 use the ids of 8 to 10: for job 12 the base is 900000, and id 900202 leaves 2.
    if (job >= 11 && job <= 13)
        job -= 3;
    const int64_t base = static_cast<int64_t>(job) * 100000;
    // The 64-bit subtraction cannot overflow for any 32-bit id. An id exactly at base + 200 also
    // gives 0, the same answer as no match.
    const int64_t rest = static_cast<int64_t>(martialArt) - (base + 200);
    return rest >= 0 && rest <= 3 ? static_cast<int>(rest) : 0;
}

void PlayItemSound(uint64_t itemId, OBJECT* object) {
    if (Options().nEffectVolume == 0 || itemId == 0)
        return;
    const ItemRecord* item = FindItemRecord(itemId);
    const int sound = item ? item->U8(kItemSoundOffset) : 0;
    if (sound == 0)
        return;
    const std::string path = ItemSoundPath(sound);
    if (path.empty())
        return;
    // The position query answers with the address of a matrix carried as an integer. Without an
    // object the sample gets a null matrix.
    const auto* world =
        object ? reinterpret_cast<const platform::gfx::D3DXMATRIX*>(
                     object->OnMessage(ObjectMessageKind::kPositionQuery, 0, 0))
               : nullptr;
    // The sample belongs to the sound manager from its construction on.
    new CSoundSample(path.c_str(), world, kSoundKindEffect);
}

namespace {

// The two voice numbers of a character: the own one for the own id, else the first player
// character with that id in the object table.
const Pinokio* VoiceOwner(int64_t characterId) {
    LocalPlayerLink* player = LocalPlayer();
    OBJECT* own = player ? player->PlayerObject() : nullptr;
    // Either form of the own id is accepted, and the local player is answered without a search of
    // the object table.
    if (own && (characterId == own->objectId || characterId == OwnObjectId()))
        return dynamic_cast<const Pinokio*>(own);
    // The lowest slot wins if two objects share the id. The class is checked before the cast, and
    // a failed cast gives null, which the caller treats as no voice.
    for (int slot = 0; slot < kObjectListSize; ++slot) {
        OBJECT* o = ObjectAt(slot);
        if (o && o->classId == ObjectClassId::kPlayerCharacter && o->objectId == characterId)
            return dynamic_cast<const Pinokio*>(o);
    }
    return nullptr;
}

}  // namespace

// Only decides and creates no sample; each refusal returns a result with an empty path. Kinds 1
// and 3 depend on the effect volume, kind 2 on the voice volume, and characterId matters for kind
// 2 alone.
InterfaceSound ChooseInterfaceSound(int kind, int64_t id, int64_t characterId) {
    InterfaceSound sound;
    if (id == 0)
        return sound;
    switch (kind) {
        case 1: {
            if (Options().nEffectVolume == 0)
                return sound;
            const ItemRecord* item = FindItemRecord(static_cast<uint64_t>(id));
            const int number = item ? item->U8(kItemSoundOffset) : 0;
            if (number != 0) {
                sound.path = ItemSoundPath(number);
                sound.sampleKind = kSoundKindEffect;
            }
            return sound;
        }
        case 2: {
            if (Options().nVoiceVolume == 0)
                return sound;
            const Pinokio* who = VoiceOwner(characterId);
            if (!who || who->m_voiceFolders[0] == 0)
                return sound;
            // A first folder of 0 means no voice, while a second of 0 falls back to 1: folders 3
            // and 0 with id 12 give MSG\3\1\12.wav.
            const int second = who->m_voiceFolders[1] != 0 ? who->m_voiceFolders[1] : 1;
            sound.path = VoiceSoundPath(who->m_voiceFolders[0], second, id);
            sound.sampleKind = kSoundKindVoice;
            // The const is dropped because the position query is sent through a plain OBJECT
            // pointer. The result does not own the character, so it should be used at once and not
            // stored.
            sound.source = const_cast<Pinokio*>(who);
            return sound;
        }
        case 3:
            if (Options().nEffectVolume == 0)
                return sound;
            sound.path = QuestSoundPath(id);
            sound.sampleKind = kSoundKindEffect;
            return sound;
        default:
            return sound;
    }
}

void PlayInterfaceSound(int kind, int64_t id, int64_t characterId) {
    const InterfaceSound sound = ChooseInterfaceSound(kind, id, characterId);
    if (sound.path.empty())
        return;
    // Only a voice carries a source. An item sound played this way gets no position, unlike one
    // from PlayItemSound with an object.
    const auto* world =
        sound.source ? reinterpret_cast<const platform::gfx::D3DXMATRIX*>(
                           sound.source->OnMessage(ObjectMessageKind::kPositionQuery, 0, 0))
                     : nullptr;
    // The sample belongs to the sound manager from its construction on.
    new CSoundSample(sound.path.c_str(), world, sound.sampleKind);
}

void SetDayTime(int kind) {
    static const int32_t kTimes[4] = {10800, 12000, 16800, 18000};
    if (kind < 0 || kind > 3)
        return;
    if (OBJECT* manager = FindFirstObjectOfClass(ObjectClassId::kMapManager))
        manager->OnMessage(kMapTimeOfDayMessage, kTimes[kind], 0);
}

uint32_t GetItemRecordValue(uint64_t itemId) {
    const ItemRecord* item = FindItemRecord(itemId);
    // A record that holds 0 here cannot be told from an unknown id.
    return item ? item->U32(kItemRecordValueOffset) : 0;
}
