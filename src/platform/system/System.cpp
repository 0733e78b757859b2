/*
 * Collects facts about the machine and turns them into the answers start-up asks for, the largest
 * being a tree of named properties shaped like a DxDiag report. Data runs one way: GL strings,
 * /proc text, uname and SDL display modes are read into a MachineFacts, BuildDiagnostics turns
 * that into containers, and FormatReportLines prints one container. The parsers and
 * BuildDiagnostics work from their arguments alone, so they can be run on made-up input. The GL
 * answer is the shared state: it sits behind one mutex, is found on first use and then kept, and a
 * test override takes precedence over it.
 */
#include "platform/system/System.h"

#include <SDL.h>
#include <sys/utsname.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>

#include "platform/system/GlProbe.h"
#include "platform/window/SdlVideo.h"

namespace platform::system {

namespace {

// Guards both optionals below. QueryGlDriverInfo holds it during the probe as well, so threads
// that arrive together on the first call wait for one result instead of each probing.
std::mutex gGlMutex;
std::optional<GlDriverInfo> gGlCached;
// Kept apart from the cache so that dropping the override brings back the earlier probe result
// without probing again.
std::optional<GlDriverInfo> gGlOverride;

// Takes no lock itself; its caller already holds gGlMutex, which is not recursive. With
// CLIENT_VIDEO set to "null" it returns the default record before ProbeGl is reached, and that
// unavailable answer is then cached like a real one.
GlDriverInfo RunGlQuery() {
    GlDriverInfo info;
    const char* video = std::getenv("CLIENT_VIDEO");
    if (video && std::strcmp(video, "null") == 0)
        return info;
    const GlProbeResult& probe = ProbeGl();
    info.available = probe.available;
    info.vendor = probe.vendor;
    info.renderer = probe.renderer;
    info.version = probe.version;
    info.videoMemoryMB = probe.videoMemoryMB;
    return info;
}

// Reads in blocks until the stream ends instead of asking for the size first, because files under
// /proc report a size of 0. A file that cannot be opened gives an empty string, which the parsers
// below turn into their "not found" answers.
std::string ReadSmallFile(const char* path) {
    std::ifstream in(path);
    if (!in)
        return {};
    std::string text;
    char buf[4096];
    while (text.size() < (1u << 20) && in.read(buf, sizeof buf))
        text.append(buf, in.gcount());
    // A read that meets the end of the file fails but still leaves its bytes in the buffer, and
    // gcount tells how many. A 5000-byte file is one full block of 4096 in the loop and 904 bytes
    // here.
    text.append(buf, static_cast<size_t>(in.gcount()));
    return text;
}

// The leading decimal numbers of a dotted group ("23.2.1" gives 23, 2, 1).
std::vector<uint32_t> DottedNumbers(std::string_view s) {
    std::vector<uint32_t> out;
    size_t i = 0;
    // Stops after four numbers, the count that fits a driver version's four 16-bit fields. Text
    // that does not begin with a digit gives an empty list, so callers resize the result before
    // indexing it.
    while (i < s.size() && out.size() < 4) {
        if (s[i] < '0' || s[i] > '9')
            break;
        uint64_t v = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            // Clamping at every digit keeps the value within 16 bits, so a long run of digits can
            // neither overflow nor spill into the neighbouring field once packed. "70000" gives
            // 65535.
            v = std::min<uint64_t>(v * 10 + static_cast<uint64_t>(s[i] - '0'), 0xFFFF);
            ++i;
        }
        out.push_back(static_cast<uint32_t>(v));
        // A dot is stepped over when a digit follows it; anything else ends the group.
        // "6.5.0-14-generic" therefore gives 6, 5, 0, and "4." gives just 4.
        if (i < s.size() && s[i] == '.' && i + 1 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '9')
            ++i;
        else
            break;
    }
    return out;
}

}  // namespace

// Returns a copy made under the lock, so the caller's record does not change when a test sets or
// clears the override. The override is looked at first, which means a test that sets it before the
// first query avoids the probe altogether.
GlDriverInfo QueryGlDriverInfo() {
    std::lock_guard<std::mutex> lock(gGlMutex);
    if (gGlOverride)
        return *gGlOverride;
    if (!gGlCached)
        gGlCached = RunGlQuery();
    return *gGlCached;
}

