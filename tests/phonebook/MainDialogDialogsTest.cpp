// The entry and group dialogs opened from the main dialog as a user opens them: its buttons, its
// keys through the program's message loop, a double click and Enter on a row.
#include <cstdlib>
#include <memory>
#include <vector>

#include "AppTestSupport.h"
#include "CPhoneBookDlg.h"
#include "DialogsTestSupport.h"
#include "ModuleInstance.h"
#include "Startup.h"
#include "TestPaths.h"
#include "resources/resource.h"

using namespace dlgtest;

namespace {

// The starting book for the tests: three entries and the group Friends, with Anna and Clara as
// members. "bernd" is lower case on purpose of comparison: the list's expected order ignores case,
// while the order expected from the dumped book puts him after the capitalised names.
std::string Listing() {
    return pbtest::EntryLine("Anna Schmidt", "+49 30 1111", "Acme", "7") +
           pbtest::EntryLine("bernd Maier", "+49 89 2222", "Beta GmbH") +
           pbtest::EntryLine("Clara Weiss", "3333") +
           "G\tFriends\tAnna Schmidt\t+49 30 1111\tClara Weiss\t3333\n";
}

// The fixture runs the main dialog inside the test process. A test queues a script for a dialog
// first and then opens it, because the code straight after the opening call already reads what the
// script captured by reference.
class MainDialogDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The name must be set before a test creates the dialog and stay set until the dialog is
        // gone, since closing is when the size is written.
        SetWindowClassName(L"KpbookDialogsTest");  // the size written on close goes under its own key
        ownerDialogs = std::make_unique<apptest::OwnedDialogsIgnored>(owner.Window());
        catcher = std::make_unique<DialogCatcher>();
        ownDialogs = std::make_unique<OwnDialogsIgnored>();
        accelerators = LoadAcceleratorsW(GetModuleInstance(), MAKEINTRESOURCEW(IDR_MAIN_ACCELERATORS));
        ASSERT_NE(accelerators, nullptr);
    }
    void TearDown() override {
        // The dialog goes first, while the script and message helpers are still there for whatever
        // closing it brings up. The helpers are then released in the reverse of the order in which
        // SetUp made them.
        dialog.reset();
        apptest::Pump();
        // A step still queued means the dialog it waited for did not open, so a test fails here
        // even if its own checks passed. Clear then keeps the leftover from reaching the next
        // test.
        EXPECT_EQ(Scripts::Get().Pending(), 0u) << "a script step never ran";
        Scripts::Get().Clear();
        ownDialogs.reset();
        catcher.reset();
        ownerDialogs.reset();
        SetWindowClassName(L"");
        // The Hebrew test changes the language for the whole process, so the following tests need
        // it put back.
        ASSERT_TRUE(pbtest::UseLanguage(L"en-US"));
    }

    // Makes a fresh book and opens the main dialog on it. The returned path lets a test dump the
    // file afterwards and compare what was stored with what the list shows.
    std::wstring Start(const std::string& listing = Listing()) {
        const std::wstring book = folder.Path(L"main.kpb2");
        EXPECT_TRUE(pbtest::MakeBook(book, "kpb2", listing));
        dialog = std::make_unique<CPhoneBookDlg>();
        dialog->SetBookPath(book.c_str());
        window = dialog->Create(owner.Window());
        // EXPECT is used because the ASSERT macros return without a value and so cannot stand in a
        // function that returns a string. A failed creation is therefore reported but does not
        // stop the test here.
        EXPECT_NE(window, nullptr);
        apptest::Pump();
        return book;
    }
    // The main dialog on a book given by path, with or without the read-only request.
    void StartOn(const std::wstring& path, bool readOnlyRequest) {
        dialog = std::make_unique<CPhoneBookDlg>();
        dialog->SetBookPath(path.c_str());
        dialog->SetReadOnlyRequest(readOnlyRequest);
        window = dialog->Create(owner.Window());
        EXPECT_NE(window, nullptr);
        apptest::Pump();
    }
    HWND List() const { return GetDlgItem(window, IDC_MAIN_LIST); }
    std::vector<std::wstring> Rows() const { return ListNames(List()); }
    // The list tells the dialog at once; nothing is pumped, so a queued script step waits for
    // the dialog that comes next.
    void SelectRow(const std::wstring& name) {
        // Looks the row up by its shown name, so tests do not depend on positions that change with
        // sorting and filtering. Groups are found by their name in square brackets. A missing name
        // is recorded as a failure and leaves the selection as it was.
        const std::vector<std::wstring> rows = Rows();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i] == name) {
                SelectRows(List(), {static_cast<int>(i)});
                return;
            }
        ADD_FAILURE() << "no row " << Utf8(name);
    }
    // Sends keys through the dialog's message handling together with the accelerator table, so
    // shortcuts such as Ctrl+R are translated as in the running program. Without a target the keys
    // go to the search box, which shows that a shortcut works while the list lacks the focus.
    void Press(std::vector<apptest::Key> keys, HWND target = nullptr) {
        apptest::PressKeys(*dialog, accelerators, target ? target : GetDlgItem(window, IDC_MAIN_SEARCH),
                           keys);
    }
    void DoubleClick(const std::wstring& name) {
        SelectRow(name);
        // No mouse is moved: the notification a list view sends on a double click is built by hand
        // and sent to the dialog. The row is read back from the selection just made, as the
        // handler is told the row by index.
        NMITEMACTIVATE activate = {};
        activate.hdr = {List(), IDC_MAIN_LIST, static_cast<UINT>(NM_DBLCLK)};
        activate.iItem = ListView_GetNextItem(List(), -1, LVNI_SELECTED);
        SendMessageW(window, WM_NOTIFY, IDC_MAIN_LIST, reinterpret_cast<LPARAM>(&activate));
    }
    static std::wstring Caption(HWND w) {
        wchar_t text[256] = {};
        GetWindowTextW(w, text, 256);
        return text;
    }
    // Loads the text in the language now in use, so an expected caption follows a language change
    // made by the test.
    static std::wstring Text(UINT id) { return TextResourceLoader::LoadStringW(id).GetString(); }

    // Declared first and so destroyed last, after the members that may still have the book inside
    // it open.
    pbtest::TempFolder folder;
    apptest::OwnerWindow& owner = apptest::OwnerWindow::Get();
    std::unique_ptr<apptest::OwnedDialogsIgnored> ownerDialogs;
    std::unique_ptr<DialogCatcher> catcher;
    std::unique_ptr<OwnDialogsIgnored> ownDialogs;
    HACCEL accelerators = nullptr;
    std::unique_ptr<CPhoneBookDlg> dialog;
    HWND window = nullptr;
};

