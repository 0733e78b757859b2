// The couple windows in the manager's couple slot, and the HUD, the item use, the buff icons
// and the tooltips reading the own couple record.
#include "windows/manager/HudLinks.h"
#include "windows/social/couple/CoupleInstall.h"

#include "character/Camera.h"
#include "character/Pinokio.h"
#include "framework/MsgTable.h"
#include "framework/ObjectList.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "framework/ObjectMessage.h"
#include "windows/social/couple/CoupleCommon.h"
#include "windows/social/couple/InterCouple.h"
#include "windows/social/couple/MarriageWindows.h"
#include "app/SoundMgr.h"
#include "app/Startup.h"
#include "framework/OptionsRecord.h"
#include "model/D3DModel.h"
#include "npc/NPC1.h"
#include "platform/gfx/d3dx/D3DXMath.h"
#include "ui/NoticeChat.h"
#include "ui/UiDraw.h"
#include "ui/UiServices.h"
#include "app/ImeView.h"
#include "ui/EditBox.h"
#include "ui/InterList.h"
#include "windows/chat/InterChat.h"
#include "windows/chat/InterMessenger.h"
#include "windows/social/saje/CSajeSystem.h"
#include "windows/skills/InterInitiateAbility.h"
#include "windows/social/InterMunpa.h"
#include "windows/manager/OptionWindowLinks.h"
#include "windows/manager/NpcTalkState.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/HudActionLinks.h"
#include "windows/manager/HudBuffLinks.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/manager/TooltipQueries.h"
#include "windows/items/InterInventory.h"
#include "windows/npcservice/InterNpc.h"
#include "windows/slots/DragDrop.h"
#include "windows/slots/ItemUse.h"
#include "windows/slots/ListCtrl.h"
#include "windows/status/InterStatus.h"

