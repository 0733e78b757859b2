#pragma once
// The mailbox: up to 200 mails listed 30 to a page, a reading view, a writing box that sends one
// mail to one or several characters, deletions the server hears of when the list closes, saving
// a mail as a text file in the client folder, the report view for kind-9 mails and the blinking
// new-mail icon above the main bar.
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "ui/INTERBASE.h"

class Board;
class ButtonClass;
class EditBox;
class InterTextInput;
class InterTextOutput;
class InterWindow;
class TextBox;
namespace rozu {
class cTexture;
}

constexpr int kMailSlots = 200;
constexpr int kMailRowsPerPage = 30;
constexpr int kMailNoRow = 30;
constexpr int kMailSenderSize = 15;
constexpr int kMailTextSize = 201;
constexpr int kMailBodyLimit = 200;   // a body of this many characters is refused
constexpr int kMailHeaderSize = 32;
constexpr int kMailSendRecordSize = 224;
constexpr int kMailRecipients = 8;
constexpr int kMailNameProbes = 1000;  // saved-file numbers tried before giving up

namespace mail_opcode {
constexpr uint16_t kListRequest = 177;
constexpr uint16_t kListAnswer = 178;
constexpr uint16_t kSend = 179;
constexpr uint16_t kSendResult = 180;
constexpr uint16_t kRead = 181;
constexpr uint16_t kReadResult = 182;
}  // namespace mail_opcode

extern const char* const kMailListImage;
extern const char* const kMailWriteImage;
extern const char* const kMailReportImage;
extern const char* const kMailIconImage;
extern const char* const kMailButtonImages[6];
extern const char* const kMailSendImage;

struct MailEntry {
    uint32_t id = 0;  // 0: an empty slot
    uint8_t kind = 0;
    uint8_t date[5] = {};
    uint8_t read = 0;
    uint8_t deleted = 0;  // set by the delete button until the server confirms
    char sender[kMailSenderSize] = {};
    char text[kMailTextSize] = {};
};

// What the window asks of the rest of the client.
struct MailWindowLinks {
    // The local date for the saved file's name.
    std::function<std::tm()> today;
    // The busy flag the NPC service windows set: the write box refuses to open.
    // owner: NPC services (busy flag)
    std::function<bool()> npcServiceBusy;
    // The chat window's input line takes or gives up the focus.
    std::function<void(bool)> chatInputFocus;
};
MailWindowLinks& MailWindow();

class InterMail : public INTERBASE {
public:
    InterMail(int listX, int listY, int writeX, int writeY, OBJECT* manager);
    ~InterMail() override;

    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    void ShowBox(int kind, bool show);
    void OnPacket(const uint8_t* packet, int length);
    void OnMailList(const uint8_t* body, int length);
    void OnSendResult(const uint8_t* body, int length);
    void OnReadResult(const uint8_t* body, int length);

    void AddMailEntry(const uint8_t* header);
    // A mail the client itself puts into the receive box (an item's time-limit warning, the
    // pet's return): listed as one the server listed, and the new-mail icon shown.
    void AddLocalMail(uint32_t id, uint8_t kind, const char* sender, const uint8_t date[5],
                      const char* title);
    void SetMailTitle(uint32_t id, const char* text, int length);
    void RemoveEntry(uint32_t id);
    int FindEntry(uint32_t id) const;
    MailEntry* GetEntry(uint32_t id);
    void SortList();
    void ShowPage(int page);
    void UpdateCounts();
    // The entry shown in a row of the current page, or null.
    MailEntry* RowEntry(int row);

    void RequestList(bool list);
    void SendMail();
    void RequestRead(uint32_t id);
    void OpenMail(uint32_t id);
    // The saved file's name, or empty when nothing was written.
    std::string SaveMail(uint32_t id);

    bool ListShown() const;
    bool WriteShown() const;
    bool ReportShown() const;
    bool IconShown() const;
    std::string CountsText() const;
    std::string OutputText() const;
    std::string ReportText() const;

    InterWindow* listBox = nullptr;
    InterWindow* writeBox = nullptr;
    InterWindow* iconBox = nullptr;
    InterWindow* reportBox = nullptr;
    Board* board = nullptr;
    InterTextOutput* output = nullptr;
    EditBox* recipient = nullptr;
    InterTextInput* body = nullptr;
    TextBox* lengthBox = nullptr;
    TextBox* reportName = nullptr;
    InterTextOutput* reportView = nullptr;
    rozu::cTexture* icon = nullptr;

    MailEntry table[kMailSlots];
    int selectedRow = kMailNoRow;
    int pageCount = 1;
    int page = 0;
    int mailCount = 0;
    int unreadCount = 0;
    bool listOpen = false;
    bool blink = false;

private:
    void OnButton(int id);
    void OnKey(int key);
    void Frame();
    void PlaceIcon(int rightMargin);
    void SetWriteOpen(bool open);
    void ShowReport(const MailEntry& e);
    void Send(const uint8_t* payload, int length, uint16_t opcode);
    MailEntry* Selected();

    OBJECT* manager_ = nullptr;
    std::string outputText_;
    std::string reportText_;
};

// The write box is open (the IME's view asks every frame).
bool MailWriteOpen();

// Recipients of a mail: the text split at ',', blanks dropped, each at most 19 characters, at
// most eight taken.
std::vector<std::string> SplitMailRecipients(const char* text);

// The mail window's slot and its links to the manager, the HUD and the messenger.
void InstallMailWindow();
