// A character beside its model: the speech text over the head, the debuff and item-buff rows,
// the debuff timers and their tick damage, the local player's region banner and area music,
// the motion sounds and idle voice, and the local player's combat log.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "app/Startup.h"
#include "character/HitNumber.h"
#include "character/PinoShowName.h"
#include "character/Pinokio.h"
#include "core/Texture.h"
#include "framework/GameGlobals.h"
#include "framework/OptionsRecord.h"
#include "framework/Log.h"
#include "framework/LogBudget.h"
#include "model/AniContainer.h"
#include "model/D3DModel.h"
#include "platform/base/Clock.h"
#include "ui/InterWindow.h"
#include "ui/InterfaceTexture.h"
#include "framework/LinkTables.h"

namespace {

InputLogKind gWrongDebuff("wrong debuff index");

// Indexes below this take their icon from the debuffIcon link; from here on the index is used as a
// skill number.
constexpr int kFirstSkillDebuff = 26;
constexpr int kOwnSoundTimeOffset = 124;  // the header's own-sound time
constexpr int kCueSoundOffset = 96;       // five cue sound numbers
constexpr int kCueTimeOffset = modelfiles::kAniHitTimesOffset;
constexpr int kAltCueTimeOffset = modelfiles::kAniAltHitTimesOffset;

// Timer arithmetic on the server's words is done wide and kept in the int32 range.
int32_t Clamp32(int64_t v) {
    // A difference of 3,000,000 seconds times 1000 is 3,000,000,000 ms, which would wrap in 32
    // bits; here it stops at 2,147,483,647.
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Gives null when the link is not set, so callers treat a missing loader like a missing picture.
rozu::cTexture* LoadPicture(const char* path) {
    const auto& load = PinokioAround().loadPicture;
    return load ? load(path) : nullptr;
}

void PlaySound(const char* path, const float* matrix) {
    if (const auto& play = PinokioAround().playSound)
        play(path, matrix);
}

}  // namespace

// A single set of links serves all characters. Each link may be unset, so code here tests it
// before the call.
PinokioAroundLinks& PinokioAround() {
    static PinokioAroundLinks links;
    return links;
}

uint32_t SpeechKindColour(int32_t kind) {
    static const uint32_t kColours[8] = {0xFFFFFFFF, 0xFF00C832, 0xFFFC954A, 0xFFFF96C8,
                                         0xFFFFFF00, 0xFFB45A00, 0xFFFFFF00, 0xFFFFFFFF};
    // The kind is stored by SetSpeech without a check, so the table bounds are enforced here;
    // unknown kinds come out white.
    return kind >= 0 && kind < 8 ? kColours[kind] : 0xFFFFFFFF;
}

// Copies the text with a line break after each kSpeechColumns bytes and returns the length
// written, breaks included. Columns count bytes, and a newline already in the text counts as one
// of them without restarting the line. Null text gives an empty string.
int WrapSpeechText(const char* text, char* out, int outSize) {
    if (!out || outSize <= 0)
        return 0;
    out[0] = 0;
    if (!text)
        return 0;
    // One byte is kept back for the terminator.
    const int limit = std::min(outSize - 1, kSpeechTextMax);
    int n = 0, col = 0;
    for (const char* p = text; *p && n < limit; ++p) {
        // The break is written only when another byte follows, so a text of exactly kSpeechColumns
        // bytes gets no trailing newline.
        if (col == kSpeechColumns) {
            out[n++] = '\n';
            col = 0;
            // The break may have taken the last free byte. Without this test the next copy would
            // push the terminator past the buffer when outSize sets the limit.
            if (n >= limit)
                break;
        }
        out[n++] = *p;
        ++col;
    }
    out[n] = 0;
    return n;
}

// Builds a path below the install folder from a name found in data. Names that are empty, start
// with a separator, contain a colon or have a \"..\" component are refused, and `out` is then
// empty.
bool JoinDataName(const char* folderFormat, const std::string& name, std::string& out) {
    out.clear();
    if (name.empty() || name[0] == '\\' || name[0] == '/' || name.find(':') != std::string::npos)
        return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("\\/", start);
        if (end == std::string::npos)
            end = name.size();
        // Whole components are compared, so \"a..b\" passes while \"x\\..\\y\" is refused.
        if (name.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    char buffer[512];
    // The format must take exactly two strings, the install folder and then the name. Results
    // beyond 511 bytes are cut.
    std::snprintf(buffer, sizeof buffer, folderFormat, InstallRoot(), name.c_str());
    out = buffer;
    return true;
}

void Pinokio::SetSpeech(const char* text, int32_t kind) {
    m_balloonChatKind = kind;
    m_balloon = 1;
    m_speechTick = platform::base::GetTickCount();
    WrapSpeechText(text, m_balloonText, static_cast<int>(sizeof m_balloonText));
}

// --- debuff and item-buff icons -------------------------------------------------------------

void Pinokio::AddDebuffIcon(int32_t index) {
    // Here -1 means no debuff and is ignored silently; other negative values are logged.
    if (index == -1)
        return;
    if (index < 0) {
        LogInputLine(gWrongDebuff, "Wrong DeBuffIndex : %d", index);
        return;
    }
    // Each index has at most one icon, so a refreshed debuff neither adds a second one nor changes
    // its place.
    for (const DebuffIconEntry& e : m_debuffIcons)
        if (e.index == index)
            return;
    DebuffIconEntry e;
    e.index = index;
    if (index < kFirstSkillDebuff) {
        const auto& icon = PinokioAround().debuffIcon;
        e.icon = icon ? icon(index) : nullptr;
    } else {
        const auto& knows = PinokioAround().knowsSkill;
        if (!knows || !knows(index))
            return;
        char path[128];
        std::snprintf(path, sizeof path, kSkillDebuffIconFormat, index);
        e.icon = LoadPicture(path);
        e.frame = LoadPicture(kSkillDebuffFrame);
    }
    // An entry needs its icon, while a missing frame is allowed and DrawDebuffIcons skips it.
    if (!e.icon)
        return;
    // New icons go in front, so when the row is full the oldest ones are left undrawn.
    m_debuffIcons.insert(m_debuffIcons.begin(), e);
}

void Pinokio::RemoveDebuff(int32_t index) {
    auto it = std::find_if(m_debuffIcons.begin(), m_debuffIcons.end(),
                           [index](const DebuffIconEntry& e) { return e.index == index; });
    if (it != m_debuffIcons.end())
        m_debuffIcons.erase(it);
    // Indexes 440..449 also end the grade-up aura; the aura is an effect attachment and is
    // dropped by the character effects' own code.
}

// The returned pointer refers into m_itemBuffs, so use it before the list changes again. Null
// means the kind is outside 1 to 16 or its picture did not load.
ItemBuffEntry* Pinokio::FindOrAddItemBuff(int32_t kind) {
    for (ItemBuffEntry& e : m_itemBuffs)
        if (e.kind == kind)
            return &e;
    if (kind < 1 || kind > 16)
        return nullptr;
    char path[128];
    // The file number is the kind plus 10: kind 1 loads 11_i.d2s and kind 16 loads 26_i.d2s.
    std::snprintf(path, sizeof path, "..\\datas\\interface\\ITEM\\%d_i.d2s", kind + 10);
    rozu::cTexture* t = LoadPicture(path);
    if (!t)
        return nullptr;
    m_itemBuffs.push_back({kind, t});
    return &m_itemBuffs.back();
}

void Pinokio::RemoveItemBuff(int32_t kind) {
    m_itemBuffs.erase(std::remove_if(m_itemBuffs.begin(), m_itemBuffs.end(),
                                     [kind](const ItemBuffEntry& e) { return e.kind == kind; }),
                      m_itemBuffs.end());
}

void Pinokio::ClearItemBuffs() {
    m_itemBuffs.clear();
}

void Pinokio::DrawDebuffIcons(float x, float y, float z) {
    const int count = std::min<int>(static_cast<int>(m_debuffIcons.size()), kDebuffRowMax);
    // The row starts 11 units left of x for each icon drawn, so three icons begin at x - 33.
    float at = x - 11.0f * static_cast<float>(count);
    for (int i = 0; i < count; ++i) {
        const DebuffIconEntry& e = m_debuffIcons[static_cast<size_t>(i)];
        PlatePainter().Sprite(static_cast<int>(at), static_cast<int>(y), z, e.icon, 0xFFFFFFFF);
        // Drawn second so that the frame lies over the icon.
        if (e.frame)
            PlatePainter().Sprite(static_cast<int>(at), static_cast<int>(y), z, e.frame,
                                  0xFFFFFFFF);
        at += kDebuffIconStep;
    }
}

void Pinokio::DrawItemBuffIcons(float x, float y, float z) {
    float at = x;
    bool first = true;
    for (const ItemBuffEntry& e : m_itemBuffs) {
        const float w = e.texture ? static_cast<float>(e.texture->Info().width) : 0.0f;
        // The first icon is centred on x and later ones extend to the left by their own width plus
        // 3. With x 100 and icons 20 wide, they start at 90 and 67.
        if (first)
            at = x - w / 2;
        else
            at -= w + 3;
        PlatePainter().Sprite(static_cast<int>(at), static_cast<int>(y), z, e.texture,
                              0xFFFFFFFF);
        first = false;
    }
}

// --- debuff timers --------------------------------------------------------------------------

void Pinokio::SetDebuffTimer(const uint8_t* record, int32_t index) {
    // A negative kind from the server never indexes the timers.
    if (index < 0)
        return;
    // A kind without a timer, or a missing record, only removes the icon; the stored timer words
    // stay as they are.
    if (index >= kDebuffKinds || !record) {
        RemoveDebuff(index);
        return;
    }
    DebuffTimer& t = m_debuffTimers[index];
    // No size is passed in, so the caller must supply a record at least as long as t.words.
    std::memcpy(t.words, record, sizeof t.words);
    // Elapsed time starts at the span the server gives, in milliseconds: Start 100 and End 107
    // give 7000.
    t.elapsedMs = Clamp32((int64_t{t.End()} - t.Start()) * 1000);
    // Intervals already passed are marked as shown, so they cause no damage on the next update.
    // With 7000 ms and a divisor of 2000 this is 3, and the next tick comes at 8000. A zero
    // divisor is not used.
    t.lastShown = t.Divisor() ? Clamp32(int64_t{t.elapsedMs} / t.Divisor()) : 0;
    if (t.Active())
        AddDebuffIcon(index);
    else
        RemoveDebuff(index);
}

void Pinokio::ClearDebuffTimers() {
    for (DebuffTimer& t : m_debuffTimers)
        t = DebuffTimer{};
}

// Clears timers and icons together, whereas ClearDebuffTimers leaves the icons in place.
void Pinokio::ResetDebuffState() {
    ClearDebuffTimers();
    m_debuffIcons.clear();
}

void Pinokio::UpdateDebuffTimers() {
    const uint32_t now = platform::base::GetTickCount();
    // The clock moves on even while a warp is awaited, so the first step afterwards does not
    // include the whole wait.
    m_debuffClock[1] = m_debuffClock[0];
    m_debuffClock[0] = now;
    if (m_awaitingWarp) {
        ClearDebuffTimers();
        return;
    }
    // Unsigned subtraction keeps the step right when the tick counter wraps.
    const int32_t step = static_cast<int32_t>(now - m_debuffClock[1]);
    for (int kind = 0; kind < kDebuffKinds; ++kind) {
        DebuffTimer& t = m_debuffTimers[kind];
        if (!t.Active())
            continue;
        t.elapsedMs = Clamp32(int64_t{t.elapsedMs} + step);
        if (!t.Divisor())
            continue;
        const int32_t shown = Clamp32(int64_t{t.elapsedMs} / t.Divisor());
        // Work is done only when the quotient grows. A long frame that crosses several intervals
        // still gives one damage number: from 3 to 5 is one tick.
        if (shown <= t.lastShown)
            continue;
        // Only these kinds report damage to the party gauge and show a number; others just advance
        // their timer.
        if (kind == 10 || kind == 16 || kind == 18) {
            const int32_t damage = t.Damage();
            if (const auto& party = PinokioAround().partyGaugeDamage)
                party(static_cast<int32_t>(objectId), damage);
            const uint32_t colour = kind == 16 ? 0xFF0000FFu : 0xFFFF0000u;
            new HitNumber(m_position.x, m_position.y + kPlateHeadHeight + 3.0f, m_position.z,
                          colour, damage, 0);
        }
        t.lastShown = shown;
        // Kept as whole seconds counted from Start: with Start 100 and 8000 ms elapsed it becomes
        // 108.
        t.words[1] = Clamp32(int64_t{t.elapsedMs} / 1000 + t.Start());
    }
}

void Pinokio::ShowDebuffText(int32_t kind) {
    // These three kinds map to pictures 0 to 2 in kDebuffTextPictures, so the range check also
    // guards the table.
    if (kind < 9 || kind > 11)
        return;
    // The height alternates between two levels, so consecutive texts do not sit on each other:
    // from 0 it runs 5, 10, 5, 10.
    m_debuffTextHeight += 5;
    if (m_debuffTextHeight > 10)
        m_debuffTextHeight = 5;
    // The random part is 0 to 9, giving a rise of 0.5 to 1.4.
    const float rise = static_cast<float>(5 + std::rand() % 10) / 10.0f;
    HitNumber::HitNumberAt(m_position.x,
                           m_position.y + kPlateHeadHeight + static_cast<float>(m_debuffTextHeight),
                           m_position.z, kDebuffTextPictures[kind - 9], 0x99FFFFFF, 1, 1.0f, rise,
                           1.0f);
}

// --- region, combat log, sounds -------------------------------------------------------------

void Pinokio::UpdateRegion() {
    PinokioAroundLinks& links = PinokioAround();
    // The character owns its banner. A finished one is deleted before the region lookup, so it
    // goes away even when the region has not changed or cannot be found.
    if (m_regionBanner && m_regionBanner->IsNoticeDone()) {
        delete m_regionBanner;
        m_regionBanner = nullptr;
        m_regionBannerShown = 0;
    }
    RegionInfo r;
    if (!links.regionAt || !links.regionAt(m_position.x, m_position.y, m_position.z, r))
        return;
    if (r.id == m_regionId)
        return;
    // Stored before music and banner are tried, so a region without a usable picture is not
    // attempted again on each call.
    m_regionId = r.id;
    // A region without music stops what is playing. One with music leaves the current sound alone
    // when the option is 50 or more.
    if (r.music.empty()) {
        if (links.stopAreaMusic)
            links.stopAreaMusic();
    } else if (Options().nMusicSource < 50 && links.playAreaMusic) {
        links.playAreaMusic(r);
    }
    std::string path;
    if (r.picture.empty() || !JoinDataName("%s\\datas\\ZURData\\%s", r.picture, path))
        return;
    // The region id is already stored, so a banner skipped here is not shown later unless the
    // character leaves the region and returns.
    if (m_regionBanner)
        return;  // one banner at a time
    int w = 0, h = 0;
    InterfaceImageSize(path.c_str(), &w, &h);
    const int sw = links.screenWidth ? links.screenWidth() : 1024;
    const int sh = links.screenHeight ? links.screenHeight() : 768;
    const int x = (sw - w) / 2;
    // Centres the banner at a third of the screen height, or puts it at 10 if its upper half would
    // not fit above that. On a 768 high screen an image 100 high gets y 206, and one 600 high gets
    // 10.
    const int y = h / 2 < sh / 3 ? 10 : sh / 3 - h / 2;
    if (links.makeBanner) {
        m_regionBanner = links.makeBanner(path.c_str(), x, y);
        m_regionBannerShown = m_regionBanner ? 1 : 0;
    }
}

void Pinokio::UpdateCombatLog() {
    CombatLog& c = m_combatLog;
    const uint32_t now = platform::base::timeGetTime();
    // A start of 0 means no window is open yet, so the first call only opens one.
    if (c.windowStart == 0) {
        c.windowStart = now;
        return;
    }
    if (now - c.windowStart < kCombatLogWindowMs)
        return;
    // A window without attacks or hits has a count of 0, so the average is given as 0 instead of
    // dividing.
    auto average = [](int32_t sum, int32_t count) { return count ? sum / count : 0; };
    LogLine("[전투로그] -1분단위- 공격 횟수 : %d 피격 회수 : %d", c.attacks, c.hits);
    LogLine("[전투로그] -1분단위- 최소 공격피해 : %d 최대 공격피해 : %d 평균 공격피해 : %d",
            c.attackMin, c.attackMax, average(c.attackSum, c.attacks));
    LogLine("[전투로그] -1분단위- 최소 피격피해 : %d 최대 피격피해 : %d 평균 피격피해 : %d",
            c.takenMin, c.takenMax, average(c.takenSum, c.hits));
    LogLine("[전투로그] -1분단위- 내공 소모량 : %d 분노 획득량 : %d", c.innerPower, c.rage);
    // The counters are reset only after the log lines have read them, and the next window starts
    // at the present time.
    c = CombatLog{};
    c.windowStart = now;
}

// Meant to be called repeatedly while a motion runs: it compares the motion time with cue times
// from the animation header. Entry 0 of m_soundCueDone belongs to the motion's own sound and the
// following entries to its cues, so each plays once. The flags are not cleared here.
void Pinokio::PlayMotionSounds() {
    if (!m_currentAni || !m_instance)
        return;
    const uint8_t* h = m_instance->header.data();
    const float time = m_instance->time;
    // The local character's sounds get no matrix; other characters pass their world matrix.
    const float* place = IsLocal() ? nullptr : &m_instance->world._11;
    char path[64];
    const int32_t own = modelfiles::HeaderI32(h, modelfiles::kAniSoundOffset);
    // The own sound starts only up to twice its header time: with 10 it can start until 20, and
    // after that it is skipped.
    if (own > 0 && !m_soundCueDone[0] &&
        time <= 2.0f * static_cast<float>(modelfiles::HeaderI32(h, kOwnSoundTimeOffset))) {
        m_soundCueDone[0] = 1;
        std::snprintf(path, sizeof path, kMotionSoundFormat, own);
        PlaySound(path, place);
    }
    const uint32_t st = m_action.state;
    if (st != 1 && st != 2 && st != 3)
        return;
    // Only the cue times switch to the second table; the sound numbers come from the same place in
    // both cases.
    const bool alternative = (st == 2 || st == 3) && m_look.classIndex == 4;
    for (int i = 0; i < kSoundCueCount; ++i) {
        const int32_t cue = modelfiles::HeaderI32(
            h, (alternative ? kAltCueTimeOffset : kCueTimeOffset) + 4 * i);
        const int32_t sound = modelfiles::HeaderI32(h, kCueSoundOffset + 4 * i);
        // A zero time or sound number marks an unused entry. Testing for a time already reached
        // means a frame that jumps over the exact moment still plays the sound.
        if (cue <= 0 || sound <= 0 || m_soundCueDone[1 + i] || time < static_cast<float>(cue))
            continue;
        m_soundCueDone[1 + i] = 1;
        std::snprintf(path, sizeof path, kMotionSoundFormat, sound);
        PlaySound(path, place);
    }
}

// Plays once in action state 3, until m_voicePlayed is cleared elsewhere. The path takes folder 1
// before folder 0, then the action's skill number as the file name.
void Pinokio::PlayIdleVoice() {
    if (m_action.state != 3 || m_voicePlayed)
        return;
    m_voicePlayed = 1;
    char path[512];
    std::snprintf(path, sizeof path, "%s\\datas\\interface\\sound\\voice\\%d\\%d\\%d.wav",
                  InstallRoot(), m_voiceFolders[1], m_voiceFolders[0],
                  static_cast<int>(m_action.skill));
    PlaySound(path, nullptr);
}

CLIENT_LINK_TABLE(PinokioAroundLinks, PinokioAround(), debuffIcon, loadPicture, knowsSkill,
                  partyGaugeDamage, regionAt, playAreaMusic, stopAreaMusic, musicPlayerButton,
                  createEffect, figureEffect, ownEquipment, playSound, playMusic, stopMusic,
                  makeBanner, screenWidth, screenHeight);
