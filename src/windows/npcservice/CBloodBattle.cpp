/*
 * Handles the blood-battle map's server packets and draws the war announcements. OnMessage passes
 * packets to DispatchPacket, which checks their size and sorts them by opcode into notices, gates,
 * zones, zone results and the marker. Texts and banners run side by side, each with its own start
 * tick (0 when idle) and its own queue for what arrives meanwhile. Those ticks are judged only
 * inside Draw, so an announcement ends, and the next one starts, only while Draw is being called.
 * Zone state works apart from the drawing: packets set the active flags, and LoadZoneEvents fills
 * the places.
 */
#include "windows/npcservice/CBloodBattle.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "effect/ZoneEffects.h"
#include "framework/GameGlobals.h"
#include "framework/Log.h"
#include "framework/LogMgr.h"
#include "framework/MsgTable.h"
#include "net/PacketDispatcher.h"
#include "net/PacketFields.h"
#include "platform/base/Clock.h"
#include "ui/NoticeChat.h"
#include "ui/UiDraw.h"
#include "ui/UiServices.h"
#include "windows/manager/HudLinks.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/manager/ManagerMessages.h"
#include "windows/manager/ManagerCalls.h"
#include "world/terrain/TerrainNeighbours.h"
#include "framework/LinkTables.h"

namespace {

// The order is the protocol's: banner number n shows entry n - 1, so number 3 is the second war's
// start. Draw also asks for the size of these files, so the paths serve beyond loading.
constexpr const char* kBannerPictures[kBloodBattleBanners] = {
    "..\\datas\\interface\\data\\first_war_start_50.bmp",
    "..\\datas\\interface\\data\\first_war_end_50.bmp",
    "..\\datas\\interface\\data\\second_war_start_50.bmp",
    "..\\datas\\interface\\data\\second_war_end_50.bmp",
    "..\\datas\\interface\\data\\third_war_start_50.bmp",
    "..\\datas\\interface\\data\\third_war_end_50.bmp",
    "..\\datas\\interface\\data\\last_war_start_50.bmp",
    "..\\datas\\interface\\data\\gosu_appear_50.bmp",
};

// Bytes ahead of every body; the opcode sits at offset 2 inside them.
constexpr int kHeader = 6;
// The bodies' shortest forms: a shorter packet changes nothing.
constexpr int kNoticeSize = static_cast<int>(sizeof(WarNoticeRecord)), kGatesSize = 10,
              kZonesSize = 12, kZoneResultSize = 10, kMarkerSize = 16;
// Six groups of five places each make up the 30 zones: zone / 5 is the group, zone % 5 the place
// in it.
constexpr int kZoneGroups = 6;
constexpr uint32_t kBannerMs = 3000;
constexpr uint32_t kBandColour = 0x78000000u;
constexpr uint32_t kShadowColour = 0xFF000000u, kTextColour = 0xFFFFFF00u;
constexpr int kSysColour = 9;

// The items the map lets a player use, and those it refuses with its own text.
constexpr uint64_t kAllowedItems[] = {
    1000000110, 1000000111, 1000000112, 1000000116, 1000000117, 1000000142,
    1000000143, 1000000284, 1000000285, 1000000617, 1000000643, 1000000683,
    1000000895, 1000000896, 1000000897, 1000000898, 1000000902, 1000000903,
};
// Being listed here does not change the verdict, only the line shown: 1902 instead of 1114.
constexpr uint64_t kRefusedItems[] = {1008000103, 1008000110, 1008000117, 1008000127, 1008000128};

// The tick is an unsigned 32-bit millisecond count, so a difference of two ticks stays right when
// the count wraps.
uint32_t Now() {
    return platform::base::GetTickCount();
}
// A start tick: 0 means "nothing running", so a start at tick 0 is taken as 1.
uint32_t StartTick() {
    const uint32_t t = Now();
    return t ? t : 1;
}

using namespace packet_fields;

// A record's argument: at most its field's bytes, terminated.
std::string Field(const char* field, size_t size) {
    // A field filled to its last byte has no terminator; strnlen stops the read from running into
    // the next field.
    return std::string(field, strnlen(field, size));
}

}  // namespace

