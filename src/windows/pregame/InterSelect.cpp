/*
 * Runs the character selection screen. The constructor builds the bar, panel and dialogs, sets up
 * the 3D scene and asks the server for the list; each entry reply then fills one slot and builds
 * its preview model. Clicks and button ids go through OnClick and OnButton, which open dialogs,
 * start animations or send requests, while Update notices finished animations and carries out the
 * entry into the game. Selection, pending replies and entry values live in the shared Select()
 * record, so they outlast this window. Flags such as starting, messageState and controlsEnabled
 * decide which input is accepted at a given moment.
 */
#include "windows/pregame/InterSelect.h"
#include "net/NetReader.h"
#include "ui/ControlMessages.h"
#include "windows/pregame/PregameScene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/AppTimer.h"
#include "app/CDirectX.h"
#include "app/ImeView.h"
#include "app/ProcControl.h"
#include "character/SelectShadows.h"
#include "core/EngineContext.h"
#include "effect/CFXResource.h"
#include "effect/FXObject.h"
#include "framework/Log.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "framework/OptionsRecord.h"
#include "model/AddOn.h"
#include "net/CLSock.h"
#include "net/HeaderOnlyRequest.h"
#include "net/NetHooks.h"
#include "platform/base/Clock.h"
#include "platform/gfx/Device.h"
#include "ui/ButtonClass.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/ToolTipRender.h"
#include "ui/TextBox.h"
#include "ui/UiDraw.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "windows/manager/IFManager.h"
#include "windows/pregame/InterAge.h"
#include "windows/pregame/LoginInfo.h"
#include "windows/pregame/PregameSystem.h"

namespace gfx = platform::gfx;

