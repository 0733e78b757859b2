/*
 * Lets a player choose a guild uniform's symbol and 16 bit colour, shows the choice through the
 * preview link and asks the server for it. The colour is held twice, as the 16 bit value that is
 * sent and stored in presets (colour) and as the expanded one for the preview (currentColour), and
 * both are set together. The symbol is a shared value, GuildUniformSymbol, that outlives a closing
 * of the window. Nothing is worn for good until OnUniformAnswer gets a positive amount from the
 * server and dresses the characters through the links.
 */
#include "windows/social/guild/InterMunpaCloth.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/Log.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "net/PacketDispatcher.h"
#include "net/PacketFields.h"
#include "ui/ControlMessages.h"
#include "ui/EditBox.h"
#include "ui/INTERBASE.h"
#include "ui/InterWindow.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "windows/social/guild/GuildUniform.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/IFManager.h"
#include "windows/npcservice/InterNPCLock.h"
#include "windows/npcservice/ItemCare.h"
#include "windows/npcservice/NpcServiceRegistry.h"
#include "windows/npcservice/NpcServiceWindows.h"
#include "framework/LinkTables.h"

namespace {

constexpr const char* kCloseImage = "..\\datas\\interface\\DATA\\web_btn_close.bmp";
constexpr const char* kStoreImage = "..\\datas\\interface\\DATA\\munpa_cloth_color_add_Button.bmp";
constexpr const char* kClearImage = "..\\datas\\interface\\DATA\\munpa_cloth_color_del_Button.bmp";

// Takes the symbol from the shared value, so that has to be updated before the call. Without a
// preview link nothing happens.
void Preview(uint32_t argb) {
    if (const auto& f = GuildUniformLinks().preview)
        f(argb, GuildUniformSymbol);
}

// No leading zeroes are written: 0x0f3a becomes "f3a" and 0 becomes "0". Four digits at most, so
// the buffer is ample.
std::string Hex(uint16_t v) {
    char text[8];
    std::snprintf(text, sizeof text, "%x", v);
    return text;
}

// 1,234,567
std::string Thousands(int32_t v) {
    // Widened before the sign is turned, as the lowest 32 bit value has no positive counterpart in
    // 32 bits.
    std::string digits = std::to_string(v < 0 ? -int64_t{v} : int64_t{v});
    // Works from the right, so a comma put in does not shift the places still to come: for 1234567
    // the first goes in at 4 and the second at 1.
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3)
        digits.insert(static_cast<size_t>(i), ",");
    return v < 0 ? "-" + digits : digits;
}

}  // namespace

GuildUniformLinkSet& GuildUniformLinks() {
    static GuildUniformLinkSet links;
    return links;
}

InterMunpaCloth::InterMunpaCloth(OBJECT* newOwner) : INTERBASE() {
    classId = ObjectClassId::kInterface;
    SetLayer(14);
    owner = newOwner;
    static const char* const kPages[2] = {kUniformColourPage, kUniformSymbolPage};
    int w = 0, h = 0;
    // The height of the symbol page's picture centres the frame for both pages.
    UiShell().ImageFileSize(kUniformSymbolPage, &w, &h);
    frame = new InterWindow(UiShell().ScreenWidth() / 2 + 100, (UiShell().ScreenHeight() - h) / 2,
                            kPages, 2, this);
    frame->visible = 0;
    AddFrameKeyHandler(120, frame);
    frame->SetTitle(InterfaceTextTable().GetText(19), false);
    CreateButtonOnPage(this, frame, 1, 41, 187, 22, 12, 0);
    CreateButtonOnPage(this, frame, 1, 125, 187, 23, 12, 1);
    CreateImageButtonOnPages(this, frame, 2, 39, 281, kCollateButtonImage, 2, 0);
    // This button and the small one below share number 3, so both take the same way out through
    // CloseAtNpc.
    CreateImageButtonOnPages(this, frame, 2, 105, 281, kCancelButtonImage, 3, 0);
    CreateImageButtonOnPages(this, frame, 2, 166, 3, kCloseImage, 3, 0);
    codeBox = CreateEditBoxOnPage(this, frame, 0, 135, 110, 41, 16, 4, 0);
    CreateImageButton(this, frame, 82, 129, kStoreImage, 100, 0, 0);
    CreateImageButton(this, frame, 135, 129, kClearImage, 101, 0, 0);
}