// The function-local static is built on first call, so links can be installed during start-up
// whatever order the files initialise in.
BloodBattleLinks& BloodBattleWindow() {
    static BloodBattleLinks links;
    return links;
}

CBloodBattle::CBloodBattle() {
    classId = ObjectClassId::kInterface;
    for (int i = 0; i < kBloodBattleBanners; ++i)
        banners[i] = UiShell().LoadInterfaceTexture(kBannerPictures[i], true);
    // This covers the extra last matrix too, which belongs to the marker. Zones that
    // LoadZoneEvents cannot place keep the identity.
    for (auto& m : zoneMatrix)
        platform::gfx::D3DXMatrixIdentity(&m);
}

CBloodBattle::~CBloodBattle() = default;

intptr_t CBloodBattle::OnMessage(int kind, intptr_t param, intptr_t extra) {
    // The manager's forwarding only: the dispatcher's own copy (extra 0) is left alone.
    if (kind == 1006 && extra == 1)
        DispatchPacket(reinterpret_cast<const uint8_t*>(param), ReceivedPacketLength());
    // The answer is 1 for every message, handled or not.
    return 1;
}

void CBloodBattle::DispatchPacket(const uint8_t* p, int length) {
    if (!p || length < kHeader)
        return;
    const uint16_t opcode = U16(p, 2);
    const uint8_t* body = p + kHeader;
    const int size = length - kHeader;
    switch (opcode) {
        case BloodBattleOpcode::kNotice:
            if (size >= kNoticeSize) {
                WarNoticeRecord r;
                // Copied rather than cast, because the body may not be aligned for the record's
                // 32-bit number.
                std::memcpy(&r, body, sizeof r);
                AddNotice(r);
            }
            break;
        case BloodBattleOpcode::kGates:
            if (size >= kGatesSize)
                if (MapEventLink* events = CurrentMapEvents())
                    for (int g = 0; g < kBloodBattleGates; ++g) {
                        // One word per gate, at body bytes 0, 2, 4, 6 and 8; any nonzero value
                        // opens it.
                        if (U16(body, 2 * g))
                            events->OpenEvent(static_cast<uint32_t>(g));
                        else
                            events->CloseEvent(static_cast<uint32_t>(g));
                    }
            break;
        case BloodBattleOpcode::kZones:
            OnZones(body, size);
            break;
        case BloodBattleOpcode::kZoneResult:
            OnZoneResult(body, size);
            break;
        case BloodBattleOpcode::kMarker:
            OnMarker(body, size);
            break;
        default:
            break;
    }
}

// A record starts at once when its own kind is idle, otherwise it waits behind the running one.
// Kinds other than 1 and 2 are only logged.
void CBloodBattle::AddNotice(const WarNoticeRecord& record) {
    LogLine("war announcement : kind %d number %u", record.kind, record.number);
    if (record.kind == 1) {
        if (textStart != 0)
            textQueue.push_back(record);
        else
            StartText(record);
    } else if (record.kind == 2) {
        if (bannerStart != 0) {
            bannerQueue.push_back(record);
        } else {
            bannerStart = StartTick();
            // The number is not checked here. Number 9 gives index 8, which Draw finds out of
            // range, drops without drawing and follows with the next queued banner.
            bannerIndex = static_cast<int32_t>(record.number) - 1;
        }
    }
}

