// The wedding ceremony: the server's answers 74..83 put the window in a numbered state, and the
// update plays that state's timed steps on every client in the hall; in ceremony view also the
// camera cues, the fades to black, the ring picture and the music.
#include <array>
#include <cstdio>
#include <cstring>

#include "framework/LinkTables.h"
#include "framework/ObjectMessage.h"
#include "platform/base/Clock.h"
#include "ui/INTERBASE.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "windows/social/couple/CoupleCommon.h"
#include "windows/social/couple/InterCouple.h"
#include "windows/social/couple/MarriageWindows.h"
#include "windows/manager/IFManager.h"

using namespace couple_detail;

namespace {

constexpr const char* kAgreeBack[2] = {"..\\datas\\interface\\DATA\\MarriageAgreeBack1.bmp",
                                       "..\\datas\\interface\\DATA\\MarriageAgreeBack2.bmp"};
// Ordered by button id: question 1 yes and no are ids 0 and 1, question 2 yes and no are ids 2 and
// 3. The constructor indexes the table with i * 2 and i * 2 + 1 and OnButton switches on the same
// ids, so the order must stay.
constexpr const char* kAgreeButtons[4] = {
    "..\\datas\\interface\\DATA\\MarriageAgree_1_Yes.bmp",
    "..\\datas\\interface\\DATA\\MarriageAgree_1_No.bmp",
    "..\\datas\\interface\\DATA\\MarriageAgree_2_Yes.bmp",
    "..\\datas\\interface\\DATA\\MarriageAgree_2_No.bmp",
};
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kShadow = 0xC8000000u;
constexpr uint32_t kFadeMs = 250;
// Waits counted from the end of the ceremony. The closing line first says 5; after 240000 ms, four
// minutes, it says 1; the last notice comes at 285000 ms, fifteen seconds short of five minutes.
constexpr uint32_t kAfterFirstMs = 240000, kAfterSecondMs = 285000;

uint32_t Now() {
    return platform::base::GetTickCount();
}

MarriageLinks& W() {
    return MarriageWorld();
}

using linktables::Ask;

// Hall points (x, z) per map: first entrance, first altar, second entrance, second altar.
struct HallPoints {
    // The row order is fixed: Turn picks rows 0 and 1 for the first partner and 2 and 3 for the
    // second, and RunState walks the partners to the same rows. The second number is z, not y.
    float p[4][2];
};
// A map other than 9101 and 9201 gets the points of 9001. Hall 9101 runs the other way: its altars
// lie at z -170 and its entrances at 137, while the other two halls have the altar at the higher
// z. The signs passed to FaceZ depend on this.
const HallPoints& Points(int map) {
    static const HallPoints k9001{{{-10, -101}, {-10, 34}, {10, -101}, {10, 34}}};
    static const HallPoints k9101{{{5, 137}, {5, -170}, {-5, 137}, {-5, -170}}};
    static const HallPoints k9201{{{-59, -104}, {-59, 53}, {-48, -104}, {-48, 53}}};
    return map == 9101 ? k9101 : map == 9201 ? k9201 : k9001;
}

}  // namespace

// --- the cue table ---

namespace {

// The default row: a shot over the hall held until a step starts another cue.
constexpr CeremonyCameraCue kDefaultCue{
    {0, 80, -117}, {0, 15, -181}, {0, 80, -117}, {0, 15, -181}, 0, 50000};

// The built-in rows: durations and follow modes of every cue, the points of cues 1 and 2; the
// other cues' points are the default row's until the cue file gives theirs.
std::array<CeremonyCameraCue, 48> BuiltInCues() {
    struct Timing {
        int follow, ms;
    };
    // The row index is the cue number. Follow 0 aims at the row's own target points, 1 at the
    // first partner and 2 at the second; the second value is the length in milliseconds.
    static const Timing kTimes[48] = {
        {0, 50000}, {0, 8500},  {0, 8500},  {0, 8000},  {1, 12000}, {1, 6000},  {0, 6000},
        {2, 8000},  {2, 8000},  {2, 12000}, {0, 4000},  {0, 8000},  {0, 8000},  {0, 34500},
        {0, 50000}, {0, 50000}, {0, 20000}, {0, 7000},  {0, 10000}, {0, 9000},  {0, 12000},
        {0, 15500}, {1, 16000}, {2, 9000},  {0, 7000},  {0, 8000},  {0, 8000},  {0, 34500},
        {0, 50000}, {0, 50000}, {0, 20000}, {0, 7000},  {0, 10000}, {0, 15000}, {0, 15000},
        {0, 7000},  {0, 12000}, {2, 8000},  {0, 11000}, {0, 8000},  {0, 8000},  {0, 34500},
        {0, 50000}, {0, 50000}, {0, 20000}, {0, 7000},  {0, 5000},  {0, 8000}};
    std::array<CeremonyCameraCue, 48> rows{};
    for (int i = 0; i < 48; ++i) {
        rows[i] = kDefaultCue;
        rows[i].follow = kTimes[i].follow;
        rows[i].ms = kTimes[i].ms;
    }
    rows[1] = {{0, 97, -103}, {0, 51, 123}, {0, 97, -103}, {0, 10, 123}, 0, 8500};
    rows[2] = {{-21, 41, -153}, {2, 11, -226}, {-15, 41, -153}, {5, 7, -226}, 0, 8500};
    return rows;
}

// The rows are built on first use, so a lookup works even before SetCeremonyCues has been called.
std::array<CeremonyCameraCue, 48>& CueRows() {
    static std::array<CeremonyCameraCue, 48> rows = BuiltInCues();
    return rows;
}

}  // namespace

