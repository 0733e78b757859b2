#include "FuzzSupport.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "framework/Log.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "platform/gfx/Device.h"
#include "ui/INTERBASE.h"

namespace fuzzsupport {

namespace {
bool CheckingResets() {
    static const bool checking = [] {
        const char* v = std::getenv("CLIENT_FUZZ_CHECK_RESET");
        return v && *v && std::strcmp(v, "0") != 0;
    }();
    return checking;
}

// What a run leaves on the screen: every object in the table with its class, layer and server
// id, and each control's place, size, flags and texts. A window that keeps something from an
// earlier input shows it there (a row, a text, a frame still open), and the buffers' spare
// room, which differs with what ran before, is no part of it.
uint64_t ScreenDigest() {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        for (size_t i = 0; i < n; ++i)
            h = (h ^ b[i]) * 1099511628211ull;
    };
    for (int i = NextOccupiedSlot(0); i < kObjectListSize; i = NextOccupiedSlot(i + 1)) {
        const OBJECT* o = ObjectAt(i);
        const int32_t keys[4] = {i, o->classId, o->layer, o->objectId};
        mix(keys, sizeof keys);
        if (const auto* c = dynamic_cast<const INTERBASE*>(o)) {
            const int32_t place[4] = {c->x, c->y, c->width, c->height};
            const uint32_t flags[3] = {c->visible, c->slotValue, c->stateValue};
            mix(place, sizeof place);
            mix(flags, sizeof flags);
            mix(c->name, strnlen(c->name, sizeof c->name));
            mix(c->text, strnlen(c->text, sizeof c->text));
            mix(c->longText, strnlen(c->longText, sizeof c->longText));
        }
    }
    const int32_t live = LiveObjectCount();
    mix(&live, sizeof live);
    return h;
}

uint64_t DigestedRun(const uint8_t* data, size_t size,
                     const std::function<void(const uint8_t*, size_t)>& run) {
    run(data, size);
    return ScreenDigest();
}
}  // namespace

void RunThenReset(const uint8_t* data, size_t size,
                  const std::function<void(const uint8_t*, size_t)>& run,
                  const std::function<void()>& reset) {
    if (!CheckingResets()) {
        run(data, size);
        reset();
        return;
    }
    // The input once first, so that whatever its road sets up once for the whole process (a
    // table read on first use) is done before the counting; then the input before it, and
    // the input again: counted after that other input and counted after itself, each with the
    // reset between, the two runs must be the same run.
    static std::vector<uint8_t> previous;
    run(data, size);
    reset();
    if (!previous.empty()) {
        run(previous.data(), previous.size());
        reset();
    }
    const uint64_t first = DigestedRun(data, size, run);
    reset();
    const uint64_t second = DigestedRun(data, size, run);
    reset();
    const std::vector<uint8_t> before = previous;
    previous.assign(data, data + size);
    if (first == second)
        return;
    std::fprintf(stderr,
                 "reset check: the input (%zu bytes, first %u) left another screen after the one "
                 "before it (%zu bytes, first %u) than after itself; the reset left state behind\n",
                 size, size ? data[0] : 0u, before.size(), before.empty() ? 0u : before[0]);
    std::abort();
}

platform::gfx::HRESULT DecodeOnceTextureLoader::GetImageInfoFromFile(const char* file,
                                                                   rozu::ImageInfo* info) {
    const std::string key = file ? file : "";
    auto it = infos_.find(key);
    if (it == infos_.end()) {
        Decoded d{};
        d.result = real_.GetImageInfoFromFile(file, &d.info);
        it = infos_.emplace(key, d).first;
    }
    if (info)
        *info = it->second.info;
    return it->second.result;
}

