/*
 * Brings the player into the game world, moves the own character between maps and takes the world
 * down again. StartGame asks the server for entry; the character records that come back go through
 * UserGameinUser to OneCharacter, which creates or refreshes the own character and stores the
 * others for the visibility scan. MapEntryReply empties the old map with ResetWorld, places the
 * own character and reports ready, or leaves the game when the server refuses. TearDownWorld
 * builds on ResetWorld and removes what that spares. Windows, shell, music and characters are
 * reached through link objects, and gState carries the map numbers from one message to the next.
 */
#include "net/GameEntry.h"

#include <cstdio>
#include <cstring>

#include "framework/FrameClock.h"
#include "framework/Log.h"
#include "framework/LogBudget.h"
#include "framework/MemArchive.h"
#include "net/CLSock.h"
#include "net/CharParser.h"
#include "net/CharParserDetail.h"
#include "net/GameEntryLinks.h"
#include "net/HeaderOnlyRequest.h"
#include "net/MapNumberLink.h"
#include "net/NetHooks.h"
#include "net/PacketDispatcher.h"
#include "net/ZoneMove.h"
#include "platform/base/Clock.h"
#include "platform/system/MemoryStatus.h"

using namespace charparser;

namespace {

InputLogKind gCharacterRecord("character record");

// EntryState hands this out by reference, so it can be changed from outside. A teardown leaves the
// map numbers in it standing.
GameEntryState gState;

constexpr const char* kTitleMusic = "..\\datas\\music\\bg1.mp3";
constexpr int kWarMap = 8001;
constexpr int kArenaMap = 801;
constexpr int kLoginMessageAlreadyOut = 256;
// These two are bits of the u32 at offset 128 of a character record; the effect-set bits of the
// same word are written as plain numbers where they are tested.
constexpr int kFlagArenaStrip = 0x0004;
constexpr int kFlagMarks = 0x0100;

// The world managers both teardowns delete, first object of each class, in this order.
constexpr int32_t kWorldManagers[] = {ObjectClassId::kTextureManager,
                                      ObjectClassId::kInterTextureManager,
                                      ObjectClassId::kMapObjectManager,
                                      77,  // the render-unit manager
                                      ObjectClassId::kTerrain,
                                      ObjectClassId::kOctree,
                                      ObjectClassId::kWaterManager};

GameEntryLinkSet& E() {
    return GameEntryLinks();
}

bool IsTownMap(int map) {
    return map == 9001 || map == 9101 || map == 9201;
}

// The 16-byte name field may be full and hold no NUL, so the 17th byte ends the string.
void RecordName(const uint8_t* rec, char out[17]) {
    std::memcpy(out, rec, 16);
    out[16] = 0;
}

// Bit k stands for buff k + 1: a mask of 0x0005 turns on buffs 1 and 3. Clear bits are passed
// over, so this call never turns a buff off.
void ApplyItemBuffs(OBJECT* o, const uint8_t* rec) {
    const uint32_t buffs = U32(rec, 188);
    for (int k = 0; k < 16; ++k)
        if (buffs & (1u << k))
            L().character->SetItemBuff(o, k + 1, true);
}

// The height is a parameter because it comes from the parser's entry and not from the record. The
// int8_t casts keep values above 127 negative, as the receivers' signed comparisons expect them.
CharacterCopy CopyOf(const uint8_t* rec, int32_t height) {
    CharacterCopy copy;
    copy.riding = rec[184];
    copy.statusByte = rec[240];
    copy.value268 = rec[268];
    copy.value39 = rec[39];
    copy.side = static_cast<uint8_t>(SideOfFlags(U32(rec, 128)));
    copy.statusA = S32(rec, 144);
    copy.height = height;
    copy.value156 = static_cast<int8_t>(rec[156]);
    copy.value273 = rec[273];
    copy.moveA = static_cast<int8_t>(rec[48]);
    copy.moveB = static_cast<int8_t>(rec[49]);
    return copy;
}

// The guild name takes 15 bytes at offsets 20 to 34. Byte 35 is already the next value, so copying
// 16 would put it into the name.
void SetGuildOf(OBJECT* o, const uint8_t* rec) {
    char guild[16];
    std::memcpy(guild, rec + 20, 15);
    guild[15] = 0;
    L().character->SetGuild(o, guild, U32(rec, 16), S16(rec, 36), rec[35], U16(rec, 168),
                            U16(rec, 170));
}

// Another character's object refreshed from a new record (the visibility scan makes objects).
void RefreshOther(OBJECT* o, int32_t id, const uint8_t* rec, int32_t height) {
    CharacterLink& ch = *L().character;
    OwnCharacterLink& oc = *E().character;
    const uint32_t flags = U32(rec, 128);
    const int8_t moveB = static_cast<int8_t>(rec[49]);
    SetGuildOf(o, rec);
    ch.CopyValues(o, CopyOf(rec, height));
    ch.SetTitles(o, rec + 192);
    ApplyItemBuffs(o, rec);
    ch.SetGradeUpEffect(o, rec[272] != 0);
    // Other characters get effect set 0 or none here; the further sets of EffectSetOf are used for
    // the own character alone.
    ch.SetEffectSet(o, flags & 0x0008 ? 0 : -1);
    ch.SetEffectSetB(o, flags & 0x0020);
    // The byte at 270 is stored one too high, so a 0 in the record becomes -1.
    ch.SetGradeEffects(o, rec[116], rec[270] - 1, rec[271], rec[269], S32(rec, 100));
    ch.SetSide(o, SideOfFlags(flags));
    // The two tests on moveB exclude each other, so at most one of them dresses the character. The
    // second also moves look kind 1 to 2, which keeps it from firing again on the next record.
    if (moveB > 2)
        ch.ApplyEquipment(o, rec, 1);
    if (oc.LookKind(o) == 1 && moveB < 3) {
        oc.SetLookKind(o, 2);
        ch.ApplyEquipment(o, rec, 1);
    }
    ch.SetRemainSeconds(o, S32(rec, 180));
    E().windows->SetRankGrade(S32(rec, 172), id);
    ch.SetPlateMarks(o, flags & kFlagMarks);
}

// The first bit found wins, in the order written: flags 0x3000 give set 1, not 2, and none of the
// four bits gives -1.
int EffectSetOf(uint32_t flags) {
    return flags & 0x0008 ? 0 : flags & 0x1000 ? 1 : flags & 0x2000 ? 2 : flags & 0x4000 ? 3 : -1;
}

// Runs for each later record of an own character that already exists. It sets no guild, name or
// position; those come from CreateOwn, or from MapEntryReply for the position.
void RefreshOwn(OBJECT* o, const uint8_t* rec, int32_t height) {
    CharacterLink& ch = *L().character;
    OwnCharacterLink& oc = *E().character;
    const uint32_t flags = U32(rec, 128);
    ch.CopyValues(o, CopyOf(rec, height));
    ch.SetTitles(o, rec + 192);
    ApplyItemBuffs(o, rec);
    ch.SetGradeUpEffect(o, rec[272] != 0);
    ch.SetEffectSet(o, EffectSetOf(flags));
    ch.SetEffectSetB(o, flags & 0x0020);
    ch.SetRemainSeconds(o, S32(rec, 180));
    E().windows->ResetGaugeTarget();
    const int level = oc.MarkLevel(o);
    // Marks need both a level of 2 or more and the record's flag. Level 3 and up also shows the
    // second kind and the notice, unless the character says the notice was shown. In every other
    // case the marks are hidden, so a lost flag takes effect with the next record.
    if (level > 1 && (flags & kFlagMarks)) {
        oc.ShowMarks(o, true, level > 2);
        if (level > 2 && !oc.MarkNoticeShown(o))
            L().windows->AddSysMessage(2529, 9);
    } else {
        oc.ShowMarks(o, false, false);
    }
}

void LogEntryBlock(const char* characterName) {
    static const char kSlashes[] = "/////////////////////////////////////////////////////";
    LoginValuesLink& pre = *E().login;
    LogLine("%s", "");
    LogLine("%s", kSlashes);
    LogLine("SEVERID\t\t: %u", pre.ServerId());
    LogLine("CHNNELID\t: %u", pre.ChannelId());
    // The log travels in crash bundles and support mails: the account, half of a login, stays
    // out of it.
    LogLine("ACCOUNTID\t: %s", "***");
    LogLine("CHARID\t\t: %s", characterName);
    LogLine("%s", kSlashes);
    LogLine("%s", "");
}

// Builds the own character from its first record. The object gets its values before it becomes the
// local player, then the keys and camera are tied to it, and only then is the server told that
// loading is finished. If no object can be made it returns null before any key is registered or
// message sent.
OBJECT* CreateOwn(int32_t id, const uint8_t* rec, int32_t height, const char* name) {
    CharacterLink& ch = *L().character;
    OwnCharacterLink& oc = *E().character;
    GameShellLink& shell = *E().shell;
    OBJECT* o = ch.CreateCharacter(id);
    if (!o)
        return nullptr;
    o->objectId = id;
    const uint32_t flags = U32(rec, 128);
    ch.LoadCharacter(o, rec);
    SetGuildOf(o, rec);
    Place(o, F32(rec, 52), F32(rec, 56), F32(rec, 60));
    oc.SetHeight(o, height);
    ch.SetName(o, name);
    ch.ApplyEquipment(o, rec, 1);
    oc.MakeLocalPlayer(o);
    oc.CopyEntryValues(o, static_cast<int8_t>(rec[48]), static_cast<int8_t>(rec[49]), rec[39],
                       S32(rec, 148));
    ch.CopyValues(o, CopyOf(rec, height));
    ch.SetTitles(o, rec + 192);
    ApplyItemBuffs(o, rec);
    ch.SetGradeUpEffect(o, rec[272] != 0);
    // This side lasts only until OneCharacter, right after the creation, sets it again from the
    // flags.
    ch.SetSide(o, rec[38]);
    if (flags & kFlagArenaStrip)
        ch.SetStripFlag(o);
    // The same flag lets the own character's quest lists show the hidden quests.
    oc.SetHiddenQuestFlag(o, (flags & kFlagArenaStrip) != 0);
    ch.SetGradeEffects(o, rec[116], rec[270] - 1, rec[271], rec[269], S32(rec, 100));
    ch.SetRemainSeconds(o, S32(rec, 180));

    for (int key : kOwnCharacterKeys)
        shell.AddPriorityKeyHandler(key, o);
    // The camera comes after the character because it takes it as its target. Without a camera the
    // camera keys stay unregistered and the entry goes on.
    if (OBJECT* cam = oc.CreateCamera()) {
        SetGameCamera(cam);
        for (int key : kCameraKeys)
            shell.AddKeyHandler(key, cam);
        oc.SetCameraTarget(cam, o);
    }
    // StartGame set this to 0 for the time of loading.
    FrameRunning() = 1;
    SendHeaderOnly(EntryOpcode::kLoadingFinished);
    LogEntryBlock(name);

    E().windows->SendGameOptions();
    E().windows->SetHudDisplayState();
    // After a change of server this also runs, although StartGame then started no loading
    // pictures.
    if (!shell.CpuVertexProcessing())
        E().loading->FinishEnterGameLoading();
    E().music->Create(S32(rec, 64), shell.MusicOption());
    const int8_t moveB = static_cast<int8_t>(rec[49]);
    // A non-zero byte 47 decides the look value. Otherwise moveB 1 gives 510 and 2 gives 500, and
    // any other value leaves it as it was.
    if (rec[47] != 0)
        E().windows->SetBaseLookValue(rec[47]);
    else if (moveB == 1)
        E().windows->SetBaseLookValue(510);
    else if (moveB == 2)
        E().windows->SetBaseLookValue(500);
    L().windows->AddSysMessage(1685, 4);
    L().windows->AddSysMessage(3539, 4);
    if (E().login->ServerType() == 4)
        L().windows->AddSysMessage(2217, 4);
    return o;
}

// Handles one character record. An object that already exists gets new equipment and its second
// name first, whoever it belongs to. Then the record is stored, and the paths part: others are
// refreshed if they have an object, while the own character is created when missing.
void OneCharacter(CharParser& parser, int32_t id, const uint8_t* rec, int number, int count) {
    char name[17];
    RecordName(rec, name);
    const int32_t ownId = OwnObjectId();
    LogInputLine(gCharacterRecord, "%d /%d  Char: %s %d %d", number, count, name, id, ownId);
    const bool own = id == ownId;
    const int32_t map = S32(rec, 64);
    if (own)
        LogLine("w:%d s:%d zone:%d x:%f y:%f z:%f", rec[41], static_cast<int8_t>(rec[49]), map,
                static_cast<double>(F32(rec, 52)), static_cast<double>(F32(rec, 56)),
                static_cast<double>(F32(rec, 60)));
    OwnCharacterLink& oc = *E().character;
    if (OBJECT* o =
            id >= 0 ? FindObjectByIdAndClass(id, ObjectClassId::kPlayerCharacter) : nullptr) {
        // Dresses the character only when the link reports the version at offset 244 as news, so
        // repeated records do not rebuild the same equipment.
        if (oc.StoreEquipmentVersion(o, U32(rec, 244))) {
            L().character->ApplyEquipment(o, rec, 0);
            LogLine("character %d dressed again : body %lld version %u", id,
                    static_cast<long long>(S64(rec, 76)), U32(rec, 244));
        }
        char second[16];
        std::memcpy(second, rec + 249, 15);
        second[15] = 0;
        oc.SetSecondName(o, rec[248] != 0, second, U32(rec, 264));
    }
    if (id < 0) {
        LogInputLine(gCharacterRecord, "[UserGameinUser] wrong UserInfo (nid(%d) < 0)", id);
        return;
    }
    if (!own) {
        PlayerRecordEntry* e = parser.PlayerEntry(id);
        if (!e)
            return;  // ids of 3,000 and above are not kept
        // Tested before the record is stored, so it speaks of the slot as it was: a character
        // coming into an empty slot counts as not yet spawned.
        if (!e->present)
            e->spawned = 0;
        parser.StorePlayerRecord(id, rec);
        // On the arena map the strip flag follows from the position (x at 52, z at 60) and
        // replaces the server's bit. Only the stored copy changes; RefreshOther below still gets
        // the record as received.
        if (map == kArenaMap) {
            uint32_t flags = U32(e->record, 128);
            if (IsInArenaStrip(F32(rec, 52), F32(rec, 60)))
                flags |= kFlagArenaStrip;
            else
                flags &= ~static_cast<uint32_t>(kFlagArenaStrip);
            std::memcpy(e->record + 128, &flags, 4);
        }
        if (OBJECT* o = FindObjectByIdAndClass(id, ObjectClassId::kPlayerCharacter))
            RefreshOther(o, id, rec, e->height);
        return;
    }

    parser.StorePlayerRecord(id, rec);
    // The own id can lie outside the kept range too. There is no entry then, and the height is 0.
    const PlayerRecordEntry* e = parser.PlayerEntry(id);
    const int32_t height = e ? e->height : 0;
    gState.ownMap = map;
    // The notice appears on arrival and not with each later record: once the map is loaded and was
    // also the previous record's map, both comparisons fail. previousOwnMap must therefore be
    // updated after this test.
    if (NetCurrentMapNumber() != map || map != gState.previousOwnMap)
        if (IsNoticeMap(map) && E().login->ServerType() == 3)
            L().windows->AddSysMessage(1232, 8);
    gState.previousOwnMap = map;

    OBJECT* o = OwnCharacter();
    if (o)
        RefreshOwn(o, rec, height);
    else
        o = CreateOwn(id, rec, height, name);
    if (!o)
        return;
    // Done after both paths, so a character just created and one refreshed end up with the same
    // side, view option and plate marks.
    const uint32_t flags = U32(rec, 128);
    L().character->SetSide(o, SideOfFlags(flags));
    oc.SetViewOption(o, E().shell->ViewOption());
    L().character->SetPlateMarks(o, flags & kFlagMarks);
}

// Takes an object out of the table without deleting it, to be put back later.
struct Detached {
    // Stays null when nothing was detached, and Restore then does nothing.
    OBJECT* object = nullptr;
    int slot = kNoSlot;
};
// The object is removed only if the table really holds it at its own slot index; otherwise the
// result is empty and the table is untouched. The pointer must be null or a living object, as its
// slot index is read.
Detached Detach(OBJECT* o) {
    Detached d;
    if (!o || o->slotIndex < 0 || o->slotIndex >= kObjectListSize || ObjectAt(o->slotIndex) != o)
        return d;
    d.object = o;
    d.slot = o->slotIndex;
    SetObjectSlot(d.slot, nullptr);
    return d;
}
// If another object has taken the slot meanwhile, that one stays and the detached object remains
// outside the table.
void Restore(const Detached& d) {
    if (d.object && ObjectAt(d.slot) == nullptr)
        SetObjectSlot(d.slot, d.object);
}

}  // namespace

