/*
 * Runs message dialogs while a DialogCatcher is alive, then checks what the catcher recorded of
 * them and the value Run returned. Answers queued beforehand decide how a dialog ends.
 */
#include <gtest/gtest.h>

#include "DialogCatcher.h"
#include "MessageDialog.h"
#include "PhonebookTestSupport.h"

using pbtest::ListHost;

namespace {

TEST(MessageDialog, ShowsItsThreeTextsWithTheWarningIconOwnedByTheCaller) {
    ListHost& owner = ListHost::Get();
    DialogCatcher catcher;
    MessageDialog dialog(L"Caption", L"A longer message.", L"Close");
    EXPECT_EQ(dialog.Run(owner.Window()), IDOK);
    ASSERT_EQ(catcher.Count(), 1u);
    const DialogCatcher::Shown& shown = catcher.Last();
    EXPECT_TRUE(shown.messageDialog);
    EXPECT_EQ(shown.caption, L"Caption");
    EXPECT_EQ(shown.text, L"A longer message.");
    EXPECT_EQ(shown.button, L"Close");
    EXPECT_EQ(shown.defaultId, 1257);
    EXPECT_TRUE(shown.iconSet);
    EXPECT_EQ(shown.owner, owner.Window());
    EXPECT_FALSE(shown.windowExStyle & WS_EX_LAYOUTRTL);
}

TEST(MessageDialog, ButtonEndsWithItsResultAndTheCloseBoxWithOk) {
    DialogCatcher catcher;
    MessageDialog dialog(L"Caption", L"Text", L"Close");
    dialog.SetButtonResult(0);
    // IDOK stands for pressing the button, so Run returns the 0 set above; the close box bypasses
    // that setting and still gives IDOK.
    catcher.QueueAnswer(IDOK);
    EXPECT_EQ(dialog.Run(nullptr), 0);
    catcher.QueueAnswer(DialogCatcher::kCloseBox);
    EXPECT_EQ(dialog.Run(nullptr), IDOK);
    EXPECT_EQ(catcher.Count(), 2u);
}

TEST(MessageDialog, RightToLeftUsesTheMirroredTemplate) {
    DialogCatcher catcher;
    MessageDialog dialog(L"Caption", L"Text", L"Close");
    // This run asks for mirroring by argument while the texts are English; the next gives no
    // argument and gets it from the Hebrew text library alone.
    dialog.Run(nullptr, true);
    ASSERT_TRUE(pbtest::UseLanguage(L"he-IL"));
    dialog.Run(nullptr);
    ASSERT_TRUE(pbtest::UseLanguage(L"en-US"));
    ASSERT_EQ(catcher.Count(), 2u);
    EXPECT_TRUE(catcher.Windows()[0].windowExStyle & WS_EX_LAYOUTRTL);
    EXPECT_TRUE(catcher.Windows()[1].windowExStyle & WS_EX_LAYOUTRTL);
}

}  // namespace
