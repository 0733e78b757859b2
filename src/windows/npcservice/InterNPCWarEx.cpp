/*
 * Runs the force war's screen elements from server packets and player input. OnPacket turns the
 * bytes into a ForceWarMessage or WarMemberRecord; OnWarMessage and the member handlers then
 * change the stage, scores and lists, and show or hide windows through ShowPart. Drawing works
 * from that stored state: hudPhase picks what DrawGauges paints, while bannerOn and cutInKind turn
 * on the result banner and the cut-in. Clicks go through Button to SendWarRequest, which repeats
 * the warType and warKey taken from the latest prompt or entry message, so such a message has to
 * come before any answer.
 */
#include "windows/npcservice/InterNPCWarEx.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "app/SceneLoading.h"
#include "framework/Log.h"
#include "framework/LogMgr.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "net/PacketDispatcher.h"
#include "net/PacketFields.h"
#include "platform/base/Clock.h"
#include "ui/ButtonClass.h"
#include "ui/InterStatic.h"
#include "ui/InterTimer.h"
#include "ui/InterWindow.h"
#include "ui/ScoreBox.h"
#include "ui/TextBox.h"
#include "ui/UiDraw.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "ui/controls/Board.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/ManagerMessages.h"
#include "windows/manager/ManagerCalls.h"
#include "windows/npcservice/CBloodBattle.h"
#include "windows/npcservice/InterNPCWarTwo.h"
#include "windows/npcservice/InterWar.h"
#include "windows/npcservice/NpcServiceWindows.h"
#include "framework/LinkTables.h"

namespace {

using packet_fields::S16;
using packet_fields::U16;
using packet_fields::U32;

constexpr const char* kDir = "..\\datas\\interface\\DATA\\";
constexpr const char* kPromptImage = "..\\datas\\interface\\DATA\\group_war_choise_list_box.bmp";
constexpr const char* kPromptType2Image =
    "..\\datas\\interface\\DATA\\force_war_2nd_join_box.bmp";
constexpr const char* kYesImage = "..\\datas\\interface\\DATA\\group_war_choise_ok_box.bmp";
constexpr const char* kNoImage = "..\\datas\\interface\\DATA\\group_war_choise_no_box.bmp";
constexpr const char* kRevivalImage = "..\\datas\\interface\\DATA\\group_war_revival_button.bmp";
constexpr const char* kFrontImage =
    "..\\datas\\interface\\DATA\\group_war_revival_button_confrontation.bmp";
constexpr const char* kBaseImage = "..\\datas\\interface\\DATA\\group_war_revival_button_base.bmp";
constexpr const char* kGaugeImages[3] = {"..\\datas\\interface\\DATA\\group_war_jung_gage.bmp",
                                         "..\\datas\\interface\\DATA\\group_war_sa_gage.bmp",
                                         "..\\datas\\interface\\DATA\\group_war_user_gage_box.bmp"};
constexpr const char* kBoardImage = "..\\datas\\interface\\DATA\\group_war_point_condition.bmp";
// In this and the following two-picture arrays, index 0 serves warType 1 and index 1 serves
// warType 2, so code reaches them with warType - 1 after checking the range.
constexpr const char* kEntryFrameImages[2] = {
    "..\\datas\\interface\\DATA\\group_war_add_admission_button.bmp",
    "..\\datas\\interface\\DATA\\force_war_2nd_Join_Battle_Btn_Normal.bmp"};
constexpr const char* kEntryButtonImages[2] = {
    "..\\datas\\interface\\DATA\\group_war_add_admission_button_click.bmp",
    "..\\datas\\interface\\DATA\\force_war_2nd_Join_Battle_Btn_Click.bmp"};
constexpr const char* kEntryDisabledImages[2] = {
    "..\\datas\\interface\\DATA\\group_war_add_admission_fail_button.bmp",
    "..\\datas\\interface\\DATA\\force_war_2nd_Join_Battle_Btn_Gray.bmp"};
constexpr const char* kLeaveImages[2] = {
    "..\\datas\\interface\\DATA\\group_war_escape_button.bmp",
    "..\\datas\\interface\\DATA\\force_war_2nd_Move_Village_Btn.bmp"};
constexpr const char* kStateMapImage =
    "..\\datas\\interface\\DATA\\force_war_2nd_WarStateMap_Interface_normal.bmp";
constexpr const char* kAutoTargetImage = "..\\datas\\interface\\DATA\\auto_target_box.bmp";
constexpr const char* kAutoTargetButtons[3] = {"..\\datas\\interface\\DATA\\auto_target_1.bmp",
                                               "..\\datas\\interface\\DATA\\auto_target_2.bmp",
                                               "..\\datas\\interface\\DATA\\auto_target_3.bmp"};
// Widths for the seven columns in the order FillBoards writes them: rank, name, then five numbers.
// They add up to 305, just inside the 307 given to each board, so widening one column means
// narrowing another.
constexpr int kPointColumns[7] = {35, 105, 30, 30, 35, 35, 35};
constexpr int kKeyClass = 120;
constexpr int kCapsLock = 0x3A;
constexpr uint32_t kNoticeLimits[3] = {10000, 5000, 5000};

using namespace packet_fields;

using linktables::Run;

// Prefers the link set on ForceWarWindow and falls back to the loading scene's source. With
// neither present the result is 0, which Button treats as a server where joining is refused.
int ServerKindNow() {
    if (ForceWarWindow().serverKind)
        return ForceWarWindow().serverKind();
    const LoadingServerKindSource source = GetLoadingServerKindSource();
    return source ? source() : 0;
}

// Creates a frame, registers it for keys and leaves it hidden until ShowPart opens it. The result
// can be null, so callers test it before adding children.
InterWindow* Feature(INTERBASE* owner, int x, int y, const char* image) {
    InterWindow* w = CreateFrameWindow(owner, static_cast<float>(x), static_cast<float>(y), image,
                                       0, 0, 0, 0);
    if (w) {
        AddFrameKeyHandler(kKeyClass, w);
        w->visible = 0;
    }
    return w;
}

}  // namespace

