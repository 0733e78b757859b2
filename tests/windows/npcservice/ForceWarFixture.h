/*
 * Runs an InterNPCWarEx against a scripted cut-in scene and recording links, so banners, marks and
 * fighter motions can be checked without drawing. The constructor sets pictures, texts and links
 * first, then builds the manager and the window and clears what that produced. Msg and Member
 * compose packets and pass them through Packet to the window's OnMessage. Results are read back
 * from events, the scene's log, the notice lines and the boards.
 */
#pragma once
// The force-war window over a built interface manager: a cut-in scene of two fighters whose
// motions end after a set number of frames, the window's links recorded, and writers of the
// war's messages and member records.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "framework/MsgTable.h"
#include "ui/ButtonClass.h"
#include "ui/InterTimer.h"
#include "ui/InterWindow.h"
#include "ui/ScoreBox.h"
#include "ui/TextBox.h"
#include "ui/controls/Board.h"
#include "windows/manager/ManagerFixture.h"
#include "windows/npcservice/InterNPCWarEx.h"
#include "windows/npcservice/InterWar.h"

namespace wartest {

using fakes::PacketWriter;

// Two fighters whose motions end after a set number of frames; a strike reaches its hit time
// on its third frame.
class FakeScene : public WarCutInScene {
public:
    struct F {
        int npc = 0, motion = 0, frames = 0;
        float z = 0;
    } f[2];
    std::vector<std::string> log;
    float hitTime = 0.3f;
    int motionFrames = 5;
    // Stays -1 until the first Draw; after that it and drawnScale hold the values of the latest
    // Draw.
    int drawnStriker = -1;
    float drawnScale = 0;
    void CreateFighter(int i, int npc, float, float, float z) override {
        f[i].npc = npc;
        f[i].z = z;
        log.push_back("fighter " + std::to_string(i) + " " + std::to_string(npc));
    }
    // Restarting the frame count also restarts Advance and PlayTime, which both work from it.
    void PlayMotion(int i, int, int motion) override {
        f[i].motion = motion;
        f[i].frames = 0;
        log.push_back("motion " + std::to_string(i) + " " + std::to_string(motion));
    }
    // Counts the frame before comparing. With motionFrames at 5, calls one to four return 0, and
    // the fifth and later ones return 0xFFFF until PlayMotion starts the count again.
    int Advance(int i) override { return ++f[i].frames >= motionFrames ? 0xFFFF : 0; }
    // Motion 28 is the one with a hit time; any other motion reports 0.
    float HitTime(int i) override { return f[i].motion == 28 ? hitTime : 0.0f; }
    // Each frame counts as 0.1 seconds, so the third one gives 0.3 and meets the default hitTime.
    float PlayTime(int i) override { return 0.1f * static_cast<float>(f[i].frames); }
    void AdvanceEffect(int, float) override {}
    void Draw(const int (&)[4], float, float, int, int striker, int, float scale) override {
        drawnStriker = striker;
        drawnScale = scale;
    }
};

class ForceWar : public fakes::ManagerFixture {
public:
    FakeScene scene;
    int serverKind = 3;
    std::vector<std::string> events;
    // quads is a balance, raised on making and lowered on release, so 0 after use means each quad
    // was given back. quadDraws just grows.
    int quads = 0, quadDraws = 0;
    std::unique_ptr<InterNPCWarEx> war;