platform::gfx::HRESULT DecodeOnceTextureLoader::CreateTextureFromFile(
    platform::gfx::IDirect3DDevice9* device, const char* file,
    const rozu::TextureLoadParams& params, rozu::ImageInfo* info, rozu::PaletteEntry* palette,
    platform::gfx::IDirect3DTexture9** out) {
    namespace gfx = platform::gfx;
    // One key per file and load parameters that shape the texture.
    std::string key = file ? file : "";
    key += '|' + std::to_string(params.width) + 'x' + std::to_string(params.height) + 'x' +
           std::to_string(params.mipLevels) + '|' + std::to_string(params.usage) + '|' +
           std::to_string(static_cast<uint32_t>(params.format)) + '|' +
           std::to_string(static_cast<uint32_t>(params.pool));
    auto it = textures_.find(key);
    if (it == textures_.end()) {
        Decoded d{};
        d.result = real_.CreateTextureFromFile(device, file, params, &d.info, palette, out);
        if (d.result == gfx::D3D_OK && out && *out) {
            gfx::D3DSURFACE_DESC desc{};
            (*out)->GetLevelDesc(0, &desc);
            d.info.width = desc.Width;
            d.info.height = desc.Height;
            d.info.mipLevels = (*out)->GetLevelCount();
            d.info.format = desc.Format;
            d.info.resourceType = gfx::D3DRTYPE_TEXTURE;
        }
        textures_.emplace(key, d);
        if (info)
            *info = d.info;
        return d.result;
    }
    const Decoded& d = it->second;
    if (d.result != gfx::D3D_OK)
        return d.result;
    if (info)
        *info = d.info;
    if (!device || !out)
        return gfx::D3DERR_INVALIDCALL;
    return device->CreateTexture(d.info.width, d.info.height, d.info.mipLevels, params.usage,
                                 d.info.format, params.pool, out, nullptr);
}

void DropPostedMessages() {
    while (PopObjectMessage() != nullptr) {
    }
}

void QuietWorkingFolder() {
    static bool done = false;
    if (done)
        return;
    done = true;
    namespace fs = std::filesystem;
    // A folder of this process's own: CI runs several targets at once, and a folder another
    // process made (and removes when it ends) must never be shared.
    std::random_device random;
    fs::path dir;
    for (;;) {
        dir = fs::temp_directory_path() /
              ("net_fuzz_" + std::to_string(random()) + "_" + std::to_string(random()));
        if (fs::create_directory(dir))
            break;
    }
    fs::current_path(dir);
    // Removed again when the run ends, with whatever the readers left in it.
    static fs::path made = dir;
    std::atexit([] {
        std::error_code ec;
        fs::current_path(fs::temp_directory_path(), ec);
        fs::remove_all(made, ec);
    });
    safe_strcpy(LogFileNameBuffer(), "/dev/null", kLogFileNameSize);
}

void WriteSeedsFromEnvironment(const std::function<std::vector<std::vector<uint8_t>>()>& make) {
    const char* dir = std::getenv("CLIENT_FUZZ_SEEDS");
    if (!dir || !*dir)
        return;
    const std::vector<std::vector<uint8_t>> seeds = make();
    std::filesystem::create_directories(dir);
    for (size_t i = 0; i < seeds.size(); ++i) {
        const std::string path = std::string(dir) + "/seed-" + std::to_string(i);
        WriteWholeFile(path, seeds[i].data(), seeds[i].size());
    }
}

bool WriteWholeFile(const std::string& path, const uint8_t* data, size_t size) {
    // A new file rather than the old one cut to nothing: ext4 writes a truncated file's blocks
    // out when it is closed, a disk write for every input of a target that feeds its readers
    // through a file.
    std::remove(path.c_str());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

std::deque<std::vector<uint8_t>> SplitIntoArrivals(const uint8_t* data, size_t size) {
    std::deque<std::vector<uint8_t>> out;
    size_t at = 0;
    while (at < size) {
        size_t n = static_cast<size_t>(data[at++]) * 16 + 1;
        if (n > size - at)
            n = size - at;
        out.emplace_back(data + at, data + at + n);
        at += n;
    }
    return out;
}

int ReplaySocket::Recv(uint8_t* out, int capacity) {
    if (chunks_.empty())
        return -1;
    std::vector<uint8_t>& f = chunks_.front();
    int n = static_cast<int>(f.size()) < capacity ? static_cast<int>(f.size()) : capacity;
    if (n > 0)
        std::memcpy(out, f.data(), static_cast<size_t>(n));
    f.erase(f.begin(), f.begin() + n);
    if (f.empty())
        chunks_.pop_front();
    return n;
}

NetEvents ReplaySocket::PollEvents() {
    NetEvents e;
    e.bits = NetEvent::kWrite | (chunks_.empty() ? 0u : NetEvent::kRead);
    return e;
}

}  // namespace fuzzsupport