GameEntryState& EntryState() {
    return gState;
}

bool IsNoticeMap(int map) {
    switch (map) {
        case 1301:
        case 5001:
        case 6001:
        case 25100:
        case 26000:
            return true;
        default:
            return map >= 25202 && map <= 25210;
    }
}

// Prepares graphics and clock, loads the game, then asks the server for entry with the chosen
// character slot. The own character does not exist yet when this returns; it is made when its
// record arrives. Without a connection the request is skipped and the rest still runs.
void StartGame() {
    GameShellLink& shell = *E().shell;
    LogLine("Start game");
    E().windows->ClearRequestPending();
    shell.DestroyPooledResources();
    shell.InitTextureFont();
    shell.ResetAndStopAppClock();
    shell.SetUpGlow();
    // A change of server (sub-state 4) enters at once: no pictures for a scene nobody sees.
    if (!shell.CpuVertexProcessing() && shell.SceneSubState() != kChangeServerSubState)
        E().loading->StartEnterGameLoading();
    FrameRunning() = 0;
    LogLine("Load Start");
    shell.EnterGame();
    shell.PreloadMapTextures();
    if (CLSock* c = GameConnection()) {
        GamePacket p;
        p.SetHeader(0, EntryOpcode::kEnterWorld, 1);
        p.bytes[kPacketHeaderSize] = static_cast<uint8_t>(shell.SelectedCharacterSlot());
        // The server reads the slot and three bytes after it.
        c->SendPacket(p.bytes, kPacketHeaderSize + 4);
    }
    // Cleared once more after the loading steps. CreateOwn or SendMapReadyRequests sets it to 1
    // when the world can run.
    FrameRunning() = 0;
    if (auto* parser = dynamic_cast<CharParser*>(CharParserObject())) {
        int error = 0;
        parser->SetShopSignFilter("", &error);
    }
}