namespace {

constexpr const char* kData = "..\\datas\\interface\\DATA\\";
constexpr const char* kDataLower = "..\\datas\\interface\\data\\";
constexpr uint32_t kCodeTitleColor = 0xFAFFFFFF;
constexpr int kCodeLength = 6;
// Indexed by colour codes 0 to 5. Entry 0 is fully zero, alpha included, and also serves codes
// past the end of the table.
constexpr uint32_t kModelColourTable[6] = {0,          0xFFF3F3E3, 0xFFA6842D,
                                           0xFF351458, 0xFF841400, 0xFF162962};

// Null means the default previews are used. The pointer is only borrowed: nothing here deletes it.
SelectPreviewModels* g_previews = nullptr;

std::string DataPath(const char* name) {
    return std::string(kData) + name;
}

// Both lines end in a line break, the second one too.
std::string TwoLines(uint32_t a, uint32_t b) {
    return std::string(MainText(a)) + "\n" + MainText(b) + "\n";
}

// A text-table entry with its one number filled in (%d in the entry), never past the buffer.
std::string Formatted(uint32_t entry, int value) {
    const char* format = MainText(entry);
    std::string out;
    for (const char* p = format; *p; ++p) {
        // Looking at p[1] stays inside the string, because a '%' in last place is followed by the
        // terminator. Each %d gets the same value, and any other % sequence is copied as it
        // stands.
        if (p[0] == '%' && p[1] == 'd') {
            out += std::to_string(value);
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}
// Copied byte by byte because packet fields sit at odd offsets such as 2839, where a direct 64-bit
// read would be misaligned. The value is taken in the machine's own byte order.
int64_t I64(const uint8_t* p) {
    int64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
// Without a connection the packet is dropped silently, and the caller is not told.
void SendPacketBytes(const uint8_t* bytes, int n) {
    if (CLSock* c = GameConnection())
        c->SendPacket(bytes, n);
}

bool HeadOption() {
    return Options().bSpecialLook == 1;
}

}  // namespace

SelectPreviewModels& SelectPreviews() {
    return g_previews ? *g_previews : DefaultSelectPreviews();
}

// Passing null goes back to the default previews. Models already built are not moved over, so a
// switch belongs before the first slot is built.
void SetSelectPreviewModels(SelectPreviewModels* models) {
    g_previews = models;
}

// Widens three 5-bit channels by multiplying by 8, so the brightest value is 248, not 255: 0x7FFF
// becomes 0xFFF8F8F8. Bit 15 is ignored and the result is opaque in every case.
uint32_t Argb1555(uint16_t c) {
    const uint32_t r = (c >> 10) & 31, g = (c >> 5) & 31, b = c & 31;
    return 0xFF000000u | r * 8 << 16 | g * 8 << 8 | b * 8;
}

// Bit 15 tells a direct colour from a table index. 0x801F gives 0xFF0000F8 through Argb1555, 3
// gives 0xFF351458 from the table, and 6 is past the table and gives entry 0.
uint32_t ModelColourFromCode(uint16_t code) {
    if (code & 0x8000)
        return Argb1555(code);
    return code <= 5 ? kModelColourTable[code] : kModelColourTable[0];
}

// Returns the eye's z coordinate; a value nearer zero brings the camera closer to the models. The
// width picks the case and an aspect ratio above 1.5 counts as wide: 1280x720 is 1.78 and gives
// -34.5, 1280x1024 is 1.25 and gives -52. A height of zero or less counts as not wide, which
// avoids the division, and unlisted widths get -52.
float SelectCameraDistance(int width, int height, bool sceneBuild) {
    const bool wide = height > 0 && float(width) / float(height) > 1.5f;
    switch (width) {
        case 800: return -52.0f;
        case 1024: return wide ? -42.5f : -52.0f;
        case 1152: return wide ? -42.0f : -52.0f;
        case 1280:
            if (!wide)
                return -52.0f;
            return height == 720 ? -34.5f : height == 768 ? -39.5f : -42.5f;
        case 1600: return wide ? -36.0f : -52.0f;
        case 1680:
            if (sceneBuild)
                return -52.0f;
            return wide ? -45.0f : -43.0f;
        case 1920:
            if (sceneBuild)
                return -42.0f;
            return -52.0f;
        default: return -52.0f;
    }
}

// Takes a 1 or 2 out of one decimal digit of the id and leaves the other digits alone. Above
// 2000000001 it is the ten-millions digit: 2012345678 becomes 2002345678. Otherwise it is the
// ten-thousands digit: 121234 becomes 101234. An id with another value in that digit, zero
// included, comes back unchanged.
int64_t NormaliseListItemId(int64_t id) {
    if (id > 2000000001LL) {
        const int64_t d = (id % 100000000LL) / 10000000LL;
        return d == 2 ? id - 20000000LL : d == 1 ? id - 10000000LL : id;
    }
    const int64_t d = (id % 100000LL) / 10000LL;
    return d == 2 ? id - 20000 : d == 1 ? id - 10000 : id;
}

// Tests the ray through a screen point against an axis-aligned cube of half-size half around
// centre. It needs the same view and projection the frame was drawn with, or the hit will not
// match the picture.
bool PickSlotBox(int sx, int sy, int width, int height, const gfx::D3DXMATRIX& view,
                 const gfx::D3DXMATRIX& projection, const gfx::D3DXVECTOR3& centre, float half) {
    // The sizes and both projection scales are divisors below, so a zero in one of them counts as
    // a miss.
    if (width <= 0 || height <= 0 || projection._11 == 0 || projection._22 == 0)
        return false;
    // The ray in view space, then in world space through the inverse view.
    const gfx::D3DXVECTOR3 v((2.0f * float(sx) / float(width) - 1.0f) / projection._11,
                             -(2.0f * float(sy) / float(height) - 1.0f) / projection._22, 1.0f);
    gfx::D3DXMATRIX inv;
    if (!gfx::D3DXMatrixInverse(&inv, nullptr, &view))
        return false;
    // The direction goes through the rotation part of the inverse only, without the translation
    // row. It is not normalised, which does no harm because the t values are only compared with
    // each other.
    const float dir[3] = {v.x * inv._11 + v.y * inv._21 + v.z * inv._31,
                          v.x * inv._12 + v.y * inv._22 + v.z * inv._32,
                          v.x * inv._13 + v.y * inv._23 + v.z * inv._33};
    // The fourth row of the inverse view matrix is the camera's position in world space.
    const float origin[3] = {inv._41, inv._42, inv._43};
    const float lo[3] = {centre.x - half, centre.y - half, centre.z - half};
    const float hi[3] = {centre.x + half, centre.y + half, centre.z + half};
    // The ray's stretch inside the box, narrowed axis by axis. Starting tmin at 0 rejects boxes
    // that lie wholly behind the camera.
    float tmin = 0.0f, tmax = 1e30f;
    for (int a = 0; a < 3; ++a) {
        // The ray runs parallel to this pair of faces, so dividing would blow up. It can only hit
        // if its origin already lies between them.
        if (std::fabs(dir[a]) < 1e-12f) {
            if (origin[a] < lo[a] || origin[a] > hi[a])
                return false;
            continue;
        }
        // Distances to the two faces of this axis. With origin z -52, direction z 1 and a box from
        // -5 to 5 they are 47 and 57. A negative direction meets the high face first, hence the
        // swap.
        float t1 = (lo[a] - origin[a]) / dir[a], t2 = (hi[a] - origin[a]) / dir[a];
        if (t1 > t2)
            std::swap(t1, t2);
        tmin = std::max(tmin, t1);
        tmax = std::min(tmax, t2);
        // The stretches of the axes do not overlap, so the ray passes the box. Equal values still
        // count as a hit on an edge.
        if (tmin > tmax)
            return false;
    }
    return true;
}

// Zeroes the first record whose name matches and returns true only if the whole record was written
// back. An empty name is refused because it would match a record that had already been zeroed.
bool ClearShortcutRecordOf(const char* path, const char* name) {
    if (!path || !name || !name[0])
        return false;
    // The mode "r+b" updates the file in place and fails when it does not exist, so no new file is
    // created.
    std::FILE* f = std::fopen(path, "r+b");
    if (!f)
        return false;
    uint8_t record[kShortcutRecordSize];
    long at = 0;
    bool cleared = false;
    // A short record at the end of the file ends the search, just as the end of the file does.
    while (std::fread(record, 1, sizeof record, f) == sizeof record) {
        // One byte longer than the stored name, so a name that fills all 16 bytes still has a
        // terminator.
        char recordName[17] = {};
        std::memcpy(recordName, record, 16);
        if (std::strncmp(recordName, name, 16) == 0) {
            std::memset(record, 0, sizeof record);
            // The read has moved past the record, so the position must go back to its start. C
            // also requires a seek between reading and writing on the same update stream.
            std::fseek(f, at, SEEK_SET);
            cleared = std::fwrite(record, 1, sizeof record, f) == sizeof record;
            break;
        }
        at += long(sizeof record);
    }
    std::fclose(f);
    return cleared;
}

// ---- construction ---------------------------------------------------------------------------

InterWindow* InterSelect::MakeFrame(const std::string& path) {
    int w = 0, h = 0;
    UiShell().ImageFileSize(path.c_str(), &w, &h);
    const int sw = UiShell().ScreenWidth(), sh = UiShell().ScreenHeight();
    // Centres the frame by its picture's size: a 300x200 picture on a 1024x768 screen is placed at
    // 362, 284.
    InterWindow* frame = new InterWindow((sw - w) / 2, (sh - h) / 2, path.c_str(), this, false);
    frame->SetDragBar(false);
    frame->ShowCloseButton(false);
    frame->SetEscClose(false);
    frame->SetBackFill(false);
    // Dialogs start hidden and are opened by the handler that needs them.
    frame->visible = 0;
    return frame;
}

// The button takes its size from its picture, with bx and by as its top left corner. Clicks on it
// come back to this window as kClick with the given id, and several buttons may share an id, as a
// dialog's cancel and close buttons do.
ButtonClass* InterSelect::MakeButton(InterWindow* frame, int bx, int by, int id,
                                     const std::string& path) {
    int w = 0, h = 0;
    UiShell().ImageFileSize(path.c_str(), &w, &h);
    ButtonClass* b = new ButtonClass(bx, by, bx + w, by + h, this, id, path.c_str());
    if (frame)
        frame->AddControl(b);
    // A button reacts only while its own frame is shown: the dialogs' buttons share places.
    b->frame = frame;
    // The button is registered for the left mouse button in addition to being added to its frame;
    // the bar buttons in the constructor take the same two steps.
    UiShell().AddKeyHandler(UiInputCode::kMouseLeft, b);
    return b;
}

InterSelect::InterSelect() {
    classId = 14;
    layer = 6;
    // These two flags live in the shared record and may still be set from an earlier visit. Left
    // set, they would block clicks, entering, creating and deleting.
    Select().loginReturnRequested = false;
    Select().deleteReplyPending = false;
    const int sw = UiShell().ScreenWidth(), sh = UiShell().ScreenHeight();

    // The bottom bar: every button takes the enter picture's size.
    const std::string barPath = DataPath("select_box.bmp");
    int w = 0, h = 0;
    UiShell().ImageFileSize(barPath.c_str(), &w, &h);
    bar = new InterWindow((sw - w) / 2, sh - h - 30, barPath.c_str(), this, false);
    bar->SetDragBar(false);
    bar->ShowCloseButton(false);
    bar->SetEscClose(false);
    bar->SetBackFill(false);
    bar->visible = 1;
    const char* names[4] = {"select_btn_gotogame.bmp", "select_btn_gotologin.bmp",
                            "select_btn_create.bmp", "select_btn_delete.bmp"};
    const int xs[4] = {76, 172, 278, 374};
    int bw = 0, bh = 0;
    UiShell().ImageFileSize(DataPath(names[0]).c_str(), &bw, &bh);
    for (int i = 0; i < 4; ++i) {
        const std::string path = DataPath(names[i]);
        // The ids count up from kEnter, so the SelectId values must stay consecutive and in the
        // order of the picture names: enter, back, create, delete.
        buttons[i] = new ButtonClass(xs[i], 12, xs[i] + bw, 12 + bh, this, SelectId::kEnter + i,
                                     path.c_str());
        bar->AddControl(buttons[i]);
        buttons[i]->frame = bar;
        UiShell().AddKeyHandler(UiInputCode::kMouseLeft, buttons[i]);
    }

    // The information panel.
    const std::string panelPath = DataPath("select_charinfo.bmp");
    UiShell().ImageFileSize(panelPath.c_str(), &w, &h);
    panel = new InterWindow((sw - w) / 2, 30, panelPath.c_str(), this, false);
    panel->SetDragBar(false);
    panel->ShowCloseButton(false);
    panel->SetEscClose(false);
    panel->SetBackFill(false);
    panel->visible = 0;
    const int boxes[5][4] = {
        {68, 38, 159, 14}, {68, 66, 53, 16}, {68, 95, 53, 16}, {176, 66, 53, 16}, {176, 95, 53, 16}};
    // The order of the boxes is fixed by DrawInterface, which fills them by index: name,
    // PanelValue, the word at 20 of the panel record, class title, the word at 22.
    for (int i = 0; i < 5; ++i) {
        panelBoxes[i] = new TextBox(boxes[i][0], boxes[i][1], 0, boxes[i][2], boxes[i][3], this);
        panel->AddControl(panelBoxes[i]);
    }

    // The dialogs.
    const std::string okPath = DataPath("npc_collate_btn.bmp");
    const std::string cancelPath = DataPath("npc_enchant_btn_cancel.bmp");
    const std::string closePath = DataPath("web_btn_close.bmp");
    deleteConfirm = MakeFrame(std::string(kDataLower) + "msg_box_brown.bmp");
    auto* confirmText = new InterSTATIC(5, 50, 0, 287, 114, this, true, 0);
    confirmText->SetText(MainText(68), false);
    deleteConfirm->AddControl(confirmText);
    MakeButton(deleteConfirm, 94, 167, SelectId::kConfirm, okPath);
    MakeButton(deleteConfirm, 157, 167, SelectId::kCancel, cancelPath);
    MakeButton(deleteConfirm, 278, 3, SelectId::kCancel, closePath);

    codeDialog = MakeFrame(DataPath("select_delete_box2.bmp"));
    codeDialog->SetTitleText(InterfaceTextTable().GetText(28), codeDialog->width, 35);
    codeDialog->SetTitleColor(kCodeTitleColor);
    // One box per digit, 19 apart, so their left edges run from 60 to 155.
    for (int i = 0; i < kCodeLength; ++i) {
        digitBoxes[i] = new TextBox(60 + 19 * i, 110, 0, 19, 19, this);
        codeDialog->AddControl(digitBoxes[i]);
    }
    codeButtons[0] = MakeButton(codeDialog, 61, 221, SelectId::kCodeOk, okPath);
    codeButtons[1] = MakeButton(codeDialog, 127, 221, SelectId::kCodeCancel, cancelPath);
    codeButtons[2] = MakeButton(codeDialog, 213, 2, SelectId::kCodeCancel, closePath);

    messageBox = MakeFrame(DataPath("login_msg_box.bmp"));
    messageText = new InterSTATIC(5, 50, 0, 287, 114, this, true, 0);
    messageBox->AddControl(messageText);
    MakeButton(messageBox, 125, 166, SelectId::kMessageOk, okPath);
    MakeButton(messageBox, 278, 3, SelectId::kMessageOk, closePath);

    waitingBox = MakeFrame(DataPath("msg_box_none.bmp"));
    auto* waitingText = new InterSTATIC(5, 50, 0, 287, 114, this, true, 0);
    waitingText->SetText(TwoLines(738, 739).c_str(), false);
    waitingBox->AddControl(waitingText);
    // Shown from the start; from the first draw on, DrawInterface sets it from waitingForList.
    waitingBox->visible = 1;

    blockedBox = MakeFrame(DataPath("login_msg_box.bmp"));
    auto* blockedText = new InterSTATIC(5, 50, 0, 287, 114, this, true, 0);
    blockedText->SetText(TwoLines(713, 714).c_str(), false);
    blockedBox->AddControl(blockedText);
    MakeButton(blockedBox, 125, 167, SelectId::kBlockedOk, okPath);

    noticeBox = MakeFrame(DataPath("login_msg_box.bmp"));
    noticeText = new InterSTATIC(5, 50, 0, 287, 114, this, true, 0);
    noticeBox->AddControl(noticeText);
    MakeButton(noticeBox, 125, 166, SelectId::kNoticeOk, okPath);

    ageMark = new InterAge(0, this, Login().channelType == 1 ? 1 : 2);

    // The previews' effects draw from the shared effect registry: this window holds it while it
    // is open (filling it when nobody else has), and lets go of it when it closes.
    FX::CFXResource::GetInstance().InitializeResource();
    LogLine("FX::CFXResource::GetInstance().InitializeResource();");

    BuildSelectScene();
    // The slots, the selection and the stored list are emptied before the request goes out,
    // because the replies fill them one entry at a time and leave the other slots untouched.
    for (Slot& s : slots)
        s = Slot{};
    Select().selectedSlot = kNoSelectedSlot;
    ClearCharacterList();
    RequestCharacterList();
    // A renderer that already exists is shared. Only when there is none does this window make one
    // and register it.
    if (!ToolTipRenderer()) {
        ownTooltip = new CToolTipRender(this);
        SetToolTipRenderer(ownTooltip);
    }
}

// The models go before the effect registry is released, since their effects draw from it.
// ReleaseResources pairs with the InitializeResource call in the constructor.
InterSelect::~InterSelect() {
    FX::ClearPreGameCamera();
    // Cleared only if it still points here, so that a screen which has already taken over is not
    // unhooked.
    if (SceneControl().sceneObject == this)
        SceneControl().sceneObject = nullptr;
    ReleaseSlotModels();
    DeleteOwnedObjects();  // the own tooltip renderer among them, which forgets itself
    FX::CFXResource::GetInstance().ReleaseResources();
    // The select camera's projection goes; the game's own comes back.
    if (CDirectX* app = DirectX())
        app->SetProjection();
}

// Nothing is sent while the sub-state is kSubStateChangeServer.
void InterSelect::RequestCharacterList() {
    if (SceneControl().subState != kSubStateChangeServer)
        SendHeaderOnly(SelectOpcode::kList);
}

// Frees the preview models but keeps the summaries, equipment and other slot data. Pickable is set
// back to 1 because a released model never reaches the end of the motion that would have done it.
void InterSelect::ReleaseSlotModels() {
    for (int i = 0; i < kCharacterSlots; ++i) {
        if (slots[i].model)
            SelectPreviews().Release(i);
        slots[i].model = false;
        slots[i].pickable = 1;
    }
}

namespace {

// The shared weapon add-on manager, made by the select screen when there is none: the previews'
// weapons and, in the world, every character's weapon and arrow are its meshes. It needs the
// model manager, so the slot models ask again when the scene came first.
void MakeAddOnManager() {
    const CDirectX* app = DirectX();
    CreateAddOnManagerIfNone(app && app->vertexShader11);
}

}  // namespace

// Runs at construction and again after the device is restored. The scene call needs its namespace:
// without it this method would call itself.
void InterSelect::BuildSelectScene() {
    // The 3D backdrop behind the previews.
    pregamescene::BuildSelectScene();
    SetCamera();
    MakeAddOnManager();
}

// Runs once per drawn frame as well as when the scene is built. The matrices are kept in view and
// projection, which OnClick uses for picking, so clicks match what is on screen.
void InterSelect::SetCamera() {
    CDirectX* app = DirectX();
    // The engine's screen size comes first; the shell's is the fallback when there is no engine
    // object or it reports zero.
    const int width = app && app->ScreenWidth() ? app->ScreenWidth() : UiShell().ScreenWidth();
    const int height = app && app->ScreenHeight() ? app->ScreenHeight() : UiShell().ScreenHeight();
    const float d = SelectCameraDistance(width, height);
    // Eye and target share the height 7.5, so the camera looks level along positive z.
    const gfx::D3DXVECTOR3 eye(0, 7.5f, d), at(0, 7.5f, 0.575f), up(0, 1, 0);
    gfx::D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    FX::SetPreGameCamera(eye, at);  // what the previews' glows face and sort by
    const float aspect = height > 0 ? float(width) / float(height) : 1.0f;
    // The vertical field of view is 0.7853982 radians, which is 45 degrees; the near plane is at 1
    // and the far plane at 10000.
    gfx::D3DXMatrixPerspectiveFovLH(&projection, 0.7853982f, aspect, 1.0f, 10000.0f);
    if (app) {
        // The shared camera: the model and effect passes take their frame matrices from it.
        app->viewMatrix = view;
        app->projectionMatrix = projection;
    }
    // The device gets the matrices too, for drawing that relies on its own transforms. The copy
    // only changes the type, as both matrix structures hold the same sixteen floats.
    if (gfx::IDirect3DDevice9* device = app ? app->Device() : nullptr) {
        gfx::D3DMATRIX m;
        std::memcpy(&m, &view, sizeof m);
        device->SetTransform(gfx::D3DTS_VIEW, &m);
        std::memcpy(&m, &projection, sizeof m);
        device->SetTransform(gfx::D3DTS_PROJECTION, &m);
    }
}

// ---- models ---------------------------------------------------------------------------------

void InterSelect::CreateSlotModel(int slot, const CharacterSummary& summary) {
    if (slot < 0 || slot >= kCharacterSlots)
        return;
    // The application timer is halted while the model loads. Every way out below this point has to
    // call Start again, the failure path included.
    ApplicationTimer().Reset();
    ApplicationTimer().Stop();
    SelectPreviewModels& previews = SelectPreviews();
    if (slots[slot].model)
        previews.Release(slot);
    // Stays false until Build succeeds, so a failed slot is skipped by drawing, picking and
    // Update.
    slots[slot].model = false;
    MakeAddOnManager();
    // A failed build is fatal for the session: it is logged, shown in a message box, and a close
    // is posted.
    if (!previews.Build(slot, summary, SlotEquipment(slot), HeadOption())) {
        LogLine("%s Character Load Fail W:%d S:%d", summary.Name(), summary.WeaponClass(),
                summary.Kind());
        Pregame().SystemMessageBox("Character Load Fail");
        Pregame().PostClose(false);
        ApplicationTimer().Start();
        return;
    }
    // Must be set before StartAnimation, which does nothing for a slot without a model.
    slots[slot].model = true;
    StartAnimation(slot, IdleAnimation(slot));
    ApplicationTimer().Start();
}

// The slot must be in range, because it indexes the array directly. The number is not stored here:
// callers that want Update to react to the end of the motion set the slot's state themselves.
void InterSelect::StartAnimation(int slot, int number) {
    if (slots[slot].model)
        SelectPreviews().Play(slot, number);
}

// False when nothing is selected, because kNoSelectedSlot fails the range test before the slot is
// read.
bool InterSelect::SelectedBlocked() const {
    const int s = Select().selectedSlot;
    return s < kCharacterSlots && slots[s].blockWord != 0;
}

// ---- messages -------------------------------------------------------------------------------

intptr_t InterSelect::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case UiMessageKind::kDraw:
            DrawScene();
            DrawInterface();
            break;
        case UiMessageKind::kPress:
            OnClick();
            break;
        case UiMessageKind::kUpdate:
            Update();
            break;
        case ObjectMessageKind::kDumpOrDestroy:
            // The window is gone after this, so nothing between here and the return may touch a
            // member.
            if (extra != 255)
                delete this;
            break;
        case UiMessageKind::kEditKey:
            // 13 is the Enter key's carriage return. It acts like the code dialog's OK button, and
            // SendDeleteRequest ignores it while that dialog is closed.
            if (param == 13)
                SendDeleteRequest();
            break;
        case ObjectMessageKind::kServerPacket:
            // The message carries only a pointer, so the largest frame length is passed as the
            // limit. OnPacket narrows it with the length in the packet's header.
            if (param)
                OnPacket(reinterpret_cast<const uint8_t*>(param), kMaxFrameLength);
            break;
        case UiMessageKind::kClick:
            OnButton(int(param));
            break;
        case ObjectMessageKind::kDeviceLost:
            ReleaseSlotModels();
            break;
        case ObjectMessageKind::kDeviceRestored:
            BuildSelectScene();
            break;
        default:
            break;
    }
    return 1;
}

// The order matters: the camera first, then the backdrop, then the shadows that fall on it, and
// the models last so that the shadows do not cover them.
void InterSelect::DrawScene() {
    SetCamera();
    pregamescene::DrawSelectScene();
    // The slot models' shadows on the scene, before the models themselves.
    gfx::IDirect3DDevice9* device = rozu::EngineDevice();
    if (Options().bShadow && StencilShadowsAvailable(device)) {
        for (int i = 0; i < kCharacterSlots; ++i)
            if (slots[i].model)
                SelectPreviews().DrawShadow(i);
        DrawShadowQuad(device);
    }
    for (int i = 0; i < kCharacterSlots; ++i)
        if (slots[i].model)
            SelectPreviews().Draw(i);
}

// Brings the windows' contents and visibility in line with the current state. The only things
// drawn directly are the age mark and the black fade.
void InterSelect::DrawInterface() {
    waitingBox->visible = waitingForList ? 1 : 0;
    const int s = Select().selectedSlot;
    if (s < kCharacterSlots && slots[s].model) {
        CharacterSummary& summary = SlotSummary(s);
        int8_t cls = summary.WeaponClass();
        // Maps weapon classes 6, 7 and 8 to 11, 12 and 13 and writes the result back to the
        // summary. StartGame compares with 11 and 12 and so depends on it. In the next frame the
        // value is outside 6 to 8 and is not shifted again.
        if (cls >= 6 && cls <= 8) {
            cls = int8_t(cls + 5);
            summary.SetWeaponClass(cls);
        }
        panelBoxes[0]->SetText(summary.Name());
        panelBoxes[1]->SetNumber(summary.PanelValue());
        // The word is read as signed, so 0xFFFF shows as -1.
        panelBoxes[2]->SetNumber(int16_t(GetU16(slots[s].panelRecord + 20)));
        char title[64] = {}, l1[4] = {}, l2[4] = {};
        if (g_pIFManager)
            g_pIFManager->GetClassTitle(summary.Side(), cls, summary.Grade(), title, sizeof title,
                                        l1, l2, false);
        panelBoxes[3]->SetText(title);
        panelBoxes[4]->SetNumber(int16_t(GetU16(slots[s].panelRecord + 22)));
        panel->visible = 1;
    } else {
        panel->visible = 0;
    }
    if (ageMark)
        ageMark->Draw();
    if (starting) {
        // The fade becomes the alpha of a black rectangle over the whole screen: 255 gives
        // 0xFF000000, which is opaque.
        const int a = std::clamp(int(fade), 0, 255);
        DrawColorRect(0, 0, UiShell().ScreenWidth(), UiShell().ScreenHeight(), uint32_t(a) << 24);
    }
}

// Keeps the connection alive, moves the previews on, completes a started entry and mirrors the
// typed code. It may delete this window, after which it returns at once.
void InterSelect::Update() {
    const uint32_t now = platform::base::GetTickCount();
    // The first call only starts the clock. The unsigned subtraction stays correct when the tick
    // count wraps: from 0xFFFFFFF0 to 0x10 is 32.
    if (!keepAliveStarted) {
        keepAliveStarted = true;
        lastKeepAlive = now;
    } else if (now - lastKeepAlive >= kKeepAliveMs) {
        lastKeepAlive = now;
        SendHeaderOnly(SelectOpcode::kKeepAlive);
    }
    // The fade jumps straight to full, so the entry block below runs in the first Update after
    // StartGame.
    if (starting)
        fade = 255;

    SelectPreviewModels& previews = SelectPreviews();
    for (int i = 0; i < kCharacterSlots; ++i) {
        Slot& s = slots[i];
        if (!s.model)
            continue;
        // 0xFFFC is the result taken as the end of the motion; with any other value the slot is
        // left to play on.
        if (previews.Advance(i) != 0xFFFC)
            continue;
        // The state holds the number of the motion that was started, which tells what has just
        // ended. After the select motion the slot goes to its selected idle, and the controls that
        // OnClick switched off come back.
        if (s.state == SelectAnimation(i, s.pose)) {
            // The count tells a return to select from the first (a script waits for the second).
            static int motionsPlayed = 0;
            LogLine("select motion played : slot %d, play %d", i, ++motionsPlayed);
            StartAnimation(i, SelectedIdleAnimation(i));
            s.state = kNoSlotState;
            controlsEnabled = true;
            s.pickable = 1;
        } else if (s.state == PutDownAnimation(i)) {
            StartAnimation(i, IdleAnimation(i));
            s.state = kNoSlotState;
            s.pickable = 1;
        }
    }

    // The entry itself: the shared slot number is set before the game start message is posted,
    // then the scene is released and this window deletes itself.
    if (starting && fade >= 255) {
        if (SceneLinks().clearInterfaceEntryFlag)
            SceneLinks().clearInterfaceEntryFlag();
        Select().enteringSlot = uint8_t(Select().selectedSlot);
        PostObjectMessage(CharParserObject(), kMsgGameStart, 0, 0);
        if (SceneLinks().releaseInterScene)
            SceneLinks().releaseInterScene();
        starting = false;
        if (SceneControl().sceneObject == this)
            SceneControl().sceneObject = nullptr;
        delete this;
        return;
    }

    // Mirror the typed code as stars.
    CImeView* ime = TheImeView();
    // Without an input view there is no typed text to mirror. Work that must run on every update
    // belongs above this point.
    if (!ime)
        return;
    // Zero-filled and one longer than the code, so it is terminated however much was typed;
    // characters past the sixth are ignored.
    char typed[kCodeLength + 1] = {};
    for (int k = 0; k < kCodeLength && ime->text[k]; ++k)
        typed[k] = ime->text[k];
    if (std::strcmp(typed, code) != 0) {
        // Copies the whole buffer, zeros included, so deleting characters also clears the tail of
        // the old code.
        std::memcpy(code, typed, sizeof typed);
        for (int k = 0; k < kCodeLength; ++k)
            digitBoxes[k]->SetText(code[k] ? "*" : "");
    }
}

// The first click on another character selects it; two further clicks on the selected one enter
// the game. Clicks are ignored while an entry, a pending reply, a message or a dialog is in the
// way.
void InterSelect::OnClick() {
    SelectValues& v = Select();
    if (starting || waitingForList || messageState != 0 || AnyDialogOpen() ||
        v.deleteReplyPending || v.loginReturnRequested)
        return;
    // Checked before picking, so with a blocked character selected any click brings up the notice.
    // Its OK button drops the selection, which ends this state.
    if (SelectedBlocked()) {
        doubleClickArmed = false;
        blockedOpen = true;
        blockedBox->Show(true);
        if (WindowManager* wm = TheWindowManager())
            wm->BringToFront(blockedBox);
        return;
    }
    const int mx = UiShell().MouseX(), my = UiShell().MouseY();
    const int sw = UiShell().ScreenWidth(), sh = UiShell().ScreenHeight();
    int hit = -1;
    // The lowest slot number that is hit wins, not the nearest model. Slots that are still in a
    // select or put-down motion are not pickable and are passed over.
    for (int i = 0; i < kCharacterSlots && hit < 0; ++i) {
        if (!slots[i].pickable || !slots[i].model)
            continue;
        if (PickSlotBox(mx, my, sw, sh, view, projection, SelectPreviews().PickPosition(i),
                        kSlotPickHalfSize))
            hit = i;
    }
    if (hit < 0)
        return;
    if (hit != v.selectedSlot) {
        doubleClickArmed = false;
        // The previous character is put down. Its state must be the same number as the motion
        // started, or Update would not recognise the end and the slot would stay unpickable.
        if (v.selectedSlot < kCharacterSlots) {
            const int old = v.selectedSlot;
            StartAnimation(old, PutDownAnimation(old));
            slots[old].state = uint8_t(PutDownAnimation(old));
            slots[old].pickable = 0;
        }
        v.selectedSlot = uint16_t(hit);
        slots[hit].state = uint8_t(SelectAnimation(hit, slots[hit].pose));
        // Entering and deleting wait until Update sees the select motion finish.
        controlsEnabled = false;
        StartAnimation(hit, SelectAnimation(hit, slots[hit].pose));
        slots[hit].pickable = 0;
        return;
    }
    // Set when a message box is closed with OK. It uses up one click on the selected character, so
    // that click neither arms nor completes the double click.
    if (v.swallowClick) {
        v.swallowClick = false;
        return;
    }
    if (!controlsEnabled)
        return;
    // There is no time limit between the two clicks: the first one stays armed until the second,
    // or until another action disarms it.
    if (!doubleClickArmed) {
        doubleClickArmed = true;
        return;
    }
    OnButton(SelectId::kEnter);
}

// Sends nothing itself. It copies what is needed later into the shared record, because this window
// is deleted before the game takes over, and then leaves the rest to Update. The selected slot
// must be valid, which OnButton has checked.
void InterSelect::StartGame() {
    SelectValues& v = Select();
    const int s = v.selectedSlot;
    const CharacterSummary& summary = SlotSummary(s);
    // Fifteen name bytes and a terminator fill the 16 bytes that are used.
    std::memcpy(v.enteringName, summary.Name(), 15);
    v.enteringName[15] = 0;
    v.enteringKind = summary.Kind();
    v.highGrade = summary.Grade() >= 6;
    v.class11 = summary.WeaponClass() == 11;
    v.class12 = summary.WeaponClass() == 12;
    // From here on OnClick and OnButton ignore all input.
    starting = true;
    fade = 0;
    v.enteringSlot = uint8_t(s);
}

// Registers this window as the scene object together with the state to change to; the destructor
// withdraws it if it is still registered.
void InterSelect::SetScene(int state) {
    SceneControl().sceneObject = this;
    SceneControl().sceneState = state;
}

// Handles the buttons' ids as well as the double click, which arrives as kEnter. Each case checks
// its own conditions again, so an id that comes at the wrong moment has no effect.
void InterSelect::OnButton(int id) {
    if (starting)
        return;
    SelectValues& v = Select();
    const bool dialog = AnyDialogOpen();
    const int s = v.selectedSlot;
    const bool selected = s < kCharacterSlots;
    switch (id) {
        case SelectId::kEnter:
            // Entering needs a selected slot that has a model and is not blocked, its select
            // motion finished, and no dialog, message or reply outstanding.
            if (!dialog && !waitingForList && messageState == 0 && controlsEnabled && selected &&
                slots[s].model && slots[s].blockWord == 0 && !v.deleteReplyPending &&
                !v.loginReturnRequested)
                StartGame();
            return;
        case SelectId::kBack:
            if (!dialog && messageState == 0 && !waitingForList && !v.deleteReplyPending &&
                !v.loginReturnRequested) {
                // Only asks to leave. The change to the login scene happens when kLeaveReply
                // arrives with result 1; until then the flag blocks the other actions.
                SendHeaderOnly(SelectOpcode::kLeave);
                v.loginReturnRequested = true;
            }
            return;
        case SelectId::kCreate: {
            if (v.deleteReplyPending || v.loginReturnRequested || dialog || messageState != 0 ||
                waitingForList)
                return;
            // A slot counts as free when it has no model. With all slots taken the button does
            // nothing.
            bool anyEmpty = false;
            for (int i = 0; i < kCharacterSlots; ++i)
                anyEmpty = anyEmpty || !slots[i].model;
            if (!anyEmpty)
                return;
            ReleaseSlotModels();
            SetScene(SceneState::kCreate);
            return;
        }
        case SelectId::kDelete:
            // First step of a deletion: confirmation, then the code dialog, then the request. The
            // controls stay off while a step is open and come back on cancel or when the request
            // is made.
            if (controlsEnabled && !v.deleteReplyPending && !v.loginReturnRequested && !dialog &&
                messageState == 0 && !waitingForList && selected && !SelectedBlocked()) {
                doubleClickArmed = false;
                deleteConfirmOpen = true;
                deleteConfirm->Show(true);
                controlsEnabled = false;
            }
            return;
        case SelectId::kConfirm:
            if (deleteConfirmOpen && !SelectedBlocked()) {
                deleteConfirmOpen = false;
                deleteConfirm->Show(false);
                codeOpen = true;
                codeDialog->Show(true);
                // The code dialog's OK and cancel both hide these buttons, so they have to be
                // shown again each time it opens.
                for (ButtonClass* b : codeButtons)
                    b->SetShow(true);
                controlsEnabled = false;
                for (TextBox* d : digitBoxes)
                    d->SetText("");
                std::memset(code, 0, sizeof code);
                // The input view's text must be emptied along with code. Otherwise the next Update
                // would copy the previously typed code back into the boxes.
                if (CImeView* ime = TheImeView()) {
                    std::memset(ime->text, 0, sizeof ime->text);
                    ime->length = ime->caret = 0;
                }
            }
            return;
        case SelectId::kCancel:
            if (deleteConfirmOpen) {
                deleteConfirmOpen = false;
                deleteConfirm->Show(false);
                controlsEnabled = true;
            }
            return;
        case SelectId::kCodeOk:
            if (codeOpen) {
                for (ButtonClass* b : codeButtons)
                    b->SetShow(false);
                SendDeleteRequest();
            }
            return;
        case SelectId::kCodeCancel:
            if (codeOpen) {
                codeOpen = false;
                codeDialog->Show(false);
                for (ButtonClass* b : codeButtons)
                    b->SetShow(false);
                controlsEnabled = true;
            }
            return;
        case SelectId::kBlockedOk:
            blockedOpen = false;
            blockedBox->Show(false);
            doubleClickArmed = false;
            controlsEnabled = true;
            // The blocked character is put down before the selection is cleared. The slot was read
            // into s at the top, so it is still known here.
            if (selected) {
                StartAnimation(s, PutDownAnimation(s));
                slots[s].state = uint8_t(PutDownAnimation(s));
            }
            v.selectedSlot = kNoSelectedSlot;
            return;
        case SelectId::kMessageOk:
            if (messageState != 0) {
                SetMessageState(0);
                controlsEnabled = true;
                // Makes OnClick ignore the next click on the selected character.
                v.swallowClick = true;
            }
            return;
        case SelectId::kNoticeOk:
            LogLine("select 1");
            // Acknowledging the queue notice posts a close; there is no way back to the selection
            // from it.
            Pregame().PostClose(false);
            return;
        default:
            return;
    }
}

// Closes the code dialog first, so a second Enter or OK finds codeOpen false and cannot send
// twice. The request goes out only for a code of exactly six digits.
void InterSelect::SendDeleteRequest() {
    if (!codeOpen || SelectedBlocked())
        return;
    codeOpen = false;
    codeDialog->Show(false);
    controlsEnabled = true;
    const size_t n = std::strlen(code);
    // "12345" fails on its length and "12a456" on its third character. Both lead to message 3, the
    // same one the server's result 99 shows.
    bool digits = n == size_t(kCodeLength);
    for (size_t i = 0; i < n && digits; ++i)
        digits = code[i] >= '0' && code[i] <= '9';
    if (!digits) {
        SetMessageState(3);
        return;
    }
    const int s = Select().selectedSlot;
    GamePacket p;
    // The length field counts the bytes after the header, so the header size is taken off.
    p.SetHeader(0, SelectOpcode::kDelete, uint16_t(kDeleteRequestSize - kPacketHeaderSize));
    uint8_t* b = p.bytes;
    // Clearing the body first means that gaps between fields and the ends of the name and code go
    // out as zeros.
    std::memset(b + kPacketHeaderSize, 0, kDeleteRequestSize - kPacketHeaderSize);
    // Offsets count from the start of the packet: version at 6, account id at 10, slot at 14 (-1
    // for none), code at 18, name at 38.
    PutU32(b + 6, std::atoi(Login().versionText));
    PutU32(b + 10, Login().ownId);
    PutU32(b + 14, s < kCharacterSlots ? s : -1);
    std::memcpy(b + 18, code, size_t(kCodeLength));
    if (s < kCharacterSlots)
        std::memcpy(b + 38, SlotSummary(s).Name(), 15);
    SendPacketBytes(b, int(kDeleteRequestSize));
    // Blocks clicks and buttons that would start something new until the reply clears it.
    Select().deleteReplyPending = true;
}

// 2 is an empty character list, 3 a rejected code, 4 a completed deletion, 5 and 6 the server's
// results 9 and 999. Other states give an empty text.
std::string InterSelect::MessageTextOf(int state) const {
    switch (state) {
        case 2: return TwoLines(736, 737);
        case 3: return TwoLines(969, 970);
        case 4: return std::string(MainText(973)) + "\n";
        case 5: return TwoLines(971, 972);
        case 6: return TwoLines(3763, 970);
        default: return {};
    }
}

// 0 closes the box. Any other state replaces the text of a message already showing, and while it
// is not 0 most input is refused.
void InterSelect::SetMessageState(int state) {
    messageState = state;
    if (state == 0) {
        messageBox->Show(false);
        return;
    }
    messageText->SetText(MessageTextOf(state).c_str(), false);
    messageBox->Show(true);
    if (WindowManager* wm = TheWindowManager())
        wm->BringToFront(messageBox);
}

void InterSelect::ClearShortcutRecord(const char* name) {
    ClearShortcutRecordOf(kShortcutFile, name);
}

// Reads one packet, with the opcode at 2, the body length at 4 and the body after the header. Each
// case checks the length it needs before reading, and a packet that is too short is dropped.
void InterSelect::OnPacket(const uint8_t* packet, size_t available) {
    if (!packet || available < size_t(kPacketHeaderSize))
        return;
    const uint16_t opcode = GetU16(packet + 2);
    // The header's length plus the header itself, cut to what the caller says is available, so a
    // false length cannot widen the range.
    const size_t have = std::min(size_t(GetU16(packet + 4)) + size_t(kPacketHeaderSize), available);
    switch (opcode) {
        case SelectOpcode::kEntry: {
            if (have < 7)
                return;
            // Any entry reply ends the waiting, even one that says the list is empty or that is
            // refused below.
            waitingForList = false;
            const uint8_t slotByte = packet[6];
            // 0xFF in place of a slot number means there are no characters.
            if (slotByte == 0xFF) {
                LogLine("Char_Count = 0");
                SetMessageState(2);
                return;
            }
            // Only the four slots exist; a reply for any other is not ours to store.
            if (slotByte >= kCharacterSlots || have < kEntryReplySize)
                return;
            const int s = slotByte;
            Slot& slot = slots[s];
            const int32_t pose = GetS32(packet + 2831);
            // Limits the pose to 0 to 2, with negatives treated as 1: -1 becomes 1, 0 stays 0 and
            // 7 becomes 2.
            slot.pose = pose < 0 ? 1 : std::min(pose, 2);
            slot.blockWord = GetS32(packet + 2835);
            slot.value = I64(packet + 2839);
            CharacterSummary& summary = SlotSummary(s);
            std::memcpy(summary.bytes, packet + 7, kCharacterSummarySize);
            // The count of entries read in this process tells a return to select from the first.
            static int entriesRead = 0;
            LogLine("Char_Count = %d, Name = %s, weaponClass = %d, entry %d", s + 1,
                    summary.Name(), summary.WeaponClass(), ++entriesRead);
            uint8_t* equipment = SlotEquipment(s);
            std::memcpy(equipment, packet + 191, kEquipmentBlockSize);
            // Entries 0 to 13 get their ids normalised, except 12, which keeps the id as sent.
            for (int k = 0; k <= 13; ++k)
                if (k != 12)
                    SetEquipmentItemId(equipment, k,
                                       NormaliseListItemId(EquipmentItemId(equipment, k)));
            std::memcpy(slot.panelRecord, packet + 135, kPanelRecordSize);
            // Taken from the stored block after the normalising, so this copy holds the adjusted
            // id.
            std::memcpy(slot.entry3, equipment + 3 * kEquipmentEntrySize, kEquipmentEntrySize);
            // Comes last because the build reads the summary and equipment stored above.
            CreateSlotModel(s, summary);
            return;
        }
        case SelectOpcode::kDeleteReply: {
            if (have < 14)
                return;
            // Cleared for every result, so a refused deletion does not leave the screen locked.
            Select().deleteReplyPending = false;
            const int32_t result = GetS32(packet + 6);
            const int32_t s = GetS32(packet + 10);
            switch (result) {
                case 1: {
                    SetMessageState(4);
                    // The name is copied out before the summary is reset, because the shortcut
                    // record is looked up by it at the end. It stays empty for a slot out of
                    // range, and the lookup then does nothing.
                    std::string name;
                    if (s >= 0 && s < kCharacterSlots) {
                        name = SlotSummary(s).Name();
                        if (slots[s].model)
                            SelectPreviews().Release(s);
                        slots[s] = Slot{};
                        SlotSummary(s) = CharacterSummary{};
                    }
                    Select().selectedSlot = kNoSelectedSlot;
                    bool any = false;
                    for (const Slot& other : slots)
                        any = any || other.model;
                    // When the last character is gone, the empty list message takes the place of
                    // the deletion message.
                    if (!any)
                        SetMessageState(2);
                    ClearShortcutRecord(name.c_str());
                    return;
                }
                case 99: SetMessageState(3); return;
                case 9: SetMessageState(5); return;
                case 999: SetMessageState(6); return;
                default: return;
            }
        }
        case SelectOpcode::kLeaveReply:
            if (have < 10)
                return;
            // Any other result is ignored, and this screen stays in place.
            if (GetS32(packet + 6) == 1) {
                if (SceneLinks().releaseInterScene)
                    SceneLinks().releaseInterScene();
                SetScene(SceneState::kLogin);
            }
            return;
        case SelectOpcode::kQueueNotice: {
            if (have < 10)
                return;
            const int32_t count = GetS32(packet + 6);
            // The second number is optional: it is read only if the body is longer than 4 bytes
            // and the packet really reaches that far. Without it the kind is 0.
            const int32_t kind = GetU16(packet + 4) > 4 && have >= 14 ? GetS32(packet + 10) : 0;
            std::string text;
            // Kinds 0 and 3 put the count into the first line, kind 2 has a fixed first line, and
            // other kinds show nothing. From a count of 3 on, a second line with the count
            // follows: 2 gives one line, 5 gives two.
            if (kind == 0 || kind == 3) {
                text = count >= 3 ? Formatted(1540, count) + "\n" + Formatted(1542, count) + "\n"
                                  : Formatted(1540, count);
            } else if (kind == 2) {
                text = count >= 3
                           ? std::string(MainText(1541)) + "\n" + Formatted(1542, count) + "\n"
                           : std::string(MainText(1541));
            } else {
                return;
            }
            noticeText->SetText(text.c_str(), false);
            noticeOpen = true;
            noticeBox->Show(true);
            if (WindowManager* wm = TheWindowManager())
                wm->BringToFront(noticeBox);
            return;
        }
        default:
            return;
    }
}
