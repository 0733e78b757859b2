/*
 * Runs the auto-play window: its bar, the five option pages and the filter window, and the engine
 * and supply run behind them. A stored record is replayed as clicks into the live options; later
 * clicks change only the live copy, and saving writes it back into the record. The engine is built
 * on the live options, while the supply run refers to the record itself. Each update first checks
 * that the auto-play item is still in the bag, then lets the supply run act, and steps the engine
 * only if that run does not hold it. Without a host nothing plays.
 */
#include "windows/skills/InterAutoPlay.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "effect/CharacterStateEffects.h"
#include "framework/GameGlobals.h"
#include "framework/Log.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "net/GameEntryLinks.h"
#include "net/PacketDispatcher.h"
#include "net/PacketFields.h"
#include "ui/ButtonClass.h"
#include "ui/INTERBASE.h"
#include "ui/TextBox.h"
#include "ui/InterWindow.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/ManagerCalls.h"
#include "windows/manager/ManagerMessages.h"
#include "windows/items/BagList.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"

namespace autoplay {

// The slider runs backwards: position 0 gives 150 and position 100 gives 20, with 1.3 per step.
float RangeOfSliderPosition(int position) {
    return 150.0f - 1.3f * static_cast<float>(position);
}

// The inverse, cut to a whole position and held within 0 to 100. The way back is therefore not
// exact: radius 84 gives 66 / 1.3 = 50.8, so position 50, which stands for 85.
int SliderPositionOfRange(float radius) {
    const float p = (150.0f - radius) / 1.3f;
    return p <= 0.0f ? 0 : p >= 100.0f ? 100 : static_cast<int>(p);
}

// Too small a value is raised to the limit, so 5 becomes 20; there is no upper limit.
int CorrectElixirInterval(int typed) {
    return typed < 20 ? 20 : typed;
}

// A value outside 1 to 5 falls back to 1 and not to the nearest limit, so 7 becomes 1.
int CorrectCombo(int typed) {
    return typed < 1 || typed > 5 ? 1 : typed;
}

// Stores a typed share and takes it back to 0 if the three together reach 100; the other two boxes
// are never changed. With 40 and 30 present, 29 stays (sum 99) but 30 becomes 0 (sum 100). A box
// index outside 0 to 2 is ignored.
void ApplyBuyPercent(int32_t (&percent)[3], int typedBox, int typed) {
    if (typedBox < 0 || typedBox > 2)
        return;
    percent[typedBox] = typed;
    // Summed in 64 bits, since three typed 32-bit values could overflow.
    int64_t sum = 0;
    for (int32_t p : percent)
        sum += p;
    if (sum >= 100)
        percent[typedBox] = 0;
}

}  // namespace autoplay

namespace {

namespace Id = AutoPlayId;

constexpr int kMouseLeft = 120;
constexpr int kColour = 9;
constexpr const char* kData = "..\\datas\\interface\\data\\";
constexpr const char* kBarImage = "..\\datas\\interface\\data\\auto_bar.bmp";
constexpr const char* kFilterImage = "..\\datas\\interface\\data\\auto_winEx_item.bmp";
constexpr const char* kPremiumImage = "..\\datas\\interface\\data\\auto_btn_Premuim.bmp";
constexpr const char* kCheck = "auto_btn_check.bmp";
constexpr const char* kSubCheck = "auto_btn_chat_check.bmp";
constexpr const char* const kPages[5] = {
    "..\\datas\\interface\\data\\auto_winEx_01.bmp", "..\\datas\\interface\\data\\auto_winEx_02.bmp",
    "..\\datas\\interface\\data\\auto_winEx_03.bmp", "..\\datas\\interface\\data\\auto_winEx_04.bmp",
    "..\\datas\\interface\\data\\auto_winEx_05.bmp"};
// A notice for one of these items carries the state of all four features in one number; a notice
// for one of the four unlock ids below switches on a single feature.
constexpr uint64_t kAutoPlayItems[3] = {1700101, 1700102, 1700103};
constexpr uint64_t kElixirUnlock = 1000000521, kCoupleUnlock = 1000000522,
                   kFilterUnlock = 1000000523, kPremiumUnlock = 1008000865;
constexpr int kTextStarted = 3061, kTextStartedHint = 3362, kTextStopped = 3062, kTextSaved = 3063;
constexpr int kTextMemoryOnly = 3064;
// The labels over the two range sliders (hunting range, second radius) and where they stand.
constexpr int kRangeLabels[2] = {3355, 3764};
constexpr int kRangeSliderY[2] = {116, 150};
constexpr int kRangeSliderX = 23, kRangeSliderWidth = 122, kRangeSliderHeight = 8;

std::string Path(const char* file) {
    return std::string(kData) + file;
}

using namespace packet_fields;

// 0 while the link is not set.
int OwnId() {
    const auto& f = InterfaceWorld().ownId;
    return f ? f() : 0;
}

// The check controls: id, page (-1 the filter window), position, whether it starts switched on.
struct CheckControl {
    int id, page, x, y;
    bool startsOn;
};
// The start values have to agree with the options ApplyCurrentRecord sets before it replays a
// record. Toggle only swaps pictures, so a mismatch would leave a check showing the opposite of
// its option.
constexpr CheckControl kChecks[] = {
    {40, 3, 25, 41, true},   {41, 3, 25, 63, false},  {42, 3, 25, 85, false},
    {43, 3, 25, 107, false}, {87, 3, 25, 129, false}, {44, 3, 25, 151, false},
    {47, 4, 25, 41, true},   {57, 4, 25, 58, true},   {45, 4, 25, 146, true},
    {55, 4, 25, 77, true},   {90, 4, 25, 102, false}, {89, 4, 25, 127, false},
    {88, 4, 25, 163, false},
    {101, -1, 26, 85, false}, {102, -1, 26, 105, false}, {103, -1, 26, 125, false},
    {104, -1, 26, 145, false}, {105, -1, 26, 165, false}, {106, -1, 128, 85, false},
    {107, -1, 128, 105, false}, {108, -1, 128, 125, false}, {109, -1, 128, 145, false},
    {110, -1, 174, 63, false},
};

}  // namespace