// Walks a list of entries that each begin with an s32 id, starting at offset 10. The id decides
// whether a pet or a character entry follows, and the two differ in size, so a wrong choice would
// shift every entry after it.
void UserGameinUser(CharParser& parser, const uint8_t* p, int len) {
    if (!p || len < 10)
        return;
    const int32_t count = S32(p, 6);
    int at = 10, read = 0;
    for (int i = 0; i < count && at + 4 <= len; ++i) {
        const int32_t id = S32(p, at);
        if (IsPetId(id)) {
            // An entry cut off by the packet's end stops the walk; the entries before it have
            // already taken effect.
            if (at + kPetEntrySize > len)
                break;
            parser.StorePetRecord(id, p + at + 4, i, count);
            at += kPetEntrySize;
            ++read;
            continue;
        }
        if (at + kCharacterEntrySize > len)
            break;
        const uint8_t* rec = p + at + 4;
        // Advanced before the record is handled, so one that OneCharacter rejects neither stops
        // the walk nor counts as unread.
        at += kCharacterEntrySize;
        OneCharacter(parser, id, rec, i, count);
        ++read;
    }
    // The count is the server's word, while the loop is bound by the bytes received. A negative
    // count reads nothing and logs nothing.
    if (read < count)
        LogInputLine(gCharacterRecord, "UserGameinUser: %d of %d records in %d bytes", read, count,
                     len);
}

