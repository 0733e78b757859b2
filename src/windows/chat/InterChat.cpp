/*
 * Builds and runs the chat window: a frame above the main bar with the message box on top of it,
 * the input line, and a drop-down list of channel buttons. Events come in through OnMessage, which
 * passes them on to the input, button, update and drawing methods. These share the channel mode,
 * the layout (0 normal, 1 wide) and whether the list is open. Draw does more than paint: it sets
 * which buttons show, restores the whisper prefix and ends party mode. What the window needs from
 * the game comes through the ChatWorld links, which may be unset and are tested before they are
 * called.
 */
#include "windows/chat/InterChat.h"

#include <cstdio>
#include <cstring>

#include "app/ImeView.h"
#include "framework/LogMgr.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "platform/base/Clock.h"
#include "ui/ButtonClass.h"
#include "ui/CTextLinker.h"
#include "ui/ControlMessages.h"
#include "ui/EditBox.h"
#include "ui/InterWindow.h"
#include "ui/InterfaceLinks.h"
#include "ui/MessageUnit.h"
#include "ui/UiDraw.h"
#include "ui/UiServices.h"
#include "ui/controls/BoxMessage.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/SharedOperations.h"
#include "framework/LinkTables.h"

namespace {

#define CHAT_DATA "..\\datas\\interface\\DATA\\"
constexpr const char* kChatBox = CHAT_DATA "chat_box.bmp";
constexpr const char* kMainBar = CHAT_DATA "main_interface_1024.bmp";
constexpr const char* kMainBarAsc = CHAT_DATA "main_interface_1024_asc.bmp";
constexpr const char* kMenuClosed = CHAT_DATA "chat_menu_]]].bmp";
constexpr const char* kMenuOpen = CHAT_DATA "chat_menu_[[[.bmp";
constexpr const char* kEnglish = CHAT_DATA "chat_english.bmp";
constexpr const char* kMoney = CHAT_DATA "Totalmoney_1000f.bmp";
constexpr const char* kScroll[3] = {CHAT_DATA "chat_scroll_up.bmp", CHAT_DATA "chat_scroll_bar.bmp",
                                    CHAT_DATA "chat_scroll_down.bmp"};

// The channel buttons in their order: mode, id, picture.
struct Channel {
    uint8_t mode;
    int id;
    const char* picture;
};
// The order matters: a channel's index here is also its index in the buttons and mode pictures,
// and the first six line up with the tab labels. The ids 10 to 17 are repeated as case labels in
// OnButton.
constexpr Channel kChannels[8] = {
    {ChatMode::kNormal, 10, CHAT_DATA "chat_btn_normal.bmp"},
    {ChatMode::kShout, 11, CHAT_DATA "chat_btn_shout.bmp"},
    {ChatMode::kGuild, 12, CHAT_DATA "chat_btn_group.bmp"},
    {ChatMode::kParty, 13, CHAT_DATA "chat_btn_party.bmp"},
    {ChatMode::kWhisper, 14, CHAT_DATA "chat_btn_whisper.bmp"},
    {ChatMode::kTrade, 15, CHAT_DATA "chat_btn_trans.bmp"},
    {ChatMode::kWar, 16, CHAT_DATA "chat_btn_war.bmp"},
    {ChatMode::kNotify, 17, CHAT_DATA "chat_btn_notify.bmp"},
};
#undef CHAT_DATA

constexpr int kInputX = 17, kInputY = 5, kInputW = 290, kInputH = 14, kWideInputW = 700;
constexpr int kModePictureX = 311;
constexpr int kWhisperCommandText = 553;
constexpr int kEmptyNameText = 2;
constexpr uint32_t kFrameColour = 0xBE000000u, kWideColour = 0xFF000000u;

// The six tab labels: label char[64], shortcut hint char[64] in 256-byte records.
struct TabLabel {
    char label[64];
    char hint[64];
    char rest[128];
};
TabLabel g_tabLabels[6] = {
    {"", "ALT + N", ""}, {"", "ALT + C", ""}, {"", "ALT + G", ""},
    {"", "ALT + F", ""}, {"", "ALT + W", ""}, {"", "ALT + B", ""},
};

// Null becomes an empty string, and text that is too long is cut with its terminator kept.
void Copy(char* out, size_t size, const char* in) {
    std::snprintf(out, size, "%s", in ? in : "");
}

}  // namespace

