#include "net/ZoneMove.h"

#include <cmath>
#include <cstring>
#include <string>

#include "framework/Log.h"
#include "framework/LogBudget.h"
#include "net/CLSock.h"
#include "net/CharParser.h"
#include "net/CharParserDetail.h"
#include "net/GameEntry.h"
#include "net/GameEntryLinks.h"
#include "net/MapNumberLink.h"
#include "net/NetHooks.h"
#include "platform/base/Clock.h"
#include "platform/net/Winsock.h"

using namespace charparser;

namespace {

InputLogKind gZoneBadPort("zone move with a bad port");
InputLogKind gZoneBadHost("zone move with a bad host");
InputLogKind gWarWarp("war map warp");

ZoneLoginState gZone;

constexpr int kArenaMap = 801;
constexpr int kWarMap = 8001;
constexpr int kMusicMap = 6001;
constexpr int kAuraMap = 25900;
constexpr float kLowestWarpY = 15.0f;
constexpr int kHostTextSize = 16;
constexpr int kMacTextBufferSize = 13;
constexpr int kMacTextLength = 12;
constexpr uint32_t kFlagArenaStrip = 0x0004;
// An order whose host cannot be taken ends as a refused order does (text 703).
constexpr int32_t kRefusedOrder = 3;
constexpr int kDisconnectWithError = 1;

GameEntryLinkSet& E() {
    return GameEntryLinks();
}

// The host text of the order: at most 15 characters, always terminated.
void OrderHost(char out[kHostTextSize]) {
    std::memcpy(out, gZone.block + 24, kHostTextSize - 1);
    out[kHostTextSize - 1] = 0;
}

// The host text with anything but printable ASCII shown as '?': it came from the server.
void PrintableHost(const char* host, char out[kHostTextSize]) {
    int i = 0;
    for (; i < kHostTextSize - 1 && host[i] != 0; ++i)
        out[i] = host[i] >= 0x20 && host[i] < 0x7F ? host[i] : '?';
    out[i] = 0;
}

void SetStripFlag(uint8_t* rec, float x, float z) {
    uint32_t flags = U32(rec, 128);
    if (IsInArenaStrip(x, z))
        flags |= kFlagArenaStrip;
    else
        flags &= ~kFlagArenaStrip;
    std::memcpy(rec + 128, &flags, 4);
}

}  // namespace

ZoneLoginState& ZoneState() {
    return gZone;
}

void ResetZoneMoveForTests() {
    gZone = ZoneLoginState{};
}

bool IsInArenaStrip(float x, float z) {
    return x >= -80.0f && x <= 80.0f &&
           ((z >= 160.0f && z <= 320.0f) || (z >= -320.0f && z <= -160.0f));
}

void GetMacAddressText(char* destination, int size) {
    if (!destination || size <= 0)
        return;
    const std::string text = platform::net::MacAddressText();
    safe_strcpy(destination, text.c_str(), size);
}

namespace {

void EndOrder(int32_t result);

}  // namespace

void ZoneLoginOrder(const uint8_t* p, int len) {
    if (!p || len < kPacketHeaderSize + kZoneBlockSize)
        return;
    const int32_t result = S32(p, 6);
    const int32_t port = S32(p, 26);
    if (result == 1 && OwnCharacter()) {
        // A port no server can have leaves the connection as it is: closing it would only
        // strand the player.
        if (port <= 0 || port > 0xFFFF) {
            LogInputLine(gZoneBadPort, "CMD_ZONE_LOGIN_REQ : bad port %d", port);
            return;
        }
        char host[kHostTextSize];
        std::memcpy(host, p + 6 + 24, kHostTextSize - 1);
        host[kHostTextSize - 1] = 0;
        // As at login, the server names the zone server by a dotted IPv4 address: a name would
        // be looked up on the frame thread for as long as the resolver likes. Anything else
        // ends the move, and the connection stays where it is.
        if (!platform::net::IsIPv4Literal(host)) {
            char shown[kHostTextSize];
            PrintableHost(host, shown);
            LogInputLine(gZoneBadHost, "CMD_ZONE_LOGIN_REQ : host refused \"%s\"", shown);
            EndOrder(kRefusedOrder);
            return;
        }
        std::memcpy(gZone.block, p + 6, kZoneBlockSize);
        ObjectDebugPrint("CMD_ZONE_LOGIN_REQ : %s : %d", host, port);
        if (CLSock* c = GameConnection()) {
            c->Close();
            if (!c->Connect(host, static_cast<uint16_t>(port))) {
                // The old connection is gone and there is no new one: say so, as a dropped
                // connection does, instead of sending zone logins into nothing.
                LogInputLine(gZoneBadHost, "CMD_ZONE_LOGIN_REQ : no connection to %s : %d", host,
                             port);
                NetServices().OpenInterExit(kDisconnectWithError);
                return;
            }
        }
        gZone.warpPending = 1;
        gZone.lastSend = platform::base::timeGetTime();
        return;
    }
    EndOrder(result);
}

