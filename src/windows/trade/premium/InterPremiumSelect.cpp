/*
 * Runs a small pick-one-per-group dialog on a single frame. Show clamps the group count and resets
 * everything, SetSourceItem then names the bag item being used, and clicks reach OnButton through
 * OnMessage. A click on a group opens its list, a click on a row stores the pick in chosenItem,
 * and OK sends the picks once each shown group has one. The groups share one set of row buttons,
 * so currentGroup tells which group a row click belongs to. Visibility is set on buttons, texts
 * and icons first, and SyncImages then copies the buttons' state to the pictures beneath them.
 */
#include "windows/trade/premium/InterPremiumSelect.h"

#include <cstdio>
#include <string>

#include "framework/Log.h"
#include "framework/ObjectMessage.h"
#include "platform/base/Clock.h"
#include "ui/ButtonClass.h"
#include "ui/ImageControls.h"
#include "ui/InterWindow.h"
#include "ui/TextBox.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "windows/manager/IFManager.h"
#include "windows/trade/premium/InterPremiumWin.h"
#include "windows/trade/premium/PremiumUse.h"

namespace B = PremiumSelectButton;

// Indexed by group and row, in the same order as the row buttons, so row 1 of group 1 is
// 1008000115 with name text 2182. The id also builds the icon path and goes into the packet. An id
// of 0 cannot be used here, because chosenItem takes 0 as "nothing picked".
const PremiumChoiceItem PremiumChoiceItems[kPremiumGroups][kPremiumRows] = {
    {{1008000111, 2178}, {1008000112, 2179}, {1008000113, 2180}},
    {{1008000114, 2181}, {1008000115, 2182}, {1008000116, 2183}},
};

// The length comes from kPremiumSelectableCount, so the constant must change together with the
// list: with too few entries the rest would silently become 0, and too many do not compile.
const uint64_t kPremiumSelectableIds[kPremiumSelectableCount] = {
    1008000027, 1008000028, 1008000029, 1008000032, 1008000058, 1008000060, 1008000093,
    1008000124, 1008000140, 1008000141, 1008000225, 1008000226, 1008000227, 1008000228,
    1008000311, 1008000312, 1008000317, 1008000318, 1008000319, 1008000320};

namespace {

constexpr int kColour = 9;
constexpr int kKeyClass = 120;
constexpr uint32_t kPromptColour = 0xFFE7AD4A;
constexpr int kBoxX = 16;
constexpr int kBoxY[kPremiumGroups] = {65, 120};
constexpr int kNameDx = 50;
constexpr int kIconDx = 17, kIconDy = 4;
constexpr const char* kData = "..\\datas\\interface\\data\\";

std::string Data(const char* file) {
    return std::string(kData) + file;
}

std::string IconPath(uint64_t id) {
    return "..\\datas\\Interface\\ITEM\\" + std::to_string(id) + ".d2s";
}

void SetShown(INTERBASE* c, bool on) {
    if (c)
        c->visible = on ? 1 : 0;
}

void Place(INTERBASE* c, int x, int y) {
    if (!c)
        return;
    c->x = x;
    c->y = y;
}

}  // namespace

