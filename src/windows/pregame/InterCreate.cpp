/*
 * Runs the character creation screen: two panels, a message window and a preview model, all driven
 * by the messages that reach OnMessage. The camera slides in first with the windows hidden; when
 * it stops, Update shows the panels and gives the name box the focus. A name has to pass the
 * server's check before creation: RequestNameCheck sends it, OnPacket stores the accepted name and
 * sets choices[0], and SendCreate sends that stored name with the other choices. Both requests
 * raise requestPending and their replies lower it.
 */
#include "windows/pregame/InterCreate.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/CDirectX.h"
#include "app/ImeView.h"
#include "app/ProcControl.h"
#include "framework/GameDataTables.h"
#include "framework/Log.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "framework/UniCharProcess.h"
#include "net/CLSock.h"
#include "net/NetHooks.h"
#include "net/NetReader.h"
#include "net/PacketDispatcher.h"
#include "platform/base/Clock.h"
#include "platform/gfx/Device.h"
#include "ui/ButtonClass.h"
#include "ui/ControlMessages.h"
#include "ui/EditBox.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/TextBox.h"
#include "ui/ToolTipRender.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "windows/pregame/InterAge.h"
#include "windows/pregame/InterSelect.h"
#include "windows/pregame/LoginInfo.h"
#include "windows/pregame/PregameSystem.h"

namespace gfx = platform::gfx;

namespace {

constexpr const char* kData = "..\\datas\\interface\\DATA\\";
constexpr const char* kDataLower = "..\\datas\\interface\\data\\";
// Classes 6 and 7 are not in the class values table.
constexpr int16_t kClass6Values[8] = {7, 10, 9, 14, 130, 114, 10, 9};
constexpr int16_t kClass7Values[8] = {18, 7, 8, 7, 124, 136, 7, 8};
// Left, top, width and height of the eight class value texts inside the left panel.
constexpr int kValueBoxes[8][4] = {{38, 292, 32, 13},  {87, 292, 32, 13},  {136, 292, 32, 13},
                                   {185, 292, 32, 13}, {86, 326, 37, 14},  {176, 326, 37, 14},
                                   {86, 349, 37, 14},  {176, 349, 37, 14}};
// The top of each choice row in the right panel, shared by the row's text and its two step
// buttons.
constexpr int kRowY[5] = {157, 186, 215, 244, 273};
// Each row's upper bound; the second and fourth rows have one value on the wire.
constexpr int kRowMax[5] = {7, 6, 6, 6, 3};

// While this is null, CreateServices falls back to the default services.
CreateScreenServices* g_services = nullptr;

std::string DataPath(const char* name) {
    return std::string(kData) + name;
}

// The texts joined, each followed by a line break.
std::string Lines(std::initializer_list<uint32_t> entries) {
    std::string out;
    for (uint32_t e : entries)
        out += std::string(MainText(e)) + "\n";
    return out;
}
// A name field of `size` bytes as text: never past the field, whether or not it is terminated.
std::string FieldText(const void* field, size_t size) {
    const char* p = static_cast<const char*>(field);
    return std::string(p, strnlen(p, size));
}

// Cuts the text to outSize - 1 bytes and zeroes the rest, so the result is terminated and nothing
// of a longer earlier name stays behind. outSize must be at least 1, since the subtraction is
// unsigned.
void CopyName(char* out, size_t outSize, const std::string& in) {
    const size_t n = std::min(in.size(), outSize - 1);
    std::memcpy(out, in.data(), n);
    std::memset(out + n, 0, outSize - n);
}

const char* ImeText() {
    CImeView* view = TheImeView();
    return view ? view->text : "";
}

// Replaces the text held by the input method view; a null text clears it. Without a view nothing
// happens.
void SetImeText(const char* text) {
    CImeView* view = TheImeView();
    if (!view)
        return;
    CopyName(view->text, sizeof view->text, text ? text : "");
    // Measured on the stored copy, which may have been cut, so the caret always lies at the end of
    // what is really there.
    view->length = view->caret = int32_t(std::strlen(view->text));
    std::memset(view->composition, 0, sizeof view->composition);
    if (IME* ime = TheIme()) {
        ime->SetText(nullptr);
        ime->UpdateView(true);
    }
}

// Without a connection the bytes are dropped and the caller is not told.
void SendBytes(const uint8_t* bytes, size_t n) {
    if (CLSock* c = GameConnection())
        c->SendPacket(bytes, int(n));
}

// Makes a fixed window that the player can neither drag nor close. It starts hidden because the
// camera slide comes first; Update shows it.
InterWindow* Frame(int x, int y, const std::string& path, OBJECT* owner) {
    auto* frame = new InterWindow(x, y, path.c_str(), owner, false);
    frame->SetDragBar(false);
    frame->ShowCloseButton(false);
    frame->SetEscClose(false);
    frame->SetBackFill(false);
    frame->visible = 0;
    return frame;
}

uint32_t Now() {
    return platform::base::GetTickCount();
}

}  // namespace

