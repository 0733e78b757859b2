#include "windows/chat/ChatInstall.h"

#include <cstring>

#include "app/KeyHandler.h"
#include "character/CBalloonMng.h"
#include "character/Pinokio.h"
#include "framework/GameGlobals.h"
#include "framework/ObjectList.h"
#include "net/CLSock.h"
#include "npc/NpcLinks.h"
#include "platform/base/Clock.h"
#include "ui/CTextLinker.h"
#include "ui/EditBox.h"
#include "ui/InterWindow.h"
#include "ui/InterfaceLinks.h"
#include "ui/MessageUnit.h"
#include "ui/NoticeChat.h"
#include "ui/controls/BoxMessage.h"
#include "ui/flash/InterWebFlash.h"
#include "windows/manager/HudWorldLinks.h"
#include "windows/chat/InterChat.h"
#include "windows/chat/InterMessenger.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/manager/NpcTalkState.h"
#include "windows/manager/SharedOperations.h"
#include "windows/slots/ItemUse.h"

namespace {

using S = InterfaceWindowSlot;
using Q = InterfaceQuery;

constexpr uint64_t kShoutItems[8] = {1007000001, 1007000015, 1007000019, 1007000022,
                                     1007000025, 1007000026, 1007000027, 1007000028};

InterChat* Chat() {
    return g_pIFManager ? dynamic_cast<InterChat*>(g_pIFManager->Window(S::kInterChat)) : nullptr;
}

Pinokio* Own() {
    LocalPlayerLink* player = LocalPlayer();
    return player ? dynamic_cast<Pinokio*>(player->PlayerObject()) : nullptr;
}

intptr_t Ask(S slot, Q query, intptr_t arg = 0) {
    return g_pIFManager ? g_pIFManager->Query(slot, query, arg) : 0;
}

InterfaceWindowOps ChatOps() {
    InterfaceWindowOps ops;
    ops.build = [](IFManager& manager, WindowPositions&) -> OBJECT* {
        return new InterChat(&manager);
    };
    ops.toggle = [](OBJECT* window, int) {
        auto* chat = static_cast<InterChat*>(window);
        chat->visible = chat->visible ? 0 : 1;
        if (chat->frame)
            chat->frame->visible = chat->visible;
    };
    ops.chatLine = [](OBJECT* window, int text, int colour) {
        static_cast<InterChat*>(window)->AddSysMessage(text, colour);
    };
    // Escape first empties a line being typed.
    ops.escape = [](OBJECT* window, int) {
        auto* chat = static_cast<InterChat*>(window);
        if (!chat->InputActive())
            return false;
        if (chat->input)
            chat->input->ClearText();
        return true;
    };
    ops.query = [](OBJECT* window, Q query, intptr_t arg) -> intptr_t {
        auto* chat = static_cast<InterChat*>(window);
        switch (query) {
            case Q::kChatInputActive:
                return chat->InputActive() ? 1 : 0;
            case Q::kSecondStateByte:
                chat->secondState = static_cast<uint8_t>(arg);
                return 1;
            case Q::kStartWhisper:
                chat->StartWhisper(reinterpret_cast<const char*>(arg));
                return 1;
            case Q::kAddMessageUnit:
                if (!arg || !chat->box)
                    return 0;
                chat->AddMessageUnit(reinterpret_cast<MessageUnit*>(arg));
                return 1;
            case Q::kShown:
                return chat->visible;
            default:
                return 0;
        }
    };
    return ops;
}

void InstallChatWorld() {
    ChatWorldLinks& w = ChatWorld();
    w.now = [] { return platform::base::GetTickCount(); };
    w.ownName = []() -> const char* {
        Pinokio* me = Own();
        return me ? me->m_name : nullptr;
    };
    w.ownId = [] { return OwnObjectId(); };
    // The own full record (160) holds the level; the character object may not have it yet.
    w.ownLevel = [] {
        const int recorded = static_cast<int>(OwnCharacterInfo().level);
        Pinokio* me = Own();
        return recorded > 0 ? recorded : me ? static_cast<int>(me->m_level) : 0;
    };
    w.inParty = [] { return Ask(S::kInterParty, Q::kPartyMembers) != 0; };
    w.currentMap = [] {
        const auto& map = InterfaceWorld().currentMap;
        return map ? map() : 0;
    };
    w.messengerShown = [] { return Ask(S::kInterMessenger, Q::kShown) != 0; };
    w.modalInput = [] { return WindowBusyFlag != 0; };
    // The windows that type through their own boxes keep the chat's keys: the auto-play
    // settings page, the parcel's send box, the consignment market and the party search board
    // (its level box and its chat windows share the input method's text with the chat line).
    w.keyboardTaken = [] {
        return Ask(S::kInterAutoPlay, Q::kSettingsPageShown) != 0 ||
               Ask(S::kInterSendPackage, Q::kSubFrameShown) != 0 || MarketShown() ||
               Ask(S::kInterPartySearch, Q::kShown) != 0;
    };
    w.send = [](const void* bytes, int n) {
        CLSock* connection = GameConnection();
        return connection && connection->SendPacket(bytes, n);
    };
    // The selected other player, when one is picked.
    w.pickedPlayerName = []() -> const char* {
        LocalPlayerLink* player = LocalPlayer();
        if (!player)
            return nullptr;
        auto* other = dynamic_cast<Pinokio*>(ObjectAt(player->SelectedTargetSlot()));
        if (!other || other->classId != ObjectClassId::kPlayerCharacter ||
            other->objectId == OwnObjectId() || !other->m_name[0])
            return nullptr;
        return other->m_name;
    };
    w.chatBalloon = [](int32_t id, const char* text, int kind) {
        auto* speaker = dynamic_cast<Pinokio*>(FindObjectById(id));
        if (!speaker)
            return false;
        speaker->SetSpeech(text, kind);
        return true;
    };
    w.balloonOff = [](int32_t id) {
        if (auto* speaker = dynamic_cast<Pinokio*>(FindObjectById(id)))
            speaker->m_balloon = 0;
    };
    w.balloons = []() -> CBalloonMng* { return g_pIFManager ? g_pIFManager->Balloons() : nullptr; };
    // An NPC's balloon holder says show: the balloons look up the speech scheduled under the
    // NPC's number.
    NpcInterface().balloonEvent = [](int32_t objectId, int32_t npcNumber) {
        if (CBalloonMng* balloons = g_pIFManager ? g_pIFManager->Balloons() : nullptr)
            balloons->SpeakScheduled(objectId, npcNumber);
    };
    // The bag's shout items lose their in-use mark through the inventory's slot queries.
    w.clearShoutItemMarks = [] {
        const auto slots = static_cast<int>(Ask(S::kInterInventory, Q::kItemSlotCount));
        for (int s = 0; s < slots; ++s) {
            const auto id = static_cast<uint64_t>(Ask(S::kInterInventory, Q::kItemSlotId, s));
            for (uint64_t shout : kShoutItems)
                if (id == shout)
                    Ask(S::kInterInventory, Q::kSetItemMark, s * 2);
        }
    };
}

// The chat line takes the keyboard back when a window's edit box lets it go (the unlock code's
// box among them); the chat lists hand their drawn rows to the chat window's guide links, which
// find the link words in them, underline them and take the clicks on them; the check boxes read
// the layout the chat last gave its list; the link's other slots keep their defaults.
class ChatFocusLink : public ChatWindowLink {
public:
    bool Exists() override { return Chat() != nullptr; }
    void ResetTextLinks() override {
        CTextLinker* links = Links();
        if (links != nullptr)
            links->ClearHotSpots();
    }
    void AddTextLinkLine(int messageSlot, const char* rowText, int left, int top, int right,
                         int bottom) override {
        CTextLinker* links = Links();
        if (links != nullptr)
            links->ScanLine(messageSlot, rowText, left, top, right, bottom);
    }
    void FocusInput() override {
        if (InterChat* chat = Chat())
            chat->FocusInput();
    }
    int LayoutMode() override {
        InterChat* chat = Chat();
        return chat ? chat->layout : 0;
    }

private:
    static CTextLinker* Links() {
        InterChat* chat = Chat();
        return chat ? chat->guideLinks : nullptr;
    }
};

}  // namespace

