/*
 * Runs the naming and founding of a guild as two request-and-answer rounds. CheckName sends the
 * typed name with its suffix; the answer stores the approved name, and only then does button 93
 * open the question whose OK calls Found. Found sends that approved name, and a successful answer
 * opens the notice whose OK ends the talk and opens the guild window. Both rounds share the
 * waiting flag, set on sending and cleared by either answer. The boxPage field decides which
 * buttons react, so it changes together with the box's visibility, through OpenBox and HideBox.
 */
#include "windows/npcservice/InterNPCMunpa.h"

#include <cstdio>
#include <cstring>

#include "framework/Log.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "framework/UniCharProcess.h"
#include "net/PacketDispatcher.h"
#include "net/PacketFields.h"
#include "ui/ControlMessages.h"
#include "ui/EditBox.h"
#include "ui/INTERBASE.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/TextBox.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/NpcTalkState.h"
#include "windows/npcservice/InterNPCLock.h"
#include "windows/npcservice/ItemCare.h"
#include "windows/npcservice/NpcServiceRegistry.h"
#include "windows/npcservice/NpcServiceWindows.h"
#include "windows/social/InterMunpa.h"
#include "framework/LinkTables.h"

using item_care::SysLine;

namespace {

constexpr const char* kLeftImage = "..\\datas\\interface\\DATA\\npc_group_btn_left.bmp";
constexpr const char* kRightImage = "..\\datas\\interface\\DATA\\npc_group_btn_right.bmp";
constexpr const char* kCheckImage = "..\\datas\\interface\\DATA\\npc_group_btn_check.bmp";
constexpr const char* kCloseImage = "..\\datas\\interface\\DATA\\web_btn_close.bmp";
// The success value of both answers: the name is free after a check, the guild exists after a
// founding.
constexpr int kResultFree = 99;

// Half of the width left over beside the picture: a 300-pixel picture on a 1024-pixel screen
// starts at 362.
int BoxX() {
    int w = 0, h = 0;
    UiShell().ImageFileSize(kFoundingBoxImage, &w, &h);
    return (UiShell().ScreenWidth() - w) / 2;
}

// The 15-byte name of an answer, cut at its field.
std::string AnswerName(const uint8_t* body) {
    // A name that fills all 15 bytes has no terminator, so the length is bounded before the string
    // is built.
    const auto* c = reinterpret_cast<const char*>(body);
    return std::string(c, strnlen(c, kGuildFullNameSize));
}

}  // namespace

// Built on the first call, so code that fills the links during start-up finds the set constructed.
// Either link may stay unset: SuffixText then gives "" and the founding notice skips opening the
// guild window.
GuildFoundingLinkSet& GuildFoundingLinks() {
    static GuildFoundingLinkSet links;
    return links;
}

// Six header bytes and an 18-byte body make the 24. At most 14 name bytes are copied, to offsets 6
// to 19, so the zeroing leaves a terminator at offset 20 even for the longest name.
int BuildGuildNameRequest(uint16_t opcode, const char* fullName, uint8_t* out) {
    std::memset(out, 0, 24);
    packet_fields::PutRequestHeader(out, 0, opcode, 18);
    std::memcpy(out + 6, fullName, strnlen(fullName, kGuildFullNameSize - 1));
    return 24;
}

InterNPCMunpa::InterNPCMunpa(OBJECT* newOwner) : INTERBASE() {
    classId = ObjectClassId::kInterface;
    SetLayer(14);
    owner = newOwner;
    frame = MakeServiceFrame(this, kFoundingImage);
    description = CreateStatic(this, frame, 30, 45, 180, 155, "", 0, 0xFFFFFFFFu, 0xFF000000u, 0);
    nameBox = CreateEditBox(this, frame, 45, 303, 113, 17, kGuildFullNameSize - 1, 0);
    suffixLabel = CreateTextBox(this, frame, 168, 298, 39, 17, "", 0, 0);
    // Ids 95 and 96 step the suffix, 97 checks the name and 93 goes on to the founding question.
    // The cancel button and the corner button share id 94, so both end the talk through the same
    // case of OnClick.
    CreateImageButton(this, frame, 158, 301, kLeftImage, 95, 0, 0);
    CreateImageButton(this, frame, 208, 301, kRightImage, 96, 0, 0);
    CreateImageButton(this, frame, 52, 328, kCheckImage, 97, 0, 0);
    CreateImageButton(this, frame, 65, 411, kCollateButtonImage, 93, 0, 0);
    CreateImageButton(this, frame, 142, 411, kCancelButtonImage, 94, 0, 0);
    CreateImageButton(this, frame, 227, 4, kCloseImage, 94, 0, 0);
    static const char* const kPages[2] = {kFoundingBoxImage, kFoundingBoxImage};
    box = new InterWindow(BoxX(), 95, kPages, 2, this);
    box->ShowCloseButton(false);
    box->visible = 0;
    AddFrameKeyHandler(120, box);
    boxText = CreateStatic(this, box, 5, 50, 287, 114, "", 5, 0xFFFFFFFFu, 0xFF000000u, 0);
    // The notice and the question show their words in this one control, so it has to be on page 1
    // as well; OpenBox sets its text for either.
    box->AddControlToPage(1, boxText);
    CreateImageButton(this, box, 94, 167, kCollateButtonImage, 98, 0, 0);
    CreateImageButton(this, box, 94, 167, kCollateButtonImage, 100, 0, 1);
    CreateImageButton(this, box, 157, 167, kCancelButtonImage, 101, 0, 1);
}