CreateScreenServices& CreateServices() {
    return g_services ? *g_services : DefaultCreateServices();
}

// The object is only pointed to, not deleted here, so it must outlive its use by the screen. Null
// brings the defaults back.
void SetCreateScreenServices(CreateScreenServices* services) {
    g_services = services;
}

// The offset from the screen's centre is chosen by exact width: 1280 gives 640 - 490 = 150, and
// 1024 takes the default, 512 - 390 = 122.
int CreateLeftPanelX(int w) {
    const int half = w / 2;
    switch (w) {
        case 1280:
        case 1360: return half - 490;
        case 1600:
        case 1680: return half - 550;
        case 1920: return half - 590;
        default: return half - 390;
    }
}

// The counterpart for the right panel, with its own list of widths: 1280 gives 640 + 280 = 920 and
// 1024 gives 512 + 120 = 632.
int CreateRightPanelX(int w) {
    const int half = w / 2;
    switch (w) {
        case 960:
        case 1088: return half + 180;
        case 1280: return half + 280;
        case 1600:
        case 1680: return half + 340;
        case 1920: return half + 400;
        default: return half + 120;
    }
}

void BuildNameCheckRequest(const char* name, uint8_t out[kNameCheckRequestSize]) {
    // Clearing first also supplies the high bytes of the opcode and length fields and the
    // terminator of the name, none of which is written below.
    std::memset(out, 0, kNameCheckRequestSize);
    out[2] = uint8_t(CreateOpcode::kNameCheck);
    out[4] = uint8_t(kCreateNameSize);
    // One byte less than the field, so a name of full length still ends in a zero.
    const std::string n = FieldText(name ? name : "", kCreateNameSize - 1);
    std::memcpy(out + 6, n.data(), n.size());
}

// The name comes first and the choices follow from byte 21 on. choices[0] is not sent: it only
// records that the name was accepted.
void BuildCreateRequest(const char* name, const int choices[6], uint32_t loginValue10,
                        uint8_t out[kCreateRequestSize]) {
    std::memset(out, 0, kCreateRequestSize);
    out[2] = uint8_t(CreateOpcode::kCreate);
    out[4] = uint8_t(kCreateRequestSize - kPacketHeaderSize);
    const std::string n = FieldText(name ? name : "", kCreateNameSize - 1);
    std::memcpy(out + 6, n.data(), n.size());
    out[21] = 0;
    out[22] = uint8_t(choices[1]);
    out[23] = uint8_t(choices[2]);
    // Choices count from 1 but the colour on the wire counts from 0: choice 3 is sent as 2, low
    // byte 2 and high byte 0.
    const uint16_t colour = uint16_t(choices[3] - 1);
    out[24] = uint8_t(colour);
    out[25] = uint8_t(colour >> 8);
    out[26] = uint8_t(choices[4]);
    out[27] = uint8_t(choices[5]);
    out[28] = uint8_t(loginValue10);
}

// ---- construction ---------------------------------------------------------------------------

InterCreate::InterCreate() {
    classId = 14;
    layer = 6;
    LogLine("Create Character");
    cameraX = 0;
    // Update ends the slide; until then it keeps the three windows hidden.
    sliding = true;
    preview = false;
    const gfx::D3DXVECTOR3 eye(0, 0, -20), at(0, 0, 0), up(0, 1, 0);
    gfx::D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    BuildPanels();
    // An existing renderer is left in place. ownTooltip is set only when this screen made one, and
    // the destructor uses it to unregister no other.
    if (!ToolTipRenderer()) {
        ownTooltip = new CToolTipRender(this);
        SetToolTipRenderer(ownTooltip);
    }
    ageMark = new InterAge(0, this, Login().channelType == 1 ? 1 : 2);
    // These two rows can be filled after BuildPanels, because it fills only the first five and
    // shows the values of class 1.
    std::copy(std::begin(kClass6Values), std::end(kClass6Values), classValues[5]);
    std::copy(std::begin(kClass7Values), std::end(kClass7Values), classValues[6]);
}