// The links are built on the first call, so code that runs during static initialisation elsewhere
// can already fill them in.
ChatWorldLinks& ChatWorld() {
    static ChatWorldLinks links;
    return links;
}

uint32_t ChatNow() {
    const auto& now = ChatWorld().now;
    return now ? now() : platform::base::GetTickCount();
}

// Ownership follows the answer: if the manager's query returns non-zero the unit belongs to the
// receiver, and if there is no manager or nobody took it, it is deleted here.
void PostMessageUnit(const char* text, int channel) {
    auto* unit = new MessageUnit(text ? text : "", channel, 0, 0);
    if (!g_pIFManager || !g_pIFManager->Query(InterfaceWindowSlot::kInterChat,
                                              InterfaceQuery::kAddMessageUnit,
                                              reinterpret_cast<intptr_t>(unit)))
        delete unit;
}

InterChat::InterChat(OBJECT* manager) {
    owner = manager;
    classId = 14;
    layer = 15;
    visible = 1;
    moneyPicture_ = UiShell().LoadInterfaceTexture(kMoney, true);
    // Labels come from the odd texts 171 to 181 and hints from the even ones 172 to 182; the fifth
    // tab (i = 4) takes 179 and 180. This has to precede Build, which gives the labels to the
    // buttons as tool tips.
    for (int i = 0; i < 6; ++i) {
        Copy(g_tabLabels[i].label, sizeof g_tabLabels[i].label, MainText(171 + 2 * i));
        Copy(g_tabLabels[i].hint, sizeof g_tabLabels[i].hint, MainText(172 + 2 * i));
    }
    Build();
    LoadWarpList();
    // All three clocks start from one reading, so no interval starts out with time already
    // elapsed.
    hourStart = ChatNow();
    frameTick = hourStart;
    bannerTick = hourStart;
}

// A height reported through message 1135 takes precedence. Until one arrives the member is
// negative and the picture of the current bar look is measured instead.
int InterChat::MainBarHeight() const {
    if (barHeight_ >= 0)
        return barHeight_;
    int h = 0;
    ImageWidth(AlternateMainBarLook() ? kMainBarAsc : kMainBar, &h);
    return h;
}