void SetCeremonyCues(const std::vector<CeremonyCuePoints>& given) {
    std::array<CeremonyCameraCue, 48>& rows = CueRows();
    // Starting again from the built-in rows means a cue absent from the new list goes back to its
    // built-in points instead of keeping those of an earlier call.
    rows = BuiltInCues();
    for (const CeremonyCuePoints& g : given) {
        // The cue number is used as an index right after this test, so whatever CueTakesFilePoints
        // accepts has to lie within 0..47.
        if (!CueTakesFilePoints(g.cue))
            continue;
        CeremonyCameraCue& r = rows[static_cast<size_t>(g.cue)];
        // The twelve floats of a cue are four x, y, z points in this order. Index 7, for example,
        // is p = 2, k = 1, the y of the eye's end point. Follow mode and duration are not touched
        // and stay as built in.
        float* const to[4] = {r.eyeStart, r.targetStart, r.eyeEnd, r.targetEnd};
        for (int p = 0; p < 4; ++p)
            for (int k = 0; k < 3; ++k)
                to[p][k] = g.points[p * 3 + k];
    }
}

const CeremonyCameraCue& CameraCueRow(int cue) {
    // Cues 14 and 15, like 0 and numbers outside the table, use the default row whatever the cue
    // rows hold. They are the shots held during the questions on map 9101.
    if (cue >= 1 && cue <= 47 && cue != 14 && cue != 15)
        return CueRows()[static_cast<size_t>(cue)];
    return kDefaultCue;
}

// Gives the shot that follows a finished one, or 0 when the chain ends, in which case *fade is
// left as it was. Cue 7 cuts to 8, 8 fades to 9 and 9 fades to 10; 10 has no link, so its final
// view is held until a step picks another cue.
int NextCameraCue(int cue, bool* fade) {
    struct Link {
        int from, to;
        bool fade;
    };
    static const Link kChain[] = {{1, 2, true},   {3, 4, true},   {4, 5, true},   {5, 6, true},
                                  {7, 8, false},  {8, 9, true},   {9, 10, true},  {11, 12, true},
                                  {12, 13, true}, {18, 19, false}, {19, 20, true}, {23, 24, true},
                                  {25, 26, true}, {26, 27, true}, {33, 34, true}, {35, 36, true},
                                  {37, 38, true}, {39, 40, true}, {40, 41, true}, {46, 47, false}};
    for (const Link& l : kChain)
        if (l.from == cue) {
            if (fade)
                *fade = l.fade;
            return l.to;
        }
    return 0;
}

// --- the ceremony window ---

InterMarriageWeding::InterMarriageWeding(OBJECT* newOwner) : INTERBASE() {
    classId = ObjectClassId::kInterface;
    SetLayer(14);
    owner = newOwner;
    LoadCeremonyCues();
    int w = 0, h = 0;
    UiShell().ImageFileSize(kAgreeBack[0], &w, &h);
    // Both frames are placed by the size of the first background: centred across, and 100 pixels
    // above the middle. With a 1024 wide screen and a 400 wide image, x is 312. The screen size
    // message repeats this sum, so the two must change together.
    const float x = static_cast<float>((UiShell().ScreenWidth() - w) / 2);
    const float y = static_cast<float>((UiShell().ScreenHeight() - h) / 2 - 100);
    for (int i = 0; i < 2; ++i) {
        agree[i] = CreateFrameWindow(this, x, y, kAgreeBack[i], 0, 0, 0, 0);
        if (!agree[i])
            continue;
        CreateStatic(this, agree[i], 29, 123, 198, 114, MainText(i == 0 ? 3129 : 3130), 5, kWhite,
                     kShadow, 0);
        CreateImageButton(this, agree[i], 20, 244, kAgreeButtons[i * 2], i * 2, 0, 0);
        CreateImageButton(this, agree[i], 20, 304, kAgreeButtons[i * 2 + 1], i * 2 + 1, 0, 0);
    }
}

InterMarriageWeding::~InterMarriageWeding() {
    for (InterWindow* f : agree)
        HideFrame(f);
    DeleteOwnedObjects();
}

int InterMarriageWeding::Map() const {
    return CurrentMap();
}

// Arguments go in the order 9001, 9101, 9201, and an unknown map takes the first. This is not the
// order of the cue numbers: 9101 uses the low ones, 9001 the middle ones and 9201 those from 33
// up.
int InterMarriageWeding::PickCue(int c9001, int c9101, int c9201) const {
    const int map = Map();
    return map == 9101 ? c9101 : map == 9201 ? c9201 : c9001;
}

// True only when both characters are found, but one pointer can be set even when the result is
// false. AbortCeremony, Pose and the camera use that to handle the one partner still present, so
// callers that ignore the result must test each pointer.
bool InterMarriageWeding::FindPartners(OBJECT** a, OBJECT** b) const {
    *a = *b = nullptr;
    if (first.empty() || second.empty())
        return false;
    *a = Ask<OBJECT*>(W().findCharacter, nullptr, first);
    *b = Ask<OBJECT*>(W().findCharacter, nullptr, second);
    return *a && *b;
}