// The table is built on the first call, so it can be used during start-up whatever order the
// source files initialise in. It is returned by reference, so a link set by one caller is seen by
// all others.
ForceWarLinks& ForceWarWindow() {
    static ForceWarLinks links;
    return links;
}

// Reads up to body byte 31 without a length check; OnPacket compares the size with
// kForceWarMessageSize first. What a to f mean depends on sub and b: with sub 1 and b 3, e and f
// are the scores, while with sub 9 and b 13 the scores are c and d.
ForceWarMessage ForceWarMessage::Read(const uint8_t* b) {
    ForceWarMessage m;
    m.sub = U16(b, 0);
    m.warType = U16(b, 2);
    m.warKey = U16(b, 4);
    m.zero = U16(b, 6);
    m.a = U32(b, 8);
    m.b = U32(b, 12);
    m.c = U32(b, 16);
    m.d = U32(b, 20);
    m.e = U32(b, 24);
    m.f = U32(b, 28);
    return m;
}

// Reads bytes 0 to 31 of one record, skipping byte 23. The caller must make sure that a whole
// record is there.
WarMemberRecord WarMemberRecord::Read(const uint8_t* r) {
    WarMemberRecord m;
    m.objectId = U32(r, 0);
    m.side = r[4];
    // The name field may use all 15 bytes with no terminator, so the sixteenth character is set to
    // zero by hand.
    std::memcpy(m.name, r + 5, 15);
    m.name[15] = '\0';
    m.valueA = r[20];
    m.valueB = r[21];
    m.valueC = r[22];
    m.valueD = S16(r, 24);
    m.rankKey = S16(r, 26);
    m.valueE = S16(r, 28);
    m.valueF = S16(r, 30);
    return m;
}

// The update message asks this about the current map and takes the join prompt down where the
// answer is false. Both ends of the range are closed: 25202 and 25210 give false, 25211 gives
// true.
bool AllowsWarPrompt(int map) {
    static constexpr int kClosed[] = {100,  200,  2401, 2701, 2711, 2721,  2801,  2901,
                                      3201, 5201, 5401, 5601, 7001, 7101,  8001,  9001,
                                      9101, 9201, 21001, 24000, 25301, 25501, 25701};
    if (map >= 25202 && map <= 25210)
        return false;
    for (int m : kClosed)
        if (m == map)
            return false;
    return true;
}

std::vector<WarMemberRecord> ByRankKey(const std::vector<WarMemberRecord>& members) {
    std::vector<WarMemberRecord> sorted = members;
    // Highest rankKey first. The stable sort leaves members with equal keys in list order, so tied
    // rows do not change places each time the board is refilled.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const WarMemberRecord& a, const WarMemberRecord& b) {
                         return a.rankKey > b.rankKey;
                     });
    return sorted;
}

// Equal neighbours share a rank and the next different key takes the following number: 30, 30, 20
// gives 1, 1, 2. Keys must come in sorted, since only neighbours are compared; 30, 20, 30 would
// give 1, 2, 3.
std::vector<int> DenseRanks(const std::vector<int>& keys) {
    std::vector<int> ranks;
    int rank = 0;
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i == 0 || keys[i] != keys[i - 1])
            ++rank;
        ranks.push_back(rank);
    }
    return ranks;
}