// The picture sizes come first because every position below is worked out from them, and the frame
// precedes its controls because they are linked to its coordinates.
void InterChat::Build() {
    boxW_ = ImageWidth(kChatBox, &boxH_);
    closedW_ = ImageWidth(kMenuClosed, &closedH_);
    openW_ = ImageWidth(kMenuOpen, &openH_);
    const int sw = UiShell().ScreenWidth(), sh = UiShell().ScreenHeight();
    // The frame rests directly on the main bar: with a screen 768 high, a bar of 100 and a box
    // picture of 25 its top is at 643.
    frame = new InterWindow(0, sh - MainBarHeight() - boxH_, kChatBox, this, false);
    frame->SetDragBar(false);
    frame->ShowCloseButton(false);
    frame->SetEscClose(false);
    frame->visible = 1;

    box = new BoxMessage(frame->x, frame->y, boxW_, 8, false, this);
    UiShell().AddKeyHandler(UiInputCode::kMouseLeft, box);
    if (sw == 800)
        box->SetLineLimits(3, 30);
    else
        box->SetLineLimits(3, 40);
    box->CreateFilterTabs();
    frame->AddControl(box);

    englishPicture_ = UiShell().LoadInterfaceTexture(kEnglish, true);
    for (int i = 0; i < 8; ++i)
        modePictures_[i] = UiShell().LoadInterfaceTexture(kChannels[i].picture, true);
    menuClosed_ = UiShell().LoadInterfaceTexture(kMenuClosed, true);
    menuOpen_ = UiShell().LoadInterfaceTexture(kMenuOpen, true);

    input = new EditBox(kInputX, kInputY, kInputW, kInputH, this, EditMode::kText);
    // The control gets the addresses of the frame's x and y, so its own position counts from the
    // frame's corner and the frame object must stay where it is in memory.
    input->LinkParent(&frame->x, &frame->y);
    input->SetTextColor(false);
    frame->AddControl(input);
    input->SetFocus();
    ClearIme();

    // The closed list's button is the chat's own, as the open list's is: a frame keeps the
    // clicks of the buttons it owns, so the list could never be opened with the mouse. One of
    // the two takes clicks at a time (Draw).
    menuButton = new ButtonClass(boxW_, 0, boxW_ + closedW_, closedH_, this, 8, kMenuClosed);
    menuButton->LinkParent(&frame->x, &frame->y);
    frame->AddControl(menuButton);
    UiShell().AddKeyHandler(UiInputCode::kMouseLeft, menuButton);
    // This one closes the list (id 9) and stands at the same corner as the button that opens it
    // (id 8). It sits in slot 8, after the eight channels, so loops over the channels must stop at
    // 8.
    buttons[8] = new ButtonClass(boxW_, 0, boxW_ + openW_, openH_, this, 9, kMenuOpen);
    buttons[8]->LinkParent(&frame->x, &frame->y);
    frame->AddControl(buttons[8]);
    UiShell().AddKeyHandler(UiInputCode::kMouseLeft, buttons[8]);

    int pictureW = 0, pictureH = 0;
    // The first picture's size serves for all eight buttons, so the channel pictures have to be
    // equally large.
    pictureW = ImageWidth(kChannels[0].picture, &pictureH);
    for (int i = 0; i < 8; ++i) {
        // The last two channels stand one place further right, which leaves a gap after the sixth.
        // With a box 300 wide and pictures of 40, button 5 starts at 500 and button 6 at 300 + 7 *
        // 40 = 580.
        const int position = i < 6 ? i : i + 1;
        const int bx = boxW_ + position * pictureW;
        buttons[i] = new ButtonClass(bx, 0, bx + pictureW, pictureH, this, kChannels[i].id,
                                     kChannels[i].picture);
        // There are only six labels, so the war and notify buttons get no tool tip.
        if (i < 6)
            buttons[i]->SetToolTipLine(g_tabLabels[i].label, 0);
        buttons[i]->LinkParent(&frame->x, &frame->y);
        buttons[i]->visible = 0;
        frame->AddControl(buttons[i]);
        UiShell().AddKeyHandler(UiInputCode::kMouseLeft, buttons[i]);
    }
    for (int i = 0; i < 3; ++i)
        scroll_[i] = UiShell().LoadInterfaceTexture(kScroll[i], true);
    // Codes 200 and 208 step through the sent lines in OnInput.
    UiShell().AddKeyHandler(200, this);
    UiShell().AddKeyHandler(208, this);
    UiShell().AddKeyHandler(UiInputCode::kMouseLeft, this);
    guideLinks = new CTextLinker(this);
}

InterChat::~InterChat() {
    // The frame, the box, the input, the buttons and the guide links are all owned here.
    DeleteOwnedObjects();
}

// Text, caret, length and composition have to be emptied together, or the caret would point into
// text that is gone.
void InterChat::ClearIme() {
    CImeView* view = TheImeView();
    if (!view)
        return;
    std::memset(view->text, 0, sizeof view->text);
    view->caret = view->length = 0;
    view->ClearComposition();
    // The shown text follows the emptied buffer.
    if (IME* ime = TheIme())
        ime->UpdateView(false);
}

void InterChat::SetImeText(const char* text) {
    CImeView* view = TheImeView();
    if (!view)
        return;
    if (IME* ime = TheIme()) {
        ime->SetText(text);
        ime->UpdateView(true);
    } else {
        std::snprintf(view->text, sizeof view->text, "%s", text);
    }
    // Measured from the buffer and not from the argument, because the copy above may have been cut
    // to the buffer's size.
    view->length = view->caret = static_cast<int32_t>(std::strlen(view->text));
}

