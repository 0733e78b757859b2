#pragma once
// The blood-battle map (8001) and the server's war announcements: the map's 30 special zones
// (their places from the map's events, which of them are active), the zone requests the own
// character's moves make, the zone results, the map's five gates, the short-lived marker, the
// map's item rule, and the two kinds of announcement (picture banners of the war phases and a
// scrolling text band). One instance lives in the interface manager's slot 27; it draws through
// the chat window's draw pass, not through the window system.
#include <cstdint>
#include <deque>
#include <functional>

#include "platform/gfx/d3dx/D3DXMath.h"
#include "ui/INTERBASE.h"

namespace rozu {
class cTexture;
}

namespace BloodBattleOpcode {
constexpr uint16_t kNotice = 6320;
constexpr uint16_t kGates = 6323;
constexpr uint16_t kZones = 6325;
constexpr uint16_t kZoneRequest = 6326;
constexpr uint16_t kZoneResult = 6327;
constexpr uint16_t kMarker = 6328;
}  // namespace BloodBattleOpcode

constexpr int kBloodBattleZones = 30;
constexpr int kBloodBattleGates = 5;
constexpr int kBloodBattleBanners = 8;
constexpr int kZoneRequestPacketSize = 18;

// An announcement: the body of 6320 and what other parts hand to AddNotice.
struct WarNoticeRecord {
    uint16_t kind = 0;  // 1 text band, 2 banner
    uint16_t unused = 0;
    uint32_t number = 0;  // the text number, or the banner number 1..8
    char first[21] = {};
    char second[21] = {};
    char third[22] = {};
};
static_assert(sizeof(WarNoticeRecord) == 72);

// What the window asks of the own character beyond the manager's lines and sends.
struct BloodBattleLinks {
    // The zone activation's place 5: the own character stops (its movement state words cleared,
    // message 1003 with parameter 2).
    std::function<void()> stopOwnCharacter;
};
BloodBattleLinks& BloodBattleWindow();

class CBloodBattle : public INTERBASE {
public:
    CBloodBattle();
    ~CBloodBattle() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    void DispatchPacket(const uint8_t* packet, int length);
    void AddNotice(const WarNoticeRecord& record);
    void Draw();
    void LoadZoneEvents();
    void SendZoneRequest(int zone, int state);
    bool IsItemAllowed(uint64_t itemId);
    bool ZoneActive(int zone) const;

    // The terrain's move test: the ring zone the own character stands in.
    bool ringFlag = false;

    rozu::cTexture* banners[kBloodBattleBanners] = {};
    platform::gfx::D3DXMATRIX zoneMatrix[kBloodBattleZones + 1];
    int32_t zoneActive[kBloodBattleZones] = {};
    uint32_t bannerStart = 0;
    int32_t bannerIndex = -1;
    uint32_t textStart = 0;
    int32_t textNumber = -1;
    uint32_t lastDraw = 0;
    uint8_t scrolling = 0, closing = 0;
    uint8_t textInFullView = 0;  // said once a text, when its last letter has come in
    char bandText[256] = {};
    std::deque<WarNoticeRecord> textQueue, bannerQueue;
    // The 6328 marker: on, and the tick it was placed.
    bool markerOn = false;
    uint32_t markerTick = 0;

private:
    void StartText(const WarNoticeRecord& record);
    void NextText();
    void NextBanner();
    void OnZones(const uint8_t* body, int size);
    void OnZoneResult(const uint8_t* body, int size);
    void OnMarker(const uint8_t* body, int size);
    void DrawBand(int W, int H, int bandH, uint32_t now);
};

// The window in the manager's slot; null without a manager or before it is built.
CBloodBattle* TheBloodBattle();
// A war notice: mode 1 a system line, mode 2 the text copied unchanged onto the notice panel
// for ms (key 8, at once); other modes nothing.
void ShowWarNotice(int text, int mode, uint32_t ms);