namespace {

void EndOrder(int32_t result) {
    E().shell->StopLoadingScreen();
    E().windows->ClearRequestPending();
    gZone.loginDone = 0;
    switch (result) {
        case 3:
            L().windows->AddSysMessage(703, 9);
            break;
        case 4:
            L().windows->AddSysMessage(1176, 9);
            break;
        case 6:
            L().windows->AddSysMessage(E().windows->RequestedDestinationMap() == 1201 ? 1177 : 1178,
                                       9);
            break;
        default:
            break;  // 2 and 5 say nothing
    }
}

}  // namespace

void BuildZoneLoginRecord(uint8_t out[kZoneLoginRecordSize]) {
    std::memset(out, 0, kZoneLoginRecordSize);
    const char* account = E().login->Account();
    if (account) {
        const size_t n = strnlen(account, 19);
        std::memcpy(out, account, n);
    }
    std::memcpy(out + 20, gZone.block + 4, 16);
    out[36] = static_cast<uint8_t>(kZoneClientVersion & 0xFF);
    out[37] = static_cast<uint8_t>(kZoneClientVersion >> 8);
    char host[kHostTextSize];
    OrderHost(host);
    std::memcpy(out + 38, host, std::strlen(host));
    char mac[kMacTextBufferSize] = {};
    GetMacAddressText(mac, sizeof mac);
    std::memcpy(out + 54, mac, kMacTextLength);
}

void SendZoneLogin(uint16_t opcode) {
    CLSock* c = GameConnection();
    if (!c)
        return;
    GamePacket p;
    p.SetHeader(0, opcode, kZoneLoginRecordSize);
    BuildZoneLoginRecord(p.bytes + kPacketHeaderSize);
    c->SendPacket(p.bytes, kPacketHeaderSize + kZoneLoginRecordSize);
}

void ZoneLoginTick() {
    if (!gZone.warpPending)
        return;
    const uint32_t now = platform::base::timeGetTime();
    if (gZone.lastSend + kZoneLoginIntervalMs < now) {
        gZone.lastSend = now;
        SendZoneLogin(ZoneOpcode::kLogin);
    }
}

void ZoneLoginResult(const uint8_t* p, int len) {
    if (!p || len < kPacketHeaderSize + 1 || p[6] != 1)
        return;  // any other result keeps the 218s going
    // The original pauses the whole main thread here; the server expects the confirmation no
    // sooner than that.
    platform::base::Sleep(1000);
    LogLine("존이동성공");
    gZone.warpPending = 0;
    SendZoneLogin(ZoneOpcode::kLoginConfirm);
    gZone.loginDone = 1;
    gZone.doneTime = platform::base::GetTickCount();
    E().windows->ClearWarpRequest();
    E().windows->ClearCharmFlags();
    if (E().windows->RequestedDestinationMap() == kArenaMap)
        E().windows->HideWarPanels();
    if (E().music->Exists()) {
        E().music->ClearPlaylist();
        E().music->Click(5, 0);
    }
}

