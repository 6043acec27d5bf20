// The New, Open and Save As commands and the opening of books by path, on a real dialog with
// the file dialogs answered by name and books made with kpbtool.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "FilesTestSupport.h"
#include "ktext/TextFormats.h"
#include "ktext/TextIds.h"
#include "resources/resource.h"

using namespace filestest;

namespace {

// Holds a file open without sharing, so nothing else can write it while the object lives.
class LockedFile {
public:
    explicit LockedFile(const std::wstring& path)
        : m_file(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr)) {}
    ~LockedFile() {
        if (m_file != INVALID_HANDLE_VALUE) CloseHandle(m_file);
    }
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;
    bool ok() const { return m_file != INVALID_HANDLE_VALUE; }

private:
    HANDLE m_file;
};

std::wstring SystemText(DWORD error) {
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
                   nullptr, error, LANG_USER_DEFAULT, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring result = text ? text : L"";
    if (text) LocalFree(text);
    return result;
}

// Runs a step on a window's thread once the window is up (timers come after what it posts
// to itself while it comes up).
std::function<void()> g_later;
void CALLBACK RunLater(HWND window, UINT, UINT_PTR id, DWORD) {
    KillTimer(window, id);
    std::function<void()> step = std::move(g_later);
    g_later = nullptr;
    if (step) step();
}
void Later(HWND window, std::function<void()> step) {
    g_later = std::move(step);
    SetTimer(window, 0x4B51, 10, &RunLater);
}

// What a one-argument text says after its "%s".
std::wstring TailOf(UINT id) {
    const std::wstring text = TextOf(id);
    const size_t at = text.find(L"%s");
    return at == std::wstring::npos ? text : text.substr(at + 2);
}

