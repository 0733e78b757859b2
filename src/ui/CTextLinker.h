#pragma once
// Guide links in the chat window's lines: known key words of the link list are found in each
// drawn line, underlined in the link colour, and open a guide page or a picture when clicked.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/INTERBASE.h"

class InterWindow;
class ButtonClass;
namespace rozu {
class cTexture;
}

constexpr int kGuideKeySize = 32;
constexpr int kGuideTargetSize = 1024;
constexpr int kGuideMinKey = 3;
constexpr int kLinkLines = 512;
constexpr int kLinkSlotsPerLine = 6;
constexpr int kLinkCloseButton = 100;
constexpr uint32_t kLinkColor = 0xFF0099FFu;
constexpr uint32_t kLinkHoverColor = 0xFF00FFFFu;
constexpr int kGuideLinkWeb = 1, kGuideLinkPicture = 2;
extern const char* const kGuideLinkFile;

struct GuideLink {
    int32_t id = 0;
    char key[kGuideKeySize] = {};
    int32_t kind = 0;
    char target[kGuideTargetSize] = {};
};

// The links of the file's bytes (descrambled here); false for a wrong magic or an empty file.
// Keys and targets longer than their fields are cut; rows the bytes do not hold are not made.
bool ParseGuideLinkList(const std::vector<uint8_t>& file, std::vector<GuideLink>& links);

// What the linker needs of the windows above it.
struct TextLinkLinkSet {
    // The web window: OpenPage (mode, page or null, flag); false without a web window.
    std::function<bool(int mode, const char* page, int flag)> openPage;
};
TextLinkLinkSet& TextLinkLinks();

struct LinkHotSpot {
    int32_t link = -1;
    int32_t left = -1, top = -1, right = -1, bottom = -1;
};

class CTextLinker : public INTERBASE {
public:
    explicit CTextLinker(OBJECT* chatWindow);
    ~CTextLinker() override;

    bool LoadLinkList();
    void ClearHotSpots();
    void AddHotSpot(int line, int link, int left, int top, int right, int bottom);
    // The used slot under the mouse, or null.
    const LinkHotSpot* HitTest() const;
    bool ScanLine(int line, const char* text, int left, int top, int right, int bottom);
    void DrawLineLinks(int line);
    void ClosePicture();
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    std::vector<GuideLink> links;
    uint8_t loaded = 0;
    LinkHotSpot hotSpots[kLinkLines][kLinkSlotsPerLine];
    InterWindow* pictureWindow = nullptr;
    ButtonClass* closeButton = nullptr;
    int32_t pictureLeft = 0, pictureTop = 0, pictureRight = 0, pictureBottom = 0;
    rozu::cTexture* picture = nullptr;
    uint8_t linkOpen = 0;

private:
    // The places of the link words drawn since the hot spots were last cleared, and before
    // that: a word drawn at a place it did not have in the last frame is logged once.
    struct ShownLink {
        int link, left, top;
    };
    std::vector<ShownLink> shownNow_, shownBefore_;
};
