// The scenario file: words separated by white space; a key word is followed by its values and
// every other word is a comment. Only the dialog texts after "start" are read by lines. Every
// read is bounded by its buffer: a word by 511 bytes, a file name by 127, a text line by 511;
// the rest of an over-long word is the next word.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "model/ModelParts.h"
#include "platform/fs/FileSystem.h"
#include "windows/status/quests/movie/CQuestPlay.h"
#include "windows/status/quests/movie/MovieServices.h"

namespace {

constexpr const char* kClassLetters = "CMFNGHLTXKSBAEDMCFGHI";
constexpr int kClassLetterBase = 8;
constexpr int kMonsterKind = 3;

class ScenarioReader {
public:
    ScenarioReader(const char* data, size_t size) : p_(data), end_(data + size) {}

    bool AtEnd() const { return p_ >= end_; }

    // Skips white space and copies the next word (at most cap - 1 bytes); false at the end of
    // the text, the buffer then keeps what it held.
    bool Word(char* out, size_t cap) {
        SkipSpace();
        if (p_ >= end_)
            return false;
        size_t n = 0;
        while (p_ < end_ && !IsSpace(*p_) && n + 1 < cap)
            out[n++] = *p_++;
        out[n] = '\0';
        return true;
    }

    // The rest of the current line, its newline kept, at most cap - 1 bytes; the buffer keeps
    // what it held when nothing is left.
    void Line(char* out, size_t cap) {
        if (p_ >= end_)
            return;
        size_t n = 0;
        while (p_ < end_ && n + 1 < cap) {
            const char c = *p_++;
            out[n++] = c;
            if (c == '\n')
                break;
        }
        out[n] = '\0';
    }

    // A hexadecimal number straight from the text; 0 (nothing but the blanks consumed) when
    // none stands there.
    uint32_t Hex() {
        SkipSpace();
        const char* q = p_;
        if (q < end_ && (*q == '+' || *q == '-'))
            ++q;
        const bool negative = q > p_ && *p_ == '-';
        if (end_ - q >= 3 && q[0] == '0' && (q[1] == 'x' || q[1] == 'X') &&
            std::isxdigit(static_cast<unsigned char>(q[2])))
            q += 2;
        uint32_t value = 0;
        bool any = false;
        while (q < end_ && std::isxdigit(static_cast<unsigned char>(*q))) {
            const char c = *q++;
            const uint32_t digit = c <= '9'   ? uint32_t(c - '0')
                                   : c <= 'F' ? uint32_t(c - 'A' + 10)
                                              : uint32_t(c - 'a' + 10);
            value = value * 16 + digit;
            any = true;
        }
        if (!any)
            return 0;
        p_ = q;
        return negative ? 0u - value : value;
    }

private:
    static bool IsSpace(char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    }
    void SkipSpace() {
        while (p_ < end_ && IsSpace(*p_))
            ++p_;
    }
    const char* p_;
    const char* end_;
};

// atoi and atof over the word buffer (always terminated).
int32_t IntOf(const char* word) {
    return static_cast<int32_t>(std::strtol(word, nullptr, 10));
}
float FloatOf(const char* word) {
    return std::strtof(word, nullptr);
}

// The monster number of a "chrname" word: the digits from its fourth character, five at most.
int32_t MonsterNumber(const char* word) {
    const size_t length = std::strlen(word);
    int32_t n = 0;
    for (size_t i = 3; i < 8 && i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(word[i]);
        if (!std::isdigit(c))
            break;
        n = n * 10 + (c - '0');
    }
    return n;
}

// A list holds at most this many entries: a scenario names a handful, and a broken count must
// not make the reader allocate without end.
constexpr size_t kMaxEntries = 4096;
template <class List>
bool Room(const List& list) {
    return list.size() < kMaxEntries;
}

}  // namespace

int CQuestPlay::LoadScenario(const char* path) {
    Reset();
    if (path == nullptr)
        return 0;
    std::vector<uint8_t> bytes;
    if (!platform::fs::ReadWholeFile(path, bytes))
        return 0;
    // Text mode: a carriage return before a line feed is not part of the text.
    std::vector<char> text;
    text.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            continue;
        text.push_back(static_cast<char>(bytes[i]));
    }
    return LoadScenarioText(text.data(), text.size());
}