TEST_F(MainDialogDialogsTest, NewEntryByButtonAndByCtrlRAddsToTheListAndTheBook) {
    const std::wstring book = Start();
    std::vector<std::wstring> captions;
    std::vector<HWND> owners;
    // Builds one script per entry. The name and fax pointers are copied into the inner lambda
    // because the parameters of this call are gone when the script runs; the two vectors outlive
    // both scripts and are captured by reference.
    auto addEntry = [&](const wchar_t* name, const wchar_t* fax) {
        return [&, name, fax](HWND w) {
            captions.push_back(Caption(w));
            // The owner is recorded to prove that the dialog belongs to the main window, not to
            // the test's outer owner window.
            owners.push_back(GetWindow(w, GW_OWNER));
            SetText(w, IDC_ENTRY_NAME, name);
            SetText(w, IDC_ENTRY_FAX, fax);
            Click(w, IDOK);
        };
    };
    Scripts::Get().Queue(&EntryDialog, addEntry(L"Dora Dorn", L"4444"));
    Click(window, IDC_MAIN_NEW_ENTRY);
    Scripts::Get().Queue(&EntryDialog, addEntry(L"Emil Egger", L"5555"));
    // The second member of a key is the Ctrl state, so this is Ctrl+R.
    Press({{'R', true}});
    EXPECT_EQ(captions, (std::vector<std::wstring>{Text(TextId::NewEntry), Text(TextId::NewEntry)}));
    EXPECT_EQ(owners, (std::vector<HWND>{window, window}));
    EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"Anna Schmidt", L"bernd Maier", L"Clara Weiss",
                                                 L"Dora Dorn", L"Emil Egger", L"[Friends]"}));
    // Checks the file itself, while the main dialog is still open: both entries must have been
    // saved on OK and not first on closing.
    EXPECT_EQ(Dump(book).EntryNames(), (std::vector<std::string>{"Anna Schmidt", "Clara Weiss", "Dora Dorn",
                                                                 "Emil Egger", "bernd Maier"}));
    EXPECT_EQ(catcher->Count(), 0u);
}

