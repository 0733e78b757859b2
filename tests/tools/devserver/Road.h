// The login road and the game login, as the client walks them, for the server tests.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "TestClient.h"

namespace devserver_test {

inline Bytes LoginBody(const std::string& account, const std::string& digest) {
    return Wire().text(account).text(digest).u32(0).u32(0).u32(0).u32(0).b;
}

// Login, second password (checked, or registered when the account has none), server list and
// connection info. Returns the game port the login server names, 0 when a step failed.
inline int LoginRoad(Harness& h, TestClient& login, const std::string& account,
                     const std::string& second = "123456") {
    login.SendSession(0x8050, LoginBody(account, kTestDigest));
    Packet r = h.Session(login);
    if (r.opcode != 0x8001 || Le16(r.bytes, 4) != 0)
        return 0;
    login.SendSession(0x804C, Wire().u8(2).b);
    r = h.Session(login);
    if (r.opcode != 0x804D)
        return 0;
    if (Le16(r.bytes, 4) == 1) {
        login.SendSession(0x8048, Wire().text(second).b);
        r = h.Session(login);
        if (r.opcode != 0x8049 || Le16(r.bytes, 4) != 1)
            return 0;
    } else {
        login.SendSession(0x804A, Wire().text(account).text("123456").b);
        r = h.Session(login);
        if (r.opcode != 0x804B || Le16(r.bytes, 4) != 1)
            return 0;
        login.SendSession(0x8046, Wire().text(second).b);
        r = h.Session(login);
        if (r.opcode != 0x8047 || Le16(r.bytes, 4) != 1)
            return 0;
    }
    login.SendSession(0x8016, {});
    r = h.Session(login);
    if (r.opcode != 0x8017)
        return 0;
    login.SendSession(0x800C, Wire().u32(1).u32(1).u8(227).text("AABBCCDDEEFF").b);
    r = h.Session(login);
    if (r.opcode != 0x8064)
        return 0;
    TextReader t{r.bytes, 4};
    if (t.text() != "127.0.0.1")
        return 0;
    return t.u16();
}

// Opcode 1 as the client builds it: 100 bytes, no password.
inline Bytes GameLoginPayload(const std::string& account) {
    return Wire()
        .fixed(account, 31)
        .fixed("227", 16)
        .zeros(17)
        .u16(227)
        .u16(1)
        .fixed("127.0.0.1", 16)
        .fixed("AABBCCDDEEFF", 12)
        .zeros(4)
        .b;
}

// Passes the login server and logs in to the game server; returns the own id (0 on failure).
inline uint16_t EnterGameServer(Harness& h, TestClient& game, const std::string& account,
                                const std::string& second = "123456") {
    TestClient login(h.server().login_port());
    h.Watch(login);
    int port = LoginRoad(h, login, account, second);
    h.Unwatch(login);
    if (port != h.server().game_port())
        return 0;
    game.SendGame(1, GameLoginPayload(account));
    Packet r = h.Game(game);
    if (r.opcode != 2 || Le32(r.bytes, 6) != 0)
        return 0;
    return r.id;
}

// Opcode 20 as the creation window builds it.
inline Bytes CreatePayload(const std::string& name, uint8_t cls = 1, uint16_t colour = 2,
                           uint8_t kind = 1) {
    return Wire().fixed(name, 15).u8(0).u8(cls).u8(1).u16(colour).u8(1).u8(1).u8(kind).u32(0).b;
}

// Logs in as TEST, creates the character "Alpha" and enters the world with it, the entry's
// packets checked up to the NPC list (114); the caller stops on a fatal failure here.
inline void EnterWorldAsAlpha(Harness& h, TestClient& a) {
    ASSERT_NE(EnterGameServer(h, a, "TEST"), 0);
    a.SendGame(20, CreatePayload("Alpha"));
    h.Game(a);
    a.SendGame(5, Wire().u8(0).zeros(3).b, 0, 1);
    for (uint16_t opcode : {214, 100, 160, 105, 106, 107, 108, 126, 6, 103, 114})
        ASSERT_EQ(h.Game(a).opcode, opcode);
}

// The own records the server sends after the world entry's 100: 160, then 105 to 108 and the
// job grade 126.
inline void ExpectOwnRecords(Harness& h, TestClient& c) {
    for (uint16_t opcode : {160, 105, 106, 107, 108, 126})
        EXPECT_EQ(h.Game(c).opcode, opcode);
}

// Whether the server's log holds a line with the text.
inline bool Logged(const Harness& h, const std::string& text) {
    for (const std::string& line : h.log())
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

// The next packet of the opcode the client receives, passing over up to 40 others.
inline Packet Next(Harness& h, TestClient& c, uint16_t opcode) {
    for (int i = 0; i < 40; ++i) {
        Packet p = h.Game(c);
        if (p.opcode == opcode)
            return p;
    }
    ADD_FAILURE() << "no " << opcode;
    return {};
}

#ifdef DEVSERVER_DOC
// The scenario lines (indented by four) that docs/devserver.md gives under a heading, up to the
// next line that starts with `end` (any heading, or only one of a higher level). Only the server
// tests are given the document's path.
inline std::string DocumentScenario(const std::string& heading, const std::string& end = "#") {
    std::ifstream doc(DEVSERVER_DOC);
    EXPECT_TRUE(doc.good()) << DEVSERVER_DOC;
    std::string line, script;
    bool inSection = false;
    while (std::getline(doc, line)) {
        if (line.rfind(heading, 0) == 0)
            inSection = true;
        else if (line.rfind(end, 0) == 0)
            inSection = false;
        else if (inSection && line.rfind("    ", 0) == 0)
            script += line.substr(4) + "\n";
    }
    return script;
}
#endif

}  // namespace devserver_test
