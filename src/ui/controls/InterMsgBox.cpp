/*
 * Builds a picture dialog from a fixed layout for each kind and turns its button clicks into
 * answers for the owner. Build makes the frame, buttons and two texts once; after that the box is
 * only shown and hidden through the frame's visible flag. A click comes in through OnMessage, goes
 * out through NotifyOwner and then hides the box. When the picture can't be loaded frame_ stays
 * null, and the setters, Show and OnMessage then do nothing.
 */
#include "ui/controls/InterMsgBox.h"

#include <cstdio>
#include <cstring>

#include "framework/ObjectList.h"
#include "ui/ButtonClass.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/InterfaceLinks.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"

namespace {

constexpr const char* kOkImage = "..\\datas\\interface\\DATA\\npc_collate_btn.bmp";
constexpr const char* kCancelImage = "..\\datas\\interface\\DATA\\npc_enchant_btn_cancel.bmp";

struct ButtonPlace {
    // Must be 1 to 5: Build stores the button at buttons_[id - 1], and a click on it answers id -
    // 1.
    int id;
    const char* image;
    int x, y;
};
struct Rect {
    int x, y, w, h;
};
struct Layout {
    ButtonPlace buttons[3];
    int buttonCount;
    Rect title, message;
};

constexpr Rect kWideTitle{35, 10, 225, 15}, kWideMessage{10, 50, 280, 120};
constexpr Rect kLoginTitle{35, 5, 130, 25}, kLoginMessage{5, 75, 190, 130};

// The ids decide what the owner hears, not the order on screen: kind 7 has ids 3, 5 and 4 from
// left to right and so answers 2, 4 and 3. Kind 6 looks like kind 2 but answers 2 and 3 instead of
// 0 and 1. Kind 8 and unknown kinds get the two texts and no button.
Layout LayoutOf(int kind) {
    switch (kind) {
        case 0:
            return {{{1, kOkImage, 126, 167}}, 1, kWideTitle, kWideMessage};
        case 1:
            return {{{2, kCancelImage, 126, 167}}, 1, kWideTitle, kWideMessage};
        case 2:
            return {
                {{1, kOkImage, 93, 167}, {2, kCancelImage, 157, 167}}, 2, kWideTitle, kWideMessage};
        case 3:
            return {{{1, kOkImage, 76, 167}}, 1, kLoginTitle, kLoginMessage};
        case 4:
            return {{{2, kCancelImage, 76, 167}}, 1, kLoginTitle, kLoginMessage};
        case 5:
            return {{{1, kOkImage, 44, 167}, {2, kCancelImage, 111, 167}},
                    2,
                    kLoginTitle,
                    kLoginMessage};
        case 6:
            return {
                {{3, kOkImage, 93, 167}, {4, kCancelImage, 157, 167}}, 2, kWideTitle, kWideMessage};
        case 7:
            return {{{3, kOkImage, 61, 167}, {5, kOkImage, 133, 167}, {4, kCancelImage, 206, 167}},
                    3,
                    kWideTitle,
                    kWideMessage};
        case 9:
            return {{{3, "..\\datas\\interface\\data\\Msn_Btn_Ac.bmp", 38, 269},
                     {5, "..\\datas\\interface\\data\\BtnIgnore.bmp", 93, 269},
                     {4, "..\\datas\\interface\\data\\Msn_Btn_De.bmp", 150, 269}},
                    3,
                    Rect{35, 10, 165, 15},
                    Rect{10, 82, 218, 180}};
        default:
            return {{}, 0, kWideTitle, kWideMessage};
    }
}

}  // namespace

// Build asks for this only when the caller gives no bitmap or an empty path. The layout still
// follows the kind, so a caller's own picture has to fit that kind's positions.
const char* MsgBoxBitmap(int kind) {
    switch (kind) {
        case 1:
            return "..\\datas\\interface\\data\\msg_box_brown_cancel.bmp";
        case 2:
        case 6:
            return "..\\datas\\interface\\data\\msg_box_brown.bmp";
        case 3:
            return "..\\datas\\interface\\DATA\\login_msg_box(s1).bmp";
        case 4:
            return "..\\datas\\interface\\DATA\\login_msg_box(s2).bmp";
        case 5:
            return "..\\datas\\interface\\DATA\\login_msg_box(s3).bmp";
        case 9:
            return "..\\datas\\interface\\DATA\\MSG_BOX_COUPLE_ACCEPT_REJECTION_IGNORE.bmp";
        default:
            return "..\\datas\\interface\\DATA\\login_msg_box.bmp";
    }
}

InterMsgBox::InterMsgBox(INTERBASE* owner, const char* message, const char* title, int kind,
                         const char* bitmap) {
    Build(owner, message, title, kind, bitmap);
}

InterMsgBox::~InterMsgBox() {
    // Cleared before the children go, so that a message arriving during their deletion is dropped
    // by the check at the top of OnMessage.
    frame_ = nullptr;
    DeleteOwnedObjects();
}

