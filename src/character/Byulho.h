#pragma once
// One title slot of a character: a colour blending from A to B in half the title's period and
// back in the other half, and an image stepping through its frames once a period. The slot
// points at its definition in the title table.
#include <cstdint>

struct TitleRecord;

constexpr int32_t kTitleNoRecord = static_cast<int32_t>(0x80004005);

class Byulho {
public:
    Byulho() = default;
    virtual ~Byulho() = default;

    // Looks the (type, number) title up (the table is read on first use); colours are RGB in the
    // low 24 bits. Without a record the slot is empty.
    void Set(int32_t type, int32_t number, uint32_t colourA, uint32_t colourB);
    // One drawn frame with the frame clock's elapsed seconds, or the given ones.
    void Update();
    void Update(float seconds);

    // 0, or kTitleNoRecord with out = -1 (colour) / 0 (icon type, frame) without a record.
    int32_t GetColour(uint32_t* argb) const;
    int32_t GetIconType(int32_t* type) const;
    int32_t GetFrame(int32_t* frame) const;
    void GetSettings(int32_t* type, int32_t* number, uint32_t* colourA, uint32_t* colourB) const;

    const TitleRecord* Record() const { return record_; }
    bool HasRecord() const { return record_ != nullptr; }
    float Progress() const { return progress_; }

private:
    const TitleRecord* record_ = nullptr;
    int32_t type_ = 0, number_ = 0;
    uint32_t argA_ = 0xFFFFFFFF, argB_ = 0xFFFFFFFF;
    float progress_ = 0, frameTime_ = 0;
    float current_[4] = {1, 1, 1, 1};
    float halfPeriod_ = 0, elapsed_ = 0;
    float colourA_[4] = {}, colourB_[4] = {};
    float rateAB_[4] = {}, rateBA_[4] = {};
};