// Copies the record, so the caller's object need not outlive the call.
void SetGlDriverInfoForTests(const GlDriverInfo* info) {
    std::lock_guard<std::mutex> lock(gGlMutex);
    if (info)
        gGlOverride = *info;
    else
        gGlOverride.reset();
}

// A driver that reports 0 and a machine with no GL at all both end up with the default of 64.
int VideoMemoryMB() {
    GlDriverInfo gl = QueryGlDriverInfo();
    return gl.videoMemoryMB > 0 ? gl.videoMemoryMB : kDefaultVideoMemoryMB;
}

// Either pointer may be null when the caller wants just the other value. The answer is constant
// and does not depend on the machine.
bool DirectXSetupGetVersion(uint32_t* version, uint32_t* revision) {
    if (version)
        *version = kDirectXVersion9;
    if (revision)
        *revision = kDirectXRevision9c;
    return true;
}

// Finds the dotted group that belongs to the driver, packs it into 16-bit fields, and derives a
// year for Mesa alone; other drivers keep the default year. "4.6 (Core Profile) Mesa 23.2.1" gives
// high 0x00170002, low 0x00010000 and year 2023. "4.6.0 NVIDIA 535.104.05" gives high 0x02170068,
// low 0x00050000 and year 2004.
DriverVersion ParseDriverVersion(std::string_view glVersion) {
    DriverVersion d;
    // The driver's own version follows the vendor's name ("... Mesa 23.2.1", "4.6.0 NVIDIA
    // 535.104.05"); otherwise the last dotted number in the text.
    std::vector<uint32_t> parts;
    bool mesa = false;
    size_t at = glVersion.find("Mesa ");
    if (at != std::string_view::npos) {
        parts = DottedNumbers(glVersion.substr(at + 5));
        mesa = true;
    } else if ((at = glVersion.find("NVIDIA ")) != std::string_view::npos) {
        parts = DottedNumbers(glVersion.substr(at + 7));
    } else {
        // Without a known vendor name, a candidate starts at the beginning of the text or after a
        // space, and each later one replaces the earlier. "4.6.14 Core 22.20.16" thus ends with
        // 22, 20, 16. Lone numbers are passed over because a group needs at least two parts.
        for (size_t i = 0; i < glVersion.size(); ++i) {
            bool start =
                glVersion[i] >= '0' && glVersion[i] <= '9' && (i == 0 || glVersion[i - 1] == ' ');
            if (!start)
                continue;
            std::vector<uint32_t> group = DottedNumbers(glVersion.substr(i));
            if (group.size() >= 2)
                parts = group;
        }
    }
    // Fills missing parts with zeros so that the four indexes below exist even when no version was
    // found; the result is then version 0.0.0.0.
    parts.resize(4, 0);
    d.high = (parts[0] << 16) | parts[1];
    d.low = (parts[2] << 16) | parts[3];
    // Mesa numbers its releases by year since 2017 (17.0); older ones still count as recent.
    if (mesa && parts[0] > 0 && parts[0] < 100)
        d.year = parts[0] >= 17 ? 2000 + parts[0] : 2010;
    return d;
}

// With no GL driver the result is version zero with the default year, and no text is parsed.
DriverVersion DisplayDriverVersion() {
    GlDriverInfo gl = QueryGlDriverInfo();
    if (!gl.available)
        return DriverVersion{};
    return ParseDriverVersion(gl.version);
}

// Returns the first property of that name in this container, not in its children. The pointer
// leads into the vector, so it is good until the container is changed or destroyed.
const DiagProperty* DiagContainer::Find(std::string_view n) const {
    for (const DiagProperty& p : properties)
        if (p.name == n)
            return &p;
    return nullptr;
}

// Looks at direct children only; reaching a display from the root takes two calls, first
// "DxDiag_DisplayDevices" and then "DISPLAY1".
const DiagContainer* DiagContainer::Child(std::string_view n) const {
    for (const DiagContainer& c : children)
        if (c.name == n)
            return &c;
    return nullptr;
}

