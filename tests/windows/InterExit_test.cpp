// The disconnect dialog: the game connection's close opens it through the shell's link, it says
// texts 209 and 210, a second close opens no second one, and its OK button closes the client.
#include "windows/exit/InterExit.h"

#include <gtest/gtest.h>

#include <string>

#include "app/ClientHooks.h"
#include "fakes/LoginFakes.h"
#include "ui/ButtonClass.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"

namespace {

using logintest::T;

TEST(InterExit, TheConnectionsCloseOpensOneDialogWhoseOkClosesTheClient) {
    for (int reason : {1, 2, 3}) {
        SCOPED_TRACE(reason);
        logintest::LoginWorld world;
        ExitDialogLinks() = {};
        InstallExitDialog();
        ASSERT_EQ(DisconnectDialog(), nullptr);
        ClientNet().OpenInterExit(reason);
        InterExit* dialog = DisconnectDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->reason, reason);
        ASSERT_NE(dialog->frame, nullptr);
        EXPECT_TRUE(dialog->frame->visible);
        EXPECT_EQ(std::string(dialog->text->GetText()), T(209) + "\n" + T(210) + "\n");
        // Every later poll of the closed connection reports the close again.
        ClientNet().OpenInterExit(3);
        EXPECT_EQ(DisconnectDialog(), dialog);
        EXPECT_EQ(dialog->reason, reason);
        EXPECT_TRUE(world.system.closes.empty());
        dialog->OnMessage(UiMessageKind::kClick, ExitId::kOk, 0);
        EXPECT_EQ(world.system.closes, "C");
        delete dialog;
        EXPECT_EQ(DisconnectDialog(), nullptr);
        ExitDialogLinks() = {};
    }
}

}  // namespace
