// The guild window's part of the guild war: the entry checks and the entry request, the table of
// members the master names and the list request the server asks for, the arrival reports on
// the war maps and the war state messages.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "framework/GameGlobals.h"
#include "framework/Log.h"
#include "framework/MessageUnitList.h"
#include "framework/MsgTable.h"
#include "framework/WarState.h"
#include "net/NetReader.h"
#include "net/PacketFields.h"
#include "platform/base/Clock.h"
#include "windows/manager/ManagerCalls.h"
#include "windows/social/guild/GuildWar.h"
#include "windows/social/guild/InterMunpaWar.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/manager/ManagerMessages.h"
#include "windows/npcservice/ItemCare.h"
#include "windows/social/InterMunpa.h"

namespace {

// Compared with <=, so 50,000,000 is the smallest sum that passes the entry check; honour passes
// at exactly 50.
constexpr int64_t kWarEntryMoney = 49999999;
constexpr int32_t kWarEntryHonour = 50;

void SysLine(int text, int colour = 9) {
    if (g_pIFManager)
        g_pIFManager->AddSysMessage(text, colour);
}

// The war gates of the current map's events: two open (or close) at once and the others follow
// as door units once the sequence before them has played. Without map events nothing moves.
void PlayWarGates(bool open) {
    // Opening starts events 0 and 2, then 1 and 3 after t, then 4 and 5 once event 1's duration is
    // added. Closing runs the other way: 4 and 5 at once, 1 and 3 queued without delay, 0 and 2
    // after event 1's duration. If OpenEventTimed returns 2 and event 1 lasts 3, the last opening
    // doors wait 5 seconds.
    MapEventLink* events = CurrentMapEvents();
    if (!events) {
        LogLine("guild war gates %s : no map events", open ? "open" : "close");
        return;
    }
    MessageUnitList& units = MessageUnitList::GetInstance();
    const auto door = [&](uint32_t event, bool opens, float delay) {
        units.Add(new TqMessageUnit_DoorEvent(event, opens, delay));
    };
    float t = 0.0f;
    if (open) {
        t = events->OpenEventTimed(0);
        events->OpenEvent(2);
        door(1, true, t);
        door(3, true, t);
        t += events->EventDuration(1);
        door(4, true, t);
        door(5, true, t);
    } else {
        events->CloseEvent(4);
        events->CloseEvent(5);
        door(1, false, 0.0f);
        door(3, false, 0.0f);
        t = events->EventDuration(1);
        door(0, false, t);
        door(2, false, t);
    }
    LogLine("guild war gates %s : the last doors after %.2f s", open ? "open" : "close",
            static_cast<double>(t));
}

InterMunpaWar* WarBoard() {
    // Null without a manager, or when the slot is empty or holds another type of window, so
    // callers test it before use.
    return g_pIFManager ? dynamic_cast<InterMunpaWar*>(
                              g_pIFManager->Window(InterfaceWindowSlot::kInterMunpaWar))
                        : nullptr;
}

bool Named(const WarParticipantEntry& e, const char* name) {
    // A cleared entry never matches, not even an empty name. The comparison ends at the packet's
    // name size.
    return e.name[0] && std::strncmp(e.name, name, kWarNameSize) == 0;
}

}  // namespace

bool InterMunpa::CanEnterGuildWar() {
    const GuildRecord& r = info.record;
    // The first rule that fails picks the one line the player sees, so the order of these checks
    // decides the message. The guild level must be at least 4 here, while answering the server's
    // list request needs only 3.
    if (OwnGuildGrade != 6) {
        SysLine(2643);
        return false;
    }
    if (r.level <= 3) {
        SysLine(2657);
        return false;
    }
    if (CountSelectedParticipants() <= 0) {
        SysLine(2658);
        return false;
    }
    if (OwnCharacterInfo().money <= kWarEntryMoney) {
        SysLine(2642);
        return false;
    }
    if (r.honour < kWarEntryHonour) {
        SysLine(2674);
        return false;
    }
    return true;
}

