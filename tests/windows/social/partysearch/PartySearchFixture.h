/*
 * Tests here write a region script, build server messages with Result, Notice or Relay, hand them
 * to Packet and read the outcome back from the board's list, its chats or the packets it sent. The
 * board is made at the first call of Board(), so script text, texts and world links set before
 * that call are in place when its constructor runs. Packets carry a six byte header, and the
 * message's own fields start at offset 6. The fixture replaces process-wide state (working folder,
 * install root, search links, Lua data, party state), which its teardown restores or resets.
 */
#pragma once
// The party search board over a built interface manager, in a scratch install folder (the
// region script is written there by RegionScript), with a manual application clock, the
// requests it sends and writers of the board's server packets.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/Startup.h"
#include "framework/ScriptState.h"
#include "ui/EditBox.h"
#include "ui/InterWindow.h"
#include "ui/controls/Board.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/ManagerFixture.h"
#include "windows/social/PartyFixture.h"
#include "windows/social/partysearch/InterPartySearch.h"
#include "windows/social/partysearch/InterPartySearchChat.h"
#include "windows/social/InterParty.h"

namespace partysearchtest {

using fakes::PacketWriter;

// One row of a search result. Result narrows the values to their wire widths: leader to 16 bits,
// level and members to 8, guild and region to 32.
struct OpenParty {
    int leader;
    const char* name;
    int level;
    int members = 3;
    int region = 0;
    int guild = 0;
};

// A region script: the records (name text, suffix text, code) and IsSearchOK's rule.
inline std::string RegionScript(const std::vector<std::array<int, 3>>& regions,
                                const std::string& rule = "return code == -1 or code == value") {
    // Each record becomes one Lua call: {10, 20, 3} gives "AddRegionData(10, 20, 3)". The rule
    // goes in verbatim as the function body, so it must be a whole statement with its own return.
    // Under the default rule, code -1 accepts any value.
    std::string s = "function UpdateRegionData()\n  ClearRegionData()\n";
    for (const auto& r : regions)
        s += "  AddRegionData(" + std::to_string(r[0]) + ", " + std::to_string(r[1]) + ", " +
             std::to_string(r[2]) + ")\n";
    s += "end\nfunction IsSearchOK(code, value)\n  " + rule + "\nend\n";
    return s;
}

// The folder member is declared first, so it exists before the constructor body runs and outlives
// the board. The base class is built before the folder switch and torn down after it is undone.
class BoardFixture : public fakes::PartyFixture {
public:
    // The install root with its client folder as the working folder ("..\\datas" resolves).
    struct Folder {
        Folder() {
            // The process id keeps test processes that run side by side out of each other's
            // folder. Fixtures in one process share the path, one after the other.
            root = std::filesystem::temp_directory_path() /
                   ("party_search_test_" + std::to_string(::getpid()));
            std::filesystem::create_directories(root / "client");
            previous = std::filesystem::current_path();
            std::filesystem::current_path(root / "client");
            // The old root is copied out first, because the next line overwrites that same buffer.
            previousRoot = InstallRoot();
            std::strcpy(InstallRoot(), root.string().c_str());
        }
        ~Folder() {
            // The working folder must move away before the removal, since Windows refuses to
            // delete a process's current folder.
            std::filesystem::current_path(previous);
            std::strcpy(InstallRoot(), previousRoot.c_str());
            // With an error code, remove_all reports a failure there instead of throwing out of a
            // destructor.
            std::error_code ec;
            std::filesystem::remove_all(root, ec);
        }
        void Write(const std::string& relative, const std::string& bytes) const {
            const std::filesystem::path p = root / relative;
            // An ofstream does not create folders, so the parents have to exist first. Binary mode
            // keeps line ends exactly as given.
            std::filesystem::create_directories(p.parent_path());
            std::ofstream(p, std::ios::binary) << bytes;
        }
        std::filesystem::path root, previous;
        std::string previousRoot;
    } folder;
    // The board's clock. A test moves time by assigning here, as the link reads the member at each
    // call.
    double now = 100.0;
    // Taken before the constructor body replaces the clock link. The destructor puts it back, so
    // no link is left holding a pointer to a dead fixture.
    PartySearchLinkSet savedLinks = PartySearchLinks();
    std::unique_ptr<InterPartySearch> board;