// Builds the frames hidden and loads the pictures once. The ids given to the image buttons are the
// case labels in Button, so the two must be changed together: 2 and 3 for the prompt, 8 and 9
// entry, 10 and 11 revival, 12 to 14 targets, 15 and 16 leaving.
InterNPCWarEx::InterNPCWarEx(OBJECT* box) {
    classId = ObjectClassId::kInterface;
    layer = kInterBaseLayer;
    owner = box;
    const int W = UiShell().ScreenWidth(), H = UiShell().ScreenHeight();
    // The key comes back to OnMessage as a press with this same code, where it toggles the point
    // board.
    UiShell().AddKeyHandler(kCapsLock, this);
    // The prompt and revival boxes share a corner at 40% of the width and 30% of the height: 409,
    // 230 on a 1024 by 768 screen.
    const int px = static_cast<int>(0.4f * static_cast<float>(W));
    const int py = static_cast<int>(0.3f * static_cast<float>(H));
    promptBox = Feature(this, px, py, kPromptImage);
    if (promptBox) {
        CreateImageButton(this, promptBox, 16, 94, kYesImage, 2, 0, 0);
        CreateImageButton(this, promptBox, 122, 94, kNoImage, 3, 0, 0);
        promptText = CreateStatic(this, promptBox, 16, 28, 206, 50, "", 5, 0xFFFFFFFFu,
                                  0xC8000000u, 0);
    }
    revivalBox = Feature(this, px, py, kRevivalImage);
    if (revivalBox) {
        CreateImageButton(this, revivalBox, 14, 40, kFrontImage, 11, 0, 0);
        CreateImageButton(this, revivalBox, 14, 81, kBaseImage, 10, 0, 0);
    }
    for (int i = 0; i < 3; ++i)
        gauges[i] = UiShell().LoadInterfaceTexture(kGaugeImages[i], true);
    clock = new InterTimer(this);
    // The strip stands over the world at the top of the screen: it is shown only while a line
    // has text, so that an empty strip does not take the world's clicks (a shop sign, a
    // character, the ground) under it.
    noticeFrame = MakeHiddenBareFrame(W / 2 - 200, 124, 400, 36, this);
    // Three lines of 12 fill the 36-high strip, at heights 0, 12 and 24.
    for (int i = 0; i < 3; ++i)
        noticeLines[i] = CreateTextBox(this, noticeFrame, 0, static_cast<float>(12 * i), 400, 12,
                                       "", 5, 0);
    if (noticeLines[0])
        noticeLines[0]->SetColor(0xFFFFFF00u);
    if (noticeLines[2])
        noticeLines[2]->SetColor(0xFF00FF00u);
    vsPicture = UiShell().LoadInterfaceTexture(kWarVsPicture, true);
    // The size of the first digit picture sets the size of both score frames, each seven digits
    // wide. If it cannot be read, both measures become 0 instead of staying undefined.
    if (!UiShell().ImageFileSize(kScoreDigitPictures[0], &digitWidth, &digitHeight))
        digitWidth = digitHeight = 0;
    const int xs[2] = {W / 2 - 258, W / 2 + 133};
    const char* labels[2] = {kWarSideOneLabel, kWarSideTwoLabel};
    for (int i = 0; i < 2; ++i) {
        scoreFrames[i] = MakeHiddenBareFrame(xs[i], 40, 7 * digitWidth, digitHeight, this);
        scoreBoxes[i] = new ScoreBox(0, 0, 0, 1, scoreFrames[i], this, 0);
        scoreBoxes[i]->SetLabelImages(labels[i], nullptr);
    }
    boardFrame = Feature(this, 0, 0, kBoardImage);
    if (boardFrame) {
        boards[0] = CreateBoardOnPage(this, boardFrame, 0, 16, 94, 307, 210, kPointColumns, 7, 23, 0);
        boards[1] = CreateBoardOnPage(this, boardFrame, 0, 345, 94, 307, 210, kPointColumns, 7, 23,
                                      0);
    }
    for (int i = 0; i < 2; ++i) {
        entryFrames[i] = Feature(this, W - 165, 180, kEntryFrameImages[i]);
        if (entryFrames[i]) {
            entryButtons[i] =
                CreateImageButton(this, entryFrames[i], 0, 0, kEntryButtonImages[i], 8 + i, 0, 0);
            if (entryButtons[i])
                entryButtons[i]->SetDisableImage(kEntryDisabledImages[i]);
        }
        // The type 1 leave button sits at the entry button's height, while the type 2 one starts
        // below the height of the state-map picture.
        const int ly = i == 0 ? 180 : ImageHeight(kStateMapImage);
        leaveFrames[i] = Feature(this, W - 165, ly, kLeaveImages[i]);
        if (leaveFrames[i])
            CreateImageButton(this, leaveFrames[i], 0, 0, kLeaveImages[i], 15 + i, 0, 0);
    }
    int ay = 0;
    // The known widths have fixed heights; other widths keep the box 323 above the bottom edge. A
    // 1920 by 1080 screen gives 757, and a screen of 323 or less gives 0 so that the box does not
    // start above the top.
    switch (W) {
        case 800: ay = 277; break;
        case 1024: ay = 445; break;
        case 1280: ay = 701; break;
        case 1600: ay = 877; break;
        case 1680: ay = 727; break;
        default: ay = H > 323 ? H - 323 : 0; break;  // the 1024-wide box's distance from the bottom
    }
    autoTargetBox = Feature(this, 0, ay, kAutoTargetImage);
    if (autoTargetBox) {
        autoTargetBox->ShowCloseButtonAt(true, 168, 7);
        // Ids 12, 13 and 14 become slots 0, 1 and 2 of autoTarget in Button.
        for (int i = 0; i < 3; ++i)
            CreateImageButton(this, autoTargetBox, static_cast<float>(10 + 58 * i), 40,
                              kAutoTargetButtons[i], 12 + i, 0, 0);
    }
    static const char* const kCutInPictures[5] = {
        "..\\datas\\interface\\DATA\\group_war_killnpc_background.bmp",
        "..\\datas\\interface\\DATA\\group_war_killnpc_jung_captain.bmp",
        "..\\datas\\interface\\DATA\\group_war_killnpc_jung_sub.bmp",
        "..\\datas\\interface\\DATA\\group_war_killnpc_sa_captain.bmp",
        "..\\datas\\interface\\DATA\\group_war_killnpc_sa_sub.bmp"};
    for (int i = 0; i < 5; ++i)
        cutInPictures[i] = UiShell().LoadInterfaceTexture(kCutInPictures[i], true);
    const std::string dir = kDir;
    const std::string suffix = W == 1680 ? "_1680.bmp" : ".bmp";
    // The last two banner pictures carry the width in their names, and a width outside the list
    // borrows the 1024 ones. At 1920 the names end in "_j.bmp" and "_gr_j_1024.bmp", since the
    // first two pictures have a separate file for 1680 alone.
    int fullWidth = 1024;
    for (int w : {800, 1024, 1280, 1600, 1680})
        if (W == w)
            fullWidth = w;
    // DrawResultBanner picks from this order by arithmetic: side for the background, 2 + side for
    // the text and 4 + side for the later full-screen picture. Reordering the list would show the
    // wrong side's win.
    const std::string pictures[6] = {
        dir + "group_war_win_j" + suffix,      dir + "group_war_win_s" + suffix,
        dir + "group_war_win_text_j.bmp",      dir + "group_war_win_text_s.bmp",
        dir + "group_war_win_gr_j_" + std::to_string(fullWidth) + ".bmp",
        dir + "group_war_win_gr_s_" + std::to_string(fullWidth) + ".bmp"};
    for (int i = 0; i < 6; ++i)
        bannerPictures[i] = UiShell().LoadInterfaceTexture(pictures[i].c_str(), true);
    filter = new InterNPCWarFilter(this);
    secondStage = new InterNPCWarTwo(this);
    visible = 0;
}

InterNPCWarEx::~InterNPCWarEx() {
    DeleteOwnedObjects();
}

