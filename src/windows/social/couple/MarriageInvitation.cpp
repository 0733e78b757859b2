// The wedding invitations: an engaged couple in a wedding hall uses an invitation item and goes
// through three steps (a card, the text, the invitees among the friends, the guild and the
// master-and-disciple relations); one request 16 goes out per invitee. Invitations that arrive
// wait in a queue of five behind a blinking button; a guest opens one and may ask to be taken
// to its hall.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/ImeView.h"
#include "framework/Log.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "net/PacketDispatcher.h"
#include "platform/base/Clock.h"
#include "ui/ButtonClass.h"
#include "ui/INTERBASE.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/TextBox.h"
#include "ui/UiDraw.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "windows/social/couple/CoupleCommon.h"
#include "windows/social/couple/InterCouple.h"
#include "windows/social/couple/MarriageWindows.h"
#include "windows/manager/IFManager.h"
#include "windows/items/BagList.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"
#include "windows/social/GuildRecord.h"
#include "framework/LinkTables.h"

using namespace couple_detail;

namespace {

// Handles both ends of a wedding invitation in one window object. For the sender,
// UseInvitationItem is a state machine over step: it hides the step windows, then shows the card,
// text or member window that belongs to the new step, and marks the used item until the process
// ends. The member window works on three lists, one per page, whose ticked names SendInvitations
// turns into packets. For the guest, OnInvitation queues what arrives, OnUpdate blinks the button,
// OpenNextInvitation moves one entry into current, and AskForHall answers from it. Button clicks
// all pass through OnButton, where the ids given in the constructor select the action.
constexpr const char* kData = "..\\datas\\interface\\DATA\\";
constexpr const char* kPaperImage = "..\\datas\\interface\\DATA\\Marriage_invitation_Paper.bmp";
constexpr const char* kTextImage = "..\\datas\\interface\\DATA\\Marriage_invitation_Text.bmp";
constexpr const char* kMemberImages[3] = {
    "..\\datas\\interface\\DATA\\Marriage_invitation_Member_1.bmp",
    "..\\datas\\interface\\DATA\\Marriage_invitation_Member_2.bmp",
    "..\\datas\\interface\\DATA\\Marriage_invitation_Member_3.bmp"};
constexpr const char* kReceiveImage = "..\\datas\\interface\\DATA\\Marriage_invitation_ReCeive.bmp";
constexpr const char* kOpenImages[2] = {
    "..\\datas\\interface\\DATA\\Marriage_Invitation_Recv_Open_1.bmp",
    "..\\datas\\interface\\DATA\\Marriage_Invitation_Recv_Open_2.bmp"};
constexpr const char* kOkImage = "..\\datas\\interface\\DATA\\npc_collate_btn.bmp";
constexpr const char* kCancelImage = "..\\datas\\interface\\DATA\\npc_enchant_btn_cancel.bmp";
constexpr const char* kLeftImage = "..\\datas\\interface\\DATA\\Marriage_Invitation_Paper_Left.bmp";
constexpr const char* kRightImage =
    "..\\datas\\interface\\DATA\\Marriage_Invitation_Paper_Right.bmp";
constexpr const char* kSendImage = "..\\datas\\interface\\DATA\\Marriage_invitation_Send.bmp";
constexpr const char* kCallImage = "..\\datas\\interface\\DATA\\Marriage_invitation_Call.bmp";
constexpr const char* kReceiveCancelImage =
    "..\\datas\\interface\\DATA\\Marriage_invitation_Cancel.bmp";
constexpr const char* kCheckImages[2] = {
    "..\\datas\\interface\\DATA\\Marriage_Invitation_Check_Box1.bmp",
    "..\\datas\\interface\\DATA\\Marriage_Invitation_Check_Box2.bmp"};
constexpr uint64_t kCardItem = 1000000416;
constexpr int kMaxSlot = 114;
constexpr int kMaxCards = 9;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kOverColour = 0xFFC80000u;
constexpr uint32_t kShadow = 0xC8000000u;

// The result is opaque, with red in the highest colour byte. The table covers indexes 0 to 4,
// while up to nine card pictures can exist, so the later cards, and odd indexes from a packet, get
// opaque black.
uint32_t CardColour(int index) {
    static const uint8_t rgb[5][3] = {
        {99, 29, 10}, {5, 58, 90}, {33, 4, 58}, {133, 10, 65}, {5, 53, 20}};
    if (index < 0 || index > 4)
        return 0xFF000000u;
    return 0xFF000000u | uint32_t{rgb[index][0]} << 16 | uint32_t{rgb[index][1]} << 8 |
           rgb[index][2];
}

InterWindow* Centred(INTERBASE* owner, const char* image) {
    int w = 0, h = 0;
    UiShell().ImageFileSize(image, &w, &h);
    InterWindow* f = CreateFrameWindow(owner, static_cast<float>((UiShell().ScreenWidth() - w) / 2),
                                       static_cast<float>((UiShell().ScreenHeight() - h) / 2),
                                       image, 0, 0, 0, 0);
    if (f)
        f->SetTitle(InterfaceText(47), false);
    return f;
}

// Gives null for a missing bag, a slot out of range or a slot that does not hold an item, so
// callers need to test just the pointer and may pass an unchecked slot.
ItemClass* BagItem(int slot) {
    if (!BagList || slot < 0 || slot >= BagList->slotCount)
        return nullptr;
    return AsItem(BagList->At(slot));
}

bool BagHoldsCard() {
    for (int s = 0; s < kBagSlotTotal; ++s)
        if (ItemClass* item = BagItem(s); item && item->itemId == kCardItem)
            return true;
    return false;
}

// The IME's typing buffer: what the focused text input holds.
std::string TypedText(const InterTextInput* input) {
    // While the input has the focus its text lives in the typing buffer, so it must be read before
    // the focus is taken away; afterwards the control's own text counts. The length is bounded
    // because the buffer need not end in a zero.
    if (CImeView* view = TheImeView(); view && input && input->IsFocused())
        return std::string(view->text, strnlen(view->text, sizeof view->text));
    return input ? std::string(input->GetText()) : std::string();
}

void ClearTyping() {
    if (CImeView* view = TheImeView()) {
        // The caret and the length go back to zero together with the bytes, so that the next
        // typing starts at the front instead of behind the erased text.
        std::memset(view->text, 0, std::min<size_t>(sizeof view->text, kTextInputImeCopy));
        view->caret = view->length = 0;
    }
}

// The same hall numbers 0 to 2 travel in args 3 of an invitation and index the commands 13 to 15.
// On a map without a hall the result is -1, and SendInvitations then sends nothing.
int HallOfMap(int map) {
    switch (map) {
        case 9101: return 0;
        case 9001: return 1;
        case 9201: return 2;
        default: return -1;
    }
}

}  // namespace