void CBloodBattle::StartText(const WarNoticeRecord& record) {
    textStart = StartTick();
    textNumber = static_cast<int32_t>(record.number);
    // Both flags at 0 mean the opening phase, so DrawBand begins by unrolling the band.
    scrolling = closing = 0;
    textInFullView = 0;
    const std::string a = Field(record.first, sizeof record.first),
                      b = Field(record.second, sizeof record.second),
                      c = Field(record.third, sizeof record.third);
    const TraceArg args[3] = {TraceArg(a), TraceArg(b), TraceArg(c)};
    // Counts up to the last non-empty argument, so a gap keeps its position: "A", "" and "C" give
    // 3, and "C" is still the third.
    const size_t count = !c.empty() ? 3 : !b.empty() ? 2 : !a.empty() ? 1 : 0;
    // The server's text number is a format: its conversions must fit the arguments, else the
    // text shows as it is.
    FormatTraceText(MainTextTable().GetText(record.number), args, count, bandText,
                    sizeof bandText);
}

void CBloodBattle::NextText() {
    if (textQueue.empty())
        return;
    // A copy, since pop_front destroys the element that front refers to.
    const WarNoticeRecord r = textQueue.front();
    textQueue.pop_front();
    StartText(r);
}

void CBloodBattle::NextBanner() {
    if (bannerQueue.empty())
        return;
    const WarNoticeRecord r = bannerQueue.front();
    bannerQueue.pop_front();
    bannerStart = StartTick();
    bannerIndex = static_cast<int32_t>(r.number) - 1;
}

void CBloodBattle::Draw() {
    if (textStart == 0 && bannerStart == 0)
        return;
    UiDraw().WindowStates(true);
    const uint32_t now = Now();
    lastDraw = now;
    const int W = UiShell().ScreenWidth(), H = UiShell().ScreenHeight();
    // The band takes its height from a picture even when no banner runs; the first picture then
    // stands in.
    const int picture = bannerIndex >= 0 && bannerIndex < kBloodBattleBanners ? bannerIndex : 0;
    int w = 0, h = 0;
    if (!UiShell().ImageFileSize(kBannerPictures[picture], &w, &h))
        w = h = 0;
    if (textStart != 0)
        DrawBand(W, H, h / 2, now);
    const uint32_t elapsed = now - bannerStart;
    if (bannerStart != 0 && elapsed < kBannerMs && bannerIndex >= 0 &&
        bannerIndex < kBloodBattleBanners) {
        // Full strength for the first 600 ms, then fading as 255 / s: at 1200 ms s is 2 and the
        // value 127, near 3000 ms it is 51. At 0 ms nothing is drawn, which avoids dividing by
        // zero.
        const double s = elapsed / 600.0;
        if (s > 0)
            DrawTextureAlpha(W / 2 - w / 2, H / 3 - h / 2 - h, 0, 0, banners[bannerIndex],
                             std::min(255, static_cast<int>(255 / s)), 255);
    } else if (bannerStart != 0 || bannerIndex != -1) {
        // Cleared before NextBanner, which returns without touching them when the queue is empty.
        // A banner started here first shows on the next Draw.
        bannerStart = 0;
        bannerIndex = -1;
        NextBanner();
    }
    UiDraw().WindowStates(false);
}