int InterMunpa::BuildWarRequest(uint16_t opcode, int32_t field, uint8_t* out) const {
    std::memset(out, 0, kWarRequestBytes);
    packet_fields::PutRequestHeader(out, 0, opcode, kWarRequestPayload);
    uint8_t* body = out + 6;
    PutU32(body, info.record.guildId);
    char names[kWarMaxNames][kWarNameSize];
    // Both requests carry the names written (at most 48), not the members selected.
    const int n = CollectWarNames(warOfficers, warMembers, kGuildMembers, names);
    // The names take at most 48 x 15 = 720 bytes from offset 6 and so end at 726, short of the
    // entry fields at 728 and 736. The array is not initialised, so only the n rows filled are
    // copied; the rest of the body stays zero.
    body[4] = static_cast<uint8_t>(n);
    body[5] = 0;
    std::memcpy(body + 6, names, static_cast<size_t>(n) * kWarNameSize);
    if (opcode == GuildWarOpcode::kEntry) {
        PutU32(body + 728, field);
        PutU32(body + 736, info.record.guildId);
    }
    return kWarRequestBytes;
}

bool InterMunpa::RequestGuildWarEntry(int32_t field, int32_t) {
    if (!CanEnterGuildWar())
        return false;
    uint8_t packet[kWarRequestBytes];
    // Building the request fills the buffer and returns its length before SendToServer is entered,
    // so one line does both steps.
    SendToServer(packet, BuildWarRequest(GuildWarOpcode::kEntry, field, packet));
    LogLine("guild war entry sent : field %d, %d names", field,
            std::min(CountSelectedParticipants(), kWarMaxNames));
    return true;
}

void InterMunpa::ReportWarArrival(int arrived) {
    // A negative argument means the map the character is on now. Maps outside the set send nothing
    // and leave the flag alone.
    const int map = arrived >= 0 ? arrived : CurrentWorldMap();
    const auto& set = InterfaceWorld().isMapSet2401;
    if (!set || !set(map))
        return;
    uint8_t packet[14];
    // The first report after a war is preceded by one with the value 0; later ones carry the map
    // alone until OnWarClosed clears the flag.
    if (!WarArrivalReported) {
        SendToServer(packet, BuildWarArrival(0, packet));
        WarArrivalReported = 1;
    }
    SendToServer(packet, BuildWarArrival(map, packet));
}

void InterMunpa::OnWarClosed() {
    warReturnRunning = 0;
    warReturnMs = 0;
    warBarrier = 0;
    WarArrivalReported = 0;
    // For the master this empties both tables and builds them anew. warSelectedNames is kept, so
    // members picked earlier who are still on-line come back selected.
    RefreshParticipantChecks(true);
}

void InterMunpa::BuildParticipantTables() {
    int o = 0, m = 0;
    // The list ends at the first empty name. Grades above 1 go to the officers' table and the rest
    // to the members', each filled without gaps. Entries beyond the new ends are not touched here;
    // clearing them is left to RefreshParticipantChecks(true).
    for (int i = 0; i < kGuildMembers && info.members[i].name[0]; ++i) {
        const GuildMemberEntry& src = info.members[i];
        WarParticipantEntry& e = src.grade > 1 ? warOfficers[o++] : warMembers[m++];
        e = WarParticipantEntry{};
        std::memcpy(e.name, src.name, strnlen(src.name, kWarNameSize));
        e.grade = src.grade;
        e.presence = src.presence;
        // The master always takes part; a named member who is on-line stays chosen.
        if (e.grade == 6)
            e.selected = 1;
        if (e.presence != 0)
            for (const std::string& name : warSelectedNames)
                if (Named(e, name.c_str()))
                    e.selected = 1;
    }
}

void InterMunpa::RefreshParticipantChecks(bool clear) {
    // Clearing comes before the grade test, so a player who is not the master ends up with empty
    // tables.
    if (clear)
        for (int i = 0; i < kGuildMembers; ++i)
            warOfficers[i] = warMembers[i] = WarParticipantEntry{};
    if (OwnGuildGrade != 6)
        return;
    BuildParticipantTables();
}

void InterMunpa::ToggleParticipant(int box) {
    if (OwnGuildGrade != 6 || box < 0 || box > 9)
        return;
    const GuildMemberEntry* row = SelectedEntry();
    if (!row || !row->name[0])
        return;
    // Boxes 0 to 3 stand for officers and 4 to 9 for members. The box only chooses the table; the
    // person is the row selected in the member list.
    WarParticipantEntry* table = box < 4 ? warOfficers : warMembers;
    for (int i = 0; i < kGuildMembers; ++i) {
        WarParticipantEntry& e = table[i];
        // The master's own tick cannot be removed, and only a member whose presence is 1 can be
        // switched.
        if (Named(e, row->name) && e.presence == 1 && e.grade != 6) {
            e.selected = e.selected ? 0 : 1;
            break;
        }
    }
    // Rebuilt from both tables each time, because BuildParticipantTables restores the ticks from
    // this list when the member data is read again.
    warSelectedNames.clear();
    for (int i = 0; i < kGuildMembers; ++i)
        for (const WarParticipantEntry* e : {&warOfficers[i], &warMembers[i]})
            if (e->selected)
                warSelectedNames.emplace_back(e->name, strnlen(e->name, kWarNameSize));
}

