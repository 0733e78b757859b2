/*
 * Shows the course of a war on screen and handles its challenges. OnPacket cuts the payload size
 * to what arrived and passes it to OnNotice, OnLeaders or OnChallenge. Notices move the display
 * through its phases: countdown, running scores, result banner and removal. Leader and challenge
 * packets update the names and settled flag in the shared WarState and the ids kept here, which
 * later decide who may answer. Drawing and expiry run on tick counts from OnMessage, and the rest
 * of the client is reached through the links of WarWindow.
 */
#include "windows/npcservice/InterWar.h"
#include "framework/ObjectMessage.h"
#include "net/PacketFields.h"
#include "windows/manager/ManagerCalls.h"
#include "windows/npcservice/NpcServiceWindows.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "framework/Log.h"
#include "framework/LogMgr.h"
#include "framework/MsgTable.h"
#include "framework/WarState.h"
#include "net/PacketDispatcher.h"
#include "platform/base/Clock.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/ScoreBox.h"
#include "ui/TextBox.h"
#include "ui/UiDraw.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "windows/chat/ChatLinePacket.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/ManagerMessages.h"
#include "framework/LinkTables.h"

// A challenge counts as coming from a faction NPC only if this name, the NPC's id and its side all
// match in OnChallenge.
const char* const kFactionChallengeNameSideTwo = "1512115121";
const char* const kFactionChallengeNameSideOne = "1512215122";
const char* const kWarVsPicture = "..\\datas\\interface\\DATA\\war_msg_vs.bmp";
const char* const kWarSideOneLabel = "..\\datas\\interface\\DATA\\war_msg_j.bmp";
const char* const kWarSideTwoLabel = "..\\datas\\interface\\DATA\\war_msg_s.bmp";
// The order is fixed by the code that picks a picture: entry 0 opens every banner, and OnNotice
// sets result to 1 for a win of the own side, 2 for a loss and 3 for a draw. The size of entry 0
// is used to draw all four.
const char* const kWarResultPictures[4] = {
    "..\\datas\\interface\\DATA\\war_msg_end.bmp", "..\\datas\\interface\\DATA\\war_msg_win.bmp",
    "..\\datas\\interface\\DATA\\war_msg_lose.bmp", "..\\datas\\interface\\DATA\\war_msg_draw.bmp"};
const char* const kWarQuestionPicture = "..\\datas\\interface\\data\\msg_box_brown.bmp";

namespace {

using packet_fields::U16;

constexpr const char* kOkImage = "..\\datas\\interface\\DATA\\npc_collate_btn.bmp";
constexpr const char* kCancelImage = "..\\datas\\interface\\DATA\\npc_enchant_btn_cancel.bmp";
constexpr int kKeyClass = 120;
// A message line is wiped 60 seconds after it was last set.
constexpr uint32_t kMessageLifeMs = 60000;

using namespace packet_fields;

using linktables::Ask;
using linktables::Run;

WarWindowLinks& L() {
    return WarWindow();
}

const char* OwnName() {
    const char* n = Ask<const char*>(InterfaceWorld().ownName, nullptr);
    return n ? n : "";
}

// A name stored for the war: at most 14 characters, always terminated.
void StoreName(char (&out)[kWarNameSize], const char* in, size_t field) {
    std::memset(out, 0, sizeof out);
    // The packet's name fields need not end in a zero, so the search stops at the field's length.
    // A name that fills all 15 bytes is cut to 14, and the cleared buffer supplies the terminator.
    const size_t n = strnlen(in, field);
    std::memcpy(out, in, n < kWarNameSize - 1 ? n : kWarNameSize - 1);
}

// An empty first name never matches; otherwise a missing leader would equal an own name that is
// not known and therefore empty. The comparison stops at the length StoreName keeps.
bool SameName(const char* a, const char* b) {
    return a[0] && std::strncmp(a, b, kWarNameSize - 1) == 0;
}
}  // namespace

// The table is created on the first call, so it can be filled or read from any place without
// depending on the order in which static objects are built.
WarWindowLinks& WarWindow() {
    static WarWindowLinks links;
    return links;
}

// Gives the bytes OnNotice reads for each kind. Kind 3, for example, ends with a four-byte score
// at offset 9, so it needs 13. An unknown kind gives -1 and is dropped by the caller.
int WarNoticeMinimum(int kind) {
    switch (kind) {
        case 1: case 5: return 5;
        case 2: case 6: return 1;
        case 3: return 13;
        case 4: return 12;
        default: return -1;
    }
}

