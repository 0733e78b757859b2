/*
 * Lets a ceremony run without a world, a camera or sound. The constructor points the global
 * marriage links at members of the fixture, so that what the windows ask for is answered from
 * plain fields and what they do is appended to vectors. A test puts characters into the actor map,
 * sends a server answer, advances the clock by frames and then reads those vectors together with
 * the windows' own fields. The links hold pointers to the fixture, so they are emptied when it is
 * destroyed.
 */
#pragma once
// The marriage windows over a built interface manager: the couple window and its marriage
// sub-windows, the own couple record with Suri, fake characters found by name, and recorders of
// the ceremony's notices, options, music, camera, overlays and costumes; writers of the couple
// answers to every marriage window.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ui/EditBox.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "windows/social/couple/InterCouple.h"
#include "windows/social/couple/MarriageWindows.h"
#include "windows/manager/ManagerFixture.h"

namespace marriagetest {

using fakes::PacketWriter;
using S = InterfaceWindowSlot;

// A character the ceremony can find, by name.
struct FakeActor : OBJECT {
    // The link lambdas cast OBJECT pointers back to this type, which holds because the find link
    // hands out nothing but entries of the actor map.
    FakeActor() : OBJECT(true) {}
    float pos[3] = {0, 0, 0};
    bool moving = false;
    std::vector<std::string> motions;
};

// Fields that a link reads, such as the options or the typed text, can be changed in mid-test and
// take effect at the next call. The recorders grow until a test clears them.
class MarriageTest : public fakes::ManagerFixture {
public:
    // A character is in sight while its name has an entry here, and erasing the entry takes it out
    // of sight. Map nodes stay put, so pointers to the others remain valid.
    std::map<std::string, FakeActor> actors;
    std::vector<std::pair<std::string, int>> notices;
    int clears = 0;
    std::vector<int> layouts;
    // Both options start at values that the ceremony overwrites (7 becomes 0, 9 becomes 1), so a
    // missing restore is visible.
    uint8_t byte60 = 7;
    uint16_t word58 = 9;
    int optionSends = 0;
    std::vector<std::string> music;
    int stops = 0;
    std::vector<std::vector<float>> looks;  // eye, target
    int cameraBacks = 0;
    struct Overlay {
        int which, y1, alpha;
    };
    std::vector<Overlay> overlays;
    std::vector<uint32_t> costumes;
    std::string ime;

    // Links and texts are set before Build, so they are ready for whatever the windows ask while
    // being created. The own name, the map and the couple record come after it.
    MarriageTest() {
        for (const char* image : {"..\\datas\\interface\\DATA\\marriageAdmission.bmp",
                                  "..\\datas\\interface\\DATA\\MarriageRing.bmp",
                                  "..\\datas\\interface\\DATA\\MarriageAgreeBack1.bmp",
                                  "..\\datas\\interface\\DATA\\MarriageAgreeBack2.bmp",
                                  "..\\datas\\interface\\DATA\\COUPLE_WINDOW_STATUS.bmp"})
            shell.AddImage(image, 256, 450);
        windows.Ops(S::kInterCouple).build = [](IFManager& m, WindowPositions&) -> OBJECT* {
            return new InterCouple(&m);
        };
        windows.Apply();
        MarriageLinks& l = MarriageWorld();
        l.clearNotices = [this] { ++clears; };
        l.addNotice = [this](const std::string& t, int ms) { notices.emplace_back(t, ms); };
        l.setCeremonyLayout = [this](int v) { layouts.push_back(v); };
        l.chatBoxTop = [] { return 900; };
        l.screenSize = [](int* w, int* h) { *w = 1280, *h = 1024; };
        l.optionByte60 = [this] { return byte60; };
        l.optionWord58 = [this] { return word58; };
        // Writes the same fields the two getters read, so that saving, changing and restoring the
        // options can be followed as a round trip.
        l.setOptions = [this](uint8_t b, uint16_t w) { byte60 = b, word58 = w; };
        l.sendGameOptions = [this] { ++optionSends; };
        l.musicVolume = [] { return 50; };
        l.stopMusic = [this] { ++stops; };
        l.playMusic = [this](const std::string& p, int) { music.push_back(p); };
        l.installRoot = [] { return std::string("C:\\game"); };
        l.findCharacter = [this](const std::string& n) -> OBJECT* {
            auto it = actors.find(n);
            return it == actors.end() ? nullptr : &it->second;
        };
        l.position = [](OBJECT* o, float* x, float* y, float* z) {
            auto* a = static_cast<FakeActor*>(o);
            *x = a->pos[0], *y = a->pos[1], *z = a->pos[2];
            return true;
        };
        l.pose = [](OBJECT* o, bool) { static_cast<FakeActor*>(o)->motions.push_back("pose"); };
        l.moving = [](OBJECT* o) { return static_cast<FakeActor*>(o)->moving; };
        l.cameraToPlayer = [this] { ++cameraBacks; };
        // The floats are copied because the arrays belong to the caller. In a recorded entry 0 to
        // 2 are the eye and 3 to 5 the target, so index 4 is the target's height.
        l.cameraLook = [this](const float e[3], const float t[3]) {
            looks.push_back({e[0], e[1], e[2], t[0], t[1], t[2]});
        };
        l.drawOverlay = [this](int w, int, int, int, int y1, int a) {
            overlays.push_back({w, y1, a});
        };
        l.equipCostume = [this](uint32_t item) { costumes.push_back(item); };
        l.imeText = [this] { return ime; };
        // Each text is its own number in brackets, so a composed label shows which texts it was
        // made of: "[3049]2[682]" is text 3049, the number 2 and text 682.
        for (int n : {260, 682, 3006, 3013, 3026, 3029, 3033, 3034, 3047, 3048, 3049, 3059,
                      3106, 3107, 3108, 3111, 3113, 3120, 3126, 3147, 3159, 3160, 3163, 3164,
                      3177, 3182})
            SetText(n, ("[" + std::to_string(n) + "]").c_str());
        SetText(3012, "%s weds %s");
        SetText(3032, "in %d min");
        SetText(3140, "%s left");
        Build();
        std::strcpy(OwnCharacterInfo().name, "Hero");
        map = 9001;
        Record("Suri");
        // A global that the windows change, so it is cleared both before and after a test.
        MovementLock = 0;
    }
    // The windows go first, while their links can still be called; then the links that capture
    // this fixture are dropped.
    ~MarriageTest() override {
        manager.reset();
        MarriageWorld() = MarriageLinks{};
        MovementLock = 0;
    }

