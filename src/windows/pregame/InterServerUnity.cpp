/*
 * Lets the player pick characters from several servers and one server's warehouse, then sends a
 * single request to merge them. The constructor asks for the list and shows a waiting message.
 * OnPacket fills the servers array from the reply and opens the main window. A picked character
 * has its details fetched once, and that reply builds its preview model and fills its panel. The
 * array position 4 * server + character ties together a character's check box, its preview model
 * and the pointers held in m_SelectChar. After the confirmed request goes out, Update runs the
 * gauge and moves to the character select scene once success has been shown long enough.
 */
#include "windows/pregame/InterServerUnity.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/CDirectX.h"
#include "app/ProcControl.h"
#include "effect/MapEffects.h"
#include "framework/Log.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "net/CLSock.h"
#include "net/NetHooks.h"
#include "net/NetReader.h"
#include "platform/base/Clock.h"
#include "platform/gfx/Device.h"
#include "ui/ButtonClass.h"
#include "ui/CheckBoxes.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/TextBox.h"
#include "ui/UiDraw.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "windows/pregame/InterSelect.h"
#include "windows/pregame/LoginInfo.h"
#include "windows/pregame/PregameSystem.h"

namespace gfx = platform::gfx;

namespace {

constexpr const char* kFolder = "..\\datas\\interface\\ServerUnity\\";
constexpr const char* kData = "..\\datas\\interface\\DATA\\";
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kTitleColour = 0xFFEEA877u;
constexpr uint32_t kCharacterColour = 0xFFA75D32u;
constexpr uint32_t kWarehouseColour = 0xFF8B9017u;
constexpr uint32_t kPanelColour = 0xFF9D5F39u;

MergeScreenServices* g_services = nullptr;

std::string Path(const char* name) {
    return std::string(kFolder) + name;
}
// A name field as text, never past the field whether or not it is terminated; `keep` caps it.
std::string FieldText(const void* field, size_t size, size_t keep) {
    // strnlen stops at the field's end, so an unterminated field is read whole and no further;
    // keep then cuts the result. A 16-byte field holding 16 letters with keep 12 gives 12 letters.
    const char* p = static_cast<const char*>(field);
    return std::string(p, std::min(strnlen(p, size), keep));
}

// Cuts the text to fit and zeroes the rest, so the result is terminated and no old bytes remain
// behind it. outSize must be at least 1, since outSize - 1 would wrap round at 0.
void CopyText(char* out, size_t outSize, const std::string& in) {
    const size_t n = std::min(in.size(), outSize - 1);
    std::memcpy(out, in.data(), n);
    std::memset(out + n, 0, outSize - n);
}

// Without a game connection the packet is dropped and the caller is not told.
void SendBytes(const uint8_t* bytes, size_t n) {
    if (CLSock* c = GameConnection())
        c->SendPacket(bytes, int(n));
}

// The opcode goes in low byte first at +2. The length at +4 counts only the bytes after the
// header, so it stays 0 here.
void SendHeaderOnly(uint16_t opcode) {
    uint8_t b[kPacketHeaderSize] = {0, 0, uint8_t(opcode), uint8_t(opcode >> 8), 0, 0};
    SendBytes(b, sizeof b);
}

// A 32-bit millisecond count that wraps after about 49.7 days, so times are compared by their
// difference and not by which is larger.
uint32_t Now() {
    return platform::base::GetTickCount();
}

}  // namespace

MergeScreenServices& MergeServices() {
    return g_services ? *g_services : DefaultMergeServices();
}

// Null brings back the default services. The pointer is kept and not owned, and the screen's
// destructor still calls it to release previews, so it must outlive the screen that built them.
void SetMergeScreenServices(MergeScreenServices* services) {
    g_services = services;
}

// The distance is chosen by width first, then by whether the ratio is above 1.5, and at 1280 also
// by height. 1280x720 has ratio 1.78 and gives -34.5, while 1280x1024 has 1.25 and gives -52.
// Unlisted widths get -52, and a height of zero counts as not wide, which avoids the division.
float MergeCameraDistance(int width, int height) {
    const bool wide = height > 0 && float(width) / float(height) > 1.5f;
    switch (width) {
        case 800: return -52.0f;
        case 960: return wide ? -42.0f : -52.0f;
        case 1024: return wide ? -42.5f : -52.0f;
        case 1088: return wide ? -34.0f : -52.0f;
        case 1152: return wide ? -42.0f : -52.0f;
        case 1280:
            if (!wide)
                return -52.0f;
            return height == 720 ? -34.5f : height == 768 ? -39.5f : -42.5f;
        case 1360: return wide ? -43.0f : -42.0f;
        case 1600: return wide ? -36.0f : -52.0f;
        case 1680: return wide ? -45.0f : -43.0f;
        case 1920: return -42.0f;
        default: return -52.0f;
    }
}