// Whisper mode keeps a command and a name in the input line, which would otherwise be left over in
// the next channel. It tests the current mode, so it must be called before a new mode is assigned;
// other modes keep their half-typed text.
void InterChat::LeaveWhisper() {
    if (mode != ChatMode::kWhisper)
        return;
    if (input)
        input->ClearText();
    ClearIme();
}

bool InterChat::InputActive() const {
    return input && input->IsFocused() && TheImeView() && TheImeView()->length > 0;
}

void InterChat::AddMessageUnit(MessageUnit* unit) {
    if (unit && box)
        box->AddMessage(unit);
}

void InterChat::AddSysMessage(int text, int channel) {
    if (!box)
        return;
    box->AddMessage(new MessageUnit(MainText(text), channel, 0, 0));
    // The two scratch entries hold text formatted for one showing, as Update does, so they are
    // blanked once the unit has been built from them. Other table entries must stay untouched.
    if (text == static_cast<int>(MsgTable::kScratchText1) ||
        text == static_cast<int>(MsgTable::kScratchText2))
        if (char* scratch = MainTextTable().GetText(static_cast<uint32_t>(text)))
            std::memset(scratch, 0, MsgTable::kTextSize);
}

// Does nothing in the wide layout, while the messenger is shown, or for a null name, the player's
// own name or the placeholder in text 2.
void InterChat::StartWhisper(const char* name) {
    if (!name || layout == 1)
        return;
    const auto& world = ChatWorld();
    const char* own = world.ownName ? world.ownName() : nullptr;
    if ((own && std::strcmp(own, name) == 0) || std::strcmp(name, MainText(kEmptyNameText)) == 0)
        return;
    if (world.messengerShown && world.messengerShown())
        return;
    mode = ChatMode::kWhisper;
    std::snprintf(partner, sizeof partner, "%.19s", name);
    // The partner must be set before this call: Shortcut looks for a picked player only when the
    // partner is empty, and then writes the prefix into the input line.
    Shortcut('W');
}

void InterChat::FocusInput() {
    // The unlock code's box keeps the keyboard while it is open.
    if (g_pIFManager && g_pIFManager->m_bCodeEntry)
        return;
    if (input)
        input->SetFocus();
}

// Writes the whisper command, the partner and a closing space, so typing continues with the
// message itself. Without a partner only the command and a space are written and the name is still
// to be typed.
void InterChat::ArmWhisper() {
    char prefix[kImeTextSize];
    if (partner[0])
        std::snprintf(prefix, sizeof prefix, "%s %s ", MainText(kWhisperCommandText), partner);
    else
        std::snprintf(prefix, sizeof prefix, "%s ", MainText(kWhisperCommandText));
    SetImeText(prefix);
}

void InterChat::Shortcut(int letter) {
    if (layout != 0)
        return;
    // Lower case is folded to upper by subtracting 32, so 'w' (119) becomes 'W' (87) and both run
    // the same case.
    const int l = letter >= 'a' && letter <= 'z' ? letter - 32 : letter;
    uint8_t next;
    switch (l) {
        case 'B': next = ChatMode::kTrade; break;
        case 'C': next = ChatMode::kShout; break;
        case 'G': next = ChatMode::kGuild; break;
        case 'N': next = ChatMode::kNormal; break;
        case 'F':
            if (!ChatWorld().inParty || !ChatWorld().inParty())
                return;
            next = ChatMode::kParty;
            break;
        case 'W':
            // A partner from an earlier whisper is kept; only an empty one is filled from the
            // picked player. This case returns early because LeaveWhisper below would act on the
            // line it has just prepared.
            if (!partner[0] && ChatWorld().pickedPlayerName)
                if (const char* picked = ChatWorld().pickedPlayerName())
                    std::snprintf(partner, sizeof partner, "%.19s", picked);
            ArmWhisper();
            mode = ChatMode::kWhisper;
            return;
        default:
            return;
    }
    LeaveWhisper();
    mode = next;
}

