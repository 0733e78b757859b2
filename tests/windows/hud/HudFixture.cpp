/*
 * Builds the surroundings the HUD tests run in: a shell of demo pictures, a temporary install
 * folder and a setter for interface texts. The shell registers each gathered picture under the key
 * PictureKey makes, and loading and lookup pass their paths through the same function, so
 * differently spelled paths meet at one entry. The install folder changes process-wide state, the
 * working directory and the install root, and puts both back when destroyed, so nested ones have
 * to end in reverse order.
 */
#include "HudFixture.h"

#include <cctype>
#include <cstring>
#include <fstream>
#include <random>

#include "Demo.h"
#include "DemoHud.h"
#include "app/Startup.h"
#include "core/Texture.h"
#include "framework/Log.h"
#include "framework/MsgTable.h"
#include "platform/gfx/image/ImageCodec.h"

namespace hudtest {

std::string PictureKey(const char* path) {
    std::string s(path ? path : "");
    // The cast matters where char is signed: tolower is undefined for negative values other than
    // EOF.
    for (char& c : s)
        c = c == '/' ? '\\' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const size_t at = s.find("datas\\");
    return at == std::string::npos ? s : s.substr(at);
}

std::vector<datatool::DemoImage> AllDemoPictures() {
    std::vector<datatool::DemoImage> all = datatool::DemoImages();
    // The chat list's pictures (the 1024 bars among them) come from their own writer, which
    // keeps its list to itself: written once to a scratch folder and measured there.
    std::random_device rd;
    const std::filesystem::path scratch =
        std::filesystem::temp_directory_path() / ("hud_chat_" + std::to_string(rd()));
    std::string error;
    if (datatool::WriteUiChatDemoImages(scratch.string(), &error))
        for (const auto& e : std::filesystem::recursive_directory_iterator(scratch)) {
            if (!e.is_regular_file())
                continue;
            platform::gfx::image::Image picture;
            platform::gfx::image::ImageInfo info;
            if (platform::gfx::image::DecodeFromFile(e.path().string(), &picture, &info) ==
                platform::gfx::image::Status::Ok)
                all.push_back({std::filesystem::relative(e.path(), scratch).generic_string(),
                               static_cast<int>(info.width), static_cast<int>(info.height),
                               datatool::DemoFormat::Bmp});
        }
    std::error_code ec;
    // The error_code overload keeps a failed cleanup from throwing.
    std::filesystem::remove_all(scratch, ec);
    for (const datatool::DemoImage& d : datatool::HudDemoPictures())
        all.push_back(d);
    return all;
}

HudShell::HudShell() {
    for (const datatool::DemoImage& d : AllDemoPictures())
        AddImage(PictureKey(d.path.c_str()), static_cast<uint32_t>(d.width),
                 static_cast<uint32_t>(d.height));
}

rozu::cTexture* HudShell::LoadInterfaceTexture(const char* path, bool cache) {
    const std::string key = PictureKey(path);
    // Noted before the base class answers, so a request counts even if nothing is served.
    loads.push_back(key);
    return FakeUiShell::LoadInterfaceTexture(key.c_str(), cache);
}

void HudShell::UnloadTexture(rozu::cTexture* texture) {
    FakeUiShell::UnloadTexture(texture);
}

const void* HudShell::Served(const char* path) {
    return DeviceTextureOf(PictureKey(path));
}

InstallFolder::InstallFolder() {
    std::random_device rd;
    root_ = std::filesystem::temp_directory_path() / ("hud_test_" + std::to_string(rd()));
    std::filesystem::create_directories(root_ / "client");
    // Saved before the change below; the destructor needs the old directory.
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(root_ / "client");
    previousRoot_ = InstallRoot();
    safe_strcpy(InstallRoot(), root_.string().c_str(), kInstallRootSize);
}

InstallFolder::~InstallFolder() {
    // Windows refuses to delete a process's working directory, so leaving it comes before
    // remove_all.
    std::filesystem::current_path(previous_);
    safe_strcpy(InstallRoot(), previousRoot_.c_str(), kInstallRootSize);
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
}

void InstallFolder::Write(const std::string& relative, const std::string& bytes) {
    const std::filesystem::path p = root_ / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

void SetInterfaceText(int number, const char* text) {
    char* t = InterfaceTextTable().GetText(static_cast<uint32_t>(number));
    // Clearing the whole entry leaves no tail of a longer earlier text.
    std::memset(t, 0, MsgTable::kTextSize);
    safe_strcpy(t, text, MsgTable::kTextSize);
}

}  // namespace hudtest