InterCreate::~InterCreate() {
    // Cleared only if it still points here, as another scene object may have been put in its
    // place.
    if (SceneControl().sceneObject == this)
        SceneControl().sceneObject = nullptr;
    // The edit box gives up the focus while it still exists, so this must stay ahead of
    // DeleteOwnedObjects.
    if (nameEdit)
        nameEdit->KillFocus();
    if (IME* ime = TheIme())
        ime->EndInput();
    // Unregistered before the owned objects are deleted, so that the shared pointer never names a
    // renderer that is gone.
    if (ownTooltip && ToolTipRenderer() == ownTooltip)
        SetToolTipRenderer(nullptr);
    DeleteOwnedObjects();
    // DrawScene replaced the app's view and projection with this screen's camera, so the app sets
    // up its projection again.
    if (CDirectX* app = DirectX())
        app->SetProjection();
    if (preview)
        CreateServices().ReleasePreview();
    preview = false;
    if (WindowManager* wm = TheWindowManager())
        wm->DeleteAllWindows();
}

void InterCreate::LoadCreationTexts() {
    // Classes count from 1, so entry 0 is a filler that the loop below skips.
    const uint32_t classEntries[8] = {0, 69, 70, 71, 72, 73, 2540, 3956};
    for (int c = 1; c <= 7; ++c)
        classNames[c] = FieldText(MainText(classEntries[c]), 16);
    // Value 1 has text entry 74 and value 6 has entry 79.
    for (int v = 1; v <= 6; ++v)
        valueNames[v] = FieldText(MainText(73 + uint32_t(v)), 16);
    for (int r = 0; r < 6; ++r)
        rowTitles[r] = FieldText(MainText(80 + uint32_t(r)), 64);
    openingDescription = std::string(MainText(89)) + "\n" + MainText(90) + "\n" + MainText(91) +
                         "\n\n" + MainText(86) + "\n" + MainText(87) + "\n";
    classDescriptions[1] = Lines({92, 93, 94});
    classDescriptions[2] = Lines({95, 96, 97, 98});
    classDescriptions[3] = Lines({99, 100, 101, 102});
    classDescriptions[4] = Lines({105, 106, 107, 108, 109, 110});
    classDescriptions[5] = Lines({111, 112, 113, 114, 115, 116});
    classDescriptions[6] = MainText(2539);
    classDescriptions[7] = MainText(3955);
    // The same two closing lines serve rows 1 and 3, the rows with a single value.
    const std::string choiceRow = std::string("\n\n") + MainText(121) + "\n" + MainText(122) + "\n";
    rowDescriptions[1] = MainText(117) + choiceRow;
    rowDescriptions[2] = std::string(MainText(118)) + "\n";
    rowDescriptions[3] = MainText(119) + choiceRow;
    rowDescriptions[4] = std::string(MainText(120)) + "\n";
}