// Layout: opcode at +2, body length at +4, server id at +6, name at +10. A null name is sent as an
// empty one.
void BuildMergeDetailsRequest(int32_t serverId, const char* name,
                              uint8_t out[kMergeDetailsRequestSize]) {
    std::memset(out, 0, kMergeDetailsRequestSize);
    out[2] = uint8_t(MergeOpcode::kDetailsRequest);
    out[3] = uint8_t(MergeOpcode::kDetailsRequest >> 8);
    // Only the low byte of the length is written, so the body must stay within 255 bytes.
    out[4] = uint8_t(kMergeDetailsRequestSize - kPacketHeaderSize);
    PutU32(out + 6, serverId);
    // The name is cut one byte short of its field, so the zero from the memset above still ends
    // it.
    const std::string n = FieldText(name ? name : "", kMergeNameSize, kMergeNameSize - 1);
    std::memcpy(out + 10, n.data(), n.size());
}

// ---- construction ---------------------------------------------------------------------------

InterServerUnity::InterServerUnity() {
    // A merge screen reached from the world leaves no decoration of the last map behind.
    ClearMapEffects();
    classId = 14;
    layer = 6;
    SendHeaderOnly(MergeOpcode::kListRequest);
    MergeScreenServices& s = MergeServices();
    s.SetResolution(1);
    screenModeIndex = s.ResolutionIndex();

    mainWindow = new InterWindow(0, 0, Path("Back.bmp").c_str(), this, false);
    mainWindow->SetDragBar(false);
    mainWindow->ShowCloseButton(false);
    mainWindow->SetBackFill(false);
    mainWindow->SetEscClose(false);
    mainWindow->visible = 1;
    // Builds a button whose clickable area is the size of its picture file, adds it to the frame
    // and registers it for left clicks. It relies on the file size being readable, because w and h
    // stay 0 otherwise unless the shell sets them.
    auto button = [&](InterWindow* frame, int bx, int by, int id, const std::string& path) {
        int w = 0, h = 0;
        UiShell().ImageFileSize(path.c_str(), &w, &h);
        auto* b = new ButtonClass(bx, by, bx + w, by + h, this, id, path.c_str());
        frame->AddControl(b);
        b->frame = frame;  // reacts only while its frame is shown
        UiShell().AddKeyHandler(UiInputCode::kMouseLeft, b);
        return b;
    };
    // Same steps as the button helper, but a check box takes its width and height directly instead
    // of a right and bottom edge, and it always belongs to the main window.
    auto box = [&](int bx, int by, int id, int group, const char* picture) {
        int w = 0, h = 0;
        const std::string path = Path(picture);
        UiShell().ImageFileSize(path.c_str(), &w, &h);
        auto* b = new CheckBoxClass(bx, by, w, h, this, id, group, path.c_str(), 0);
        mainWindow->AddControl(b);
        b->frame = mainWindow;
        UiShell().AddKeyHandler(UiInputCode::kMouseLeft, b);
        return b;
    };
    auto text = [&](int tx, int ty, int w, int h, uint32_t colour) {
        auto* t = new TextBox(tx, ty, 0, w, h, this);
        t->SetColor(colour);
        t->SetShadowColor(0);
        mainWindow->AddControl(t);
        return t;
    };
    completeButton = button(mainWindow, 636, 696, MergeId::kComplete, Path("Complet.bmp"));
    cancelButton = button(mainWindow, 228, 696, MergeId::kCancel, Path("Cancel.bmp"));
    // Both buttons stay hidden until the list reply arrives, as there is nothing to choose from
    // before that.
    completeButton->SetShow(false);
    cancelButton->SetShow(false);
    titleText = text(362, 17, 300, 12, kTitleColour);
    titleText->SetText((std::string(Login().serverName) + " " + MainText(2401)).c_str());
    const int cx[4] = {92, 321, 92, 321}, cy[4] = {183, 183, 213, 213};
    const int tx[4] = {103, 332, 103, 332}, ty[4] = {190, 190, 220, 220};
    // Each server takes a block of two by two characters, 74 pixels below the one before. Server
    // 2, character 3 lands at x 321, y 213 + 148 = 361, with id kFirstCharacter + 11, which
    // OnButton splits back into 2 and 3. Warehouses fill two columns: server 3 sits at x 321, y
    // 569 + 28 = 597.
    for (int s = 0; s < kMergeServers; ++s) {
        for (int j = 0; j < kMergeCharacters; ++j) {
            characterBoxes[s][j] = box(cx[j], cy[j] + 74 * s, MergeId::kFirstCharacter + 4 * s + j,
                                       s, "CheckCharicter.bmp");
            characterTexts[s][j] = text(tx[j], ty[j] + 74 * s, 300, 12, kCharacterColour);
        }
        serverTexts[s] = text(29, 205 + 74 * s, 59, 12, kCharacterColour);
        const int wx = s % 2 == 0 ? 92 : 321, wy = 569 + 28 * (s / 2);
        warehouseBoxes[s] = box(wx, wy, MergeId::kFirstWarehouse + s, 10, "CheckWareHouse.bmp");
        warehouseTexts[s] = text(wx + 8, wy + 7, 211, 12, kWarehouseColour);
    }
    // Links are one way per call, so each ordered pair is added to connect every warehouse box
    // with all the others.
    for (int a = 0; a < kMergeServers; ++a)
        for (int b = 0; b < kMergeServers; ++b)
            if (a != b)
                warehouseBoxes[a]->AddLinked(warehouseBoxes[b]);
    warehouseChosenBox = box(800, 546, MergeId::kWarehouseChosen, 12, "CheckWareHouseSelect.bmp");
    // Display only: OnWarehouse sets its check from the row that was clicked.
    warehouseChosenBox->SetEnable(false);
    warehouseChosenText = new InterSTATIC(802, 566, 0, 182, 88, this, true, 0);
    warehouseChosenText->SetText(MainText(2396), false);
    mainWindow->AddControl(warehouseChosenText);
    for (int k = 0; k < kMergeChosen; ++k) {
        // These boxes share one id, so a click does not say which one it was. ChoosePreview finds
        // out by reading their checks.
        previewBoxes[k] = box(572, 239 + 103 * k, MergeId::kPreview, 11, "CheckAni.bmp");
        for (int m = 0; m < 4; ++m)
            previewTexts[k][m] = text(584, 244 + 103 * k + 20 * m, 300, 12, kWhite);
    }
    for (int a = 0; a < kMergeChosen; ++a)
        for (int b = 0; b < kMergeChosen; ++b)
            if (a != b)
                previewBoxes[a]->AddLinked(previewBoxes[b]);

    // The message window, centred by the size of the plain box.
    int w = 0, h = 0;
    UiShell().ImageFileSize((std::string(kData) + "msg_box_none.bmp").c_str(), &w, &h);
    const int sw = UiShell().ScreenWidth(), sh = UiShell().ScreenHeight();
    messageWindow = new InterWindow((sw - w) / 2, (sh - h) / 2,
                                    (std::string(kData) + "msg_box_brown.bmp").c_str(), this, false);
    messageWindow->SetDragBar(false);
    messageWindow->ShowCloseButton(false);
    messageWindow->SetBackFill(false);
    messageWindow->SetEscClose(false);
    messageText = new InterSTATIC(5, 50, 0, 287, 114, this, true, 0);
    messageWindow->AddControl(messageText);
    okButton = button(messageWindow, 94, 167, MergeId::kOk, std::string(kData) + "npc_collate_btn.bmp");
    noButton = button(messageWindow, 157, 167, MergeId::kNo,
                      std::string(kData) + "npc_enchant_btn_cancel.bmp");
    // This has to follow the creation of both windows, the message text and the OK and No buttons,
    // since ShowMessage uses each of them. With neither button shown, the player waits here until
    // the list reply closes the message.
    ShowMessage(std::string(MainText(1)) + "^" + MainText(805), false, false);

    characterPicture = UiShell().LoadInterfaceTexture(Path("Back_Char.bmp").c_str(), false);
    loadingBack = UiShell().LoadInterfaceTexture(Path("LoadingBack.bmp").c_str(), false);
    loadingGauge = UiShell().LoadInterfaceTexture(Path("LoadingGage.bmp").c_str(), false);
    // What the login scene left behind goes with the scene.
    if (SceneLinks().releaseInterScene)
        SceneLinks().releaseInterScene();
}