// The packet is a six-byte header, with the opcode at 2 and the body size at 4, followed by a body
// laid out as ForceWarMessage::Read expects. So sub is at 6, warType at 8, warKey at 10 and value
// at 14, the place of field a. Bytes not written stay zero from the initialiser.
void InterNPCWarEx::SendWarRequest(int sub, uint32_t value) {
    uint8_t p[6 + kForceWarMessageSize] = {};
    Put16(p, 2, ForceWarOpcode::kRequest);
    Put16(p, 4, kForceWarMessageSize);
    Put16(p, 6, static_cast<uint16_t>(sub));
    Put16(p, 8, warType);
    Put16(p, 10, warKey);
    Put32(p, 14, value);
    Run(ManagerMessages().send, p, static_cast<int>(sizeof p));
    LogLine("force war request : sub %d value %u", sub, value);
}

// Kinds 1, 2, 3, 4 and 11 are also the sub numbers Button sends when the player answers that part.
// An unknown kind does nothing. Parts 3 and 11 have one frame per war type, so warType must be set
// before they are shown.
void InterNPCWarEx::ShowPart(int kind, bool show) {
    switch (kind) {
        case 1:
            ShowFrame(promptBox, show);
            // Kinds 1 and 2 share one box, and promptMode remembers which question it holds so
            // that Yes and No answer the right one. It is written on hiding too.
            promptMode = 1;
            // Kind 1 starts the timeout that the update message checks; kind 2 leaves the time as
            // it is.
            if (show)
                promptShownAt = platform::base::timeGetTime();
            break;
        case 2:
            ShowFrame(promptBox, show);
            promptMode = 2;
            break;
        case 3:
            if (warType == 1 || warType == 2)
                ShowFrame(entryFrames[warType - 1], show);
            // The phase changes even when no frame matches warType. Phase 2 is the joining gauge,
            // phase 1 (part 13) the running war, and hiding either part returns it to 0, which
            // stops DrawGauges.
            hudPhase = show ? 2 : 0;
            break;
        case 4: ShowFrame(revivalBox, show); break;
        // Off the war map, a request to show this box hides it.
        case 5: ShowFrame(autoTargetBox, show && CurrentWorldMap() == kForceWarMap); break;
        case 9: {
            if (!boardFrame)
                break;
            if (show) {
                // Off the war map, a request to show the board is dropped and the board stays as
                // it was; hiding works on any map.
                if (CurrentWorldMap() != kForceWarMap)
                    break;
                // The rows are a snapshot of the member lists at this moment. Member packets that
                // arrive later change the lists but not an open board, which is refilled the next
                // time it is shown.
                FillBoards();
                int bx = 0, by = 0;  // other widths put the board at the corner
                WarBoardPlace(UiShell().ScreenWidth(), &bx, &by);
                boardFrame->x = bx;
                boardFrame->y = by;
                LogLine("point board : %d and %d rows", boards[0] ? boards[0]->Count() : 0,
                        boards[1] ? boards[1]->Count() : 0);
            }
            ShowFrame(boardFrame, show);
            break;
        }
        case 11:
            if (warType == 1 || warType == 2)
                ShowFrame(leaveFrames[warType - 1], show);
            break;
        case 13:
            ShowFrame(scoreFrames[0], show);
            ShowFrame(scoreFrames[1], show);
            hudPhase = show ? 1 : 0;
            break;
        default: break;
    }
}

// Returns the screen to its state outside a war: clock stopped, lists and boards emptied, marks
// removed, parts hidden. warType and warKey are kept, and the loop at the end relies on warType to
// find the right entry and leave frames.
void InterNPCWarEx::ResetWar() {
    if (warType == 2)
        secondStage->ResetHud();
    clock->Stop();
    for (int s = 0; s < 2; ++s) {
        members[s].clear();
        if (boards[s])
            boards[s]->Clear();
        // -1 means that no player is marked for that side, so the unmark link is called just for
        // marks that were set.
        if (markedPlayer[s] >= 0)
            Run(ForceWarWindow().markPlayer, markedPlayer[s], false);
        markedPlayer[s] = -1;
    }
    // Part 2 needs no entry here because it uses the same box as part 1. Parts 3 and 13 both set
    // hudPhase to 0.
    for (int kind : {11, 1, 4, 9, 5, 3, 13})
        ShowPart(kind, false);
}

// Slot 0 holds the object given to SetOwnTarget; slots 1 and 2 are filled by the server through
// sub 9 with b 5. Other slot numbers are ignored, which also protects the array.
void InterNPCWarEx::SelectAutoTarget(int slot) {
    if (slot < 0 || slot > 2)
        return;
    Run(ForceWarWindow().targetObject, autoTarget[slot]);
}

void InterNPCWarEx::SetOwnTarget(int objectId) {
    autoTarget[0] = objectId;
}

// Lines are numbered from 1 here but stored from 0. Null text or a line outside 1 to 3 changes
// nothing, while an empty string blanks the line.
void InterNPCWarEx::ShowNoticeLine(const char* text, int line, int side) {
    if (line < 1 || line > 3 || !text)
        return;
    TextBox* box = noticeLines[line - 1];
    if (line == 2) {
        if (side == 1 || side == 2) {
            char joined[128];
            const TraceArg args[2] = {TraceArg(MainText(side == 1 ? 532 : 533)), TraceArg(text)};
            FormatTraceText(MainText(3637), args, 2, joined, sizeof joined);
            if (box) {
                box->SetText(joined);
                box->SetColor(side == 1 ? 0xFF0000FFu : 0xFFFF0000u);
            }
        } else if (box) {
            box->SetText("");
        }
    } else if (box) {
        box->SetText(text);
    }
    // Showing a line again restarts its time, so a fresh text gets its full stay whatever was
    // there before.
    noticeTimes[line - 1] = platform::base::timeGetTime();
    ShowNoticeStrip();
}