// Maps a check's id to its byte in the live options, or null for an id that is not a check. A new
// check needs a case here, and one in ApplyCurrentRecord's lookup if its stored value is to be
// restored.
uint8_t* InterAutoPlay::FieldOf(int id) {
    AutoPlayPreset& o = live;
    switch (id) {
        case 40: return &o.hpOutStop;
        case 41: return &o.mpOutStop;
        case 42: return &o.bagFullStop;
        case 43: return &o.ammoOutKey;
        case 44: return &o.exitOnItemEnd;
        case 45: return &o.feedPet;
        case 47: return &o.useKind42;
        case 55: return &o.chatOn;
        case 57: return &o.pickUp;
        case 87: return &o.noPartyKey;
        case 88: return &o.coupleGift;
        case 89: return &o.elixirOn;
        case 90: return &o.pickFilterOn;
        case 110: return &o.pickFilterAll;
        default:
            if (id >= Id::kFilterFirst && id < Id::kFilterFirst + kAutoPlayPickFilters)
                return &o.pickFilter[id - Id::kFilterFirst];
            if (id >= Id::kBuffPartyFirst && id < Id::kBuffPartyFirst + kAutoPlayBuffSlots)
                return &o.buffParty[id - Id::kBuffPartyFirst];
            return nullptr;
    }
}