InterMunpaCloth::~InterMunpaCloth() {
    // Hidden first, while the frame still exists.
    ShowServiceFrame(frame, false);
    DeleteOwnedObjects();
}

void InterMunpaCloth::ShowAtNpc(int32_t npc, bool show) {
    if (show) {
        npcNumber = npc;
        frame->OnMessage(UiMessageKind::kSelectPage, 0, 0);
        ShowServiceFrame(frame, true);
        // A symbol outside 1 to kUniformSymbols, such as an initial 0, falls back to 1; a valid
        // one from the last visit is kept.
        if (GuildUniformSymbol < 1 || GuildUniformSymbol > kUniformSymbols)
            GuildUniformSymbol = 1;
        codeBox->SetText(Hex(colour).c_str());
        shown = 1;
        LogLine("guild uniform window shown at %d, %d", frame->x, frame->y);
        return;
    }
    ShowServiceFrame(frame, false);
    // Puts the own character's look back after a preview. The test of shown, which is cleared only
    // at the end, keeps a repeated hide from restoring again.
    if (const auto& restore = GuildUniformLinks().restoreOwn; restore && shown)
        restore();
    selectedPreset = 0;
    colour = 0;
    currentColour = 0;
    codeBox->KillFocus();
    codeBox->SetText("");
    shown = 0;
}

void InterMunpaCloth::StepSymbol(bool next) {
    GuildUniformSymbol = static_cast<uint16_t>(StepUniformSymbol(GuildUniformSymbol, next));
    Preview(currentColour);
}

void InterMunpaCloth::SendUniform() {
    const CharacterInfo& own = OwnCharacterInfo();
    // Only guild rank 6 may send; for others the button does nothing and gives no message.
    if (own.guildRank != 6)
        return;
    uint8_t packet[22];
    // BuildUniformRequest fills the packet and its result serves as the length; as an argument it
    // is complete before Send runs.
    item_care::Send(packet, BuildUniformRequest(static_cast<int32_t>(own.guildId),
                                                GuildUniformSymbol, colour, packet));
    LogLine("guild uniform sent : symbol %d colour %04x", GuildUniformSymbol, colour);
}

// Only tells the server; the frame is not hidden here but by ShowAtNpc with show false.
void InterMunpaCloth::CloseAtNpc() {
    SendServiceClose(npcNumber);
}

void InterMunpaCloth::PickPreset(int offsetX) {
    const int i = UniformPresetAt(offsetX);
    if (i < 0)
        return;
    // The place is selected even when it is empty, so that the store button can fill it. An empty
    // place, marked by 0, leaves the current colour alone.
    selectedPreset = i;
    const uint16_t preset = GetGuildUniformPresets()[i];
    if (preset == 0)
        return;
    colour = preset;
    currentColour = ExpandUniformColour(preset);
    codeBox->SetText(Hex(colour).c_str());
    Preview(currentColour);
}

void InterMunpaCloth::ReadCode() {
    char text[32] = {};
    codeBox->GetText(text, sizeof text);
    // Read as hexadecimal: "1f3a" gives 0x1f3a, and an empty text gives 0. The limit is applied
    // here too, so the result does not depend on an update having trimmed the box before.
    colour = static_cast<uint16_t>(std::strtoul(LimitUniformCode(text).c_str(), nullptr, 16));
    currentColour = ExpandUniformColour(colour);
    Preview(currentColour);
    codeBox->KillFocus();
}