// Rounds to the nearest minute, with half a minute going up: 89 seconds give 1, 90 give 2.
int WarNoticeMinutes(int seconds) {
    return seconds / 60 + (seconds % 60 >= 30 ? 1 : 0);
}

InterWar::InterWar(OBJECT* manager) {
    classId = ObjectClassId::kInterface;
    layer = kInterBaseLayer;
    owner = manager;
    const int W = UiShell().ScreenWidth(), H = UiShell().ScreenHeight();
    messageFrame = MakeHiddenBareFrame(0, 110, W, 12, this);
    messageText = CreateTextBox(this, messageFrame, 0, 0, static_cast<float>(W), 12, "", 1, 0);
    if (messageText)
        messageText->SetColor(0xFFFFFF00u);
    // The window also registers itself as a control of its message frame; the destructor takes it
    // out again before the owned objects are deleted.
    messageFrame->AddControl(this);
    vsPicture = UiShell().LoadInterfaceTexture(kWarVsPicture, true);
    vsW = ImageWidth(kWarVsPicture, &vsH);
    vsX = W / 2 - 18;
    vsY = 40;
    digitWidth = ImageWidth(kScoreDigitPictures[0], &digitHeight);
    // Both score frames are seven digits wide. OnMessage moves the left one while it is shown, so
    // this x is only its starting place.
    leftFrame = MakeHiddenBareFrame(W / 2 - 258, 40, 7 * digitWidth, digitHeight, this);
    leftScore = new ScoreBox(0, 0, 0, 1, leftFrame, this, 0);
    leftScore->SetLabelImages(kWarSideOneLabel, nullptr);
    rightFrame = MakeHiddenBareFrame(W / 2 + 133, 40, 7 * digitWidth, digitHeight, this);
    rightScore = new ScoreBox(0, 0, 0, 1, rightFrame, this, 0);
    rightScore->SetLabelImages(kWarSideTwoLabel, nullptr);
    for (int i = 0; i < 4; ++i)
        resultPictures[i] = UiShell().LoadInterfaceTexture(kWarResultPictures[i], true);
    bannerW = ImageWidth(kWarResultPictures[0], &bannerH);
    bannerX = (W - bannerW) / 2;
    bannerY = H / 3;
    int qh = 0;
    int qw = ImageWidth(kWarQuestionPicture, &qh);
    questionBox = CreateFrameWindow(this, static_cast<float>((W - qw) / 2),
                                    static_cast<float>((H - qh) / 2), kWarQuestionPicture, 0, 0,
                                    0, 0);
    if (questionBox) {
        AddFrameKeyHandler(kKeyClass, questionBox);
        CreateImageButton(this, questionBox, 94, 167, kOkImage, 30, 0, 0);
        CreateImageButton(this, questionBox, 157, 167, kCancelImage, 31, 0, 0);
        questionText = CreateStatic(this, questionBox, 5, 50, 287, 114, MainText(2194), 5,
                                    0xFFFFFFFFu, 0xFF000000u, 0);
        questionBox->visible = 0;
    }
    ClearWarState();
    // The link may not be set, and a single name may be null; the stored names are then left as
    // they are.
    if (L().npcName) {
        // The display names of the two faction NPCs, for their captain names.
        if (const char* n = L().npcName(kFactionNpcSideTwo))
            std::snprintf(npcNameSideTwo, sizeof npcNameSideTwo, "%s", n);
        if (const char* n = L().npcName(kFactionNpcSideOne))
            std::snprintf(npcNameSideOne, sizeof npcNameSideOne, "%s", n);
    }
    visible = 0;
}

InterWar::~InterWar() {
    if (messageFrame)
        messageFrame->RemoveControl(this);
    DeleteOwnedObjects();
}

// Builds the one layout shared by all challenge requests: command, kind and id as 16-bit words,
// the name from offset 6 and the side at offset 21. The name takes at most 15 bytes, so it cannot
// run into the side byte; a null name leaves zeros. The size word is only written into the header;
// the number of bytes sent is the same for every request.
void InterWar::Send5729(uint16_t sizeWord, uint16_t command, uint16_t kind, uint16_t id,
                        const char* name, uint8_t side) {
    uint8_t p[6 + kWarChallengeSize] = {};
    Put16(p, 2, WarOpcode::kChallengeRequest);
    Put16(p, 4, sizeWord);
    uint8_t* b = p + 6;
    Put16(b, 0, command);
    Put16(b, 2, kind);
    Put16(b, 4, id);
    if (name)
        std::memcpy(b + 6, name, strnlen(name, 15));
    b[21] = side;
    Run(ManagerMessages().send, p, static_cast<int>(sizeof p));
}