InterServerUnity::~InterServerUnity() {
    // Another object may have become the scene object since, and its registration must stay.
    if (SceneControl().sceneObject == this)
        SceneControl().sceneObject = nullptr;
    DeleteOwnedObjects();
    for (rozu::cTexture* t : {characterPicture, loadingBack, loadingGauge})
        if (t)
            UiShell().UnloadTexture(t);
    MergeScreenServices& s = MergeServices();
    // Only characters whose model was built hold a preview, and it is released under the same 4 *
    // sv + j key it was built with.
    for (int sv = 0; sv < kMergeServers; ++sv)
        for (int j = 0; j < kMergeCharacters; ++j)
            if (servers[sv].characters[j].model)
                s.ReleasePreview(4 * sv + j);
    if (s.ResolutionIndex() != screenModeIndex)
        s.SetResolution(screenModeIndex);
}

// Both are plain assignments, so Update may repeat the call on every tick after success without
// changing the outcome.
void InterServerUnity::SetScene(int state) {
    SceneControl().sceneObject = this;
    SceneControl().sceneState = state;
}

// Turns off input to the main window while the message is up. Whoever hides the message to go back
// to choosing must turn that input on again, as the list reply and the OK and No handlers do.
void InterServerUnity::ShowMessage(const std::string& text, bool ok, bool no) {
    messageText->SetText(text.c_str(), false);
    okButton->SetShow(ok);
    noButton->SetShow(no);
    messageWindow->visible = 1;
    messageWindow->SetInputEnable(true);
    mainWindow->SetInputEnable(false);
    if (WindowManager* wm = TheWindowManager())
        wm->BringToFront(messageWindow);
}