// The members of this table are tested before they are called, so a link that was not set leaves
// its list empty or its step out.
InvitationLinks& InvitationWorld() {
    static InvitationLinks links;
    return links;
}

std::string BreakInvitationText(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 20 + 1);
    int count = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        out.push_back(text[i]);
        ++count;
        // A byte of 0x80 or more is taken as the first half of a two-byte character and copied
        // with its partner, so a break never falls inside a character. Such a byte at the very end
        // of the text is copied alone.
        if (c >= 0x80 && i + 1 < text.size()) {
            out.push_back(text[++i]);
            ++count;
        }
        // The break comes after the character that passes the limit. Were the limit 20, a line
        // would hold 21 single-byte characters or, with two-byte ones, 22 bytes.
        if (count > kInvitationLineBytes) {
            out.push_back('^');
            count = 0;
        }
    }
    return out;
}

std::vector<uint8_t> BuildInvitationRequest(uint16_t ownId, const CouplePacket& p,
                                            const std::string& text) {
    std::vector<uint8_t> b = BuildCoupleRequest(ownId, p);
    // Text beyond the limit is cut, and the resize below brings the packet to one fixed length
    // whatever was typed, filling the rest with zeros. A text that uses the full limit has no zero
    // of its own, which is why OnInvitation bounds its search.
    const size_t n = std::min(text.size(), static_cast<size_t>(kInvitationTextBytes));
    b.insert(b.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
    b.resize(6 + kInvitationPayload, 0);
    return b;
}

InterMarriageInvitation::InterMarriageInvitation(OBJECT* newOwner) : INTERBASE() {
    classId = ObjectClassId::kInterface;
    SetLayer(14);
    owner = newOwner;
    // The card pictures are found by probing the numbered files and stopping at the first one
    // missing, so the list has no gaps and index i always means file number i + 1. The guest's
    // side rebuilds the file name from that same index.
    for (int i = 1; i <= kMaxCards; ++i) {
        const std::string name = std::string(kData) + "Marriage_invitation_Paper_" +
                                 std::to_string(i) + ".bmp";
        int w = 0, h = 0;
        if (!UiShell().ImageFileSize(name.c_str(), &w, &h))
            break;
        cards.push_back(name);
    }
    cardFrame = Centred(this, kPaperImage);
    if (cardFrame) {
        // Button ids are shared by all frames of this window, since OnButton sees nothing but the
        // id: 0 to 3 belong to the card, 4 and 5 to the text, 6 onward to the member rows, 16 to
        // 20 to the rest. More than ten rows would run into id 16.
        CreateImageButton(this, cardFrame, 72, 414, kOkImage, 0, 0, 0);
        CreateImageButton(this, cardFrame, 138, 414, kCancelImage, 1, 0, 0);
        CreateImageButton(this, cardFrame, 46, 322, kLeftImage, 2, 0, 0);
        CreateImageButton(this, cardFrame, 200, 322, kRightImage, 3, 0, 0);
        cardLabel = CreateStatic(this, cardFrame, 93, 318, 70, 13, "", 5, kWhite, kShadow, 0);
    }
    textFrame = Centred(this, kTextImage);
    if (textFrame) {
        input = CreateTextInput(this, textFrame, 50, 100, 180, 229, kInvitationTextBytes);
        counter = CreateStatic(this, textFrame, 37, 323, 40, 13, "0", 5, kWhite, kShadow, 0);
        CreateImageButton(this, textFrame, 72, 414, kOkImage, 4, 0, 0);
        CreateImageButton(this, textFrame, 138, 414, kCancelImage, 5, 0, 0);
    }
    int mw = 0, mh = 0;
    UiShell().ImageFileSize(kMemberImages[0], &mw, &mh);
    // Built directly instead of through Centred because it has three pictures, one for each list.
    // The size of the first picture decides the position for all of them.
    memberFrame = new InterWindow((UiShell().ScreenWidth() - mw) / 2,
                                  (UiShell().ScreenHeight() - mh) / 2, kMemberImages, 3, this);
    memberFrame->visible = 0;
    memberFrame->ShowCloseButton(false);
    memberFrame->SetBackFill(false);
    memberFrame->SetDragBar(false);
    memberFrame->SetTitle(InterfaceText(47), false);
    // Button n is left off page n - 1: button 1 is put on pages 1 and 2, button 2 on pages 0 and
    // 2, button 3 on pages 0 and 1.
    memberFrame->AddButtonToPages(1, 15, 154, 91, 170, nullptr, 1, 2);
    memberFrame->AddButtonToPages(2, 92, 154, 165, 170, nullptr, 0, 2);
    memberFrame->AddButtonToPages(3, 166, 154, 241, 170, nullptr, 0, 1);
    // The create calls for labels and the slider take no page list, so controls shared by the
    // three lists are added to the further pages here; the sized buttons get {0, 1, 2} directly.
    const auto onAllPages = [this](INTERBASE* c) {
        if (c) {
            memberFrame->AddControlToPage(1, c);
            memberFrame->AddControlToPage(2, c);
        }
    };
    CreateSizedButton(this, memberFrame, 62, 404, kSendImage, 16, {0, 1, 2});
    CreateSizedButton(this, memberFrame, 145, 404, kCancelImage, 17, {0, 1, 2});
    for (int i = 0; i < 2; ++i) {
        names[i] = CreateStatic(this, memberFrame, i ? 113 : 10, 123, 134, 151, "", 1, kWhite,
                                kShadow, 0);
        onAllPages(names[i]);
    }
    slider = CreateSliderCtrl(this, memberFrame, 0, 228, 186, 6, 177, SliderOrientation::kVertical,
                              100);
    onAllPages(slider);
    for (int row = 0; row < kInvitationRows; ++row) {
        // Rows are 18 pixels apart: row 3 has its check button at y 244 and its name at 240.
        // Refresh draws the ticks from the same 34, 190 and 18, so these numbers must change
        // together.
        const int y = 190 + 18 * row;
        rowNames[row] = CreateStatic(this, memberFrame, 50, static_cast<float>(y - 4), 120, 30, "",
                                     4, kWhite, kShadow, 0);
        onAllPages(rowNames[row]);
        checks[row] =
            CreateSizedButton(this, memberFrame, 34, y, kCheckImages[0], 6 + row, {0, 1, 2});
    }
    receiveFrame = Centred(this, kReceiveImage);
    if (receiveFrame) {
        CreateImageButton(this, receiveFrame, 62, 421, kCallImage, 18, 0, 0);
        CreateImageButton(this, receiveFrame, 213, 421, kReceiveCancelImage, 19, 0, 0);
        receiveText = CreateStatic(this, receiveFrame, 116, 105, 190, 190, "", 0, kWhite, kShadow, 0);
    }
    notifyFrame = new InterWindow(160, 0, kOpenImages, 2, this);
    notifyFrame->visible = 0;
    notifyFrame->ShowCloseButton(false);
    notifyFrame->SetBackFill(false);
    notifyFrame->SetDragBar(false);
    notifyFrame->ClearLayer();
    // Each page has its own button with the same id 20, so a click opens the next invitation
    // whichever picture the blink is showing.
    for (int page = 0; page < 2; ++page)
        notifyButtons[page] =
            CreateSizedButton(this, notifyFrame, 0, 0, kOpenImages[page], 20, {page});
}

InterMarriageInvitation::~InterMarriageInvitation() {
    for (InterWindow* f : {cardFrame, textFrame, memberFrame, receiveFrame, notifyFrame})
        HideFrame(f);
    DeleteOwnedObjects();
}

bool InterMarriageInvitation::StepShown() const {
    for (const InterWindow* f : {cardFrame, textFrame, memberFrame})
        if (f && f->visible)
            return true;
    return false;
}

void InterMarriageInvitation::ReleaseItem() {
    // The bag may have changed since the item was marked, so the id is compared again; otherwise
    // the mark of a different item in that slot would be cleared.
    if (ItemClass* item = BagItem(itemSlot); item && item->itemId == itemId)
        item->inUseMark = 0;
}

void InterMarriageInvitation::EmptyInput() {
    if (input)
        input->SetText("");
}

void InterMarriageInvitation::Raise(InterWindow* f) {
    ShowFrame(f, true);
}

void InterMarriageInvitation::FocusText(const std::string& text) {
    if (!input)
        return;
    // The kept text goes back into the typing buffer (SetFocus copies at most 203 bytes).
    input->SetText(text.c_str());
    // The text takes the colour that belongs to the chosen card, so the sender writes in the
    // colour the guest will see for that card.
    input->SetColors(CardColour(card), CardColour(card));
    input->SetFocus(true);
    FormatStaticText(counter, false, "%d", static_cast<int>(text.size()));
}

bool InterMarriageInvitation::UseInvitationItem(bool forward, bool fromItem, int slot,
                                                uint64_t id, bool finish) {
    // Step is 0 when nothing is open, 1 at the card, 2 at the text and 3 at the members. forward
    // moves up, its absence moves back, fromItem marks a start from the bag, and finish ends the
    // process from wherever it stands. At step 0 there is nothing to go back from.
    if (step == 0 && !forward && !finish)
        return false;
    if (slot > kMaxSlot) {
        LogLine("marrigeinvitation slot error: %d", slot);
        return false;
    }
    // Using the item again while a step window is open is ignored, before anything is hidden, so
    // the running process is not disturbed.
    if (fromItem && forward && StepShown())
        return false;
    if (input)
        input->SetFocus(false);
    TextInputActiveMark() = 0;
    // All step windows are hidden first and the switches below raise just the one for the new
    // step, so two of them never stay open together.
    for (InterWindow* f : {cardFrame, textFrame, memberFrame})
        if (f && f->visible)
            ShowFrame(f, false);
    Run(InvitationWorld().chatInputFocus);
    if (fromItem && forward) {
        ItemClass* item = BagItem(slot);
        if (!item || item->itemId != id)
            return false;
        const CoupleRecord* r = OwnCoupleRecord();
        // The first failing test decides the notice: not on a hall map, then no couple or already
        // married, then no card item in the bag. Each refusal happens before the item is marked,
        // so there is no mark to undo.
        int refusal = 0;
        if (!IsHallMap(CurrentMap()))
            refusal = 3153;
        else if (!r || r->State() == 0 || r->Married())
            refusal = 3008;
        else if (!BagHoldsCard())
            refusal = 3152;
        if (refusal) {
            SysLine(refusal);
            step = 0;
            EmptyInput();
            return false;
        }
        // Slot and id are kept together because later steps find the item again by both: Toggle
        // for its count, SendInvitations for the packet and ReleaseItem for the mark.
        itemSlot = slot;
        itemId = id;
        item->inUseMark = 1;
    }
    if (finish) {
        step = 0;
        ReleaseItem();
        EmptyInput();
        return true;
    }
    if (forward) {
        // Step 3 has no forward move; the send button goes through SendInvitations, which ends the
        // process with finish.
        switch (step) {
            case 0:
                Raise(cardFrame);
                SelectCard(0);
                step = 1;
                return true;
            case 1:
                Raise(textFrame);
                // Coming from the card the text starts empty, while coming back from the members
                // it is restored from keptText.
                FocusText("");
                step = 2;
                return true;
            case 2:
                Raise(memberFrame);
                BuildLists();
                step = 3;
                return true;
            default:
                return false;
        }
    }
    switch (step) {
        // Going back from the card leaves the process altogether, so the item is released just as
        // it is on finish.
        case 1:
            ReleaseItem();
            step = 0;
            EmptyInput();
            return true;
        case 2:
            Raise(cardFrame);
            SelectCard(card);
            step = 1;
            return true;
        case 3:
            Raise(textFrame);
            FocusText(keptText);
            step = 2;
            return true;
        default:
            return false;
    }
}

// Wraps around at both ends: with nine cards, -1 becomes 8 and 9 becomes 0. With no cards n - 1 is
// still negative, so card falls back to 0 and no picture is set. The text window gets the same
// picture, so the next step shows the card chosen here.
void InterMarriageInvitation::SelectCard(int index) {
    const int n = static_cast<int>(cards.size());
    if (index < 0)
        index = n - 1;
    if (index >= n)
        index = 0;
    card = index < 0 ? 0 : index;
    if (n > 0) {
        const char* path = cards[static_cast<size_t>(card)].c_str();
        for (InterWindow* f : {cardFrame, textFrame})
            if (f)
                f->SetDecorationImage(0, 45, 79, 201, 178, path);
    }
    FormatStaticText(cardLabel, false, "%s %d", MainText(3176), card + 1);
}

// Runs each time the member step is entered, so ticks made before going back to the text are gone
// and the count starts again at zero.
void InterMarriageInvitation::BuildLists() {
    for (auto& l : lists)
        l.clear();
    invitedCount = 0;
    const std::string own = OwnName();
    // Empty names and the player's own name are left out, whichever source they come from.
    const auto add = [&](int page, const std::string& name) {
        if (!name.empty() && name != own)
            lists[page].push_back({name, 0});
    };
    const InvitationLinks& links = InvitationWorld();
    if (links.friends)
        for (const std::string& n : links.friends())
            add(0, n);
    if (links.guild)
        if (const GuildInfoBlock* g = links.guild()) {
            // The count is capped to the size of the member array, and the loop also ends at the
            // first empty name. Names are read with a bound because they may fill their field
            // without a closing zero.
            const int count = std::min(g->record.memberCount, kGuildMembers);
            for (int i = 0; i < count; ++i) {
                const GuildMemberEntry& m = g->members[i];
                const std::string name(m.name, strnlen(m.name, sizeof m.name));
                if (name.empty())
                    break;
                add(1, name);
            }
        }
    if (links.disciples)
        for (const std::string& n : links.disciples())
            add(2, n);
    OnPageChanged(memberFrame ? memberFrame->GetPage() : 0);
}

// A page outside 0 to 2 becomes 0, so the result can index lists without a further test.
int InterMarriageInvitation::Page() const {
    const int p = memberFrame ? memberFrame->GetPage() : 0;
    return p >= 0 && p < 3 ? p : 0;
}

int InterMarriageInvitation::FirstRow() const {
    const int entries = static_cast<int>(lists[Page()].size());
    if (!slider || !slider->IsEnabled() || entries <= kInvitationRows)
        return 0;
    // Maps the slider's 0 to 100 onto the entries that do not fit: with 30 of them, position 50
    // makes row 15 the first, and position 100 puts the last entry in the last row. A list that
    // fits always starts at 0.
    return slider->GetPos() * (entries - kInvitationRows) / 100;
}

void InterMarriageInvitation::OnPageChanged(int page) {
    if (page < 0 || page > 2)
        return;
    const CoupleRecord* r = OwnCoupleRecord();
    const std::string partner = r ? r->Partner() : std::string();
    // The name of the partner with gender 1 stands on the left, whichever of the two is the own
    // character.
    const bool gender1 = OwnGender() == 1;
    SetStaticText(names[0], false, gender1 ? OwnName() : partner.c_str());
    SetStaticText(names[1], false, gender1 ? partner.c_str() : OwnName());
    const int entries = static_cast<int>(lists[page].size());
    if (slider) {
        // The new page starts at its top, and the slider works only when entries are left over.
        // With four of them the step is 25, which FirstRow turns into 25 * 4 / 100, one row.
        slider->SetPos(0);
        slider->Enable(entries >= kInvitationRows + 1);
        if (entries > kInvitationRows)
            slider->SetStep(100 / (entries - kInvitationRows));
    }
    RefreshRows();
}

void InterMarriageInvitation::OnNotify(int page) {
    // The blinking button's page flips reach here too; only the member window's switches count.
    if (!blinking_)
        OnPageChanged(page);
}

void InterMarriageInvitation::RefreshRows() {
    const auto& list = lists[Page()];
    const int first = FirstRow();
    for (int row = 0; row < kInvitationRows; ++row) {
        const size_t i = static_cast<size_t>(first + row);
        // Rows past the end of the list are emptied rather than skipped, since a longer page may
        // have left its names there; their check buttons are hidden too.
        const bool exists = i < list.size();
        SetStaticText(rowNames[row], false, exists ? list[i].name.c_str() : "");
        if (checks[row]) {
            checks[row]->visible = exists && memberFrame && memberFrame->visible ? 1 : 0;
            if (exists)
                checks[row]->SetImage(kCheckImages[list[i].invited ? 1 : 0]);
        }
    }
}

void InterMarriageInvitation::Refresh() {
    // After the member window was drawn: the ticks over its visible rows. Every frame of this
    // window calls here after its draw; while the receive window is shown the ticks would land
    // on it, and the check buttons show the same pictures.
    if (!memberFrame || !memberFrame->visible || (receiveFrame && receiveFrame->visible))
        return;
    const auto& list = lists[Page()];
    const int first = FirstRow();
    for (int row = 0; row < kInvitationRows; ++row) {
        const size_t i = static_cast<size_t>(first + row);
        if (i >= list.size())
            break;
        rozu::cTexture* t = UiShell().LoadInterfaceTexture(kCheckImages[list[i].invited ? 1 : 0],
                                                           true);
        if (!t)
            continue;
        const float x = static_cast<float>(memberFrame->x), y = static_cast<float>(memberFrame->y);
        DrawTextureQuadF(x + 34, y + 190 + 18 * row, x + 45, y + 202 + 18 * row, t, 255);
    }
}

void InterMarriageInvitation::Toggle(int row) {
    auto& list = lists[Page()];
    const size_t i = static_cast<size_t>(FirstRow() + row);
    // The index is used only after this test. Clicks on a row without an entry are dropped here.
    if (row < 0 || row >= kInvitationRows || i >= list.size())
        return;
    Invitee& e = list[i];
    e.invited = e.invited ? 0 : 1;
    // The count runs over all three lists, because one item stack pays for them together. With 3
    // items and 3 ticks, a fourth tick makes 4, which exceeds the stack, so the count returns to
    // 3, the tick is taken back and notice 3154 appears.
    invitedCount = std::max(0, invitedCount + (e.invited ? 1 : -1));
    if (const ItemClass* item = BagItem(itemSlot); item && item->itemId == itemId &&
                                                    e.invited && invitedCount > item->count) {
        --invitedCount;
        e.invited = 0;
        SysLine(3154);
    }
    RefreshRows();
}

void InterMarriageInvitation::SendInvitations() {
    const int hall = HallOfMap(CurrentMap());
    if (hall >= 0) {
        const auto& id = InterfaceWorld().ownId;
        // The control's own text is the finished one: the OK button of the text step copied the
        // typing buffer into it before the focus moved away.
        const std::string text = input ? input->GetText() : "";
        for (const auto& list : lists)
            for (const Invitee& e : list) {
                if (!e.invited)
                    continue;
                CouplePacket p;
                p.command = 16;
                p.SetNames(OwnName(), e.name.c_str());
                p.args[0] = itemSlot;
                // The 64-bit item id is split into two 32-bit args, the low half first, the same
                // layout that the gift record puts back together.
                p.args[1] = static_cast<int32_t>(static_cast<uint32_t>(itemId));
                p.args[2] = static_cast<int32_t>(static_cast<uint32_t>(itemId >> 32));
                p.args[3] = hall;
                p.args[4] = card;
                Send(BuildInvitationRequest(static_cast<uint16_t>(id ? id() : 0), p, text));
            }
        LogLine("Invitation: %d sent for hall %d", invitedCount, hall);
    }
    // Stands outside the hall test, so the windows close and the item is released even when the
    // player is no longer on a hall map. It comes last because it empties the input.
    UseInvitationItem(false, false, 0, 0, true);
}

void InterMarriageInvitation::OnInvitation(const CouplePacket& p, const uint8_t* text, int n) {
    if (p.command != 16)
        return;
    // When the queue is full the newcomer is dropped and the ones already waiting keep their
    // places.
    if (queue.size() >= static_cast<size_t>(kInvitationQueue))
        return;
    Received r;
    r.card = p.args[4];
    r.hall = p.args[3];
    // The text ends at its first zero, at the end of the packet or at the text limit, whichever
    // comes first. The clamp also turns a negative length into 0, and a null text leaves the
    // invitation without words.
    const int bound = std::clamp(n, 0, kInvitationTextBytes);
    const auto* end = text ? static_cast<const uint8_t*>(std::memchr(text, 0, size_t(bound)))
                           : nullptr;
    if (text)
        r.text = BreakInvitationText(
            std::string(reinterpret_cast<const char*>(text), end ? size_t(end - text) : size_t(bound)));
    queue.push_back(r);
    LogLine("Invitation: from %s for hall %d queued (%d waiting)", p.first, r.hall,
            static_cast<int>(queue.size()));
    // The button's height is asked for at the moment it appears; further arrivals while it is
    // visible just join the queue.
    if (notifyFrame && !notifyFrame->visible) {
        const auto& y = InvitationWorld().webButtonY;
        if (y)
            notifyFrame->y = y();
        ShowFrame(notifyFrame, true);
        LogLine("Invitation: button shown at %d, %d", notifyFrame->x, notifyFrame->y);
    }
}

void InterMarriageInvitation::OpenNextInvitation() {
    // One invitation is shown at a time. While the receive window is open the click does nothing
    // and the rest stay queued, since current still has to serve AskForHall.
    if (queue.empty() || (receiveFrame && receiveFrame->visible))
        return;
    current = queue.front();
    queue.pop_front();
    if (receiveFrame) {
        // The card index comes from the packet, so it is checked before it becomes part of a file
        // name: index 0 names picture 1, index 8 picture 9.
        if (current.card >= 0 && current.card < kMaxCards) {
            const std::string path = std::string(kData) + "Marriage_invitation_Paper_" +
                                     std::to_string(current.card + 1) + ".bmp";
            receiveFrame->SetDecorationImage(0, 94, 75, 261, 304, path.c_str());
        }
        SetStaticText(receiveText, true, current.text.c_str());
        SetStaticColor(receiveText, CardColour(current.card));
        if (receiveText)
            receiveText->SetShadowColorValue(CardColour(current.card));
        ShowFrame(receiveFrame, true);
        LogLine("Invitation: receive window at %d, %d", receiveFrame->x, receiveFrame->y);
    }
    LogLine("Invitation: opened, hall %d", current.hall);
    // Tested after the pop, so the button disappears together with the last waiting invitation.
    if (queue.empty())
        ShowFrame(notifyFrame, false);
}

void InterMarriageInvitation::AskForHall() {
    // The hall number was taken from a packet; outside 0 to 2 it would turn into a command with a
    // different meaning.
    if (current.hall < 0 || current.hall > 2)
        return;
    CouplePacket p = MarriageRequest(13 + current.hall, 0);
    // The request has the form Apply uses for joining, but args 4 is 3 where the hall application
    // sends 1 or 2.
    p.args[3] = 1;
    p.args[4] = 3;
    SendCoupleRequest(p);
    LogLine("Invitation: asked for hall %d", current.hall);
}

void InterMarriageInvitation::OnCoupleAnswer(const CouplePacket& p) {
    switch (p.command) {
        case 54: {
            const std::string line = Format(MainText(3009), {TraceArg(p.second)});
            // SysLine takes a text number, so the line with the name filled in is first written
            // into a scratch entry of the text table and then shown by that entry's number.
            std::snprintf(MainTextTable().GetText(MsgTable::kScratchText2), MsgTable::kTextSize,
                          "%s", line.c_str());
            SysLine(static_cast<int>(MsgTable::kScratchText2));
            break;
        }
        case 55: case 56: SysLine(3008); break;
        case 57: SysLine(3152); break;
        case 58: SysLine(3154); break;
        case 59: case 60: SysLine(3153); break;
        case 61: SysLine(3175); break;
        case 62: SysLine(3179); break;
        default: break;
    }
}

void InterMarriageInvitation::OnUpdate() {
    if (textFrame && textFrame->visible && input) {
        // The count is taken anew on each update because the typing goes into the input method's
        // buffer. It is in bytes, so a two-byte character counts twice, and its colour changes
        // once the limit is passed.
        const int n = static_cast<int>(TypedText(input).size());
        FormatStaticText(counter, false, "%d", n);
        SetStaticColor(counter, n <= kInvitationTextBytes ? kWhite : kOverColour);
    }
    // No message is handled for the slider, so a drag becomes visible through this repeated
    // refresh.
    if (memberFrame && memberFrame->visible)
        RefreshRows();
    if (notifyFrame && notifyFrame->visible) {
        const auto seconds = static_cast<int64_t>(platform::base::CurrentClock().AppSeconds());
        // The page follows the parity of the running seconds: second 7 shows page 1, second 8 page
        // 0.
        const int page = seconds % 2 == 1 ? 1 : 0;
        // A press on the button the blink hides goes on with the other page's button, so a
        // click across a blink still opens the invitation.
        if (page != notifyFrame->GetPage() && notifyButtons[0] && notifyButtons[1]) {
            ButtonClass* from = notifyButtons[page ^ 1];
            notifyButtons[page]->pressed = from->pressed;
            from->pressed = false;
        }
        // The flag has to be up during the whole call, as the page switch reports back through
        // OnNotify. Otherwise a blink would throw the member window's slider back to the top.
        blinking_ = true;
        notifyFrame->OnMessage(UiMessageKind::kSelectPage, page, 0);
        blinking_ = false;
    }
}

void InterMarriageInvitation::OnButton(int id) {
    switch (id) {
        case 0: UseInvitationItem(true, false, 0, 0, false); break;
        case 1: case 17: UseInvitationItem(false, false, 0, 0, false); break;
        case 2: SelectCard(card - 1); break;
        case 3: SelectCard(card + 1); break;
        case 4:
            // The order matters: the typing buffer is read while the input still has the focus,
            // stored in the control for SendInvitations, and cleared before the step change moves
            // the focus on.
            keptText = TypedText(input);
            if (input)
                input->SetText(keptText.c_str());
            ClearTyping();
            UseInvitationItem(true, false, 0, 0, false);
            break;
        case 5:
            // Cancelling the text step drops the words for good, unlike going back from the
            // members, which restores them.
            keptText.clear();
            ClearTyping();
            UseInvitationItem(false, false, 0, 0, false);
            break;
        case 16: SendInvitations(); break;
        case 18:
            AskForHall();
            ShowFrame(receiveFrame, false);
            break;
        case 19: ShowFrame(receiveFrame, false); break;
        case 20: OpenNextInvitation(); break;
        default:
            // Ids from 6 up are the check buttons, numbered by visible row and not by list entry;
            // Toggle adds the scroll position.
            if (id >= 6 && id < 6 + kInvitationRows)
                Toggle(id - 6);
            break;
    }
}

intptr_t InterMarriageInvitation::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case UiMessageKind::kUpdate:
            OnUpdate();
            return 1;
        case ObjectMessageKind::kServerPacket: {
            // Only the copy with extra 0 is read, so a packet delivered in another form is not
            // queued or answered a second time.
            if (extra != 0)
                return 1;
            CouplePacket p;
            // Invitations arrive under the request opcode and the server's verdicts on the own
            // requests under the answer opcode, so both are tried in turn.
            if (ReadPacket(param, CoupleOpcode::kRequest, &p)) {
                const int length = ReceivedPacketLength();
                const auto* packet = reinterpret_cast<const uint8_t*>(param);
                // The text behind the record, only as far as the packet reaches.
                const int text = length - (6 + kCouplePacketSize);
                OnInvitation(p, text > 0 ? packet + 6 + kCouplePacketSize : nullptr, text);
            } else if (ReadPacket(param, CoupleOpcode::kAnswer, &p)) {
                OnCoupleAnswer(p);
            }
            return 1;
        }
        case UiMessageKind::kClick:
            OnButton(static_cast<int>(param));
            return 1;
        default:
            return 1;
    }
}

CLIENT_LINK_TABLE(InvitationLinks, InvitationWorld(), friends, guild, disciples, webButtonY,
                  chatInputFocus);