// Builds every control once and hides or shows them later. groupCount is still 0 when ResetGroups
// runs at the end, so both groups start hidden until Show sets a count.
InterPremiumSelect::InterPremiumSelect(IFManager* owner) : manager(owner) {
    classId = 14;
    SetLayer(17);
    this->owner = owner;
    int w = 0, h = 0;
    UiShell().ImageFileSize(kPremiumUseFrameImage, &w, &h);
    frame = CreateFrameWindow(nullptr, static_cast<float>((UiShell().ScreenWidth() - w) / 2),
                              static_cast<float>(kPremiumFrameY), kPremiumUseFrameImage, 0, 0, 0,
                              0);
    frame->owner = this;
    AddFrameKeyHandler(kKeyClass, frame);
    auto button = [this](int x, int y, const std::string& image, int id) {
        ButtonClass* b = CreateImageButton(this, frame, static_cast<float>(x),
                                           static_cast<float>(y), image.c_str(), id, 0, 0);
        UiShell().AddKeyHandler(kKeyClass, b);
        return b;
    };
    ok = button(63, 266, Data("npc_collate_btn.bmp"), B::kOk);
    cancel = button(147, 266, Data("npc_enchant_btn_cancel.bmp"), B::kCancel);
    button(226, 3, Data("web_btn_close.bmp"), B::kCancel);
    // Each name is cut to 29 bytes plus the terminator, the size of a names entry.
    for (int g = 0; g < kPremiumGroups; ++g)
        for (int r = 0; r < kPremiumRows; ++r)
            std::snprintf(names[g][r], sizeof names[g][r], "%s",
                          MainText(PremiumChoiceItems[g][r].nameText));
    // The row pitch is the height of the row picture. With a height of 24 the rows of group 0 lie
    // at 89, 113 and 137, below its box at 65.
    int rowH = 0;
    UiShell().ImageFileSize(Data("charm_save_btn_2.bmp").c_str(), &w, &rowH);
    // The pictures first, so that they lie under the buttons and texts.
    for (int g = 0; g < kPremiumGroups; ++g) {
        boxImage[g] = Image(kBoxX, kBoxY[g], Data("charm_save_window_btn.bmp").c_str());
        chosenImage[g] = Image(kBoxX, kBoxY[g], Data("charm_save_btn_2.bmp").c_str());
    }
    for (int r = 0; r < kPremiumRows; ++r)
        rowImage[r] = Image(kBoxX, kBoxY[0] + (r + 1) * rowH, Data("charm_save_btn_2.bmp").c_str());
    for (int g = 0; g < kPremiumGroups; ++g)
        for (int r = 0; r < kPremiumRows; ++r) {
            const std::string icon = IconPath(PremiumChoiceItems[g][r].id);
            chosenIcon[g][r] = Image(kBoxX + kIconDx, kBoxY[g] + kIconDy, icon.c_str());
            choiceIcon[g][r] =
                Image(kBoxX + kIconDx, kBoxY[g] + (r + 1) * rowH + kIconDy, icon.c_str());
        }
    for (int g = 0; g < kPremiumGroups; ++g) {
        groupBox[g] = button(kBoxX, kBoxY[g], Data("charm_save_window_btn.bmp"), B::kGroup0 + g);
        // Falls back to 225 by 24 when the button reports no size, so that the prompt and name
        // texts still get a usable area.
        const int bw = groupBox[g]->width > 0 ? groupBox[g]->width : 225;
        const int bh = groupBox[g]->height > 0 ? groupBox[g]->height : 24;
        groupPrompt[g] = CreateTextBox(this, frame, kBoxX, static_cast<float>(kBoxY[g]),
                                       static_cast<float>(bw), static_cast<float>(bh),
                                       MainText(1805), 1 | 4, 0);
        groupPrompt[g]->SetColor(kPromptColour);
        // Shares its id with groupBox, so clicking a chosen entry opens the group's list again
        // just as the prompt box does.
        chosenBack[g] = button(kBoxX, kBoxY[g], Data("charm_save_btn_2.bmp"), B::kGroup0 + g);
        chosenName[g] = CreateTextBox(this, frame, kBoxX + kNameDx, static_cast<float>(kBoxY[g]),
                                      150, static_cast<float>(bh), "", 4, 0);
    }
    for (int r = 0; r < kPremiumRows; ++r) {
        rows[r] = button(kBoxX, kBoxY[0] + (r + 1) * rowH, Data("charm_save_btn_2.bmp"),
                         B::kRow0 + r);
        rowNames[r] = CreateTextBox(this, frame, kBoxX + kNameDx,
                                    static_cast<float>(kBoxY[0] + (r + 1) * rowH), 150,
                                    static_cast<float>(rowH > 0 ? rowH : 24), "", 4, 0);
    }
    CreateTextBox(this, frame, 16, 232, 225, 50, MainText(2247), 1, 0);
    ResetGroups();
}

InterPremiumSelect::~InterPremiumSelect() {
    HideFrames({frame});
    DeleteOwnedObjects();
}

// Makes a hidden picture in its natural size, linked to the frame's position so that its
// coordinates are relative to the frame. The frame is told of it by AddControl, so the call order
// in the constructor sets the stacking.
CImageClass* InterPremiumSelect::Image(int x, int y, const char* path) {
    int w = 0, h = 0;
    UiShell().ImageFileSize(path, &w, &h);
    auto* image = new CImageClass(x, y, x + w, y + h, this, 0, path);
    image->visible = 0;
    image->frame = frame;
    image->LinkParent(&frame->x, &frame->y);
    frame->AddControl(image);
    return image;
}