void MapEntryReply(CharParser& parser, const uint8_t* p, int len) {
    // A reply cut short says nothing, not a failure: the world stays as it is.
    if (!p || len < kMapEntryReplySize)
        return;
    const uint8_t result = p[6];
    const int32_t map = S32(p, 11);
    const float x = F32(p, 15), y = F32(p, 19), z = F32(p, 23);
    OwnCharacterLink& oc = *E().character;
    if (result == 1) {
        // The own id arrives in the first two bytes of the packet. It must be set before
        // ResetWorld, which uses it to tell the own character from those it deletes.
        const uint16_t id = U16(p, 0);
        SetOwnObjectId(id);
        OBJECT* own = OwnCharacter();
        if (own)
            own->objectId = id;
        ResetWorld(&parser);
        // ResetWorld has just set this to 1; it goes back to 0 because the new map follows at
        // once.
        gState.worldResetDone = 0;
        // A warp to the map already loaded keeps the terrain and only moves the character.
        if (map != NetCurrentMapNumber())
            if (OBJECT* terrain = FindFirstObjectOfClass(ObjectClassId::kTerrain))
                E().map->RequestMapLoad(terrain, map);
        gState.lastEntryMap = map;
        if (own) {
            // ResetWorld raised this flag on a pet that travels along; it is lowered now that the
            // owner arrives.
            if (OBJECT* pet = L().character->PetOf(own))
                oc.SetPetWarpFlag(pet, false);
            // The array lives on this function's stack, so the receiver has to read it during the
            // call.
            float pos[3] = {x, y, z};
            own->OnMessage(ParserMessage::kPlace, reinterpret_cast<intptr_t>(pos), kPlaceExtraWarp);
            // The zone answer the warp request waited for: the own character stands again with
            // no target and no attack under way. A warp within the map (121) is no such answer.
            oc.ResetAfterWarp(own);
            E().windows->ClearRequestPending();
        }
        ApplyWarMapMode(map == kWarMap, own);
        if (IsTownMap(map)) {
            oc.SetMapFlag(0);
            E().windows->CloseTownWindows();
        } else {
            oc.SetMapFlag(1);
        }
        SendMapReadyRequests();
    } else {
        LeaveGame();
    }
    E().music->Click(4, 0);
    int error = 0;
    parser.SetShopSignFilter("", &error);
}