// Fills in left, top, width and height, not right and bottom, with zeros while there is no box. A
// visible banner replaces the top with a value 21 below the banner's own; the height stays that of
// the box.
int* InterChat::GetChatBoxRect(int* rect) const {
    if (!rect)
        return rect;
    rect[0] = box ? box->Left() : 0;
    rect[1] = box ? box->Top() : 0;
    rect[2] = box ? box->Right() - box->Left() : 0;
    rect[3] = box ? box->Bottom() - box->Top() : 0;
    if (BannerShown())
        rect[1] = bannerRect[1] + 21;
    return rect;
}

void InterChat::Recentre() {
    if (!frame)
        return;
    const int sh = UiShell().ScreenHeight();
    frame->x = 0;
    frame->y = layout == 1 ? sh - boxH_ : sh - MainBarHeight() - boxH_;
    if (layout == 1)
        frame->width = UiShell().ScreenWidth();
    if (box) {
        if (UiShell().ScreenWidth() == 800)
            box->SetLineLimits(3, 30);
        else
            box->SetLineLimits(3, 40);
        // MoveVertically takes a distance, so this brings the box's bottom edge onto the frame's
        // top: from a bottom of 650 to a frame at 643 it moves by -7, and by 0 when they already
        // meet.
        box->MoveVertically(frame->y - box->Bottom());
        box->OnMessage(BoxMessageKind::kScreenSizeChanged, 0, 0);
    }
}

// Any value other than 0 or 1 is ignored. Either change closes the channel list; going to the
// normal layout also drops a whisper prefix and returns to the normal channel, while going wide
// keeps the mode.
void InterChat::SetLayout(int newLayout) {
    if (!frame || (newLayout != 0 && newLayout != 1))
        return;
    const int sh = UiShell().ScreenHeight();
    tabOpen = 0;
    if (newLayout == 0) {
        frame->x = 0;
        frame->y = sh - MainBarHeight() - boxH_;
        frame->width = boxW_;
        frame->height = boxH_;
        frame->SetPageBackground(0, kChatBox);
        frame->SetBackFillColor(kFrameColour);
        if (input)
            input->SetRect(kInputX, kInputY, kInputW, kInputH);
        for (ButtonClass* b : buttons)
            if (b)
                b->visible = 1;
        LeaveWhisper();
        mode = ChatMode::kNormal;
    } else {
        frame->x = 0;
        frame->y = sh - boxH_;
        frame->width = UiShell().ScreenWidth();
        frame->SetPageTexture(0, nullptr);
        frame->SetBackFillColor(kWideColour);
        if (input)
            input->SetRect(kInputX, kInputY, kWideInputW, kInputH);
        for (ButtonClass* b : buttons)
            if (b)
                b->visible = 0;
    }
    if (box)
        box->SetLayoutMode(newLayout);
    layout = newLayout;
}

void InterChat::OnInput(int code) {
    const auto& world = ChatWorld();
    if (world.keyboardTaken && world.keyboardTaken())
        return;
    if (code == UiInputCode::kMouseLeft) {
        if (layout == 0 && BannerShown() &&
            CursorInRect(bannerRect[0], bannerRect[1], bannerRect[2] - bannerRect[0],
                         bannerRect[3] - bannerRect[1])) {
            // The buffer is zeroed and one byte longer than the name field, so a name that fills
            // the whole field is still terminated.
            char name[ChatLine::kNameSize + 1] = {};
            std::memcpy(name, banner[0] + ChatLine::kName, ChatLine::kNameSize);
            StartWhisper(name);
        }
        return;
    }
    if ((code != 200 && code != 208) || !history[0][0])
        return;
    // The cursor moves first and then its slot is shown, round a ring of three: from 0, code 200
    // visits 1, 2, 0 and code 208 visits 2, 1, 0. An empty first slot means that there is nothing
    // to recall, so the check above returns early.
    if (code == 200)
        cursor = cursor >= 2 ? 0 : cursor + 1;
    else
        cursor = cursor <= 0 ? 2 : cursor - 1;
    SetImeText(history[cursor]);
}