// Copies visibility and position from each button to its picture. Whatever shows, hides or moves a
// box or row must call this afterwards, or the picture stays behind in its old state. The item
// icons are not covered and are set directly.
void InterPremiumSelect::SyncImages() {
    auto follow = [](CImageClass* image, const ButtonClass* b) {
        if (!image || !b)
            return;
        image->visible = b->visible;
        image->SetPos(b->x, b->y);
    };
    for (int g = 0; g < kPremiumGroups; ++g) {
        follow(boxImage[g], groupBox[g]);
        follow(chosenImage[g], chosenBack[g]);
    }
    for (int r = 0; r < kPremiumRows; ++r)
        follow(rowImage[r], rows[r]);
}

bool InterPremiumSelect::Shown() const {
    return frame && frame->visible;
}

// Opening resets the picks and also the source item, so SetSourceItem has to be called after
// Show(true), not before. Hiding leaves that state alone until the next opening.
void InterPremiumSelect::Show(bool show, int groups) {
    if (!frame)
        return;
    if (!show) {
        frame->visible = 0;
        if (WindowManager* wm = TheWindowManager())
            wm->HideWindow(frame);
        return;
    }
    // Keeps the count within the arrays: -1 becomes 0 and 5 becomes 2.
    groupCount = groups < 0 ? 0 : groups > kPremiumGroups ? kPremiumGroups : groups;
    frame->visible = 1;
    if (WindowManager* wm = TheWindowManager())
        wm->ShowWindow(frame, true);
    ResetGroups();
    LogLine("premium choice shown : %d groups", groupCount);
}

void InterPremiumSelect::SetSourceItem(int32_t slot, uint64_t itemId) {
    sourceSlot = slot;
    sourceItemId = itemId;
}

// Does nothing unless the source slot passes BagSlotHolds, so it has to run while sourceSlot is
// still set, that is, before ResetGroups.
void InterPremiumSelect::MarkSelectableItems(int mask) {
    if (!BagSlotHolds(sourceSlot))
        return;
    MaskBagItems(kPremiumSelectableIds, kPremiumSelectableCount, static_cast<uint8_t>(mask));
}

// Switches a group between its prompt look and its chosen look; the two are exclusive. A row of -1
// matches no icon, so all the group's chosen icons are hidden.
void InterPremiumSelect::ShowChosenLook(int g, bool chosen, int row) {
    SetShown(groupBox[g], !chosen);
    SetShown(groupPrompt[g], !chosen);
    SetShown(chosenBack[g], chosen);
    SetShown(chosenName[g], chosen);
    for (int r = 0; r < kPremiumRows; ++r)
        SetShown(chosenIcon[g][r], chosen && r == row);
}

void InterPremiumSelect::ResetGroups() {
    for (int g = 0; g < kPremiumGroups; ++g) {
        ShowChosenLook(g, false, -1);
        // ShowChosenLook has just made the prompt box visible for every group, so the groups
        // beyond groupCount are hidden again here.
        SetShown(groupBox[g], g < groupCount);
        SetShown(groupPrompt[g], g < groupCount);
        for (CImageClass* icon : choiceIcon[g])
            SetShown(icon, false);
        chosenItem[g] = 0;
    }
    for (int r = 0; r < kPremiumRows; ++r) {
        SetShown(rows[r], false);
        SetShown(rowNames[r], false);
    }
    listOpen = false;
    currentGroup = -1;
    lastChoice = -1;
    sourceSlot = -1;
    sourceItemId = 0;
    listClosedAt = 0;
    SyncImages();
}

// Moves the shared rows under the given group and fills in its names and icons. For group 1 with
// rows 24 high they land at 144, 168 and 192.
void InterPremiumSelect::OpenChoiceList(int g) {
    if (g < 0 || g >= groupCount)
        return;
    currentGroup = g;
    const int rowH = rows[0] && rows[0]->height > 0 ? rows[0]->height : 24;
    for (int r = 0; r < kPremiumRows; ++r) {
        SetShown(rows[r], true);
        SetShown(rowNames[r], true);
        rowNames[r]->SetText(names[g][r]);
        SetShown(choiceIcon[g][r], true);
        // Rows, names and icons hang below the open group's box, relative to the frame.
        const int rowY = kBoxY[g] + (r + 1) * rowH;
        Place(rows[r], kBoxX, rowY);
        Place(rowNames[r], kBoxX + kNameDx, rowY);
        Place(choiceIcon[g][r], kBoxX + kIconDx, rowY + kIconDy);
    }
    listOpen = true;
    if (chosenBack[g] && chosenBack[g]->visible)
        ShowChosenLook(g, false, -1);
    listClosedAt = 0;
    // Only the second group's list locks OK and cancel. They are released by OnUpdate after a list
    // has closed, not by the closing itself.
    if (g == 1) {
        ok->SetDisable(true);
        cancel->SetDisable(true);
    }
    SyncImages();
    LogLine("premium choice list opened : group %d", g);
}

