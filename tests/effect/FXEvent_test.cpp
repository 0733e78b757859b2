// Event sequences: sorted by time, each event chained to the next of its own dynamic type, and
// the scale event's rate with a span of 0 taken as 1.
#include "effect/FXEvent.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace FX;
using platform::gfx::D3DXVECTOR3;

namespace {

// Checks the order and links that preparing a sequence gives its events, and the rate a scale
// event writes into an element. Each test passes raw heap events to a sequence, prepares it, reads
// the result through the kept pointers and then destroys it, which ends the use of those pointers.
// The second event kind has an empty Apply and exists to give the chaining something to skip.
struct OtherEvent : IFXEvent {
    explicit OtherEvent(float t) { SetTime(t); }
    void Apply(CFXElement&) override {}
};

}  // namespace

TEST(FXEventSequence, SortedAndChainedByDynamicType) {
    auto* s2 = new CFXScaleEvent(2.0f, {1, 1, 1});
    auto* o1 = new OtherEvent(1.0f);
    auto* s0 = new CFXScaleEvent(0.0f, {1, 1, 1});
    auto* o3 = new OtherEvent(3.0f);
    auto* s4 = new CFXScaleEvent(4.0f, {1, 1, 1});
    // NaN compares false with every number, so sorting by a bare less-than would have no
    // consistent order.
    auto* odd = new CFXScaleEvent(std::nanf(""), {1, 1, 1});
    FXEventSequence seq{s2, o1, odd, s0, o3, s4};
    PrepareEventSequence(seq);
    ASSERT_EQ(seq.size(), 6u);
    EXPECT_EQ(seq[0], s0);
    EXPECT_EQ(seq[1], o1);
    EXPECT_EQ(seq[2], s2);
    EXPECT_EQ(seq[3], o3);
    EXPECT_EQ(seq[4], s4);
    EXPECT_EQ(seq[5], odd) << "a time that is no number sorts last";
    EXPECT_EQ(s0->Next(), s2) << "the other kind in between is passed over";
    EXPECT_EQ(s2->Next(), s4);
    EXPECT_EQ(o1->Next(), o3);
    EXPECT_EQ(o3->Next(), nullptr);
    EXPECT_EQ(s4->Next(), odd);
    EXPECT_EQ(odd->Next(), nullptr);
    DestroyEventSequence(seq);
    EXPECT_TRUE(seq.empty());

    FXEventSequence one{new CFXScaleEvent(1.0f, {2, 2, 2})};
    PrepareEventSequence(one);
    EXPECT_EQ(one[0]->Next(), nullptr);
    DestroyEventSequence(one);
}

TEST(FXScaleEvent, SetsTheSizeRateTowardsTheNextEvent) {
    struct Case {
        const char* what;
        float t0, t1;
        // The expected rate is (v1 - v0) / (t1 - t0): in the first case (2 - 1) / 0.5 = 2 on each
        // axis.
        D3DXVECTOR3 v0, v1, rate;
    } cases[] = {
        {"half a unit of time", 0, 0.5f, {1, 1, 1}, {2, 2, 2}, {2, 2, 2}},
        {"shrinking", 0.5f, 1, {2, 2, 2}, {1, 1, 1}, {-2, -2, -2}},
        {"equal times: span 1", 3, 3, {1, 2, 3}, {4, 4, 4}, {3, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FXEventSequence seq{new CFXScaleEvent(c.t0, c.v0), new CFXScaleEvent(c.t1, c.v1)};
        PrepareEventSequence(seq);
        CFXElement element;
        // Differs from both key values in every case, so a write to the size would show.
        element.size = {6, 6, 6};
        seq[0]->Apply(element);
        EXPECT_FLOAT_EQ(element.sizeRate.x, c.rate.x);
        EXPECT_FLOAT_EQ(element.sizeRate.y, c.rate.y);
        EXPECT_FLOAT_EQ(element.sizeRate.z, c.rate.z);
        EXPECT_EQ(element.size, (D3DXVECTOR3{6, 6, 6})) << "only the rate changes";
        // The last event leaves the rate as the one before set it.
        seq[1]->Apply(element);
        EXPECT_FLOAT_EQ(element.sizeRate.x, c.rate.x);
        DestroyEventSequence(seq);
    }
}