// Finds the character by address, not by name, so it must be given a pointer into the servers
// array. The third character of the second server gives 4 * 1 + 2 = 6; null or a foreign pointer
// gives -1.
int InterServerUnity::KeyOf(const MergeCharacter* c) const {
    for (int s = 0; s < kMergeServers; ++s)
        for (int j = 0; j < kMergeCharacters; ++j)
            if (&servers[s].characters[j] == c)
                return 4 * s + j;
    return -1;
}

// ---- messages -------------------------------------------------------------------------------

intptr_t InterServerUnity::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case UiMessageKind::kDraw: Draw(); break;
        case UiMessageKind::kUpdate: Update(); break;
        case ObjectMessageKind::kDumpOrDestroy:
            // An extra of 255 leaves the object alive. After the delete no member may be touched,
            // and the path to the return below uses none.
            if (extra != 255)
                delete this;
            break;
        case ObjectMessageKind::kServerPacket:
            if (param)
                OnPacket(reinterpret_cast<const uint8_t*>(param), kMaxFrameLength);
            break;
        case UiMessageKind::kClick: OnButton(int(param)); break;
        default: break;
    }
    return 1;
}

void InterServerUnity::OnPacket(const uint8_t* packet, size_t available) {
    if (!packet || available < size_t(kPacketHeaderSize))
        return;
    const uint16_t opcode = GetU16(packet + 2);
    // The usable size is the stated body length plus the header, cut to what is available. A body
    // length of 2 gives 8 bytes, just enough for the merge reply below. Each case tests its reads
    // against this value.
    const size_t have = std::min(size_t(GetU16(packet + 4)) + size_t(kPacketHeaderSize), available);
    switch (opcode) {
        case MergeOpcode::kList: {
            // Each record names one character together with its server, so a server appears once
            // per character. A record that is cut off ends the loop, while an id of -1 only skips
            // that record.
            for (int r = 0; r < kMergeListRecords; ++r) {
                const size_t at = kPacketHeaderSize + size_t(r) * kMergeListRecordSize;
                if (at + kMergeListRecordSize > have)
                    break;
                const uint8_t* rec = packet + at;
                const int32_t id = GetS32(rec);
                if (id == -1)
                    continue;
                MergeServer* server = nullptr;
                // A server met earlier is reused. A new one takes the next free row, and its index
                // then fixes its place on screen, its box ids and its preview keys, so rows must
                // not be reordered afterwards.
                for (int s = 0; s < serverCount && !server; ++s)
                    if (servers[s].id == id)
                        server = &servers[s];
                if (!server) {
                    if (serverCount >= kMergeServers)
                        continue;
                    server = &servers[serverCount++];
                    *server = MergeServer{};
                }
                server->id = id;
                CopyText(server->name, sizeof server->name,
                         FieldText(rec + 4, kMergeServerNameSize, kMergeServerNameSize));
                // An empty name still leaves the server registered, just without a character from
                // this record.
                const std::string name = FieldText(rec + 24, 16, kMergeNameSize - 1);
                if (name.empty())
                    continue;
                // The character takes the first free place. When all places of the server are in
                // use, the loop ends without storing it.
                for (MergeCharacter& c : server->characters) {
                    if (c.present)
                        continue;
                    c.present = true;
                    CopyText(c.name, sizeof c.name, name);
                    c.level = GetU16(rec + 40);
                    c.second = GetU16(rec + 42);
                    break;
                }
            }
            LogLine("merge list : %d servers", serverCount);
            messageText->SetText(MainText(2398), false);
            messageWindow->visible = 0;
            mainWindow->SetInputEnable(true);
            completeButton->SetShow(true);
            cancelButton->SetShow(true);
            RefreshRows();
            return;
        }
        case MergeOpcode::kDetails: {
            // The reply must be whole, because the copies below use fixed offsets. They lie one
            // byte lower than in the character select reply, which has a slot byte in front of the
            // summary.
            if (have < kMergeDetailsSize)
                return;
            CharacterSummary summary;
            std::memcpy(summary.bytes, packet + 6, kCharacterSummarySize);
            const std::string name = summary.Name();
            // The owner is looked up among all listed characters and not just the chosen ones, so
            // details that arrive after a character was unpicked are still kept for the next pick.
            for (int s = 0; s < kMergeServers; ++s) {
                for (int j = 0; j < kMergeCharacters; ++j) {
                    MergeCharacter& c = servers[s].characters[j];
                    if (!c.present || name != c.name)
                        continue;
                    c.summary = summary;
                    std::memcpy(c.record, packet + 134, kPanelRecordSize);
                    std::memcpy(c.equipment, packet + 190, kEquipmentBlockSize);
                    // Item ids 0 to 13, leaving out 12, are put through the list rule in place, so
                    // the preview below is built from the adjusted ids.
                    for (int k = 0; k <= 13; ++k)
                        if (k != 12)
                            SetEquipmentItemId(c.equipment, k,
                                               NormaliseListItemId(EquipmentItemId(c.equipment, k)));
                    MergeScreenServices& sv = MergeServices();
                    // The old model has to go first, since the new one is built under the same
                    // key.
                    if (c.model)
                        sv.ReleasePreview(4 * s + j);
                    c.model = sv.BuildPreview(4 * s + j, c.summary, c.equipment);
                    // Set even when no model could be built: the character then has its panel text
                    // and can be merged, while Update and Draw skip the missing model.
                    c.detailsReceived = true;
                    // Both need detailsReceived to be set already. ChoosePreview passes over a
                    // character whose details are pending, so this call is what puts a freshly
                    // picked one on show.
                    RefreshPanel();
                    ChoosePreview();
                    return;
                }
            }
            return;
        }
        case MergeOpcode::kMergeReply:
            if (have < 8)
                return;
            // On success the gauge jumps to full and the time is noted; Update changes the scene
            // after the wait. Any other result marks the merge as failed, which changes what OK
            // does.
            if (GetU16(packet + 6) == 1) {
                succeeded = true;
                gaugeWidth = kMergeGaugeFull;
                successTime = Now();
            } else {
                failed = true;
                ShowMessage(MainText(2415), true, false);
            }
            return;
        case MergeOpcode::kLeaveReply:
            if (have >= 7 && packet[6] == 1)
                SetScene(SceneState::kLogin);
            return;
        default: return;
    }
}