    ForceWar() {
        map = 801;
        shell.screenW = 1024;
        shell.screenH = 768;
        for (const char* p : kScoreDigitPictures)
            shell.AddImage(p, 20, 30);
        shell.AddImage("..\\datas\\interface\\DATA\\group_war_choise_list_box.bmp", 240, 130);
        shell.AddImage("..\\datas\\interface\\DATA\\force_war_2nd_join_box.bmp", 240, 130);
        shell.AddImage("..\\datas\\interface\\DATA\\group_war_point_condition.bmp", 670, 330);
        for (const char* p :
             {"..\\datas\\interface\\DATA\\group_war_jung_gage.bmp",
              "..\\datas\\interface\\DATA\\group_war_sa_gage.bmp",
              "..\\datas\\interface\\DATA\\group_war_user_gage_box.bmp",
              "..\\datas\\interface\\DATA\\group_war_add_admission_button.bmp",
              "..\\datas\\interface\\DATA\\group_war_add_admission_button_click.bmp",
              "..\\datas\\interface\\DATA\\group_war_escape_button.bmp",
              "..\\datas\\interface\\DATA\\group_war_killnpc_background.bmp",
              "..\\datas\\interface\\DATA\\group_war_killnpc_sa_captain.bmp",
              "..\\datas\\interface\\DATA\\group_war_killnpc_sa_sub.bmp"})
            shell.AddImage(p, 64, 16);
        SetText(3637, "%s joins: %s");
        SetText(532, "Jung");
        SetText(533, "Sa");
        SetText(700, "%d of %d towers");
        SetText(701, "%s fell");
        SetText(3659, "<3659>");
        ForceWarLinks& f = ForceWarWindow();
        f.serverKind = [this] { return serverKind; };
        f.targetObject = [this](int id) { events.push_back("target " + std::to_string(id)); };
        f.markPlayer = [this](int id, bool on) {
            events.push_back("mark " + std::to_string(id) + (on ? " on" : " off"));
        };
        f.hideWindowsForBanner = [this] { events.push_back("hide windows"); };
        // Reports success each time, so tests on this link do not exercise a failed creation.
        f.makeFilterQuad = [this] {
            ++quads;
            return true;
        };
        f.releaseFilterQuad = [this] { --quads; };
        f.drawFilterQuad = [this] { ++quadDraws; };
        // The link gets a bare pointer to a fixture member, which the fixture goes on owning.
        f.scene = &scene;
        Build();
        // Needs the manager that Build has just made, so the two cannot be swapped.
        war = std::make_unique<InterNPCWarEx>(manager.get());
        sent.clear();
        lines.clear();
    }
    // The window is destroyed while its links still work; then the links drop their captured this
    // and the scene pointer before the members go.
    ~ForceWar() override {
        war.reset();
        ForceWarWindow() = ForceWarLinks{};
    }
    // A length of -1 reports the true size. Another value changes just the reported length and
    // leaves the buffer whole, so a test can pose a message cut short.
    void Packet(std::vector<uint8_t> bytes, int length = -1, intptr_t extra = 1) {
        const ReceivedPacketScope scope(length < 0 ? static_cast<int>(bytes.size()) : length);
        war->OnMessage(1006, reinterpret_cast<intptr_t>(bytes.data()), extra);
    }
    // The six words fill offsets 14 to 37, so a body of 32 bytes after the six-byte header is
    // needed to hold them all. The value at 10 is fixed at 77, and 12 and 13 are not written.
    void Msg(int sub, int type, uint32_t a, uint32_t b, uint32_t c = 0, uint32_t d = 0,
             uint32_t e = 0, uint32_t f = 0, int size = kForceWarMessageSize) {
        PacketWriter w(0, ForceWarOpcode::kMessage, 6 + size);
        w.U16(6, static_cast<uint16_t>(sub)).U16(8, static_cast<uint16_t>(type)).U16(10, 77);
        w.U32(14, a).U32(18, b).U32(22, c).U32(26, d).U32(30, e).U32(34, f);
        Packet(w.Bytes());
    }
    // Offsets are relative to at, so records can be placed anywhere in a packet. The name starts
    // at 5 and the byte at 20 is written after it, which leaves the name 15 bytes.
    static void Record(PacketWriter& w, int at, uint32_t id, int side, const char* name, int key) {
        w.U32(at, id).U8(at + 4, static_cast<uint8_t>(side)).Text(at + 5, name);
        w.U8(at + 20, 3).U16(at + 26, static_cast<uint16_t>(key));
    }
    void Member(uint32_t id, int side, const char* name, int key) {
        PacketWriter w(0, ForceWarOpcode::kMember, 6 + 32);
        Record(w, 6, id, side, name, key);
        Packet(w.Bytes());
    }
    std::string Line(int i) const { return war->noticeLines[i]->GetText(); }
    // Keeps the board's row order, so a test can check the sorting as well as the contents.
    std::vector<std::string> Column(int side, int column) {
        std::vector<std::string> out;
        Board* b = war->boards[side];
        for (int i = 0; i < b->Count(); ++i)
            out.emplace_back(b->Row(i)->Text(column));
        return out;
    }
};

}  // namespace wartest