void InterNPCWarEx::ShowNoticeStrip() {
    bool any = false;
    for (TextBox* box : noticeLines)
        any = any || (box && box->GetText() && box->GetText()[0]);
    if (noticeFrame)
        noticeFrame->visible = any ? 1 : 0;
}

void InterNPCWarEx::ExpireNoticeLines() {
    const uint32_t now = platform::base::timeGetTime();
    for (int i = 0; i < 3; ++i)
        if (noticeTimes[i] != 0 && noticeTimes[i] + kNoticeLimits[i] < now) {
            if (noticeLines[i])
                noticeLines[i]->SetText("");
            noticeTimes[i] = 0;
        }
    // Checked after the loop, so the strip disappears in the same update that clears its last
    // text.
    ShowNoticeStrip();
}

void InterNPCWarEx::FillBoards() {
    for (int s = 0; s < 2; ++s) {
        if (!boards[s])
            continue;
        boards[s]->Clear();
        const std::vector<WarMemberRecord> sorted = ByRankKey(members[s]);
        std::vector<int> keys;
        // The keys are taken in sorted order, as DenseRanks needs, and so ranks[i] belongs to
        // sorted[i].
        for (const WarMemberRecord& m : sorted)
            keys.push_back(m.rankKey);
        const std::vector<int> ranks = DenseRanks(keys);
        for (size_t i = 0; i < sorted.size(); ++i) {
            const WarMemberRecord& m = sorted[i];
            auto* row = new BoardUnit(false);
            // One value per column. The 0 in second place just keeps the positions in step: column
            // 1 shows the name and skips the number.
            const int values[7] = {ranks[i], 0, m.valueA, m.valueB, m.valueC, m.valueD, m.rankKey};
            char number[16];
            for (int c = 0; c < 7; ++c) {
                if (c == 1) {
                    row->SetText(1, m.name, kBoardTextSize - 1);
                    continue;
                }
                std::snprintf(number, sizeof number, "%d", values[c]);
                row->SetText(c, number, kBoardTextSize - 1);
            }
            row->columnCount = 7;
            row->disabled = true;  // the rows are not selectable
            // A row the board refuses still belongs to this method and has to be deleted here. The
            // loop then stops, so the members left off are those with the lowest keys.
            if (!boards[s]->AddUnit(row)) {
                delete row;
                break;
            }
        }
    }
}

// Places the score frames for the second war type, keeping their sizes: on a 1280-wide screen they
// start at 448 and 715. It runs again when the screen size changes, because both positions are
// measured from the middle.
void InterNPCWarEx::MoveScoreFrames() {
    const int W = UiShell().ScreenWidth();
    if (scoreFrames[0])
        scoreFrames[0]->SetBounds(W / 2 - 192, 50, scoreFrames[0]->width, scoreFrames[0]->height, 1);
    if (scoreFrames[1])
        scoreFrames[1]->SetBounds(W / 2 + 75, 50, scoreFrames[1]->width, scoreFrames[1]->height, 1);
}

// Each opcode has its own minimum size, and a body that is too short is dropped without a change
// of state. Member packets also need the player to be on the war map.
void InterNPCWarEx::OnPacket(const uint8_t* packet, int length) {
    if (!packet)
        return;
    const uint16_t opcode = U16(packet, 2);
    int size = U16(packet, 4);
    // The size in the header is cut down to what arrived after the six header bytes: a stated 40
    // in a packet of 38 becomes 32. A length of 0 or less leaves the stated size in force.
    if (length > 0)
        size = std::min(size, length - 6);
    const uint8_t* body = packet + 6;
    switch (opcode) {
        case ForceWarOpcode::kMessage:
            if (size >= kForceWarMessageSize)
                OnWarMessage(ForceWarMessage::Read(body), body, size);
            return;
        case ForceWarOpcode::kPlayerHp:
            if (size >= 8)
                Run(ForceWarWindow().playerHp, static_cast<int>(U16(packet, 0)), U32(body, 0),
                    U32(body, 4));
            return;
        // This opcode uses the first header word as its first argument and two 32-bit body values
        // as the others.
        case ForceWarOpcode::kMembers:
            if (CurrentWorldMap() == kForceWarMap)
                OnMembers(body, size);
            return;
        case ForceWarOpcode::kMember:
            if (CurrentWorldMap() == kForceWarMap && size >= kWarMemberRecordSize)
                OnMember(body);
            return;
        default:
            return;
    }
}

// Replaces both lists with the packet's records, which start at byte 4 after a 16-bit count. A
// body under four bytes leaves the old lists in place.
void InterNPCWarEx::OnMembers(const uint8_t* body, int size) {
    if (size < 4)
        return;
    // The count is signed, so a negative one becomes 0 and simply empties both lists.
    int count = S16(body, 0);
    // Only the records that arrived, whatever the count says.
    count = std::max(0, std::min(count, (size - 4) / kWarMemberRecordSize));
    members[0].clear();
    members[1].clear();
    for (int i = 0; i < count; ++i) {
        const WarMemberRecord r = WarMemberRecord::Read(body + 4 + kWarMemberRecordSize * i);
        // Side 1 goes to the first list and every other value to the second.
        members[r.side == 1 ? 0 : 1].push_back(r);
    }
    memberCount[0] = static_cast<int>(members[0].size());
    memberCount[1] = static_cast<int>(members[1].size());
}

void InterNPCWarEx::OnMember(const uint8_t* body) {
    const WarMemberRecord r = WarMemberRecord::Read(body);
    if (r.side != 1 && r.side != 2)
        return;
    std::vector<WarMemberRecord>& list = members[r.side - 1];
    size_t at = 0;
    // Stops at the matching member or at the end of the list; at equal to the list size therefore
    // means a newcomer.
    while (at < list.size() && list[at].objectId != r.objectId)
        ++at;
    if (at < list.size()) {
        list[at] = r;
    } else {
        list.push_back(r);
        ShowNoticeLine(r.name, 2, r.side);
    }
    memberCount[0] = static_cast<int>(members[0].size());
    memberCount[1] = static_cast<int>(members[1].size());
}