// Returns the position given to the new choice, -1 when it cannot be chosen, or -2 when it is
// chosen already. The -2 test comes first so that a character can still be unpicked when the
// choice is full.
int InterServerUnity::SelectCharacter(int s, int j) {
    MergeServer& server = servers[s];
    MergeCharacter& c = server.characters[j];
    for (int i = 0; i < selectCount; ++i)
        if (m_SelectChar[i].pServer->id == server.id &&
            std::strcmp(m_SelectChar[i].pChar->name, c.name) == 0)
            return -2;
    if (selectCount >= kMergeChosen || server.id == -1 || !c.present)
        return -1;
    // Stores pointers into the servers array, so its entries must stay in place while a choice
    // refers to them.
    m_SelectChar[selectCount] = {&server, &c};
    return selectCount++;
}

void InterServerUnity::OnButton(int id) {
    if (id >= MergeId::kFirstCharacter && id < MergeId::kFirstCharacter + 20) {
        const int s = (id - MergeId::kFirstCharacter) / 4, j = (id - MergeId::kFirstCharacter) % 4;
        const int r = SelectCharacter(s, j);
        if (r == -1) {
            characterBoxes[s][j]->SetCheck(false);
        } else if (r == -2) {
            characterBoxes[s][j]->SetCheck(false);
            MergeCharacter* c = &servers[s].characters[j];
            int at = -1;
            for (int i = 0; i < selectCount; ++i)
                if (m_SelectChar[i].pChar == c)
                    at = i;
            // Closes the gap so that positions 0 to selectCount - 1 stay in use. Removing the
            // second of A, B, C, D leaves A, C, D and clears the fourth entry. RefreshPanel and
            // SendSuccessReq rely on there being no gap.
            if (at >= 0) {
                for (int i = at; i + 1 < selectCount; ++i)
                    m_SelectChar[i] = m_SelectChar[i + 1];
                m_SelectChar[--selectCount] = Chosen{};
                previewBoxes[at]->SetCheck(false);
            }
            ChoosePreview();
        } else {
            MergeCharacter& c = servers[s].characters[j];
            characterBoxes[s][j]->SetCheck(true);
            // Asked for once per character; picking it again later uses the details already held.
            if (!c.detailsRequested) {
                uint8_t b[kMergeDetailsRequestSize];
                BuildMergeDetailsRequest(servers[s].id, c.name, b);
                SendBytes(b, sizeof b);
                c.detailsRequested = true;
            }
            // Moves the preview check to the new choice. Until its details arrive, ChoosePreview
            // leaves the earlier preview on show.
            for (CheckBoxClass* p : previewBoxes)
                p->SetCheck(false);
            previewBoxes[r]->SetCheck(true);
            ChoosePreview();
        }
        RefreshRows();
        RefreshPanel();
        return;
    }
    if (id >= MergeId::kFirstWarehouse && id < MergeId::kFirstWarehouse + kMergeServers) {
        OnWarehouse(id - MergeId::kFirstWarehouse);
        return;
    }
    switch (id) {
        case MergeId::kPreview:
            ChoosePreview();
            RefreshPanel();
            return;
        case MergeId::kComplete: {
            if (sending)
                return;
            const int r = CheckChoice();
            // A valid choice asks for confirmation with OK and No. A refused one shows OK alone
            // and sets errorShown, so that the next OK only closes the message.
            if (r == 0) {
                ShowMessage(MainText(2398), true, true);
            } else {
                ShowMessage(MainText(r == -1 ? 2417 : 2400), true, false);
                errorShown = true;
            }
            return;
        }
        case MergeId::kOk:
            // OK has three meanings, and the order of the tests decides between them. failed must
            // come before sending, because sending stays true after a failed merge and would
            // otherwise swallow the click that closes the screen.
            if (failed) {
                PostObjectMessage(this, 10, 0, 0);
                LogLine("서버통합");
                Pregame().PostClose(false);
                return;
            }
            if (errorShown) {
                errorShown = false;
                messageWindow->visible = 0;
                mainWindow->SetInputEnable(true);
                return;
            }
            if (sending)
                return;
            // From here on Draw shows the loading picture instead of the hidden main window, and
            // Update fills the gauge. The flag also blocks a second request.
            sending = true;
            succeeded = false;
            gaugeWidth = 0;
            mainWindow->visible = 0;
            messageWindow->visible = 0;
            messageWindow->SetInputEnable(false);
            SendSuccessReq();
            return;
        case MergeId::kNo:
            messageWindow->visible = 0;
            mainWindow->SetInputEnable(true);
            return;
        case MergeId::kCancel:
            // The leave request goes out once, however often the button is clicked. The scene
            // changes only when the reply agrees.
            if (!cancelSent) {
                cancelSent = true;
                SendHeaderOnly(MergeOpcode::kLeave);
            }
            return;
        default: return;
    }
}