// Tells whether the local player is the first partner (1), the second (2) or a guest (0). The
// names are emptied when a ceremony ends, so the answer is then 0 for everyone. RunState uses it
// to let a single client perform a walk or send a request.
int InterMarriageWeding::PartnerNumber() const {
    const std::string own = OwnName();
    if (!first.empty() && own == first)
        return 1;
    if (!second.empty() && own == second)
        return 2;
    return 0;
}

bool InterMarriageWeding::LocalIsPartner() const {
    return PartnerNumber() != 0;
}

// True while the named character is the one walking: the first partner in state 2, the second in
// state 3, and both on the way out in state 12.
bool InterMarriageWeding::IsCeremonyActor(const std::string& name) const {
    if (name.empty())
        return false;
    switch (state) {
        case 2: return name == first;
        case 3: return name == second;
        case 12: return name == first || name == second;
        default: return false;
    }
}

bool InterMarriageWeding::IsCeremonyPartner(const std::string& name) const {
    return state != 0 && !name.empty() && (name == first || name == second);
}

// The last four parameters land in args[3] to args[6]. Request 18 reports a finished walk with the
// partner number in args[3]; request 20 answers the question with the number in args[3] and 1 or 0
// for yes or no in args[4].
void InterMarriageWeding::SendRequest(int command, int value, int a4, int a5, int a6, int a7) {
    CouplePacket p = MarriageRequest(command, value);
    p.args[3] = a4;
    p.args[4] = a5;
    p.args[5] = a6;
    p.args[6] = a7;
    SendCoupleRequest(p);
}

// Replaces the notices on screen, whereas AddNotice leaves them there. Steps of the ceremony use
// this one so that an older line does not linger into the next step.
void InterMarriageWeding::ShowNotice(const std::string& text, int ms) {
    Run(W().clearNotices);
    AddNotice(text, ms);
}

void InterMarriageWeding::AddNotice(const std::string& text, int ms) {
    Run(W().addNotice, text, ms);
}

void InterMarriageWeding::AfterNoticeLine(int number) {
    AddNotice(Format(MainText(3032), {TraceArg(number)}) + MainText(3033), 5000);
}

// Switches layout, movement lock and camera together, so they cannot disagree. Turning the view on
// chooses no shot; the caller does that afterwards. Turning it off resets the cue to 0, which
// hands the camera back to the player.
void InterMarriageWeding::SetCeremonyView(bool on) {
    Run(W().setCeremonyLayout, on ? 1 : 0);
    viewOn = on;
    MovementLock = on ? 1 : 0;
    if (!on)
        SetCameraCue(0);
}

// Lets a guest stop watching; a partner is refused. State and names are kept, so the timed steps
// go on here without camera work. The result is true only if the view was actually closed.
bool InterMarriageWeding::LeaveCeremonyView() {
    if (!viewOn || LocalIsPartner())
        return false;
    SetCeremonyView(false);
    return true;
}

void InterMarriageWeding::SetCameraCue(int newCue) {
    cue = newCue;
    if (newCue == 0) {
        Run(W().cameraToPlayer);
        return;
    }
    OBJECT *a = nullptr, *b = nullptr;
    FindPartners(&a, &b);
    // The row is copied, so the running move keeps its values even if the cue table is loaded
    // again.
    move = CameraCueRow(newCue);
    moveStart = Now();
    std::memcpy(eye, move.eyeStart, sizeof eye);
    std::memcpy(target, move.targetStart, sizeof target);
    OBJECT* followed = move.follow == 1 ? a : move.follow == 2 ? b : nullptr;
    float x = 0, y = 0, z = 0;
    // Aim at the followed partner from the first frame, 8 units above its position. If it cannot
    // be found, the row's own target point is used.
    if (followed && Ask<bool>(W().position, false, followed, &x, &y, &z)) {
        target[0] = x;
        target[1] = y + 8;
        target[2] = z;
    }
    Run(W().cameraLook, eye, target);
}

// Begins the darkening only. CameraStep switches to newCue once the screen is fully black, so the
// jump between shots is not seen; 0 means no change of shot.
void InterMarriageWeding::StartFade(int newCue) {
    fadeState = 1;
    fadeStart = Now();
    alpha = 0;
    pendingCue = newCue;
}

// Like StartFade, but at full black a change of state happens instead of a change of shot: 9
// brings up the picture, 11 begins state 11. CameraStep carries it out, so it depends on the
// ceremony view being on.
void InterMarriageWeding::StartFadeAction(int action) {
    StartFade(0);
    pendingAction = action;
}

// 0 and 1 are the background pieces, 2 and 3 the ones for walking in and out, the West version
// being the odd number. An index outside 0..3 just stops the music.
void InterMarriageWeding::PlayCeremonyMusic(int index) {
    static const char* const kFiles[4] = {
        "%s\\datas\\music\\MarriageEastBack.mp3", "%s\\datas\\music\\MarriageWestBack.mp3",
        "%s\\datas\\music\\MarriageEastGetIn.mp3", "%s\\datas\\music\\MarriageWestGetIn.mp3"};
    Run(W().stopMusic);
    if (index >= 0 && index <= 3) {
        const std::string root = Ask<std::string>(W().installRoot, std::string());
        Run(W().playMusic, Format(kFiles[index], {TraceArg(root.c_str())}), 10);
    }
    // The option is a percentage and the player wants a fraction: 70 becomes 0.7. With no option
    // available, 100 gives full volume.
    Run(W().setMusicVolume, static_cast<float>(Ask<int>(W().musicVolume, 100)) / 100.0f);
}