InterNPCMunpa::~InterNPCMunpa() {
    ShowServiceFrame(frame, false);
    ShowServiceFrame(box, false);
    DeleteOwnedObjects();
}

bool InterNPCMunpa::Shown() const {
    return frame && frame->visible;
}

// Never returns null, because CheckName measures the result with strlen. An unset link, a null
// label or a suffix outside 1 to 7, such as the 0 of a closed window, gives "".
const char* InterNPCMunpa::SuffixText() const {
    const auto& f = GuildFoundingLinks().suffixText;
    const char* s = f && suffix >= 1 && suffix <= kGuildSuffixes
                        ? f(OwnCharacterInfo().side, suffix)
                        : nullptr;
    return s ? s : "";
}

std::string InterNPCMunpa::TypedName() const {
    char text[128] = {};
    if (nameBox)
        nameBox->GetText(text, sizeof text);
    return text;
}

// An empty typed name stays empty, so a suffix alone does not count as a name. The buffer size
// passed to snprintf cuts the result to 14 bytes, the same limit the request has.
std::string InterNPCMunpa::FullName() const {
    const std::string name = TypedName();
    if (name.empty())
        return name;
    char full[kGuildFullNameSize + 1] = {};
    std::snprintf(full, kGuildFullNameSize, "%s%s", name.c_str(), SuffixText());
    return full;
}

// Works as a toggle: a call while the window is shown closes it, whatever the arguments. Opening
// resets the approval, the founded mark and the waiting flag, so nothing from an earlier talk can
// be confirmed in this one.
void InterNPCMunpa::ShowAtNpc(int32_t npc, int x, int y) {
    if (!Shown()) {
        frame->x = x;
        frame->y = y;
        suffix = 1;
        npcNumber = npc;
        approvedName[0] = '\0';
        founded = 0;
        waiting = 0;
        ShowServiceFrame(frame, true);
        visible = 1;
        if (suffixLabel)
            suffixLabel->SetText(SuffixText());
        char text[MsgTable::kTextSize] = {};
        // NPC 9 joins messages 430 to 436 and NPC 12 joins 437 to 443, one per line; other NPCs
        // show message 429 alone.
        if (npc == 9 || npc == 12) {
            const int first = npc == 9 ? 430 : 437;
            for (int i = 0; i < 7; ++i) {
                // Each pass appends at the current end. snprintf always terminates within its
                // size, so the remaining size stays at least 1 and a long text is cut instead of
                // overrunning.
                const size_t at = strnlen(text, sizeof text);
                std::snprintf(text + at, sizeof text - at, "%s\n", MainText(first + i));
            }
        } else {
            std::snprintf(text, sizeof text, "%s", MainText(429));
        }
        description->SetText(text, false);
        nameBox->SetText("");
        nameBox->SetFocus();
        return;
    }
    HideBox();
    ShowServiceFrame(frame, false);
    visible = 0;
    suffix = 0;
    npcNumber = 0;
    // Released here because OnMessage sets the lock again on each update while the window is
    // shown; a closing that left it set would keep it on.
    InteractionLock = 0;
    nameBox->KillFocus();
    nameBox->SetText("");
}

void InterNPCMunpa::SendNpcClose() {
    SendServiceClose(npcNumber);
}