    BoardFixture() {
        TRLuaData::ResetForTests();
        for (const char* image : {kPartySearchMainImage, kPartySearchIconImage,
                                  kPartySearchButtonImage, kPartySearchNextImage,
                                  kPartySearchPrevImage, kPartySearchCheckImage,
                                  kPartySearchLeaderImage, kPartySearchUserImage,
                                  kPartySearchInviteImage, kPartySearchCloseImage})
            shell.AddImage(image, 257, 450);
        PartySearchLinks().now = [this] { return now; };
        // The party window answers the manager's invitation state as its install has it.
        windows.Ops(InterfaceWindowSlot::kInterParty).query = [](OBJECT*, InterfaceQuery q,
                                                                 intptr_t) -> intptr_t {
            // Both answers follow the live party state, so a join or leave during a test shows at
            // the next query. Outside a party the member mask is 0, whatever slots are still
            // marked.
            if (q == InterfaceQuery::kPartyMembers)
                return PartyState().inParty ? PartyPresentMask() : 0;
            if (q == InterfaceQuery::kPartyLeaderId)
                return PartyState().leaderId;
            return 0;
        };
        windows.Apply();
        InterfaceWorld().isMapSet4001 = [](int m) {
            return m == 4001 || m == 7001 || m == 7101 || m == 7201 || m == 8001;
        };
        // Reads the fixture's map at call time, so a test can change maps after the board is
        // built.
        InterfaceWorld().mapMode = [this] { return map == 8001 ? 1 : 0; };
        std::strcpy(OwnCharacterInfo().name, "Own");
        OwnCharacterInfo().level = 50;
        SetText(2810, "%d/8");
        SetText(2895, "Hello^Be kind");
        SetText(1519, " :");
        SetText(2818, "Partner");
        SetText(1242, "refused");
    }
    // The board goes first, while the links, Lua data and folder it was built on are still there.
    ~BoardFixture() override {
        board.reset();
        PartySearchLinks() = savedLinks;
        TRLuaData::ResetForTests();
        ResetPartyState();
    }
    void Script(const std::string& text) {
        folder.Write("datas/Scriptor/PARTY_SEARCH_REGION.CFL", text);
    }
    InterPartySearch& Board() {
        if (!board)
            board = std::make_unique<InterPartySearch>(manager.get());
        return *board;
    }
    // Lines written while opening are dropped, so a test sees only what comes afterwards.
    void Open() {
        Board().Show(true);
        lines.clear();
    }
    // The message passes only a pointer, so the scope supplies the packet's byte count while the
    // handler runs. A test can send a cut packet simply by writing a shorter one.
    void Packet(PacketWriter& w, intptr_t extra = 0) {
        const ReceivedPacketScope scope(static_cast<int>(w.Bytes().size()));
        Board().OnMessage(1006, reinterpret_cast<intptr_t>(w.Bytes().data()), extra);
    }
    // The count is at 6 and 32 byte records follow from 8: two parties make 72 bytes, the second
    // record starting at 40 with its name at 48. A count of 0 or more overrides the real number,
    // so a packet can claim more rows than it holds, such as 5 in a 40 byte message with one.
    static PacketWriter Result(const std::vector<OpenParty>& parties, int count = -1) {
        PacketWriter w(0, party_search::kSearchResult, 8 + 32 * static_cast<int>(parties.size()));
        w.U16(6, static_cast<uint16_t>(count < 0 ? static_cast<int>(parties.size()) : count));
        for (size_t i = 0; i < parties.size(); ++i) {
            const int at = 8 + 32 * static_cast<int>(i);
            const OpenParty& p = parties[i];
            w.U16(at, static_cast<uint16_t>(p.leader)).U8(at + 7, static_cast<uint8_t>(p.level));
            w.Text(at + 8, p.name).U8(at + 23, static_cast<uint8_t>(p.members));
            w.U32(at + 24, static_cast<uint32_t>(p.guild)).U32(at + 28, static_cast<uint32_t>(p.region));
        }
        return w;
    }
    // The name field starts at 8 and the kind of notice follows at 23, so the sub byte is written
    // after the name.
    static PacketWriter Notice(int id, const char* name, int sub) {
        PacketWriter w(0, party_search::kChatNotice, 25);
        w.U16(6, static_cast<uint16_t>(id)).Text(8, name).U8(23, static_cast<uint8_t>(sub));
        return w;
    }
    // The recipient comes before the sender on the wire, both as names (7 and 157) and as ids (178
    // and 180), the reverse of the parameter order. The result is the last byte, 182.
    static PacketWriter Relay(const char* sender, int senderId, const char* recipient,
                              int recipientId, const char* text, int result = 1) {
        PacketWriter w(0, party_search::kChatRelay, 183);
        w.U8(6, party_search::kChatKind).Text(7, recipient).Text(29, text).Text(157, sender);
        w.U16(178, static_cast<uint16_t>(recipientId)).U16(180, static_cast<uint16_t>(senderId));
        w.U8(182, static_cast<uint8_t>(result));
        return w;
    }
    // The search with the level typed into the box (empty: the own level).
    void Search(const char* level = "") {
        // Calls the request directly rather than through a button press, and builds the board if
        // this is its first use.
        Board().levelEdit->SetText(level);
        Board().RequestSearch();
    }
    std::vector<std::string> Names() {
        std::vector<std::string> out;
        for (int i = 0; i < Board().list->Count(); ++i)
            out.emplace_back(Board().list->Row(i)->Text(2));
        return out;
    }
    std::vector<std::vector<uint8_t>> SentOf(uint16_t opcode) const {
        std::vector<std::vector<uint8_t>> out;
        // The opcode is the little-endian word at offset 2: bytes 0x42, 0x10 read as 0x1042.
        // Packets shorter than the header are passed over before those bytes are read.
        for (const auto& p : sent)
            if (p.size() >= 6 && (p[2] | p[3] << 8) == opcode)
                out.push_back(p);
        return out;
    }
    // Joins a party through the party window's own answers: led by the own character, or a
    // member of one that Boss leads.
    void InParty(bool leads) {
        if (leads)
            JoinParty({{20, "Mate"}}, true);
        else
            JoinParty({{99, "Boss", 100, 100, 1}, {20, "Mate"}}, false);
        ResetPartyPending();
    }
    // Gives the first shown chat in the board's order, or null when none shows, so a test with
    // several open chats should count them with ShownChats.
    InterPartySearchChat* ShownChat() {
        for (InterPartySearchChat* c : Board().chats)
            if (c->IsShown())
                return c;
        return nullptr;
    }
    int ShownChats() {
        int n = 0;
        for (InterPartySearchChat* c : Board().chats)
            n += c->IsShown() ? 1 : 0;
        return n;
    }
};

}  // namespace partysearchtest