// The keys are tried in order of preference over the whole text, so a "model name" line wins even
// when a "Hardware" line comes before it. The key must start a line and its colon must be on that
// same line. In "model name\t: X" the value is cut after the colon and trimmed to "X".
std::string ParseCpuModel(std::string_view cpuinfo) {
    for (std::string_view key : {"model name", "Hardware", "cpu model", "Processor"}) {
        size_t at = 0;
        while ((at = cpuinfo.find(key, at)) != std::string_view::npos) {
            bool lineStart = at == 0 || cpuinfo[at - 1] == '\n';
            size_t colon = cpuinfo.find(':', at);
            size_t eol = cpuinfo.find('\n', at);
            // On a last line without a newline, eol is npos, the largest size_t, so the comparison
            // with the colon still holds.
            if (lineStart && colon != std::string_view::npos && colon < eol) {
                std::string_view v =
                    cpuinfo.substr(colon + 1, eol == std::string_view::npos ? std::string_view::npos
                                                                            : eol - colon - 1);
                while (!v.empty() && (v.front() == ' ' || v.front() == '\t'))
                    v.remove_prefix(1);
                while (!v.empty() && (v.back() == ' ' || v.back() == '\r'))
                    v.remove_suffix(1);
                // A key with an empty value does not end the search; later lines and then the
                // remaining keys get their turn.
                if (!v.empty())
                    return std::string(v);
            }
            at += key.size();
        }
    }
    return "Unknown processor";
}

// Reads the number after "key:" at the start of a line. "MemTotal:       16314372 kB" gives
// 16314372. Requiring the line start keeps "Cached" from matching inside "SwapCached", and
// requiring the colon straight after the key rejects longer names that begin with it. A missing
// key gives 0.
uint64_t ParseMemInfoKb(std::string_view meminfo, std::string_view key) {
    size_t at = 0;
    while ((at = meminfo.find(key, at)) != std::string_view::npos) {
        bool lineStart = at == 0 || meminfo[at - 1] == '\n';
        size_t after = at + key.size();
        if (lineStart && after < meminfo.size() && meminfo[after] == ':') {
            uint64_t v = 0;
            size_t i = after + 1;
            while (i < meminfo.size() && meminfo[i] == ' ')
                ++i;
            // The bound is tested before each digit is added, so the result stays below 10 * 2^50
            // and neither this loop nor the later multiplication by 1024 can overflow 64 bits.
            while (i < meminfo.size() && meminfo[i] >= '0' && meminfo[i] <= '9' &&
                   v < (uint64_t{1} << 50))
                v = v * 10 + static_cast<uint64_t>(meminfo[i++] - '0');
            return v;
        }
        at = after;
    }
    return 0;
}

// Each source may fail on its own and leaves its fields at empty, zero or default values, so the
// caller always gets a complete record.
MachineFacts ReadMachineFacts() {
    MachineFacts f;
    struct utsname u {};
    if (uname(&u) == 0) {
        f.osName = u.sysname;
        f.osRelease = u.release;
        f.osVersion = u.version;
        f.architecture = u.machine;
    }
    f.cpuModel = ParseCpuModel(ReadSmallFile("/proc/cpuinfo"));
    std::string mem = ReadSmallFile("/proc/meminfo");
    f.memTotalKb = ParseMemInfoKb(mem, "MemTotal");
    f.swapTotalKb = ParseMemInfoKb(mem, "SwapTotal");
    f.swapFreeKb = ParseMemInfoKb(mem, "SwapFree");
    const char* lang = std::getenv("LANG");
    f.language = lang ? lang : "";
    f.gl = QueryGlDriverInfo();
    // SDL video is acquired only when a GL driver was found, and released only when the acquire
    // succeeded, so the two calls stay paired.
    if (f.gl.available && window::AcquireSdlVideo()) {
        int n = SDL_GetNumVideoDisplays();
        for (int i = 0; i < n; ++i) {
            SDL_DisplayMode m{};
            if (SDL_GetDesktopDisplayMode(i, &m) != 0)
                continue;
            // SDL counts colour bits without the padding byte, so the common 32-bit XRGB mode
            // reports 24. It is entered as 32, the size a pixel takes on the desktop.
            int bpp = SDL_BITSPERPIXEL(m.format);
            f.displays.push_back(DisplayFacts{m.w, m.h, bpp == 24 ? 32 : bpp, m.refresh_rate});
        }
        window::ReleaseSdlVideo();
    }
    // BuildDiagnostics makes one child per entry, so one default display is added to give the
    // report's readers at least a DISPLAY1.
    if (f.displays.empty())
        f.displays.push_back(DisplayFacts{});
    return f;
}

