#pragma once
// What start-up asks of the machine: video memory, the DirectX version, the display driver's
// version and year, the diagnostics report, and the keyboard hook. The display facts come from
// the GL driver where one can be opened; without a display everything has its default.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window/WindowMessages.h"

namespace platform::system {

struct GlDriverInfo {
    bool available = false;
    std::string vendor, renderer, version;  // GL_VENDOR, GL_RENDERER, GL_VERSION
    int videoMemoryMB = 0;                  // 0 when the driver does not tell
};

// Queried once through a hidden GL window (CLIENT_VIDEO=null: not at all), then cached.
GlDriverInfo QueryGlDriverInfo();
// Tests fix the answer (nullptr goes back to the real query).
void SetGlDriverInfoForTests(const GlDriverInfo* info);

constexpr int kDefaultVideoMemoryMB = 64;
int VideoMemoryMB();

// The DirectX setup query: version 4.09 (DirectX 9) and revision 904 (9.0c).
constexpr uint32_t kDirectXVersion9 = 0x00040009;
constexpr uint32_t kDirectXRevision9c = 904;
bool DirectXSetupGetVersion(uint32_t* version, uint32_t* revision);

// The display driver version as the 64-bit product.version.subversion.build (16 bits each,
// low 32 bits first) and the driver's year.
constexpr int kDefaultDriverYear = 2004;
struct DriverVersion {
    uint32_t low = 0, high = 0;
    int year = kDefaultDriverYear;
};
DriverVersion ParseDriverVersion(std::string_view glVersion);
DriverVersion DisplayDriverVersion();

// The diagnostics report: named, typed properties in containers, as the report writer reads
// them ("DxDiag_SystemInfo", "DxDiag_DisplayDevices" with one child per display).
enum class PropertyType { String, UInt32, Int32, Bool, UInt64 };
struct DiagProperty {
    std::string name;
    PropertyType type = PropertyType::String;
    std::string text;    // strings, and 64-bit numbers in decimal
    int64_t number = 0;  // 32-bit numbers and booleans (0 or 1)
};
struct DiagContainer {
    std::string name;
    std::vector<DiagProperty> properties;
    std::vector<DiagContainer> children;
    const DiagProperty* Find(std::string_view propertyName) const;
    const DiagContainer* Child(std::string_view childName) const;
};

struct DisplayFacts {
    int width = 1024, height = 768, bitsPerPixel = 32, refreshRate = 60;
};
struct MachineFacts {
    std::string osName, osRelease, osVersion, architecture;  // uname
    std::string cpuModel;
    uint64_t memTotalKb = 0, swapTotalKb = 0, swapFreeKb = 0;
    std::string language;
    GlDriverInfo gl;
    std::vector<DisplayFacts> displays;
};

std::string ParseCpuModel(std::string_view cpuinfo);
uint64_t ParseMemInfoKb(std::string_view meminfo, std::string_view key);
MachineFacts ReadMachineFacts();  // uname, /proc/cpuinfo, /proc/meminfo, GL, the displays

DiagContainer BuildDiagnostics(const MachineFacts& facts);
DiagContainer Diagnostics();  // of this machine
// "name : value" lines of one container's properties (booleans as 0 or 1).
std::vector<std::string> FormatReportLines(const DiagContainer& container);

// The keyboard hook of the original client: nothing to hook here, so installing succeeds.
int SetWinNTHook(window::HWND window);
int SetWin98Hook(window::HWND window);

}  // namespace platform::system