namespace {

using S = InterfaceWindowSlot;
using Q = InterfaceQuery;

// The class id that player characters carry; the target link tests it and the search by name walks
// the objects that have it.
constexpr int kPlayerClass = 49;

// Looks the window up anew on each call, so no link keeps a pointer that could outlive it. The
// result is null without a manager, with an empty slot or when the slot holds another type.
InterCouple* Couple() {
    return g_pIFManager ? dynamic_cast<InterCouple*>(g_pIFManager->Window(S::kInterCouple))
                        : nullptr;
}

// Null while there is no local player or its object is not a Pinokio; the links below test for
// that.
Pinokio* Own() {
    LocalPlayerLink* player = LocalPlayer();
    return player ? dynamic_cast<Pinokio*>(player->PlayerObject()) : nullptr;
}

int State() {
    const CoupleRecord* r = OwnCoupleRecord();
    return r ? r->State() : 0;
}

// The callbacks through which the manager builds and questions the couple window. They capture
// nothing and cast the given object straight to InterCouple, which is right only because build
// creates that very type.
InterfaceWindowOps CoupleOps() {
    InterfaceWindowOps ops;
    ops.build = [](IFManager& manager, WindowPositions&) -> OBJECT* {
        return new InterCouple(&manager);
    };
    ops.query = [](OBJECT* window, Q query, intptr_t arg) -> intptr_t {
        auto* couple = static_cast<InterCouple*>(window);
        InterCoupleStatus* status = couple->GetCoupleStatus();
        switch (query) {
            case Q::kShown: return status && status->IsShown() ? 1 : 0;
            case Q::kCoupleInfo: {
                // arg is the address of the caller's CoupleInfoQuery, filled in place. On 0 the
                // block has not been touched.
                if (!status || !arg)
                    return 0;
                auto* info = reinterpret_cast<CoupleInfoQuery*>(arg);
                info->state = static_cast<uint8_t>(status->record.State());
                info->partner = status->record.Partner();
                return 1;
            }
            case Q::kSlotHandOver: {
                if (!arg)
                    return 0;
                // arg is the address of a SlotHandOver whose op picks the step. Beware that the
                // use check answers in reverse, with 0 for an item that was taken.
                const auto* h = reinterpret_cast<const SlotHandOver*>(arg);
                // The gift items from the item use; false (0) when the gift window took one.
                if (h->op == HandOverOp::kUseCheck)
                    return couple->OnGiftItemUse(h->id, h->slot, h->list) ? 1 : 0;
                // An invitation item (use kind 31) starts the invitation steps.
                if (h->op == HandOverOp::kUseShow)
                    if (InterMarriageInvitation* inv = couple->GetInvitation())
                        return inv->UseInvitationItem(true, true, h->slot, h->id, false) ? 1 : 0;
                // Reached by other operations and also by a kUseShow when there is no invitation
                // window.
                return 0;
            }
            default: return 0;
        }
    };
    // Escape steps the invitation back while its steps are open, and ends there.
    ops.escape = [](OBJECT* window, int) {
        InterMarriageInvitation* inv = static_cast<InterCouple*>(window)->GetInvitation();
        return inv && inv->UseInvitationItem(false, true, 0, 0, false);
    };
    return ops;
}

// Fills the calls by which the couple windows reach the player, the HUD and other windows. The
// lambdas look their objects up when called and not at installation, so they can be set before
// those objects exist.
void FillCoupleLinks() {
    CoupleWindowLinks& l = CoupleWindow();
    l.ownGender = [] {
        Pinokio* me = Own();
        return me ? static_cast<int>(me->m_look.bodyKind) : 0;
    };
    l.ownClass = [] { return static_cast<int>(OwnCharacterInfo().job); };
    // The active couple techniques are the skill windows' (InstallSkillLinks).
    l.targetPlayer = [](std::string* name, int* gender) {
        Pinokio* me = Own();
        // A selected target counts as an object index only from 0 to 9999; this is tested before
        // the cast to int and the lookup.
        if (!me || me->m_selectedTarget < 0 || me->m_selectedTarget >= 10000)
            return false;
        auto* other = dynamic_cast<Pinokio*>(ObjectAt(static_cast<int>(me->m_selectedTarget)));
        // The target must be another player. On false, name and gender keep what the caller had in
        // them.
        if (!other || other == me || other->classId != kPlayerClass)
            return false;
        *name = other->m_name;
        *gender = other->m_look.bodyKind;
        return true;
    };
    l.quickSlots = [] { return FindGrid(GridList::kQuickBar); };
    l.refreshHud = [] {
        // The rebuild is posted to the HUD as a message and not carried out inside this call.
        if (g_pIFManager)
            if (OBJECT* hud = HudObject())
                PostObjectMessage(hud, kMsgQuickSlotRebuild, 0, 0);
    };
    // The HUD's notice box: its label emptied, set to the text, and the box shown.
    l.showNotice = [](int text) {
        // The HUD's link is read at the time of the call and may still be empty, in which case no
        // notice appears.
        if (const auto& show = HudWindowLinks().showNotice)
            show(MainTextTable().GetText(static_cast<uint32_t>(text)));
    };
    l.saveShortcuts = [] {
        if (g_pIFManager)
            g_pIFManager->SaveShortcuts();
    };
    l.refreshStatusInfo = [] {
        if (g_pIFManager)
            if (auto* s = dynamic_cast<InterStatus*>(g_pIFManager->Window(S::kInterStatus)))
                s->RefreshInfoPage();
    };
    l.camera = [](int param) {
        if (CAM* cam = TheCamera())
            cam->OnMessage(1028, param, 0);
    };
    // ToggleOpen flips the bag's state, so without the Shown test this call would open a closed
    // bag.
    l.closeInventory = [] {
        if (g_pIFManager)
            if (auto* bag = dynamic_cast<InterInventory*>(g_pIFManager->Window(S::kInterInventory)))
                if (bag->Shown())
                    bag->ToggleOpen();
    };
    // autoAcceptGifts: filled by the auto-play window's install (its couple-gift option).
}

// Null when the couple window or its wedding part is missing; the view and character links then
// report false.
InterMarriageWeding* Wedding() {
    InterCouple* c = Couple();
    return c ? c->GetWedding() : nullptr;
}

InterChat* Chat() {
    return g_pIFManager ? dynamic_cast<InterChat*>(g_pIFManager->Window(S::kInterChat)) : nullptr;
}

NoticeChat* Notices() {
    return NoticePanel();
}

// The ceremony links pass characters around as plain OBJECT pointers. This gives null for a null
// pointer or another type, which turns the motion links into calls without effect.
Pinokio* Character(OBJECT* o) {
    return dynamic_cast<Pinokio*>(o);
}

InterMarriageInvitation* Invitation() {
    InterCouple* c = Couple();
    return c ? c->GetInvitation() : nullptr;
}

// Gives the invitation its sources of guest names, and tells the input method view when an
// invitation is being written.
void FillInvitationLinks() {
    InvitationLinks& l = InvitationWorld();
    l.friends = [] {
        std::vector<std::string> names;
        auto* m = g_pIFManager
                      ? dynamic_cast<InterMessenger*>(g_pIFManager->Window(S::kInterMessenger))
                      : nullptr;
        InterList* list = m ? m->friendList : nullptr;
        if (!list)
            return names;
        // Empty places are skipped, so the list may have gaps. The length is bounded because the
        // text may fill its field without an ending zero.
        const auto take = [&](const ListMember* f) {
            if (f)
                names.emplace_back(f->ownerText[0], strnlen(f->ownerText[0], kMemberTextSize));
        };
        // Both the messenger's limit and the array limit kListSlots apply, and the smaller one
        // ends the loop.
        for (int g = 0; g < kMessengerGroupLimit && g < kListSlots; ++g)
            if (const ListGroup* group = list->groups[g])
                for (int i = 0; i < kMessengerFriendLimit && i < kListSlots; ++i)
                    take(group->members[i]);
        // The list's own entries follow the members of its groups. Names are not compared, so one
        // found in both places comes out twice.
        for (int i = 0; i < kMessengerFriendLimit && i < kListSlots; ++i)
            take(list->entries[i]);
        return names;
    };
    l.guild = []() -> const GuildInfoBlock* {
        // This hands on the guild window's pointer, unlike the name lists beside it, which are
        // copies. Without a guild window it is null.
        auto* g = g_pIFManager ? dynamic_cast<InterMunpa*>(g_pIFManager->Window(S::kInterMunpa))
                               : nullptr;
        return g ? g->GetGuildInfo() : nullptr;
    };
    l.disciples = [] {
        std::vector<std::string> names;
        auto* s = g_pIFManager
                      ? dynamic_cast<CSajeSystem*>(g_pIFManager->Window(S::kCSajeSystem))
                      : nullptr;
        // Pages without a partner are passed over, so the result may be shorter than pageCount:
        // three pages with the second one empty give two names.
        if (s && !s->noRelation)
            for (int p = 0; p < s->pageCount && p < kSajePages; ++p)
                if (!s->pages[p].partner.empty())
                    names.push_back(s->pages[p].partner);
        return names;
    };
    l.webButtonY = [] {
        const auto& frame = HudWindowLinks().webButtonFrame;
        InterWindow* web = frame ? frame() : nullptr;
        // 0 stands for a missing frame as well as for one at the top edge.
        return web ? web->y : 0;
    };
    l.chatInputFocus = [] {
        if (InterChat* chat = Chat())
            if (chat->input)
                chat->input->SetFocus();
    };
    // Only one link of this set is filled here; the set is then moved into the input method's
    // links.
    ImeLinks ime;
    ime.invitationWriting = [] {
        InterMarriageInvitation* inv = Invitation();
        return inv && inv->Writing();
    };
    AddImeLinks(std::move(ime));
}

// Connects the ceremony to the chat, options, sound, camera and characters, then sets the view
// links, the character queries and the NPC services. Where an object is missing, a link does
// nothing or returns a neutral value.
void FillMarriageLinks() {
    MarriageLinks& m = MarriageWorld();
    m.clearNotices = [] {
        if (NoticeChat* n = Notices())
            n->ClearNotices();
    };
    m.addNotice = [](const std::string& text, int ms) {
        NoticeChat* n = Notices();
        if (!n)
            return;
        // The entry is passed on as a raw pointer and is not deleted on this side.
        auto* e = new NoticeEntry;
        // A text too long for the entry is cut, and snprintf still ends it with a zero.
        std::snprintf(e->text, sizeof e->text, "%s", text.c_str());
        // The duration is unsigned: without the test, -1 would become 4294967295 milliseconds.
        e->duration = static_cast<uint32_t>(ms < 0 ? 0 : ms);
        n->AddNotice(e, false);
    };
    // The chat becomes the letterbox bar and the notice line moves above its message list.
    m.setCeremonyLayout = [](int layout) {
        if (InterChat* chat = Chat())
            chat->SetLayout(layout);
        if (NoticeChat* n = Notices())
            n->SetStyle(layout);
    };
    m.chatBoxTop = [] {
        InterChat* chat = Chat();
        // Without a chat the second value stays at the screen height, which puts the box top at
        // the bottom edge of the screen.
        int rect[4] = {0, UiShell().ScreenHeight(), 0, 0};
        if (chat)
            chat->GetChatBoxRect(rect);
        return rect[1];
    };
    m.optionByte60 = [] { return Options().bSpecialLook; };
    m.optionWord58 = [] { return Options().wCostumeView; };
    // This changes only the local options record. Telling the server is a separate step through
    // sendGameOptions.
    m.setOptions = [](uint8_t byte60, uint16_t word58) {
        Options().bSpecialLook = byte60;
        Options().wCostumeView = word58;
    };
    m.sendGameOptions = [] { SendGameOptionsRequest(); };
    m.musicVolume = [] { return static_cast<int>(Options().nMusicVolume); };
    m.stopMusic = [] {
        if (SoundMgr* s = SoundMgr::Get())
            s->StopMusic();
    };
    m.playMusic = [](const std::string& path, int loops) {
        if (SoundMgr* s = SoundMgr::Get())
            s->PlayMusic(path.c_str(), false, loops);
    };
    // The volume comes in as a fraction and is cut to a whole percent: 0.75 gives 75. musicVolume
    // above returns the stored option without this scaling.
    m.setMusicVolume = [](float volume) {
        if (SoundMgr* s = SoundMgr::Get())
            s->SetVolume(static_cast<int>(volume * 100.0f), 0);
    };
    // The root keeps its trailing separator; the music paths add their own.
    m.installRoot = [] {
        std::string root = InstallRoot();
        // The empty test must come first, because back() on an empty string is undefined. One
        // separator is removed, of either kind.
        if (!root.empty() && (root.back() == '\\' || root.back() == '/'))
            root.pop_back();
        return root;
    };
    m.findCharacter = [](const std::string& name) -> OBJECT* {
        OBJECT* found = nullptr;
        // The walk goes on after a hit, so the test of found keeps the first match. The own
        // character is passed over here and tried only when no other player has the name.
        ForEachObjectOfClass(kPlayerClass, [&](OBJECT* o) {
            Pinokio* p = Character(o);
            if (!found && p && p != Own() && name == p->m_name)
                found = o;
        });
        if (!found)
            if (Pinokio* me = Own())
                if (name == me->m_name)
                    found = me;
        return found;
    };
    // On false the three outputs are left as they were.
    m.position = [](OBJECT* who, float* x, float* y, float* z) {
        Pinokio* p = Character(who);
        if (!p)
            return false;
        *x = p->m_position.x;
        *y = p->m_position.y;
        *z = p->m_position.z;
        return true;
    };
    m.pose = [](OBJECT* who, bool west) {
        if (Pinokio* p = Character(who))
            p->PlayRestMotion(west);
    };
    // The second argument is there to fit the link's signature and has no effect.
    m.coupleMotion = [](OBJECT* who, bool) {
        if (Pinokio* p = Character(who))
            p->PlayCoupleMotion(nullptr);
    };
    m.idle = [](OBJECT* who) {
        if (Pinokio* p = Character(who))
            p->PlayIdleMotion();
    };
    m.moving = [](OBJECT* who) {
        Pinokio* p = Character(who);
        return p && p->m_moveState != 0;
    };
    m.cameraToPlayer = [] {
        if (CAM* cam = TheCamera())
            cam->SetTarget(Own());
    };
    m.cameraLook = [](const float eye[3], const float target[3]) {
        CAM* cam = TheCamera();
        if (!cam)
            return;
        using platform::gfx::D3DXVECTOR3;
        // The camera lets go of its character before the eye and the look point are set by hand;
        // cameraToPlayer makes it follow the own character again.
        cam->SetTarget(nullptr);
        cam->eye = D3DXVECTOR3{eye[0], eye[1], eye[2]};
        cam->lookAt = D3DXVECTOR3{target[0], target[1], target[2]};
        const D3DXVECTOR3 up{0, 1, 0};
        // The view matrix is computed here from the two points just stored, left-handed and with y
        // as up. It has to be ready before the message below, whose receiver works from the new
        // view.
        platform::gfx::D3DXMatrixLookAtLH(&cam->View(), &cam->eye, &cam->lookAt, &up);
        // The octree rebuilds its visible lists for the new view.
        bool told = false;
        // The walk visits each object of the class, and the flag lets only the first one get the
        // message.
        ForEachObjectOfClass(60, [&](OBJECT* o) {
            if (!told)
                o->OnMessage(1027, 0, 0);
            told = true;
        });
    };
    m.closeInventory = [] { couple_detail::Run(CoupleWindow().closeInventory); };
    m.drawOverlay = [](int which, int x0, int y0, int x1, int y1, int alpha) {
        static const char* const kFiles[2] = {
            "..\\datas\\interface\\DATA\\MarriageRingChange.bmp",
            "..\\datas\\interface\\DATA\\MarriageBlock.bmp"};
        // which is an index into the two file names, so other values must be turned away before
        // the lookup.
        if (which < 0 || which > 1)
            return;
        if (rozu::cTexture* t = UiShell().LoadInterfaceTexture(kFiles[which], true))
            DrawTextureQuadF(static_cast<float>(x0), static_cast<float>(y0),
                             static_cast<float>(x1), static_cast<float>(y1), t, alpha);
    };
    m.equipCostume = SendCeremonyCostume;
    // A facing from point A toward point B (map x, z) through the character's own turn.
    m.turn = [](OBJECT* who, float ax, float az, float bx, float bz) {
        Pinokio* p = Character(who);
        if (!p)
            return;
        using platform::gfx::D3DXMATRIX;
        // A character without a model instance gets the identity matrix as its current pose.
        const D3DXMATRIX current = p->m_instance ? p->m_instance->modelMatrix
                                                 : D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0,
                                                              0, 0, 0, 1);
        // Both points take the character's own height, so the direction from A to B is level and
        // the turn does not tilt the model.
        p->SetPoseMatrix({ax, p->m_position.y, az}, {bx, p->m_position.y, bz}, current);
    };
    // The partner's own client walks its character as a click would (the move is reported).
    m.moveOwnTo = [](float x, float z) {
        if (Pinokio* p = Own()) {
            MoveOrder order;
            order.x = x;
            order.z = z;
            // The order lives on this stack frame and travels as an address, so the message must
            // be handled within a direct call; a posted one would arrive after the order is gone.
            p->OnMessage(PinokioMessage::kWalkTo, reinterpret_cast<intptr_t>(&order), 0);
        }
    };
    // The hall's door is map event 0 of the current terrain.
    m.hallEvent = [](bool open) {
        // Without a current terrain event link the door request is dropped and not kept for later.
        if (MapEventLink* events = CurrentMapEvents()) {
            if (open)
                events->OpenEvent(0);
            else
                events->CloseEvent(0);
        }
    };
    // The officiant's motions are bound in place, as its stand is.
    m.officiantMotion = [](int motion) {
        PlayMotionOnNpcs(kWeddingOfficiantNpc, motion, kPlayLoopInPlace);
    };
    // The West hall's hand prop rides on the second partner's model.
    m.costumeLook = [](OBJECT* who) {
        Pinokio* p = Character(who);
        return p && p->m_ceremonyCostumeLook;
    };
    m.ownWears = OwnWearsItem;
    // The ring's OK reads what is still being typed: the box keeps no text while it is focused.
    m.imeText = [] {
        // Returns a copy of the text, so the caller does not depend on the view's buffer; it is
        // empty when there is no view.
        const CImeView* view = TheImeView();
        return view ? std::string(view->text) : std::string();
    };
    m.attachProp = [](OBJECT* who) {
        if (Pinokio* p = Character(who))
            p->AttachHandProp();
    };
    m.clearProp = [](OBJECT* who) {
        if (Pinokio* p = Character(who))
            p->ClearHandProp();
    };