// Runs one text through three phases: the band unrolls from the left, the text scrolls across, the
// band shrinks back. Each phase restarts textStart, so t counts from the phase's own start. The
// band's edge moves one pixel per 2 ms: at a width of 1024 it unrolls in about 2050 ms.
void CBloodBattle::DrawBand(int W, int H, int bandH, uint32_t now) {
    const int y0 = H / 3;
    const int64_t t = static_cast<int64_t>(now - textStart);
    if (!scrolling && !closing) {
        DrawColorRect(0, y0, static_cast<int>(std::min<int64_t>(t / 2, W)), y0 + bandH,
                      kBandColour);
        if (t / 2 > W) {
            textStart = StartTick();
            scrolling = 1;
            LogLine("war announcement band : scrolling text %d", textNumber);
        }
    } else if (scrolling) {
        DrawColorRect(0, y0, W, y0 + bandH, kBandColour);
        // The text moves left one pixel per 10 ms. With W 1024 and a text 300 wide, t = 1000 gives
        // x 924 and right held at 1024; t = 5000 gives x 524 and right 824. The phase ends once
        // right drops below 0, at t = 13250.
        const int64_t x = W - t / 10;
        const int64_t textWidth = kUiTextCharWidth * static_cast<int64_t>(std::strlen(bandText));
        const int64_t right = x + std::min<int64_t>(textWidth, W - x);
        if (!textInFullView && x + textWidth <= W) {
            textInFullView = 1;
            LogLine("war announcement band : text %d in full view", textNumber);
        }
        // After a long gap without drawing, x can lie hundreds of millions of pixels to the left;
        // the floor keeps the coordinates handed on moderate.
        const int xi = static_cast<int>(std::max<int64_t>(x, -1000000));
        const int ri = static_cast<int>(std::max<int64_t>(right, -1000000));
        // The shadow goes first, one pixel right and down, so that the text lies over it.
        DrawUiText(bandText, -1, xi + 1, y0 + 7, ri + 1, y0 + 19, UiTextFormat::kVCenter,
                   kShadowColour);
        DrawUiText(bandText, -1, xi, y0 + 6, ri, y0 + 18, UiTextFormat::kVCenter, kTextColour);
        if (right < 0) {
            scrolling = 0;
            closing = 1;
            textStart = StartTick();
        }
    } else {
        DrawColorRect(0, y0, static_cast<int>(W - std::min<int64_t>(t / 2, W)), y0 + bandH,
                      kBandColour);
        if (t / 2 > W) {
            closing = 0;
            LogLine("war announcement band : text %d closed", textNumber);
            // These resets must come before NextText: StartText sets both fields for the next
            // text, and clearing them afterwards would wipe it out.
            textStart = 0;
            textNumber = -1;
            NextText();
        }
    }
}

void CBloodBattle::OnZones(const uint8_t* body, int size) {
    if (size < kZonesSize)
        return;
    // Each packet carries the whole state, so zones it does not name become inactive.
    std::fill(std::begin(zoneActive), std::end(zoneActive), 0);
    ringFlag = false;
    for (int g = 0; g < kZoneGroups; ++g) {
        const int v = U16(body, 2 * g);
        if (v == 0)
            continue;
        // The word is the place in the group counted from 1, and 0 means none: group 2 with value
        // 3 is zone 12.
        const int zone = 5 * g + v - 1;
        ObjectDebugPrint("SZindex : %d", zone);
        if (zone >= 0 && zone < kBloodBattleZones)
            zoneActive[zone] = 1;
        // The link is tested first because calling an empty std::function throws.
        if (v == 5 && BloodBattleWindow().stopOwnCharacter)
            BloodBattleWindow().stopOwnCharacter();
    }
}

void CBloodBattle::OnZoneResult(const uint8_t* body, int size) {
    if (size < kZoneResultSize)
        return;
    // Read as signed, so a negative zone fails the range check below instead of becoming a large
    // index.
    const int zone = S16(body, 4), result = S16(body, 8);
    ObjectDebugPrint("SZONE RESULT : %d", zone);
    if (zone < 0 || zone >= kBloodBattleZones)
        return;
    // A group's fifth place stays active after a result; the other four are switched off. Zone 13
    // is place 3: it is cleared, and result 1 shows text 2920.
    if (zone % 5 != 4)
        zoneActive[zone] = 0;
    if (result == 1) {
        static constexpr int kPlaceTexts[4] = {2919, 2921, 2918, 2920};
        if (zone % 5 != 4)
            SystemLine(kPlaceTexts[zone % 5], kSysColour);
    } else if (result == 2) {
        SystemLine(2156, kSysColour);
    }
}

void CBloodBattle::OnMarker(const uint8_t* body, int size) {
    if (size < kMarkerSize)
        return;
    // The slot after the last zone holds the marker's place, so LoadZoneEvents never overwrites
    // it.
    platform::gfx::D3DXMATRIX& m = zoneMatrix[kBloodBattleZones];
    platform::gfx::D3DXMatrixIdentity(&m);
    if (S32(body, 0) != 1)
        return;
    // Taken 12 below in 64 bits: the server's height may be any 32-bit value.
    platform::gfx::D3DXMatrixTranslation(&m, static_cast<float>(S32(body, 4)),
                                         static_cast<float>(int64_t{S32(body, 8)} - 12),
                                         static_cast<float>(S32(body, 12)));
    markerOn = true;
    markerTick = Now();
    ArmCentreZone(markerTick);
}