void InterServerUnity::OnWarehouse(int row) {
    // A row with no server behind it is unchecked again and leaves no warehouse chosen.
    if (servers[row].id == -1 || row >= serverCount) {
        warehouseBoxes[row]->SetCheck(false);
        warehouseServer = nullptr;
    } else {
        warehouseServer = &servers[row];
    }
    if (warehouseBoxes[row]->GetCheck() && warehouseServer) {
        warehouseChosenBox->SetCheck(true);
        warehouseChosenText->SetText(
            (std::string("[") + MainText(2481) + "]^^" + warehouseServer->name).c_str(), false);
        warehouseChosenText->SetTextColorValue(kWhite);
    } else {
        warehouseChosenBox->SetCheck(false);
        warehouseChosenText->SetText(MainText(2396), false);
        warehouseChosenText->SetTextColorValue(kWarehouseColour);
    }
    RefreshRows();
}

// Returns 0 when the request may be sent, -1 when no chosen character has its details, and -3 when
// no warehouse is set. One character with details is enough to pass the first test. OnButton picks
// the message by these codes.
int InterServerUnity::CheckChoice() const {
    bool any = false;
    for (int i = 0; i < selectCount; ++i)
        any = any || (m_SelectChar[i].pChar && m_SelectChar[i].pChar->detailsReceived);
    if (!any)
        return -1;
    if (!warehouseServer || warehouseServer->id == -1)
        return -3;
    return 0;
}