bool EndsWith(const std::wstring& text, const std::wstring& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::wstring Upper(std::wstring text) {
    CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

class BookFileCommandsTest : public FileCommandsTest {
protected:
    // Opens a book as the main dialog's start-up does (no conversion question expected).
    void OpenShown(const std::wstring& path) {
        ASSERT_TRUE(commands->OpenBookFile(path.c_str()));
        catcher->Clear();
    }
    // Clicks Yes in a message box that has it (the file dialog's own overwrite prompt), else OK.
    void AnswerYesOrOk() {
        catcher->QueueAction([](HWND window) {
            const int id = GetDlgItem(window, IDYES) ? IDYES : IDOK;
            PostMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
        });
    }
};

// ---------------------------------------------------------------------------------------------
// Availability

TEST_F(BookFileCommandsTest, FileCommandsFollowTheNoFileCommandsFlagTheEditableFlagAndAnOpenBook) {
    EXPECT_TRUE(commands->CanCreate());
    EXPECT_TRUE(commands->CanOpen());
    EXPECT_FALSE(commands->CanSaveAs());  // no book open
    OpenShown(Book(L"a.kpb2", "kpb2", SmallListing()));
    EXPECT_TRUE(commands->CanSaveAs());
    state.editable = false;
    EXPECT_FALSE(commands->CanCreate());
    EXPECT_TRUE(commands->CanOpen());

    state.editable = true;
    state.noFileCommands = true;
    EXPECT_FALSE(commands->CanCreate());
    EXPECT_FALSE(commands->CanOpen());
    EXPECT_FALSE(commands->CanSaveAs());
    // Unavailable commands show nothing and change nothing.
    const std::wstring open = state.bookPath.GetString();
    commands->NewBookCommand();
    EXPECT_FALSE(commands->OpenBookCommand());
    commands->SaveBookAsCommand();
    EXPECT_EQ(catcher->Count(), 0u);
    EXPECT_EQ(std::wstring(state.bookPath.GetString()), open);
}

TEST(BookKindForPath, DrivesFromGAndPathsWithTwoBackslashesAreSharedAsIsAReadOnlyRequest) {
    struct Case {
        const wchar_t* path;
        bool readOnlyRequest;
        int kind;
    };
    const Case cases[] = {
        {L"C:\\books\\a.kpb2", false, 1}, {L"a:\\a.kpb2", false, 1},      {L"F:\\a.kpb2", false, 1},
        {L"G:\\a.kpb2", false, 2},        {L"g:\\a.kpb2", false, 2},      {L"Z:\\a.kpb2", false, 2},
        {L"z:a.kpb2", false, 2},          {L"\\\\server\\s\\a.kpb2", false, 2},
        {L"\\a.kpb2", false, 1},          {L"books\\a.kpb2", false, 1},   {L"C:\\a.kpb2", true, 2},
        {L"G", false, 1},                 {L"1:\\a.kpb2", false, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BookFileCommands::BookKindForPath(c.path, c.readOnlyRequest), c.kind)
            << std::string(c.path, c.path + wcslen(c.path)) << " " << c.readOnlyRequest;
}

// ---------------------------------------------------------------------------------------------
// Open

TEST_F(BookFileCommandsTest, OpenShowsTheChosenBookAsALocalEditableBook) {
    const std::wstring path = Book(L"chosen.kpb2", "kpb2", SmallListing());
    ChooseFile(path);
    EXPECT_TRUE(commands->OpenBookCommand());
    ASSERT_GE(catcher->Count(), 1u);
    EXPECT_EQ(catcher->Windows()[0].caption, TextOf(TextId::OpenBookDialogTitle));
    EXPECT_EQ(catcher->Windows()[0].owner, host.Window());
    EXPECT_EQ(catcher->Count(), 1u) << "a current book is opened without a question";
    EXPECT_STREQ(state.bookPath, path.c_str());
    EXPECT_EQ(state.bookKind, 1);
    EXPECT_TRUE(state.editable);
    EXPECT_TRUE(EntryButtonsEnabled());
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"Anna Schmidt", L"bernd Maier", L"Clara Weiss", L"[Friends]"}));
    EXPECT_GE(afterCommands, 1);

    // Cancel opens nothing and keeps the book.
    catcher->Clear();
    Answer(IDCANCEL);
    EXPECT_FALSE(commands->OpenBookCommand());
    EXPECT_STREQ(state.bookPath, path.c_str());
    EXPECT_TRUE(model->IsOpen());
}

TEST_F(BookFileCommandsTest, ABookThatCannotBeOpenedBringsBackThePreviousOneOrLeavesNoBook) {
    const std::wstring junk = folder.Path(L"notes.txt");
    HANDLE file = CreateFileW(junk.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, "not a phone book", 16, &written, nullptr);
    CloseHandle(file);

    // No book before: one message naming the file, nothing open, the entry buttons off.
    EXPECT_FALSE(commands->OpenBookFile(junk.c_str()));
    ASSERT_EQ(catcher->Count(), 1u) << "no second open-failure message with an empty path";
    EXPECT_EQ(catcher->Last().caption, TextOf(TextId::OpenFailureCaption));
    EXPECT_NE(catcher->Last().text.find(junk), std::wstring::npos);
    EXPECT_FALSE(model->IsOpen());
    EXPECT_EQ(state.bookKind, 0);
    EXPECT_TRUE(EntryButtonsDisabled());

    // With a book before: it comes back, shown and editable.
    const std::wstring previous = Book(L"previous.kpb2", "kpb2", SmallListing());
    OpenShown(previous);
    EXPECT_FALSE(commands->OpenBookFile(junk.c_str()));
    EXPECT_EQ(catcher->Count(), 1u);
    EXPECT_TRUE(model->IsOpen());
    EXPECT_STREQ(state.bookPath, previous.c_str());
    EXPECT_EQ(Names().size(), 4u);
    EXPECT_EQ(state.bookKind, 1);
    EXPECT_TRUE(EntryButtonsEnabled());

    // An empty path changes nothing and refreshes the title.
    const int before = afterCommands;
    EXPECT_TRUE(commands->OpenBookFile(CKString()));
    EXPECT_EQ(afterCommands, before + 1);
    EXPECT_STREQ(state.bookPath, previous.c_str());
}

