#pragma once
// The name plate and the title decorations a Pinokio owns. Their drawing belongs to the name
// plates and titles, which are still to come: until then the plate draws nothing and a title
// only keeps what it was set to (seam: subsystem 7, name plates and titles).
#include <cstdint>

class Pinokio;

class PinoShowName {
public:
    explicit PinoShowName(Pinokio* owner) : owner_(owner) {}
    // The plate's two draw steps: the name line and the marks over it.
    void DrawName() {}
    void DrawMarks() {}
    Pinokio* Owner() const { return owner_; }

private:
    Pinokio* owner_;
};

class Byulho {
public:
    // A title from the title table; grade 0, 1 or 2 picks its colour.
    void Set(uint32_t titleId, uint32_t a, uint32_t b, int grade) {
        titleId_ = titleId, a_ = a, b_ = b, grade_ = grade;
    }
    uint32_t TitleId() const { return titleId_; }
    int Grade() const { return grade_; }

private:
    uint32_t titleId_ = 0, a_ = 0, b_ = 0;
    int grade_ = 0;
};
