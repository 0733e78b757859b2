#pragma once
// The NPC dialogue box: the NPC's title, greeting and up to four menu entries; a chosen entry
// goes to the server, and the server's answer opens a service window in the box's place, sends a
// follow-up request (entry, warp) or shows a text. The talk ends with the close answer, which
// closes every service window of the talk. The box builds the registered service windows and
// forwards server packets and screen-size changes to them.
#include <cstdint>
#include <functional>

#include "ui/INTERBASE.h"
#include "windows/npcservice/NpcServiceRegistry.h"

class InterWindow;
class InterSTATIC;
class ButtonClass;
class IFManager;

constexpr const char* kNpcBoxImage = "..\\datas\\interface\\DATA\\npc_box.bmp";
constexpr const char* kNpcBoxButtonImage = "..\\datas\\interface\\DATA\\npc_box_btn_img.bmp";
constexpr const char* kNpcCentreImage = "..\\datas\\interface\\DATA\\exchannge_box.bmp";
constexpr const char* kNpcCloseImage = "..\\datas\\interface\\DATA\\web_btn_close.bmp";
constexpr const char* kNpcConfirmImage = "..\\datas\\interface\\data\\msg_box_brown.bmp";
// Each of the record's eight function kinds has an entry, 25 pixels apart from y 339.
constexpr int kNpcMenuEntries = 8;
constexpr int kNpcMenuKinds = 180;
constexpr int kNpcTitleSize = 64;
constexpr int kNpcGreetingSize = 1024;

// The NPC record fields the talk reads (the 7,860-byte records of the NPC table).
struct NpcTalkRecord {
    uint32_t number = 0;
    char title[kNpcTitleSize + 1] = {};
    uint8_t side = 0;
    char greeting[kNpcGreetingSize + 1] = {};
    int32_t kinds[kNpcMenuEntries] = {};
    int32_t shopRate = 0;
};
// The record of an NPC number, false when the table holds none.
bool FindNpcTalkRecord(int32_t npc, NpcTalkRecord* out);

// The menu label of a function kind (empty for kinds without one and for 180 or more).
const char* NpcMenuLabel(int kind);
// Fills the 180 labels from the text tables.
void FillNpcMenuLabels();

// The talk answer (opcode 145), read from a packet of at least 28 payload bytes.
struct NpcTalkReply {
    static constexpr uint16_t kOpcode = 145;
    static constexpr int kMinPayload = 28;
    uint16_t id = 0;
    uint32_t type = 0;
    int32_t result = 0;
    uint32_t npc = 0;
    int32_t value = 0;
    uint32_t form = 0;
    uint32_t map = 0;
    uint16_t shopRate = 0;
    // False for a packet too short to hold the fields.
    static bool Read(const uint8_t* packet, int length, NpcTalkReply* out);
};

// What the box asks of windows and values other subsystems own; an empty link reads as "none".
struct NpcBoxLinkSet {
    std::function<void(int map)> startLoadingScreen;
    std::function<bool()> petSummoned;
    // The selected server's kind, the own party's number (sent with the party services) and
    // whether refusal codes are also shown as "RESULT" lines.
    std::function<int()> serverKind;
    std::function<int()> partyNumber;
    std::function<bool()> operatorFlag;
    std::function<void(int kind)> premiumSetKind;
    std::function<bool()> cursorHoldsItem;
    std::function<void()> dropCursorItem;
    // The marriage NPC's divorce service: the couple's break-up box for a married couple.
    std::function<void()> divorce;
    // The marriage NPC's hall application, ceremony request (17) and ring text window.
    std::function<void()> marriageApplication;
    std::function<void()> ceremonyRequest;
    std::function<void()> weddingRing;
    // The parcel window's main frame opens (true) or closes (false).
    std::function<void(bool show)> parcelWindow;
    // The quest window: the NPC's quest box opens for the quest choice (false: no quest window),
    // and closes with the talk when it is the current page.
    std::function<bool(int32_t npc)> openQuestBox;
    std::function<void()> closeQuestBox;
    // The market service: the consignment market opens (the premium charm window gives way).
    std::function<void()> openMarket;
};
NpcBoxLinkSet& NpcBoxLinks();