namespace {

// The properties in the order the report writer reads them; the type follows the name's prefix.
constexpr const char* kSystemNames[] = {
    "dwOSMajorVersion",
    "dwOSMinorVersion",
    "dwOSBuildNumber",
    "dwOSPlatformID",
    "dwDirectXVersionMajor",
    "dwDirectXVersionMinor",
    "szDirectXVersionLetter",
    "bDebug",
    "bNECPC98",
    "ullPhysicalMemory",
    "ullUsedPageFile",
    "ullAvailPageFile",
    "bNetMeetingRunning",
    "bIsD3D8DebugRuntimeAvailable",
    "bIsD3DDebugRuntime",
    "bIsDInput8DebugRuntimeAvailable",
    "bIsDInput8DebugRuntime",
    "bIsDMusicDebugRuntimeAvailable",
    "bIsDMusicDebugRuntime",
    "bIsDDrawDebugRuntime",
    "bIsDPlayDebugRuntime",
    "bIsDSoundDebugRuntime",
    "nD3DDebugLevel",
    "nDDrawDebugLevel",
    "nDIDebugLevel",
    "nDMusicDebugLevel",
    "nDPlayDebugLevel",
    "nDSoundDebugLevel",
    "nDShowDebugLevel",
    "szWindowsDir",
    "szBuildLab",
    "szDxDiagVersion",
    "szSetupParamEnglish",
    "szProcessorEnglish",
    "szSystemManufacturerEnglish",
    "szSystemModelEnglish",
    "szBIOSEnglish",
    "szPhysicalMemoryEnglish",
    "szCSDVersion",
    "szDirectXVersionEnglish",
    "szDirectXVersionLongEnglish",
    "szMachineNameLocalized",
    "szOSLocalized",
    "szOSExLocalized",
    "szOSExLongLocalized",
    "szLanguagesLocalized",
    "szPageFileLocalized",
    "szTimeLocalized",
    "szMachineNameEnglish",
    "szOSEnglish",
    "szOSExEnglish",
    "szOSExLongEnglish",
    "szLanguagesEnglish",
    "szPageFileEnglish",
    "szTimeEnglish",
};

// This list fixes which properties a display gets and in what order. A value supplied under a name
// that is not listed here is dropped without notice, so a new property needs an entry both here
// and in the value map.
constexpr const char* kDisplayNames[] = {
    "szDeviceName",
    "szDescription",
    "szKeyDeviceID",
    "szKeyDeviceKey",
    "szManufacturer",
    "szChipType",
    "szDACType",
    "szRevision",
    "szDisplayMemoryLocalized",
    "szDisplayMemoryEnglish",
    "szDisplayModeLocalized",
    "szDisplayModeEnglish",
    "dwWidth",
    "dwHeight",
    "dwBpp",
    "dwRefreshRate",
    "szMonitorName",
    "szMonitorMaxRes",
    "szDriverName",
    "szDriverVersion",
    "szDriverAttributes",
    "szDriverLanguageEnglish",
    "szDriverLanguageLocalized",
    "szDriverDateEnglish",
    "szDriverDateLocalized",
    "lDriverSize",
    "szMiniVdd",
    "szMiniVddDateLocalized",
    "szMiniVddDateEnglish",
    "lMiniVddSize",
    "szVdd",
    "bCanRenderWindow",
    "bDriverBeta",
    "bDriverDebug",
    "bDriverSigned",
    "bDriverSignedValid",
    "szDeviceIdentifier",
    "szDriverSignDate",
    "dwDDIVersion",
    "szDDIVersionEnglish",
    "szDDIVersionLocalized",
    "iAdapter",
    "szVendorId",
    "szDeviceId",
    "szSubSysId",
    "szRevisionId",
    "dwWHQLLevel",
    "bNoHardware",
    "bDDAccelerationEnabled",
    "b3DAccelerationExists",
    "b3DAccelerationEnabled",
    "bAGPEnabled",
    "bAGPExists",
    "bAGPExistenceValid",
    "szDXVAModes",
    "szDDStatusLocalized",
    "szDDStatusEnglish",
    "szD3DStatusLocalized",
    "szD3DStatusEnglish",
    "szAGPStatusLocalized",
    "szAGPStatusEnglish",
    "szNotesLocalized",
    "szNotesEnglish",
    "szRegHelpText",
    "szTestResultDDLocalized",
    "szTestResultDDEnglish",
    "szTestResultD3D7Localized",
    "szTestResultD3D7English",
    "szTestResultD3D8Localized",
    "szTestResultD3D8English",
    "szTestResultD3D9Localized",
    "szTestResultD3D9English",
};

// The prefixes do not overlap, so a name meets one test at most: "iAdapter" is UInt32,
// "lDriverSize" Int32, "ullPhysicalMemory" UInt64. Whatever matches none becomes Bool, including a
// name with a mistyped prefix.
PropertyType TypeOf(std::string_view name) {
    if (name.starts_with("ull"))
        return PropertyType::UInt64;
    if (name.starts_with("sz"))
        return PropertyType::String;
    if (name.starts_with("dw") || name.starts_with("i"))
        return PropertyType::UInt32;
    if (name.starts_with("n") || name.starts_with("l"))
        return PropertyType::Int32;
    return PropertyType::Bool;
}

using Values = std::map<std::string, std::string, std::less<>>;

// Emits every listed name, whether or not a value was given, so a lookup of a known property does
// not fail. Missing strings are empty and missing numbers are 0. The type decides the field:
// "dwWidth" with "1024" fills number, while strings and 64-bit values fill text.
DiagContainer Build(const char* name, const char* const* names, size_t count, const Values& v) {
    DiagContainer c;
    c.name = name;
    for (size_t i = 0; i < count; ++i) {
        DiagProperty p;
        p.name = names[i];
        p.type = TypeOf(p.name);
        auto it = v.find(p.name);
        std::string value = it == v.end() ? "" : it->second;
        if (p.type == PropertyType::String || p.type == PropertyType::UInt64) {
            p.text = p.type == PropertyType::UInt64 && value.empty() ? "0" : value;
        } else {
            p.number = value.empty() ? 0 : std::strtoll(value.c_str(), nullptr, 10);
        }
        c.properties.push_back(std::move(p));
    }
    return c;
}

std::string Str(uint64_t v) {
    return std::to_string(v);
}

}  // namespace