TEST_F(MainDialogDialogsTest, EveryWayOfOpeningARowOpensItsDialog) {
    const std::wstring book = Start();
    struct Way {
        const char* label;
        // Takes no row: three of the ways act on the current selection, so the loop selects the
        // row before calling it. The double click names its own row instead.
        std::function<void()> open;
    };
    const std::vector<Way> ways = {
        {"edit button", [&] { Click(window, IDC_MAIN_EDIT); }},
        {"Ctrl+E",
         [&] {
             Press({{'E', true}});
         }},
        {"double click", [&] { DoubleClick(L"Clara Weiss"); }},
        {"Enter on the row",
         [&] {
             // Enter opens a row when the list has the focus, so both the focus and the key's
             // target are the list here, unlike in the other ways.
             SetFocus(List());
             Press({{VK_RETURN}}, List());
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.label);
        SelectRow(L"Clara Weiss");
        // Starts empty, so the comparison below fails if the script did not run.
        std::wstring shown;
        Scripts::Get().Queue(&EntryDialog, [&](HWND w) {
            shown = TextOf(w, IDC_ENTRY_NAME);
            Click(w, IDCANCEL);
        });
        way.open();
        EXPECT_EQ(shown, L"Clara Weiss");
        SelectRow(L"[Friends]");
        std::wstring group;
        Scripts::Get().Queue(&GroupDialog, [&](HWND w) {
            group = TextOf(w, IDC_GROUP_NAME);
            Click(w, IDCANCEL);
        });
        // The double click way is tied to Clara Weiss, so the group needs its own call. The label
        // is turned into a std::string because comparing two char pointers would compare
        // addresses, not text.
        if (std::string(way.label) == "double click")
            DoubleClick(L"[Friends]");
        else
            way.open();
        EXPECT_EQ(group, L"Friends");
    }
    // Enter elsewhere opens nothing.
    SelectRow(L"Clara Weiss");
    // Clara is still selected, so the row alone would be enough to open a dialog; what differs
    // from the earlier Enter is the focus.
    SetFocus(GetDlgItem(window, IDC_MAIN_SEARCH));
    Press({{VK_RETURN}});
    EXPECT_EQ(Scripts::Get().Pending(), 0u);
    EXPECT_EQ(catcher->Count(), 0u);
}

// A book that may not be changed from this window: shared (a path that begins with two
// backslashes), opened on the read-only request, or a file that can only be read. Every way into
// the entry and group dialogs shows the row in view mode, the new-entry and new-group ways open
// nothing, and the file keeps every byte whatever is typed and confirmed.
TEST_F(MainDialogDialogsTest, ABookThatMayNotBeChangedIsOnlyViewedWhicheverWayARowIsOpened) {
    // Delivers the button's command straight to the dialog procedure. This reaches the handler
    // even when the button is hidden or disabled, which an ordinary click might not.
    auto command = [](HWND w, int id) {
        SendMessageW(w, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(w, id)));
    };
    struct BookCase {
        const char* label;
        bool shared, readOnlyRequest, readOnlyFile;
    };
    // Exactly one reason is set in each case, so each must be enough by itself to make the book
    // view-only.
    const BookCase books[] = {{"shared path", true, false, false},
                              {"read-only request", false, true, false},
                              {"read-only file", false, false, true}};
    for (const BookCase& b : books) {
        SCOPED_TRACE(b.label);
        const std::wstring book = folder.Path(L"view.kpb2");
        ASSERT_TRUE(pbtest::MakeBook(book, "kpb2", Listing()));
        // Set after the book is made and before the dialog opens it, because the dialog has to
        // meet the file already read-only.
        if (b.readOnlyFile) SetFileAttributesW(book.c_str(), FILE_ATTRIBUTE_READONLY);
        // The reference for the byte comparison at the end of the case, taken before the program
        // touches the file.
        const std::string before = pbtest::FileBytes(book);
        StartOn(b.shared ? L"\\\\?\\" + book : book, b.readOnlyRequest);
        // Stops the test if the book counts as changeable, since the checks below would then be
        // meaningless.
        ASSERT_FALSE(dialog->CanChangeBook());

        const std::vector<std::pair<const char*, std::function<void(const std::wstring&)>>> ways = {
            {"edit button",
             [&](const std::wstring& row) {
                 SelectRow(row);
                 // Enabling the button first makes the click test the command's own handling and
                 // not just the greyed button.
                 EnableWindow(GetDlgItem(window, IDC_MAIN_EDIT), TRUE);  // pressed regardless
                 Click(window, IDC_MAIN_EDIT);
             }},
            {"Ctrl+E",
             [&](const std::wstring& row) {
                 SelectRow(row);
                 Press({{'E', true}});
             }},
            {"double click", [&](const std::wstring& row) { DoubleClick(row); }},
            {"Enter on the row",
             [&](const std::wstring& row) {
                 SelectRow(row);
                 SetFocus(List());
                 Press({{VK_RETURN}}, List());
             }},
        };
        for (const auto& way : ways) {
            SCOPED_TRACE(way.first);
            // Starts with the opposite of the expected value, so the check also fails if the
            // dialog never opened. The three flags for the group dialog work the same way.
            bool fieldsReadOnly = false;
            Scripts::Get().Queue(&EntryDialog, [&](HWND w) {
                fieldsReadOnly =
                    (GetWindowLongPtrW(GetDlgItem(w, IDC_ENTRY_PHONE), GWL_STYLE) & ES_READONLY) != 0;
                // A read-only edit field refuses typing but still accepts text set by a program.
                // OK is thus pressed with changed values in the fields, and the later byte
                // comparison shows whether they were dropped.
                SetText(w, IDC_ENTRY_NAME, L"Changed Name");
                SetText(w, IDC_ENTRY_PHONE, L"999");
                Click(w, IDOK);
            });
            way.second(L"Anna Schmidt");
            EXPECT_TRUE(fieldsReadOnly);
            bool nameEnabled = true, addShown = true, removeShown = true;
            Scripts::Get().Queue(&GroupDialog, [&](HWND w) {
                nameEnabled = Enabled(w, IDC_GROUP_NAME);
                addShown = Visible(w, IDC_GROUP_ADD);
                removeShown = Visible(w, IDC_GROUP_REMOVE);
                // A member is selected so that the remove command has something it could take out.
                SelectRows(GetDlgItem(w, IDC_GROUP_MEMBERS), {0});
                command(w, IDC_GROUP_REMOVE);  // the hidden buttons pressed regardless
                command(w, IDC_GROUP_ADD);
                SetText(w, IDC_GROUP_NAME, L"Renamed");
                Click(w, IDOK);
            });
            way.second(L"[Friends]");
            EXPECT_FALSE(nameEnabled);
            EXPECT_FALSE(addShown);
            EXPECT_FALSE(removeShown);
        }
        // Nothing new is made: neither the keys nor the buttons pressed regardless open a dialog.
        for (int id : {IDC_MAIN_NEW_ENTRY, IDC_MAIN_NEW_GROUP}) {
            // Both buttons are enabled by hand, so that a disabled state is not what prevents the
            // dialogs.
            EnableWindow(GetDlgItem(window, id), TRUE);
            Click(window, id);
        }
        Press({{'R', true}, {'G', true}});
        EXPECT_EQ(Scripts::Get().Pending(), 0u);
        EXPECT_EQ(catcher->Count(), 0u);
        EXPECT_EQ(Rows(),
                  (std::vector<std::wstring>{L"Anna Schmidt", L"bernd Maier", L"Clara Weiss", L"[Friends]"}));
        // The dialog is closed before the file is read again, so that a write made on closing is
        // caught too.
        dialog.reset();
        apptest::Pump();
        // Compared inside EXPECT_TRUE so that a failure prints the short message and not the bytes
        // of both books.
        EXPECT_TRUE(pbtest::FileBytes(book) == before) << "the book was written";
        // Windows refuses to delete a file with the read-only attribute, so it is taken off first.
        // The next case makes its book under the same path.
        SetFileAttributesW(book.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(book.c_str());
    }
}

TEST_F(MainDialogDialogsTest, EditedEntryIsStoredAndTheListStaysFilteredByTheSearchBox) {
    const std::wstring book = Start();
    SetWindowTextW(GetDlgItem(window, IDC_MAIN_SEARCH), L"a");
    apptest::Pump();
    // "Clara Weiss" and "bernd Maier" contain an "a" as well but must not be listed, so the search
    // is not a plain match anywhere in the name.
    ASSERT_EQ(Rows(), (std::vector<std::wstring>{L"Anna Schmidt"}));
    SelectRow(L"Anna Schmidt");
    Scripts::Get().Queue(&EntryDialog, [&](HWND w) {
        SetText(w, IDC_ENTRY_PHONE, L"030 5");
        Click(w, IDOK);
    });
    Press({{'E', true}});
    // The list is refilled after an edit; the two other entries and the group would reappear if
    // the refill ignored the search text.
    EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"Anna Schmidt"}));
    EXPECT_EQ(Dump(book).Entry("Anna Schmidt")->phone, "030 5");
}