// Can be called again on a built box: the pointers to the old children are cleared first, then the
// children are deleted and new ones made. Each early return therefore leaves null pointers, not
// stale ones.
void InterMsgBox::Build(INTERBASE* owner, const char* message, const char* title, int kind,
                        const char* bitmap) {
    frame_ = nullptr;
    message_ = title_ = nullptr;
    for (ButtonClass*& b : buttons_)
        b = nullptr;
    DeleteOwnedObjects();
    owner_ = owner;
    this->owner = owner;
    classId = ObjectClassId::kInterface;
    layer = kInterBaseLayer;
    const char* path = bitmap && bitmap[0] ? bitmap : MsgBoxBitmap(kind);
    background_ = UiShell().LoadInterfaceTexture(path, true);
    int bw = 0, bh = 0;
    if (!background_ || !UiShell().ImageFileSize(path, &bw, &bh))
        return;  // no picture, no box: it never shows
    // Centres the picture by its own width: 300 pixels on a 1024 pixel screen start at 512 - 150 =
    // 362.
    const float fx = static_cast<float>(UiShell().ScreenWidth() / 2) - bw * 0.5f;
    frame_ = CreateFrameWindow(this, fx, 100.0f, path, 0, 0, 0, 0);
    const Layout layout = LayoutOf(kind);
    for (int i = 0; i < layout.buttonCount; ++i) {
        const ButtonPlace& b = layout.buttons[i];
        // Ids the kind doesn't use keep their null entry, so ButtonById returns null for them.
        buttons_[b.id - 1] = CreateImageButton(this, frame_, static_cast<float>(b.x),
                                               static_cast<float>(b.y), b.image, b.id, 0, 0);
    }
    // A null text becomes an empty one, so the title and message controls are made either way and
    // can be filled in later.
    auto text = [&](const Rect& r, const char* s) {
        return CreateStatic(this, frame_, static_cast<float>(r.x), static_cast<float>(r.y),
                            static_cast<float>(r.w), static_cast<float>(r.h), s ? s : "", 5,
                            0xFFFFFFFFu, 0xC8000000u, 1);
    };
    title_ = text(layout.title, title);
    message_ = text(layout.message, message);
}

void InterMsgBox::ShowText(const char* text) {
    // Longer texts are cut to 259 characters and the terminator; null shows as an empty message.
    char bounded[kMsgBoxTextSize];
    std::snprintf(bounded, sizeof bounded, "%s", text ? text : "");
    SetMessage(bounded);
    Show(true);
    if (frame_)
        frame_->SetTopmost();
    FocusEditBox(ChatWindowLinks().InputLine(), 1);
}

void InterMsgBox::SetMessage(const char* text) {
    if (message_)
        message_->SetText(text, true);
}

void InterMsgBox::SetTitle(const char* text) {
    if (title_)
        title_->SetText(text, true);
}

void InterMsgBox::SetTitleColor(int alpha, int red, int green, int blue) {
    if (title_)
        title_->SetTextColor(alpha, red, green, blue);
}

void InterMsgBox::SetTitlePos(int px, int py) {
    if (title_)
        title_->SetPos(px, py);
}

void InterMsgBox::Show(bool show) {
    if (frame_)
        frame_->visible = show ? 1 : 0;
}

bool InterMsgBox::IsShown() const {
    return frame_ && frame_->visible;
}

// The result says only whether there was an owner to tell; what the owner returned is dropped.
bool InterMsgBox::NotifyOwner(int kind, intptr_t param, intptr_t extra) {
    if (!owner_)
        return false;
    owner_->OnMessage(kind, param, extra);
    return true;
}

intptr_t InterMsgBox::OnMessage(int kind, intptr_t param, intptr_t) {
    if (!frame_)
        return 1;
    switch (kind) {
        case UiMessageKind::kPress:
            // pressed_ stays set from the left button's press to its release, and the update case
            // below reads it.
            if (param == UiInputCode::kMouseLeft)
                pressed_ = true;
            break;
        case UiMessageKind::kRelease:
            if (param == UiInputCode::kMouseLeft)
                pressed_ = false;
            break;
        case UiMessageKind::kUpdate:
            // While the left button is held on a shown box, each update gives the focus back to
            // the chat input line, once both the interface manager and the chat window exist.
            if (frame_->visible && pressed_ && InterfaceManagerLinks().Exists() &&
                ChatWindowLinks().Exists())
                FocusEditBox(ChatWindowLinks().InputLine(), 1);
            break;
        case UiMessageKind::kClick:
            if (param >= 1 && param <= 5) {
                // Button id 3 sends answer 2, with this box's slot so that an owner of several
                // boxes can tell them apart. The owner runs before Hide, so its handler must not
                // delete this box, and showing the box again from there has no lasting effect.
                NotifyOwner(MsgBoxMessageKind::kAnswer, slotIndex, param - 1);
                Hide();
            }
            break;
        case UiMessageKind::kFrameClosed:
            // The closed answer, 5, lies outside the buttons' 0 to 4, so an owner can tell closing
            // from a choice.
            NotifyOwner(MsgBoxMessageKind::kAnswer, slotIndex, kMsgBoxClosedAnswer);
            break;
        default:
            break;
    }
    return 1;
}
