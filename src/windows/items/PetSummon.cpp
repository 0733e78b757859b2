// The pet item of equipment slot 14 summons and dismisses the own pet: the request (4176) with
// its refusals and cool-downs, the summon answer (4177) and the pet's return (4178), which take
// the pet out of every window that shows it.
#include <cstdint>
#include <cstring>
#include <ctime>

#include "character/Pinokio.h"
#include "framework/GameDataTables.h"
#include "framework/GameGlobals.h"
#include "framework/Log.h"
#include "framework/MsgTable.h"
#include "framework/ObjectList.h"
#include "net/PacketFields.h"
#include "npc/TcPet.h"
#include "ui/ButtonClass.h"
#include "ui/InterWindow.h"
#include "ui/WindowManager.h"
#include "windows/manager/HudLinks.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/ManagerMessages.h"
#include "windows/manager/SharedOperations.h"
#include "windows/items/InterInventory.h"
#include "windows/items/ItemResultLinks.h"
#include "windows/items/ItemWorldValues.h"
#include "windows/manager/ManagerCalls.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"

// Set to 1 by a summon answer with result 0 and action 1, and cleared by ClearPetOut. Sending a
// request does not change it, so it follows the answers rather than the clicks.
uint8_t OwnPetOutFlag = 0;

namespace {

using packet_fields::S32;
using packet_fields::U32;

constexpr uint16_t kPetSummonOpcode = 4176;
constexpr uint32_t kSummonCoolMs = 3000, kDismissCoolMs = 30000;
constexpr int kPetObjectClass = 47;
constexpr int kReturnMailNpc = 78;
// Byte offsets into a record of table7860, and the size of its title field.
constexpr size_t kNpcMailIdAt = 1268, kNpcMailTitleAt = 1396, kNpcMailTitleSize = 200;
constexpr size_t kNpcNameAt = 4;

using item_values::LocalDate;
using item_values::Map;
using item_values::Own;

Pinokio* Me() {
    LocalPlayerLink* player = LocalPlayer();
    return player ? dynamic_cast<Pinokio*>(player->PlayerObject()) : nullptr;
}

// The slot index is checked against the object list before use, and the cast gives null if the
// slot now holds something other than a pet.
TcPet* PetOf(Pinokio* me) {
    if (!me || me->m_petSlot < 0 || me->m_petSlot >= kObjectListSize)
        return nullptr;
    return dynamic_cast<TcPet*>(ObjectAt(me->m_petSlot));
}

bool IsTownPetMap(int map) {
    return map == 9001 || map == 9101 || map == 9201;
}

bool IsBattleMap(int map) {
    return (map >= 21001 && map <= 21401) || map == 5201 || map == 5401 || map == 5601 ||
           map == 25301 || map == 25501 || map == 25701;
}

ItemClass* PetItem() {
    return EquipList ? dynamic_cast<ItemClass*>(EquipList->At(14)) : nullptr;
}

// Packet layout: own id in bytes 0 and 1, opcode in 2 and 3, payload length 4 in byte 4, and the
// action in bytes 6 to 9, low byte first. Action 0 asks for the pet and 1 sends it back.
void SendSummon(uint32_t action) {
    uint8_t request[10] = {};
    const int own = Own();
    request[0] = static_cast<uint8_t>(own);
    request[1] = static_cast<uint8_t>(own >> 8);
    request[2] = static_cast<uint8_t>(kPetSummonOpcode);
    request[3] = static_cast<uint8_t>(kPetSummonOpcode >> 8);
    request[4] = 4;
    for (int b = 0; b < 4; ++b)
        request[6 + b] = static_cast<uint8_t>(action >> (8 * b));
    if (const auto& send = ManagerMessages().send)
        send(request, static_cast<int>(sizeof request));
    LogLine("pet summon request : %u", action);
}

// Acts only on a change of state, so repeated calls do not show or hide the window twice. The
// visible flag is set even when there is no window manager to tell.
void ShowPetBox(bool on) {
    const auto& petBox = HudWindowLinks().petBox;
    InterWindow* box = petBox ? petBox() : nullptr;
    if (!box)
        return;
    WindowManager* wm = TheWindowManager();
    if (on && !box->visible) {
        box->visible = 1;
        if (wm)
            wm->ShowWindow(box, false);
        LogLine("pet panel shown");
    } else if (!on && box->visible) {
        box->visible = 0;
        if (wm)
            wm->HideWindow(box);
    }
}

// The mail of the pet's return, from the NPC table's record of its sender.
void SendReturnMail() {
    // The mail is made on the client and handed to the addMail link. Its id is the table's value
    // negated, so 12 becomes -12, and only the first record of the sender is used.
    const auto& add = ItemResultLinks().addMail;
    for (const Table7860Record& r : GameData().table7860) {
        if (r.U32(0) != static_cast<uint32_t>(kReturnMailNpc))
            continue;
        InventoryMail mail;
        mail.id = -static_cast<int32_t>(r.U32(kNpcMailIdAt));
        mail.kind = 2;
        const std::string_view name = r.Text(kNpcNameAt, 20);
        std::memcpy(mail.sender, name.data(), name.size());
        const std::string_view title = r.Text(kNpcMailTitleAt, kNpcMailTitleSize);
        std::memcpy(mail.title, title.data(), title.size());
        LocalDate(mail.date);
        LogLine("pet return mail : %d", mail.id);
        if (add)
            add(mail);
        return;
    }
}

}  // namespace