void InterCreate::BuildPanels() {
    // The texts have to be loaded first: the description and the choice rows below are filled from
    // them.
    LoadCreationTexts();
    // Classes 1 to 5 come from the class values table, eight signed 16-bit values each.
    const GameDataTables& data = GameData();
    for (int c = 0; c < 5; ++c) {
        // A class that the table lacks gets eight zeros instead of a read past its end. Value k
        // lies at offset 2 * k, so value 3 is read at 6.
        const bool have = size_t(c) < data.table16.size();
        for (int k = 0; k < 8; ++k)
            classValues[c][k] = have ? int16_t(data.table16[size_t(c)].U16(size_t(2 * k))) : 0;
    }
    // Every choice starts at its first value except choices[0], which stays 0 until the server
    // accepts a name and so holds creation back.
    std::fill(std::begin(choices), std::end(choices), 1);
    choices[0] = 0;
    acceptedName[0] = 0;

    const int sw = UiShell().ScreenWidth(), sh = UiShell().ScreenHeight();
    const char* title = InterfaceTextTable().GetText(6);

    const std::string leftPath = DataPath("create_box_left.bmp");
    int w = 0, h = 0;
    UiShell().ImageFileSize(leftPath.c_str(), &w, &h);
    // The panel's top is 170/387 of the free height, a little above the middle: a picture 381 high
    // on a screen 768 high leaves 387 free and starts at 170.
    leftPanel = Frame(CreateLeftPanelX(sw), (sh - h) * 170 / 387, leftPath, this);
    leftPanel->SetTitleText(title, leftPanel->width, 35);
    description = new InterSTATIC(9, 61, 0, 238, 155, this, true, 0);
    description->SetText((std::string(MainText(80)) + "\n\n" + openingDescription).c_str(), false);
    leftPanel->AddControl(description);
    for (int i = 0; i < 8; ++i) {
        const int* b = kValueBoxes[i];
        valueTexts[i] = new TextBox(b[0], b[1], 0, b[2], b[3], this);
        leftPanel->AddControl(valueTexts[i]);
    }

    const std::string rightPath = DataPath("create_box_right.bmp");
    UiShell().ImageFileSize(rightPath.c_str(), &w, &h);
    rightPanel = Frame(CreateRightPanelX(sw), (sh - h) * 170 / 387, rightPath, this);
    rightPanel->SetTitleText(title, rightPanel->width, 35);
    nameEdit = EditBox::EditBoxWithId(116, 95, 109, 14, this, EditMode::kText, 1);
    nameEdit->SetMaxLength(kMaxNameLength);
    rightPanel->AddControl(nameEdit);
    UiShell().AddKeyHandler(UiInputCode::kMouseLeft, nameEdit);
    // Makes a button, puts it on a page of its frame and registers it for the left mouse button.
    // The id is also the index in buttons, so two buttons must not share one.
    auto button = [&](InterWindow* frame, int page, int x1, int y1, int x2, int y2, int id,
                      const std::string& path) {
        auto* b = new ButtonClass(x1, y1, x2, y2, this, id, path.c_str());
        frame->AddControlToPage(page, b);
        // Only while its frame is shown (and, in the message window, on its own page).
        b->frame = frame;
        if (frame == messageWindow)
            b->page = page;
        UiShell().AddKeyHandler(UiInputCode::kMouseLeft, b);
        buttons[id] = b;
        return b;
    };
    for (int k = 0; k < 5; ++k) {
        const int y = kRowY[k];
        choiceTexts[k] = new TextBox(130, y, 0, 79, 13, this);
        rightPanel->AddControl(choiceTexts[k]);
        // The even id steps a row forward and the odd one steps it back; OnButton recovers row and
        // direction from the number alone.
        button(rightPanel, 0, 213, y, 223, y + 11, 2 * k, DataPath("create_]]].bmp"));
        button(rightPanel, 0, 117, y, 127, y + 11, 2 * k + 1, DataPath("create_[[[.bmp"));
    }
    button(rightPanel, 0, 53, 119, 205, 136, CreateId::kCheck, DataPath("npc_group_btn_check.bmp"));
    button(rightPanel, 0, 65, 349, 115, 369, CreateId::kCreate, DataPath("npc_collate_btn.bmp"));
    button(rightPanel, 0, 148, 349, 198, 369, CreateId::kCancel,
           DataPath("npc_enchant_btn_cancel.bmp"));

    // The message window: three pages on the brown box, the text on each.
    const std::string boxPath = DataPath("login_msg_box.bmp");
    const std::string brown = std::string(kDataLower) + "msg_box_brown.bmp";
    UiShell().ImageFileSize(boxPath.c_str(), &w, &h);
    // These pointers lead into boxPath and brown, so both strings must live until the window has
    // been constructed.
    const char* pages[3] = {boxPath.c_str(), brown.c_str(), brown.c_str()};
    messageWindow = new InterWindow((sw - w) / 2, (sh - h) / 2 - 25, pages, 3, this);
    messageWindow->SetDragBar(false);
    messageWindow->ShowCloseButton(false);
    messageWindow->SetEscClose(false);
    messageWindow->SetBackFill(false);
    messageWindow->visible = 0;
    // The page decides which buttons are offered: OK on page 0, take and next on page 1, and none
    // on page 2, which is used while a reply is awaited.
    for (int p = 0; p < 3; ++p) {
        messageTexts[p] = new InterSTATIC(5, 50, 0, 287, 114, this, true, 0);
        messageWindow->AddControlToPage(p, messageTexts[p]);
    }
    int bw = 0, bh = 0;
    const std::string okPath = DataPath("npc_collate_btn.bmp");
    const std::string cancelPath = DataPath("npc_enchant_btn_cancel.bmp");
    // The button takes its size from the picture file, so only its top left corner is fixed here.
    UiShell().ImageFileSize(okPath.c_str(), &bw, &bh);
    button(messageWindow, 0, 126, 167, 126 + bw, 167 + bh, CreateId::kMessageOk, okPath);
    button(messageWindow, 1, 94, 167, 94 + bw, 167 + bh, CreateId::kReservedTake, okPath);
    UiShell().ImageFileSize(cancelPath.c_str(), &bw, &bh);
    button(messageWindow, 1, 157, 167, 157 + bw, 167 + bh, CreateId::kReservedNext, cancelPath);
    messageWindow->OnMessage(UiMessageKind::kSelectPage, 0, 0);

    for (int k = 0; k < 5; ++k)
        choiceTexts[k]->SetText(k == 0 ? classNames[1].c_str() : valueNames[1].c_str());
    ShowClassValues();

    // The reserved names (server message 191): each is terminated inside its 15 bytes.
    const char* list = ServerNameList();
    reservedCount = 0;
    // A null list ends the loop at once and leaves the count at 0, so no notice appears.
    for (int i = 0; i < kReservedNameCount && list; ++i) {
        const std::string n = FieldText(list + size_t(i) * kCreateNameSize, kCreateNameSize);
        // Empty slots are skipped and the names packed together, so an index from 0 to
        // reservedCount - 1 always finds a name.
        if (n.empty())
            continue;
        CopyName(reservedNames[reservedCount], sizeof reservedNames[0], n);
        ++reservedCount;
    }
    if (reservedCount > 0) {
        // Keeps the notice wanted until the slide has ended, when Update brings the window up.
        reservedNotice = true;
        ReservedNameIndex = 0;
        ShowReservedName();
    }
}