void InterServerUnity::SendSuccessReq() {
    uint8_t b[kMergeRequestSize] = {};
    b[2] = uint8_t(MergeOpcode::kMergeRequest);
    b[3] = uint8_t(MergeOpcode::kMergeRequest >> 8);
    b[4] = uint8_t(kMergeRequestSize - kPacketHeaderSize);
    // Four entries of 24 bytes start at +6, +30, +54 and +78, and end at +102, where the
    // warehouse's server id goes. An entry holds the server id, its position at +4 and the name at
    // +6. Unused ones carry -1 as the id.
    for (int i = 0; i < kMergeChosen; ++i) {
        uint8_t* e = b + 6 + 24 * i;
        if (i >= selectCount) {
            PutU32(e, -1);
            continue;
        }
        const Chosen& c = m_SelectChar[i];
        // A broken entry closes the pregame and sends nothing, so no half-filled request reaches
        // the server.
        if (!c.pChar || !c.pServer) {
            LogLine("SendSuccessReq() m_SelectChar[i].pChar == NULL || m_SelectChar[i].pServer "
                    "== NULL");
            Pregame().PostClose(true);
            return;
        }
        PutU32(e, c.pServer->id);
        e[4] = uint8_t(i);
        std::memcpy(e + 6, c.pChar->name, strnlen(c.pChar->name, kMergeNameSize - 1));
    }
    PutU32(b + 102, warehouseServer ? warehouseServer->id : -1);
    SendBytes(b, sizeof b);
}

// Redraws the left side from the servers array and the checks, so it must run after either
// changes. A warehouse row is shown only when its server has at least one character.
void InterServerUnity::RefreshRows() {
    for (int s = 0; s < kMergeServers; ++s) {
        const MergeServer& server = servers[s];
        const bool exists = s < serverCount && server.id != -1;
        serverTexts[s]->SetText(exists ? server.name : "");
        bool anyPresent = false;
        for (int j = 0; j < kMergeCharacters; ++j) {
            const MergeCharacter& c = server.characters[j];
            CheckBoxClass* box = characterBoxes[s][j];
            TextBox* t = characterTexts[s][j];
            if (exists && c.present) {
                anyPresent = true;
                box->visible = 1;
                char line[64];
                std::snprintf(line, sizeof line, "%s(Lv.%d)", c.name, int(c.level));
                t->SetText(line);
                t->SetColor(box->GetCheck() ? kWhite : kCharacterColour);
            } else {
                box->visible = 0;
                t->SetText("");
            }
        }
        warehouseBoxes[s]->visible = anyPresent ? 1 : 0;
        warehouseTexts[s]->SetText(anyPresent ? server.name : "");
        warehouseTexts[s]->SetColor(warehouseBoxes[s]->GetCheck() ? kWhite : kWarehouseColour);
    }
}

void InterServerUnity::RefreshPanel() {
    for (int k = 0; k < kMergeChosen; ++k) {
        const Chosen* c = k < selectCount ? &m_SelectChar[k] : nullptr;
        const bool shown = c && c->pChar && c->pChar->present && c->pChar->detailsRequested &&
                           c->pChar->detailsReceived;
        if (!shown) {
            previewBoxes[k]->visible = 0;
            // A chosen character that still waits for details is hidden but keeps its check,
            // because ChoosePreview needs it to find the character when the reply comes.
            if (k >= selectCount)
                previewBoxes[k]->SetCheck(false);
            for (TextBox* t : previewTexts[k])
                t->SetText("");
            continue;
        }
        previewBoxes[k]->visible = 1;
        const MergeCharacter& ch = *c->pChar;
        int cls = ch.summary.WeaponClass();
        // Classes 6, 7 and 8 become 11, 12 and 13 before the title lookup, and other values pass
        // unchanged. Only the low byte of second is handed on.
        if (cls >= 6 && cls <= 8)
            cls += 5;
        const std::string lines[4] = {
            c->pServer->name, std::string(MainText(2482)) + " : " + ch.name,
            std::string(MainText(355)) + " : " + std::to_string(ch.level),
            std::string(MainText(356)) + " : " +
                MergeServices().ClassTitle(ch.summary.Side(), cls, ch.second & 0xFF)};
        for (int m = 0; m < 4; ++m) {
            previewTexts[k][m]->SetText(lines[m].c_str());
            previewTexts[k][m]->SetColor(previewBoxes[k]->GetCheck() ? kWhite : kPanelColour);
        }
    }
}