int CQuestPlay::LoadScenarioText(const char* data, size_t size) {
    Reset();
    MovieServices* services = GetMovieServices();
    if (OBJECT* player = services->LocalPlayerObject())
        player->OnMessage(kMsgCharacterModel, 0, 0);

    ScenarioReader in(data != nullptr ? data : "", data != nullptr ? size : 0);
    char word[kMovieWordSize] = {};
    auto is = [&](const char* key) { return std::strcmp(word, key) == 0; };
    auto readInt = [&]() {
        in.Word(word, sizeof word);
        return IntOf(word);
    };
    auto readFloat = [&]() {
        in.Word(word, sizeof word);
        return FloatOf(word);
    };

    for (;;) {
        if (!in.Word(word, sizeof word))
            break;  // the end of the text: nothing new to compare
        if (is("mapminmax")) {
            for (int32_t& v : mapRect)
                v = readInt();
        }
        if (is("fade"))
            fade = readInt();
        if (is("event")) {
            const int32_t n = readInt();
            for (int32_t i = 0; i < n && Room(eventSeconds); ++i)
                eventSeconds.push_back(0);
        }
        if (is("totaltime"))
            totalTime = readInt();
        if (is("totalchr")) {
            const int32_t n = readInt();
            for (int32_t i = 0; i < n && Room(actors); ++i)
                actors.push_back(std::make_unique<MovieActor>());
        }
        if (is("totalcam")) {
            const int32_t n = readInt();
            for (int32_t i = 0; i < n && Room(cameraKeys); ++i)
                cameraKeys.emplace_back();
        }
        if (is("chrname")) {
            for (size_t i = 0; i < actors.size(); ++i) {
                in.Word(word, sizeof word);
                MovieActor& a = *actors[i];
                ModelPartDesc desc;
                if (i == 0) {
                    int kind = 0, cls = 0;
                    services->OwnLook(&kind, &cls);
                    desc.bodyKind = kind;
                    desc.classIndex = cls;
                    desc.number = 1;
                } else {
                    desc.bodyKind = kMonsterKind;
                    desc.classIndex = 0;
                    desc.number = MonsterNumber(word);
                }
                if (a.model)
                    services->DeleteModel(a.model);
                a.model = services->CreateModel(desc);
                a.newSegment = 1;
                a.waypointIndex = a.motionIndex = a.elapsedSeconds = 0;
            }
        }
        if (is("chrcome")) {
            for (auto& a : actors)
                a->appearanceSecond = readInt();
        }
        if (is("chrani")) {
            for (size_t i = 0; i < actors.size(); ++i) {
                const int32_t m = readInt();
                for (int32_t k = 0; k < m && !in.AtEnd() && Room(actors[i]->motions); ++k) {
                    in.Word(word, sizeof word);
                    MovieMotion motion;
                    motion.name = word;
                    if (i == 0 && motion.name.size() >= 2) {
                        int kind = 0, cls = 0;
                        services->OwnLook(&kind, &cls);
                        const int at = kClassLetterBase + cls;
                        if (at >= 0 && at < static_cast<int>(std::strlen(kClassLetters)))
                            motion.name[1] = kClassLetters[at];
                    }
                    actors[i]->motions.push_back(std::move(motion));
                }
            }
        }
        if (is("chranidelay")) {
            for (auto& a : actors) {
                const int32_t m = readInt();
                for (int32_t k = 0; k < m && !in.AtEnd(); ++k) {
                    const int32_t v = readInt();
                    if (k < static_cast<int32_t>(a->motions.size()))
                        a->motions[static_cast<size_t>(k)].parameter = v;
                }
            }
        }
        if (is("chrpos")) {
            for (auto& a : actors) {
                const int32_t m = readInt();
                for (int32_t k = 0; k < m && !in.AtEnd() && Room(a->waypoints); ++k) {
                    const float x = readFloat();
                    const float y = readFloat();
                    const float z = readFloat();
                    a->waypoints.emplace_back(x, y, z);
                }
            }
        }
        if (is("chranimode")) {
            for (auto& a : actors) {
                const int32_t m = readInt();
                for (int32_t k = 0; k < m && !in.AtEnd(); ++k) {
                    const int32_t v = readInt();
                    if (k < static_cast<int32_t>(a->motions.size()))
                        a->motions[static_cast<size_t>(k)].mode = v;
                }
            }
        }
        if (is("time")) {
            for (int32_t& s : eventSeconds)
                s = readInt();
        }
        if (is("camera")) {
            for (MovieCameraKey& k : cameraKeys) {
                const int32_t mode = readInt();
                const float speed = readFloat();
                const float limit = readFloat();
                const float rise = readFloat();
                const int32_t actor = readInt();
                float v[6];
                for (float& f : v)
                    f = readFloat();
                k = MovieCameraKey(mode, speed, limit, rise, actor, v[0], v[1], v[2], v[3], v[4],
                                   v[5]);
            }
        }
        if (is("scenarionumber")) {
            const int32_t n = readInt();
            for (int32_t i = 0; i < n && Room(lines); ++i)
                lines.emplace_back();
        }
        if (is("scenariotime")) {
            for (MovieLine& l : lines) {
                const int32_t s = readInt();
                l = MovieLine{};
                l.startSecond = s;
            }
        }
        if (is("textcolor")) {
            for (MovieLine& l : lines)
                l.colour = in.Hex();
        }
        if (is("start")) {
            in.Line(word, sizeof word);
            for (MovieLine& l : lines)
                in.Line(l.text, sizeof l.text);
        }
        if (is("bgm")) {
            const int32_t n = readInt();
            for (int32_t i = 0; i < n && !in.AtEnd() && Room(musicCues); ++i) {
                MovieMusicCue c;
                c.startSecond = readInt();
                in.Word(c.name, sizeof c.name);
                musicCues.push_back(c);
            }
        }
        if (is("dialogsound")) {
            for (MovieLine& l : lines)
                in.Word(l.voice, sizeof l.voice);
        }
        if (is("end"))
            break;
    }

    for (auto& a : actors) {
        if (!a->motions.empty())
            LoadActorMotion(a->motions.front().name.c_str(), *a);
    }
    playing = 1;
    return 1;
}
