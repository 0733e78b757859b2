#pragma once
// What the interface controls ask of the windows above them, one interface per owner: the
// interface manager with the main bar (whispers, system lines, the two experience bars) and the
// chat window (its layout mode and its input line). The owners register theirs when they are
// made; until then the defaults below answer "no such window".
#include <cstdint>

class EditBox;
class GageBar;

// Owned by the interface manager (it also answers for the main bar it creates).
class InterfaceManagerLink {
public:
    virtual ~InterfaceManagerLink() = default;
    // owner: subsystem 12, interface manager
    // A character name for the chat window to start a whisper to.
    virtual void StartWhisper(const char* /*name*/) {}
    // owner: subsystem 12, interface manager
    // A system line: a text-table entry on a channel or colour code, to the chat window.
    virtual void AddSysMessage(int /*textIndex*/, int /*channel*/) {}
    // owner: subsystem 12, interface manager
    // The main bar's experience bar ("exp") and alternate experience bar ("exp_asc").
    virtual GageBar* ExperienceBar() { return nullptr; }
    virtual GageBar* AlternateExperienceBar() { return nullptr; }
    // owner: subsystem 12, interface manager
    // The player character's grade value (the main bar's alternate look from 6 on).
    virtual int PlayerGrade() { return 0; }
    // owner: subsystem 12, interface manager
    // True while the interface manager exists (only in the game).
    virtual bool Exists() { return false; }
    // owner: subsystem 12, interface manager
    // The interface's own alternate-look flag of the main bar.
    virtual bool AlternateLookFlag() { return false; }
};

// The main bar shows main_interface_1024_asc.bmp: the player's grade is 6 or more, or the
// interface's flag is set.
bool AlternateMainBarLook();

// Owned by the chat window.
class ChatWindowLink {
public:
    virtual ~ChatWindowLink() = default;
    // owner: subsystem 14, chat window
    // The value last handed to the message list's layout: 0 above the main bar, 1 full width.
    virtual int LayoutMode() { return 0; }
    // owner: subsystem 14, chat window
    // The chat line's edit box (null while there is no chat window).
    virtual EditBox* InputLine() { return nullptr; }
    // owner: subsystem 14, chat window
    // True while the interface manager has its chat window.
    virtual bool Exists() { return false; }
    // owner: subsystem 14, chat window
    // A chat list's draw starts: the text linker forgets the rows of the last frame.
    virtual void ResetTextLinks() {}
    // owner: subsystem 14, chat window
    // One drawn chat row (its line's slot, its text and rectangle), so that links in it can be
    // clicked.
    virtual void AddTextLinkLine(int /*messageSlot*/, const char* /*rowText*/, int /*left*/,
                                 int /*top*/, int /*right*/, int /*bottom*/) {}
    // owner: subsystem 14, chat window
    // Gives the input focus to the chat input line.
    virtual void FocusInput() {}
    // owner: subsystem 14, chat window
    // The flag that lets the chat line claim typing (1 at start).
    virtual void SetChatInputFlag(uint8_t /*on*/) {}
    virtual uint8_t ChatInputFlag() { return 1; }
};

InterfaceManagerLink& InterfaceManagerLinks();
void SetInterfaceManagerLink(InterfaceManagerLink* link);  // null: back to the defaults
ChatWindowLink& ChatWindowLinks();
void SetChatWindowLink(ChatWindowLink* link);  // null: back to the defaults