// Builds every control before it loads the presets, because loading replays the stored options as
// clicks on those controls. All three frames end up hidden, and the window waits for SetHost
// before it can play.
InterAutoPlay::InterAutoPlay(IFManager* manager) : manager_(manager) {
    // Links each button to its frame's position so that it moves along, and records it under its
    // id for ButtonOf.
    auto button = [this](InterWindow* frame, float x, float y, const std::string& image, int id,
                         int page) {
        ButtonClass* b = CreateImageButton(this, frame, x, y, image.c_str(), id, 0, page);
        if (b)
            b->LinkParent(&frame->x, &frame->y);
        return Keep(b, id);
    };
    classId = ObjectClassId::kInterface;
    SetLayer(14);
    owner = manager;
    // The left button reaches the window itself: a press on a range slider and its release.
    UiShell().AddKeyHandler(kMouseLeft, this);
    bar = CreateFrameWindow(this, 10, 75, kBarImage, 0, 0, 0, 1);
    bar->SetTitleText(InterfaceText(56), 101, 21);
    AddFrameKeyHandler(kMouseLeft, bar);
    button(bar, 101, 4, Path("auto_btn_play.bmp"), Id::kPlay, 0);
    button(bar, 116, 4, Path("auto_btn_stop.bmp"), Id::kStop, 0);
    button(bar, 131, 4, Path("auto_btn_option.bmp"), Id::kOptions, 0);
    button(bar, 151, 4, Path("auto_btn_close.bmp"), Id::kClose, 0);

    // The options stand 21 below the bar; ShowPanels and the held message keep the same distance.
    options = new InterWindow(10, 75 + 21, kPages, 5, this);
    options->SetBackFill(false);
    AddFrameKeyHandler(kMouseLeft, options);
    // Tab k (a bare button with id k) opens page k - 1 from every other page.
    for (int k = 1; k <= 5; ++k)
        for (int page = 0; page < 5; ++page)
            if (page != k - 1)
                options->AddPageButton(k, 1 + 33 * (k - 1), 2, 34 + 33 * (k - 1), 18, nullptr, page);
    // Each page gets its own save and close button under the same two ids. Keep stores only the
    // first, so ButtonOf would answer with the one on page 0.
    for (int page = 0; page < 5; ++page) {
        button(options, 23, 178, Path("auto_btn_save.bmp"), Id::kSave, page);
        button(options, 99, 178, Path("auto_btn_close_option.bmp"), Id::kCloseOptions, page);
    }
    // The on/off pairs of pages 0 and 1, the first of each selected.
    struct Pair {
        int on, off, page, x, y;
        const char* onImage;
        const char* offImage;
    };
    const Pair pairs[] = {{Id::kAttack, Id::kHeal, 0, 23, 40, "auto_btn_attack.bmp", "auto_btn_heal.bmp"},
                          {Id::kHuntOn, Id::kHuntOff, 0, 23, 75, "auto_btn_on.bmp", "auto_btn_off.bmp"},
                          {Id::kHpOn, Id::kHpOff, 1, 23, 30, "auto_btn_on.bmp", "auto_btn_off.bmp"},
                          {Id::kMpOn, Id::kMpOff, 1, 23, 130, "auto_btn_on.bmp", "auto_btn_off.bmp"}};
    // The second half of a pair stands 60 to the right of the first. The first starts checked,
    // matching the value 1 that ApplyCurrentRecord assumes.
    for (const Pair& p : pairs) {
        ButtonClass* on = button(options, static_cast<float>(p.x), static_cast<float>(p.y),
                                 Path(p.onImage), p.on, p.page);
        button(options, static_cast<float>(p.x + 60), static_cast<float>(p.y), Path(p.offImage),
               p.off, p.page);
        if (on)
            on->SetCheck(true);
        buttonState[p.on] = true;
    }
    for (int i = 0; i < 2; ++i) {
        // A missing text gives an empty label, while the slider is still made.
        const char* label = MainTextTable().GetText(static_cast<uint32_t>(kRangeLabels[i]));
        CreateTextBox(this, options, kRangeSliderX, static_cast<float>(kRangeSliderY[i] - 16),
                      kRangeSliderWidth, 14, label ? label : "", 0, 0);
        rangeSliders[i] = CreateSliderCtrl(this, options, 0, kRangeSliderX, kRangeSliderY[i],
                                           kRangeSliderWidth, kRangeSliderHeight,
                                           SliderOrientation::kHorizontal, 1);
    }
    filterWindow = CreateFrameWindow(this, 190, 96, kFilterImage, 0, 1, 0, 1);
    filterWindow->SetTitleText(InterfaceText(79), 250, 44);
    AddFrameKeyHandler(kMouseLeft, filterWindow);
    button(filterWindow, 60, 210, Path("auto_btn_chat_save.bmp"), Id::kFilterSave, 0);
    button(filterWindow, 151, 210, Path("auto_btn_chat_close.bmp"), Id::kFilterClose, 0);
    // Four checks to a row, 38 apart, with rows 47 apart: index 5 lands at 68, 99 on page 2.
    for (int i = 0; i < kAutoPlayBuffSlots; ++i)
        button(options, static_cast<float>(30 + 38 * (i % 4)), static_cast<float>(52 + 47 * (i / 4)),
               Path(kCheck), Id::kBuffPartyFirst + i, 2);
    for (const CheckControl& c : kChecks) {
        // Page -1 stands for the filter window, which has a single page, so it becomes page 0
        // there.
        InterWindow* frame = c.page < 0 ? filterWindow : options;
        const int page = c.page < 0 ? 0 : c.page;
        const std::string image = Path(c.page < 0 ? kSubCheck : kCheck);
        ButtonClass* b = button(frame, static_cast<float>(c.x), static_cast<float>(c.y), image,
                                c.id, page);
        if (b && !c.startsOn) {
            // Switched off: the check is its pressed picture until a toggle swaps them.
            b->SetDownImage(image.c_str());
            b->SwapBaseAndDownImage();
        }
        buttonState[c.id] = c.startsOn;
    }
    button(options, 75, 102, Path("auto_btn_chat.bmp"), Id::kFilterWindow, 4);
    int premiumW = 0, premiumH = 0;
    // If the picture cannot be measured there is no premium button, and the premium paths below
    // stay off because they test this flag too.
    premiumButton = UiShell().ImageFileSize(kPremiumImage, &premiumW, &premiumH);
    if (premiumButton)
        button(options, 120, 120, kPremiumImage, Id::kPremiumButton, 4);
    // The feature buttons start disabled until an item notice names them.
    for (int id : {Id::kElixirFeature, Id::kCoupleFeature, Id::kFilterFeature, Id::kFilterWindow,
                   Id::kPremiumButton})
        EnableFeature(id, false);
    options->OnMessage(UiMessageKind::kSelectPage, 0, 0);  // page 0 is shown first
    ShowFrame(bar, false);
    ShowFrame(options, false);
    ShowFrame(filterWindow, false);
    // Has to come last: it needs the buttons, the sliders and the button states in their starting
    // positions.
    LoadPresets();
}

InterAutoPlay::~InterAutoPlay() {
    HideFrames({bar, options, filterWindow});
    // The engine was built on the host, so it goes first.
    engine_.reset();
    host_.reset();
    DeleteOwnedObjects();
}

// Replaces the host and builds a new engine on it. The old engine is dropped before its host is,
// and a null host leaves the window without an engine, in which case Play and OnUpdate do nothing.
void InterAutoPlay::SetHost(std::unique_ptr<autoplay::Host> host) {
    engine_.reset();
    host_ = std::move(host);
    if (host_) {
        engine_ = std::make_unique<autoplay::Engine>(*host_, live);
        // The engine calls back through a plain function pointer, so the window travels along as
        // the context.
        engine_->refill = &InterAutoPlay::PotionsShort;
        engine_->refillContext = this;
    }
}