void CBloodBattle::LoadZoneEvents() {
    // The current map's event manager also answers the events' places.
    auto* events = dynamic_cast<TerrainEvents*>(CurrentMapEvents());
    if (!events)
        return;
    platform::gfx::D3DXVECTOR3 pos;
    // Zone i takes the place of event i. The first event not found ends the loop, and later zones
    // keep the matrices they had.
    for (int i = 0; i < kBloodBattleZones && events->FindEvent(i, pos); ++i)
        platform::gfx::D3DXMatrixTranslation(&zoneMatrix[i], pos.x, pos.y, pos.z);
}

void CBloodBattle::SendZoneRequest(int zone, int state) {
    ObjectDebugPrint("SZONE REQ : %d", zone);
    // Zeroed first, so bytes not written below go out as 0. Words are stored low byte first:
    // opcode 6326 becomes B6 18.
    uint8_t p[kZoneRequestPacketSize] = {};
    p[2] = BloodBattleOpcode::kZoneRequest & 0xFF;
    p[3] = BloodBattleOpcode::kZoneRequest >> 8;
    // The size word stays 0, as the server has always received it.
    LocalPlayerLink* player = LocalPlayer();
    OBJECT* me = player ? player->PlayerObject() : nullptr;
    // Without a player object the request still goes out, with id 0.
    const int32_t id = me ? me->objectId : 0;
    std::memcpy(p + 6, &id, 4);
    p[10] = static_cast<uint8_t>(zone);
    p[11] = static_cast<uint8_t>(zone >> 8);
    p[12] = static_cast<uint8_t>(state);
    p[13] = static_cast<uint8_t>(state >> 8);
    if (ManagerMessages().send)
        ManagerMessages().send(p, kZoneRequestPacketSize);
}

// A refusal also prints a system line, so call this for an actual attempt to use an item, not as a
// silent query.
bool CBloodBattle::IsItemAllowed(uint64_t itemId) {
    if (std::find(std::begin(kAllowedItems), std::end(kAllowedItems), itemId) !=
        std::end(kAllowedItems))
        return true;
    if (std::find(std::begin(kRefusedItems), std::end(kRefusedItems), itemId) !=
        std::end(kRefusedItems))
        SystemLine(1902, kSysColour);
    else
        SystemLine(1114, kSysColour);
    return false;
}

bool CBloodBattle::ZoneActive(int zone) const {
    return zone >= 0 && zone < kBloodBattleZones && zoneActive[zone] != 0;
}

CBloodBattle* TheBloodBattle() {
    // The cast also yields null when the slot is empty or holds another kind of window.
    return g_pIFManager
               ? dynamic_cast<CBloodBattle*>(g_pIFManager->Window(InterfaceWindowSlot::kCBloodBattle))
               : nullptr;
}

void ShowWarNotice(int text, int mode, uint32_t ms) {
    if (mode == 1) {
        SystemLine(text, kSysColour);
        return;
    }
    if (mode != 2 || !g_pIFManager)
        return;
    // Looked up before the entry is allocated, so a missing panel leaves nothing to free.
    NoticeChat* panel = NoticePanel();
    if (!panel)
        return;
    auto* entry = new NoticeEntry;
    // The text goes through "%s" so that percent signs in it stay literal; a longer text is cut to
    // the entry's field.
    std::snprintf(entry->text, sizeof entry->text, "%s",
                  MainTextTable().GetText(static_cast<uint32_t>(text)));
    entry->key = 8;
    entry->duration = ms;
    panel->AddNotice(entry, true);
}

CLIENT_LINK_TABLE(BloodBattleLinks, BloodBattleWindow(), stopOwnCharacter);
