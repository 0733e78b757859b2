/*
 * Checks what a bare control holds and answers by default, and that a subclass can override an
 * answer seen through the base. Construction enters a control in the global object list and
 * destruction takes it out.
 */
#include "ui/INTERBASE.h"

#include <gtest/gtest.h>

#include "fakes/RecordingObject.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"

namespace {

class ItemIcon : public INTERBASE {
public:
    bool IsItemSlot() override { return true; }
};

TEST(INTERBASE, DefaultsOfEveryControl) {
    // Empties the object list, so the first control gets slot 0 and the second slot 1.
    fakes::ResetFrameworkState();
    {
        INTERBASE control;
        EXPECT_EQ(control.classId, ObjectClassId::kInterBase);
        EXPECT_EQ(control.layer, kInterBaseLayer);
        EXPECT_EQ(control.slotIndex, 0);
        EXPECT_EQ(ObjectAt(0), &control);
        EXPECT_EQ(control.OnMessage(ObjectMessageKind::kUpdate, 0, 0), 1);
        EXPECT_EQ(control.Check(), 1);
        EXPECT_FALSE(control.IsItemSlot());
        EXPECT_TRUE(control.CanOpenMenu(nullptr, 1, 0, 2));
        control.OnMenuCommand(nullptr, 1, 1025, "text");

        ItemIcon icon;  // through the base: the overriding slot answers
        INTERBASE& base = icon;
        EXPECT_TRUE(base.IsItemSlot());
        EXPECT_EQ(icon.slotIndex, 1);
    }
    EXPECT_EQ(ObjectAt(0), nullptr);
    fakes::ResetFrameworkState();
}

}  // namespace
