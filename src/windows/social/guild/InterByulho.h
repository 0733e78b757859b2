#pragma once
// The title window: a title item offers titles; the player browses them (an entry for no title
// and one for the title worn now among them), sees each on the own character at once, may pick
// one or two colours, and confirms (6000). The new title shows only when the server's answer
// (6001) names the character; 6002 tells of another character's title. It acts on Receive's own
// delivery of each packet (it is on no forward list).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/INTERBASE.h"

class InterSTATIC;
class InterWindow;
class ButtonClass;

constexpr const char* kTitleWindowImage = "..\\datas\\interface\\DATA\\BYULHO_WINDOW_MAIN.D2S";
constexpr uint16_t kTitleChangeOpcode = 6000;
constexpr uint16_t kTitleResultOpcode = 6001;
constexpr uint16_t kTitleNoticeOpcode = 6002;
constexpr int kTitleChangeSize = 32;

struct TitleValues {
    int32_t grade = 0, number = 0, first = -1, second = -1;
    bool operator==(const TitleValues&) const = default;
};

// What the window asks of the characters and the other windows.
struct TitleWindowLinkSet {
    // The title of the grade the own character wears; set it (the preview, or back).
    std::function<TitleValues(int grade)> ownTitle;
    std::function<void(const TitleValues&)> setOwnTitle;
    // The player character with the id wears the title (false: no such character).
    std::function<bool(int32_t id, const TitleValues&)> setTitleOf;
    // The titles an item offers: (title number, name) in the table's order.
    std::function<std::vector<std::pair<int32_t, std::string>>(uint64_t itemId)> titlesFor;
    // A window that keeps a title item from being used (the charm, dye, hairdressing or pet
    // looks windows) is open.
    std::function<bool()> blockingWindowOpen;
    // The mark state B of the own character.
    std::function<int()> markStateB;
    // The camera's close-up on the own character (true) and back.
    std::function<void(bool close)> closeUp;
};
TitleWindowLinkSet& TitleWindowLinks();

class InterByulho : public INTERBASE {
public:
    explicit InterByulho(OBJECT* owner);
    ~InterByulho() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    int CheckUseItem(uint32_t idLow, uint32_t idHigh, int slot, int extra);
    bool ShowWindow(bool show, uint32_t idLow = 0, uint32_t idHigh = 0);
    void ShowEntry();
    void PrevEntry();
    void NextEntry();
    void SetColorMode(bool first);
    void SendTitleChange();
    void ApplyTitle();
    // A colour picked from the bar (RGB).
    void PickColour(uint32_t rgb);
    void OnTitleResult(const uint8_t* packet, int length);
    void OnTitleNotice(const uint8_t* packet, int length);
    bool Open() const { return open != 0; }
    // The name shown for the entry.
    const char* EntryName() const;
    bool OkShown() const;

    int32_t count = 0;
    int32_t index = 0;
    std::vector<std::pair<int32_t, std::string>> titles;
    TitleValues preview, current;
    uint8_t modeFirst = 0, modeSecond = 0;
    uint8_t open = 0;
    uint64_t itemId = 0;
    int32_t slot = 0;
    int32_t extraValue = 0;
    int32_t grade = -1;
    InterWindow* window = nullptr;
    InterSTATIC* nameText = nullptr;
    ButtonClass* ok = nullptr;

private:
    void SetOwn(const TitleValues& v);
};