// The supply run keeps a reference to the host and to the record that is current now. The presets
// must already be loaded, and a change of the current slot would need a new run.
void InterAutoPlay::SetSupplyHost(std::unique_ptr<autoplay::SupplyHost> host) {
    supply_.reset();
    supplyHost_ = std::move(host);
    if (supplyHost_)
        supply_ = std::make_unique<autoplay::SupplyRun>(*supplyHost_, presets.records[current]);
}

// Potions run short: with premium option 126 a supply run starts (the step ends there).
bool InterAutoPlay::PotionsShort(void* window, bool) {
    auto* w = static_cast<InterAutoPlay*>(window);
    // Premium flag 7 holds that option. A run already under way (state above 0) is not requested a
    // second time; false tells the engine that nothing was started.
    if (!w->premiumActive || !w->premiumButton || !w->supply_ ||
        !w->presets.records[w->current].premiumFlags[7] || w->supply_->state > 0)
        return false;
    w->supply_->Request();
    return true;
}

// Answers null for ids outside the table too, so callers can pass any id and test the result.
ButtonClass* InterAutoPlay::ButtonOf(int id) const {
    return id >= 0 && id < static_cast<int>(std::size(buttons_)) ? buttons_[id] : nullptr;
}

// The first button made under an id keeps the place. The button is returned even when it was not
// stored, so the caller can still set it up.
ButtonClass* InterAutoPlay::Keep(ButtonClass* b, int id) {
    if (b && id >= 0 && id < static_cast<int>(std::size(buttons_)) && !buttons_[id])
        buttons_[id] = b;
    return b;
}

void InterAutoPlay::Line(int text) const {
    if (manager_)
        manager_->AddSysMessage(text, kColour);
}

// Without a send link the packet is dropped silently.
void InterAutoPlay::Send(const uint8_t* bytes, int length) const {
    if (ManagerMessages().send)
        ManagerMessages().send(bytes, length);
}

// Tells the server that auto-play starts (1) or stops (0). The id word at the front stays 0.
void InterAutoPlay::SendState(uint8_t on) const {
    uint8_t p[autoplay::kStateSize] = {};
    PutLE(p + 2, autoplay::kStateOpcode, 2);
    PutLE(p + 4, 1, 2);  // the size word the server expects, not the bytes sent
    p[6] = on;
    Send(p, sizeof p);
    LogLine("AutoPlay: state %d", on);
}

void InterAutoPlay::SendTownWarp() const {
    uint8_t p[autoplay::kWarpSize] = {};
    PutLE(p + 2, autoplay::kWarpOpcode, 2);
    PutLE(p + 4, 24, 2);
    PutLE(p + 6, autoplay::kWarpKind, 4);
    // The three floats fill 10 to 21, between the kind and the closing word at 22.
    PutF32(p, 10, 625.0f);
    PutF32(p, 14, 15.0f);
    PutF32(p, 18, 1500.0f);
    PutLE(p + 22, 101, 4);
    Send(p, sizeof p);
    LogLine("AutoPlay: town warp");
}

// Picks the record of the selected character slot, clamped to the presets there are, and falls
// back to record 0 and an empty login when the links are missing.
void InterAutoPlay::LoadPresets() {
    const auto& f = InterfaceWorld().selectedCharacterSlot;
    current = f ? std::clamp(f(), 0, kAutoPlayPresetCount - 1) : 0;
    LoginValuesLink* values = GameEntryLinks().login;
    const char* login = values ? values->Account() : "";
    store = LoadAutoPlayPresets(login, current, &presets);
    if (store.fileName.empty())
        Line(kTextMemoryOnly);  // the presets of this login id cannot be kept in a file
    // The floor is applied to the record itself before it is replayed, so the sliders and the live
    // options both start from the corrected ranges.
    ApplyAutoPlayRangeFloor(&presets.records[current]);
    ApplyCurrentRecord();
}