// The player's values have to be read before the ceremony's 0 and 1 are written, or they would be
// lost. The flag tells RestoreOptions that there is something to give back.
void InterMarriageWeding::SaveOptions() {
    savedByte60 = Ask<uint8_t>(W().optionByte60, uint8_t{0});
    savedWord58 = Ask<uint16_t>(W().optionWord58, uint16_t{1});
    optionsSaved = 1;
    Run(W().setOptions, uint8_t{0}, uint16_t{1});
    Run(W().sendGameOptions);
}

// Every ending gives both options back on a partner's client, so that the player's look and
// costume settings never stay as the ceremony set them.
void InterMarriageWeding::RestoreOptions(bool) {
    if (!optionsSaved)
        return;
    // Clearing the flag first makes a second call do nothing, so each way of ending can call this
    // without asking whether the client is a guest or was already restored.
    optionsSaved = 0;
    Run(W().setOptions, savedByte60, savedWord58);
    Run(W().sendGameOptions);
}

void InterMarriageWeding::StartAfterNotices() {
    afterNotices = 1;
    afterStart = Now();
    afterCount = 0;
}

void InterMarriageWeding::HideAgreement() {
    for (InterWindow* f : agree)
        ShowFrame(f, false);
}

// The flags choose which partner is posed; one that cannot be found is skipped. States 1 and 12
// call this on each update to keep standing partners in the pose.
void InterMarriageWeding::Pose(bool a, bool b) {
    OBJECT *pa = nullptr, *pb = nullptr;
    FindPartners(&pa, &pb);
    const bool west = Map() == 9201;
    if (a && pa)
        Run(W().pose, pa, west);
    if (b && pb)
        Run(W().pose, pb, west);
}

// The direction comes from the fixed hall points, not from where the character stands. On map 9001
// the first partner faces from (-10, -101) to (-10, 34) when turned toward the altar, and the
// reverse otherwise.
void InterMarriageWeding::Turn(OBJECT* who, int which, bool towardAltar) {
    if (!who)
        return;
    const HallPoints& hp = Points(Map());
    const float* entrance = hp.p[which == 1 ? 0 : 2];
    const float* altar = hp.p[which == 1 ? 1 : 3];
    if (towardAltar)
        Run(W().turn, who, entrance[0], entrance[1], altar[0], altar[1]);
    else
        Run(W().turn, who, altar[0], altar[1], entrance[0], entrance[1]);
}

// Turns the character straight along z from its present position. Because the altar of 9101 lies
// toward lower z, callers pass -30 there and 30 elsewhere to face it, and the opposite signs to
// face the entrance.
void InterMarriageWeding::FaceZ(OBJECT* who, float dz) {
    float x = 0, y = 0, z = 0;
    if (who && Ask<bool>(W().position, false, who, &x, &y, &z))
        Run(W().turn, who, x, z, x, z + dz);
}

void InterMarriageWeding::MissingPartner(OBJECT*) {
    AbortCeremony();
}

void InterMarriageWeding::Begin(int newState) {
    OBJECT *a = nullptr, *b = nullptr;
    // A walk needs both partners. The check comes before the new state is stored because
    // AbortCeremony picks its message from the state that was running.
    if ((newState == 2 || newState == 3) && !FindPartners(&a, &b)) {
        MissingPartner(a);
        return;
    }
    state = newState;
    step = 0;
    stepTime = Now();
    // Camera work is for clients still in ceremony view. The state itself is entered on the others
    // too, so notices, walks and music go on for them.
    const auto cueOrFade = [this](int c, bool fade) {
        if (!viewOn)
            return;
        if (fade)
            StartFade(c);
        else
            SetCameraCue(c);
    };
    const int map = Map();
    switch (newState) {
        case 2: cueOrFade(PickCue(22, 3, 35), true); break;
        case 3: cueOrFade(PickCue(23, 7, 37), true); break;
        case 4:
            PlayCeremonyMusic(map == 9201 ? 1 : 0);
            // Only the West hall fades into this shot; the other two cut straight to it.
            cueOrFade(PickCue(25, 11, 39), map == 9201);
            break;
        case 5: cueOrFade(PickCue(28, 14, 42), true); break;
        case 11: cueOrFade(PickCue(31, 17, 45), false); break;
        default: break;
    }
}

void InterMarriageWeding::EndCeremony() {
    HideAgreement();
    SetCeremonyView(false);
    StartAfterNotices();
    RestoreOptions(true);
    AfterNoticeLine(5);
    // The partners are looked up by name, so this has to come before the names are cleared. The
    // prop would otherwise stay in the second partner's hand.
    OBJECT *a = nullptr, *b = nullptr;
    FindPartners(&a, &b);
    if (b)
        Run(W().clearProp, b);
    first.clear();
    second.clear();
    state = 0;
    step = 0;
}