// Wraps at both ends: from 7 a step forward gives 8 and so 1, from 1 a step back gives 0 and so 7.
// The approved name is left alone; button 93 and Found notice the changed suffix by comparing full
// names.
void InterNPCMunpa::StepSuffix(int step) {
    if (suffix == 0)
        nameBox->SetFocus();
    suffix += step;
    if (suffix < 1)
        suffix = kGuildSuffixes;
    if (suffix > kGuildSuffixes)
        suffix = 1;
    if (suffixLabel)
        suffixLabel->SetText(SuffixText());
}

// The waiting flag is tested last, so the player still gets the message about a bad name while an
// answer is outstanding. Text that fails the validity test is wiped, while a name that is merely
// too long stays for editing.
void InterNPCMunpa::CheckName() {
    if (OwnCharacterInfo().side == 0) {
        SysLine(455);
        return;
    }
    const std::string name = TypedName();
    if (name.empty())
        return;
    if (!CUniCharProcess::IsValidNameText(name)) {
        char line[MsgTable::kTextSize];
        std::snprintf(line, sizeof line, "%s%s", MainText(147), MainText(148));
        item_care::PlainLine(line);
        nameBox->SetText("");
        return;
    }
    // The full name and its terminator fit the 15-byte field.
    if (name.size() + std::strlen(SuffixText()) >= kGuildFullNameSize) {
        SysLine(1143);
        nameBox->KillFocus();
        nameBox->SetFocus();
        return;
    }
    if (waiting)
        return;
    uint8_t packet[24];
    item_care::Send(packet, BuildGuildNameRequest(GuildFoundOpcode::kCheck, FullName().c_str(),
                                                  packet));
    waiting = 1;
    LogLine("guild name check : %s", FullName().c_str());
}

// Tests the conditions locally before sending, with the same messages the server's refusals use:
// no guild yet, grade 2 or more, and at least 1000000 money, the exact sum being enough. An unset
// or false ownExists link ends it without a message.
void InterNPCMunpa::Found() {
    const auto& exists = GuildWindow().ownExists;
    if (!exists || !exists())
        return;
    const CharacterInfo& own = OwnCharacterInfo();
    if (own.guildId != 0) {
        SysLine(457);
        return;
    }
    if (own.grade < 2) {
        SysLine(455);
        return;
    }
    if (own.money < kGuildFoundingMoney) {
        SysLine(452);
        return;
    }
    // The name changed after the check: check it again instead of founding.
    if (FullName() != approvedName) {
        CheckName();
        return;
    }
    if (waiting)
        return;
    uint8_t packet[24];
    // The approved name equals the current full name at this point, so the server gets back the
    // name it answered for.
    item_care::Send(packet, BuildGuildNameRequest(GuildFoundOpcode::kFound, approvedName, packet));
    waiting = 1;
}

// The text and page are set before the box is shown, so it does not appear with its previous
// content. From here until HideBox the main frame's buttons do nothing.
void InterNPCMunpa::OpenBox(int page, const char* text) {
    boxPage = page;
    boxText->SetText(text, false);
    box->OnMessage(UiMessageKind::kSelectPage, page, 0);
    ShowServiceFrame(box, true);
}

void InterNPCMunpa::HideBox() {
    boxPage = -1;
    ShowServiceFrame(box, false);
}

// Each box button is tied to its page, so a click counts only when its page is the open one. The
// frame's own ids are handled only while boxPage is -1.
void InterNPCMunpa::OnClick(int id) {
    if (boxPage < 0) {
        switch (id) {
            case 95: StepSuffix(-1); return;
            case 96: StepSuffix(1); return;
            case 97: CheckName(); return;
            case 93: {
                if (!approvedName[0])
                    return;
                const std::string full = FullName();
                // Typing or stepping the suffix after the check makes the names differ; message
                // 139 then shows instead of the question.
                if (full != approvedName) {
                    SysLine(139);
                    return;
                }
                char text[MsgTable::kTextSize];
                if (suffix < 1 || suffix > kGuildSuffixes)
                    std::snprintf(text, sizeof text, "%s\n", MainText(451));
                else
                    std::snprintf(text, sizeof text, "'%s'%s\n", full.c_str(),
                                  MainText(suffix == 2 || suffix == 4 || suffix == 5 ? 460 : 459));
                OpenBox(1, text);
                return;
            }
            case 94: SendNpcClose(); return;
            default: return;
        }
    }
    if (id == 98 && boxPage == 0) {
        HideBox();
        // The notice on page 0 serves both answers. Only a founding sets this mark, so OK after a
        // plain name check just hides the box and lets the player go on.
        if (founded) {
            SendNpcClose();
            if (const auto& open = GuildFoundingLinks().openGuildWindow)
                open();
            founded = 0;
        }
    } else if (id == 100 && boxPage == 1) {
        HideBox();
        Found();
    } else if (id == 101 && boxPage == 1) {
        HideBox();
    }
}