// Copies the current record into the live options by clicking the controls that differ. This works
// only while the controls stand as the constructor built them: the live options are reset here but
// the pictures are not, so a second call would swap them from the wrong side.
void InterAutoPlay::ApplyCurrentRecord() {
    const AutoPlayPreset& r = presets.records[current];
    // The controls were built with the default options: each differing value clicks its
    // control once, so pictures and options agree.
    live = AutoPlayPreset{};
    // These are the options whose controls start switched on; they must match the pairs and the
    // check table.
    live.huntAttack = live.huntOn = live.hpPotionOn = live.mpPotionOn = 1;
    live.hpOutStop = live.feedPet = live.useKind42 = live.chatOn = live.pickUp = 1;
    if (!r.huntAttack)
        OnCommand(Id::kHeal);
    if (!r.huntOn)
        OnCommand(Id::kHuntOff);
    if (!r.hpPotionOn)
        OnCommand(Id::kHpOff);
    if (!r.mpPotionOn)
        OnCommand(Id::kMpOff);
    // The record's counterpart of FieldOf for the ids in the loop below; an id without a case
    // reads as off.
    auto want = [&r](int id) -> uint8_t {
        switch (id) {
            case 40: return r.hpOutStop;
            case 41: return r.mpOutStop;
            case 42: return r.bagFullStop;
            case 43: return r.ammoOutKey;
            case 44: return r.exitOnItemEnd;
            case 45: return r.feedPet;
            case 47: return r.useKind42;
            case 55: return r.chatOn;
            case 57: return r.pickUp;
            case 87: return r.noPartyKey;
            case 88: return r.coupleGift;
            case 89: return r.elixirOn;
            case 90: return r.pickFilterOn;
            default: return 0;
        }
    };
    // Any nonzero stored byte counts as 1, because the live options hold 0 or 1 and a plain
    // comparison could toggle a check that already agrees.
    for (int id : {40, 45, 47, 55, 57, 41, 42, 43, 87, 44, 90, 88, 89})
        if (*FieldOf(id) != (want(id) ? 1 : 0))
            Toggle(id);
    // Toggled directly and not through OnCommand, so the engine's party buffs are not rebuilt for
    // each slot.
    for (int i = 0; i < kAutoPlayBuffSlots; ++i)
        if (r.buffParty[i])
            Toggle(Id::kBuffPartyFirst + i);
    // Choosing all switches on every single filter as well, so the stored single ones matter only
    // without it.
    if (r.pickFilterAll)
        OnCommand(Id::kFilterAll);
    else
        for (int i = 0; i < kAutoPlayPickFilters; ++i)
            if (r.pickFilter[i])
                Toggle(Id::kFilterFirst + i);
    // The exact stored ranges are kept. The sliders show them rounded to a whole position, and
    // that rounding does not flow back here.
    live.huntRange = r.huntRange;
    live.partyRadius = r.partyRadius;
    for (int i = 0; i < 2; ++i)
        if (rangeSliders[i])
            rangeSliders[i]->SetPos(autoplay::SliderPositionOfRange(i == 0 ? r.huntRange : r.partyRadius));
    // The values without controls here are taken as stored.
    live.hpRatio = r.hpRatio >= 0.01f && r.hpRatio <= 1.0f ? r.hpRatio : 0.5f;
    // A ratio outside 0.01 to 1.0 falls back to 0.5, so 1.5 becomes 0.5; a value that is not a
    // number fails both tests and does the same.
    live.mpRatio = r.mpRatio >= 0.01f && r.mpRatio <= 1.0f ? r.mpRatio : 0.5f;
    // Outside 0 to 10 the pace becomes 0.
    live.hpPotionPace = r.hpPotionPace >= 0 && r.hpPotionPace <= 10 ? r.hpPotionPace : 0;
    live.hpPotionMin = r.hpPotionMin;
    live.mpPotionMin = r.mpPotionMin;
    live.chatInterval = r.chatInterval;
    live.elixirInterval = r.elixirInterval;
    live.elixirMinCombo = r.elixirMinCombo;
    live.elixirTimedOn = r.elixirTimedOn;
    live.elixirTargetOn = r.elixirTargetOn;
    live.elixirId = r.elixirId;
    live.chatAllLines = r.chatAllLines;
    live.chatRepeat = r.chatRepeat;
    std::memcpy(live.chatLineOn, r.chatLineOn, sizeof live.chatLineOn);
    std::memcpy(live.chatLines, r.chatLines, sizeof live.chatLines);
    std::memcpy(live.buffIds, r.buffIds, sizeof live.buffIds);
    std::memcpy(live.buffIsItem, r.buffIsItem, sizeof live.buffIsItem);
    live.raw = r.raw;
}

// Writes the live options over the current record and then saves all records.
void InterAutoPlay::SavePresets() {
    AutoPlayPreset& r = presets.records[current];
    // The premium fields live in the record itself; everything else is the live copy.
    AutoPlayPreset saved = live;
    // The live copy never receives the premium values, so they are taken back from the record
    // first. Without these lines every save would reset them to their defaults. A new premium
    // field has to be added here.
    saved.supplyHpPercent = r.supplyHpPercent;
    saved.supplyEverySeconds = r.supplyEverySeconds;
    saved.rebirthCount = r.rebirthCount;
    std::memcpy(saved.supplyItems, r.supplyItems, sizeof saved.supplyItems);
    std::memcpy(saved.buyPercent, r.buyPercent, sizeof saved.buyPercent);
    std::memcpy(saved.premiumFlags, r.premiumFlags, sizeof saved.premiumFlags);
    std::memcpy(saved.storeFilter, r.storeFilter, sizeof saved.storeFilter);
    std::memcpy(saved.sellFilter, r.sellFilter, sizeof saved.sellFilter);
    saved.raw = r.raw;
    // Assigned in place, so the supply run's reference to this record stays good. The record keeps
    // the new values even if writing the file fails.
    r = saved;
    if (!SaveAutoPlayPresets(store, presets))
        return;  // a failed save leaves the old file and says nothing
    Line(kTextSaved);
    LogLine("AutoPlay: saved %s", store.fileName.c_str());
}

// Flips an option together with its picture and button state, so the three stay in step. The
// option flips even if its button is missing; an id that is not a check does nothing.
void InterAutoPlay::Toggle(int id) {
    uint8_t* field = FieldOf(id);
    if (!field)
        return;
    *field = *field ? 0 : 1;
    if (ButtonClass* b = ButtonOf(id))
        b->SwapBaseAndDownImage();
    if (id >= 0 && id < static_cast<int>(sizeof buttonState))
        buttonState[id] = !buttonState[id];
}

