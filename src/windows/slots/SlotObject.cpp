/*
 * Sizes slot icons from their picture files, works out their screen rectangles and keeps the log
 * free of repeats. Two function-local containers, one of ids per family and one of picture paths,
 * live for the whole run and remember what was logged. Both icon loaders report a missing picture
 * through the path set, while LogOncePerKey serves callers that have ids of their own.
 */
#include "windows/slots/SlotObject.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "core/Texture.h"
#include "framework/Log.h"
#include "framework/MsgTable.h"
#include "ui/BoundedCopy.h"
#include "ui/UiServices.h"

namespace {

std::map<std::string, std::set<int64_t>>& LoggedKeys() {
    static std::map<std::string, std::set<int64_t>> keys;
    return keys;
}
std::set<std::string>& LoggedPaths() {
    static std::set<std::string> paths;
    return paths;
}

// A missing picture is logged once; the set of logged paths stays bounded like the ids'.
void LogMissingPicture(const std::string& path) {
    constexpr size_t kMaxPaths = 4096;
    std::set<std::string>& paths = LoggedPaths();
    // The size test comes first, so once 4096 paths are stored nothing more is inserted or logged.
    if (paths.size() < kMaxPaths && paths.insert(path).second)
        LogLine("Slot icon missing : %s", path.c_str());
}

}  // namespace

SlotObject::SlotObject(int32_t cls, int32_t kind, uint16_t slot) : INTERBASE(slot) {
    classId = cls;
    layer = kInterBaseLayer;
    slotKind = kind;
}

void SlotObject::LoadIcon(const char* path) {
    int w = 0, h = 0;
    // On failure width, height and hotspot keep their earlier values; only the icon is cleared.
    if (!UiShell().ImageFileSize(path, &w, &h)) {
        icon = nullptr;
        LogMissingPicture(path);
        return;
    }
    width = w;
    height = h;
    // Half the size, negated, centres the icon on the point it is drawn at: a width of 33 gives
    // -16.
    hotspotX = -(w / 2);
    hotspotY = -(h / 2);
    icon = UiShell().LoadInterfaceTexture(path, true);
}

void SlotObject::LoadMiniIcon(const char* path) {
    const std::string mini = MiniIconPath(path);
    miniIcon = UiShell().LoadInterfaceTexture(mini.c_str(), true);
    if (!miniIcon)
        LogMissingPicture(mini);
}

void SlotObject::Rect(int* left, int* top, int* right, int* bottom, int rowOffset) const {
    *left = ScreenX();
    *top = ScreenY() - 33 * rowOffset;
    *right = *left + width;
    *bottom = *top + height;
}

std::string MiniIconPath(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    const size_t dot = path.find_last_of('.');
    // In "..\a\b" the last dot is at 1 and the last slash at 4, so the dot belongs to a folder and
    // the suffix goes at the end.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return path + "_mini";
    return path.substr(0, dot) + "_mini" + path.substr(dot);
}

void SetKindLabels(SlotObject& o, int labelKind) {
    const uint32_t first = labelKind == 0 ? 1689 : 1691;
    uitext::CopyBounded(o.factionLabel1, kFactionLabelSize, MainTextTable().GetText(first));
    uitext::CopyBounded(o.factionLabel2, kFactionLabelSize, MainTextTable().GetText(first + 1));
}

bool LogOncePerKey(const char* family, int64_t key, const char* line) {
    // A server that keeps sending new unknown ids does not grow the memory without bound:
    // past this many keys of a family the lines stop, with one line saying so.
    constexpr size_t kMaxKeysPerFamily = 4096;
    std::set<int64_t>& keys = LoggedKeys()[family];
    if (keys.size() >= kMaxKeysPerFamily) {
        // The extra INT64_MIN key lifts the size to 4097, so the closing line is not logged again.
        if (keys.size() == kMaxKeysPerFamily && keys.insert(INT64_MIN).second)
            LogLine("%s : further unknown ids are not logged", family);
        return false;
    }
    if (!keys.insert(key).second)
        return false;
    LogLine("%s", line);
    return true;
}

void ResetSlotLogOnceForTests() {
    LoggedKeys().clear();
    LoggedPaths().clear();
}