TEST_F(MainDialogDialogsTest, NewGroupByButtonAndCtrlGAndMembersChosenInAddMembers) {
    const std::wstring book = Start();
    SelectRows(List(), {0, 2, 3});  // Anna, Clara and the group Friends
    apptest::Pump();
    std::vector<std::wstring> members;
    Scripts::Get().Queue(&GroupDialog, [&](HWND w) {
        members = ListNames(GetDlgItem(w, IDC_GROUP_MEMBERS));
        SetText(w, IDC_GROUP_NAME, L"Team");
        Click(w, IDOK);
    });
    Click(window, IDC_MAIN_NEW_GROUP);
    // Three rows were selected but two members are expected: a selected group is not taken into
    // the new group.
    EXPECT_EQ(members, (std::vector<std::wstring>{L"Anna Schmidt", L"Clara Weiss"}));

    // Clears the selection so that the second group starts without members and gets bernd solely
    // through the add dialog.
    SelectRows(List(), {});
    apptest::Pump();
    Scripts::Get().Queue(&GroupDialog, [&](HWND w) {
        SetText(w, IDC_GROUP_NAME, L"Solo");
        // Queued from inside the group dialog's script, because the add dialog opens from the
        // click below while this script is still running. That click returns once the add dialog
        // is closed, and only then is the group confirmed.
        Scripts::Get().Queue(&AddMembersDialog, [&](HWND add) {
            // Despite the variable's name this is the list of the book's entries, not a search
            // field.
            HWND search = GetDlgItem(add, IDC_ADD_MEMBERS_BOOK);
            SelectRows(search, {1});  // bernd
            Click(add, IDC_ADD_MEMBERS_ADD);
            Click(add, IDOK);
        });
        Click(w, IDC_GROUP_ADD);
        Click(w, IDOK);
    });
    Press({{'G', true}});
    // Groups follow the entries and are sorted among themselves: Solo stands before Team although
    // Team was made first.
    EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"Anna Schmidt", L"bernd Maier", L"Clara Weiss",
                                                 L"[Friends]", L"[Solo]", L"[Team]"}));
    const BookDump dump = Dump(book);
    ASSERT_NE(dump.Group("Team"), nullptr);
    EXPECT_EQ(dump.Group("Team")->members, (std::vector<std::string>{"Anna Schmidt", "Clara Weiss"}));
    ASSERT_NE(dump.Group("Solo"), nullptr);
    EXPECT_EQ(dump.Group("Solo")->members, (std::vector<std::string>{"bernd Maier"}));
    EXPECT_EQ(catcher->Count(), 0u);
}