// Sets both halves of an on/off pair from one option byte: value 1 checks the first half and
// unchecks the second, 0 the reverse. Both ids must lie inside the button state table, as they are
// not tested here.
void InterAutoPlay::SetPair(int onId, int offId, uint8_t& field, uint8_t value) {
    if (field == value)
        return;  // a click on the selected half changes nothing
    field = value;
    if (ButtonClass* on = ButtonOf(onId))
        on->SetCheck(value != 0);
    if (ButtonClass* off = ButtonOf(offId))
        off->SetCheck(value == 0);
    buttonState[onId] = value != 0;
    buttonState[offId] = value == 0;
}

// Only makes the button usable or not. The option behind it keeps its value, which is why
// OnItemNotice switches the option off first.
void InterAutoPlay::EnableFeature(int id, bool on) {
    if (ButtonClass* b = ButtonOf(id))
        b->SetDisable(!on);
}

bool InterAutoPlay::BarShown() const {
    return bar && bar->visible;
}

bool InterAutoPlay::OptionsShown() const {
    return options && options->visible;
}

// Panel 0 is the bar and any other number the options; a nonzero flag shows and 0 hides. Hiding
// the bar hides the options with it, while showing the bar leaves them closed.
void InterAutoPlay::ShowPanels(int which, int flag) {
    if (which == 0 && flag) {
        if (!BarShown())
            ShowFrame(bar, true);
    } else if (which == 0) {
        if (OptionsShown())
            ShowFrame(options, false);
        if (BarShown())
            ShowFrame(bar, false);
    } else if (flag) {
        if (!OptionsShown()) {
            // Placed afresh on each opening, since the bar may have moved while the options were
            // hidden.
            options->x = bar->x;
            options->y = bar->y + 21;
            ShowFrame(options, true);
        }
    } else {
        ShowFrame(options, false);
    }
}

// Starts playing, provided there is a host and the own character exists; otherwise the press has
// no effect at all.
void InterAutoPlay::Play() {
    if (!host_ || !host_->OwnExists())
        return;
    // The supply run is reset before the first update can reach it, with the number of revivals
    // taken from the stored record, not from the live options.
    if (supply_)
        supply_->Reset(presets.records[current].rebirthCount);
    running = true;
    SendState(1);
    if (engine_)
        engine_->Start();
    // The old target is dropped so that the engine starts without one. Its highlight goes first,
    // while its id is still known.
    const int target = host_->Target();
    if (target != autoplay::kNone) {
        host_->Highlight(target, false);
        host_->SetTarget(autoplay::kNone);
    }
    Line(kTextStarted);
    Line(kTextStartedHint);
    LogLine("AutoPlay: play");
}

// Only clears the flag that OnUpdate tests; the engine stays and Play starts it again. There is no
// test for running, so each press sends the state and prints the line.
void InterAutoPlay::Stop() {
    running = false;
    SendState(0);
    Line(kTextStopped);
    LogLine("AutoPlay: stop");
}

// Carries out a button's command, from a click or from ApplyCurrentRecord. Fixed ids are handled
// first; single filters and the remaining checks are then found by their id ranges.
void InterAutoPlay::OnCommand(int id) {
    switch (id) {
        case Id::kPlay: Play(); return;
        case Id::kStop: Stop(); return;
        case Id::kOptions: ShowPanels(1, OptionsShown() ? 0 : 1); return;
        case Id::kClose: ShowPanels(0, 0); return;
        case Id::kSave: SavePresets(); return;
        case Id::kCloseOptions: ShowPanels(1, 0); return;
        case Id::kAttack: SetPair(Id::kAttack, Id::kHeal, live.huntAttack, 1); return;
        case Id::kHeal: SetPair(Id::kAttack, Id::kHeal, live.huntAttack, 0); return;
        case Id::kHuntOn: SetPair(Id::kHuntOn, Id::kHuntOff, live.huntOn, 1); return;
        case Id::kHuntOff: SetPair(Id::kHuntOn, Id::kHuntOff, live.huntOn, 0); return;
        case Id::kHpOn: SetPair(Id::kHpOn, Id::kHpOff, live.hpPotionOn, 1); return;
        case Id::kHpOff: SetPair(Id::kHpOn, Id::kHpOff, live.hpPotionOn, 0); return;
        case Id::kMpOn: SetPair(Id::kMpOn, Id::kMpOff, live.mpPotionOn, 1); return;
        case Id::kMpOff: SetPair(Id::kMpOn, Id::kMpOff, live.mpPotionOn, 0); return;
        case Id::kFilterWindow: ShowFrame(filterWindow, true); return;
        case Id::kFilterClose: ShowFrame(filterWindow, false); return;
        case Id::kFilterSave: return;  // the filter takes effect at once; save 53 stores it
        // Flips the all switch, then only those single filters that differ from it. With singles
        // 1, 0, 1 and the switch turning on, just the second is toggled.
        case Id::kFilterAll:
            Toggle(Id::kFilterAll);
            for (int i = 0; i < kAutoPlayPickFilters; ++i)
                if (live.pickFilter[i] != live.pickFilterAll)
                    Toggle(Id::kFilterFirst + i);
            return;
        default: break;
    }
    // Switching one filter off also clears the all switch, but leaves the other filters on.
    // Switching the last one on does not set it again.
    if (id >= Id::kFilterFirst && id < Id::kFilterFirst + kAutoPlayPickFilters) {
        Toggle(id);
        if (!live.pickFilter[id - Id::kFilterFirst] && live.pickFilterAll)
            Toggle(Id::kFilterAll);
        return;
    }
    // The option has to change first, as the engine's list of party buffs is rebuilt after it.
    if (FieldOf(id)) {
        Toggle(id);
        if (engine_ && id >= Id::kBuffPartyFirst && id < Id::kBuffPartyFirst + kAutoPlayBuffSlots)
            engine_->RebuildPartyBuffs();
    }
}