// Ends the ceremony early, for a missing partner or on the server's word. Whichever partner is
// still present is put back to idle. Unlike EndCeremony it does not start the timed closing
// notices; it shows the line with 1 at once.
void InterMarriageWeding::AbortCeremony() {
    HideAgreement();
    OBJECT *a = nullptr, *b = nullptr;
    FindPartners(&a, &b);
    if (a)
        Run(W().idle, a);
    if (b) {
        Run(W().idle, b);
        Run(W().clearProp, b);
    }
    RestoreOptions(true);
    if (step == 4)
        Run(W().officiantMotion, 11);
    first.clear();
    second.clear();
    SetCeremonyView(false);
    // Reads the state before it is reset below: up to state 6, the questions included, one message
    // is used, and from 7 on another.
    ShowNotice(MainText(state > 6 ? 3160 : 3029), 5000);
    AfterNoticeLine(1);
    state = 0;
    step = 0;
}

// Turns the server's answers into states. 64 to 73 just print a system line; 74 to 83 drive the
// ceremony. Timed steps never move from one numbered act to the next by themselves, apart from the
// fades of 79 and 80 and the closing of 13 and 14, so the clients wait here for the server.
void InterMarriageWeding::OnCoupleAnswer(const CouplePacket& p) {
    if (p.command < 64 || p.command > 83)
        return;
    const uint32_t now = Now();
    switch (p.command) {
        case 64: SysLine(3011); return;
        case 65: SysLine(3161); return;
        case 66: case 72: SysLine(3149); return;
        case 67: SysLine(3168); return;
        case 68: case 69: SysLine(3006); return;
        case 70: SysLine(3175); return;
        case 71: SysLine(3174); return;
        case 73: SysLine(3150); return;
        case 74:
            // The names are the key to everything later: finding the characters, telling partner
            // from guest, and filling in the notices. The view is not opened yet; RunState does
            // that once both characters exist on this client.
            first = p.first;
            second = p.second;
            LogLine("Wedding: ceremony of %s and %s announced", first.c_str(), second.c_str());
            state = 1;
            step = 0;
            stepTime = now;
            if (p.args[0] == 1)
                AddNotice(MainText(3187), 0);
            Pose(true, true);
            return;
        case 75: Begin(p.args[0] == 1 ? 2 : 3); return;
        case 76: Begin(4); return;
        case 77:
            HideAgreement();
            if (p.args[0] == 2)
                ShowNotice(MainText(3157), 3000);
            // The answer's first value selects whose question is next: 1 asks the first partner in
            // state 5, anything else the second in state 6.
            Begin(p.args[0] == 1 ? 5 : 6);
            return;
        case 78:
            HideAgreement();
            ShowNotice(MainText(3158), 5000);
            Begin(7);
            return;
        case 79:
            // State 8 is just the wait for black; CameraStep then makes it 9, in which Draw shows
            // the picture. Answer 80 works the same way from state 10 to 11, keeping the picture
            // up until the screen is dark.
            state = 8;
            step = 0;
            stepTime = now;
            StartFadeAction(9);
            return;
        case 80:
            state = 10;
            step = 0;
            stepTime = now;
            StartFadeAction(11);
            return;
        case 81: Begin(12); return;
        case 82: EndCeremony(); return;
        case 83:
            // First value 1 starts the short closing of state 13 or 14, depending on which partner
            // the second value names. 2 aborts only a ceremony that is running here, 0 and 3 abort
            // in any case, and other values are ignored.
            if (p.args[0] == 1) {
                ShowNotice(MainText(3159), 3000);
                state = p.args[1] == 1 ? 13 : 14;
                step = 0;
                stepTime = now;
            } else if (p.args[0] == 2) {
                if (state != 0)
                    AbortCeremony();
            } else if (p.args[0] == 0 || p.args[0] == 3) {
                AbortCeremony();
            }
            return;
        default: return;
    }
}

void InterMarriageWeding::CameraStep(uint32_t now) {
    // The fade to black and back, a quarter second each way.
    if (fadeState == 1) {
        // Acting on the update after alpha reached 255 leaves one drawn frame of full black before
        // the view changes.
        if (alpha == 255) {
            if (pendingCue) {
                SetCameraCue(pendingCue);
                pendingCue = 0;
            }
            if (pendingAction == 9) {
                ShowNotice(MainText(3026), 5000);
                state = 9;
            } else if (pendingAction == 11) {
                // Begin(11) changes the shot while the screen is still black; the lines below then
                // start the fade back.
                pendingAction = 0;
                Begin(11);
            }
            fadeState = 2;
            fadeStart = now;
        } else {
            const uint32_t e = now - fadeStart;
            // Linear over 250 ms: at 125 ms alpha is 125 * 255 / 250 = 127. The fade back below is
            // the mirror of this.
            alpha = static_cast<uint8_t>(e <= kFadeMs ? e * 255 / kFadeMs : 255);
        }
    } else if (fadeState == 2) {
        if (alpha == 0) {
            fadeState = 0;
        } else {
            const uint32_t e = now - fadeStart;
            alpha = static_cast<uint8_t>(e <= kFadeMs ? 255 - e * 255 / kFadeMs : 0);
        }
    }
    if (state == 0 || cue == 0)
        return;
    // Share of the move that has passed, capped at 100 so the camera rests at the end points.
    // Halfway through cue 2, 4250 of 8500 ms, the eye's x is -21 + 6 / 100 * 50 = -18. A row
    // without a duration counts as finished.
    float percent = move.ms > 0 ? static_cast<float>(now - moveStart) * 100.0f /
                                      static_cast<float>(static_cast<uint32_t>(move.ms))
                                : 100.0f;
    if (percent > 100.0f)
        percent = 100.0f;
    OBJECT *a = nullptr, *b = nullptr;
    FindPartners(&a, &b);
    OBJECT* followed = move.follow == 1 ? a : move.follow == 2 ? b : nullptr;
    float x = 0, y = 0, z = 0;
    const bool follows = followed && Ask<bool>(W().position, false, followed, &x, &y, &z);
    for (int i = 0; i < 3; ++i) {
        eye[i] = move.eyeStart[i] + (move.eyeEnd[i] - move.eyeStart[i]) / 100.0f * percent;
        target[i] =
            move.targetStart[i] + (move.targetEnd[i] - move.targetStart[i]) / 100.0f * percent;
    }
    // A followed partner overrides the interpolated target on each update, so the eye keeps to its
    // path while the aim tracks the walk.
    if (follows) {
        target[0] = x;
        target[1] = y + 8;
        target[2] = z;
    }
    Run(W().cameraLook, eye, target);
    // The next shot is chosen only when no fade is running. During a fade the old cue is still
    // current and complete, so without this test the fade would be restarted on each update and
    // never reach black.
    if (fadeState != 0 || percent < 100.0f)
        return;
    bool fade = false;
    if (const int next = NextCameraCue(cue, &fade)) {
        if (fade)
            StartFade(next);
        else
            SetCameraCue(next);
    }
}

