/*
 * Drives one InterChat window from both ends and records what comes out. Tests change plain fields
 * such as now, level or party, and the callbacks put into ChatWorld() read them at each call, so a
 * change takes effect without rebuilding the window. Enter pushes a typed line through
 * SendChatLine, whose results land in sent, slash or the box's lines; Receive pushes a server
 * packet in through OnMessage. The order of setup matters: framework state is reset first, then
 * pictures, links and texts are put in place, and only then is the window built. Teardown destroys
 * the window before the saved links return.
 */
#pragma once
// A chat window over the fake shell at 1024 x 768 (or another screen), with a manual tick
// clock, the lines it sends, the balloons it asks for, recorded draws and a writer of server
// answers field by field.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/ImeView.h"
#include "fakes/LogCapture.h"
#include "fakes/RecordingObject.h"
#include "fakes/UiFakes.h"
#include "framework/GameDataTables.h"
#include "framework/MsgTable.h"
#include "framework/OptionsRecord.h"
#include "net/PacketDispatcher.h"
#include "ui/EditBox.h"
#include "ui/InterWindow.h"
#include "ui/MessageUnit.h"
#include "ui/controls/BoxMessage.h"
#include "windows/chat/InterChat.h"

namespace chattest {

#define CHAT_PICTURE(name) "..\\datas\\interface\\DATA\\" name

// A server packet: the 6-byte header (id, opcode, payload size), then the payload.
class Answer {
public:
    // The buffer starts as zeros, so fields a test leaves unset read as 0. The size field counts
    // the payload alone: a payload of 4 makes a 10-byte packet whose header says 4.
    Answer(uint16_t id, uint16_t opcode, int payload) : bytes_(static_cast<size_t>(payload + 6)) {
        Put(0, id, 2);
        Put(2, opcode, 2);
        Put(4, static_cast<uint64_t>(payload), 2);
    }
    // Offsets are payload offsets.
    Answer& U8(int off, uint8_t v) { return Put(6 + off, v, 1); }
    Answer& U16(int off, uint16_t v) { return Put(6 + off, v, 2); }
    Answer& U32(int off, uint32_t v) { return Put(6 + off, v, 4); }
    Answer& S64(int off, int64_t v) { return Put(6 + off, static_cast<uint64_t>(v), 8); }
    // Writes no terminator; the zero that ends the text is the buffer's own fill. Unlike Put, the
    // copy has no range check, so off plus the length must stay inside the payload.
    Answer& Text(int off, const std::string& s) {
        std::memcpy(bytes_.data() + 6 + off, s.data(), s.size());
        return *this;
    }
    std::vector<uint8_t>& Bytes() { return bytes_; }

private:
    // Stores the low byte first, whatever the host's byte order: 0x0102 in two bytes becomes 02
    // 01. An offset past the end throws from at().
    Answer& Put(int off, uint64_t v, int n) {
        for (int i = 0; i < n; ++i)
            bytes_.at(static_cast<size_t>(off + i)) = static_cast<uint8_t>(v >> (8 * i));
        return *this;
    }
    std::vector<uint8_t> bytes_;
};

// A received chat line (opcode 102) from a sender id.
inline Answer ChatAnswer(uint8_t type, const std::string& name, const std::string& text,
                         uint16_t sender = 20) {
    // The sender's id travels in the header's id field, not in the payload.
    Answer a(sender, ChatLine::kAnswerOpcode, ChatLine::kPayloadSize);
    a.U8(ChatLine::kType, type).Text(ChatLine::kName, name).Text(ChatLine::kText, text);
    return a;
}

struct Balloon {
    int32_t id;
    std::string text;
    int kind;
};

class ChatFixture : public ::testing::Test {
public:
    // Kept as the first member because members are built in declaration order: its resets run
    // before the log, the shell, the IME and the saved links below exist.
    struct Fresh {
        Fresh() {
            fakes::ResetFrameworkState();
            ResetTextTables();
            ResetGameData();
            GameData().SizeTables();
            ResetOptions();
            ResetImeForTests();
        }
    } fresh;
    fakes::LogCapture log;
    fakes::FakeUiShell shell;
    fakes::UiDrawRecorder draws;
    CImeView imeView;
    IME ime{&imeView};
    // Copied before the constructor body replaces the links, so the destructor can put the earlier
    // ones back.
    ChatWorldLinks saved = ChatWorld();
    uint32_t now = 100000;
    int level = 30;
    bool party = false;
    int map = 101;
    bool messenger = false;
    std::string picked;
    std::vector<std::vector<uint8_t>> sent;
    std::vector<Balloon> balloons;
    std::vector<std::string> slash;
    std::unique_ptr<InterChat> chat;