void InterChat::OnButton(int id) {
    switch (id) {
        case 8:
            if (!tabOpen) {
                tabOpen = 1;
                firstClick = 1;
            }
            return;
        case 9:
            tabOpen = 0;
            return;
        case 10:
            if (!tabOpen)
                return;
            // The normal channel's button has the same left edge and top as the button that opens
            // the list, so the opening click can reach it too. The first click on it after opening
            // is therefore swallowed; without this the list could close again at once.
            if (firstClick) {
                firstClick = 0;
                return;
            }
            LeaveWhisper();
            tabOpen = 0;
            mode = ChatMode::kNormal;
            return;
        case 11: case 12: case 13: case 15: {
            if (!tabOpen)
                return;
            LeaveWhisper();
            tabOpen = 0;
            mode = id == 11 ? ChatMode::kShout
                 : id == 12 ? ChatMode::kGuild
                 : id == 13 ? ChatMode::kParty
                            : ChatMode::kTrade;
            return;
        }
        case 14:
            if (!tabOpen)
                return;
            tabOpen = 0;
            // The prefix is not written here; Draw adds it once it finds whisper mode with an
            // empty line.
            mode = ChatMode::kWhisper;
            return;
        case 16: case 17: {
            if (!tabOpen)
                return;
            const uint8_t next = id == 16 ? ChatMode::kWar : ChatMode::kNotify;
            // Choosing the channel that is already active empties the input line, and this must be
            // tested before the mode is overwritten.
            if (mode == next)
                ClearIme();
            if (box)
                box->CheckAllFilterTabs();
            mode = next;
            tabOpen = 0;
            return;
        }
        default:
            return;
    }
}

void InterChat::Update() {
    const uint32_t now = ChatNow();
    // The unsigned difference stays right when the tick counter wraps. The start moves on by
    // exactly one hour instead of jumping to now, so late calls cause no drift: after a stall of
    // two and a half hours, two calls in a row each report one hour.
    if (now - hourStart >= kHourMs) {
        hourStart += kHourMs;
        if (char* scratch = MainTextTable().GetText(MsgTable::kScratchText2)) {
            const TraceArg args[] = {TraceArg(hourCount)};
            FormatTraceText(MainText(2725), args, 1, scratch, MsgTable::kTextSize);
        }
        AddSysMessage(static_cast<int>(MsgTable::kScratchText2), 9);
        ++hourCount;
    }
    // Draw and DrawNotices measure their timers against this value, so those timers advance only
    // as updates arrive.
    frameTick = now;
    UpdateBanner();
}

// Every branch answers 1, for unknown kinds as well, so the result does not tell a sender whether
// the message was used.
intptr_t InterChat::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case UiMessageKind::kDraw:
            if (param == UiDrawPass::kMain && visible)
                Draw();
            return 1;
        case UiMessageKind::kFrameDrawn:
            // The frame has drawn its picture and its children (the box among them): the
            // window's own parts go over them.
            if (visible)
                Draw();
            return 1;
        case UiMessageKind::kPress:
            OnInput(static_cast<int>(param));
            return 1;
        case ObjectMessageKind::kCharTyped:
            if (layout == 0)
                Shortcut(static_cast<int>(param));
            return 1;
        case UiMessageKind::kUpdate:
            Update();
            return 1;
        case UiMessageKind::kEditKey:
            if (param == 13) {
                SendChatLine();
                ClearIme();
                if (owner)
                    owner->OnMessage(1005, 13, 0);
            } else if (param == 9 && input) {
                input->ClearText();
            }
            return 1;
        case ObjectMessageKind::kServerPacket:
            // The manager forwards each packet once with extra 1; only that copy is ours.
            if (extra == 1 && param)
                OnServerPacket(reinterpret_cast<const uint8_t*>(param), -1);
            return 1;
        case UiMessageKind::kClick:
            OnButton(static_cast<int>(param));
            return 1;
        case 1076:
            AddSysMessage(static_cast<int>(param), static_cast<int>(extra));
            return 1;
        case ObjectMessageKind::kScreenSizeChanged:
            Recentre();
            return 1;
        case ObjectMessageKind::kDeviceLost:
            // The pointer is cleared along with the object, so a second loss deletes nothing and
            // the restore case knows that it has to create a new one.
            delete guideLinks;
            guideLinks = nullptr;
            return 1;
        case ObjectMessageKind::kDeviceRestored:
            if (!guideLinks)
                guideLinks = new CTextLinker(this);
            return 1;
        case 1135:
            if (frame) {
                // Stored first, because Recentre and SetLayout both work out the frame's place
                // from MainBarHeight. SetLayout(0) also takes a wide chat back to the normal
                // layout.
                barHeight_ = static_cast<int>(param);
                frame->y = UiShell().ScreenHeight() - barHeight_ - boxH_;
                Recentre();
                SetLayout(0);
                // The box stands on the frame wherever the bar put it.
                if (box)
                    box->MoveVertically(frame->y - box->Bottom());
            }
            return 1;
        default:
            return 1;
    }
}