// Leaves currentGroup set, because ChooseItem runs right after this and needs it to know which
// group the row belonged to. It also stamps the time that OnUpdate waits on.
void InterPremiumSelect::CloseChoiceList() {
    for (int r = 0; r < kPremiumRows; ++r) {
        SetShown(rows[r], false);
        SetShown(rowNames[r], false);
        if (currentGroup >= 0 && currentGroup < kPremiumGroups)
            SetShown(choiceIcon[currentGroup][r], false);
    }
    listOpen = false;
    SyncImages();
    listClosedAt = platform::base::CurrentClock().TickMs();
    // A stored time of 0 would read as "nothing pending".
    if (listClosedAt == 0)
        listClosedAt = 1;
}

void InterPremiumSelect::ChooseItem(int r) {
    const int g = currentGroup;
    if (g < 0 || g >= kPremiumGroups || r < 0 || r >= kPremiumRows)
        return;
    ShowChosenLook(g, true, r);
    chosenName[g]->SetText(names[g][r]);
    // The ids in the table are around 1008000116, below 2147483647, so they survive both this cast
    // and the signed 32-bit one in SendSelection.
    chosenItem[g] = static_cast<uint32_t>(PremiumChoiceItems[g][r].id);
    lastChoice = r;
    SyncImages();
    LogLine("premium choice chosen : group %d item %u", g, chosenItem[g]);
}

// Sends the source item's slot and id with both picks. The first slots entry is 1 here, while the
// plain use request of InterPremiumWin sends 0.
void InterPremiumSelect::SendSelection() {
    ItemUseArgs a;
    a.flags = ItemUseFlag::kSlots | ItemUseFlag::kItemIds;
    a.itemId = static_cast<int64_t>(sourceItemId);
    a.slot = static_cast<int16_t>(sourceSlot);
    a.slotCount = 1;
    a.slots[0] = 1;
    // Fixed at two: when one group is shown, the second pick goes out as 0.
    a.itemIdCount = 2;
    a.itemIds[0] = static_cast<int32_t>(chosenItem[0]);
    a.itemIds[1] = static_cast<int32_t>(chosenItem[1]);
    a.result = 0;
    SendPremiumPacket(PremiumUsePacket(a));
    LogLine("premium choice sent : slot %d item %llu picks %u %u", sourceSlot,
            static_cast<unsigned long long>(sourceItemId), chosenItem[0], chosenItem[1]);
}

void InterPremiumSelect::OnButton(int id) {
    if (!Shown())
        return;
    // While a list is open, only its rows and its own group box react; OK, cancel and the other
    // group are ignored. Id 111 means row 1.
    if (listOpen) {
        if (id >= B::kRow0 && id < B::kRow0 + kPremiumRows) {
            CloseChoiceList();
            ChooseItem(id - B::kRow0);
        } else if (id == B::kGroup0 + currentGroup) {
            CloseChoiceList();
        }
        return;
    }
    if (id >= B::kGroup0 && id < B::kGroup0 + groupCount) {
        OpenChoiceList(id - B::kGroup0);
        return;
    }
    if (id == B::kOk) {
        // Each shown group needs a pick. The first one without leads to message 1806, and the
        // window stays open with the other picks kept.
        for (int g = 0; g < groupCount; ++g)
            if (chosenItem[g] == 0) {
                if (manager)
                    manager->AddSysMessage(1806, kColour);
                return;
            }
        SendSelection();
        MarkSelectableItems(0);
        Show(false, 0);
    } else if (id == B::kCancel) {
        MarkSelectableItems(0);
        Show(false, 0);
    }
}

// Unlocks OK and cancel once more than kPremiumListSettleMs has passed since a list closed: at 50
// ms they are still locked, at 51 they are free. Opening another list clears the time and so
// cancels a pending unlock.
void InterPremiumSelect::OnUpdate() {
    if (listClosedAt == 0)
        return;
    if (platform::base::CurrentClock().TickMs() - listClosedAt > kPremiumListSettleMs) {
        ok->SetDisable(false);
        cancel->SetDisable(false);
        listClosedAt = 0;
    }
}

intptr_t InterPremiumSelect::OnMessage(int kind, intptr_t param, intptr_t) {
    switch (kind) {
        case UiMessageKind::kUpdate:
            OnUpdate();
            return 1;
        case UiMessageKind::kClick:
            OnButton(static_cast<int>(param));
            return 1;
        default:
            return 1;
    }
}
