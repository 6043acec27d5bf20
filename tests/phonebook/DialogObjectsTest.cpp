// Opening and closing the entry, group and add-members dialogs many times leaves no GDI object
// and no window behind. KPBOOK_DIALOG_CYCLES sets how many times (default 20).
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "AppTestSupport.h"
#include "CPhonebookEntryDlg.h"
#include "CPhonebookGroupDlg.h"
#include "DialogsTestSupport.h"
#include "resources/resource.h"

using namespace dlgtest;

namespace {

int Cycles() {
    const char* text = std::getenv("KPBOOK_DIALOG_CYCLES");
    const int cycles = text ? std::atoi(text) : 0;
    return cycles > 0 ? cycles : 20;
}

class DialogObjectsTest : public DialogsTest {
protected:
    void EntryCycle() {
        SelectRow(L"Anna Schmidt");
        CPhonebookEntryDlg dialog(*model);
        Scripts::Get().Queue(&EntryDialog, [](HWND w) {
            Click(w, IDC_ENTRY_NEXT);
            Focus(w, IDC_ENTRY_FAX);
            Focus(w, IDC_ENTRY_NAME);
            Click(w, IDCANCEL);
        });
        dialog.Run(host.Window());
    }
    void GroupCycle() {
        SelectRow(L"[Friends]");
        auto dialog = std::make_unique<CPhonebookGroupDlg>(
            static_cast<uint16_t>(mainList.GetItemData(IndexOf(L"[Friends]"))));
        ASSERT_TRUE(dialog->Prepare(*model, false));
        Scripts::Get().Queue(&GroupDialog, [](HWND w) {
            // The add-members dialog opens and closes inside each group dialog.
            Scripts::Get().Queue(&AddMembersDialog, [](HWND add) {
                SetText(add, IDC_ADD_MEMBERS_SEARCH, L"a");
                Click(add, IDCANCEL);
            });
            Click(w, IDC_GROUP_ADD);
            Click(w, IDCANCEL);
        });
        dialog->Run(host.Window());
        model->AttachMainList(&mainList);
        model->Reload(true);
    }
    // Counts after one warm-up run (texts, bitmaps and window classes are made on first use).
    void ExpectNothingLeft(const char* what, const std::function<void()>& cycle) {
        cycle();
        pbtest::ListHost::Pump();
        const apptest::GuiCounts before = apptest::CountGuiObjects();
        const int cycles = Cycles();
        for (int i = 0; i < cycles; ++i) cycle();
        pbtest::ListHost::Pump();
        const apptest::GuiCounts after = apptest::CountGuiObjects();
        std::printf("%s dialog, %d runs: GDI objects %u -> %u, windows %u -> %u\n", what, cycles,
                    before.gdiObjects, after.gdiObjects, before.windows, after.windows);
        EXPECT_EQ(after.gdiObjects, before.gdiObjects) << what;
        EXPECT_EQ(after.windows, before.windows) << what;
    }
};

TEST_F(DialogObjectsTest, OpeningAndClosingLeavesNoGdiObjectsOrWindows) {
    ShowBook(L"book.kpb2", "kpb2", SmallListing());
    ExpectNothingLeft("entry", [this] { EntryCycle(); });
    ExpectNothingLeft("group (with add-members)", [this] { GroupCycle(); });
    EXPECT_EQ(catcher->Count(), 0u);
}

}  // namespace