void ApplyWarMapMode(bool war, OBJECT* own) {
    OwnCharacterLink& oc = *E().character;
    if (war) {
        if (own)
            oc.ShowMarks(own, false, false);
        oc.SetMapMode(4);
        E().windows->SetWarWindowState(1);
        E().windows->CloseWindowsOnWarp();
    } else {
        E().windows->SetWarWindowState(0);
        // Only the war mode is taken back; a mode set for another reason stays.
        if (oc.MapMode() == 4)
            oc.SetMapMode(0);
    }
}

// Enters the world without a server, by feeding UserGameinUser a packet made from a stored record.
// The record must hold at least 276 bytes. Nothing happens without a terrain or when a local
// player already exists.
void EnterGameOffline(CharParser& parser, const uint8_t* storedRecord) {
    LogLine("Dummy");
    if (!storedRecord || !parser.CurrentTerrain() || LocalPlayer())
        return;
    // Opcode 100 with one entry, the own id and the record, as the server would send it.
    constexpr int kRecordBytes = 276;
    constexpr int kLength = 14 + kRecordBytes;
    uint8_t packet[kLength] = {};
    int at = 0;
    BufWriteShort(packet, 0, &at);
    BufWriteShort(packet, EntryOpcode::kUserGameinUser, &at);
    // The length field leaves out the 6 header bytes: 290 in all gives 284.
    BufWriteShort(packet, kLength - 6, &at);
    BufWriteInt(packet, 1, &at);
    // With the own id the record takes the own character's path through OneCharacter.
    BufWriteInt(packet, OwnObjectId(), &at);
    std::memcpy(packet + at, storedRecord, kRecordBytes);
    UserGameinUser(parser, packet, kLength);
    E().shell->StartAppClock();
    NetServices().SetSceneState(5, 0);
}

