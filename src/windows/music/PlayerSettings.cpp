/*
 * Converts the music player's settings between the bytes of its file and a PlayerSettings value.
 * Reading goes through Reader, which gives zeros past the end instead of failing, so the
 * word-by-word order of calls is the file layout. WritePlayerSettings emits the same order; a
 * field added to one has to be added to the other at the same place.
 */
#include "windows/music/PlayerSettings.h"

#include <algorithm>

#include "platform/text/CodePage.h"

namespace music {
namespace {

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    // pos_ may run beyond size_ because reads past the end still advance it, so the test keeps the
    // subtraction from wrapping.
    size_t Left() const { return pos_ < size_ ? size_ - pos_ : 0; }
    int32_t I32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i, ++pos_)
            if (pos_ < size_)
                v |= static_cast<uint32_t>(data_[pos_]) << (8 * i);
        return static_cast<int32_t>(v);
    }
    // n bytes (zero past the end).
    std::vector<uint8_t> Bytes(size_t n) {
        // The whole block is allocated before reading, so n must be bounded by the caller.
        std::vector<uint8_t> out(n, 0);
        for (size_t i = 0; i < n; ++i, ++pos_)
            if (pos_ < size_)
                out[i] = data_[pos_];
        return out;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

std::u16string Units(const std::vector<uint8_t>& bytes, size_t maxUnits) {
    std::u16string s;
    // Stops at a zero unit, at maxUnits or before a lone last byte: 41 00 42 00 00 00 gives "AB".
    for (size_t i = 0; i + 1 < bytes.size() && s.size() < maxUnits; i += 2) {
        const char16_t c = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
        if (c == 0)
            break;
        s.push_back(c);
    }
    return s;
}

void Put32(std::vector<uint8_t>& out, int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

void PutUnits(std::vector<uint8_t>& out, const std::u16string& s) {
    for (char16_t c : s) {
        out.push_back(static_cast<uint8_t>(c & 0xFF));
        out.push_back(static_cast<uint8_t>(c >> 8));
    }
}

}  // namespace

SettingsRead ReadPlayerSettings(const uint8_t* data, size_t size, PlayerSettings& out) {
    out = PlayerSettings{};
    if (data == nullptr || size < 4)
        return SettingsRead::kNoVersion;
    Reader r(data, size);
    out.version = r.I32();
    if (out.version > kSettingsNewestReadable)
        return SettingsRead::kIgnored;
    out.x = r.I32();
    out.y = r.I32();
    out.current = r.I32();
    out.playlistShown = r.I32();
    out.muted = r.I32();
    out.random = r.I32();
    out.paused = r.I32();
    out.browserShown = r.I32();
    // Version 0 alone has the short folder; other values that pass the check above use the layout
    // below.
    if (out.version == 0) {
        const std::vector<uint8_t> folder = r.Bytes(kSettingsOldFolderBytes);
        const auto end = std::find(folder.begin(), folder.end(), uint8_t{0});
        out.folder = platform::text::Cp1258ToUtf16(
            std::string(folder.begin(), end));
        (void)r.I32();  // the count word of these files names no tracks
        return SettingsRead::kRead;
    }
    out.folder = Units(r.Bytes(kSettingsFolderBytes), kSettingsMaxPathUnits);
    const int32_t count = r.I32();
    for (int32_t i = 0; i < count; ++i) {
        if (r.Left() < 8)
            break;
        SettingsTrack t;
        t.volume = r.I32();
        const int32_t length = r.I32();
        // The negative test comes first, since the cast would turn -1 into a huge size. A length
        // of 5 needs 10 bytes left.
        if (length < 0 || length > kSettingsMaxPathUnits ||
            static_cast<size_t>(length) * 2 > r.Left())
            break;
        t.path = Units(r.Bytes(static_cast<size_t>(length) * 2), kSettingsMaxPathUnits);
        out.tracks.push_back(std::move(t));
    }
    return SettingsRead::kRead;
}

std::vector<uint8_t> WritePlayerSettings(const PlayerSettings& s) {
    std::vector<uint8_t> out;
    Put32(out, kSettingsVersion);
    Put32(out, s.x);
    Put32(out, s.y);
    Put32(out, s.current);
    Put32(out, s.playlistShown);
    Put32(out, s.muted);
    Put32(out, s.random);
    Put32(out, s.paused);
    Put32(out, s.browserShown);
    std::u16string folder = s.folder.substr(0, kSettingsMaxPathUnits);
    PutUnits(out, folder);
    // The cut to 1,023 units leaves at least two zero bytes, the terminator Units looks for. A
    // folder of 10 units takes 20 bytes and 2,028 zeros.
    out.resize(out.size() + (kSettingsFolderBytes - folder.size() * 2), 0);
    Put32(out, static_cast<int32_t>(s.tracks.size()));
    for (const SettingsTrack& t : s.tracks) {
        const std::u16string path = t.path.substr(0, kSettingsMaxPathUnits);
        Put32(out, t.volume);
        Put32(out, static_cast<int32_t>(path.size()));
        PutUnits(out, path);
    }
    return out;
}

}  // namespace music