// sub chooses the event and b usually the case within it; unknown values fall through without
// effect. The raw body parameters are left unnamed because everything needed is already in m.
void InterNPCWarEx::OnWarMessage(const ForceWarMessage& m, const uint8_t*, int) {
    const ForceWarLinks& L = ForceWarWindow();
    const int W = UiShell().ScreenWidth();
    LogLine("force war message : sub %d code %u", m.sub, m.b);
    switch (m.sub) {
        case 1:
            // Here b is also the ShowPart kind, so 1 and 2 open the two forms of the prompt. The
            // type and key are stored first because the player's answer sends them back.
            if (m.b == 1 || m.b == 2) {
                warType = m.warType;
                warKey = m.warKey;
                if (warType == 2) {
                    if (promptBox)
                        promptBox->SetPageBackground(0, kPromptType2Image);
                    MoveScoreFrames();
                }
                ShowPart(static_cast<int>(m.b), true);
                // The text number comes from the server, so one past the end of the table gives an
                // empty prompt instead of a lookup.
                if (promptText)
                    promptText->SetText(m.e < MsgTable::kEntryCount ? MainText(int(m.e)) : "",
                                        false);
            } else if (m.b == 3) {
                warType = m.warType;
                warKey = m.warKey;
                memberCount[0] = static_cast<int>(m.c);
                memberCount[1] = static_cast<int>(m.d);
                score[0] = static_cast<float>(m.e);
                score[1] = static_cast<float>(m.f);
                if (warType == 2)
                    MoveScoreFrames();
                if ((warType == 1 || warType == 2) && entryButtons[warType - 1]) {
                    // An a other than 0 or 1 leaves the entry button as it was.
                    if (m.a == 1)
                        entryButtons[warType - 1]->SetDisable(false);
                    else if (m.a == 0)
                        entryButtons[warType - 1]->SetDisable(true);
                }
                ShowPart(3, true);
                ShowPart(2, false);
            } else if (m.b == 4) {
                ShowPart(4, true);
            }
            break;
        case 2:
            if (m.b == 14) {
                ResetWar();
                if (m.c == 0 && m.d == 1)
                    SystemLine(3657);
                else if (m.c == 1)
                    SystemLine(m.d == 0 ? 3655 : 3656);
            }
            break;
        // The war begins: the waiting clock and the prompt go away, and part 13 moves hudPhase to
        // 1, which replaces the joining gauge with the score frames.
        case 3:
            clock->Stop();
            ShowPart(1, false);
            Run(WarWindow().setMapMode, 1);
            ShowPart(5, true);
            ShowPart(13, true);
            warStage = 2;
            if (warType == 2) {
                Run(L.playMapMusic, "HohyupGok_Field.mp3");
                secondStage->BeginHud();
            }
            break;
        case 4:
            clock->Stop();
            for (int s = 0; s < 2; ++s) {
                if (markedPlayer[s] >= 0)
                    Run(L.markPlayer, markedPlayer[s], false);
                markedPlayer[s] = -1;
            }
            // Stored because the banner is drawn over many later frames, each of which picks its
            // pictures by winner.
            winner = static_cast<int>(m.b);
            // While a cut-in is on screen the result is not started here; endPending records that
            // the war has ended. Otherwise a result appears just for a player in phase 1, so
            // someone who still had the joining gauge sees none.
            if (cutInKind != 0) {
                endPending = true;
            } else if (hudPhase == 1) {
                if (warType == 1) {
                    StartResultBanner();
                } else if (warType == 2) {
                    secondStage->ShowResult(winner);
                    ShowPart(11, true);
                    warStage = 0;
                    Run(L.stopMusic);
                }
            }
            // These two calls must stay below the test of hudPhase, since each sets it to 0 and
            // the result would then not be shown.
            ShowPart(3, false);
            ShowPart(13, false);
            break;
        case 5: {
            const int id = static_cast<int>(m.b);
            if (m.c == 1 || m.c == 2) {
                // One marked player is remembered for each side, so that the end of the war or
                // ResetWar can take the mark off again.
                markedPlayer[m.c - 1] = id;
                Run(L.markPlayer, id, true);
            }
            warStage = 2;
            break;
        }
        case 8: {
            if (m.b >= MsgTable::kEntryCount)
                break;
            int number = static_cast<int>(m.b);
            // d is the number of arguments: 1 uses e, 2 uses e and f, and any other value shows
            // the text unformatted.
            if (m.d == 1 || m.d == 2) {
                // The server's numbers go through the text's own conversions; a text whose
                // conversions do not fit them shows as it is.
                const TraceArg args[2] = {TraceArg(static_cast<int>(m.e)),
                                          TraceArg(static_cast<int>(m.f))};
                char formatted[MsgTable::kTextSize];
                FormatTraceText(MainText(number), args, m.d, formatted, sizeof formatted);
                // The formatted text is put into a scratch entry of the text table and number is
                // pointed at it, because the display calls below start from a text number. The
                // entry is overwritten by its next use.
                std::memcpy(MainTextTable().GetText(MsgTable::kScratchText2), formatted,
                            sizeof formatted);
                number = static_cast<int>(MsgTable::kScratchText2);
            }
            // c picks the place: 0 for a system line, 1 for a notice, which the second war type
            // shows through ShowWarNotice instead of the strip.
            if (m.c == 0)
                SystemLine(number);
            else if (m.c == 1 && warType != 2)
                ShowNoticeLine(MainText(number), 1, 0);
            else if (m.c == 1)
                ShowWarNotice(number, 2, 5000);
            break;
        }
        case 9:
            if (m.b == 5) {
                // Slot 0 cannot be reached from here; it belongs to SetOwnTarget.
                if (m.c == 1 || m.c == 2)
                    autoTarget[m.c] = static_cast<int>(m.d);
            } else if (m.b == 12) {
                clock->SetPosition(W / 2, warType == 2 ? 50 : 110);
                clock->Start(static_cast<int>(m.c), true);
                warStage = 1;
                if (warType == 2)
                    secondStage->BeginHud();
            } else if (m.b == 13) {
                // The numbers are kept twice: as floats for the shares in DrawGauges, and in the
                // score boxes, which roll to the new value.
                score[0] = static_cast<float>(m.c);
                score[1] = static_cast<float>(m.d);
                scoreBoxes[0]->SetCounter(ScoreBoxMode::kRollingZoom, static_cast<int>(m.c), 2.0f,
                                          0xFFFFFFFFu, false, 0);
                scoreBoxes[1]->SetCounter(ScoreBoxMode::kRollingZoom, static_cast<int>(m.d), 2.0f,
                                          0xFFFFFFFFu, false, 0);
            }
            break;
        case 10:
            if (m.b == 8) {
                if (CurrentWorldMap() == kForceWarMap)
                    Run(WarWindow().openGates);
            } else if (m.b == 10) {
                StartKillCutIn(static_cast<int>(m.c));
            }
            break;
        case 12: Run(L.startLoading, kForceWarMap); break;
        default: break;
    }
}