void InterMarriageWeding::RunState(uint32_t now) {
    OBJECT *a = nullptr, *b = nullptr;
    const bool both = FindPartners(&a, &b);
    const int map = Map();
    const int own = PartnerNumber();
    const HallPoints& hp = Points(map);
    const bool west = map == 9201;
    const auto movingNow = [](OBJECT* who) { return who && Ask<bool>(W().moving, false, who); };
    // These states move or turn both characters, so a partner who has gone aborts the ceremony
    // here. State 1 instead waits for both to appear, and the question and closing states can go
    // on without them.
    if ((state == 2 || state == 3 || state == 4 || state == 7 || state == 11 || state == 12) &&
        !both) {
        MissingPartner(a);
        return;
    }
    switch (state) {
        case 1:
            if (step == 0) {
                // Until both characters are found the step is simply tried again on the next
                // update.
                if (!After(now, 1500) || !both)
                    return;
                SetCeremonyView(true);
                ShowNotice(
                    Format(MainText(3012), {TraceArg(first.c_str()), TraceArg(second.c_str())}),
                    14000);
                LogLine("Wedding: ceremony of %s and %s opened on map %d", first.c_str(),
                        second.c_str(), map);
                Run(W().closeInventory);
                // Only a partner's own client changes costume and options. The item depends on
                // partner and hall; 26900284, the second partner's in the West hall, is also the
                // one UpdateProp looks for.
                if (own)
                    Run(W().equipCostume,
                        own == 1 ? (west ? 16900300u : 16900298u) : (west ? 26900284u : 26900283u));
                Turn(a, 1, true);
                Turn(b, 2, true);
                Pose(true, true);
                if (own)
                    SaveOptions();
                PlayCeremonyMusic(west ? 1 : 0);
                SetCameraCue(PickCue(21, 1, 33));
                Next(now);
            } else {
                Pose(true, true);
            }
            return;
        case 2:
            if (step == 0) {
                Pose(true, true);
                if (After(now, 2000)) {
                    ShowNotice(MainText(3013), 5000);
                    Next(now);
                }
            } else if (step == 1 && After(now, 2000)) {
                // Only the first partner's client gives the walking order, since moveOwnTo acts on
                // the local character. All clients step on together and watch the movement.
                if (own == 1)
                    Run(W().moveOwnTo, hp.p[1][0], hp.p[1][1]);
                // The next wait lets the walk get under way, because step 3 takes standing still
                // to mean arrival. Map 9101 waits 10000 ms instead of 5000: its aisle is 307 units
                // long, against 135 on 9001 and 157 on 9201.
                Next(now);
            } else if (step == 2 && After(now, map == 9101 ? 10000 : 5000)) {
                ShowNotice(MainText(3014), 5000);
                Next(now);
            } else if (step == 3 && !movingNow(a)) {
                // The first partner turns from the altar to the entrance, from where the second
                // will come; state 3 turns it back once that walk is over.
                Turn(a, 1, false);
                Pose(true, false);
                Next(now);
            } else if (step == 4 && After(now, 2000)) {
                // One report, from the client of the partner who walked. The step after it does
                // nothing, so all clients hold here until the server's next answer.
                if (own == 1)
                    SendRequest(18, 0, 1, 0, 0, 0);
                Next(now);
            }
            return;
        case 3:
            if (step == 0 && After(now, 2000)) {
                ShowNotice(MainText(3015), 5000);
                Next(now);
            } else if (step == 1 && After(now, 2000)) {
                if (own == 2)
                    Run(W().moveOwnTo, hp.p[3][0], hp.p[3][1]);
                PlayCeremonyMusic(west ? 3 : 2);
                Next(now);
            } else if (step == 2 &&
                       After(now, map == 9101 ? 14000 : map == 9001 ? 6000 : 5000)) {
                ShowNotice(MainText(3016), map == 9101 ? 7000 : 5000);
                Next(now);
            } else if (step == 3 && !movingNow(b)) {
                Turn(a, 1, true);
                Pose(false, true);
                Next(now);
            } else if (step == 4 && After(now, 2000)) {
                if (own == 2)
                    SendRequest(18, 0, 2, 0, 0, 0);
                Next(now);
            }
            return;
        case 4:
            if (step == 0 && After(now, 2000)) {
                ShowNotice(MainText(3017), 5000);
                // The partners face each other: each is turned from its own x and z toward the
                // other's, indexes 0 and 2 of the position.
                float p1[3] = {}, p2[3] = {};
                Ask<bool>(W().position, false, a, &p1[0], &p1[1], &p1[2]);
                Ask<bool>(W().position, false, b, &p2[0], &p2[1], &p2[2]);
                Run(W().turn, a, p1[0], p1[2], p2[0], p2[2]);
                Run(W().turn, b, p2[0], p2[2], p1[0], p1[2]);
                Next(now);
            } else if (step == 1 && After(now, 2000)) {
                Run(W().coupleMotion, a, west);
                Run(W().coupleMotion, b, west);
                Next(now);
            } else if (step == 2 && After(now, 3000)) {
                // After the motion toward each other both turn to the altar again, which on 9101
                // is toward lower z.
                FaceZ(a, map == 9101 ? -30.0f : 30.0f);
                FaceZ(b, map == 9101 ? -30.0f : 30.0f);
                Next(now);
            } else if (step == 3 && After(now, 1500)) {
                ShowNotice(MainText(3018), 7000);
                Run(W().officiantMotion, 12);
                Next(now);
            } else if (step >= 4 && step <= 8 && After(now, 8000)) {
                // Five notices in a row, one for each step: step 4 shows text 3019, step 6 shows
                // 3021 and step 8 shows 3023. Each stays 7 of the 8 seconds, and after the last
                // the state waits for the server.
                ShowNotice(MainText(3019 + step - 4), 7000);
                Next(now);
            }
            return;
        case 5:
        case 6:
            if (step != 0)
                return;
            if (state == 5 && After(now, 1000)) {
                // The question opens only for the partner being asked; the others get the notice
                // naming that partner. Later steps do nothing, as the server's answer 77, 78 or 83
                // moves things on.
                if (own == 1)
                    ShowFrame(agree[0], true);
                ShowNotice(Format(MainText(3155), {TraceArg(first.c_str())}), 10000);
                Next(now);
            } else if (state == 6 && After(now, 3000)) {
                ShowNotice(Format(MainText(3156), {TraceArg(second.c_str())}), 10000);
                if (own == 2)
                    ShowFrame(agree[0], true);
                if (viewOn)
                    SetCameraCue(PickCue(29, 15, 43));
                Next(now);
            }
            return;
        case 7:
            if (!movingNow(a))
                Pose(true, false);
            else if (!movingNow(b))
                Pose(false, true);
            if (step == 0 && After(now, 5000)) {
                if (viewOn)
                    StartFade(PickCue(30, 16, 44));
                Next(now);
            } else if (step == 1 && After(now, 1000)) {
                ShowNotice(MainText(3024), 9000);
                Next(now);
            } else if (step == 2 && After(now, 9000)) {
                ShowNotice(MainText(3025), 7000);
                Next(now);
            } else if (step == 3 && After(now, 7000)) {
                Run(W().officiantMotion, 14);
                Next(now);
            }
            return;
        case 11:
            if (step == 0 && After(now, 1000)) {
                ShowNotice(MainText(3027), 5000);
                FaceZ(a, map == 9101 ? 30.0f : -30.0f);
                FaceZ(b, map == 9101 ? 30.0f : -30.0f);
                Next(now);
            } else if (step == 1 && After(now, 2000)) {
                Run(W().coupleMotion, a, west);
                Run(W().coupleMotion, b, west);
                Next(now);
            } else if (step >= 2 && After(now, 3000)) {
                // No step follows this one, so once the 3000 ms have passed it repeats on each
                // update until the server sends the walk out.
                if (!movingNow(a))
                    Pose(true, false);
                else if (!movingNow(b))
                    Pose(false, true);
            }
            return;
        case 12:
            if (step == 0 && After(now, 2000)) {
                if (viewOn) {
                    if (map == 9101)
                        SetCameraCue(18);
                    else
                        StartFade(map == 9201 ? 46 : 32);
                }
                // Each partner's client walks its own character back to its entrance point, row 0
                // for the first and row 2 for the second.
                if (own == 1)
                    Run(W().moveOwnTo, hp.p[0][0], hp.p[0][1]);
                else if (own == 2)
                    Run(W().moveOwnTo, hp.p[2][0], hp.p[2][1]);
                PlayCeremonyMusic(west ? 3 : 2);
                Next(now);
            } else if (step == 1 && After(now, 1000)) {
                ShowNotice(MainText(3028), 12000);
                Next(now);
            } else if (step >= 2) {
                if (!movingNow(a))
                    Pose(true, false);
                if (!movingNow(b))
                    Pose(false, true);
            }
            return;
        case 13:
        case 14:
            if (step == 0 && After(now, 3000)) {
                ShowNotice(Format(MainText(3140),
                                  {TraceArg(state == 13 ? first.c_str() : second.c_str())}),
                           5000);
                Next(now);
            } else if (step == 1 && After(now, 5000)) {
                ShowNotice(MainText(3147), 5000);
                Run(W().officiantMotion, 14);
                Next(now);
            } else if (step == 2) {
                // The closing runs on the update after the last notice. AfterNoticeLine adds its
                // line without clearing, so that notice stays readable. The names go last, and
                // step 3 has no effect because state 0 runs no steps.
                state = 0;
                SetCeremonyView(false);
                StartAfterNotices();
                AfterNoticeLine(5);
                RestoreOptions(true);
                if (b)
                    Run(W().clearProp, b);
                if (own == 1 && a)
                    Run(W().idle, a);
                else if (own == 2 && b)
                    Run(W().idle, b);
                first.clear();
                second.clear();
                step = 3;
            }
            return;
        default: return;
    }
}

