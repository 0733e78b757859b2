/*
 * Extends CharacterWorld with recorders. SetUp installs the clock, connects the socket over a fake
 * transport and fills PinokioAround with lambdas that write into the fixture's members, where a
 * test looks for the outcome. For requests, Sent cuts the transport's raw bytes into packets,
 * SentWithOpcode filters them, and At reads a field at a given offset. Clock, connection, player
 * and links are global and refer to this fixture, so TearDown resets them before the base class
 * takes its world down.
 */
#pragma once
// The character world of the overlay, strip and emote tests: a manual clock, a game connection
// whose sent requests can be read back, the local player and the links of the overlays
// recorded.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CharacterTestEnv.h"
#include "character/PinokioAround.h"
#include "core/Texture.h"
#include "fakes/LogCapture.h"
#include "fakes/NetFakeSocket.h"
#include "framework/FrameClock.h"
#include "framework/ObjectMessage.h"
#include "net/CLSock.h"
#include "platform/base/Clock.h"

namespace chartest {

// Copies the bytes, so the offset need not be aligned for T. The caller must make sure that at +
// sizeof(T) lies within the packet.
template <typename T>
T At(const std::vector<uint8_t>& p, size_t at) {
    T v;
    std::memcpy(&v, p.data() + at, sizeof v);
    return v;
}

struct AroundWorld : CharacterWorld {
    fakes::LogCapture log;
    // Declared before sock, so it is constructed first and destroyed after it.
    fakes::ScopedFakeTransport transport;
    CLSock sock;
    platform::base::ManualClock clock{100000};
    rozu::cTexture icon;  // what the interface's mini icons are here
    std::vector<std::string> sounds, music;
    std::vector<int> buttons;
    std::vector<std::pair<int32_t, int32_t>> partyDamage;
    std::vector<int32_t> effects;
    int musicStops = 0;

    void SetUp() override {
        CharacterWorld::SetUp();
        platform::base::SetClockSource(&clock);
        // A failure here leaves SetUp at once and gtest skips the test body; TearDown still runs.
        ASSERT_TRUE(sock.Connect("127.0.0.1", 1));
        SetGameConnection(&sock);
        PinokioShared() = PinokioSharedState{};
        PinokioAroundLinks& a = PinokioAround();
        // This link and loadPicture both return the address of the one icon, whatever they are
        // asked for.
        a.debuffIcon = [this](int) { return &icon; };
        a.loadPicture = [this](const char*) { return &icon; };
        a.knowsSkill = [](int32_t skill) { return skill == 501201; };
        a.playSound = [this](const char* path, const float*) { sounds.emplace_back(path); };
        a.playMusic = [this](const char* path) { music.emplace_back(path); };
        a.stopMusic = [this] { ++musicStops; };
        a.musicPlayerButton = [this](int b) { buttons.push_back(b); };
        a.partyGaugeDamage = [this](int32_t id, int32_t d) { partyDamage.emplace_back(id, d); };
        a.createEffect = [this](Pinokio&, int32_t id, int, int) { effects.push_back(id); };
    }
    void TearDown() override {
        PinokioAround() = PinokioAroundLinks{};
        SetLocalPlayer(nullptr);
        SetGameConnection(nullptr);
        platform::base::SetClockSource(nullptr);
        PinokioShared() = PinokioSharedState{};
        CharacterWorld::TearDown();
    }
    // The id becomes the own one before the object is made, so it already counts as own while Make
    // runs.
    Pinokio* MakeLocal(int32_t id) {
        SetOwnObjectId(id);
        Pinokio* p = Make(id, RecordBuilder("hero", 1, 1));
        p->SetName("hero");
        SetLocalPlayer(p);
        return p;
    }
    Pinokio* MakeOther(int32_t id) { return Make(id, RecordBuilder("other", 1, 1)); }
    // A frame is a 4-byte header with the body length in its bytes 2 and 3, the body, and 2
    // trailing bytes. Only bodies are returned. With a length of 6 the body is bytes 4 to 9 and
    // the next frame starts at 12.
    std::vector<std::vector<uint8_t>> Sent() {
        std::vector<std::vector<uint8_t>> out;
        const std::vector<uint8_t>& w = transport.wire().sent;
        for (size_t at = 0; at + 4 <= w.size();) {
            uint16_t len;
            std::memcpy(&len, w.data() + at + 2, 2);
            // A body that is not yet complete ends the walk; the packets before it are still
            // returned.
            if (at + 4 + len > w.size())
                break;
            out.emplace_back(w.begin() + static_cast<std::ptrdiff_t>(at + 4),
                             w.begin() + static_cast<std::ptrdiff_t>(at + 4 + len));
            at += 4u + len + 2u;
        }
        return out;
    }
    // The opcode sits at offset 2 of the body. Bodies shorter than 6 bytes are passed over, which
    // also keeps the read in bounds.
    std::vector<std::vector<uint8_t>> SentWithOpcode(uint16_t opcode) {
        std::vector<std::vector<uint8_t>> out;
        for (auto& p : Sent())
            if (p.size() >= 6 && At<uint16_t>(p, 2) == opcode)
                out.push_back(p);
        return out;
    }
    bool Logged(const std::string& text) {
        for (const std::string& l : log.Lines())
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    }
};

}  // namespace chartest