    explicit ChatFixture(int width = 1024, int height = 768) {
        shell.screenW = width;
        shell.screenH = height;
        shell.AddImage(CHAT_PICTURE("chat_box.bmp"), 400, 24);
        shell.AddImage(CHAT_PICTURE("main_interface_1024.bmp"), 1024, 53);
        shell.AddImage(CHAT_PICTURE("main_interface_1024_asc.bmp"), 1024, 53);
        shell.AddImage(CHAT_PICTURE("chat_menu_]]].bmp"), 16, 24);
        shell.AddImage(CHAT_PICTURE("chat_menu_[[[.bmp"), 24, 24);
        for (const char* b : {"normal", "shout", "group", "party", "whisper", "trans", "war",
                              "notify"})
            shell.AddImage(std::string(CHAT_PICTURE("chat_btn_")) + b + ".bmp", 30, 24);
        shell.AddImage(CHAT_PICTURE("Totalmoney_1000f.bmp"), 174, 30);
        ChatWorldLinks w;
        // Captures this, not a value, so the clock a test moves is the clock the window sees.
        w.now = [this] { return now; };
        w.ownName = [] { return "Me"; };
        w.ownId = [] { return 7; };
        w.ownLevel = [this] { return level; };
        w.inParty = [this] { return party; };
        w.currentMap = [this] { return map; };
        w.messengerShown = [this] { return messenger; };
        // An empty picked stands for no picked player and is passed on as null.
        w.pickedPlayerName = [this]() -> const char* {
            return picked.empty() ? nullptr : picked.c_str();
        };
        w.send = [this](const void* p, int n) {
            const auto* b = static_cast<const uint8_t*>(p);
            // Copies the bytes, so a test can examine them after the sender's buffer is gone.
            sent.emplace_back(b, b + n);
            return true;
        };
        w.chatBalloon = [this](int32_t id, const char* text, int kind) {
            balloons.push_back({id, text, kind});
            return true;
        };
        w.slashCommand = [this](const char* line) { slash.emplace_back(line); };
        ChatWorld() = w;
        SetText(553, "/w");
        SetText(183, ">>");
        SetText(184, "<<");
        SetText(40, "blocked");
        SetText(1047, "shout needs 25");
        SetText(1139, "whisper needs 8");
        SetText(2, "Warning");
        SetText(3, "same line");
        SetText(712, "I am away");
        chat = std::make_unique<InterChat>(nullptr);
    }
    ~ChatFixture() override {
        // The window goes first, while the links and tables it was built with are still in place.
        chat.reset();
        ChatWorld() = saved;
        ResetTextTables();
        ResetGameData();
        ResetOptions();
    }

    // Copies with no length check, so the text must fit the table's slot.
    static void SetText(int n, const char* text) {
        std::strcpy(MainTextTable().GetText(static_cast<uint32_t>(n)), text);
    }
    void Enter(const std::string& line) {
        chat->input->SetText(line.c_str());
        chat->SendChatLine();
    }
    // The scope announces the packet's full size, header included, while OnMessage runs. The last
    // argument, 1, marks the manager's forwarded copy; with 0 the window ignores the packet.
    void Receive(Answer a) {
        std::vector<uint8_t>& b = a.Bytes();
        const ReceivedPacketScope scope(static_cast<int>(b.size()));
        chat->OnMessage(1006, reinterpret_cast<intptr_t>(b.data()), 1);
    }
    // The box's lines, newest first.
    std::vector<std::string> Lines() {
        std::vector<std::string> out;
        // Empty slots are skipped, so the result's size is the number of lines present.
        for (int i = 0; i < kBoxMessageLines; ++i)
            if (MessageUnit* u = chat->box->Line(i))
                out.emplace_back(u->Text());
        return out;
    }
    MessageUnit* Newest() { return chat->box->Line(0); }
    std::string Ime() const { return TheImeView()->text; }
    // The clock moves before the frame message, so the window handles that frame at the new time.
    void Frame(uint32_t advance) {
        now += advance;
        chat->OnMessage(8, 0, 0);
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (const auto& c : draws.calls)
            if (c.kind == 'T')
                out.push_back(c.text);
        return out;
    }
    // Matches any part of a log line, whereas Drew needs the whole text to be equal.
    bool Logged(const std::string& text) const {
        for (const std::string& line : log.Lines())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
    bool Drew(const std::string& text) const {
        for (const std::string& t : Texts())
            if (t == text)
                return true;
        return false;
    }
};

}  // namespace chattest