    CeremonyViewLinkSet& v = CeremonyViewLinks();
    v.on = [] {
        // Both sides must agree: the chat has to stand in layout 1, which setCeremonyLayout gives
        // it, and the wedding has to report its view as on.
        InterChat* chat = Chat();
        InterMarriageWeding* w = Wedding();
        return chat && chat->layout == 1 && w && w->CeremonyViewOn();
    };
    // The cast back is correct only if the caller's pointer was an InterWindow pointer before it
    // became void.
    v.isAgreementFrame = [](const void* frame) {
        InterMarriageWeding* w = Wedding();
        return w && w->IsAgreementFrame(static_cast<const InterWindow*>(frame));
    };
    v.isDrawnFrame = [](const void* frame) {
        // Only addresses are compared here, against the chat's frame and the notice line's frame;
        // the pointer itself is not followed.
        InterChat* chat = Chat();
        if (chat && frame == chat->frame)
            return true;
        NoticeChat* n = Notices();
        return n && frame == n->frame;
    };
    v.escape = [] {
        InterMarriageWeding* w = Wedding();
        return w && w->LeaveCeremonyView();
    };
    FillInvitationLinks();
    PinokioWindows().weddingFlag = [] {
        InterMarriageWeding* w = Wedding();
        return w && w->state != 0;
    };
    // A null name gives false here and in ceremonyPartner, before the wedding window is asked.
    PinokioWindows().ceremonyActor = [](const char* name) {
        InterMarriageWeding* w = Wedding();
        return w && name && w->IsCeremonyActor(name);
    };
    PinokioWindows().ceremonyPartner = [](const char* name) {
        InterMarriageWeding* w = Wedding();
        return w && name && w->IsCeremonyPartner(name);
    };
    NpcBoxLinks().marriageApplication = [] {
        if (InterCouple* c = Couple())
            if (InterMarriageAdmission* a = c->GetAdmission())
                a->Open(true);
    };
    NpcBoxLinks().ceremonyRequest = [] {
        // Unlike the application and the ring service around it, this service opens no window and
        // makes its request at once.
        if (InterMarriageWeding* w = Wedding())
            w->SendRequest(17, 0, 0, 0, 0, 0);
    };
    NpcBoxLinks().weddingRing = [] {
        if (InterCouple* c = Couple())
            if (InterMarriageRing* r = c->GetRing())
                r->Open(true);
    };
}

}  // namespace