void InterWar::SendChallenge(const char* name, uint16_t value, uint8_t side) {
    Send5729(kWarChallengeSize, 10, 1, value, name, side);
}

void InterWar::SendFactionChallenge() {
    const int side = Ask<int>(L().ownSide, 0);
    if (side < 1 || side > 3)
        return;
    const WarState& w = TheWarState();
    // The request names the leader of the opposite side: side 1 sends the second stored name, side
    // 2 the first. Side 3 sends an empty name, and any other side has already returned.
    const char* name = side == 1 ? w.leaderName[1] : side == 2 ? w.leaderName[0] : "";
    Send5729(kWarChallengeSize, 20, 1, 0, name, 0);
}

namespace {
// Side 1 and 2 answer only through their stored leader; any other side is not checked.
bool MayAnswer(const int16_t (&leaders)[2]) {
    const int side = Ask<int>(L().ownSide, 0);
    const int id = OwnCharacterId();
    if (side == 1)
        return id == leaders[0];
    if (side == 2)
        return id == leaders[1];
    return true;
}
}  // namespace

void InterWar::SendChallengeAccept() {
    if (!MayAnswer(leaderId))
        return;
    const int side = Ask<int>(L().ownSide, 0);
    const WarState& w = TheWarState();
    // Accepting names the opposing leader, while a refusal carries the player's own name. Apart
    // from that the two requests differ only in kind, 7 against 8.
    const char* name = side == 1 ? w.leaderName[1] : side == 2 ? w.leaderName[0] : "";
    // The accept and the refusal go with size word 0, as the server expects them.
    Send5729(0, 22, 7, static_cast<uint16_t>(OwnCharacterId()), name, 0);
}

void InterWar::SendChallengeRefuse() {
    if (!MayAnswer(leaderId))
        return;
    Send5729(0, 22, 8, static_cast<uint16_t>(OwnCharacterId()), OwnName(), 0);
}

// Takes a number from the main text table rather than a string, so composed lines must first be
// written into a table entry. An empty text sends nothing.
void InterWar::SendWarChatLine(int textNumber) {
    char line[128];
    FormatTraceText(MainText(textNumber), nullptr, 0, line, sizeof line);
    if (!line[0])
        return;
    ChatLinePacket chat;
    chat.SetType(8);
    chat.SetName("0", -1);
    chat.SetText(line, ChatLine::kTextLimit);
    uint8_t out[ChatLine::kWholeBytes];
    chat.Request(out, true);
    Run(ManagerMessages().send, out, ChatLine::kWholeBytes);
}

// Hiding the line also ends a running banner, because this window's visible flag means that the
// banner is being drawn. The banner's start time is reset in both cases.
void InterWar::ShowMessageLine(bool show) {
    ShowFrame(messageFrame, show, false);
    if (!show)
        visible = 0;
    bannerStart = 0;
}

void InterWar::ShowScores(bool show) {
    // The picture between the scores is not part of either frame; the draw message paints it for
    // as long as this flag is set.
    vsShown = show;
    ShowFrame(leftFrame, show, false);
    ShowFrame(rightFrame, show, false);
}

void InterWar::ShowResultBanner(bool show) {
    visible = show ? 1 : 0;
    // DrawBanner derives the picture and its opacity from the time passed since this tick.
    bannerStart = show ? platform::base::GetTickCount() : 0;
}

void InterWar::ShowQuestion(bool show) {
    ShowFrame(questionBox, show, false);
    if (show && questionBox)
        if (WindowManager* wm = TheWindowManager())
            wm->ShowWindow(questionBox, true);
}

void InterWar::SetMessage(const char* line) {
    if (messageText)
        messageText->SetText(line);
    // Every new message starts the 60-second life again; a tick of 0 means that there is nothing
    // to expire.
    messageTick = platform::base::GetTickCount();
}

