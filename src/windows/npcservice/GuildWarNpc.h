#pragma once
// The guild-war NPC's three windows: applying for a war on one of the war maps (the guild
// window sends the application with its participants), the own guild's war record, and
// withdrawing the application. Only the guild master applies or withdraws; every ending sends
// the talk's close request. They are on none of the dialogue box's forward lists, so they act on
// Receive's own delivery of each packet.
#include <cstdint>

#include "ui/INTERBASE.h"

class InterSTATIC;
class InterWindow;
class TextBox;

constexpr const char* kWarSelectImage = "..\\datas\\interface\\DATA\\war_select_main.bmp";
constexpr const char* kWarBoxImage = "..\\datas\\interface\\DATA\\msg_box_none.bmp";
constexpr int kGuildWarMaps = 3;
// How long a refused application (result -2) keeps the next one back.
constexpr uint32_t kGuildWarRetryMs = 5000;

struct GuildWarMap {
    int32_t map;
    int nameText;
    const char* picture;
    bool selectable;
};
extern const GuildWarMap kGuildWarMapTable[kGuildWarMaps];

class GuildWarNpcBase : public INTERBASE {
public:
    explicit GuildWarNpcBase(OBJECT* owner);
    bool Shown() const { return shown != 0; }
    void SendNpcClose();

    int32_t npcNumber = 0;
    uint8_t shown = 0;

protected:
    // The packet of Receive's delivery (the windows are on no forward list), or null.
    static const uint8_t* Delivered(intptr_t param, intptr_t extra, uint16_t opcode, int* length);
    // A hidden message box of its own: OK, cancel and close (the button ids from the first one
    // on) and the text under them in *text.
    InterWindow* MakeMessageBox(int firstButton, InterSTATIC** text);
};

class InterNpc_GuildWar_Enter : public GuildWarNpcBase {
public:
    explicit InterNpc_GuildWar_Enter(OBJECT* owner);
    ~InterNpc_GuildWar_Enter() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    void ShowAtNpc(int32_t npc, int x, int y);
    void SetPage(int page);
    void ShowMap(int index);
    void OnEntryResult(int32_t result);
    bool RetryHeld() const;

    int page = 0;
    int selected = 0;
    uint32_t retryUntil = 0;
    uint8_t retrySet = 0;
    InterWindow* mapFrame = nullptr;
    InterWindow* confirmFrame = nullptr;
    TextBox* mapName = nullptr;
    InterSTATIC* confirmText = nullptr;

private:
    void End();
};

// The record and the withdrawal: one message box each, shown at the NPC or closed again.
class GuildWarBoxWindow : public GuildWarNpcBase {
public:
    explicit GuildWarBoxWindow(OBJECT* owner);
    ~GuildWarBoxWindow() override;

    InterWindow* frame = nullptr;
    InterSTATIC* text = nullptr;

protected:
    // Keeps the NPC; a shown box is closed (false), a closed one marked shown (true).
    bool MarkOpening(int32_t npc);
    // The box at (x, y) on the screen.
    void ShowBoxAt(int x, int y);
};

class InterNpc_GuildWar_ShowRank : public GuildWarBoxWindow {
public:
    explicit InterNpc_GuildWar_ShowRank(OBJECT* owner) : GuildWarBoxWindow(owner) {}
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    void ShowAtNpc(int32_t npc, int x, int y);
};

class InterNpc_GuildWar_Cancel : public GuildWarBoxWindow {
public:
    explicit InterNpc_GuildWar_Cancel(OBJECT* owner) : GuildWarBoxWindow(owner) {}
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    void ShowAtNpc(int32_t npc, int x, int y);
    void OnCancelResult(int32_t result);
};