void InterCreate::ShowReservedName() {
    const std::string text = std::to_string(reservedCount) + MainText(827) + "\n[ " +
                             reservedNames[ReservedNameIndex] + " ]\n" + MainText(828) + "\n";
    ShowMessage(text, 1);
    // During the slide only the text and page are prepared; Update later shows the window with
    // that same text.
    if (sliding)
        messageWindow->visible = 0;
}

void InterCreate::ShowClassValues() {
    // Class choices 1 to 7 map to rows 0 to 6; the clamp keeps any other number inside the table.
    const int c = std::clamp(choices[1], 1, 7) - 1;
    for (int k = 0; k < 8; ++k)
        valueTexts[k]->SetText(std::to_string(classValues[c][k]).c_str());
}

// ---- the message window ---------------------------------------------------------------------

void InterCreate::ShowMessage(const std::string& text, int page) {
    // All three pages get the text, so whichever page is selected next shows it. A new message
    // therefore replaces the one on view, and a reply takes over from the waiting message this
    // way.
    for (InterSTATIC* t : messageTexts)
        t->SetText(text.c_str(), false);
    messageWindow->OnMessage(UiMessageKind::kSelectPage, page, 0);
    messageWindow->Show(true);
    if (WindowManager* wm = TheWindowManager())
        wm->BringToFront(messageWindow);
}

void InterCreate::HideMessage() {
    messageWindow->Show(false);
}

bool InterCreate::MessageShown() const {
    return messageWindow && messageWindow->visible;
}

int InterCreate::MessagePage() const {
    return messageWindow ? messageWindow->GetPage() : 0;
}

std::string InterCreate::MessageText() const {
    // The pages hold the same text, so the first one answers for all of them.
    return messageTexts[0] ? messageTexts[0]->GetText() : "";
}

std::string InterCreate::Description() const {
    return description ? description->GetText() : "";
}

std::string InterCreate::ValueText(int row) const {
    return row >= 0 && row < 5 ? choiceTexts[row]->GetText() : "";
}

std::string InterCreate::ClassValueText(int index) const {
    return index >= 0 && index < 8 ? valueTexts[index]->GetText() : "";
}

// ---- messages -------------------------------------------------------------------------------

intptr_t InterCreate::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case UiMessageKind::kDraw:
            DrawScene();
            if (ageMark)
                ageMark->Draw();
            break;
        case UiMessageKind::kUpdate:
            Update();
            break;
        case ObjectMessageKind::kDumpOrDestroy:
            // An extra of 255 leaves the object alive. After the delete no member may be touched;
            // the way out is only the break and the constant return.
            if (extra != 255)
                delete this;
            break;
        case UiMessageKind::kEditKey:
            if (param == 13)
                OnEnter();
            break;
        case ObjectMessageKind::kServerPacket:
            if (param)
                OnPacket(reinterpret_cast<const uint8_t*>(param), kMaxFrameLength);
            // Only a pointer arrives with the message, so the largest frame length is given as the
            // bound and OnPacket narrows it by the length in the header.
            break;
        case UiMessageKind::kClick:
            OnButton(int(param));
            break;
        case ObjectMessageKind::kDeviceRestored:
            RebuildScene();
            break;
        default:
            break;
    }
    return 1;
}

void InterCreate::Update() {
    const float dt = UiShell().FrameSeconds();
    if (sliding) {
        cameraX += dt * kCreateSlideSpeed;
        if (cameraX >= kCreateSlideEnd) {
            // A long frame could overshoot, so the camera is set exactly on its end position.
            cameraX = kCreateSlideEnd;
            sliding = false;
            // The model is built in the frame that ends the slide, unless one already exists.
            if (!preview)
                BuildPreviewModel();
        }
    }
    // Tested again rather than joined to the block above, so the panels appear in the same frame
    // in which the slide ends.
    if (sliding) {
        leftPanel->visible = 0;
        rightPanel->visible = 0;
        messageWindow->visible = 0;
    } else {
        leftPanel->visible = 1;
        rightPanel->visible = 1;
        // This has to come before focusGiven is set below: the pair lets the reserved name notice
        // open once, in the first frame after the slide.
        if (reservedNotice && !MessageShown() && !focusGiven)
            ShowMessage(MessageText(), 1);
        if (!focusGiven) {
            focusGiven = true;
            nameEdit->SetFocus();
            LogLine("Create Character : name entry");
        }
    }
    if (preview)
        CreateServices().AdvancePreview(dt);
    // A start of 0 means no cool-down. The unsigned subtraction survives a wrap of the tick
    // counter: from 0xFFFFFF00 to 0x100 it gives 512 ms.
    if (coolDownStart != 0 && Now() - coolDownStart > kCreateCoolDownMs)
        coolDownStart = 0;
}