void InterNPCWarEx::Button(int id) {
    // Only accepting and entering depend on the server kind. Refusing, reviving, targeting and
    // leaving work on any server.
    const bool joinAllowed = ServerKindNow() == 3;
    switch (id) {
        case 2:
            // The prompt stays open after this refusal, so the player can still answer No.
            if (!joinAllowed) {
                SystemLine(3659);
                break;
            }
            SendWarRequest(promptMode, 1);
            // ShowPart writes promptMode again, but with the value it was just given, so the test
            // below still sees the answered question.
            ShowPart(promptMode, false);
            if (promptMode == 1)
                SystemLine(warType == 2 ? 3746 : 3631);
            break;
        case 3:
            SendWarRequest(promptMode, 0);
            ShowPart(promptMode, false);
            break;
        case 8:
        case 9:
            if (!joinAllowed) {
                SystemLine(3659);
                break;
            }
            SendWarRequest(3, 1);
            ShowPart(3, false);
            break;
        // Both revival buttons answer part 4; the value tells the server which was chosen, 1 for
        // the base and 2 for the front.
        case 10:
            SendWarRequest(4, 1);
            ShowPart(4, false);
            break;
        case 11:
            SendWarRequest(4, 2);
            ShowPart(4, false);
            break;
        case 12: case 13: case 14: SelectAutoTarget(id - 12); break;
        case 15:
        case 16:
            // The screen is cleared at once, without waiting for the server to answer the request.
            SendWarRequest(11, 1);
            ResetWar();
            break;
        default: break;
    }
}

void InterNPCWarEx::DrawGauges() {
    const int W = UiShell().ScreenWidth();
    const float sum = score[0] + score[1];
    // Before either side has scored there is nothing to divide by, so the bar is split in half.
    const float r1 = sum > 0 ? score[0] / sum : 0.5f;
    const float r2 = sum > 0 ? score[1] / sum : 0.5f;
    if (hudPhase == 1) {
        // Once the war is running, an entry button left open is put away at the next draw.
        for (InterWindow* f : entryFrames)
            if (f && f->visible)
                f->visible = 0;
        if (warType == 1)
            DrawTexture(W / 2 - 18, 40, 0, 0, vsPicture, 255);
    } else if (hudPhase == 2) {
        // During joining the entry button is brought back whenever something else has hidden it.
        // ShowPart sets the phase to 2 again, so nothing else changes.
        if ((warType == 1 || warType == 2) && entryFrames[warType - 1] &&
            !entryFrames[warType - 1]->visible)
            ShowPart(3, true);
        DrawTexture(W - 610, 20, 0, 0, gauges[2], 255);
        // The two shares divide a bar 238 wide, and the second part starts where the first ends.
        // Scores of 300 and 100 give 178 and 59; each is cut to a whole number, so the bar may
        // fall one short.
        lastGauge[0] = static_cast<int>(r1 * 238);
        lastGauge[1] = static_cast<int>(r2 * 238);
        DrawTextureScaled(W - 504, 24, lastGauge[0], 10, gauges[0], 255);
        DrawTextureScaled(W - 504 + lastGauge[0], 24, lastGauge[1], 10, gauges[1], 255);
        char text[16];
        // The scores come from the server's 32-bit words: as floats they may stand past an int's
        // range, so they are shown through a wider integer.
        const struct {
            long long value;
            int x;
            uint32_t colour;
        } labels[4] = {{memberCount[0], W - 566, 0xFF2571A7u},
                       {memberCount[1], W - 196, 0xFFA62314u},
                       {static_cast<long long>(score[0]), W - 490, 0xFF7AB2FFu},
                       {static_cast<long long>(score[1]), W - 282, 0xFFFFAE00u}};
        for (const auto& l : labels) {
            std::snprintf(text, sizeof text, "%lld", l.value);
            DrawUiText(text, -1, l.x, 25, l.x + 60, 25 + kUiTextHeight, UiTextFormat::kLeftTop,
                       l.colour);
        }
    }
}

// Sets the banner to its first phase and clears the windows that would cover it. The picture
// itself is painted by later draw messages for as long as bannerOn is set.
void InterNPCWarEx::StartResultBanner() {
    bannerScale[0] = bannerScale[1] = 0;
    bannerOn = true;
    bannerPhase = 1;
    LogLine("force war banner : winner %d", winner);
    ShowPart(4, false);
    ShowPart(9, false);
    ShowPart(5, false);
    Run(ForceWarWindow().hideWindowsForBanner);
}

