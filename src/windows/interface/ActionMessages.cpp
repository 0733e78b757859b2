// The interface manager's messages that report an action's outcome or carry one system line: a
// drop result, the skill-use result, the arrival after a move and the single lines. Each reads
// within its smallest packet; a shorter one is ignored.
#include <cstdio>
#include <cstring>

#include "framework/GameDataTables.h"
#include "framework/GameGlobals.h"
#include "framework/Log.h"
#include "framework/MsgTable.h"
#include "windows/interface/IFManager.h"
#include "windows/interface/InterMAIN.h"
#include "windows/interface/PacketFields.h"
#include "windows/interface/ServerMessages.h"
#include "windows/interface/SharedOperations.h"
#include "windows/items/BagList.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"

namespace {

using namespace packet_fields;

constexpr int kColour = 9;

int OwnId() {
    const auto& own = InterfaceWorld().ownId;
    // Without the link the result is -1, which no 16-bit packet id (0 to 65535) can equal, so the
    // branches for the own character stay off.
    return own ? own() : -1;
}

char* Scratch() {
    // One text-table entry serves as the shared buffer for composed lines. AddSysMessage takes a
    // text number, so a line is written here first and then announced by kScratchText2; the next
    // composed line overwrites it.
    return MainTextTable().GetText(MsgTable::kScratchText2);
}
const char* Text(int n) {
    return MainTextTable().GetText(static_cast<uint32_t>(n));
}

}  // namespace

// Dispatches on the 16-bit type at offset 2; offset 0 holds the id that several cases compare with
// the own one. True means the type belongs here, even when the packet was too short or produced no
// line; false is returned only for a type without a case.
bool IFManager::OnActionMessage(const uint8_t* p, int length) {
    const int id = U16(p, 0);
    switch (U16(p, 2)) {
        case 15: {
            // The length test comes first so that the fields up to offset 21 are read only when
            // present. A zero at offset 6 ends the case without a line.
            if (length < 22 || U32(p, 6) == 0)
                return true;
            const uint32_t kind = U32(p, 10), slot = U32(p, 14);
            // Slots 0 to 65 pass. The check covers both kinds, although only kind 1 goes on to use
            // the slot as a bag index.
            if (slot > 65) {
                LogLine("CmdItemDropResult slot Error");
                return true;
            }
            char amount[32];
            FormatThousands(static_cast<int32_t>(U32(p, 18)), amount, sizeof amount);
            if (kind == 2) {
                safe_sprintf(Scratch(), MsgTable::kTextSize, "%s%s", amount, Text(38));
            } else if (kind == 1) {
                // The cast gives null for an empty slot as well as for an object of another class,
                // and then no line is shown.
                auto* item = BagList ? dynamic_cast<ItemClass*>(BagList->At(static_cast<int>(slot)))
                                     : nullptr;
                if (!item)
                    return true;
                safe_sprintf(Scratch(), MsgTable::kTextSize, "%s%s %s%s", item->name,
                             item->factionLabel1, amount, Text(37));
            } else {
                return true;
            }
            AddSysMessage(static_cast<int>(MsgTable::kScratchText2), kColour);
            return true;
        }
        case 61: {
            if (length < 18 || id >= 40000)
                return true;
            const int32_t skill = static_cast<int32_t>(U32(p, 6));
            const uint8_t result = p[10], sub = p[11];
            int actor = id;
            // This tests the header id before the actor may be replaced below, so the drop block
            // is lifted whatever the result code says.
            if (actor == OwnId())
                m_bBlockDrop = 0;
            // For these two skills the acting character is the 16-bit id at offset 14, not the one
            // in the header.
            if (skill == 200 || skill == 201)
                actor = U16(p, 14);
            // Other characters' actions are the character parser's; the HUD's part is the own.
            if (actor != OwnId())
                return true;
            auto* hud = dynamic_cast<InterMAIN*>(Window(InterfaceWindowSlot::kInterMAIN));
            switch (result) {
                case 1:
                    // The sub byte counts in steps of 256, so 4 gives 1024. The system lines below
                    // appear even without the main window.
                    if (hud)
                        hud->StartSkillCoolTime(skill, uint32_t{sub} << 8);
                    if (skill == 1 && sub == 4)
                        AddSysMessage(39, kColour);
                    else if (skill == 201201)
                        AddSysMessage(1995, kColour);
                    else if (skill == 301201)
                        AddSysMessage(1996, kColour);
                    else if (skill == 401401)
                        AddSysMessage(1997, kColour);
                    break;
                case 0: AddSysMessage(40, kColour); break;
                case 2: AddSysMessage(41, kColour); break;
                case 3:
                    // The same bytes that name the actor for skills 200 and 201 are read here as a
                    // full 32-bit value.
                    if (U32(p, 14) == 400001)
                        AddSysMessage(42, kColour);
                    break;
                case 6: AddSysMessage(2004, kColour); break;
                case 7: AddSysMessage(3332, kColour); break;
                default: break;
            }
            return true;
        }
        case 121: {
            if (length < 22 || id != OwnId())
                return true;
            // The line shows the values at offsets 6 and 14 and passes over the four bytes between
            // them.
            safe_sprintf(Scratch(), MsgTable::kTextSize, "[%d %d]%s", F32Int(p, 6), F32Int(p, 14),
                         Text(36));
            AddSysMessage(static_cast<int>(MsgTable::kScratchText2), kColour);
            const int map = static_cast<int>(U32(p, 18));
            LogLine("Set Mini_map : %d\n", map);
            SetMiniMap(map);
            return true;
        }
        case 5913:
            if (length >= 10) {
                FormatTextNumber(Scratch(), MsgTable::kTextSize, Text(2554), U32(p, 6));
                AddSysMessage(static_cast<int>(MsgTable::kScratchText2), kColour);
            }
            return true;
        case 6017:
            // Any value other than 1 selects text 2845.
            if (length >= 10 && id == OwnId())
                AddSysMessage(U32(p, 6) == 1 ? 2846 : 2845, 12);
            return true;
        case 6337:
            if (length >= 18 && U32(p, 14) == 2)
                AddSysMessage(2917, kColour);
            return true;
        case 16417:
            AddSysMessage(3762, kColour);
            return true;
        default:
            return false;
    }
}
