// vCard files through the import and export dialog, driven through its controls as a user does:
// the path typed, OK pressed, nothing else; the book read back from its file.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "CImportExportDlg.h"
#include "DialogsTestSupport.h"
#include "VCardFixtures.h"
#include "resources/resource.h"

using namespace dlgtest;

namespace {

std::vector<BookGroup> SortedGroups(const std::wstring& book) {
    std::vector<BookGroup> groups = Dump(book).groups;
    std::sort(groups.begin(), groups.end(), [](const BookGroup& a, const BookGroup& b) { return a.name < b.name; });
    for (BookGroup& group : groups) std::sort(group.members.begin(), group.members.end());
    return groups;
}

std::vector<BookEntry> SortedEntries(const std::wstring& book) {
    std::vector<BookEntry> entries = Dump(book).entries;
    std::sort(entries.begin(), entries.end());
    return entries;
}

class VCardDialogTest : public DialogsTest {
protected:
    // Runs the dialog of the mode with the path typed and OK pressed; after stay, the script goes
    // on while the dialog is still open.
    INT_PTR PathAndOk(int mode, const std::wstring& path, std::function<void(HWND)> stay = nullptr) {
        CImportExportDlg dialog(mode, *model, model->DB().UseWide(), model->DB().Capacity());
        dialog.SetPicture(mode == CImportExportDlg::kImport ? IDB_IMPORT_PICTURE : IDB_EXPORT_PICTURE);
        Scripts::Get().Queue([] { return FindDialog(IDC_IMPEXP_FIELDS); }, [&](HWND w) {
            ShowWindow(w, SW_SHOWNORMAL);
            SetText(w, IDC_IMPEXP_PATH, path);
            Click(w, IDOK);
            if (stay) stay(w);
        });
        const INT_PTR result = dialog.Run(host.Window());
        model->AttachMainList(&mainList);
        model->Reload(true);
        return result;
    }
    std::wstring Write(const std::wstring& name, const std::string& bytes) {
        const std::wstring path = folder.Path(name);
        std::ofstream(std::filesystem::path(path), std::ios::binary) << bytes;
        return path;
    }
};

TEST_F(VCardDialogTest, EachVersionImportsWithItsPathAndOkAlone) {
    int n = 0;
    for (const vcardtest::Fixture& fixture : vcardtest::Fixtures()) {
        SCOPED_TRACE(fixture.version);
        model->CloseBook();
        const std::wstring book = ShowBook((L"dlg" + std::to_wstring(++n) + L".kpb2").c_str(), "kpb2", "");
        const std::wstring file = Write(L"cards" + std::to_wstring(n) + L".vcf", fixture.bytes);
        catcher->Clear();

        EXPECT_EQ(PathAndOk(CImportExportDlg::kImport, file), IDOK);

        std::vector<BookEntry> expected = fixture.entries;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(SortedEntries(book), expected);
        EXPECT_EQ(SortedGroups(book), fixture.groups) << "the group box is on for a file that names groups";
        ASSERT_EQ(catcher->Count(), 1u);
        EXPECT_EQ(catcher->Last().text, fixture.summary());
        EXPECT_EQ(ListNames(mainList.Window()).size(), expected.size() + fixture.groups.size())
            << "the list shows what the import made";
    }
}

// A refused file leaves the dialog open with the reason shown, and the book unwritten.
TEST_F(VCardDialogTest, ARefusedFileKeepsTheDialogOpenAndWritesNothing) {
    const std::wstring book = ShowBook(L"refused.kpb2", "kpb2", SmallListing());
    const uint64_t writes = pbtest::BookWrites(book);
    const std::wstring file =
        Write(L"cut.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann\r\nTEL;TYPE=fax:1\r\nEND:VCARD\r\nBEGIN:VCARD\r\nFN:B");
    bool stillOpen = false;
    const INT_PTR result = PathAndOk(CImportExportDlg::kImport, file, [&](HWND w) {
        stillOpen = IsWindow(w) != FALSE;
        Click(w, IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(stillOpen);
    ASSERT_EQ(catcher->Count(), 1u);
    EXPECT_EQ(catcher->Last().text, Text(TextId::VCardUnterminated));
    EXPECT_EQ(pbtest::BookWrites(book), writes);
}

// Export to a ".vcf" name writes vCard with the dialog's first choices; the file imports back into
// an empty book through the same dialog as the same entries and groups.
TEST_F(VCardDialogTest, ABookExportedAsVCardImportsBackAsTheSameBook) {
    const std::wstring source = ShowBook(L"source.kpb2", "kpb2",
                                         SmallListing() + pbtest::EntryLine("Dora, Dorn", "4444", "D; E", "12") +
                                             "G\tDorn\\Team\tDora, Dorn\t4444\tbernd Maier\t+49 89 2222\n");
    const std::wstring cards = folder.Path(L"book.vcf");
    catcher->Clear();
    EXPECT_EQ(PathAndOk(CImportExportDlg::kExport, cards), IDOK);
    EXPECT_EQ(catcher->Count(), 0u);

    model->CloseBook();
    const std::wstring target = ShowBook(L"target.kpb2", "kpb2", "");
    EXPECT_EQ(PathAndOk(CImportExportDlg::kImport, cards), IDOK);

    EXPECT_EQ(SortedEntries(target), SortedEntries(source));
    EXPECT_EQ(SortedGroups(target), SortedGroups(source));
    EXPECT_EQ(SortedGroups(source).size(), 2u);
}

}  // namespace