// Registers the couple slot and fills the link sets that other windows call. No window is created
// here; that waits for the build callback. The HUD actions, the item use and the buff icons all
// receive the same State function and so agree on the couple's state.
void InstallCoupleWindows() {
    RegisterInterfaceWindow(S::kInterCouple, CoupleOps());
    FillCoupleLinks();
    FillMarriageLinks();
    HudActions().coupleState = State;
    // Works as a switch: part 0 of the proposal window opens when hidden and closes when shown.
    // The object passed in is not used.
    HudActions().openCouplePropose = [](OBJECT*) {
        if (InterCouple* c = Couple())
            if (InterCouplePropose* p = c->GetPropose())
                p->Open(0, !p->IsShown(0), nullptr);
    };
    // The divorce service: the break-up box for a married couple, else text 3186.
    NpcBoxLinks().divorce = [] {
        InterCouple* c = Couple();
        const CoupleRecord* r = OwnCoupleRecord();
        // The system line also appears when the couple window or its break-up box does not exist,
        // and not only for a couple that is not married.
        if (c && c->GetBreakUp() && r && r->Married())
            c->GetBreakUp()->Open(0, true);
        else if (g_pIFManager)
            g_pIFManager->AddSysMessage(3186, 9);
    };
    // An initiation answer hides the couple's status panel.
    InitiationLinks().closeCoupleStatus = [] {
        // The panel is touched only while it is shown, so an answer that finds it closed changes
        // nothing.
        if (InterCouple* c = Couple())
            if (InterCoupleStatus* status = c->GetCoupleStatus(); status && status->IsShown())
                status->Show(false);
    };
    ItemUseLinks().coupleState = State;
    HudBuffLinks().coupleState = State;
    // Level 0 stands for no record and lies outside the 1 to 10 that CoupleGauge accepts.
    HudBuffLinks().coupleLevel = [] {
        const CoupleRecord* r = OwnCoupleRecord();
        return r ? r->Level() : 0;
    };
}