TEST_F(BookFileCommandsTest, BooksOnDrivesFromGAndOnSharesAreSharedAndLockedEvenWhenWritable) {
    SharedFolder shared(folder.Folder());
    ASSERT_TRUE(shared.Ready()) << "could not map a drive and a share of the Wine prefix to the folder";
    Book(L"shared.kpb2", "kpb2", SmallListing());
    for (const std::wstring& path : {shared.DrivePath(L"shared.kpb2"), shared.SharePath(L"shared.kpb2")}) {
        const std::string what(path.begin(), path.end());
        EXPECT_TRUE(commands->OpenBookFile(path.c_str())) << what;
        EXPECT_STREQ(state.bookPath, path.c_str());
        EXPECT_FALSE(model->DB().IsReadOnly()) << what << ": the file itself is writable";
        EXPECT_EQ(state.bookKind, 2) << what;
        EXPECT_FALSE(state.editable) << what;
        EXPECT_TRUE(EntryButtonsDisabled()) << what;
        EXPECT_EQ(Names().size(), 4u) << what;
    }
    // The same book through its local folder is a local, editable book.
    EXPECT_TRUE(commands->OpenBookFile(folder.Path(L"shared.kpb2").c_str()));
    EXPECT_EQ(state.bookKind, 1);
    EXPECT_TRUE(state.editable);
    EXPECT_TRUE(EntryButtonsEnabled());
    EXPECT_EQ(catcher->Count(), 0u);
}

TEST_F(BookFileCommandsTest, AReadOnlyRequestOpensEveryBookReadOnlyAndShared) {
    state.readOnlyRequest = true;
    EXPECT_TRUE(commands->OpenBookFile(Book(L"ro.kpb2", "kpb2", SmallListing()).c_str()));
    EXPECT_TRUE(model->DB().IsReadOnly());
    EXPECT_EQ(state.bookKind, 2);
    EXPECT_FALSE(state.editable);
    EXPECT_TRUE(EntryButtonsDisabled());
}

// ---------------------------------------------------------------------------------------------
// New

TEST_F(BookFileCommandsTest, NewCreatesAnEmptyCurrentBookAndShowsIt) {
    OpenShown(Book(L"first.kpb2", "kpb2", SmallListing()));
    model->SetSearchText(L"anna");
    const std::wstring fresh = folder.Path(L"fresh.kpb2");
    ChooseFile(fresh);
    const int before = afterCommands;
    commands->NewBookCommand();
    ASSERT_EQ(catcher->Count(), 1u) << "only the file dialog";
    EXPECT_EQ(catcher->Last().caption, TextOf(TextId::NewBookDialogTitle));
    EXPECT_STREQ(state.bookPath, fresh.c_str());
    EXPECT_TRUE(model->IsOpen());
    EXPECT_TRUE(model->DB().IsVersion22());
    EXPECT_STREQ(model->SearchText(), L"");
    EXPECT_TRUE(Names().empty());
    EXPECT_EQ(state.bookKind, 1);
    EXPECT_TRUE(state.editable);
    EXPECT_TRUE(EntryButtonsEnabled());
    EXPECT_EQ(afterCommands, before + 1);
    EXPECT_TRUE(FileExists(fresh));
}