void InterCreate::DrawScene() {
    CDirectX* app = DirectX();
    // Without the app, or while it reports a size of 0, the UI shell's size is used.
    const int width = app && app->ScreenWidth() ? app->ScreenWidth() : UiShell().ScreenWidth();
    const int height = app && app->ScreenHeight() ? app->ScreenHeight() : UiShell().ScreenHeight();
    // The wide mode flag is not enough alone; a screen narrower than 1280 keeps the ordinary
    // camera.
    const bool wide = app && app->wideMode && width >= 1280;
    const gfx::D3DXVECTOR3 eye(cameraX, wide ? 8.5f : 8.0f, wide ? -36.009f : -48.009f);
    // Eye and target share cameraX, so the slide moves the camera sideways without turning it.
    const gfx::D3DXVECTOR3 at(cameraX, wide ? 6.0f : 4.0f, 0.575f), up(0, 1, 0);
    gfx::D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    const float aspect = height > 0 ? float(width) / float(height) : 1.0f;
    // The vertical field of view is a quarter of pi, 45 degrees; the aspect ratio widens it
    // horizontally.
    gfx::D3DXMatrixPerspectiveFovLH(&projection, 0.7853982f, aspect, 1.0f, 1000.0f);
    if (app) {
        app->viewMatrix = view;
        app->projectionMatrix = projection;
    }
    if (gfx::IDirect3DDevice9* device = app ? app->Device() : nullptr) {
        gfx::D3DMATRIX m;
        // The bytes are copied into the device's own matrix type, which has the same sixteen
        // floats.
        std::memcpy(&m, &view, sizeof m);
        device->SetTransform(gfx::D3DTS_VIEW, &m);
        std::memcpy(&m, &projection, sizeof m);
        device->SetTransform(gfx::D3DTS_PROJECTION, &m);
        device->SetRenderState(gfx::D3DRS_CULLMODE, gfx::D3DCULL_NONE);
    }
    if (preview)
        CreateServices().DrawPreview();
}

void InterCreate::SetScene(int state) {
    SceneControl().sceneObject = this;
    SceneControl().sceneState = state;
}

// Row r is kept in choices[r + 1], because choices[0] belongs to the name. The value wraps at both
// ends: on row 0, 7 steps forward to 1 and 1 steps back to 7.
void InterCreate::Step(int row, int delta) {
    int& v = choices[row + 1];
    v += delta;
    if (v > kRowMax[row])
        v = 1;
    if (v < 1)
        v = kRowMax[row];
}

