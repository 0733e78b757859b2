#pragma once
// What the interface framework asks of the interface manager (the in-game window owner) and of
// its chat window. The interface manager installs its own when the game scene comes up; before
// that the defaults answer "no interface manager, no chat window", which every caller treats
// as nothing to do.
#include <cstdint>

class EditBox;

// seam: subsystem 12, interface manager and main HUD
class InterfaceManagerLink {
public:
    virtual ~InterfaceManagerLink() = default;
    // True while the interface manager exists (only in the game).
    virtual bool Exists() { return false; }
    // A system line: the text-table entry on the channel, added to the chat window's list.
    virtual void AddSysMessage(int /*textIndex*/, int /*channel*/) {}
    // True while the main bar shows its alternate look (main_interface_1024_asc.bmp).
    virtual bool AlternateMainBarLook() { return false; }
};

// seam: subsystem 14, chat and messenger
class ChatWindowLink {
public:
    virtual ~ChatWindowLink() = default;
    // True while the interface manager has its chat window.
    virtual bool Exists() { return false; }
    // The chat list's draw starts: the text linker forgets the rows of the last frame.
    virtual void ResetTextLinks() {}
    // One drawn chat row, so that links inside it can be clicked.
    virtual void AddTextLinkLine(int /*messageSlot*/, const char* /*rowText*/, int /*left*/,
                                 int /*top*/, int /*right*/, int /*bottom*/) {}
    // Gives the input focus to the chat input line.
    virtual void FocusInput() {}
    // The chat input line (null while there is none).
    virtual EditBox* InputLine() { return nullptr; }
    // The flag that lets the chat line claim typing (1 at start).
    virtual void SetChatInputFlag(uint8_t /*on*/) {}
    virtual uint8_t ChatInputFlag() { return 1; }
    // The layout the chat window last gave its list: 0 above the main bar, 1 full width.
    virtual int LayoutMode() { return 0; }
};

InterfaceManagerLink& InterfaceManagerLinks();
void SetInterfaceManagerLink(InterfaceManagerLink* link);  // null: the default
ChatWindowLink& ChatWindowLinks();
void SetChatWindowLink(ChatWindowLink* link);  // null: the default