TEST_F(MainDialogDialogsTest, AfterAddMembersIsCancelledTheListMatchesTheSearchBox) {
    const std::wstring book = Start();
    SetWindowTextW(GetDlgItem(window, IDC_MAIN_SEARCH), L"fri");
    apptest::Pump();
    ASSERT_EQ(Rows(), (std::vector<std::wstring>{L"[Friends]"}));
    Scripts::Get().Queue(&GroupDialog, [&](HWND w) {
        Scripts::Get().Queue(&AddMembersDialog, [&](HWND add) {
            // Narrows the add dialog's own list so that row 0 is bernd. This search must not carry
            // over to the main list, which is still filtered by "fri".
            SetText(add, IDC_ADD_MEMBERS_SEARCH, L"bernd");
            SelectRows(GetDlgItem(add, IDC_ADD_MEMBERS_BOOK), {0});
            Click(add, IDC_ADD_MEMBERS_ADD);
            // Bernd was added before the cancel. The group dialog is then confirmed with OK, so
            // the unchanged member list at the end shows that the cancel discarded him.
            Click(add, IDCANCEL);
        });
        Click(w, IDC_GROUP_ADD);
        Click(w, IDOK);
    });
    DoubleClick(L"[Friends]");
    EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"[Friends]"})) << "the list matches the search box";
    const BookDump dump = Dump(book);
    EXPECT_EQ(dump.Group("Friends")->members, (std::vector<std::string>{"Anna Schmidt", "Clara Weiss"}));
}