// Below one minute the plain text is shown without a number. From 60 seconds on, the line has a
// prefix, the rounded minutes and the unit: 150 seconds are shown as 3.
void InterWar::SetTimeMessage(int seconds, int plainText, int unitText) {
    if (seconds < 60) {
        SetMessage(MainText(plainText));
        return;
    }
    char line[256];
    std::snprintf(line, sizeof line, "%s %d%s", MainText(696), WarNoticeMinutes(seconds),
                  MainText(unitText));
    SetMessage(line);
}

void InterWar::SetScores(int left, int right) {
    leftScore->SetCounter(ScoreBoxMode::kRollingZoom, left, 2.0f, 0xFFFFFFFFu, false, 0);
    rightScore->SetCounter(ScoreBoxMode::kRollingZoom, right, 2.0f, 0xFFFFFFFFu, false, 0);
}

void InterWar::OnPacket(const uint8_t* packet, int length) {
    if (!packet)
        return;
    const uint16_t opcode = U16(packet, 2);
    // The payload present: the header's size, never beyond what arrived.
    int size = U16(packet, 4);
    // If the header claims 22 bytes but only 16 arrived in all, the size becomes 10 and the checks
    // below drop the packet. A length of 0 or less leaves the header's size as it is.
    if (length > 0)
        size = size < length - 6 ? size : length - 6;
    const uint8_t* body = packet + 6;
    switch (opcode) {
        case WarOpcode::kNotice:
            OnNotice(body, size);
            return;
        case WarOpcode::kLeaders:
            if (size >= kWarLeaderNoticeSize)
                OnLeaders(body);
            return;
        case WarOpcode::kChallengeNotice:
            if (size >= kWarChallengeSize)
                OnChallenge(body);
            return;
        default:
            return;
    }
}

void InterWar::OnNotice(const uint8_t* b, int size) {
    if (size < 1)
        return;
    const int kind = b[0];
    const int need = WarNoticeMinimum(kind);
    if (need < 0 || size < need)
        return;
    LogLine("war notice : kind %d", kind);
    WarState& w = TheWarState();
    switch (kind) {
        // Kind 1 announces the coming war: the message line with the time left, but no scores yet.
        case 1:
            ShowMessageLine(true);
            ShowScores(false);
            SetTimeMessage(S16(b, 3), 695, 689);
            break;
        // Kind 2 starts the war with both scores at zero, opens the gates, switches the map mode
        // on and marks the war as running.
        case 2:
            ShowMessageLine(true);
            ShowScores(true);
            SetScores(0, 0);
            Run(L().openGates);
            Run(L().setMapMode, 1);
            w.running = 1;
            SetMessage(MainText(690));
            break;
        // Kind 3 is the regular update during the war. The time is read at offset 3 and the scores
        // at 5 and 9; kind 4 has no time, so its scores lie at 4 and 8.
        case 3:
            SetScores(S32(b, 5), S32(b, 9));
            SetTimeMessage(S16(b, 3), 694, 691);
            break;
        case 4: {
            SetScores(S32(b, 4), S32(b, 8));
            const int side = b[3];
            // Side 3 stands for a draw. Otherwise the own side's match gives 1 and anything else
            // 2, so a player without a side sees the picture for a loss.
            result = side == 3 ? 3 : (side == Ask<int>(L().ownSide, 0) ? 1 : 2);
            ShowResultBanner(true);
            Run(L().setMapMode, 0);
            w.running = 0;
            Run(L().endWarMarks);
            ClearWarState();
            // With the ids back at -1, leaders and captains of the finished war no longer count in
            // the next one.
            leaderId[0] = leaderId[1] = captainId[0] = captainId[1] = -1;
            break;
        }
        case 5:
            SetTimeMessage(S16(b, 3), 693, 692);
            break;
        // Kind 6 removes the message line, banner and scores, and sets the map mode back to 0.
        case 6:
            ShowMessageLine(false);
            ShowResultBanner(false);
            ShowScores(false);
            Run(L().setMapMode, 0);
            break;
        default:
            break;
    }
}

