/*
 * Checks the file selection dialog from the filter bytes that go in to the path that comes out.
 * The first two tests look at the filter and the flags without opening anything. The last two run
 * the dialog while a DialogCatcher answers it, so the answer has to be queued before Run is
 * called. Run's error code is zero after a cancel as well as after a choice; only its return value
 * tells the two apart.
 */
#include <gtest/gtest.h>

#include <cderr.h>

#include <string>

#include "DialogCatcher.h"
#include "PhonebookTestSupport.h"
#include "TestPaths.h"
#include "TextResourceLoader.h"
#include "UIFileSelectionDialog.h"
#include "ktext/TextIds.h"

namespace {

constexpr int kFileNameBox = 0x47c;  // cmb13 of the explorer-style dialog

// The buffer's length is in bytes, hence the division. Passing the length keeps the embedded NULs;
// building from the pointer alone would stop after the first label.
std::wstring FilterText(const ByteBuffer& filter) {
    const wchar_t* text = reinterpret_cast<const wchar_t*>(filter.getLpbyte());
    return std::wstring(text, filter.getDword() / sizeof(wchar_t));
}

TEST(UIFileSelectionDialog, FilterHoldsNulTerminatedPairsAndAFinalNul) {
    const ByteBuffer filter =
        UIFileSelectionDialog::BuildFilter({TextId::PhoneBookFilesFilter, TextId::AllFilesFilter},
                                           {CKString(L"*.kpb2;*.kpb; *.pb"), CKString(L"*.*")});
    // The NULs are added as single characters because one inside a literal would cut the appended
    // text short. The last one ends the whole list.
    const std::wstring expected =
        std::wstring(TextResourceLoader::LoadStringW(TextId::PhoneBookFilesFilter)) + L'\0' +
        L"*.kpb2;*.kpb; *.pb" + L'\0' +
        std::wstring(TextResourceLoader::LoadStringW(TextId::AllFilesFilter)) + L'\0' + L"*.*" + L'\0' +
        L'\0';
    EXPECT_EQ(FilterText(filter), expected);
    const std::wstring single = std::wstring(TextResourceLoader::LoadStringW(TextId::PhoneBookFilesFilter)) +
                                L'\0' + L"*.pb" + L'\0' + L'\0';
    EXPECT_EQ(FilterText(UIFileSelectionDialog::BuildFilter(CKString(L"*.pb"))), single);
}

TEST(UIFileSelectionDialog, FlagsAlwaysAskForTheExplorerStyle) {
    UIFileSelectionDialog dialog(UIFileSelectionDialog::kOpen, L"kpb2", L"", OFN_HIDEREADONLY, ByteBuffer(),
                                 nullptr);
    EXPECT_EQ(dialog.GetFlags(), DWORD(OFN_HIDEREADONLY | OFN_EXPLORER));
    // This value lacks the OFN_EXPLORER bit, so the setter has to add it just as the constructor
    // does.
    dialog.SetFlags(0x1804);
    EXPECT_EQ(dialog.GetFlags(), DWORD(0x1804 | OFN_EXPLORER));
}

TEST(UIFileSelectionDialog, CancelGivesFalseWithErrorZeroAndNoPath) {
    pbtest::TempFolder folder;
    CurrentDirectoryKeeper keeper;
    DialogCatcher catcher;
    catcher.QueueAnswer(IDCANCEL);
    UIFileSelectionDialog dialog(UIFileSelectionDialog::kOpen, L"kpb2", folder.Path(L"start.kpb2").c_str(),
                                 OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST,
                                 UIFileSelectionDialog::BuildFilter(CKString(L"*.kpb2")), nullptr);
    dialog.SetDialogTitle(L"Open a book");
    // Starts nonzero so that the zero expected below must come from Run.
    DWORD error = 12345;
    EXPECT_FALSE(dialog.Run(error));
    EXPECT_EQ(error, 0u);
    EXPECT_STREQ(dialog.GetPath(), L"");
    ASSERT_EQ(catcher.Count(), 1u);
    EXPECT_EQ(catcher.Last().caption, L"Open a book");
}

TEST(UIFileSelectionDialog, ChosenFileGivesItsFullPath) {
    pbtest::TempFolder folder;
    CurrentDirectoryKeeper keeper;
    const std::wstring path = folder.Path(L"chosen.kpb2");
    CloseHandle(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DialogCatcher catcher;
    catcher.QueueAction([&](HWND window) {
        SetDlgItemTextW(window, kFileNameBox, path.c_str());
        // Posted, not sent, so the action returns before the dialog handles OK and closes.
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    // The chosen file already exists, but without OFN_OVERWRITEPROMPT no second question appears
    // that would need its own answer.
    UIFileSelectionDialog dialog(UIFileSelectionDialog::kSave, L"kpb2", L"",
                                 OFN_HIDEREADONLY | OFN_PATHMUSTEXIST,
                                 UIFileSelectionDialog::BuildFilter(CKString(L"*.kpb2")), nullptr);
    DWORD error = 1;
    ASSERT_TRUE(dialog.Run(error));
    EXPECT_EQ(error, 0u);
    EXPECT_EQ(CKString(dialog.GetPath()).CompareNoCase(path.c_str()), 0) << dialog.GetPath().GetString();
    EXPECT_STREQ(dialog.GetFileTitle(), L"chosen.kpb2");
    EXPECT_LE(dialog.GetPath().GetLength(), 260);
}

}  // namespace
