#include "windows/manager/CharacterWindowLinks.h"

#include <cstring>

#include "character/Pinokio.h"
#include "framework/GameGlobals.h"
#include "framework/ObjectMessage.h"
#include "framework/Log.h"
#include "net/CharParser.h"
#include "net/CharParserLinks.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/ServerMessages.h"
#include "windows/manager/SharedOperations.h"

namespace {

Pinokio* OwnCharacter() {
    LocalPlayerLink* lp = LocalPlayer();
    return lp ? dynamic_cast<Pinokio*>(lp->PlayerObject()) : nullptr;
}

uint32_t BodyU32(const uint8_t* body, int at) {
    uint32_t v = 0;
    std::memcpy(&v, body + at, sizeof v);
    return v;
}

// The character is built again from its record in the parser's table (which the state list
// has just given the new job).
void RebuildLook(Pinokio& p) {
    const PlayerRecordEntry* e = TheCharParser().PlayerEntry(p.objectId);
    if (!e || !e->present)
        return;
    const CharacterLookRecord look =
        CharacterLookRecord::Read(e->record, CharacterLookRecord::kSize);
    p.LoadCharacter(look);
    p.ApplyEquipment(look, true);
    LogLine("look of %d rebuilt for job %d", static_cast<int>(p.objectId), look.classByte);
}

// The server's user records, look records and own record reach the character objects.
void InstallServerRecordCharacters() {
    ServerRecordLinks& r = ServerRecords();
    r.applyUserState = [](OBJECT* o, const uint8_t* body) {
        auto* p = dynamic_cast<Pinokio*>(o);
        if (!p || !body)
            return;
        p->m_stateValue = BodyU32(body, 244);
        p->m_hasSecondName = body[248] != 0 ? 1 : 0;
        if (p->m_hasSecondName) {
            char text[17] = {};
            std::memcpy(text, body + 249, 16);  // at most 16 bytes, terminated here
            p->m_secondName = text;
            p->m_secondNameValue = static_cast<int32_t>(BodyU32(body, 264));
        }
        LogLine("user state of %d: %u", static_cast<int>(p->objectId), p->m_stateValue);
    };
    r.applyStateList = [](OBJECT* o, const uint8_t* body, int job) {
        auto* p = dynamic_cast<Pinokio*>(o);
        if (!p || !body)
            return;
        // Jobs 6 and 7 arrive as 11 and 12; the character keeps the base job its model has.
        const int baseJob = static_cast<int8_t>(body[41]);
        p->m_warSide = body[38];
        p->m_level = body[39];
        p->m_grade = body[40];
        p->m_storeTitle[0] = 0;
        LogLine("state list of %d: job %d level %d grade %d", static_cast<int>(p->objectId), job,
                body[39], body[40]);
        // The own character's look follows its own rule (rebuildLook).
        if (!p->IsLocal() && p->m_look.classIndex != baseJob)
            RebuildLook(*p);
    };
    r.rebuildLook = [](OBJECT* o) {
        if (auto* p = dynamic_cast<Pinokio*>(o))
            RebuildLook(*p);
    };
    r.applyLook = [](OBJECT* o, const uint8_t* look) {
        if (auto* p = dynamic_cast<Pinokio*>(o))
            p->ApplyEquipmentRecord(look, kInfoLookSize);
    };
    r.setRebirthOffer = [](OBJECT* o) {
        if (auto* p = dynamic_cast<Pinokio*>(o))
            p->m_rebirthOffer = 1;
    };
    r.giveGuildAndTitles = [](OBJECT* player, const CharacterInfo& own) {
        if (!dynamic_cast<Pinokio*>(player))
            return;
        CharacterLink& ch = *ParserLinks().character;
        ch.SetGuild(player, own.guildName, own.guildId, static_cast<int16_t>(own.guildMark),
                    static_cast<uint8_t>(own.guildRank), own.guildWord1, own.guildWord2);
        ch.SetTitles(player, own.titleRecords[0]);
        // The own record's look: the worn set's step effect, for the record's side.
        static_cast<Pinokio*>(player)->UpdateSetItemEffect(own.look, kInfoLookSize, own.side);
    };
}

}  // namespace

void InstallCharacterWindowLinks() {
    PinokioWindowLinks& w = PinokioWindows();
    w.mainHudButton = [](int button) {
        if (g_pIFManager)
            if (OBJECT* hud = g_pIFManager->Window(InterfaceWindowSlot::kInterMAIN))
                hud->OnMessage(ObjectMessageKind::kButtonClick, button, 0);
    };
    w.systemLine = [](int text, int channel) {
        if (g_pIFManager)
            g_pIFManager->AddSysMessage(text, channel);
    };
    w.showDeathWindow = [] {
        if (g_pIFManager)
            g_pIFManager->ShowDeathWindow();
    };
    // The own job skills are counted by the interface's shared operation.
    PinokioFight().ownJobSkillIndex = [](int32_t skill) { return GetOwnJobSkillIndex(skill); };
    InterfaceWorldLinks& world = InterfaceWorld();
    world.sendWarpRequest = [] {
        if (Pinokio* own = OwnCharacter())
            own->SendWarpRequest();
    };
    world.mapMode = [] { return PinokioShared().mapMode; };
    InstallServerRecordCharacters();
}