// The server hears of the acknowledgement and the ready map first, and of the finished loading
// only after the frames and the clock run again.
void SendMapReadyRequests() {
    ZoneState().loginDone = 0;
    SendHeaderOnly(EntryOpcode::kGameStartAck);
    SendHeaderOnly(EntryOpcode::kMapReady);
    FrameRunning() = 1;
    E().shell->StartAppClock();
    SendHeaderOnly(EntryOpcode::kLoadingFinished);
    // The count tells an entry after a return to character select from the first one, whose
    // memory budget the next lines are compared with.
    static int entries = 0;
    LogLine("World entered : %d", ++entries);
    // Loading the map freed what it read through (files, decoded pictures, the previous map's
    // objects); the heap keeps such pages until asked. They go back here, once an entry, so that
    // the budget measures the world's own set and a long session does not carry the peak.
    platform::system::ReleaseFreeHeapPages();
    E().shell->LogMemoryBudget();
    E().windows->SendGameOptions();
    E().character->SetMapMode(0);
    E().windows->ResetWar();
}

// Empties the world around the own character. Objects the parser has records of are deleted by id,
// a message to the classes then destroys characters and NPCs left without a record, and the tables
// are cleared last because the deletions read them. With a null parser only the steps that need no
// records run.
void ResetWorld(CharParser* parser) {
    OBJECT* own = OwnCharacter();
    const int32_t ownId = OwnObjectId();
    if (parser) {
        parser->readyNoticeState = 0;
        parser->ForgetTerrain();
    }
    gState.worldResetDone = 1;
    E().windows->ClearSelectionValue();

    if (parser) {
        for (int32_t id = 0; id < kPlayerRecordCount; ++id)
            if (parser->PlayerEntry(id)->present && id != ownId)
                DeleteObjectByIdAndClass(id, ObjectClassId::kPlayerCharacter);
        for (int i = 0; i < kNpcRecordCount; ++i) {
            if (!parser->NpcRecordTable()[i].present)
                continue;
            // NPCs and doors share one id range, so an id without an NPC object is tried as a
            // door.
            const int32_t id = kFirstNpcId + i;
            if (!DeleteObjectByIdAndClass(id, ObjectClassId::kNpc))
                DeleteObjectByIdAndClass(id, ObjectClassId::kDoor);
        }
        // Clones have their own records and ids, but their objects are of the NPC class.
        for (int i = 0; i < kCloneRecordCount; ++i)
            if (parser->CloneEntry(i).present)
                DeleteObjectByIdAndClass(kFirstCloneObjectId + i, ObjectClassId::kNpc);

        // Pets: the own pet's record stays while the own character has a pet.
        OBJECT* ownPet = own ? L().character->PetOf(own) : nullptr;
        const int32_t keep = ownPet ? ownPet->objectId : -1;
        auto& pets = parser->Pets();
        // erase returns the next entry, so the iterator moves on only in the branch that keeps the
        // pet.
        for (auto it = pets.begin(); it != pets.end();) {
            if (it->first == keep) {
                ++it;
                continue;
            }
            DeleteObjectByIdAndClass(it->first, ObjectClassId::kPet);
            it = pets.erase(it);
        }
    }
    if (own) {
        if (OBJECT* pet = L().character->PetOf(own)) {
            // A pet with a non-zero state value is deleted and unlinked, so that its owner keeps
            // no pointer to it. With 0 it travels along, and MapEntryReply lowers its warp flag on
            // arrival.
            if (E().character->PetStateValue(pet) != 0) {
                E().windows->HidePetGauge();
                DeleteObjectByIdAndClass(pet->objectId, ObjectClassId::kPet);
                L().character->SetPetLink(own, nullptr);
            } else {
                E().character->SetPetWarpFlag(pet, true);
            }
        }
    }

    // The message below destroys every player character in the table. Taking the own one out for
    // that moment is what keeps it alive across a map change.
    Detached keptOwn = Detach(own);
    SendMessageToClass(ObjectClassId::kPlayerCharacter, ObjectMessageKind::kDumpOrDestroy, 0,
                       kDestroyExtra);
    SendMessageToClass(ObjectClassId::kNpc, ObjectMessageKind::kDumpOrDestroy, 0, kDestroyExtra);
    Restore(keptOwn);

    if (parser) {
        const uint32_t now = WorldTickCount();
        parser->lastScanTime = now;
        parser->lastCloneTime = now;
        // Every slot becomes 0xFFFF: 0 is a real slot, and a record must not seem to own it.
        parser->ClearTables();
        parser->ClearGroundItems();
    }
}

