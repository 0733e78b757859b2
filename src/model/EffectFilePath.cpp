/*
 * Checks an effect file name as text alone, answering with a joined path or an empty string.
 */
#include "model/EffectFilePath.h"

#include "framework/Log.h"

std::string EffectFilePath(const std::string& name) {
    if (name.empty())
        return {};
    const bool rooted = name[0] == '\\' || name[0] == '/';
    const bool drive = name.find(':') != std::string::npos;
    // Two adjacent dots anywhere refuse the name, even inside a..b.
    const bool climbs = name.find("..") != std::string::npos;
    if (rooted || drive || climbs) {
        LogLine("Effect file name refused: %s", name.c_str());
        return {};
    }
    return "..\\datas\\FX\\" + name;
}
