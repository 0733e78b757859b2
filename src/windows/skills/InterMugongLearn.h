#pragma once
// The confirmation shown before a martial-art book is used: the item-use path hands the use over
// instead of sending it, and the request goes out only when the player presses OK.
#include <cstdint>

#include "ui/INTERBASE.h"

class IFManager;
class InterWindow;

extern const char* const kMugongLearnFrameImage;
constexpr int kBookOkButton = 99, kBookCancelButton = 98;
constexpr int kBookFrameY = 95;

struct PendingBookUse {
    uint8_t bagKind = 0;
    uint8_t slot = 0;
    uint64_t itemId = 0;
    uint32_t count = 0;
};

class InterMugongLearn : public INTERBASE {
public:
    explicit InterMugongLearn(IFManager* manager);
    ~InterMugongLearn() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    void SetPendingUse(const PendingBookUse& use) { pending = use; }
    void Show(bool show);
    bool Shown() const;
    bool CloseOnEscape();
    void SendUse();
    void Recentre();

    InterWindow* frame = nullptr;
    PendingBookUse pending;
};
