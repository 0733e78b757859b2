// The item marks: a small picture over an item's icon, chosen by the item and its first option
// code, from the table "Mark.cfg" of the working folder. The file is only read: a missing or
// empty one is reported and ends the client without leaving a file behind.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "framework/Log.h"
#include "framework/MemArchive.h"
#include "platform/base/MessageBox.h"
#include "platform/fs/FileSystem.h"
#include "ui/UiServices.h"
#include "windows/manager/ManagerMessages.h"
#include "windows/items/InterInventory.h"

namespace {

constexpr const char* kMarkPathFormat = "..\\datas\\interface\\data\\Mark\\%s.bmp";
constexpr const char* kMarkFileError = "Mark.Cfg file Error";

int64_t Decimal(const StringZ& s) {
    return std::strtoll(s.c_str(), nullptr, 10);
}

}  // namespace

std::vector<InventoryMark> ReadMarkTable(const uint8_t* bytes, size_t size) {
    std::vector<InventoryMark> marks;
    if (!bytes || size == 0 || size > 0x7FFFFFFF)
        return marks;
    std::vector<uint8_t> plain(bytes, bytes + size);
    MemArchive ar(MemArchive::kModeRead, plain.data(), static_cast<int>(plain.size()));
    ar.Descramble(ar.size());
    uint32_t tag = 0, countPlusOne = 0, titles = 0;
    ar.ReadUInt(tag);
    if (tag != kMarkFileTag)
        return marks;
    ar.Skip(4);
    ar.ReadUInt(countPlusOne);
    ar.ReadUInt(titles);
    // Every string is read inside the bytes: a count larger than the file stops at its end.
    StringZ skipped;
    for (uint32_t i = 0; i < titles && !ar.exhausted(); ++i)
        ar.ReadStringZ(skipped);
    const uint32_t count = countPlusOne > 0 ? countPlusOne - 1 : 0;
    for (uint32_t i = 0; i < count && !ar.exhausted(); ++i) {
        StringZ id, key, second, unused1, unused2, bitmap;
        ar.ReadStringZ(id).ReadStringZ(key).ReadStringZ(second);
        ar.ReadStringZ(unused1).ReadStringZ(unused2);
        if (ar.exhausted())
            break;
        ar.ReadStringZ(bitmap);
        if (ar.position() > ar.size())
            break;
        InventoryMark mark;
        mark.itemId = static_cast<uint64_t>(Decimal(id));
        mark.key = static_cast<int32_t>(Decimal(key));
        mark.second = static_cast<int32_t>(Decimal(second));
        std::snprintf(mark.path, sizeof mark.path, kMarkPathFormat, bitmap.c_str());
        marks.push_back(mark);
    }
    return marks;
}

bool InterInventory::LoadMarks() {
    marks.clear();
    std::vector<uint8_t> bytes;
    if (!platform::fs::ReadWholeFile(kMarkFileName, bytes) || bytes.empty()) {
        platform::base::MessageBox(kMarkFileError, "Error", platform::base::MB_OK);
        if (const auto& close = ManagerMessages().closeClient)
            close(kMarkFileError);
        return false;
    }
    marks = ReadMarkTable(bytes.data(), bytes.size());
    LogLine("item marks : %d", static_cast<int>(marks.size()));
    return true;
}

rozu::cTexture* InterInventory::FindMarkTexture(uint64_t itemId, int32_t key,
                                                int32_t /*ignored*/) const {
    rozu::cTexture* found = nullptr;
    for (const InventoryMark& m : marks)
        if (m.itemId == itemId && m.key == key)
            found = UiShell().LoadInterfaceTexture(m.path, true);
    return found;
}
