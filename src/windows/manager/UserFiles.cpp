/*
 * Turns the window layout, the shortcut bar and the saved colours into file bytes and back. Plain
 * functions convert between bytes and records, while the IFManager members do the file access and
 * exchange values with the windows through Query. The live positions and shortcuts are shared
 * static tables that loading fills and saving reads. Loading has to come before saving, because
 * the page and colours kept from the load are written back when their window is absent.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/GameDataTables.h"
#include "platform/fs/FileSystem.h"

#include "windows/manager/IFManager.h"
#include "windows/manager/UserFiles.h"
#include "windows/manager/WindowPositions.h"
#include "framework/UserFileSave.h"

// Starts from a fresh record, so a field not set below loses any earlier value too.
void WindowPositions::SetDefaults() {
    *this = WindowPositions{};
    status = {50, 50};
    inventory = {500, 50};
    mugong = {450, 100};
    options = {100, 100};
    help = {150, 150};
    quest = {400, 150};
    miniMap = {0, 0, 1};
    guild = {200, 150};
    mailListX = 200, mailListY = 150, mailWriteX = 200, mailWriteY = 400;
    shopX = 200, shopY = 200;
    macro = {300, 100};
    messengerX = 50, messengerY = 120;
    petStatus = {50, 50};
    petQuickslot = {900, 180};
    // A marker in place of a coordinate; it stays until a saved record long enough to reach this
    // field replaces it.
    pouchX = kPouchNeverSaved, pouchY = 0;
}

WindowPositions& TheWindowPositions() {
    // The defaults are set as part of the first call, so a window that asks before
    // LoadWindowPositions still gets usable places.
    static WindowPositions positions = [] {
        WindowPositions p;
        p.SetDefaults();
        return p;
    }();
    return positions;
}

// The saved bytes are laid over the defaults, so fields beyond the end of a shorter file keep
// their default. The struct's memory layout is the file format: moving or resizing a field changes
// the meaning of existing files.
void ReadWindowPositions(const uint8_t* data, size_t size, WindowPositions* positions,
                         uint32_t* savedPage) {
    positions->SetDefaults();
    const size_t record = size < WindowPositions::kSize ? size : WindowPositions::kSize;
    // An empty vector may give a null data pointer, which memcpy must not receive even for zero
    // bytes.
    if (record)
        std::memcpy(static_cast<void*>(positions), data, record);
    // The page follows the record. A file without all four of its bytes leaves the caller's value
    // untouched.
    if (size >= WindowPositions::kSize + 4)
        std::memcpy(savedPage, data + WindowPositions::kSize, 4);
}

// The two copies fill kSize + 4 bytes, so kPositionsFileSize must be at least that; any bytes
// beyond them are zero.
std::vector<uint8_t> WriteWindowPositions(const WindowPositions& positions, uint32_t savedPage) {
    std::vector<uint8_t> out(kPositionsFileSize);
    std::memcpy(out.data(), &positions, WindowPositions::kSize);
    std::memcpy(out.data() + WindowPositions::kSize, &savedPage, 4);
    return out;
}

void IFManager::LoadWindowPositions() {
    std::vector<uint8_t> bytes;
    WindowPositions& positions = TheWindowPositions();
    // Without a file the positions return to their defaults, but m_nSavedPage keeps the value it
    // had.
    if (!platform::fs::ReadWholeFile(kPositionsFileName, bytes)) {
        positions.SetDefaults();
        return;
    }
    ReadWindowPositions(bytes.data(), bytes.size(), &positions, &m_nSavedPage);
}

int PremiumCharmStartMode(uint32_t saved) {
    // Only 1 and 2 come back as saved; a stored 3, which SaveUserFiles can write, starts as 0.
    return saved == 1 || saved == 2 ? static_cast<int>(saved) : 0;
}

ShortcutRecord* ShortcutTable() {
    // One table for the whole program. The pointer carries no length, so callers must stay below
    // kShortcutCount.
    static ShortcutRecord table[kShortcutCount];
    return table;
}

namespace {

// A reader over bytes that fails, and stays failed, at the first field the bytes lack.
struct Cursor {
    const uint8_t* data;
    size_t size, at = 0;
    bool Take(void* out, size_t n) {
        // at never passes size, so the subtraction cannot wrap, whereas at + n could overflow for
        // a huge n. A failed read moves nothing and leaves out unchanged, so callers stop there or
        // chain reads with &&.
        if (n > size - at)
            return false;
        std::memcpy(out, data + at, n);
        at += n;
        return true;
    }
    bool Skip(size_t n) {
        if (n > size - at)
            return false;
        at += n;
        return true;
    }
};

// Appends the bytes as they lie in memory, so whole integers are stored in the machine's own byte
// order.
void Put(std::vector<uint8_t>& out, const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    out.insert(out.end(), b, b + n);
}

}  // namespace

// False means that the head is incomplete or the format unknown. A file that ends later still
// gives true, with what was read up to there and defaults for the rest.
bool ReadShortcutFile(const uint8_t* data, size_t size, ShortcutFile* out) {
    *out = ShortcutFile{};
    Cursor in{data, size};
    uint32_t format = 0;
    // The stored name is stepped over and not compared with the character's.
    if (!in.Skip(kShortcutNameSize) || !in.Take(&format, 4))
        return false;
    if (format != kShortcutFormat && format != kOldShortcutFormat)
        return false;
    out->format = format;
    for (ShortcutRecord& r : out->records) {
        uint8_t head[4];
        if (!in.Take(head, 4))
            return true;
        // Filled apart from the output, so a record cut off after its head leaves the output
        // record at its defaults.
        ShortcutRecord read;
        read.kind = head[0];
        read.sourceSlot = head[1];
        // Low byte first: bytes 44 and 1 give 44 + 256 = 300.
        read.count = static_cast<uint16_t>(head[2] | head[3] << 8);
        if (format == kShortcutFormat) {
            if (!in.Take(&read.id, 8))
                return true;
        } else {
            // The older format has a 4-byte id, so its records take 8 bytes and not 12; reading
            // them with the wrong size would shift everything after the first.
            int32_t id = 0;
            if (!in.Take(&id, 4))
                return true;
            read.id = static_cast<uint64_t>(static_cast<int64_t>(id));  // widened with its sign
        }
        r = read;
    }
    int32_t n = 0;
    if (!in.Take(&n, 4))
        return true;
    // The count may not match the bytes: a negative one runs no round, and one too large ends at
    // the first pair the file lacks.
    for (int32_t i = 0; i < n; ++i) {
        int32_t pair[2];
        if (!in.Take(pair, sizeof pair))
            return true;
        out->techniques.emplace_back(pair[0], pair[1]);
    }
    out->hasDyeColours = in.Take(out->dyeColours, sizeof out->dyeColours);
    // The guild colours lie behind the dye colours, so they are tried only when those were
    // complete.
    out->hasGuildColours = out->hasDyeColours && in.Take(out->guildColours, sizeof out->guildColours);
    return true;
}

std::vector<uint8_t> WriteShortcutFile(const char* name, const ShortcutFile& file) {
    std::vector<uint8_t> out;
    char padded[kShortcutNameSize] = {};
    // strncpy fills the rest of the field with zeros. A name as long as the field has no
    // terminator, which the reader does not need because it skips a fixed size.
    std::strncpy(padded, name ? name : "", kShortcutNameSize);
    Put(out, padded, kShortcutNameSize);
    // The current format is written whatever file.format says, so a file loaded in the older one
    // is converted by the next save.
    const uint32_t format = kShortcutFormat;
    Put(out, &format, 4);
    for (const ShortcutRecord& r : file.records) {
        // The count is split low byte first, matching the way ReadShortcutFile joins it.
        const uint8_t head[4] = {r.kind, r.sourceSlot, static_cast<uint8_t>(r.count),
                                 static_cast<uint8_t>(r.count >> 8)};
        Put(out, head, 4);
        Put(out, &r.id, 8);
    }
    const int32_t n = static_cast<int32_t>(file.techniques.size());
    Put(out, &n, 4);
    for (const auto& [slot, chosic] : file.techniques) {
        Put(out, &slot, 4);
        Put(out, &chosic, 4);
    }
    Put(out, file.dyeColours, sizeof file.dyeColours);
    Put(out, file.guildColours, sizeof file.guildColours);
    return out;
}

void FixShortcutSourceSlots(ShortcutRecord* records) {
    for (int i = 0; i < kShortcutCount; ++i) {
        ShortcutRecord& r = records[i];
        // For these ids the slot stored in the file is replaced. The numbers cannot be computed
        // from the id, as 8100005 is absent: 8100004 gives 9 and 8100006 gives 10.
        switch (r.id) {
        case 8100001: r.sourceSlot = 6; break;
        case 8100002: r.sourceSlot = 7; break;
        case 8100003: r.sourceSlot = 8; break;
        case 8100004: r.sourceSlot = 9; break;
        case 8100006: r.sourceSlot = 10; break;
        case 8100007: r.sourceSlot = 11; break;
        default: break;
        }
    }
}

// Clears a kind-0 record that lacks a count or an id, so half-empty ones are not saved. Other
// kinds stay as they are, even with a count of 0.
void NormaliseShortcuts(ShortcutRecord* records) {
    for (int i = 0; i < kShortcutCount; ++i)
        if (records[i].kind == 0 && (records[i].count == 0 || records[i].id == 0))
            records[i] = ShortcutRecord{};
}

bool IsSafeUserFileName(const char* name) {
    if (!name || !*name)
        return false;
    for (const char* p = name; *p; ++p) {
        // Without the unsigned cast, bytes from 0x80 up could be negative and fail the
        // control-character test, which would refuse names in multi-byte text.
        const auto c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':')
            return false;
        // Looking one character ahead is allowed because p[1] is at worst the terminator. A single
        // dot passes; two in a row do not.
        if (c == '.' && p[1] == '.')
            return false;
    }
    return true;
}

std::string ShortcutFileName(const char* name, int slot, int kind) {
    if (!IsSafeUserFileName(name))
        return {};
    // For the name Hero and slot 2 the kinds give Hero~2.scs, Hero2.scs and Hero-2.scs; any other
    // kind uses the first.
    static const char* const kFormats[3] = {"%s~%d.scs", "%s%d.scs", "%s-%d.scs"};
    char path[80];  // the name buffer of the original files
    const int n = std::snprintf(path, sizeof path, kFormats[kind >= 0 && kind < 3 ? kind : 0],
                                name, slot);
    return n > 0 && static_cast<size_t>(n) < sizeof path ? std::string(path) : std::string();
}

bool SaveServerChoice() {
    return SaveSettingsWords();
}

namespace {

const char* OwnName() {
    // A missing link or a null name becomes "", for which ShortcutFileName returns no path, so
    // SaveShortcuts writes nothing.
    const auto& f = InterfaceWorld().ownName;
    const char* name = f ? f() : nullptr;
    return name ? name : "";
}
// The load names the file after the select list's character of the chosen slot; the own record
// has not come yet when the manager reads it.
const char* SelectedName() {
    const auto& f = InterfaceWorld().selectedCharacterName;
    const char* name = f ? f() : nullptr;
    return name ? name : "";
}
int OwnSlot() {
    // Loading and saving both take the slot from here, so their file names agree as long as the
    // selection and the name do.
    const auto& f = InterfaceWorld().selectedCharacterSlot;
    return f ? f() : 0;
}
bool FileExists(const std::string& path) {
    return platform::fs::IsRegularFile(path);
}
bool WriteBytes(const char* path, const std::vector<uint8_t>& bytes) {
    return SaveUserFile(path, bytes.data(), bytes.size());
}

}  // namespace

void IFManager::LoadShortcuts() {
    using S = InterfaceWindowSlot;
    const std::string path = ShortcutFileName(SelectedName(), OwnSlot());
    ShortcutRecord* table = ShortcutTable();
    if (path.empty()) {  // a name that names no file: nothing read or deleted
        std::fill(table, table + kShortcutCount, ShortcutRecord{});
        return;
    }
    if (!FileExists(path)) {
        // Files under the two other name forms are not read. At most one is deleted per load: the
        // second form goes only if the first does not exist.
        const std::string older = ShortcutFileName(SelectedName(), OwnSlot(), 1);
        const std::string other = ShortcutFileName(SelectedName(), OwnSlot(), 2);
        if (!older.empty() && FileExists(older))
            platform::fs::DeleteFile(older);
        else if (!other.empty() && FileExists(other))
            platform::fs::DeleteFile(other);
        std::fill(table, table + kShortcutCount, ShortcutRecord{});
        return;
    }
    // Emptied before the read, so a file that fails to load leaves a blank bar and not the
    // shortcuts held before.
    std::fill(table, table + kShortcutCount, ShortcutRecord{});
    std::vector<uint8_t> bytes;
    ShortcutFile file;
    if (!platform::fs::ReadWholeFile(path, bytes) || !ReadShortcutFile(bytes.data(), bytes.size(), &file))
        return;
    std::copy(file.records, file.records + kShortcutCount, table);
    FixShortcutSourceSlots(table);
    for (const auto& [slot, chosic] : file.techniques) {
        // Only the bar's 30 quick slots can hold a technique.
        if (slot < 0 || slot >= kShortcutCount)
            continue;
        // Slot and technique share one argument: slot 3 with chosic 5 is 0x300000005. The 32-bit
        // cast stops a negative chosic from spreading into the slot half, and the packing needs a
        // 64-bit intptr_t.
        Query(S::kInterMAIN, InterfaceQuery::kSetQuickSlotTechnique,
              static_cast<intptr_t>((static_cast<uint64_t>(slot) << 32) |
                                    static_cast<uint32_t>(chosic)));
    }
    if (file.hasDyeColours) {
        // The member copy is kept besides the one given to the window, because SaveShortcuts falls
        // back on it when the dye window is absent.
        std::memcpy(m_aDyeColours, file.dyeColours, sizeof m_aDyeColours);
        Query(S::kCInterDye, InterfaceQuery::kSetFavouriteColours,
              reinterpret_cast<intptr_t>(m_aDyeColours));
    }
    if (file.hasGuildColours) {
        std::memcpy(m_aGuildColours, file.guildColours, sizeof m_aGuildColours);
        if (InterfaceWorld().setGuildColours)
            InterfaceWorld().setGuildColours(m_aGuildColours);
    }
}

void IFManager::SaveShortcuts() {
    using S = InterfaceWindowSlot;
    const std::string path = ShortcutFileName(OwnName(), OwnSlot());
    if (path.empty())
        return;
    ShortcutRecord* table = ShortcutTable();
    // Works on the live table, so the bar itself is tidied along with the file.
    NormaliseShortcuts(table);
    ShortcutFile file;
    std::copy(table, table + kShortcutCount, file.records);
    for (int slot = 0; slot < kShortcutCount; ++slot) {
        // An answer of 0 stands for no technique, so only occupied slots are listed in the file.
        const intptr_t chosic = Query(S::kInterMAIN, InterfaceQuery::kQuickSlotTechnique, slot);
        if (chosic)
            file.techniques.emplace_back(slot, static_cast<int32_t>(chosic));
    }
    // The colours are always written: the dye window's when it exists, else those held since
    // the load, so that nothing is lost while a window is missing.
    if (Window(S::kCInterDye))
        Query(S::kCInterDye, InterfaceQuery::kFavouriteColours,
              reinterpret_cast<intptr_t>(m_aDyeColours));
    if (InterfaceWorld().guildColours)
        InterfaceWorld().guildColours(m_aGuildColours);
    std::memcpy(file.dyeColours, m_aDyeColours, sizeof m_aDyeColours);
    std::memcpy(file.guildColours, m_aGuildColours, sizeof m_aGuildColours);
    WriteBytes(path.c_str(), WriteShortcutFile(OwnName(), file));
}

void IFManager::SaveUserFiles() {
    using S = InterfaceWindowSlot;
    uint32_t mode = m_nSavedPage;  // without the premium charm window its loaded mode stays
    if (Window(S::kInterPremiumCharm)) {
        const intptr_t selected = Query(S::kInterPremiumCharm, InterfaceQuery::kSelectedMode);
        // An answer outside 0..3 is stored as 0. The result stays local, so m_nSavedPage still
        // holds the loaded value afterwards.
        mode = selected >= 0 && selected <= 3 ? static_cast<uint32_t>(selected) : 0;
    }
    // The saves do not depend on each other; a failed one does not stop those after it.
    WriteBytes(kPositionsFileName, WriteWindowPositions(TheWindowPositions(), mode));
    SaveShortcuts();
    SaveServerChoice();
    Query(S::kInterPetQuickslot, InterfaceQuery::kSavePetLayout);
}