    InterCouple& Couple() { return *manager->WindowAs<InterCouple>(S::kInterCouple); }
    InterMarriageAdmission& Admission() { return *Couple().GetAdmission(); }
    InterMarriageWeding& Wedding() { return *Couple().GetWedding(); }
    InterMarriageRing& Ring() { return *Couple().GetRing(); }

    // The same packet reaches the couple window and its sub-windows, so a window has to pass over
    // codes that are not its own.
    void ToAll(PacketWriter& p) {
        const ReceivedPacketScope scope(static_cast<int>(p.Bytes().size()));
        const auto a = reinterpret_cast<intptr_t>(p.Bytes().data());
        for (OBJECT* w : std::initializer_list<OBJECT*>{&Couple(), Couple().GetCoupleStatus(),
                                                        &Admission(), &Wedding(), &Ring()})
            w->OnMessage(1006, a, 0);
    }
    void Record(const char* partner, bool married = false) {
        PacketWriter p(0, CoupleOpcode::kRecord, 6 + 128);
        p.U32(6, 2).Text(26, partner).U8(70, married ? 1 : 0);
        ToAll(p);
    }
    // Writes the code at byte 6, the names at 14 and 29 and three arguments at 46, 50 and 54. What
    // the arguments mean depends on the code: for 38 they are hall, kind and seconds.
    void Answer(int code, int a1 = 0, int a2 = 0, int a3 = 0, const char* first = "Hero",
                const char* second = "Suri", int length = 74) {
        PacketWriter p(0, CoupleOpcode::kAnswer, length);
        p.U32(6, static_cast<uint32_t>(code)).Text(14, first).Text(29, second);
        // The arguments end at byte 58, so a shorter packet has no room for them and goes without.
        if (length >= 58)
            p.U32(46, static_cast<uint32_t>(a1)).U32(50, static_cast<uint32_t>(a2)).U32(
                54, static_cast<uint32_t>(a3));
        ToAll(p);
    }
    CouplePacket Sent(size_t i) const {
        EXPECT_LT(i, sent.size());
        return CouplePacket::FromPayload(sent[i].data() + 6);
    }
    // Time moves first and then one update runs, in the wedding window alone. A single large step
    // is therefore one update, and changes that need two updates need two calls.
    void Frame(uint32_t advance = 0) {
        clock.Advance(advance);
        Wedding().OnMessage(8, 0, 0);
    }
    bool Shown(int label) {
        return Couple().GetAdmission()->labels[label]->visible != 0;
    }
    // The ceremony started with both partners in sight, and the view on.
    void Open74(const char* first = "Hero", const char* second = "Suri") {
        // Indexing the map is enough to create an actor. The 1501 ms then carry the opening past
        // its delay, and with both in sight step 1 begins.
        actors["Hero"];
        actors["Suri"];
        Answer(74, 0, 0, 0, first, second);
        Frame(1501);
        ASSERT_EQ(Wedding().step, 1);
    }
};

}  // namespace marriagetest