// Looks for an unexpired auto-play item in the bag on every update while the bar is shown or
// auto-play runs. Without one it closes the panels, and if auto-play was running it stops it,
// warps to town and may open the exit window.
void InterAutoPlay::CheckAutoPlayItem() {
    if (!BarShown() && !running)
        return;
    if (BagList)
        for (int s = 0; s < BagList->slotCount && s < kBagSlotTotal; ++s)
            if (const ItemClass* item = AsItem(BagList->At(s));
                item && item->itemId == autoplay::kAutoPlayItem && item->expired != 1)
                return;
    // The panels close even when nothing was running, so the bar cannot stay open without the
    // item.
    ShowPanels(0, 0);
    if (!running)
        return;
    // Cleared directly and not through Stop, so neither the state packet nor the stopped line goes
    // out.
    running = false;
    const int map = CurrentWorldMap();
    // On these two maps auto-play ends without the warp.
    if (map != 5401 && map != 5601)
        SendTownWarp();
    LogLine("AutoPlay: item gone");
    if (live.exitOnItemEnd && manager_) {
        manager_->ToggleWindow(InterfaceWindowSlot::kInterExit, 1);
        // The exit window is opened first and then sent the message, if it exists.
        if (OBJECT* exit = manager_->Window(InterfaceWindowSlot::kInterExit))
            exit->OnMessage(1012, 98, 0);
    }
}

// Adjusts the feature buttons to an item notice. Notices that are too short or carry another
// character's id are ignored.
void InterAutoPlay::OnItemNotice(const uint8_t* p, int length) {
    if (!p || length < autoplay::kItemNoticeSize || U16(p, 0) != OwnId())
        return;
    const uint64_t id = U64(p, 10);
    if (std::find(std::begin(kAutoPlayItems), std::end(kAutoPlayItems), id) !=
        std::end(kAutoPlayItems)) {
        const auto v = static_cast<int32_t>(U32(p, 26));
        // Each feature is one decimal digit, on when the digit is not 0. For 1010 the tests see 0,
        // 10, 10 and 1010, so couple and premium are on while elixir and filter are off.
        const bool elixir = v % 10 >= 1, couple = v % 100 >= 10, filter = v % 1000 >= 100,
                   premium = v % 10000 >= 1000;
        // A feature that was taken away is switched off before its button is disabled, otherwise
        // the option would stay on with no way to click it off.
        if (!elixir && live.elixirOn)
            Toggle(Id::kElixirFeature);
        if (!couple && live.coupleGift)
            Toggle(Id::kCoupleFeature);
        if (!filter && live.pickFilterOn)
            Toggle(Id::kFilterFeature);
        EnableFeature(Id::kElixirFeature, elixir);
        EnableFeature(Id::kElixirWindow, elixir);
        EnableFeature(Id::kCoupleFeature, couple);
        EnableFeature(Id::kFilterFeature, filter);
        EnableFeature(Id::kFilterWindow, filter);
        // Without the premium button the digit is ignored and premium stays as it was.
        if (premiumButton) {
            premiumActive = premium;
            EnableFeature(Id::kPremiumButton, premium);
        }
        LogLine("AutoPlay: item notice %d", v);
        if (p[18])
            ShowPanels(0, 1);
        return;
    }
    // These notices only add a feature: the number is not read and nothing is switched off.
    if (id == kElixirUnlock) {
        EnableFeature(Id::kElixirFeature, true);
        EnableFeature(Id::kElixirWindow, true);
    } else if (id == kCoupleUnlock) {
        EnableFeature(Id::kCoupleFeature, true);
    } else if (id == kFilterUnlock) {
        EnableFeature(Id::kFilterFeature, true);
        EnableFeature(Id::kFilterWindow, true);
    } else if (id == kPremiumUnlock && premiumButton) {
        premiumActive = true;
        EnableFeature(Id::kPremiumButton, true);
    }
}

// True only while auto-play runs with premium active, premium flag 4 set and at least one revival
// left in the supply run.
bool InterAutoPlay::IsAutoRebirthOn() const {
    return running && premiumActive && premiumButton && supply_ &&
           presets.records[current].premiumFlags[4] && supply_->remainingRevivals > 0;
}

void InterAutoPlay::OnRevived() {
    if (supply_)
        supply_->OnRevived();
}

void InterAutoPlay::OnRebirthAnswer(const uint8_t* p, int length) {
    // The result word ends at byte 10, behind the 6 header bytes.
    if (supply_ && p && length >= 10)
        supply_->OnRebirthAnswer(static_cast<int32_t>(U32(p, 6)), IsAutoRebirthOn());
}