// Needs 24 bytes: the header, then a body with the name at 0 and the result at 16, which is offset
// 22 of the packet. Other opcodes and shorter packets return before the waiting flag is touched.
void InterNPCMunpa::OnServerMessage(const uint8_t* packet, int length) {
    if (!packet || length < 6)
        return;
    const uint16_t opcode = packet_fields::U16(packet, 2);
    if (opcode != GuildFoundOpcode::kCheckResult && opcode != GuildFoundOpcode::kFoundResult)
        return;
    // The name's field and the result behind it.
    if (length - 6 < 18)
        return;
    const uint8_t* body = packet + 6;
    const uint16_t result = packet_fields::U16(body, 16);
    waiting = 0;
    const std::string name = AnswerName(body);
    char text[MsgTable::kTextSize];
    if (opcode == GuildFoundOpcode::kCheckResult) {
        if (result == 0)
            return;
        if (result == 1)
            SysLine(454);
        else if (result == 6)
            SysLine(453);
        if (result == kResultFree) {
            std::snprintf(text, sizeof text, "%s %s\n", MainText(461), name.c_str());
            // The name is taken from the answer and not from the edit box, because the player may
            // have typed on while the request was under way.
            std::snprintf(approvedName, sizeof approvedName, "%s", name.c_str());
            OpenBox(0, text);
            LogLine("guild name free : %s", approvedName);
        } else {
            // A refused check empties the field for a new name; result 0 has already returned and
            // leaves the text as it was.
            nameBox->SetText("");
            nameBox->SetFocus();
        }
        return;
    }
    // Refusals 1 to 6 show only a message and keep the typed and the approved name, so the player
    // can try again without a new check.
    switch (result) {
        case 1: SysLine(454); return;
        case 2: SysLine(455); return;
        case 3: SysLine(456); return;
        case 4: SysLine(452); return;
        case 5: SysLine(457); return;
        case 6: SysLine(453); return;
        case kResultFree: {
            founded = 1;
            std::snprintf(approvedName, sizeof approvedName, "%s", name.c_str());
            std::snprintf(text, sizeof text, "%s\n", MainText(458));
            OpenBox(0, text);
            // A bare six-byte header with the opcode at offset 2, low byte first: 232 becomes the
            // bytes 232 and 0.
            uint8_t refresh[6] = {0, 0, GuildFoundOpcode::kRefresh & 0xFF,
                                  GuildFoundOpcode::kRefresh >> 8, 0, 0};
            item_care::Send(refresh, 6);
            LogLine("guild founded : %s", approvedName);
            return;
        }
        default: return;
    }
}

intptr_t InterNPCMunpa::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case UiMessageKind::kUpdate:
            if (Shown())
                InteractionLock = 1;
            break;
        case UiMessageKind::kEditKey:
            // Enter dismisses an open box, which on the question page means no founding; with no
            // box open it checks the name.
            if (extra == 13 && Shown()) {
                if (boxPage >= 0)
                    HideBox();
                else
                    CheckName();
            }
            break;
        case ObjectMessageKind::kServerPacket: {
            // One copy: the box's forward when the box forwards to the window, else Receive's.
            const intptr_t wanted = NpcWindowTakesForward(NpcServiceWindow::kGuildFounding) ? 1 : 0;
            // A server packet can arrive both directly (extra 0) and through the box (extra 1).
            // Taking just one of them keeps an answer from being handled twice.
            if (extra == wanted && param)
                OnServerMessage(reinterpret_cast<const uint8_t*>(param), ReceivedPacketLength());
            break;
        }
        case UiMessageKind::kClick:
            OnClick(static_cast<int>(param));
            break;
        // Only the box's x is worked out again; its y keeps the value from the constructor.
        case ObjectMessageKind::kScreenSizeChanged:
            CentreServiceFrame(frame);
            if (box)
                box->x = BoxX();
            break;
        default:
            break;
    }
    return 1;
}

CLIENT_LINK_TABLE(GuildFoundingLinkSet, GuildFoundingLinks(), suffixText, openGuildWindow);