// Picks between summoning and dismissing by OwnPetOutFlag. The map refusals come before that
// choice, so on those maps a pet that is out cannot be dismissed from here either.
void InterInventory::RequestPetSummon() {
    const int map = Map();
    if ((map >= 2401 && map <= 3201) || map == 7001 || map == 7101 || map == 8001 ||
        map == 801 || map == 4001 || map == 25900) {
        SystemLine(2427);
        return;
    }
    if (IsBattleMap(map)) {
        SystemLine(2231);
        return;
    }
    Pinokio* me = Me();
    uint32_t action = 0, coolMs = kSummonCoolMs;
    if (!OwnPetOutFlag) {
        // Town maps refuse only the summon. With a pet already out on map 9001 the other branch
        // runs and the dismissal is still sent.
        if (IsTownPetMap(map)) {
            SystemLine(2427);
            return;
        }
    } else {
        if (WindowBusyFlag) {
            SystemLine(1950);
            return;
        }
        // Loyalty and move style are reset at once, before the server has answered the dismissal.
        if (TcPet* pet = PetOf(me))
            pet->SetLoyalty(0);
        if (me)
            me->SetMoveStyle(0);
        action = 1;
        coolMs = kDismissCoolMs;
    }
    SendSummon(action);
    SystemLine(action == 0 ? 1607 : 1608);
    // The cool-down starts with the request, not with the answer: 3000 ms after a summon, 30000 ms
    // after a dismissal. The item keeps its own coolKind.
    if (ItemClass* item = PetItem())
        item->SetCoolTime(coolMs, item->coolKind);
}

// Shared by the dismissal answer and the pet's return. The save link runs while OwnPetInfo still
// holds the pet's values, and the reset comes last.
void InterInventory::ClearPetOut() {
    OwnPetOutFlag = 0;
    if (petButton && petButton->checked)
        petButton->SetCheck(false);
    if (const auto& save = ItemResultLinks().savePetSlotsAndClear)
        save();
    OwnPetInfo() = PetInfo{};
}

// Needs 14 bytes: the 6-byte header and two 32-bit values. Result 1 with action 1 confirms a
// dismissal and takes the pet out of the world and the windows; result 0 reports on a summon by
// its action. Other combinations end without effect beyond the log line.
void InterInventory::OnPetSummonAnswer(const uint8_t* p, int length) {
    if (length < 14)
        return;
    const int32_t result = S32(p, 6), action = S32(p, 10);
    LogLine("pet summon answer : %d %d", result, action);
    if (result == 1 && action == 1) {
        Pinokio* me = Me();
        if (me && PetOf(me)) {
            // The object is deleted by m_petId, so this must come before the id is reset. With the
            // slot at -1, PetOf returns null from then on.
            DeleteObjectByIdAndClass(me->m_petId, kPetObjectClass);
            me->m_petId = 0xFFFF;
            me->m_petSlot = -1;
        }
        ClearPetOut();
        SystemLine(IsBattleMap(Map()) ? 2343 : 1619);
        if (const auto& clear = ItemResultLinks().clearPetStatus)
            clear(false);
        ShowPetBox(false);
        if (me)
            me->RemovePetEffect();
        if (manager)
            manager->m_bPetExpReceived = 0;
        return;
    }
    if (result != 0)
        return;
    // Only action 1 marks the pet as out; action 100 runs the pet naming link, and the others just
    // print a line. Each case ends in a break, so the town map check after the switch runs for all
    // of them.
    switch (action) {
        case 1:
            OwnPetOutFlag = 1;
            // The button is touched only if its check differs from the new state, the mirror of
            // the test in ClearPetOut.
            if (petButton && !petButton->checked)
                petButton->SetCheck(true);
            SystemLine(1612);
            ShowPetBox(true);
            break;
        case 2: SystemLine(1613); break;
        case 3: SystemLine(1614); break;
        case 4: SystemLine(1615); break;
        case 5: SystemLine(1616); break;
        case 100:
            SystemLine(1617);
            if (const auto& naming = ItemResultLinks().togglePetNaming)
                naming();
            break;
        default: SystemLine(1618); break;
    }
    // The town maps keep no pet: it is sent back at once.
    if (IsTownPetMap(Map()))
        SendSummon(1);
}

// Handles the return that the server reports. Outcomes 0, 1 and 2 differ in their message, and
// only 0 adds the mail; the clean-up below runs for every outcome, including an unknown one.
void InterInventory::OnPetReturned(const uint8_t* p, int length) {
    if (length < 10)
        return;
    const int32_t outcome = S32(p, 6);
    LogLine("pet returned : %d", outcome);
    if (outcome == 0) {
        SystemLine(1609);
        SendReturnMail();
    } else if (outcome == 1) {
        SystemLine(1610);
    } else if (outcome == 2) {
        SystemLine(1611);
    }
    if (manager)
        manager->m_bPetExpReceived = 0;
    ClearPetOut();
    if (const auto& clear = ItemResultLinks().clearPetStatus)
        clear(false);
    ShowPetBox(false);
    // A return costs the pet item the same 30000 ms as a dismissal, counted from this message.
    if (ItemClass* item = PetItem())
        item->SetCoolTime(kDismissCoolMs, item->coolKind);
}