void InterMarriageWeding::OnUpdate() {
    const uint32_t now = Now();
    if (!IsHallMap(Map())) {
        // -1 matches neither door position, so the first update after entering a hall always sends
        // the current one.
        hallDoor = -1;
        if (state != 0) {
            // Leaving the hall ends the ceremony here without a notice.
            HideAgreement();
            SetCeremonyView(false);
            RestoreOptions(true);
            state = 0;
            step = 0;
            first.clear();
            second.clear();
        }
        cue = 0;
        return;
    }
    // The door stands open while no ceremony runs. It moves only when that changes: each move
    // replays the event's camera for three seconds, which a move every frame would restart.
    if (const int door = state == 0 ? 1 : 0; door != hallDoor) {
        hallDoor = door;
        Run(W().hallEvent, door == 1);
    }
    if (afterNotices) {
        if (afterCount == 0 && now - afterStart > kAfterFirstMs) {
            AfterNoticeLine(1);
            afterCount = 1;
        } else if (afterCount == 1 && now - afterStart > kAfterSecondMs) {
            AddNotice(MainText(3034), 5000);
            afterNotices = 0;
        }
    }
    UpdateProp(state != 0);
    // The camera goes before the steps because a finished fade may change the state, which
    // RunState should then already see.
    if (viewOn)
        CameraStep(now);
    RunState(now);
}