void ResetWorld() {
    ResetWorld(dynamic_cast<CharParser*>(CharParserObject()));
}

// Removes the whole world, including the own character that ResetWorld spares. Objects that must
// survive are detached before the broadcast and restored after it. The way to character select
// also keeps the hooks' retained object and sets its scene state here; on the way to login
// LeaveGame has already set it.
void TearDownWorld(WorldTeardown kind) {
    NetHooks& hooks = NetServices();
    const bool toSelect = kind == WorldTeardown::kToCharacterSelect;
    LogLine("World left for %s", toSelect ? "character select" : "login");
    if (!toSelect)
        E().shell->StopMusic();
    hooks.DeleteMusicPlayerWindow();
    Detached retained;
    if (toSelect) {
        hooks.ResetSceneValues();
        retained = Detach(hooks.RetainedObject());
    } else {
        E().windows->ClearMinimapTarget();
        hooks.DeleteModelAddOnManager();
    }
    // Only the first object of each class is deleted here; the broadcast further down is sent
    // after that.
    for (int32_t cls : kWorldManagers)
        if (OBJECT* o = FindFirstObjectOfClass(cls))
            delete o;
    if (toSelect)
        hooks.ClearCurrentTerrain();
    hooks.ReleaseGlowTargets();
    ResetWorld();
    if (!toSelect)
        hooks.ClearCurrentTerrain();
    // The broadcast below would destroy these as well, so they leave the table first.
    Detached parser = Detach(CharParserObject());
    Detached cursor = Detach(hooks.CursorObject());
    Detached windows = Detach(hooks.WindowManagerObject());
    (void)windows;  // the window manager is replaced below, never put back
    hooks.ClearCursorFields();
    // Nothing shields the own character this time, so it goes with the others.
    SendMessageToClass(ObjectClassId::kPlayerCharacter, ObjectMessageKind::kDumpOrDestroy, 0,
                       kDestroyExtra);
    SendMessageToClass(ObjectClassId::kNpc, ObjectMessageKind::kDumpOrDestroy, 0, kDestroyExtra);
    BroadcastObjectMessage(ObjectMessageKind::kDumpOrDestroy, 0, kDestroyExtra);
    // The global pointers must not outlive the destroyed objects: the camera here, the effect
    // manager and the local player below.
    SetGameCamera(nullptr);
    if (toSelect)
        hooks.DisableDeviceResources();
    else
        E().shell->DestroyPooledResources();
    // Restore needs the old slots still empty, so nothing that adds objects belongs between the
    // broadcast and these calls.
    Restore(parser);
    Restore(cursor);
    Restore(retained);
    if (toSelect)
        hooks.ClearKeyHandlers();
    SetEffectManager(nullptr);
    hooks.ReplaceWindowManager();
    hooks.ClearInterfaceManagerPointer();
    hooks.EndImeInput();
    E().character->MakeLocalPlayer(nullptr);
    SetLocalPlayer(nullptr);
    hooks.ClearModelCaches();
    if (toSelect) {
        hooks.SetSceneState(2, 0);
        hooks.ClearSharedVertexBuffers();
        if (hooks.MusicEnabled())
            hooks.PlayMusic(kTitleMusic, 0);
        hooks.DeleteModelAddOnManager();
    } else {
        hooks.ClearSharedVertexBuffers();
    }
}

// Returns to the login screen after a refused entry or on request. A client already there only
// gets a message. Otherwise the scene changes first, and the teardown runs only if an own
// character exists.
void LeaveGame() {
    GameShellLink& shell = *E().shell;
    NetHooks& hooks = NetServices();
    E().windows->DeletePendingDialog();
    shell.ReleaseMapTextures();
    if (shell.SceneState() == 1 && shell.LoginWindowExists()) {
        shell.ShowLoginMessage(kLoginMessageAlreadyOut, 0);
        return;
    }
    hooks.SetSceneState(1, 0);
    shell.ClearSceneSubState();
    if (OwnCharacter())
        TearDownWorld(WorldTeardown::kToLogin);
    if (hooks.MusicEnabled())
        hooks.PlayMusic(kTitleMusic, 0);
}

// 0 starts the game and 1 leaves it; other values are ignored.
void HandleGameEntryMessage(intptr_t param) {
    if (param == 0)
        StartGame();
    else if (param == 1)
        LeaveGame();
}

void ResetGameEntryForTests() {
    gState = GameEntryState{};
}