void InterCreate::OnButton(int id) {
    if (id >= 0 && id <= 9) {
        // Id 7, for example, is row 3 with a step of -1.
        const int row = id / 2;
        const int delta = id % 2 == 0 ? 1 : -1;
        switch (row) {
            case 0: {
                Step(0, delta);
                const int c = choices[1];
                description->SetText(
                    (std::string(MainText(81)) + "\n\n" + classDescriptions[c]).c_str(), false);
                choiceTexts[0]->SetText(classNames[c].c_str());
                ShowClassValues();
                BuildPreviewModel();
                return;
            }
            case 1:
            case 3:
                // One value exists for these rows: the step shows it and the choice stays 1.
                Step(row, delta);
                choices[row + 1] = 1;
                description->SetText(rowDescriptions[row].c_str(), false);
                choiceTexts[row]->SetText(valueNames[1].c_str());
                return;
            case 2:
                // This row is the colour: choices[3] feeds both the preview and the create
                // request, so the model is rebuilt after each step.
                Step(2, delta);
                description->SetText(
                    (std::string(MainText(83)) + "\n\n" + rowDescriptions[2] + "\n").c_str(),
                    false);
                choiceTexts[2]->SetText(valueNames[choices[3]].c_str());
                BuildPreviewModel();
                return;
            case 4: {
                // The name check shares this cool-down, so a voice that has just started also
                // holds back the check button, and the other way round.
                if (CoolDownRunning())
                    return;
                Step(4, delta);
                description->SetText(rowDescriptions[4].c_str(), false);
                choiceTexts[4]->SetText(valueNames[choices[5]].c_str());
                char path[160];
                // With a login value of 1 and voice choice 2 the path ends in MSG\1\2\39.wav.
                std::snprintf(path, sizeof path, "..\\datas\\interface\\SOUND\\MSG\\%u\\%d\\%lld.wav",
                              unsigned(Login().loginValue10), choices[5], 39LL);
                CreateServices().PlayVoice(path);
                // A tick count of 0 is stored as 1, since 0 would read as no cool-down.
                coolDownStart = std::max<uint32_t>(Now(), 1);
                return;
            }
            default: return;
        }
    }
    switch (id) {
        case CreateId::kCheck:
            if (!MessageShown() && !CoolDownRunning() && !requestPending)
                RequestNameCheck();
            return;
        case CreateId::kCreate: {
            if (MessageShown() || requestPending)
                return;
            bool missing = false;
            const std::string texts[6] = {Lines({137, 138, 139}), MainText(140), MainText(141),
                                          MainText(142), MainText(143), MainText(144)};
            // Each text answers to the choice of the same index. Step keeps the other choices at 1
            // or more, so it is choices[0], a name not yet accepted, that can stop creation here.
            for (int i = 0; i < 6; ++i) {
                if (choices[i] == 0) {
                    ShowMessage(texts[i], 0);
                    missing = true;
                }
            }
            if (!missing)
                SendCreate();
            return;
        }
        case CreateId::kCancel:
            // Leaving is only requested through the scene state; the object does not delete itself
            // here.
            if (!MessageShown())
                SetScene(SceneState::kSelectAfterCreate);
            return;
        case CreateId::kMessageOk:
            if (MessageShown() && MessagePage() == 0)
                HideMessage();
            return;
        case CreateId::kReservedTake:
            if (MessageShown() && MessagePage() == 1) {
                // Hidden first, because RequestNameCheck opens messages of its own and a later
                // hide would close them.
                HideMessage();
                nameEdit->SetText(reservedNames[ReservedNameIndex]);
                RequestNameCheck();
            }
            return;
        case CreateId::kReservedNext:
            if (MessageShown() && MessagePage() == 1) {
                ++ReservedNameIndex;
                // With two reserved names, the second press brings the index to 2, which closes
                // the window and ends the notice.
                if (ReservedNameIndex >= reservedCount) {
                    HideMessage();
                    reservedNotice = false;
                    return;
                }
                ShowReservedName();
            }
            return;
        default: return;
    }
}

// Enter first closes an open message, whatever its page, and only the next press asks for a check.
// Closing also puts an accepted name back into the input text.
void InterCreate::OnEnter() {
    if (MessageShown()) {
        HideMessage();
        if (choices[0])
            SetImeText(acceptedName);
        return;
    }
    if (!CoolDownRunning())
        RequestNameCheck();
}

void InterCreate::ClearName() {
    nameEdit->ClearText();
    acceptedName[0] = 0;
    SetImeText("");
}

void InterCreate::RequestNameCheck() {
    // Puts the opening text back, since a step button may have left a row's description there.
    description->SetText((std::string(MainText(80)) + "\n\n" + openingDescription).c_str(), false);
    std::string name = FieldText(nameEdit->GetString(), kEditTextSize);
    // An accepted name is cleared from the edit box and kept in the input method text, so an empty
    // box falls back to that.
    if (name.empty())
        name = FieldText(ImeText(), kImeTextSize);
    // A name that the server has already accepted is confirmed again locally, without another
    // request.
    if (choices[0] && name == acceptedName) {
        ShowMessage("[ " + name + " ]\n" + MainText(123) + "\n", 0);
        SetImeText(name.c_str());
        return;
    }
    // The validation has already shown its reason, so nothing more is said here.
    if (ValidateCharacterName(name.c_str()) == 0)
        return;
    SendNameCheck(name.c_str());
    requestPending = true;
    requestTime = Now();
    SetImeText(name.c_str());
    coolDownStart = std::max<uint32_t>(Now(), 1);
    ShowMessage(MainText(1), 2);
}

// Returns the name's length in bytes, or 0 after showing why it was refused. A character of
// several bytes counts once for each byte.
int InterCreate::ValidateCharacterName(const char* name) {
    const std::string n = FieldText(name ? name : "", kEditTextSize);
    const int length = int(n.size());
    if (length < kMinNameLength || length > kMaxNameLength) {
        ShowMessage(Lines({134, 135, 136}), 0);
        // Only a wrong length clears the input; the refusals below leave the text as it was typed.
        ClearName();
        return 0;
    }
    if (!CUniCharProcess::IsValidNameText(n)) {
        ShowMessage(Lines({147, 148}), 0);
        return 0;
    }
    // The forbidden words: each read within its 64 bytes; the list ends at the first empty one.
    const auto& words = GameData().table64;
    const size_t count = std::min(words.size(), size_t(kForbiddenWordCount));
    for (size_t i = 0; i < count; ++i) {
        const std::string_view word = words[i].Text(0, kForbiddenWordSize);
        // Stopping here is needed as well as quick: an empty word is found in every string and
        // would refuse every name.
        if (word.empty())
            break;
        // The word counts anywhere in the name and with exact case: "bad" refuses "xbadx" but not
        // "BAD".
        if (n.find(word) != std::string::npos) {
            ShowMessage(std::string(MainText(124)) + "\n" + MainText(125) + "\n" + MainText(126),
                        0);
            return 0;
        }
    }
    return length;
}