// Every dialog the main window opens comes up centred on it, kept inside the screen's work area
// where the window stands near the screen's edge.
TEST_F(MainDialogDialogsTest, TheDialogsItOpensComeUpCentredOnItAndOnTheScreen) {
    Start();
    // Shows the window without activating it, so that it stands on the screen while the dialogs
    // are placed around it.
    ShowWindow(window, SW_SHOWNA);
    RECT work = {};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    RECT frame = {};
    GetWindowRect(window, &frame);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    const POINT places[] = {
        {work.left + 150, work.top + 120},                   // well inside the screen
        {work.right - width / 3, work.bottom - height / 3},  // mostly beyond its bottom-right corner
    };
    for (const POINT& place : places) {
        SCOPED_TRACE(place.x);
        SetWindowPos(window, nullptr, place.x, place.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        apptest::Pump();
        // Read again after the move, because the centring check compares with where the window
        // really ended up.
        GetWindowRect(window, &frame);
        std::vector<RECT> seen;
        // One script serves all three dialogs: it notes the position and cancels, so the book and
        // the main list stay unchanged between openings.
        auto look = [&](HWND w) {
            RECT r = {};
            GetWindowRect(w, &r);
            seen.push_back(r);
            Click(w, IDCANCEL);
        };
        Scripts::Get().Queue(&EntryDialog, look);
        Press({{'R', true}});
        Scripts::Get().Queue(&GroupDialog, look);
        Press({{'G', true}});
        // The export dialog has no finder function of its own here and is recognised by a control
        // it contains.
        Scripts::Get().Queue([] { return FindDialog(IDC_IMPEXP_FIELDS); }, look);
        SendMessageW(window, WM_COMMAND, ID_FILE_EXPORT, 0);
        // Fewer than three positions would let the loop below pass without having checked every
        // dialog.
        ASSERT_EQ(seen.size(), 3u);
        for (const RECT& r : seen) {
            const bool inside = r.left >= work.left && r.top >= work.top && r.right <= work.right && r.bottom <= work.bottom;
            EXPECT_TRUE(inside) << r.left << "," << r.top << "-" << r.right << "," << r.bottom;
            // Centring is required only where there is room. At the corner, being kept inside the
            // work area takes precedence.
            if (&place == &places[0]) {
                // The sum of two opposite edges is twice the centre, so half the difference is the
                // distance between centres. For a frame from 150 to 750 the sum is 900; a dialog
                // from 300 to 601 gives 901, and 1 / 2 is 0. The tolerance of one pixel covers
                // rounding with odd sizes.
                EXPECT_LE(std::abs((r.left + r.right) - (frame.left + frame.right)) / 2, 1) << "not centred across";
                EXPECT_LE(std::abs((r.top + r.bottom) - (frame.top + frame.bottom)) / 2, 1) << "not centred down";
            }
        }
    }
}

TEST_F(MainDialogDialogsTest, InHebrewTheDialogsOpenRightToLeft) {
    // The language has to be chosen before Start, so that the main dialog is already created in
    // Hebrew.
    ASSERT_TRUE(pbtest::UseLanguage(L"he-IL"));
    const std::wstring book = Start();
    LONG_PTR entryStyle = 0, groupStyle = 0;
    std::wstring entryCaption;
    Scripts::Get().Queue(&EntryDialog, [&](HWND w) {
        entryStyle = GetWindowLongPtrW(w, GWL_EXSTYLE);
        entryCaption = Caption(w);
        SetText(w, IDC_ENTRY_NAME, L"דנה");
        SetText(w, IDC_ENTRY_FAX, L"4444");
        Click(w, IDOK);
    });
    Press({{'R', true}});
    SelectRow(L"[Friends]");
    Scripts::Get().Queue(&GroupDialog, [&](HWND w) {
        groupStyle = GetWindowLongPtrW(w, GWL_EXSTYLE);
        Click(w, IDCANCEL);
    });
    Press({{'E', true}});
    // This extended style is what mirrors a window's layout; Hebrew text alone would not set it.
    EXPECT_TRUE(entryStyle & WS_EX_LAYOUTRTL);
    EXPECT_TRUE(groupStyle & WS_EX_LAYOUTRTL);
    EXPECT_EQ(entryCaption, Text(TextId::NewEntry));
    // The name is stored as UTF-8, so finding it shows that non-Latin text survives the way from
    // the edit field to the file.
    EXPECT_NE(Dump(book).Entry(Utf8(L"דנה")), nullptr);
}

// The shipped program: the dialogs come from its own resources and run under its manifest.
HWND WaitForProcessDialog(DWORD process, int controlId, HANDLE processHandle) {
    // Carries the search through EnumWindows: its callback must be a plain function, so the lambda
    // captures nothing and gets this struct through the LPARAM.
    struct Search {
        DWORD process;
        int id;
        HWND found;
    };
    // Polls up to 400 times with a wait of 50 ms, so about 20 seconds at most, and returns null if
    // no matching dialog appeared.
    for (int attempt = 0; attempt < 400; ++attempt) {
        Search search = {process, controlId, nullptr};
        EnumWindows(
            [](HWND w, LPARAM context) -> BOOL {
                auto* s = reinterpret_cast<Search*>(context);
                DWORD owner = 0;
                GetWindowThreadProcessId(w, &owner);
                wchar_t className[16] = {};
                GetClassNameW(w, className, 16);
                // #32770 is the window class Windows gives to standard dialogs. As the main and
                // entry dialogs share it, the control id tells them apart, and the visibility test
                // skips a dialog that is not shown yet.
                if (owner == s->process && wcscmp(className, L"#32770") == 0 && GetDlgItem(w, s->id) &&
                    IsWindowVisible(w)) {
                    s->found = w;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        if (search.found) return search.found;
        // Waiting on the process doubles as the pause between attempts and ends the search early
        // when the program has exited.
        if (WaitForSingleObject(processHandle, 50) == WAIT_OBJECT_0) return nullptr;
    }
    return nullptr;
}

TEST(KpbookProgramDialogs, TheProgramAddsAnEntryThroughItsEntryDialog) {
    pbtest::TempFolder folder;
    const std::wstring book = folder.Path(L"main.kpb2");
    ASSERT_TRUE(pbtest::MakeBook(book, "kpb2", Listing()));
    apptest::KpbookProcess program(apptest::KpbookPath(), L"-f \"" + book + L"\"");
    ASSERT_TRUE(program.Started());
    // SYNCHRONIZE is the one right needed to wait on the process.
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, program.Id());
    HWND main = WaitForProcessDialog(program.Id(), IDC_MAIN_LIST, process);
    ASSERT_NE(main, nullptr) << "no main dialog";
    // Posted, not sent: a sent command would not return until the entry dialog had closed, and
    // this test has to fill that dialog in from outside.
    PostMessageW(main, WM_COMMAND, ID_NEW_ENTRY, 0);
    HWND entry = WaitForProcessDialog(program.Id(), IDC_ENTRY_NAME, process);
    ASSERT_NE(entry, nullptr) << "no entry dialog";
    EXPECT_EQ(GetWindow(entry, GW_OWNER), main);
    // WM_SETTEXT is one of the messages whose text Windows copies between processes, so a pointer
    // from this process can be passed.
    SendDlgItemMessageW(entry, IDC_ENTRY_NAME, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"Dora Dorn"));
    SendDlgItemMessageW(entry, IDC_ENTRY_FAX, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"4444"));
    SendDlgItemMessageW(entry, IDC_ENTRY_MAILBOX, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"0"));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(entry, IDOK)));
    PostMessageW(entry, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    // Gives the other process up to 200 times 25 ms, 5 seconds, to store the entry and close the
    // dialog.
    for (int i = 0; i < 200 && IsWindow(entry); ++i) Sleep(25);
    EXPECT_FALSE(IsWindow(entry));
    // Three entries and one group from the listing plus the new entry make five rows.
    EXPECT_EQ(SendDlgItemMessageW(main, IDC_MAIN_LIST, LVM_GETITEMCOUNT, 0, 0), 5);
    PostMessageW(main, WM_CLOSE, 0, 0);
    // The book is dumped after the program has ended, so nothing is still writing to it.
    EXPECT_EQ(program.WaitForExit(), 0);
    CloseHandle(process);
    const BookDump dump = Dump(book);
    ASSERT_NE(dump.Entry("Dora Dorn"), nullptr);
    // "0" was typed as the mailbox, and the stored value is expected to be "1".
    EXPECT_EQ(dump.Entry("Dora Dorn")->mailbox, "1");
}

}  // namespace