void InterChat::Draw() {
    if (!frame)
        return;
    const int fx = frame->x, fy = frame->y;
    CImeView* view = TheImeView();
    if (englishPicture_ && !(view && view->imeOpen))
        DrawTexture(fx, fy, 0, 0, englishPicture_, 255);
    if (layout == 0) {
        int pic = 0;
        for (int i = 0; i < 8; ++i)
            if (kChannels[i].mode == mode)
                pic = i;
        if (modePictures_[pic])
            DrawTexture(fx + kModePictureX, fy, 0, 0, modePictures_[pic], 255);
    }
    // Visibility is derived from tabOpen on every draw, so what Build or SetLayout gave these
    // buttons lasts only until the next one. Just one of the opening and closing buttons is
    // visible at a time.
    for (int i = 1; i < 8; ++i)
        if (buttons[i])
            buttons[i]->visible = tabOpen ? 1 : 0;
    if (buttons[0])
        buttons[0]->visible = tabOpen ? 1 : 0;
    if (menuButton)
        menuButton->visible = tabOpen ? 0 : 1;
    if (buttons[8])
        buttons[8]->visible = tabOpen ? 1 : 0;
    if (tabOpen && menuOpen_)
        DrawTexture(fx + boxW_, fy, 0, 0, menuOpen_, 255);
    else if (!tabOpen && layout == 0 && menuClosed_)
        DrawTexture(fx + boxW_, fy, 0, 0, menuClosed_, 255);
    if (box) {
        // The strip runs from 8 above the box to the frame's top: with a top of 500 and a frame at
        // 643 it starts at 492 and is 151 high. The stretched bar is drawn first so that both end
        // pieces lie over it.
        const int top = box->Top();
        if (scroll_[1])
            DrawTextureScaled(0, top - 8, 12, fy - (top - 8), scroll_[1], 255);
        if (scroll_[0])
            DrawTexture(0, top - 8, 0, 0, scroll_[0], 255);
        if (scroll_[2])
            DrawTexture(0, fy - 11, 0, 0, scroll_[2], 255);
    }
    // The whisper prefix comes back whenever the line is emptied in whisper mode.
    const auto& world = ChatWorld();
    if (mode == ChatMode::kWhisper && view && view->text[0] == '\0' && extraFrameByte &&
        !(world.modalInput && world.modalInput()) &&
        !(world.messengerShown && world.messengerShown()) &&
        !(world.keyboardTaken && world.keyboardTaken()))
        ArmWhisper();
    // A player who is no longer in a party falls back to the normal channel here. The mode can be
    // set directly, as party mode has no prefix to clear.
    if (mode == ChatMode::kParty && !(world.inParty && world.inParty()))
        mode = ChatMode::kNormal;
    DrawBanner();
    const int map = world.currentMap ? world.currentMap() : 0;
    if ((map == 25301 || map == 25501 || map == 25701 ||
         (world.bloodBattleState && world.bloodBattleState() == 3)) &&
        world.drawBloodBattle)
        world.drawBloodBattle();
    // Fires once: the flag is cleared before the message goes out, and the timer must be switched
    // on again for another reminder.
    if (timer15On && frameTick - timer15Start >= kReminderMs) {
        timer15On = false;
        AddSysMessage(2538, 9);
    }
    if (map >= 23001 && map <= 24000) {
        DrawMoney();
        DrawNotices();
    }
}