// Works from the given facts alone and does not query the machine, so the same facts give the same
// tree. The root has two children: the system container and the display container, which holds one
// child per display.
DiagContainer BuildDiagnostics(const MachineFacts& f) {
    std::vector<uint32_t> rel = DottedNumbers(f.osRelease);
    // The release may have fewer than three numbers, or none; the zeros keep the indexes below
    // valid, and a fourth number is cut off.
    rel.resize(3, 0);
    std::string os = f.osName.empty() ? "Linux" : f.osName;
    std::string osEx = os + " " + f.osRelease;
    std::string osLong = osEx + " " + f.osVersion + " (" + f.architecture + ")";
    // The subtraction is unsigned, so it is guarded against a free figure above the total, which
    // would wrap to a huge number. A total of 2097148 kB with 1048572 free gives "1024MB used,
    // 1023MB available", as the divisions round down.
    uint64_t usedSwapKb = f.swapTotalKb >= f.swapFreeKb ? f.swapTotalKb - f.swapFreeKb : 0;
    std::string pageFile =
        Str(usedSwapKb / 1024) + "MB used, " + Str(f.swapFreeKb / 1024) + "MB available";
    Values sys = {
        {"dwOSMajorVersion", Str(rel[0])},
        {"dwOSMinorVersion", Str(rel[1])},
        {"dwOSBuildNumber", Str(rel[2])},
        {"dwOSPlatformID", "2"},
        {"dwDirectXVersionMajor", "9"},
        {"dwDirectXVersionMinor", "0"},
        {"szDirectXVersionLetter", "c"},
        {"ullPhysicalMemory", Str(f.memTotalKb * 1024)},
        {"ullUsedPageFile", Str(usedSwapKb * 1024)},
        {"ullAvailPageFile", Str(f.swapFreeKb * 1024)},
        {"szWindowsDir", "/"},
        {"szBuildLab", f.osVersion},
        {"szProcessorEnglish", f.cpuModel},
        {"szPhysicalMemoryEnglish", Str(f.memTotalKb / 1024) + "MB RAM"},
        {"szDirectXVersionEnglish", "DirectX 9.0c"},
        {"szDirectXVersionLongEnglish", "DirectX 9.0c (4.09.0000.0904)"},
        {"szOSLocalized", os},
        {"szOSExLocalized", osEx},
        {"szOSExLongLocalized", osLong},
        {"szLanguagesLocalized", f.language},
        {"szPageFileLocalized", pageFile},
        {"szOSEnglish", os},
        {"szOSExEnglish", osEx},
        {"szOSExLongEnglish", osLong},
        {"szLanguagesEnglish", f.language},
        {"szPageFileEnglish", pageFile},
    };
    DiagContainer root;
    root.name = "root";
    root.children.push_back(Build("DxDiag_SystemInfo", kSystemNames, std::size(kSystemNames), sys));

    DiagContainer displays;
    displays.name = "DxDiag_DisplayDevices";
    DriverVersion drv = f.gl.available ? ParseDriverVersion(f.gl.version) : DriverVersion{};
    char drvText[64];
    std::snprintf(drvText, sizeof drvText, "%u.%u.%u.%u", drv.high >> 16, drv.high & 0xFFFF,
                  drv.low >> 16, drv.low & 0xFFFF);
    // Month/day/year: the report's readers take the year after the second slash.
    std::string drvDate = "1/1/" + std::to_string(drv.year) + " 00:00:00";
    // Applies the same fallback as VideoMemoryMB, but to the facts passed in, so that made-up
    // facts are not mixed with this machine's driver.
    int memMB = f.gl.videoMemoryMB > 0 ? f.gl.videoMemoryMB : kDefaultVideoMemoryMB;
    std::string accel = f.gl.available ? "1" : "0";
    for (size_t i = 0; i < f.displays.size(); ++i) {
        const DisplayFacts& d = f.displays[i];
        std::string mode = std::to_string(d.width) + " x " + std::to_string(d.height) + " (" +
                           std::to_string(d.bitsPerPixel) + " bit) (" +
                           std::to_string(d.refreshRate) + "Hz)";
        std::string status = f.gl.available ? "Enabled" : "Not Available";
        Values v = {
            {"szDeviceName", "DISPLAY" + std::to_string(i + 1)},
            {"szDescription", f.gl.renderer},
            {"szManufacturer", f.gl.vendor},
            {"szChipType", f.gl.renderer},
            {"szDACType", "Internal"},
            {"szDisplayMemoryLocalized", std::to_string(memMB) + " MB"},
            {"szDisplayMemoryEnglish", std::to_string(memMB) + " MB"},
            {"szDisplayModeLocalized", mode},
            {"szDisplayModeEnglish", mode},
            {"dwWidth", Str(static_cast<uint64_t>(d.width))},
            {"dwHeight", Str(static_cast<uint64_t>(d.height))},
            {"dwBpp", Str(static_cast<uint64_t>(d.bitsPerPixel))},
            {"dwRefreshRate", Str(static_cast<uint64_t>(d.refreshRate))},
            {"szDriverName", "libGL.so.1"},
            {"szDriverVersion", drvText},
            {"szDriverDateEnglish", drvDate},
            {"szDriverDateLocalized", drvDate},
            {"bCanRenderWindow", "1"},
            {"iAdapter", Str(i)},
            {"bDDAccelerationEnabled", accel},
            {"b3DAccelerationExists", accel},
            {"b3DAccelerationEnabled", accel},
            {"szDDStatusEnglish", status},
            {"szD3DStatusEnglish", status},
            {"szNotesEnglish", f.gl.version},
        };
        // Display names count from 1 while iAdapter counts from 0, so index 0 is "DISPLAY1". The
        // temporary string lives until Build returns, and Build copies the name.
        displays.children.push_back(Build(("DISPLAY" + std::to_string(i + 1)).c_str(),
                                          kDisplayNames, std::size(kDisplayNames), v));
    }
    root.children.push_back(std::move(displays));
    return root;
}

DiagContainer Diagnostics() {
    return BuildDiagnostics(ReadMachineFacts());
}

// Lists the container's own properties in their stored order and does not descend into children; a
// caller that wants the displays formats each child itself. The type picks the field to print,
// matching the way Build filled it.
std::vector<std::string> FormatReportLines(const DiagContainer& c) {
    std::vector<std::string> lines;
    for (const DiagProperty& p : c.properties) {
        std::string value = (p.type == PropertyType::String || p.type == PropertyType::UInt64)
                                ? p.text
                                : std::to_string(p.number);
        lines.push_back(p.name + " : " + value);
    }
    return lines;
}

// The window is not used and no state is kept, so repeated calls give the same 1.
int SetWinNTHook(window::HWND) {
    return 1;
}
int SetWin98Hook(window::HWND) {
    return 1;
}

}  // namespace platform::system