class InterNpc : public INTERBASE {
public:
    explicit InterNpc(OBJECT* owner);
    ~InterNpc() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    void ShowNpcBox(int32_t npc, int closeAll);
    void SendNpcSelect(int kind);
    void SendNpcClose();
    bool CanSelectKind(int kind);
    void ShowNpcResult(int code);
    void SendEntryRequest(int32_t npc, int mode);
    void SendMapWarp(int32_t npc, uint32_t map);
    bool CheckEntryFee(int64_t code, int64_t fee);
    int32_t GetSelectExtra(int kind);
    void OnTalkReply(const uint8_t* packet, int length);
    void OnConfirmResult(const uint8_t* packet, int length);

    bool Shown() const;
    bool ConfirmShown() const;
    // The menu entries of the current NPC enabled again, or all disabled while a window of the
    // talk keeps the box open beside it.
    void SetMenuEnabled(bool on);
    OBJECT* Service(NpcServiceWindow w) const { return services_[static_cast<int>(w)]; }
    InterWindow* Frame() const { return frame_; }

    // The last map warp asked of an NPC. Its destination stays after the zone move (the move's
    // answers read it: 1201's own refusal text, the war panels of 801); the request's state -
    // pending, the NPC asked and the tick it left - ends with the completed zone move.
    struct MapWarpRequest {
        int32_t map = 0;
        uint8_t pending = 0;
        int32_t npc = 0;
        uint32_t sentAt = 0;
    } warpRequest;
    void ClearWarpRequest();

    uint8_t hiddenBehind = 0;
    uint8_t talkOpen = 0;
    uint8_t selectPending = 0;
    int32_t kinds[kNpcMenuEntries] = {};

private:
    void OnClick(int id);
    void ChooseEntry(int n);
    void RunGranted(int kind, const NpcTalkReply& r, const uint8_t* packet, int length);
    void OnCloseAnswer(const NpcTalkReply& r);
    // Opens a registered window in the box's place (then hides the box unless `hide` is
    // false); an unregistered one ends the talk.
    void Open(NpcServiceWindow w, int arg = 0, bool hide = true);
    void Hide() { ShowNpcBox(CurrentNpcNumberValue(), 0); }
    void Entry(int mode) { SendEntryRequest(CurrentNpcNumberValue(), mode); }
    void Warp(uint32_t map) { SendMapWarp(CurrentNpcNumberValue(), map); }
    void Fee(int64_t value, int64_t fee, int mode) {
        if (CheckEntryFee(value, fee))
            Entry(mode);
    }
    static int32_t CurrentNpcNumberValue();
    void ShowConfirm(bool show);
    void Centre();
    void Send(const uint8_t* packet, int n);

    OBJECT* services_[kNpcServiceWindowCount] = {};
    InterWindow* frame_ = nullptr;
    InterSTATIC* greeting_ = nullptr;
    ButtonClass* buttons_[kNpcMenuEntries] = {};
    InterSTATIC* labels_[kNpcMenuEntries] = {};
    InterWindow* confirm_ = nullptr;
    InterSTATIC* confirmText_ = nullptr;
};

// The box in the manager's slot, or null.
InterNpc* TheNpcBox();
// The box's window of the entry, null while the box or the window is not built.
OBJECT* NpcServiceOf(NpcServiceWindow w);
// The same as the window's own class.
template <class Window>
Window* NpcServiceAs(NpcServiceWindow w) {
    return dynamic_cast<Window*>(NpcServiceOf(w));
}

// The requests of the talk (opcode 144, 24-byte payload, 30 bytes sent), the entry request
// (4147), the short warp request (209, size word 12 with 4 bytes sent), the confirmation (5954).
namespace npc_requests {
constexpr int kTalkSize = 30;
void BuildTalk(uint8_t* out30, uint32_t sub, uint32_t npc, int32_t extra, uint32_t flag);
constexpr int kEntrySize = 14;
void BuildEntry(uint8_t* out14, uint16_t value, uint16_t flag);
constexpr int kWarpSize = 10;
void BuildWarp(uint8_t* out10, uint32_t map);
}  // namespace npc_requests