namespace {

// After each dialog the main window opens, the keyboard focus is on the list again, on the row
// the dialog was about: Tab, the arrows and Delete work at once.
class FocusAfterDialogsTest : public MainDialogDialogsTest {
protected:
    // The focus somewhere else first, as after a click on the search box.
    void FocusSearchBox() { SetFocus(GetDlgItem(window, IDC_MAIN_SEARCH)); }
    // The focused row, by name ("" for none), once the window has taken what was posted to it.
    std::wstring FocusedRow() const {
        apptest::Pump();
        // GetFocus reports the focus of the calling thread, which works here because the dialog
        // runs on the test's own thread.
        if (GetFocus() != List()) return L"(focus not on the list)";
        // Focus and selection are separate states of a list row, so the focused row is looked up
        // first and a missing selection is added to the result as a suffix.
        const int row = ListView_GetNextItem(List(), -1, LVNI_FOCUSED);
        if (row < 0) return L"";
        const std::vector<std::wstring> rows = Rows();
        const bool selected = (ListView_GetItemState(List(), row, LVIS_SELECTED) & LVIS_SELECTED) != 0;
        return rows[static_cast<size_t>(row)] + (selected ? L"" : L" (not selected)");
    }
};

TEST_F(FocusAfterDialogsTest, EveryDialogGivesTheFocusBackToTheRowItWasAbout) {
    Start();
    const auto cancel = [](HWND w) { Click(w, IDCANCEL); };

    // The entry dialog, cancelled and confirmed, by the edit button and by Ctrl+E.
    SelectRow(L"bernd Maier");
    FocusSearchBox();
    Scripts::Get().Queue(&EntryDialog, cancel);
    Click(window, IDC_MAIN_EDIT);
    EXPECT_EQ(FocusedRow(), L"bernd Maier");

    SelectRow(L"Clara Weiss");
    FocusSearchBox();
    Scripts::Get().Queue(&EntryDialog, [](HWND w) {
        SetText(w, IDC_ENTRY_ORGANIZATION, L"Gamma");
        Click(w, IDOK);
    });
    Press({{'E', true}});
    EXPECT_EQ(FocusedRow(), L"Clara Weiss");

    // A new entry: its own row, wherever the sort put it.
    FocusSearchBox();
    Scripts::Get().Queue(&EntryDialog, [](HWND w) {
        SetText(w, IDC_ENTRY_NAME, L"Berta Neu");
        SetText(w, IDC_ENTRY_FAX, L"4444");
        Click(w, IDOK);
    });
    Press({{'R', true}});
    // "Berta" sorts directly after "bernd", so the new row lands in the middle; focus left on an
    // old position or on the last row would be noticed.
    EXPECT_EQ(FocusedRow(), L"Berta Neu");

    // The group dialog.
    SelectRow(L"[Friends]");
    FocusSearchBox();
    Scripts::Get().Queue(&GroupDialog, cancel);
    Click(window, IDC_MAIN_EDIT);
    EXPECT_EQ(FocusedRow(), L"[Friends]");

    // The delete question (which takes the selection away, whatever the answer): answered No,
    // the row keeps the focus; answered Yes, the row now in its place takes it.
    SelectRow(L"Clara Weiss");
    FocusSearchBox();
    catcher->QueueAnswer(IDCANCEL);
    Click(window, IDC_MAIN_DELETE);
    EXPECT_EQ(FocusedRow(), L"Clara Weiss (not selected)");
    SelectRow(L"Clara Weiss");
    FocusSearchBox();
    catcher->QueueAnswer(IDOK);
    Click(window, IDC_MAIN_DELETE);
    EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"Anna Schmidt", L"bernd Maier", L"Berta Neu", L"[Friends]"}));
    // Clara stood at position 3, after Anna, bernd and Berta. With her gone [Friends] moves from 4
    // to 3 and gets the focus, though not the selection.
    EXPECT_EQ(FocusedRow(), L"[Friends] (not selected)");

    // The about box from the system menu, and the export dialog from the file menu's command.
    SelectRow(L"Anna Schmidt");
    FocusSearchBox();
    // The close is posted so that this action can return before the about box starts to shut down.
    catcher->QueueAction([](HWND about) { PostMessageW(about, WM_CLOSE, 0, 0); });
    SendMessageW(window, WM_SYSCOMMAND, IDM_ABOUT, 0);
    EXPECT_EQ(FocusedRow(), L"Anna Schmidt");

    SelectRow(L"bernd Maier");
    FocusSearchBox();
    Scripts::Get().Queue([] { return FindDialog(IDC_IMPEXP_FIELDS); }, cancel);
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(ID_FILE_EXPORT, 0), 0);
    EXPECT_EQ(FocusedRow(), L"bernd Maier");

    // A dropped file that is no book: the failure's message, then the list.
    const std::wstring text = folder.Path(L"notes.txt");
    {
        // Opened without sharing, so the handle must be closed before the drop or the program
        // could not open the file.
        HANDLE file = CreateFileW(text.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        WriteFile(file, "not a book", 10, &written, nullptr);
        CloseHandle(file);
    }
    SelectRow(L"Anna Schmidt");
    FocusSearchBox();
    // Queued before the drop, because the message about the failed opening appears while the drop
    // is being handled.
    catcher->QueueAnswer(IDOK);
    SendMessageW(window, WM_DROPFILES, reinterpret_cast<WPARAM>(apptest::MakeDrop({text})), 0);
    EXPECT_EQ(FocusedRow(), L"Anna Schmidt");

    // An old book dropped: the conversion question, answered No, and the old book shown.
    const std::wstring old = folder.Path(L"old.pb");
    ASSERT_TRUE(pbtest::MakeBook(old, "pb", pbtest::EntryLine("Olga Alt", "777") + pbtest::EntryLine("Otto Alt", "778")));
    FocusSearchBox();
    // The conversion question is a dialog of the program itself, so a script answers it and not
    // the message catcher, and it is found by its No button.
    Scripts::Get().Queue([] { return FindDialog(IDC_CONVERT_NO); }, [](HWND w) { Click(w, IDC_CONVERT_NO); });
    SendMessageW(window, WM_DROPFILES, reinterpret_cast<WPARAM>(apptest::MakeDrop({old})), 0);
    EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"Olga Alt", L"Otto Alt"}));
    // The rows of the earlier book are gone, so there is no former row to return to: the first row
    // of the new list is expected to be both focused and selected.
    EXPECT_EQ(FocusedRow(), L"Olga Alt");
}

}  // namespace