// One turn of auto-play. The item check comes first because it can end the session, which the next
// test then sees.
void InterAutoPlay::OnUpdate() {
    CheckAutoPlayItem();
    if (!running || !engine_ || !host_ || !host_->OwnExists())
        return;
    // The premium triggers come first; a supply run holds the engine until it ends.
    if (premiumActive && premiumButton && supply_ &&
        supply_->Update(CurrentWorldMap(), host_->Hp(), host_->HpMax(), engine_->lastFightMs))
        return;
    // Tested again because the supply run can stop auto-play through its host during its update.
    if (running)
        engine_->Step();
}

bool InterAutoPlay::PassesPickFilter(uint64_t id) const {
    return autoplay::PassesPickFilter(live, id);
}

// Without an engine no point counts as inside. The height is passed as 0.
bool InterAutoPlay::IsHomeInRadius(float x, float z) const {
    return engine_ ? engine_->IsHomeInRadius({x, 0, z}) : false;
}

void InterAutoPlay::SetCombat() {
    if (engine_)
        engine_->SetCombat();
}

void InterAutoPlay::SetNoHit() {
    if (engine_)
        engine_->SetNoHit();
}

// Notes which range slider was pressed, and only on page 0, where the sliders are in use. The
// release may come with the cursor elsewhere, so it relies on this mark and not on the position.
void InterAutoPlay::OnKey(int code) {
    if (code != kMouseLeft || !OptionsShown() || options->GetPage() != 0)
        return;
    for (int i = 0; i < 2; ++i)
        if (SliderCtrl* s = rangeSliders[i];
            s && CursorInRect(s->ScreenX(), s->ScreenY(), s->width, s->height))
            rangeDragged[i] = true;
}

// Takes over the new range when the mouse is released. Only a marked slider is read, and the mark
// is cleared at once, so later releases elsewhere change nothing.
void InterAutoPlay::OnSliderChanged() {
    for (int i = 0; i < 2; ++i) {
        if (!rangeDragged[i])
            continue;
        rangeDragged[i] = false;
        const float radius = autoplay::RangeOfSliderPosition(rangeSliders[i]->GetPos());
        float& stored = i == 0 ? live.huntRange : live.partyRadius;
        // An unchanged range shows no ring. A stored range between two slider steps does count as
        // changed even without a move: 84 sits at position 50 and becomes 85.
        if (radius == stored)
            continue;
        stored = radius;
        ShowRangeRing(radius);
    }
}

void InterAutoPlay::ShowRangeRing(float radius) const {
    LocalPlayerLink* player = LocalPlayer();
    OBJECT* own = player ? player->PlayerObject() : nullptr;
    if (!own)
        return;
    // The ring is an effect object of its own: it plays once and deletes itself.
    auto* ring = new CGradeUp3(own->slotIndex, autoplay::kRangeRingEffect, 0, 1);
    // The ring is scaled to a quarter of the radius on the ground and keeps its height, so 85
    // gives 21.25.
    ring->SetScale(radius * 0.25f, 1.0f, radius * 0.25f);
    LogLine("AutoPlay: range %d", static_cast<int>(radius));
}

// Receives the window's messages: presses and releases drive the sliders, updates drive the
// engine, clicks become commands and server packets are sorted by opcode. Every kind answers 1
// except the update, which answers whether auto-play is running.
intptr_t InterAutoPlay::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case UiMessageKind::kPress:
            OnKey(static_cast<int>(param));
            return 1;
        case UiMessageKind::kRelease:
            if (param == kMouseLeft)
                OnSliderChanged();
            return 1;
        case UiMessageKind::kUpdate:
            OnUpdate();
            return running ? 1 : 0;
        case UiMessageKind::kHeld:
            // Keeps the options under the bar while the bar is dragged.
            if (bar && options) {
                options->x = bar->x;
                options->y = bar->y + 21;
            }
            return 1;
        case ObjectMessageKind::kServerPacket:
            if (extra == 1 && param) {
                const auto* p = reinterpret_cast<const uint8_t*>(param);
                const int length = ReceivedPacketLength();
                // A packet of fewer than 4 bytes has no opcode to read, so 0 stands in for it.
                const uint16_t opcode = length >= 4 ? U16(p, 2) : 0;
                // Item notices are read even when nothing plays, since they are what opens the
                // bar. The supply run also gets its replies regardless of running; that state
                // reaches it only through the rebirth flag.
                if (opcode == autoplay::kItemNoticeOpcode)
                    OnItemNotice(p, length);
                else if (supply_ && (opcode == autoplay::kDeathOpcode ||
                                     opcode == autoplay::kTalkReplyOpcode ||
                                     opcode == autoplay::kShopAnswerOpcode ||
                                     opcode == autoplay::kStoreAnswerOpcode ||
                                     opcode == autoplay::kSupplyAnswerOpcode))
                    supply_->OnPacket(p, length, OwnId(), IsAutoRebirthOn());
            }
            return 1;
        case UiMessageKind::kClick:
            OnCommand(static_cast<int>(param));
            return 1;
        default:
            return 1;
    }
}