void InstallChatWindow() {
    static ChatFocusLink focusLink;
    SetChatWindowLink(&focusLink);
    RegisterInterfaceWindow(S::kInterChat, ChatOps());
    InstallMessenger();
    InstallChatWorld();

    KeyHandlerLinks keys;
    keys.announceCapture = [](const char* line) { PostMessageUnit(line, 9); };
    AddKeyHandlerLinks(std::move(keys));

    NoticeLinkSet& notices = NoticeLinks();
    notices.ceremonyMode = [] {
        InterChat* chat = Chat();
        return chat && chat->layout == 1;
    };
    notices.messageListTop = [] {
        InterChat* chat = Chat();
        return chat && chat->box ? chat->box->Top() : 0;
    };
    notices.messageListY = [] {
        InterChat* chat = Chat();
        return chat && chat->box ? chat->box->y : 0;
    };

    // The HUD's overlay gives way to the chat's wide layout; the consignment market and the web
    // mall add their parts when they come.
    HudWorld().overlayCovered = [] {
        InterChat* chat = Chat();
        return chat && chat->layout == 1;
    };

    WebMall().chatInputFocus = [](bool focus) {
        InterChat* chat = Chat();
        if (!chat || !chat->input)
            return;
        if (focus)
            chat->FocusInput();
        else
            chat->input->KillFocus();
    };

    // The grids throw nothing away while a command line waits (-1: none, also without a chat).
    ItemUseLinks().chatPendingCommand = [] {
        InterChat* chat = Chat();
        return chat ? chat->pendingCommand : -1;
    };

    PinokioWindowLinks& pino = PinokioWindows();
    pino.setChatInputText = [](const char* text) {
        InterChat* chat = Chat();
        if (chat && chat->input)
            chat->input->SetInputText(text);
    };
}
