/*
 * Turns an XML text into a list of map points, taking their names from a lookup the caller passes
 * in. LoadMiniMapPoints reads the file and hands its bytes to ParseMiniMapPoints. Both empty the
 * list first, so a false return leaves it empty.
 */
#include "windows/hud/MiniMapPoints.h"

#include <tinyxml.h>

#include <cstdlib>
#include <string>

#include "framework/GameDataTables.h"
#include "framework/XmlText.h"
#include "platform/fs/FileSystem.h"

namespace {

int32_t ElementNumber(const TiXmlElement* e) {
    const char* t = e ? e->GetText() : nullptr;  // null for an element without text
    return t ? static_cast<int32_t>(std::atoi(t)) : 0;
}

void CopyName(char (&dst)[kMiniMapPointNameSize], std::string_view name) {
    // Longer names are cut so that the terminator always fits.
    const size_t n = name.size() < kMiniMapPointNameSize - 1 ? name.size() : kMiniMapPointNameSize - 1;
    name.copy(dst, n);
    dst[n] = '\0';
}

}  // namespace

// The first matching record wins. Id 0 never matches, even if a record holds it.
std::string_view NpcTableName(uint32_t npcId) {
    for (const Table7860Record& r : GameData().table7860)
        if (r.U32(0) == npcId && npcId != 0)
            return r.Text(4, 64);
    return {};
}

bool ParseMiniMapPoints(std::string_view text, const NpcNameLookup& names,
                        std::vector<MiniMapPoint>& out) {
    out.clear();
    TiXmlDocument doc;
    const TiXmlElement* root = ParseXmlRoot(doc, text);
    if (!root)
        return false;
    for (const TiXmlElement* p = root->FirstChildElement(); p; p = p->NextSiblingElement()) {
        // The values are found by position, whatever their tags: id, map, x, z. Further ones are
        // ignored.
        const TiXmlElement* field[4] = {};
        field[0] = p->FirstChildElement();
        for (int i = 1; i < 4 && field[i - 1]; ++i)
            field[i] = field[i - 1]->NextSiblingElement();
        if (!field[3])
            continue;  // fewer than four values: not a point
        MiniMapPoint point;
        const int32_t id = ElementNumber(field[0]);
        if (names)
            CopyName(point.name, names(static_cast<uint32_t>(id)));
        point.map = ElementNumber(field[1]);
        point.x = ElementNumber(field[2]);
        // Negated as unsigned, so the lowest int32 cannot overflow; 250 becomes -250.
        point.negZ = static_cast<int32_t>(0u - static_cast<uint32_t>(ElementNumber(field[3])));
        out.push_back(point);
    }
    return true;
}

bool LoadMiniMapPoints(std::string_view path, const NpcNameLookup& names,
                       std::vector<MiniMapPoint>& out) {
    out.clear();
    std::vector<uint8_t> bytes;
    if (!platform::fs::ReadWholeFile(path, bytes))
        return false;
    return ParseMiniMapPoints(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), names, out);
}