// Steps through four phases: the background grows from the middle, holds for two seconds, then
// gives way to a second picture with the text rising over it, and finally the leave button opens.
// Growth is measured in frame seconds, so the speed does not depend on the frame rate.
void InterNPCWarEx::DrawResultBanner() {
    const int W = UiShell().ScreenWidth(), H = UiShell().ScreenHeight();
    const float fw = static_cast<float>(W), fh = static_cast<float>(H);
    const float dt = UiShell().FrameSeconds();
    const uint32_t now = platform::base::timeGetTime();
    const int side = winner == 1 ? 0 : 1;  // the "_j" pictures for side 1, else the "_s" ones
    auto draw = [&](int x, int y, int w, int h, int picture) {
        lastBanner[0] = x, lastBanner[1] = y, lastBanner[2] = w, lastBanner[3] = h;
        DrawTextureScaled(x, y, w, h, bannerPictures[picture], 255);
    };
    switch (bannerPhase) {
        case 1:
            // The picture grows evenly around the centre: at scale 0.5 on 1024 by 768 it covers
            // 512 by 384 starting at 256, 192. At one unit a second it fills the screen in about a
            // second.
            draw(static_cast<int>(fw / 2 - fw / 2 * bannerScale[0]),
                 static_cast<int>(fh / 2 - fh / 2 * bannerScale[1]),
                 static_cast<int>(bannerScale[0] * fw), static_cast<int>(bannerScale[1] * fh),
                 side);
            bannerScale[0] += dt;
            bannerScale[1] += dt;
            if (bannerScale[0] >= 1.0f) {
                // Held at exactly 1 so that a long frame does not push the picture past the screen
                // edges.
                bannerScale[0] = bannerScale[1] = 1.0f;
                bannerTime = now;
                bannerPhase = 2;
            }
            break;
        case 2:
            draw(0, 0, W, H, side);
            // The point board opens here, filled with the members as they stand now. The scale
            // goes back to 0 because phase 3 uses it again for the text.
            if (now - bannerTime > 2000) {
                ShowPart(9, true);
                bannerScale[0] = bannerScale[1] = 0;
                bannerPhase = 3;
            }
            break;
        case 3:
            DrawTextureScaled(0, 0, W, H, bannerPictures[4 + side], 255);
            // The text rises from the bottom edge and ends a tenth of the height below the top, at
            // full width. Its height is 130 on a screen 1050 high and scales from there, giving 95
            // at 768.
            draw(static_cast<int>(fw / 2 - fw / 2 * bannerScale[0]),
                 static_cast<int>(fh - bannerScale[1] * 0.9f * fh),
                 static_cast<int>(bannerScale[0] * fw),
                 static_cast<int>(bannerScale[1] * (fh / 1050.0f * 130.0f)), 2 + side);
            // At 0.4 a second the text takes 2.5 seconds to grow. bannerTime still holds the start
            // of phase 2, so the five seconds include the two-second hold, and the finished text
            // stays about half a second more.
            if (bannerScale[0] < 1.0f) {
                bannerScale[0] = std::min(1.0f, bannerScale[0] + 0.4f * dt);
                bannerScale[1] = std::min(1.0f, bannerScale[1] + 0.4f * dt);
            } else if (now - bannerTime > 5000) {
                bannerPhase = 4;
            }
            break;
        // Lasts a single draw: it opens the leave button for the current war type and ends the
        // banner, leaving the point board open.
        case 4:
            ShowPart(11, true);
            LogLine("war leave button shown");
            bannerOn = false;
            break;
        default: break;
    }
}

void InterNPCWarEx::SetWarFilter(bool on) {
    if (filter)
        filter->Set(on);
}

intptr_t InterNPCWarEx::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case UiMessageKind::kDraw:
            // The order decides what lies on top: the banner covers the gauges and the cut-in
            // covers both.
            if (hudPhase != 0)
                DrawGauges();
            if (bannerOn)
                DrawResultBanner();
            if (cutInKind != 0)
                DrawKillCutIn();
            break;
        case UiMessageKind::kUpdate:
            // Moving to a map where the prompt is not allowed closes it without sending an answer.
            if (!AllowsWarPrompt(CurrentWorldMap()) && promptBox && promptBox->visible)
                ShowPart(1, false);
            // 0 means no prompt is being timed. The unsigned subtraction stays right when the tick
            // count wraps: shown at 0xFFFFFFF0 and checked at 0x10, it gives 32 milliseconds.
            if (promptShownAt != 0 &&
                platform::base::timeGetTime() - promptShownAt > kPromptTimeoutMs) {
                ShowFrame(promptBox, false);
                promptShownAt = 0;
            }
            ExpireNoticeLines();
            if (cutInKind != 0)
                UpdateKillCutIn();
            break;
        case ObjectMessageKind::kServerPacket:
            if (extra == 1 && param) {
                // This object handles the packet first, so the second stage finds the war type,
                // scores and lists already up to date.
                OnPacket(reinterpret_cast<const uint8_t*>(param), ReceivedPacketLength());
                // The second stage acts on this one copy only.
                secondStage->OnMessage(1006, param, 1);
            }
            break;
        case UiMessageKind::kClick: Button(static_cast<int>(param)); break;
        case UiMessageKind::kPress:
            // Each press flips the board between shown and hidden; ShowPart ignores the opening
            // press away from the war map.
            if (param == kCapsLock && boardFrame)
                ShowPart(9, !boardFrame->visible);
            break;
        case ObjectMessageKind::kScreenSizeChanged: MoveScoreFrames(); break;
        default: break;
    }
    return 1;
}

CLIENT_LINK_TABLE(ForceWarLinks, ForceWarWindow(), serverKind, playerHp, markPlayer, targetObject,
                  startLoading, playMapMusic, stopMusic, hideWindowsForBanner, makeFilterQuad,
                  releaseFilterQuad, drawFilterQuad, scene);