int InterMunpa::CountSelectedParticipants() const {
    int n = 0;
    // Counts every tick in both tables, so the result can exceed the 48 names a request carries.
    for (int i = 0; i < kGuildMembers; ++i)
        n += (warOfficers[i].selected ? 1 : 0) + (warMembers[i].selected ? 1 : 0);
    return n;
}

void InterMunpa::OnParticipantRequest() {
    if (OwnGuildGrade != 6) {
        SysLine(1751);
        return;
    }
    if (info.record.level <= 2) {
        SysLine(1750);
        return;
    }
    if (CountSelectedParticipants() <= 0) {
        SysLine(1749);
        return;
    }
    uint8_t packet[kWarRequestBytes];
    // The field argument is 0 and unused for this opcode: only the entry request writes the fields
    // at 728 and 736.
    SendToServer(packet, BuildWarRequest(GuildWarOpcode::kParticipants, 0, packet));
}

void InterMunpa::OnParticipantResult(int32_t result) {
    if (result == 0)
        return;
    // Result 0 passes silently; 1 and -2 share a line, 3 repeats the line for a player who is not
    // the master, and other values get 1321.
    SysLine(result == 1 || result == -2 ? 1752 : result == 3 ? 1751 : 1321);
}

void InterMunpa::TickWarReturn() {
    if (!warReturnRunning)
        return;
    // Signed 64-bit arithmetic lets the time left go below zero instead of wrapping. The due time
    // is set one second ahead, so left starts near 31000 and reaches 20000 after about 11 seconds.
    const int64_t left =
        int64_t{warReturnDue} - int64_t{platform::base::GetTickCount()} + 30000;
    const int64_t s = left / 1000;
    const bool announced = (s >= 0 && s <= 5) || s == 10 || s == 20 || s == 30;
    // warReturnMs holds the last announced time, so each second is announced once however often
    // this runs. The line for 30 was already written by OnWarState, which is why it is not
    // repeated.
    if (s == warReturnMs / 1000 || !announced)
        return;
    warReturnMs = static_cast<int32_t>(left);
    item_care::FormatLine(1755, 9, {warReturnMs / 1000});
    // The line for 1 second, or for 0 if 1 was passed over, is the last and stops the countdown.
    if (s < 2)
        warReturnRunning = 0;
}

void InterMunpa::OnWarState(int16_t sub, int32_t value) {
    const int map = CurrentWorldMap();
    switch (sub) {
        case 0:
            if (InterMunpaWar* board = WarBoard()) {
                // On map 7001 the board gets 20 minutes and waits for sub-command 10 to begin; on
                // 7101 it gets 10 minutes and begins at once.
                if (map == 7001) {
                    board->Start(1200);
                } else if (map == 7101) {
                    board->Start(600);
                    board->Begin();
                }
            }
            if (map != 7001 && map != 7101 && map != 7201)
                LogLine("guild war countdown : %d s", value);
            return;
        case 1:
            if (value == 0) {
                OnWarClosed();
            } else if (value == 3) {
                warReturnDue = platform::base::GetTickCount() + 1000;
                warReturnMs = 30000;
                warReturnRunning = 1;
                item_care::FormatLine(1755, 9, {30});
            }
            return;
        case 3:
            SysLine(1862);
            // The value is kept both in this window and in the shared gate state. OnWarClosed
            // resets only the window's copy.
            warBarrier = value;
            CurrentGateState() = value;
            return;
        case 4: SysLine(1858, 4); return;
        case 5: SysLine(1861); return;
        case 6: {
            // The index names one of the other characters' records; one outside them is ignored.
            if (value < 0 || value >= kWarCharacterRecords)
                return;
            const auto& nameOf = GuildWindow().otherCharacterName;
            const char* name = nameOf ? nameOf(value) : nullptr;
            if (!name)
                return;
            char line[MsgTable::kTextSize];
            // The name and the text are joined in one buffer of a text's size; a longer line is
            // cut, not overrun.
            std::snprintf(line, sizeof line, "%s%s", name, MainTextTable().GetText(1903));
            item_care::PlainLine(line, 4);
            return;
        }
        case 10:
            PlayWarGates(true);
            if (InterMunpaWar* board = WarBoard())
                board->Begin();
            return;
        case 11:
            PlayWarGates(false);
            return;
        default:
            return;
    }
}