// The West hall's second partner carries the hand prop while the ceremony runs, when it wears
// the ceremony costume and the local character wears the West costume of the second partner.
void InterMarriageWeding::UpdateProp(bool ceremony) {
    if (second.empty())
        return;
    OBJECT* b = Ask<OBJECT*>(W().findCharacter, nullptr, second);
    if (!b)
        return;
    // Outside a ceremony the prop is removed, so a leftover one does not stay on the character.
    if (!ceremony) {
        Run(W().clearProp, b);
        return;
    }
    if (Map() == 9201 && Ask<bool>(W().costumeLook, false, b) &&
        Ask<bool>(W().ownWears, false, 26900284u))
        Run(W().attachProp, b);
}

void InterMarriageWeding::OnButton(int id) {
    // Guests have no say, so a click counts only for a partner, and the number found here is sent
    // with the answer.
    const int number = PartnerNumber();
    if (number == 0)
        return;
    switch (id) {
        case 0:
            ShowFrame(agree[0], false);
            SendRequest(20, 0, number, 1, 0, 0);
            break;
        case 1:
            // A first no sends nothing; it opens the second question. There, yes sends 1 just as
            // id 0 does, and only a second no, id 3, sends 0.
            ShowFrame(agree[0], false);
            ShowFrame(agree[1], true);
            stepTime = Now();
            break;
        case 2:
            ShowFrame(agree[1], false);
            SendRequest(20, 0, number, 1, 0, 0);
            break;
        case 3:
            ShowFrame(agree[1], false);
            SendRequest(20, 0, number, 0, 0, 0);
            break;
        default: break;
    }
}

void InterMarriageWeding::Draw() {
    if (!IsHallMap(Map()) || !viewOn)
        return;
    int w = UiShell().ScreenWidth(), h = UiShell().ScreenHeight();
    if (W().screenSize)
        W().screenSize(&w, &h);
    // The picture stays through state 10 so that it is still there while the screen darkens. It
    // ends 80 pixels above the chat box; with no chat box position known, the screen height is
    // taken, so 768 gives 688.
    if (state == 9 || state == 10) {
        const int top = Ask<int>(W().chatBoxTop, h);
        Run(W().drawOverlay, 0, 0, 0, w, top - 80, 255);
    }
    // Drawn after the picture so that the black covers it as well.
    if (fadeState != 0)
        Run(W().drawOverlay, 1, 0, 0, w, h, static_cast<int>(alpha));
}

intptr_t InterMarriageWeding::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case ObjectMessageKind::kDraw: Draw(); return 1;
        case ObjectMessageKind::kUpdate: OnUpdate(); return 1;
        case ObjectMessageKind::kServerPacket: {
            CouplePacket p;
            // Only a packet with extra 0 that ReadPacket accepts as a couple answer gets through;
            // others are dropped without touching the ceremony.
            if (extra == 0 && ReadPacket(param, CoupleOpcode::kAnswer, &p))
                OnCoupleAnswer(p);
            return 1;
        }
        case UiMessageKind::kClick: OnButton(static_cast<int>(param)); return 1;
        case ObjectMessageKind::kScreenSizeChanged: {
            int w = 0, h = 0;
            UiShell().ImageFileSize(kAgreeBack[0], &w, &h);
            // A frame whose creation failed is null and is skipped.
            for (InterWindow* f : agree)
                if (f) {
                    f->x = (UiShell().ScreenWidth() - w) / 2;
                    f->y = (UiShell().ScreenHeight() - h) / 2 - 100;
                }
            return 1;
        }
        default: return 1;
    }
}