// Each leader takes 17 bytes, a 16-bit id and a 15-byte name, so the second one starts at offset
// 17. Index 0 belongs to side 1 and index 1 to side 2, the order on which MayAnswer relies.
void InterWar::OnLeaders(const uint8_t* b) {
    WarState& w = TheWarState();
    leaderId[0] = S16(b, 0);
    StoreName(w.leaderName[0], reinterpret_cast<const char*>(b + 2), 15);
    leaderId[1] = S16(b, 17);
    StoreName(w.leaderName[1], reinterpret_cast<const char*>(b + 19), 15);
    for (int i = 0; i < 2; ++i) {
        // Marks are set only for leaders whose character the client knows at this moment; the ids
        // and names are stored regardless.
        if (!Ask<bool>(L().characterKnown, false, static_cast<int>(leaderId[i])))
            continue;
        Run(L().duelMark, static_cast<int>(leaderId[i]), true);
        if (SameName(w.leaderName[i], OwnName())) {
            SystemLine(2193);
            Run(L().macroToggles, true);
        }
    }
    LogLine("%d", leaderId[0]);
    LogLine("war leaders : %s and %s", w.leaderName[0], w.leaderName[1]);
}

void InterWar::ClearCaptainMarkers() {
    WarState& w = TheWarState();
    // Each side's captain name goes with that side's captain id: the name is emptied when its
    // holder is there to lose the marker.
    for (int s = 0; s < 2; ++s) {
        const int id = captainId[s];
        if (id < 0)
            continue;
        // The faction NPCs count as present without a lookup.
        const bool npc = id == (s == 0 ? kFactionNpcSideOne : kFactionNpcSideTwo);
        if (npc || Ask<bool>(L().characterKnown, false, id))
            std::memset(w.captainName[s], 0, kWarNameSize);
    }
    Run(L().clearCaptainMarks);
}

void InterWar::OnChallenge(const uint8_t* b) {
    const uint16_t command = U16(b, 0), kind = U16(b, 2);
    const int id = U16(b, 4);
    char name[16] = {};
    // Fifteen bytes go into a cleared buffer of sixteen, so the name is terminated even if the
    // field is full.
    std::memcpy(name, b + 6, 15);
    const int side = b[21];
    if (kind != 1 && kind != 111 && kind != 121)
        return;
    WarState& w = TheWarState();
    const int own = Ask<int>(L().ownSide, 0);
    switch (command) {
        case 11: {
            if (side == own)
                return;
            // Must run before the new captain is stored, as it would otherwise empty the name just
            // written.
            ClearCaptainMarkers();
            if (id == kFactionNpcSideTwo && std::strcmp(name, kFactionChallengeNameSideTwo) == 0 &&
                side == 2) {
                // The NPC's id is kept only if it could be marked, but its display name is stored
                // either way.
                if (Ask<bool>(L().markFactionNpc, false, kFactionNpcSideTwo))
                    captainId[1] = kFactionNpcSideTwo;
                StoreName(w.captainName[1], npcNameSideTwo, sizeof npcNameSideTwo);
            } else if (id == kFactionNpcSideOne &&
                       std::strcmp(name, kFactionChallengeNameSideOne) == 0 && side == 1) {
                if (Ask<bool>(L().markFactionNpc, false, kFactionNpcSideOne))
                    captainId[0] = kFactionNpcSideOne;
                StoreName(w.captainName[0], npcNameSideOne, sizeof npcNameSideOne);
            } else if (side == 1 || side == 2) {
                const int s = side - 1;
                const bool known = Ask<bool>(L().characterKnown, false, id);
                if (known)
                    captainId[s] = static_cast<int16_t>(id);
                StoreName(w.captainName[s], name, 15);
                // Only the directly opposing side gets the mark: for a captain of side 2, own must
                // be 3 - 2 = 1. A player of side 3 never meets this condition.
                if (known && own == 3 - side)
                    Run(L().captainMark, id, true);
            }
            break;
        }
        // What happens depends on the player's own duel mark. A marked player sees a system line
        // if the challenge carries their own id, and otherwise the question box; for anyone
        // without the mark the matter is settled at once.
        case 21: {
            const bool marked = Ask<bool>(L().hasDuelMark, false, OwnCharacterId());
            if (id == OwnCharacterId() && marked)
                SystemLine(193);
            else if (marked)
                ShowQuestion(true);
            else
                w.settled = 1;
            break;
        }
        case 23:
            SendWarChatLine(2471);
            w.settled = 1;
            break;
        case 24:
            if (kind == 111 || kind == 121) {
                // SendWarChatLine accepts only a text number, so the line is composed in the
                // table's scratch entry and sent under that entry's number.
                char* scratch = MainTextTable().GetText(MsgTable::kScratchText2);
                const TraceArg arg(MainText(kind == 111 ? 532 : 533));
                FormatTraceText(MainText(2195), &arg, 1, scratch, MsgTable::kTextSize);
                SendWarChatLine(static_cast<int>(MsgTable::kScratchText2));
            }
            if (Ask<bool>(L().characterKnown, false, id))
                Run(L().captainMark, id, false);
            break;
        case 30:
            SystemLine(2477);
            break;
        default:
            break;
    }
}

