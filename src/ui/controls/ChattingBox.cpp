/*
 * Shows a short line of text for a limited time, either following a speaker or fixed near the top
 * centre of the screen. Both ways of making a box fill in its fields first and then broadcast it
 * to the class, and older boxes decide from that message whether to delete themselves. From then
 * on messages drive the box: update ends it when its time is up, and draw asks a living player
 * speaker for its position again. A box ends with delete this, so it must be made with new.
 */
#include "ui/controls/ChattingBox.h"

#include <cstdio>

#include "app/CTextureFont.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "platform/base/Clock.h"
#include "ui/UiDraw.h"
#include "ui/UiServices.h"

namespace {

constexpr uint32_t kKindColors[] = {0xFAFFFFFF, 0xFA64FF64, 0xFA6464FF, 0xFAFF64FF, 0xFAFFFF64,
                                    0xFA00FFFF, 0xFA000000, 0xFAC8FFFF, 0xFAE6FFFF};
constexpr uint32_t kCentreColor = 0xFAFFFF00u;
constexpr uint32_t kBackColor = 0xAA000000u;
constexpr uint32_t kBalloonFlags = 0x88000;
constexpr int kCharWidth = 7;
constexpr int kLabelLift = 18;

// The label font reads its colour as green << 16 | red << 8 | alpha.
uint32_t LabelColor(uint32_t argb) {
    // Blue has no place in the result: 0xFA64FF64 has alpha FA, red 64 and green FF, and becomes
    // 0xFF64FA.
    const uint32_t a = argb >> 24, r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF;
    return g << 16 | r << 8 | a;
}

}  // namespace

ChattingBox::ChattingBox(const char* text, int widthChars, CTextureFont* renderer)
    : OBJECT(ObjectClassId::kChattingBox, false), renderer_(renderer) {
    layer = 16;
    std::snprintf(text_, sizeof text_, "%s", text ? text : "");
    widthChars_ = widthChars < 0 ? 0 : widthChars;
    halfWidth_ = kCharWidth * widthChars_ / 2;
    start_ = platform::base::GetTickCount();
}

ChattingBox::ChattingBox(int kind, const char* text, CTextureFont* renderer, OBJECT* speaker,
                         int widthChars)
    : ChattingBox(text, widthChars, renderer) {
    kind_ = kind;
    speaker_ = speaker;
    if (speaker) {
        // The slot and serial are kept beside the pointer so that SpeakerAlive can notice a
        // deleted speaker without touching it.
        speakerSlot_ = speaker->slotIndex;
        speakerSerial_ = speaker->Serial();
        float at[3] = {};
        speaker->OnMessage(ChattingBoxKind::kSpeakerPosition, reinterpret_cast<intptr_t>(at), 0);
        x_ = static_cast<int>(at[0]) - halfWidth_ / 2 + 2;
        y_ = static_cast<int>(at[1]);
    }
    textColor_ = kind >= 0 && kind <= 8 ? kKindColors[kind] : kKindColors[0];
    // Comes last, because receivers are handed this box and its kind_.
    Announce();
}

ChattingBox* ChattingBox::ChattingBoxCentre(const char* text, int widthChars,
                                            CTextureFont* renderer) {
    auto* box = new ChattingBox(text, widthChars, renderer);
    box->kind_ = ChattingBoxKind::kCentre;
    box->textColor_ = kCentreColor;
    // On a screen 1024 pixels wide, 20 characters give 512 - 70 + 2 = 444.
    box->x_ = UiShell().ScreenWidth() / 2 - kCharWidth * box->widthChars_ / 2 + 2;
    box->y_ = 90;
    box->back_ = true;
    box->Announce();
    return box;
}

void ChattingBox::Announce() {
    SendMessageToClass(ObjectClassId::kChattingBox, ChattingBoxKind::kNewBox,
                       reinterpret_cast<intptr_t>(this), kind_);
}

bool ChattingBox::SpeakerAlive() const {
    OBJECT* at = ObjectAt(speakerSlot_);
    // The address is compared before Serial is called, so a stale pointer is never followed. The
    // serial then tells apart a new object that got the same slot and address.
    return speaker_ && at == speaker_ && at->Serial() == speakerSerial_;
}

void ChattingBox::Draw() {
    if (SpeakerAlive() && speaker_->classId == ObjectClassId::kPlayerCharacter) {
        float at[3] = {};
        speaker_->OnMessage(ChattingBoxKind::kSpeakerPosition, reinterpret_cast<intptr_t>(at), 0);
        x_ = static_cast<int>(at[0]) - halfWidth_ / 2 + 2;
        y_ = static_cast<int>(at[1]);
        if (renderer_)
            renderer_->DrawLabel(at[0], at[1] - kLabelLift, at[2], LabelColor(textColor_), text_,
                                 kBalloonFlags);
        return;
    }
    // Without a living player speaker, only a box with back_ set is drawn, at its stored place.
    if (!back_)
        return;
    const int right = x_ + kCharWidth * widthChars_;
    DrawColorRect(x_ - 1, y_ - 2, right + 3, y_ + 16, kBackColor);
    // The shadow is drawn first, one pixel right and down, so that the text lies over it.
    DrawUiText(text_, -1, x_ + 1, y_ + 1, right + 3, y_ + 17, UiTextFormat::kCenter, shadowColor_);
    DrawUiText(text_, -1, x_, y_, right + 2, y_ + 16, UiTextFormat::kCenter, textColor_);
}

intptr_t ChattingBox::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case ChattingBoxKind::kNewBox: {
            // A box must not answer its own announcement, or it would delete itself while it is
            // being made.
            const bool other = param != reinterpret_cast<intptr_t>(this);
            if (kind_ == ChattingBoxKind::kCentre) {
                if (extra == ChattingBoxKind::kCentre && other) {
                    delete this;
                    return 1;
                }
            } else if (speaker_ && other) {
                // A box with a speaker gives way to any other new box, whoever speaks; one with
                // neither speaker nor middle kind stays until its time runs out.
                delete this;
                return 1;
            }
            break;
        }
        case ObjectMessageKind::kDraw:
            Draw();
            break;
        case ObjectMessageKind::kUpdate: {
            const uint32_t life =
                kind_ == ChattingBoxKind::kCentre ? kChattingBoxCentreLifeMs : kChattingBoxLifeMs;
            if (platform::base::GetTickCount() - start_ > life) {
                delete this;
                return 1;
            }
            break;
        }
        case ChattingBoxKind::kMoveUp:
            y_ -= 16;
            back_ = false;
            break;
        default:
            break;
    }
    return 1;
}
