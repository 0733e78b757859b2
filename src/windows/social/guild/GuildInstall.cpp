/*
 * Connects three windows (the war board, the title window and the call window) to the interface
 * manager and fills the link tables they use to reach the rest of the client. Each Ops function
 * returns a set of callbacks: build creates the window, query answers whether it is shown and
 * takes item hand-overs, and the title window alone adds an Escape handler. InstallGuildWindows
 * registers the sets and assigns the links. The callbacks hold no pointer to a player, guild
 * window or camera but look it up on each call, so each handles its absence.
 */
#include "windows/social/guild/GuildInstall.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "effect/ZoneEffects.h"
#include "character/Pinokio.h"
#include "framework/ByulhoDataMgt.h"
#include "framework/ObjectList.h"
#include "net/CharParser.h"
#include "windows/social/guild/InterByulho.h"
#include "windows/social/guild/InterCallToGuild.h"

#include "windows/social/guild/InterMunpaWar.h"
#include "windows/manager/HudActionLinks.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/slots/DragDrop.h"
#include "windows/social/InterMunpa.h"

namespace {

using S = InterfaceWindowSlot;
using Q = InterfaceQuery;

InterfaceWindowOps WarBoardOps() {
    InterfaceWindowOps ops;
    ops.build = [](IFManager& manager, WindowPositions&) -> OBJECT* {
        return new InterMunpaWar(&manager);
    };
    ops.query = [](OBJECT* window, Q query, intptr_t arg) -> intptr_t {
        // The cast is unchecked. It holds because this set is registered for the same slot whose
        // window build creates.
        auto* board = static_cast<InterMunpaWar*>(window);
        switch (query) {
            case Q::kShown: return board->Shown() ? 1 : 0;
            case Q::kSlotHandOver: {
                // An item used on the war maps puts the board away and ends the entry.
                const auto* h = reinterpret_cast<const SlotHandOver*>(arg);
                // The argument carries a pointer as an integer; a null one or any other operation
                // returns 0 before the board is touched.
                if (!h || h->op != HandOverOp::kUseShow)
                    return 0;
                // The board is reset even when the guild window can't be found; only the clearing
                // of its flag depends on the lookup, and the answer is 1 either way.
                board->Reset();
                if (auto* guild = g_pIFManager ? dynamic_cast<InterMunpa*>(
                                                     g_pIFManager->Window(S::kInterMunpa))
                                               : nullptr)
                    guild->warEntered = 0;
                return 1;
            }
            default: return 0;
        }
    };
    return ops;
}

void FillWarLinks() {
    GuildWarLinks& l = GuildWarWorld();
    // The function is fetched at call time, so it may be set after installation; while it is empty
    // the call does nothing.
    l.setMapMode = [](int mode) {
        if (const auto& f = HudActions().setMapMode)
            f(mode);
    };
    // The war gates' flags hide the region markers of the gate map (the local player's map-zone
    // marker keeps them).
    l.setGateFlag = [](int index, int value) { SetMapZoneMarkerHidden(index, value != 0); };
    // The knock-out line of state 6 names another character's record (name first, 15 bytes).
    GuildWindow().otherCharacterName = [](int index) -> const char* {
        const PlayerRecordEntry* e = TheCharParser().PlayerEntry(index);
        if (!e || !e->present)
            return nullptr;
        // The buffer is shared by all calls: the next successful lookup overwrites it, so a caller
        // that needs two names must copy the first. Byte 15 is set to zero because a name may fill
        // all 15 copied bytes.
        static char name[16];
        std::memcpy(name, e->record, 15);
        name[15] = '\0';
        return name;
    };
}

// Null both when there is no local player link and when its object is not a Pinokio, so callers
// test the result before use.
Pinokio* Own() {
    LocalPlayerLink* player = LocalPlayer();
    return player ? dynamic_cast<Pinokio*>(player->PlayerObject()) : nullptr;
}

bool Shown(S slot) {
    return g_pIFManager && g_pIFManager->Query(slot, Q::kShown) != 0;
}

InterfaceWindowOps TitleOps() {
    InterfaceWindowOps ops;
    ops.build = [](IFManager& manager, WindowPositions&) -> OBJECT* {
        return new InterByulho(&manager);
    };
    ops.query = [](OBJECT* window, Q query, intptr_t arg) -> intptr_t {
        auto* w = static_cast<InterByulho*>(window);
        if (query == Q::kShown)
            return w->Open() ? 1 : 0;
        if (query == Q::kSlotHandOver && arg) {
            const auto* h = reinterpret_cast<const SlotHandOver*>(arg);
            if (h->op != HandOverOp::kUseCheck)
                return 0;
            // The 64-bit id goes over as two halves, low first: 0x0000000500000007 is passed as 7,
            // then 5.
            w->CheckUseItem(static_cast<uint32_t>(h->id), static_cast<uint32_t>(h->id >> 32),
                            h->slot, 0);
            return 1;
        }
        return 0;
    };
    // Escape closes an open title window and puts the worn title back.
    ops.escape = [](OBJECT* window, int) {
        auto* w = static_cast<InterByulho*>(window);
        if (!w->Open())
            return false;
        w->ApplyTitle();
        return true;
    };
    return ops;
}

InterfaceWindowOps CallOps() {
    InterfaceWindowOps ops;
    ops.build = [](IFManager& manager, WindowPositions&) -> OBJECT* {
        return new InterCallToGuild(&manager);
    };
    ops.query = [](OBJECT* window, Q query, intptr_t arg) -> intptr_t {
        auto* w = static_cast<InterCallToGuild*>(window);
        if (query == Q::kShown)
            return w->Shown() ? 1 : 0;
        if (query == Q::kSlotHandOver && arg) {
            const auto* h = reinterpret_cast<const SlotHandOver*>(arg);
            if (h->op != HandOverOp::kUseCheck)
                return 0;
            // Slot and list come before the id halves here, unlike the title window's call, which
            // starts with the halves.
            w->CheckUseItem(h->slot, h->list, static_cast<uint32_t>(h->id),
                            static_cast<uint32_t>(h->id >> 32));
            return 1;
        }
        return 0;
    };
    return ops;
}

void FillTitleLinks() {
    TitleWindowLinkSet& l = TitleWindowLinks();
    l.ownTitle = [](int grade) {
        // This is the answer when there is no local player or the grade is outside 0..2: grade 5
        // returns {5, 0, -1, -1} without indexing m_titles.
        TitleValues v{grade, 0, -1, -1};
        Pinokio* me = Own();
        if (!me || grade < 0 || grade > 2)
            return v;
        int32_t type = 0, number = 0;
        uint32_t a = 0, b = 0;
        me->m_titles[grade].GetSettings(&type, &number, &a, &b);
        v.number = number;
        // The casts mirror those in setOwnTitle: a -1 stored there as 0xFFFFFFFF reads back here
        // as -1.
        v.first = static_cast<int32_t>(a);
        v.second = static_cast<int32_t>(b);
        return v;
    };
    l.setOwnTitle = [](const TitleValues& v) {
        Pinokio* me = Own();
        if (me && v.grade >= 0 && v.grade <= 2)
            me->m_titles[v.grade].Set(v.grade, v.number, static_cast<uint32_t>(v.first),
                                      static_cast<uint32_t>(v.second));
    };
    l.setTitleOf = [](int32_t id, const TitleValues& v) {
        // An unknown id and an object of another type both end as null, and the caller gets false;
        // setOwnTitle skips silently instead.
        auto* who = dynamic_cast<Pinokio*>(FindObjectByIdAndClass(id, ObjectClassId::kPlayerCharacter));
        if (!who || v.grade < 0 || v.grade > 2)
            return false;
        who->m_titles[v.grade].Set(v.grade, v.number, static_cast<uint32_t>(v.first),
                                   static_cast<uint32_t>(v.second));
        return true;
    };
    l.titlesFor = [](uint64_t itemId) {
        std::vector<std::pair<int32_t, std::string>> out;
        ByulhoDataMgt* table = ByulhoDataMgt::GetInstance();
        if (!table)
            return out;
        std::vector<const TitleRecord*> records;
        table->ListTitles(static_cast<int64_t>(itemId), records);
        for (const TitleRecord* r : records) {
            // The title's name stands from the record's byte 40 to its end.
            const auto* name = reinterpret_cast<const char*>(r->raw.data() + 40);
            // The length is bounded by the bytes left after offset 40, so a name without a closing
            // zero stops at the record's end. The text is copied, so the result doesn't depend on
            // the table's records.
            out.emplace_back(r->number, std::string(name, strnlen(name, kTitleRecordSize - 40)));
        }
        return out;
    };
    l.blockingWindowOpen = [] {
        return Shown(S::kCInterCharm) || Shown(S::kInterPremiumCharm) || Shown(S::kCInterDye) ||
               Shown(S::kInterHairdressing) || Shown(S::kInterChangeLooksPet);
    };
    l.markStateB = [] {
        Pinokio* me = Own();
        // Without a local player the result is 0, which a caller can't tell from a real state of
        // 0.
        return me ? me->GetMarkStateB() : 0;
    };
    // The camera keeps its place and turns to the own character (1028 with 0), then goes back.
    l.closeUp = [](bool close) {
        // The flag is inverted on the way: close true sends 0, false sends 1. Without a camera
        // nothing is sent.
        if (OBJECT* camera = FindFirstObjectOfClass(ObjectClassId::kCamera))
            camera->OnMessage(1028, close ? 0 : 1, 0);
    };
}

}  // namespace

// The links are only assigned here, not called, so no local player, camera or title table has to
// exist yet.
void InstallGuildWindows() {
    RegisterInterfaceWindow(S::kInterMunpaWar, WarBoardOps());
    RegisterInterfaceWindow(S::kInterByulho, TitleOps());
    RegisterInterfaceWindow(S::kInterCallToGuild, CallOps());
    FillTitleLinks();
    FillWarLinks();
}