void InterMunpaCloth::OnUniformAnswer(const uint8_t* packet, int length) {
    // The fields are counted from the body after the 6 byte header, so the minimum is compared
    // with the length less 6.
    if (length - 6 < kUniformAnswerMinimum)
        return;
    const uint8_t* body = packet + 6;
    const int32_t guild = packet_fields::S32(body, 0);
    const uint16_t symbol = packet_fields::U16(body, 6);
    const uint16_t answered = packet_fields::U16(body, 8);
    const int32_t amount = packet_fields::S32(body, 12);
    // An amount of zero or less means the change failed: text 1911 is shown and nobody is dressed.
    if (amount <= 0) {
        item_care::SysLine(1911);
        return;
    }
    if (const auto& dress = GuildUniformLinks().dressGuild)
        dress(guild, symbol, answered);
    const auto& ownId = InterfaceWorld().ownId;
    // The packet's first word is compared with the low 16 bits of the own id, so an own id of
    // 0x12345 matches 0x2345. The guild is dressed in any case; the messages and wearOwn are for
    // the one who asked.
    if (ownId && packet_fields::U16(packet, 0) == static_cast<uint16_t>(ownId())) {
        item_care::SysLine(1910);
        if (const auto& wear = GuildUniformLinks().wearOwn)
            wear(symbol, answered);
        char line[MsgTable::kTextSize];
        // An amount of 1500000 is written as "1,500,000", followed at once by text 229.
        std::snprintf(line, sizeof line, "%s%s", Thousands(amount).c_str(),
                      MainTextTable().GetText(229));
        item_care::PlainLine(line);
    }
    LogLine("guild uniform worn : guild %d symbol %d colour %04x", guild, symbol, answered);
}

intptr_t InterMunpaCloth::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case UiMessageKind::kUpdate:
            if (Shown()) {
                char text[32] = {};
                codeBox->GetText(text, sizeof text);
                const std::string limited = LimitUniformCode(text);
                // Written back only when the limit changed something, so an acceptable text is
                // left alone while the player types.
                if (limited != text)
                    codeBox->SetText(limited.c_str());
            }
            break;
        case UiMessageKind::kEditKey:
            // 13 is the Enter key. Until it is pressed, typed text does not reach colour, so
            // neither sending nor storing uses it.
            if (extra == 13 && Shown())
                ReadCode();
            break;
        case ObjectMessageKind::kServerPacket: {
            // The wanted mark depends on whether this window takes forwarded packets, so of a
            // direct and a forwarded delivery just one is handled.
            const intptr_t wanted = NpcWindowTakesForward(NpcServiceWindow::kGuildUniform) ? 1 : 0;
            if (extra == wanted && param) {
                const auto* p = reinterpret_cast<const uint8_t*>(param);
                const int length = ReceivedPacketLength();
                if (length >= 6 && packet_fields::U16(p, 2) == kUniformAnswerOpcode)
                    OnUniformAnswer(p, length);
            }
            break;
        }
        case UiMessageKind::kClick:
            switch (param) {
                case 0: StepSymbol(false); break;
                case 1: StepSymbol(true); break;
                case 2: SendUniform(); break;
                case 3: CloseAtNpc(); break;
                case 100:
                    // Stores the colour last entered or picked in the selected place, which is 0
                    // after each closing.
                    GetGuildUniformPresets()[selectedPreset] = colour;
                    item_care::SysLine(2134);
                    break;
                case 101:
                    // Empties the place only; the colour in hand and the code box keep their
                    // values.
                    GetGuildUniformPresets()[selectedPreset] = 0;
                    item_care::SysLine(2135);
                    break;
                default: break;
            }
            break;
        default:
            break;
    }
    return 1;
}

CLIENT_LINK_TABLE(GuildUniformLinkSet, GuildUniformLinks(), preview, dressGuild, wearOwn,
                  restoreOwn);
