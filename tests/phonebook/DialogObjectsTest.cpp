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
    // Counts after one warm-up run (texts, bitmaps and window classes are made on first use), then
    // after each of two equal batches of runs. A leak grows with every batch; an object the system
    // makes once, at a moment no test chooses (the mouse of another program's test passing over a
    // button while the suite runs in parallel), shows in one batch only.
    void ExpectNothingLeft(const char* what, const std::function<void()>& cycle) {
        cycle();
        pbtest::ListHost::Pump();
        const int cycles = Cycles() / 2 > 0 ? Cycles() / 2 : 1;
        apptest::GuiCounts counts[3];
        counts[0] = apptest::CountGuiObjects();
        for (int batch = 1; batch <= 2; ++batch) {
            for (int i = 0; i < cycles; ++i) cycle();
            pbtest::ListHost::Pump();
            counts[batch] = apptest::CountGuiObjects();
        }
        std::printf("%s dialog, 2 x %d runs: GDI objects %u -> %u -> %u, windows %u -> %u -> %u\n", what, cycles,
                    counts[0].gdiObjects, counts[1].gdiObjects, counts[2].gdiObjects, counts[0].windows,
                    counts[1].windows, counts[2].windows);
        EXPECT_TRUE(counts[1].gdiObjects == counts[0].gdiObjects || counts[2].gdiObjects == counts[1].gdiObjects)
            << what << ": GDI objects grew in both batches";
        EXPECT_LE(counts[2].gdiObjects, counts[0].gdiObjects + 1) << what;
        EXPECT_TRUE(counts[1].windows == counts[0].windows || counts[2].windows == counts[1].windows)
            << what << ": windows grew in both batches";
        EXPECT_LE(counts[2].windows, counts[0].windows + 1) << what;
    }
};

TEST_F(DialogObjectsTest, OpeningAndClosingLeavesNoGdiObjectsOrWindows) {
    ShowBook(L"book.kpb2", "kpb2", SmallListing());
    ExpectNothingLeft("entry", [this] { EntryCycle(); });
    ExpectNothingLeft("group (with add-members)", [this] { GroupCycle(); });
    EXPECT_EQ(catcher->Count(), 0u);
}

}  // namespace