void InterCreate::SendNameCheck(const char* name) {
    uint8_t b[kNameCheckRequestSize];
    BuildNameCheckRequest(name, b);
    SendBytes(b, sizeof b);
}

void InterCreate::SendCreate() {
    uint8_t b[kCreateRequestSize];
    // The stored name is sent, not the edit box, so text typed after the check cannot slip in
    // unchecked.
    BuildCreateRequest(acceptedName, choices, Login().loginValue10, b);
    SendBytes(b, sizeof b);
    requestPending = true;
    requestTime = Now();
    ShowMessage(MainText(1), 2);
}

void InterCreate::OnPacket(const uint8_t* packet, size_t available) {
    if (!packet || available < size_t(kPacketHeaderSize))
        return;
    // Packets for another id are ignored; the header holds 16 bits, so only the low half of ownId
    // is compared.
    if (GetU16(packet) != uint16_t(Login().ownId))
        return;
    const uint16_t opcode = GetU16(packet + 2);
    // The usable bytes are the header plus the body length it states, but no more than the caller
    // vouches for. A body of 4 gives 10, just enough for the 32-bit result at offset 6.
    const size_t have = std::min(size_t(GetU16(packet + 4)) + size_t(kPacketHeaderSize), available);
    switch (opcode) {
        case CreateOpcode::kNameCheckReply: {
            if (have < 10)
                return;
            requestPending = false;
            if (GetS32(packet + 6) != 0) {
                // What follows the result is the name, limited to its field: 25 usable bytes give
                // 15, and exactly 10 give an empty name.
                const size_t nameBytes = have > 10 ? std::min(have - 10, kCreateNameSize) : 0;
                const std::string name = FieldText(packet + 10, nameBytes);
                choices[0] = 1;
                CopyName(acceptedName, sizeof acceptedName, name);
                LogLine("Name check : %s accepted", acceptedName);
                nameEdit->ClearText();
                // From here on the name lives in the input method text, where RequestNameCheck
                // looks when the box is empty.
                SetImeText(acceptedName);
                ShowMessage(std::string("[ ") + acceptedName + " ]\n" + MainText(123) + "\n", 0);
            } else {
                LogLine("Name check : refused");
                choices[0] = 0;
                acceptedName[0] = 0;
                SetImeText("");
                nameEdit->ClearText();
                ShowMessage(Lines({124, 125, 126}), 0);
            }
            return;
        }
        case CreateOpcode::kCreateReply: {
            if (have < 10)
                return;
            requestPending = false;
            std::string text;
            switch (GetS32(packet + 6)) {
                // Success needs no message: the screen is left by the same scene state that the
                // cancel button uses.
                case 1: SetScene(SceneState::kSelectAfterCreate); return;
                case 0: text = Lines({128, 129}); break;
                case 3: text = Lines({130, 132, 133}); break;
                case 4: text = Lines({4001, 4002, 4003, 4004}); break;
                default: return;
            }
            // Passed as an argument, so a percent sign in the text is not taken for a format.
            LogLine("%s", text.c_str());
            ShowMessage(text, 0);
            return;
        }
        default: return;
    }
}

void InterCreate::BuildPreviewModel() {
    CreateScreenServices& s = CreateServices();
    if (preview)
        s.ReleasePreview();
    // Stays false until the new model stands, so after a failed build neither Update, DrawScene
    // nor the destructor turns to a preview that does not exist.
    preview = false;
    const int colour = choices[3];
    // Colour choices 1 to 6 become codes 0 to 5; anything else takes code 0.
    const uint32_t argb = colour >= 1 && colour <= 6 ? ModelColourFromCode(uint16_t(colour - 1))
                                                     : ModelColourFromCode(0);
    const int cls = choices[1] ? choices[1] : 1;
    if (!s.BuildPreview(cls, int(Login().loginValue10), argb)) {
        LogLine("Character Create Fail");
        Pregame().SystemMessageBox("Character Create Fail");
        Pregame().PostClose(false);
        return;
    }
    preview = true;
}

// A restored device is answered by the scene's release hook; when none is installed, nothing
// happens.
void InterCreate::RebuildScene() {
    if (SceneLinks().releaseInterScene)
        SceneLinks().releaseInterScene();
}