void InterServerUnity::ChoosePreview() {
    for (int k = 0; k < selectCount; ++k) {
        if (!previewBoxes[k]->GetCheck())
            continue;
        MergeCharacter* c = m_SelectChar[k].pChar;
        // chosenTime is set only when the character changes, so clicking the same preview again
        // does not restart its delay.
        if (c && c->present && c->detailsRequested && c->detailsReceived &&
            previewCharacter != c) {
            previewCharacter = c;
            c->chosenTime = Now();
        }
        return;
    }
    // Reached only when no chosen position is checked; Draw then shows no model.
    previewCharacter = nullptr;
}

void InterServerUnity::Update() {
    // Draw shows the model at once, but its animation is held until the delay has passed since it
    // was chosen.
    if (previewCharacter && previewCharacter->detailsReceived && previewCharacter->model &&
        Now() - previewCharacter->chosenTime >= kMergePreviewDelayMs)
        MergeServices().AdvancePreview(KeyOf(previewCharacter));
    // The gauge moves by a fixed step per update and does not measure real progress. It may reach
    // its limit before the reply, and the scene still waits for succeeded.
    if (sending)
        gaugeWidth = std::min(gaugeWidth + kMergeGaugeStep, kMergeGaugeFull);
    if (succeeded && Now() - successTime >= kMergeSuccessWaitMs)
        SetScene(SceneState::kSelect);
}

void InterServerUnity::Draw() {
    if (mainWindow->visible && characterPicture)
        DrawTexture(799, 240, 0, 0, characterPicture, 255);
    if (sending) {
        if (loadingBack)
            DrawTexture(0, 0, 0, 0, loadingBack, 255);
        if (loadingGauge)
            DrawTextureRegion(152, 722, 0, 0, int(gaugeWidth), 18, loadingGauge, 255);
    }
    if (!mainWindow->visible || !previewCharacter || !previewCharacter->model)
        return;
    CDirectX* app = DirectX();
    // The application's size is used when it is set, otherwise the shell's. Width and height are
    // decided separately.
    const int width = app && app->ScreenWidth() ? app->ScreenWidth() : UiShell().ScreenWidth();
    const int height = app && app->ScreenHeight() ? app->ScreenHeight() : UiShell().ScreenHeight();
    // The camera stands 10 units from the table value: 1280x720 gives -34.5 + 10 = -24.5. The
    // field of view below is 45 degrees in radians, and a height of zero falls back to a ratio of
    // 1.
    const float z = MergeCameraDistance(width, height) + 10.0f;
    const gfx::D3DXVECTOR3 eye(0, 7.5f, z), at(-17.3f, 5.0f, 0.575f), up(0, 1, 0);
    gfx::D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    gfx::D3DXMatrixPerspectiveFovLH(&projection, 0.7853982f,
                                    height > 0 ? float(width) / float(height) : 1.0f, 1.0f,
                                    10000.0f);
    // The matrices are also stored in the application object, so code that reads them there sees
    // the same camera as the device.
    if (app) {
        app->viewMatrix = view;
        app->projectionMatrix = projection;
    }
    if (gfx::IDirect3DDevice9* device = app ? app->Device() : nullptr) {
        // The device takes a different matrix type, so the values are copied across byte for byte;
        // both hold sixteen floats.
        gfx::D3DMATRIX m;
        std::memcpy(&m, &view, sizeof m);
        device->SetTransform(gfx::D3DTS_VIEW, &m);
        std::memcpy(&m, &projection, sizeof m);
        device->SetTransform(gfx::D3DTS_PROJECTION, &m);
        // Both sides of each triangle are drawn from here on. The state is not put back in this
        // method, so later drawing has to set the culling it needs.
        device->SetRenderState(gfx::D3DRS_CULLMODE, gfx::D3DCULL_NONE);
    }
    MergeServices().DrawPreview(KeyOf(previewCharacter));
}