void AckUserWarp(CharParser& parser, const uint8_t* p, int len) {
    if (!p || len < kWarpPacketSize)
        return;
    const uint16_t id = U16(p, 0);
    float x = F32(p, 6), y = F32(p, 10), z = F32(p, 14);
    const int32_t map = S32(p, 18);
    const int32_t gradeUp = S32(p, 22);
    GameEntryState& state = EntryState();
    OwnCharacterLink& oc = *E().character;
    const bool own = id == OwnObjectId();

    parser.readyNoticeState = 0;
    if (own && state.worldResetDone == 0 && map != state.ownMap)
        ResetWorld(&parser);
    if (!WorldPointOrLog("warp", id, x, y, z))
        return;
    OBJECT* ownObject = OwnCharacter();
    PlayerRecordEntry* e = parser.PlayerEntry(id);
    if (own) {
        if (ownObject) {
            if (oc.ActionInProgress(ownObject))
                oc.CancelAction(ownObject);
            oc.SetWarpMarker(ownObject, -2);
        }
    } else {
        if (!e || !e->present)
            return;
        PutF32(e->record, 52, x);
        PutF32(e->record, 60, z);
        PutF32(e->record, 132, x);
        PutF32(e->record, 140, z);
        e->spawned = 0;
        if (map == kArenaMap)
            SetStripFlag(e->record, x, z);
    }
    if (own && state.ownMap == kMusicMap && E().shell->MusicOption() < 50 && E().music->Exists())
        E().music->SetMapMusicAndClose(map);
    if (map != state.ownMap) {
        int error = 0;
        parser.SetShopSignFilter("", &error);
    }
    state.ownMap = map;

    OBJECT* o = own ? ownObject : FindObjectByIdAndClass(id, ObjectClassId::kPlayerCharacter);
    if (!o)
        return;
    const int loaded = NetCurrentMapNumber();
    if (loaded == kAuraMap)
        oc.AddMapAura(o);
    if (map == 1301 || map == 9101) {
        y = oc.CurrentHeight(o);
        if (e) {
            PutF32(e->record, 56, y);
            PutF32(e->record, 136, y);
        }
        oc.SetHoldHeight(o, true);
    }
    // The loaded map is the own character's: another character's warp to a map of its own
    // neither renumbers nor reloads the world.
    if (own)
        E().map->SetMapNumber(map);
    if (y < kLowestWarpY) {
        ObjectDebugPrint("AckUserWarp(), y = %f", static_cast<double>(y));
        y = kLowestWarpY;
    }
    if (ownObject)
        if (OBJECT* pet = L().character->PetOf(ownObject))
            oc.SetPetWarpFlag(pet, false);
    float pos[3] = {x, y, z};
    o->OnMessage(ParserMessage::kPlace, reinterpret_cast<intptr_t>(pos), kPlaceExtraWarp);
    if (own) {
        // A revival ends with the own character's warp: auto-play counts it off.
        E().windows->AutoPlayRevived();
        LogLine("own warp placed : map %d at %.0f %.0f", map, static_cast<double>(x),
                static_cast<double>(z));
        E().windows->SetMiniMap(map);
        oc.SendMove(o, x, static_cast<float>((map % 10) * 85 - 84), z);
    }
    oc.SetHoldHeight(o, false);
    if (state.ownMap != kMusicMap)
        oc.RemovePetEffect(o);
    char name[17] = {};
    if (e)
        std::memcpy(name, e->record, 16);
    if (loaded == kWarMap)
        LogInputLine(gWarWarp, "무림혈전 : %s ", name);
    ApplyWarMapMode(loaded == kWarMap, o);
    if (gradeUp == 1)
        oc.CreateArrivalEffect(o);
    if (map == kWarMap)
        LogInputLine(gWarWarp, "x: %f z: %f  %s %d  %d", static_cast<double>(x),
                     static_cast<double>(z), name, id, OwnObjectId());
    parser.VisibilityScan();
    state.worldResetDone = 0;
    E().windows->TakePendingMove();
}