// Draws one frame of a six-second banner: the opening picture for two seconds, the result for
// three, then the result fading out during the last one.
void InterWar::DrawBanner() {
    const uint32_t now = platform::base::GetTickCount();
    // The distance is taken as a positive number whichever tick is larger, since an unsigned
    // subtraction the wrong way round would give a huge time.
    const uint32_t t = now > bannerStart ? now - bannerStart : bannerStart - now;
    lastBannerPicture = -1;
    if (t >= 6000) {
        ShowResultBanner(false);
        return;
    }
    int picture = result;
    int a = 255;
    bool hideAfter = false;
    if (t < 2000) {
        picture = 0;
    } else if (t >= 5000) {
        // The opacity falls in a straight line over the last second: at 5500 ms it is 500 * 255 /
        // 1000 = 127. Below 20, from 5922 ms on, this frame is still drawn and the banner is then
        // switched off.
        a = static_cast<int>((6000 - t) * 255 / 1000);
        hideAfter = a < 20;
    }
    if (picture < 0 || picture > 3)
        return;
    // Only the top byte, the opacity, is replaced; the picture's colour stays as it was.
    bannerColours[picture] = (bannerColours[picture] & 0x00FFFFFFu) | (uint32_t(a) << 24);
    UiDraw().WindowStates(true);
    DrawTextureQuadRegion(bannerX, bannerY, bannerW, bannerH, resultPictures[picture], bannerW,
                          bannerH, bannerColours[picture]);
    UiDraw().WindowStates(false);
    lastBannerPicture = picture;
    lastBannerAlpha = a;
    if (hideAfter)
        ShowResultBanner(false);
}

intptr_t InterWar::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case UiMessageKind::kDraw:
            if (param != UiDrawPass::kMain)
                break;
            if (vsShown) {
                UiDraw().WindowStates(true);
                DrawTexture(vsX, vsY, 0, 0, vsPicture, 255);
                UiDraw().WindowStates(false);
            }
            if (visible)
                DrawBanner();
            break;
        case UiMessageKind::kUpdate: {
            const uint32_t now = platform::base::GetTickCount();
            // The unsigned subtraction stays correct when the tick counter wraps around to zero.
            if (messageTick != 0 && now - messageTick > kMessageLifeMs) {
                if (messageText)
                    messageText->SetText("");
                messageTick = 0;
            }
            if (leftFrame && leftFrame->visible)
                leftFrame->x = (7 - leftScore->digitCount) * digitWidth +
                               UiShell().ScreenWidth() / 2 - 258;
            break;
        }
        case ObjectMessageKind::kServerPacket:
            // Only the copy handed over with extra equal to 1 is acted on.
            if (extra == 1 && param)
                OnPacket(reinterpret_cast<const uint8_t*>(param), ReceivedPacketLength());
            break;
        case UiMessageKind::kClick:
            // Accepting also marks the challenge as settled, while refusing leaves that flag
            // unchanged; both close the question.
            if (param == 30) {
                SendChallengeAccept();
                TheWarState().settled = 1;
                ShowQuestion(false);
            } else if (param == 31) {
                SendChallengeRefuse();
                ShowQuestion(false);
            }
            break;
        case ObjectMessageKind::kScreenSizeChanged: {
            const int W = UiShell().ScreenWidth();
            if (messageFrame) {
                messageFrame->width = W;
                messageFrame->x = 0;
                messageFrame->y = 110;
            }
            // This is the place for a full seven digits; while the frame is shown, the next update
            // adds the shift for shorter scores.
            leftFrame->x = W / 2 - 258;
            leftFrame->y = 40;
            rightFrame->x = W / 2 + 133;
            rightFrame->y = 40;
            vsX = W / 2 - 18;
            vsY = 40;
            break;
        }
        default:
            break;
    }
    return 1;
}

CLIENT_LINK_TABLE(WarWindowLinks, WarWindow(), ownSide, characterKnown, duelMark, hasDuelMark,
                  captainMark, markFactionNpc, clearCaptainMarks, endWarMarks, macroToggles,
                  setMapMode, openGates, npcName);