// A new book follows the same kind rule as an opened one: made on drive G: (mapped by the test
// set-up), it is shared and takes no entries from this window, as when it is opened again.
TEST_F(BookFileCommandsTest, ANewBookOnASharedDriveIsSharedAtOnce) {
    if (GetFileAttributesW(L"G:\\") == INVALID_FILE_ATTRIBUTES) GTEST_SKIP() << "drive G: is not mapped";
    const std::wstring fresh = L"G:\\kpbook-new-" + std::to_wstring(GetCurrentProcessId()) + L".kpb2";
    DeleteFileW(fresh.c_str());
    ChooseFile(fresh);
    commands->NewBookCommand();
    EXPECT_TRUE(model->IsOpen());
    EXPECT_EQ(state.bookKind, 2);
    EXPECT_FALSE(state.editable);
    EXPECT_FALSE(EntryButtonsEnabled());
    model->CloseBook();
    DeleteFileW(fresh.c_str());
}

// A name typed without an extension makes a book of the kind New makes, with its extension; a
// name with an extension keeps it.
TEST_F(BookFileCommandsTest, NewGivesANameWithoutAnExtensionTheExtensionOfTheBook) {
    const struct {
        const wchar_t* typed;
        const wchar_t* made;
    } cases[] = {
        {L"mybook", L"mybook.kpb2"},
        {L"office.kpb2", L"office.kpb2"},
        {L"old.pb", L"old.pb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        catcher->Clear();
        ChooseFile(folder.Path(c.typed));
        commands->NewBookCommand();
        EXPECT_STREQ(state.bookPath, folder.Path(c.made).c_str());
        EXPECT_TRUE(FileExists(folder.Path(c.made)));
        if (std::wstring(c.typed) != c.made) {
            EXPECT_FALSE(FileExists(folder.Path(c.typed))) << "made without its extension";
        }
        EXPECT_TRUE(model->IsOpen());
        model->CloseBook();
    }
}

TEST_F(BookFileCommandsTest, NewAsksBeforeReplacingAnExistingFile) {
    const std::wstring open = Book(L"open.kpb2", "kpb2", SmallListing());
    const std::wstring other = Book(L"other.kpb2", "kpb2", SmallListing());
    OpenShown(open);

    // Cancel: both books as they were, the open one still shown.
    ChooseFile(other);
    Answer(IDCANCEL);
    commands->NewBookCommand();
    ASSERT_EQ(catcher->Count(), 2u) << "the file dialog does not ask by itself; the command asks once";
    EXPECT_EQ(catcher->Last().caption, TextOf(TextId::NewBookDialogTitle));
    EXPECT_EQ(catcher->Last().text, TextOf(TextId::ReplaceFileQuestion));
    EXPECT_EQ(catcher->Last().owner, host.Window());
    EXPECT_EQ(ReadBook(other).size(), 4u);
    EXPECT_STREQ(state.bookPath, open.c_str());
    EXPECT_EQ(Names().size(), 4u);

    // OK: the file becomes a new, empty book.
    catcher->Clear();
    ChooseFile(other);
    Answer(IDOK);
    commands->NewBookCommand();
    EXPECT_EQ(catcher->Count(), 2u);
    EXPECT_STREQ(state.bookPath, other.c_str());
    EXPECT_TRUE(model->IsOpen());
    EXPECT_TRUE(ReadBook(other).empty());
    EXPECT_EQ(ReadBook(open).size(), 4u);
}

TEST_F(BookFileCommandsTest, NewNeverCreatesOverTheOpenBook) {
    const std::wstring open = Book(L"mine.kpb2", "kpb2", SmallListing());
    OpenShown(open);
    // Under its own name and under another spelling of it.
    for (const std::wstring& chosen : {open, Upper(open)}) {
        catcher->Clear();
        ChooseFile(chosen);
        commands->NewBookCommand();
        ASSERT_EQ(catcher->Count(), 2u);
        EXPECT_EQ(catcher->Last().caption, TextOf(TextId::NewBookDialogTitle));
        EXPECT_TRUE(EndsWith(catcher->Last().text, TailOf(TextId::NewBookIsOpenBook))) << "the open-book message";
        EXPECT_TRUE(model->IsOpen());
        EXPECT_STREQ(state.bookPath, open.c_str());
        EXPECT_EQ(Names().size(), 4u);
        EXPECT_EQ(ReadBook(open).size(), 4u) << "the open book keeps its entries";
    }
}

TEST_F(BookFileCommandsTest, CancellingNewChangesNothing) {
    // No book open: New stays available.
    Answer(IDCANCEL);
    commands->NewBookCommand();
    EXPECT_EQ(catcher->Count(), 1u);
    EXPECT_EQ(state.bookKind, 0);
    EXPECT_TRUE(state.editable);
    EXPECT_TRUE(commands->CanCreate());
    EXPECT_TRUE(EntryButtonsDisabled());
    EXPECT_FALSE(model->IsOpen());

    // A book open: it stays open and shown.
    const std::wstring open = Book(L"kept.kpb2", "kpb2", SmallListing());
    OpenShown(open);
    Answer(IDCANCEL);
    commands->NewBookCommand();
    EXPECT_STREQ(state.bookPath, open.c_str());
    EXPECT_TRUE(model->IsOpen());
    EXPECT_EQ(Names().size(), 4u);
    EXPECT_TRUE(state.editable);
    EXPECT_TRUE(EntryButtonsEnabled());
}

TEST_F(BookFileCommandsTest, AFailedCreateSaysSoAndReopensOnlyABookThatExisted) {
    const std::wstring blocked = folder.Path(L"blocked.kpb2");
    LockedFile lock(blocked);
    ASSERT_TRUE(lock.ok());
    const std::wstring failure = FormatText<TextId::NewBookNotCreated>(CKString(blocked.c_str())).GetString();

    // No book before: the failure is reported, no open-failure box with an empty path.
    ChooseFile(blocked);
    Answer(IDOK);  // replace the existing file
    commands->NewBookCommand();
    EXPECT_EQ(Texts(), (std::vector<std::wstring>{L"", TextOf(TextId::ReplaceFileQuestion), failure}));
    EXPECT_EQ(catcher->Last().caption, TextOf(TextId::NewBookDialogTitle));
    EXPECT_FALSE(model->IsOpen());
    EXPECT_EQ(state.bookKind, 0);
    EXPECT_TRUE(EntryButtonsDisabled());

    // A book before: reported, then that book is open again.
    const std::wstring previous = Book(L"before.kpb2", "kpb2", SmallListing());
    OpenShown(previous);
    ChooseFile(blocked);
    Answer(IDOK);
    commands->NewBookCommand();
    EXPECT_EQ(Texts(), (std::vector<std::wstring>{L"", TextOf(TextId::ReplaceFileQuestion), failure}));
    EXPECT_TRUE(model->IsOpen());
    EXPECT_STREQ(state.bookPath, previous.c_str());
    EXPECT_EQ(Names().size(), 4u);
    EXPECT_EQ(state.bookKind, 1);
    EXPECT_TRUE(state.editable);
    EXPECT_TRUE(EntryButtonsEnabled());
}

// ---------------------------------------------------------------------------------------------
// Save As

TEST_F(BookFileCommandsTest, SaveAsOffersOnlyThePatternOfTheOpenBooksKindAndShowsTheCopy) {
    struct Case {
        const char* format;
        const wchar_t* extension;
    };
    for (const Case& c : {Case{"kpb2", L"kpb2"}, Case{"kpb", L"kpb"}, Case{"pb", L"pb"}}) {
        const std::wstring format(c.format, c.format + strlen(c.format));
        const std::wstring original = Book(L"orig-" + format + L"." + c.extension, c.format, SmallListing());
        catcher->Clear();
        if (std::string(c.format) != "kpb2") Answer(IDC_CONVERT_NO);  // old books: keep the old format
        ASSERT_TRUE(commands->OpenBookFile(original.c_str()));
        const bool wide = model->DB().UseWide();
        const bool version22 = model->DB().IsVersion22();
        catcher->Clear();

        int types = 0;
        std::wstring type;
        const std::wstring typed = folder.Path(L"copy-" + format);  // no extension: the dialog adds it
        catcher->QueueAction([&](HWND window) {
            // The dialog fills its file type box after it comes up.
            Later(window, [&, window] {
                types = static_cast<int>(SendDlgItemMessageW(window, kFileTypeBox, CB_GETCOUNT, 0, 0));
                wchar_t text[128] = {};
                SendDlgItemMessageW(window, kFileTypeBox, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(text));
                type = text;
                SetDlgItemTextW(window, kFileNameBox, typed.c_str());
                PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            });
        });
        commands->SaveBookAsCommand();
        ASSERT_GE(catcher->Count(), 1u);
        EXPECT_EQ(catcher->Windows()[0].caption, TextOf(TextId::SaveBookAsDialogTitle));
        EXPECT_EQ(types, 1) << c.format << ": one pattern only";
        EXPECT_NE(type.find(TextOf(TextId::PhoneBookFilesFilter)), std::wstring::npos) << c.format;
        const std::wstring copy = typed + L"." + c.extension;
        EXPECT_STREQ(state.bookPath, copy.c_str()) << c.format;
        EXPECT_EQ(Describe(ReadBook(copy)), Describe(ReadBook(original))) << c.format;
        EXPECT_EQ(model->DB().UseWide(), wide);
        EXPECT_EQ(model->DB().IsVersion22(), version22);
        EXPECT_EQ(Names().size(), 4u);
        EXPECT_EQ(catcher->Count(), 1u) << c.format << ": a copy is not offered for conversion";
    }
}

TEST_F(BookFileCommandsTest, SaveAsOpensTheCopyByTheRulesOfItsOwnPath) {
    SharedFolder shared(folder.Folder());
    ASSERT_TRUE(shared.Ready());
    OpenShown(Book(L"local.kpb2", "kpb2", SmallListing()));
    ASSERT_TRUE(state.editable);

    // A copy to a shared drive is a shared book: locked.
    const std::wstring onShare = shared.DrivePath(L"copy.kpb2");
    ChooseFile(onShare);
    commands->SaveBookAsCommand();
    EXPECT_STREQ(state.bookPath, onShare.c_str());
    EXPECT_TRUE(model->IsOpen());
    EXPECT_EQ(state.bookKind, 2);
    EXPECT_FALSE(state.editable);
    EXPECT_TRUE(EntryButtonsDisabled());

    // A copy of that shared book to a local folder is a local book again: editable.
    const std::wstring back = folder.Path(L"back.kpb2");
    ChooseFile(back);
    commands->SaveBookAsCommand();
    EXPECT_STREQ(state.bookPath, back.c_str());
    EXPECT_EQ(state.bookKind, 1);
    EXPECT_TRUE(state.editable);
    EXPECT_TRUE(EntryButtonsEnabled());
    EXPECT_EQ(Names().size(), 4u);
}

TEST_F(BookFileCommandsTest, SaveAsThatCannotCopyShowsTheSystemsTextAndKeepsTheBook) {
    const std::wstring open = Book(L"source.kpb2", "kpb2", SmallListing());
    OpenShown(open);
    const std::wstring target = folder.Path(L"busy.kpb2");
    LockedFile lock(target);
    ASSERT_TRUE(lock.ok());
    ChooseFile(target);
    AnswerYesOrOk();  // the save dialog's own question about the existing file
    AnswerYesOrOk();
    commands->SaveBookAsCommand();
    EXPECT_TRUE(CaughtText(SystemText(ERROR_SHARING_VIOLATION)));
    EXPECT_TRUE(model->IsOpen());
    EXPECT_STREQ(state.bookPath, open.c_str());
    EXPECT_EQ(Names().size(), 4u);
    EXPECT_TRUE(state.editable);
    EXPECT_TRUE(EntryButtonsEnabled());
}

}  // namespace