// Lets the shown sum run towards the target by a 3000th of the gap per draw, so a gap of 6,000,000
// starts with steps of 2,000. Gaps of up to 3,000 either way are closed at once, since integer
// division would turn smaller ones into steps of 0 and the sum would never arrive.
void InterChat::DrawMoney() {
    const int64_t diff = moneyTarget - moneyShown;
    if (diff > -3001 && diff < 3001)
        moneyShown = moneyTarget;
    else
        moneyShown += diff / 3000;
    const int sw = UiShell().ScreenWidth();
    if (moneyPicture_)
        DrawTextureScaled(sw - 174, 20, 174, 30, moneyPicture_, 255);
    char digits[48];
    FormatThousands(moneyShown, digits, sizeof digits);
    char line[128];
    std::snprintf(line, sizeof line, "%s%s", digits, MainText(1049));
    // The black copy one pixel down and right is the shadow, so it must be drawn before the
    // coloured text.
    DrawUiText(line, -1, sw - 173, 46, sw - 174 + 163, 81, 0, 0xFF000000u);
    DrawUiText(line, -1, sw - 174, 45, sw - 174 + 162, 80, 0, 0xFFFFFF00u);
}

void InterChat::DrawNotices() {
    const int sw = UiShell().ScreenWidth(), sh = UiShell().ScreenHeight();
    struct Box {
        bool on;
        uint32_t start;
        int w, h, step;
        const char* text;
    } boxes[2] = {{notice1On, notice1Time, 500, 70, 20, notices[0]},
                  {notice2On, notice2Time, 340, 100, 23, notices[1]}};
    for (const Box& b : boxes) {
        // An expired notice is merely no longer drawn; its flag is left as it was.
        if (!b.on || frameTick - b.start >= kChatNoticeShowMs)
            continue;
        // Both boxes are centred and share the same top, so if both are on, the second is painted
        // over the first.
        const int bx = (sw - b.w) / 2, by = sh / 4;
        DrawColorRect(bx, by, bx + b.w, by + b.h, 0x78000000u);
        DrawColorRect(bx, by, bx + b.w, by + 1, 0x96FFFFFFu);
        DrawColorRect(bx, by + b.h - 1, bx + b.w, by + b.h, 0x96FFFFFFu);
        DrawColorRect(bx, by, bx + 1, by + b.h, 0x96FFFFFFu);
        DrawColorRect(bx + b.w - 1, by, bx + b.w, by + b.h, 0x96FFFFFFu);
        int lines = 1;
        // A '^' separates lines, so "a^b" counts as two. For the first box that leaves (70 - 2 *
        // 20) / 2 = 15 pixels above the text.
        for (const char* p = b.text; *p; ++p)
            lines += *p == '^';
        int ly = by + (b.h - lines * b.step) / 2;
        const char* start = b.text;
        for (int i = 0; i < lines; ++i) {
            const char* end = std::strchr(start, '^');
            // The length is passed along because a line in the middle ends at a '^' and not at a
            // terminator. The last line runs to the end of the string, where start then stays.
            const int n = end ? static_cast<int>(end - start) : static_cast<int>(std::strlen(start));
            DrawUiText(start, n, bx + 1, ly + 2, bx + b.w + 1, ly + 22, 1, 0xFF000000u);
            DrawUiText(start, n, bx, ly, bx + b.w, ly + 20, 1, 0xFFA8D8EAu);
            ly += 20;
            start = end ? end + 1 : start + n;
        }
    }
}

CLIENT_LINK_TABLE(ChatWorldLinks, ChatWorld(), now, ownName, ownId, ownLevel, inParty, currentMap,
                  messengerShown, keyboardTaken, modalInput, send, pickedPlayerName, chatBalloon,
                  balloonOff, balloons, slashCommand, tradeLine, abilityResetLine, forceWarStatus,
                  bloodBattleState, drawBloodBattle, clearShoutItemMarks, useShoutItem);
