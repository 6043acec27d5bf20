// The main dialog driven as a user drives it: keys through the program's message loop, clicks,
// the file menu, drops, and real books made by kpbtool.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "CPhoneBookDlg.h"
#include "DefaultBookPath.h"
#include "DialogCatcher.h"
#include "HelpLauncher.h"
#include "ModuleInstance.h"
#include "PhonebookDB.h"
#include "PhonebookTestSupport.h"
#include "StartChoices.h"
#include "Startup.h"
#include "TestPaths.h"
#include "ktext/TextFormats.h"
#include "ktext/TextIds.h"
#include "resources/resource.h"

using apptest::Key;
using apptest::MenuProbe;
using apptest::Text;
using apptest::WindowText;

namespace {

// The size values of the tests go under their own key, not the program's.
constexpr wchar_t kTestClassName[] = L"KpbookMainDialogTest";

std::string Listing() {
    return pbtest::EntryLine("Anna Schmidt", "+49 30 1111", "Acme", "7") +
           pbtest::EntryLine("bernd Maier", "+49 89 2222", "Beta GmbH") +
           pbtest::EntryLine("Clara Weiss", "3333") +
           "G\tFriends\tAnna Schmidt\t+49 30 1111\tClara Weiss\t3333\n";
}
const std::vector<std::wstring> kNames = {L"Anna Schmidt", L"bernd Maier", L"Clara Weiss", L"[Friends]"};

std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(towlower(c));
    return text;
}

// The entries and groups of a book as the engine holds them.
int RecordCount(const std::wstring& path) {
    PhonebookDB db(nullptr);
    db.PrepareOpen();
    if (!db.Open(path.c_str(), 0, true)) return -1;
    EntryList list;
    db.ApplySearch(L"");
    db.LoadAll(list, true);
    int count = 0;
    for (const EntryRef& entry : list)
        if (entry) ++count;
    db.Close();
    return count;
}

struct RecordingShell : HelpShell {
    bool CanUserAccessInternet() override { return true; }
    void Open(const CKString& target) override { targets.emplace_back(target.GetString()); }
    std::vector<std::wstring> targets;
};

class MainDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetWindowClassName(kTestClassName);
        ownDialogs = std::make_unique<apptest::OwnedDialogsIgnored>(owner.Window());
        catcher = std::make_unique<DialogCatcher>();
        accelerators = LoadAcceleratorsW(GetModuleInstance(), MAKEINTRESOURCEW(IDR_MAIN_ACCELERATORS));
        ASSERT_NE(accelerators, nullptr);
    }
    void TearDown() override {
        dialog.reset();
        apptest::Pump();
        catcher.reset();
        ownDialogs.reset();
        SetHelpTemplate(L"");
        SetWindowClassName(L"");
    }

    std::wstring Book(const wchar_t* name, const std::string& listing = Listing()) {
        const std::wstring path = folder.Path(name);
        EXPECT_TRUE(pbtest::MakeBook(path, "kpb2", listing)) << "kpbtool could not make the book";
        return path;
    }

    // The main dialog as start-up makes it from -f, -p, -t and -^.
    void StartDialog(const std::wstring& book, const std::wstring& personal = L"",
                     bool noFileCommands = false, bool readOnlyRequest = false, bool show = false) {
        dialog = std::make_unique<CPhoneBookDlg>();
        dialog->SetBookPath(book.c_str());
        dialog->SetPersonalBookPath(personal.c_str());
        dialog->SetNoFileCommands(noFileCommands);
        dialog->SetReadOnlyRequest(readOnlyRequest);
        window = dialog->Create(owner.Window());
        ASSERT_NE(window, nullptr) << "the main dialog template is missing";
        if (show) ShowWindow(window, SW_SHOWNOACTIVATE);
        apptest::Pump();
    }

    HWND Item(int id) const { return GetDlgItem(window, id); }
    bool Enabled(int id) const { return IsWindowEnabled(Item(id)) != FALSE; }
    HWND List() const { return Item(IDC_MAIN_LIST); }

    std::vector<std::wstring> Names() const {
        std::vector<std::wstring> names;
        for (int i = 0; i < ListView_GetItemCount(List()); ++i) {
            wchar_t text[64] = {};
            ListView_GetItemText(List(), i, 0, text, 64);
            names.emplace_back(text);
        }
        return names;
    }
    // Selects exactly these rows, as clicks with Ctrl do (the list tells the dialog).
    void Select(const std::vector<std::wstring>& names) {
        ListView_SetItemState(List(), -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
        const std::vector<std::wstring> rows = Names();
        for (const std::wstring& name : names)
            for (size_t i = 0; i < rows.size(); ++i)
                if (rows[i] == name)
                    ListView_SetItemState(List(), static_cast<int>(i), LVIS_SELECTED, LVIS_SELECTED);
        apptest::Pump();
    }
    void Press(std::vector<Key> keys) {
        apptest::PressKeys(*dialog, accelerators, Item(IDC_MAIN_SEARCH), keys);
    }
    void Click(int id) {
        SendMessageW(Item(id), BM_CLICK, 0, 0);
        apptest::Pump();
    }
    // The file menu as button 1409 shows it (dismissed with Esc).
    std::vector<MenuProbe::Item> FileMenu() {
        MenuProbe probe;
        Click(IDC_MAIN_FILE_COMMANDS);
        EXPECT_EQ(probe.Menus().size(), 1u);
        return probe.Menus().empty() ? std::vector<MenuProbe::Item>{} : probe.Menus().back();
    }
    // Greyed state of the five items, in menu order (new, open, save as, import, export).
    std::vector<bool> MenuGreyed() {
        std::vector<bool> greyed;
        for (const MenuProbe::Item& item : FileMenu()) greyed.push_back(item.greyed);
        return greyed;
    }

    pbtest::TempFolder folder;
    apptest::OwnerWindow& owner = apptest::OwnerWindow::Get();
    std::unique_ptr<apptest::OwnedDialogsIgnored> ownDialogs;
    std::unique_ptr<DialogCatcher> catcher;
    HACCEL accelerators = nullptr;
    std::unique_ptr<CPhoneBookDlg> dialog;
    HWND window = nullptr;
};

TEST_F(MainDialogTest, InitialisesControlsTitleSizeAndTheSortedBook) {
    const std::wstring book = Book(L"main.kpb2");
    StartDialog(book);
    EXPECT_EQ(Names(), kNames);
    EXPECT_EQ(ListView_GetSelectedCount(List()), 0u) << "the selection is cleared after the first sort";
    EXPECT_EQ(dialog->BookKind(), 1);
    EXPECT_TRUE(dialog->IsEditable());
    EXPECT_EQ(Lower(dialog->BookPath().GetString()), Lower(book));
    EXPECT_EQ(WindowText(window), Text(TextId::MainTitle));
    EXPECT_EQ(WindowText(Item(IDC_MAIN_SEARCH)), Text(TextId::SearchBoxStartText));
    EXPECT_EQ(WindowText(Item(IDC_MAIN_CLOSE)), Text(TextId::CloseButton));
    EXPECT_EQ(WindowText(Item(IDC_MAIN_DELETE)), Text(TextId::DeleteTooltip));
    EXPECT_EQ(WindowText(Item(IDC_MAIN_FILE_COMMANDS)), Text(TextId::FileCommandsTooltip));
    // 364 by 268 pixels, or larger where the dialog font's units come out larger: every control
    // lies inside the window.
    RECT frame = {};
    GetWindowRect(window, &frame);
    EXPECT_GE(frame.right - frame.left, 364);
    EXPECT_GE(frame.bottom - frame.top, 268);
    RECT client = {};
    GetClientRect(window, &client);
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
    for (int id : {IDC_MAIN_SEARCH, IDC_MAIN_LIST, IDC_HELP_BUTTON, IDC_MAIN_ADD_TO_PERSONAL,
                   IDC_MAIN_FILE_COMMANDS, IDC_MAIN_CLOSE}) {
        RECT control = {};
        if (!GetWindowRect(Item(id), &control)) continue;  // 1410 is gone for a writable book
        EXPECT_TRUE(control.left >= client.left && control.right <= client.right &&
                    control.top >= client.top && control.bottom <= client.bottom)
            << "control " << id << " is cut off";
    }
    EXPECT_EQ(SendMessageW(window, WM_GETICON, ICON_BIG, 0) != 0, true);
    EXPECT_TRUE(Enabled(IDC_MAIN_NEW_ENTRY));
    EXPECT_TRUE(Enabled(IDC_MAIN_NEW_GROUP));
    EXPECT_FALSE(Enabled(IDC_MAIN_EDIT));
    EXPECT_FALSE(Enabled(IDC_MAIN_DELETE));
    // The about item at the end of the system menu.
    wchar_t about[128] = {};
    GetMenuStringW(GetSystemMenu(window, FALSE), IDM_ABOUT, about, 128, MF_BYCOMMAND);
    EXPECT_EQ(std::wstring(about), Text(TextId::AboutMenuItem));
    EXPECT_EQ(catcher->Count(), 0u);
}

TEST_F(MainDialogTest, WithoutABookOnlyNewAndOpenAreOfferedAndOtherKeysDoNothing) {
    StartDialog(L"");
    EXPECT_EQ(dialog->BookKind(), 0);
    for (int id : {IDC_MAIN_EDIT, IDC_MAIN_NEW_ENTRY, IDC_MAIN_NEW_GROUP, IDC_MAIN_DELETE})
        EXPECT_FALSE(Enabled(id)) << id;
    EXPECT_TRUE(Enabled(IDC_HELP_BUTTON));
    EXPECT_EQ(WindowText(window), Text(TextId::MainTitle));

    const std::vector<MenuProbe::Item> menu = FileMenu();
    ASSERT_EQ(menu.size(), 5u);
    const UINT ids[] = {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE_AS, ID_FILE_IMPORT, ID_FILE_EXPORT};
    const UINT texts[] = {TextId::MenuNewBook, TextId::MenuOpenBook, TextId::MenuSaveBookAs,
                          TextId::MenuImport, TextId::MenuExport};
    const bool greyed[] = {false, false, true, true, true};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(menu[i].id, ids[i]);
        EXPECT_EQ(menu[i].text, Text(texts[i]));
        EXPECT_EQ(menu[i].greyed, greyed[i]) << i;
    }

    // The menu opens below button 1409, its top-left corner at the button's bottom-left one.
    {
        MenuProbe probe;
        Click(IDC_MAIN_FILE_COMMANDS);
        RECT button = {};
        GetWindowRect(Item(IDC_MAIN_FILE_COMMANDS), &button);
        EXPECT_EQ(probe.LastPosition().x, button.left);
        EXPECT_EQ(probe.LastPosition().y, button.bottom);
    }
    // A chosen item is carried out: Open shows its file dialog (cancelled here).
    {
        MenuProbe probe;
        probe.QueueKeys({VK_DOWN, VK_DOWN, VK_RETURN});
        catcher->QueueAnswer(IDCANCEL);
        Click(IDC_MAIN_FILE_COMMANDS);
        ASSERT_EQ(catcher->Count(), 1u);
        EXPECT_EQ(catcher->Last().caption, Text(TextId::OpenBookDialogTitle));
        catcher->Clear();
    }

    // With no book the capacity is 0, so a new entry or group carried out would report the
    // book full; none of these keys may act.
    catcher->QueueAnswer(IDOK);
    Press({{'R', true}, {'G', true}, {'E', true}, {'D', true}, {'S', true}});
    EXPECT_EQ(catcher->Count(), 0u);
}

// Started without a book (from the Start menu), the window says what to do in the list's place
// and offers each way in one step; a book opened so is the one the next such start opens.
TEST_F(MainDialogTest, WithoutABookTheWindowOffersAWayInAndRemembersTheBookOpened) {
    const std::wstring key = std::wstring(L"Software\\Korvia\\") + kTestClassName;
    RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
    const std::wstring book = Book(L"chosen.kpb2");
    dialog = std::make_unique<CPhoneBookDlg>();
    dialog->SetBookPath(StartChoices::LastBook());
    dialog->SetRememberBooks(true);
    window = dialog->Create(owner.Window());
    ASSERT_NE(window, nullptr);
    apptest::Pump();
    const auto shown = [&](int id) { return (GetWindowLongPtrW(Item(id), GWL_STYLE) & WS_VISIBLE) != 0; };

    EXPECT_FALSE(shown(IDC_MAIN_LIST)) << "no empty list in the way";
    EXPECT_TRUE(shown(IDC_MAIN_START_TEXT));
    EXPECT_EQ(WindowText(Item(IDC_MAIN_START_TEXT)),
              Text(dialog->BookPath().IsEmpty() && shown(IDC_MAIN_START_DEFAULT) ? TextId::StartNoBookWithDefault
                                                                                  : TextId::StartNoBook));
    EXPECT_TRUE(shown(IDC_MAIN_START_OPEN) && Enabled(IDC_MAIN_START_OPEN));
    EXPECT_TRUE(shown(IDC_MAIN_START_NEW) && Enabled(IDC_MAIN_START_NEW));
    EXPECT_EQ(WindowText(Item(IDC_MAIN_START_OPEN)), Text(TextId::StartOpenBook));

    // One click and the file dialog's answer: the book is open and remembered.
    catcher->QueueAction([book](HWND fileDialog) {
        SetDlgItemTextW(fileDialog, 0x47c, book.c_str());
        PostMessageW(fileDialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    Click(IDC_MAIN_START_OPEN);
    EXPECT_EQ(catcher->Count(), 1u);
    EXPECT_EQ(catcher->Last().caption, Text(TextId::OpenBookDialogTitle));
    EXPECT_TRUE(shown(IDC_MAIN_LIST));
    for (int id : {IDC_MAIN_START_TEXT, IDC_MAIN_START_DEFAULT, IDC_MAIN_START_OPEN, IDC_MAIN_START_NEW})
        EXPECT_FALSE(shown(id)) << id;
    EXPECT_EQ(Names().size(), 4u);
    EXPECT_EQ(StartChoices::LastBook(), CKString(book.c_str()));
    dialog.reset();

    // The next start without a book opens it; a start naming a book (the driver's) leaves the
    // remembered one alone.
    StartDialog(StartChoices::LastBook().GetString());
    EXPECT_EQ(Names().size(), 4u);
    dialog.reset();
    StartDialog(Book(L"drivers.kpb2"));
    EXPECT_EQ(StartChoices::LastBook(), CKString(book.c_str()));
    dialog.reset();
    // A remembered book that is gone is forgotten for this start: the choices are offered.
    DeleteFileW(book.c_str());
    EXPECT_TRUE(StartChoices::LastBook().IsEmpty());
    RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
}

// The user's default book, when it exists, is offered too and opens with one click (an old book
// of that name still offers its conversion first).
TEST_F(MainDialogTest, TheDefaultBookIsOfferedWhenItExists) {
    CKString path;
    ASSERT_TRUE(DefaultBookPath(path, LoadLibraryW(L"userenv.dll")));
    const std::wstring defaultBook = path.GetString();
    const std::wstring folderPath = defaultBook.substr(0, defaultBook.rfind(L'\\'));
    const bool madeFolder = CreateDirectoryW(folderPath.c_str(), nullptr) != FALSE;
    ASSERT_TRUE(pbtest::MakeBook(defaultBook, "pb", Listing()));
    StartDialog(L"");
    dialog->SetRememberBooks(true);
    EXPECT_NE(GetWindowLongPtrW(Item(IDC_MAIN_START_DEFAULT), GWL_STYLE) & WS_VISIBLE, 0);
    EXPECT_EQ(WindowText(Item(IDC_MAIN_START_TEXT)), Text(TextId::StartNoBookWithDefault));
    catcher->QueueAction([](HWND question) {
        PostMessageW(question, WM_COMMAND, MAKEWPARAM(IDC_CONVERT_NO, BN_CLICKED), 0);
    });
    Click(IDC_MAIN_START_DEFAULT);
    EXPECT_EQ(catcher->Count(), 1u) << "the conversion question";
    EXPECT_EQ(dialog->BookPath(), CKString(defaultBook.c_str()));
    EXPECT_EQ(Names().size(), 4u);
    dialog.reset();
    DeleteFileW(defaultBook.c_str());
    if (madeFolder) RemoveDirectoryW(folderPath.c_str());
    RegDeleteTreeW(HKEY_CURRENT_USER, (std::wstring(L"Software\\Korvia\\") + kTestClassName).c_str());
}

TEST_F(MainDialogTest, NoFileCommandsGreyNewOpenAndSaveAsAndIgnoreTheirKeysAndDrops) {
    const std::wstring book = Book(L"main.kpb2");
    const std::wstring other = Book(L"other.kpb2", pbtest::EntryLine("Zora Zett", "999"));
    StartDialog(book, L"", true);
    EXPECT_EQ(MenuGreyed(), (std::vector<bool>{true, true, true, false, false}));

    // Were a file dialog shown, it would be cancelled.
    for (int i = 0; i < 3; ++i) catcher->QueueAnswer(IDCANCEL);
    Press({{'N', true}, {'O', true}, {'S', true}});
    EXPECT_EQ(catcher->Count(), 0u);

    // Opening is not offered, so a dropped book is not opened either.
    SendMessageW(window, WM_DROPFILES, reinterpret_cast<WPARAM>(apptest::MakeDrop({other})), 0);
    apptest::Pump();
    EXPECT_EQ(Lower(dialog->BookPath().GetString()), Lower(book));
    EXPECT_EQ(Names(), kNames);
}

TEST_F(MainDialogTest, ReadOnlyRequestMakesTheBookSharedAndReadOnly) {
    const std::wstring book = Book(L"main.kpb2");
    const std::wstring personal = Book(L"personal.kpb2", pbtest::EntryLine("Zora Zett", "999"));
    StartDialog(book, personal, false, true);
    EXPECT_EQ(dialog->BookKind(), 2);
    EXPECT_FALSE(dialog->IsEditable());
    EXPECT_EQ(WindowText(window), Text(TextId::MainTitleReadOnly));
    EXPECT_FALSE(Enabled(IDC_MAIN_NEW_ENTRY));
    EXPECT_FALSE(Enabled(IDC_MAIN_NEW_GROUP));
    // New needs an editable book; open and save as stay; import needs an editable book.
    EXPECT_EQ(MenuGreyed(), (std::vector<bool>{true, false, false, true, false}));

    Select({L"Clara Weiss"});
    EXPECT_FALSE(Enabled(IDC_MAIN_EDIT));
    EXPECT_FALSE(Enabled(IDC_MAIN_DELETE));
    ASSERT_NE(Item(IDC_MAIN_ADD_TO_PERSONAL), nullptr) << "a read-only book keeps the personal-book button";
    EXPECT_TRUE(Enabled(IDC_MAIN_ADD_TO_PERSONAL));

    // Delete is not available: no question, nothing removed.
    catcher->QueueAnswer(IDOK);
    Press({{'D', true}});
    EXPECT_EQ(catcher->Count(), 0u);
    EXPECT_EQ(Names(), kNames);

    // The personal-book button copies the selection into the personal book.
    Click(IDC_MAIN_ADD_TO_PERSONAL);
    EXPECT_EQ(catcher->Count(), 0u);
    EXPECT_EQ(RecordCount(personal), 2);
    EXPECT_EQ(Names(), kNames);
}

TEST_F(MainDialogTest, PersonalBookButtonIsUnavailableWithoutAnotherBook) {
    const std::wstring book = Book(L"main.kpb2");
    // No -p, and -p naming the open book (spelt differently): the button would open "" or copy
    // the entries onto themselves.
    std::wstring upper = book;
    for (wchar_t& c : upper) c = static_cast<wchar_t>(towupper(c));
    for (const std::wstring& personal : {std::wstring(), upper}) {
        StartDialog(book, personal, false, true);
        Select({L"Anna Schmidt"});
        ASSERT_NE(Item(IDC_MAIN_ADD_TO_PERSONAL), nullptr);
        EXPECT_FALSE(Enabled(IDC_MAIN_ADD_TO_PERSONAL)) << (personal.empty() ? "no -p" : "-p is the book");
        // Even when the button is pressed regardless, nothing is copied and nothing reported.
        SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDC_MAIN_ADD_TO_PERSONAL, BN_CLICKED),
                     reinterpret_cast<LPARAM>(Item(IDC_MAIN_ADD_TO_PERSONAL)));
        apptest::Pump();
        EXPECT_EQ(catcher->Count(), 0u);
        EXPECT_EQ(RecordCount(book), 4);
        dialog.reset();
    }
}

// The personal-book button is hidden for a writable book, never destroyed: a read-only book
// opened later in the same run shows it again and copies with it.
TEST_F(MainDialogTest, WritableBookHidesThePersonalBookButtonAndAReadOnlyBookShowsItAgain) {
    const std::wstring book = Book(L"main.kpb2");
    const std::wstring personal = Book(L"personal.kpb2", pbtest::EntryLine("Zora Zett", "999"));
    const std::wstring readOnly = Book(L"readonly.kpb2");
    SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY);
    StartDialog(book, personal);
    ASSERT_NE(Item(IDC_MAIN_ADD_TO_PERSONAL), nullptr);
    EXPECT_FALSE((GetWindowLongPtrW(Item(IDC_MAIN_ADD_TO_PERSONAL), GWL_STYLE) & WS_VISIBLE) != 0);
    Select({L"Anna Schmidt"});
    EXPECT_TRUE(Enabled(IDC_MAIN_EDIT));
    EXPECT_TRUE(Enabled(IDC_MAIN_DELETE));
    Select({L"Anna Schmidt", L"Clara Weiss"});
    EXPECT_FALSE(Enabled(IDC_MAIN_EDIT));
    EXPECT_TRUE(Enabled(IDC_MAIN_DELETE));

    SendMessageW(window, WM_DROPFILES, reinterpret_cast<WPARAM>(apptest::MakeDrop({readOnly})), 0);
    apptest::Pump();
    ASSERT_EQ(Lower(dialog->BookPath().GetString()), Lower(readOnly));
    Select({L"bernd Maier"});
    EXPECT_TRUE((GetWindowLongPtrW(Item(IDC_MAIN_ADD_TO_PERSONAL), GWL_STYLE) & WS_VISIBLE) != 0);
    EXPECT_TRUE(Enabled(IDC_MAIN_ADD_TO_PERSONAL));
    Click(IDC_MAIN_ADD_TO_PERSONAL);
    EXPECT_EQ(catcher->Count(), 0u);
    EXPECT_EQ(RecordCount(personal), 2);
    dialog.reset();
    SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(MainDialogTest, SharedPathsOnLaterDrivesAndTwoBackslashesAreNotEditable) {
    const std::wstring book = Book(L"main.kpb2");
    struct PathCase {
        std::wstring path;
        int kind;
    };
    std::vector<PathCase> cases = {{book, 1}, {L"\\\\?\\" + book, 2}};
    // G: is mapped by the test set-up to a folder of the build.
    if (GetFileAttributesW(L"G:\\") != INVALID_FILE_ATTRIBUTES) {
        const std::wstring shared = L"G:\\kpbook-shared-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
        ASSERT_TRUE(CreateDirectoryW(shared.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
        ASSERT_TRUE(pbtest::MakeBook(shared + L"book.kpb2", "kpb2", Listing()));
        cases.push_back({shared + L"book.kpb2", 2});
        std::wstring lower = shared + L"book.kpb2";
        lower[0] = L'g';
        cases.push_back({lower, 2});
    } else {
        ADD_FAILURE() << "drive G: is not mapped; the test set-up maps it";
    }
    for (const PathCase& c : cases) {
        SCOPED_TRACE(std::string(c.path.begin(), c.path.end()));
        StartDialog(c.path);
        EXPECT_EQ(dialog->BookKind(), c.kind);
        EXPECT_EQ(dialog->IsEditable(), c.kind == 1);
        EXPECT_EQ(Enabled(IDC_MAIN_NEW_ENTRY), c.kind == 1);
        EXPECT_EQ(Enabled(IDC_MAIN_NEW_GROUP), c.kind == 1);
        Select({L"Anna Schmidt"});
        EXPECT_EQ(Enabled(IDC_MAIN_DELETE), c.kind == 1);
        EXPECT_EQ(MenuGreyed()[0], c.kind != 1) << "new needs an editable book";
        dialog.reset();
    }
    if (cases.size() > 2) {
        DeleteFileW(cases[2].path.c_str());
        RemoveDirectoryW(cases[2].path.substr(0, cases[2].path.rfind(L'\\')).c_str());
    }
}

TEST_F(MainDialogTest, DroppingOneFileOpensItAndTwoFilesNothing) {
    const std::wstring first = Book(L"first.kpb2");
    const std::wstring second = Book(L"second.kpb2", pbtest::EntryLine("Zora Zett", "999"));
    StartDialog(first);
    SendMessageW(window, WM_DROPFILES, reinterpret_cast<WPARAM>(apptest::MakeDrop({first, second})), 0);
    apptest::Pump();
    EXPECT_EQ(Names(), kNames);

    // The search box starts afresh with the new book, and so does the list.
    SetWindowTextW(Item(IDC_MAIN_SEARCH), L"cl");
    EXPECT_EQ(Names(), std::vector<std::wstring>{L"Clara Weiss"});
    SendMessageW(window, WM_DROPFILES, reinterpret_cast<WPARAM>(apptest::MakeDrop({second})), 0);
    apptest::Pump();
    EXPECT_EQ(Names(), std::vector<std::wstring>{L"Zora Zett"});
    EXPECT_EQ(WindowText(Item(IDC_MAIN_SEARCH)), Text(TextId::SearchBoxStartText));
    EXPECT_EQ(Lower(dialog->BookPath().GetString()), Lower(second));
    EXPECT_EQ(catcher->Count(), 0u);

    // A dropped file that is no book leaves the book open.
    const std::wstring text = folder.Path(L"notes.txt");
    HANDLE file = CreateFileW(text.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, "not a book", 10, &written, nullptr);
    CloseHandle(file);
    catcher->QueueAnswer(IDOK);
    SendMessageW(window, WM_DROPFILES, reinterpret_cast<WPARAM>(apptest::MakeDrop({text})), 0);
    apptest::Pump();
    EXPECT_EQ(catcher->Count(), 1u) << "the open failure is reported";
    EXPECT_EQ(Names(), std::vector<std::wstring>{L"Zora Zett"});
}

TEST_F(MainDialogTest, EscAndEnterDoNotCloseTheDialog) {
    StartDialog(Book(L"main.kpb2"));
    Press({{VK_ESCAPE}, {VK_RETURN}});
    EXPECT_TRUE(IsWindow(window));
    EXPECT_EQ(owner.CloseRequests(), 0);
    EXPECT_EQ(catcher->Count(), 0u);
}

TEST_F(MainDialogTest, SearchBoxFiltersAsYouTypeAndTakesAtMostAHundredCharacters) {
    StartDialog(Book(L"main.kpb2"));
    HWND search = Item(IDC_MAIN_SEARCH);
    EXPECT_EQ(SendMessageW(search, EM_GETLIMITTEXT, 0, 0), 100);

    SetWindowTextW(search, L"");
    EXPECT_EQ(Names(), kNames);
    for (wchar_t c : std::wstring(L"cl")) SendMessageW(search, WM_CHAR, c, 1);
    EXPECT_EQ(Names(), std::vector<std::wstring>{L"Clara Weiss"});
    SetWindowTextW(search, L"  fri ");
    EXPECT_EQ(Names(), std::vector<std::wstring>{L"[Friends]"});
    SetWindowTextW(search, L"a");
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"Anna Schmidt"}));

    SetWindowTextW(search, L"");
    for (int i = 0; i < 120; ++i) SendMessageW(search, WM_CHAR, L'x', 1);
    EXPECT_EQ(GetWindowTextLengthW(search), 100);
    EXPECT_TRUE(Names().empty());
}

TEST_F(MainDialogTest, DeleteAsksAndRemovesTheSelectedRows) {
    StartDialog(Book(L"main.kpb2"));
    Select({L"Clara Weiss"});
    catcher->QueueAnswer(IDOK);
    Click(IDC_MAIN_DELETE);
    ASSERT_EQ(catcher->Count(), 1u);
    EXPECT_EQ(catcher->Last().text,
              std::wstring(FormatText<TextId::DeleteEntryQuestion>(L"Clara Weiss", L"3333").GetString()));
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"Anna Schmidt", L"bernd Maier", L"[Friends]"}));

    // Ctrl+D with two rows asks once for both; Cancel keeps them.
    Select({L"Anna Schmidt", L"bernd Maier"});
    catcher->QueueAnswer(IDCANCEL);
    Press({{'D', true}});
    ASSERT_EQ(catcher->Count(), 2u);
    EXPECT_EQ(catcher->Last().text, std::wstring(FormatText<TextId::DeleteSeveralQuestion>(2u).GetString()));
    EXPECT_EQ(Names().size(), 3u);
}

// The edit and delete buttons follow the selection through what takes rows away: a delete of
// the selected rows, a search that finds nothing, and the search cleared again.
TEST_F(MainDialogTest, EditAndDeleteButtonsFollowTheSelectionWhenRowsGo) {
    for (const bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "shown" : "hidden");
        StartDialog(Book(L"main.kpb2"), L"", false, false, shown);
        Select({L"Anna Schmidt", L"bernd Maier"});
        EXPECT_FALSE(Enabled(IDC_MAIN_EDIT));
        EXPECT_TRUE(Enabled(IDC_MAIN_DELETE));
        catcher->QueueAnswer(IDOK);
        Click(IDC_MAIN_DELETE);
        EXPECT_EQ(Names(), (std::vector<std::wstring>{L"Clara Weiss", L"[Friends]"}));
        EXPECT_EQ(ListView_GetSelectedCount(List()), 0u);
        EXPECT_FALSE(Enabled(IDC_MAIN_EDIT));
        EXPECT_FALSE(Enabled(IDC_MAIN_DELETE));

        Select({L"Clara Weiss"});
        EXPECT_TRUE(Enabled(IDC_MAIN_EDIT));
        EXPECT_TRUE(Enabled(IDC_MAIN_DELETE));
        SetWindowTextW(Item(IDC_MAIN_SEARCH), L"nobody");
        apptest::Pump();
        EXPECT_TRUE(Names().empty());
        EXPECT_FALSE(Enabled(IDC_MAIN_EDIT));
        EXPECT_FALSE(Enabled(IDC_MAIN_DELETE));

        // The full list comes back with its first row selected.
        SetWindowTextW(Item(IDC_MAIN_SEARCH), L"");
        apptest::Pump();
        EXPECT_EQ(Names().size(), 2u);
        EXPECT_EQ(ListView_GetSelectedCount(List()), 1u);
        EXPECT_TRUE(Enabled(IDC_MAIN_EDIT));
        EXPECT_TRUE(Enabled(IDC_MAIN_DELETE));
        dialog.reset();
    }
}

TEST_F(MainDialogTest, HeaderClickSortsAndDoubleClickWithoutSelectionDoesNothing) {
    StartDialog(Book(L"main.kpb2"));
    NMLISTVIEW click = {};
    click.hdr = {List(), IDC_MAIN_LIST, static_cast<UINT>(LVN_COLUMNCLICK)};
    click.iItem = -1;
    click.iSubItem = 0;
    SendMessageW(window, WM_NOTIFY, IDC_MAIN_LIST, reinterpret_cast<LPARAM>(&click));
    EXPECT_EQ(Names(),
              (std::vector<std::wstring>{L"[Friends]", L"Clara Weiss", L"bernd Maier", L"Anna Schmidt"}));
    SendMessageW(window, WM_NOTIFY, IDC_MAIN_LIST, reinterpret_cast<LPARAM>(&click));
    EXPECT_EQ(Names(), kNames);

    NMITEMACTIVATE activate = {};
    activate.hdr = {List(), IDC_MAIN_LIST, static_cast<UINT>(NM_DBLCLK)};
    activate.iItem = -1;
    SendMessageW(window, WM_NOTIFY, IDC_MAIN_LIST, reinterpret_cast<LPARAM>(&activate));
    EXPECT_EQ(catcher->Count(), 0u);
    EXPECT_TRUE(IsWindow(window));
}

TEST_F(MainDialogTest, HelpKeyNeedsATemplateWhileTheHelpButtonAlwaysAsks) {
    RecordingShell shell;
    SetHelpShell(&shell);
    StartDialog(Book(L"main.kpb2"));
    SetHelpTemplate(L"");
    Press({{VK_F1}});
    Click(IDC_HELP_BUTTON);
    EXPECT_TRUE(shell.targets.empty()) << "a blank template opens nothing";

    SetHelpTemplate(L"C:\\Help\\%s.htm");
    Press({{VK_F1}});
    Click(IDC_HELP_BUTTON);
    EXPECT_EQ(shell.targets, (std::vector<std::wstring>{L"C:\\Help\\wi_fax_phonebook.htm",
                                                        L"C:\\Help\\wi_fax_phonebook.htm"}));
    SetHelpShell(nullptr);
}

TEST_F(MainDialogTest, SystemMenuItemOpensTheAboutBox) {
    StartDialog(Book(L"main.kpb2"));
    catcher->QueueAction([](HWND about) { PostMessageW(about, WM_CLOSE, 0, 0); });
    SendMessageW(window, WM_SYSCOMMAND, IDM_ABOUT, 0);
    ASSERT_EQ(catcher->Count(), 1u);
    EXPECT_EQ(catcher->Last().caption, Text(TextId::AboutTitle));
    EXPECT_EQ(catcher->Last().owner, window);
    EXPECT_TRUE(IsWindow(window));
}

TEST_F(MainDialogTest, CloseWritesTheSizeAsksTheOwnerToEndAndGoesBeforeItsModel) {
    const std::wstring key = std::wstring(L"Software\\Korvia\\") + kTestClassName;
    RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
    StartDialog(Book(L"main.kpb2"));
    Select({L"Anna Schmidt"});
    // An accelerator and a change of the search box still queued when the dialog closes.
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(ID_DELETE_SELECTED, 1), 0);
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDC_MAIN_SEARCH, EN_CHANGE),
                 reinterpret_cast<LPARAM>(Item(IDC_MAIN_SEARCH)));
    RECT frame = {};
    GetWindowRect(window, &frame);
    SendMessageW(Item(IDC_MAIN_CLOSE), BM_CLICK, 0, 0);

    EXPECT_EQ(apptest::ReadUserDword(key, L"InitSize_X"), frame.right - frame.left);
    EXPECT_EQ(apptest::ReadUserDword(key, L"InitSize_Y"), frame.bottom - frame.top);
    EXPECT_GE(frame.right - frame.left, 364);
    EXPECT_GE(frame.bottom - frame.top, 268);
    // The window is gone before the model and the list it used, so the queued messages find
    // nobody.
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(dialog->Model(), nullptr);
    apptest::Pump();
    EXPECT_EQ(owner.CloseRequests(), 1);
    EXPECT_EQ(catcher->Count(), 0u);
    RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
}

TEST_F(MainDialogTest, RightToLeftLanguageUsesTheRightToLeftTemplate) {
    ASSERT_TRUE(pbtest::UseLanguage(L"he-IL"));
    struct English {
        ~English() { pbtest::UseLanguage(L"en-US"); }
    } english;
    StartDialog(Book(L"main.kpb2"));
    EXPECT_TRUE(dialog->IsRightToLeft());
    EXPECT_NE(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_LAYOUTRTL, 0);
    EXPECT_EQ(WindowText(window), Text(TextId::MainTitle));
    EXPECT_EQ(Names(), kNames);
    dialog.reset();
}

// The tooltip of each image button as the thread's tooltip windows hold it: its text by the
// button's window, empty when no tooltip has that button as its tool.
std::wstring TooltipTextOf(HWND button) {
    struct Search {
        HWND button;
        std::wstring text;
        int found;
    } search = {button, L"", 0};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM parameter) -> BOOL {
            auto* search = reinterpret_cast<Search*>(parameter);
            wchar_t className[64] = {};
            GetClassNameW(window, className, 64);
            if (wcscmp(className, TOOLTIPS_CLASSW) != 0) return TRUE;
            wchar_t text[300] = {};
            TOOLINFOW tool = {};
            tool.cbSize = TTTOOLINFOW_V2_SIZE;
            tool.hwnd = search->button;
            tool.uId = 1;
            tool.lpszText = text;
            if (!SendMessageW(window, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&tool))) return TRUE;
            // The tooltip watches the button's mouse messages over its face.
            if ((tool.uFlags & TTF_SUBCLASS) && tool.rect.left == 1 && tool.rect.top == 1 && tool.rect.right == 25 &&
                tool.rect.bottom == 25)
                search->text = text;
            ++search->found;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found == 1 ? search.text : L"";
}

// Every image button has its tooltip by the time the mouse reaches it, on a writable and on a
// read-only book (which shows the personal-book button), and a button the mouse rests on shows
// its tooltip.
TEST_F(MainDialogTest, EveryImageButtonHasItsTooltipWhenTheMouseComesOverTheWindow) {
    const std::wstring book = Book(L"main.kpb2");
    const std::wstring personal = Book(L"personal.kpb2", pbtest::EntryLine("Zora Zett", "999"));
    const struct {
        int id;
        UINT text;
    } kTips[] = {
        {IDC_MAIN_EDIT, TextId::OpenSelectedTooltip}, {IDC_MAIN_NEW_ENTRY, TextId::NewEntry},
        {IDC_MAIN_NEW_GROUP, TextId::NewGroup},       {IDC_MAIN_DELETE, TextId::DeleteTooltip},
        {IDC_HELP_BUTTON, TextId::Help},              {IDC_MAIN_FILE_COMMANDS, TextId::FileCommandsTooltip},
        {IDC_MAIN_ADD_TO_PERSONAL, TextId::AddToPersonalPhoneBook},
    };
    POINT saved = {};
    GetCursorPos(&saved);
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only book" : "writable book");
        StartDialog(book, personal, false, readOnly, true);
        // The mouse comes over a button: the window system asks the button for its cursor,
        // and the button asks its dialog first.
        HWND help = Item(IDC_HELP_BUTTON);
        SendMessageW(help, WM_SETCURSOR, reinterpret_cast<WPARAM>(help), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        apptest::Pump();
        for (const auto& tip : kTips)
            EXPECT_EQ(TooltipTextOf(Item(tip.id)), Text(tip.text)) << "button " << tip.id;

        // Resting on the help button shows its tooltip, where the mouse can be put there.
        RECT area = {};
        GetWindowRect(help, &area);
        const POINT centre = {(area.left + area.right) / 2, (area.top + area.bottom) / 2};
        if (SetCursorPos(centre.x, centre.y) && WindowFromPoint(centre) == help) {
            HWND shown = nullptr;
            for (const DWORD start = GetTickCount(); !shown && GetTickCount() - start < 3000; Sleep(10)) {
                apptest::Pump();
                EnumThreadWindows(
                    GetCurrentThreadId(),
                    [](HWND window, LPARAM parameter) -> BOOL {
                        wchar_t className[64] = {};
                        GetClassNameW(window, className, 64);
                        if (wcscmp(className, TOOLTIPS_CLASSW) != 0 || !IsWindowVisible(window)) return TRUE;
                        *reinterpret_cast<HWND*>(parameter) = window;
                        return FALSE;
                    },
                    reinterpret_cast<LPARAM>(&shown));
            }
            ASSERT_NE(shown, nullptr) << "no tooltip showed over the help button";
            wchar_t text[300] = {};
            TOOLINFOW current = {};
            current.cbSize = TTTOOLINFOW_V2_SIZE;
            current.lpszText = text;
            ASSERT_TRUE(SendMessageW(shown, TTM_GETCURRENTTOOLW, 0, reinterpret_cast<LPARAM>(&current)));
            EXPECT_EQ(current.hwnd, help);
            EXPECT_EQ(std::wstring(text), Text(TextId::Help));
        }
        SetCursorPos(saved.x, saved.y);
        apptest::Pump();
        dialog.reset();
    }
}

TEST_F(MainDialogTest, OpeningAndClosingManyTimesLeavesNoGdiObjectsOrWindowsBehind) {
    const std::wstring book = Book(L"main.kpb2");
    const std::wstring personal = Book(L"personal.kpb2", pbtest::EntryLine("Zora Zett", "999"));
    auto cycle = [&](bool readOnly) {
        StartDialog(book, personal, false, readOnly, true);
        Select({L"Anna Schmidt"});
        RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        FileMenu();
        SendMessageW(Item(IDC_MAIN_CLOSE), BM_CLICK, 0, 0);
        apptest::Pump();
        dialog.reset();
        apptest::Pump();
    };
    // The first rounds load what stays for the process (shared icons, fonts, the menu's and the
    // window system's caches).
    cycle(false);
    cycle(true);
    cycle(false);
    const apptest::GuiCounts before = apptest::CountGuiObjects();
    for (int i = 0; i < 4; ++i) cycle(i % 2 == 1);
    const apptest::GuiCounts after = apptest::CountGuiObjects();
    EXPECT_EQ(after.gdiObjects, before.gdiObjects);
    EXPECT_EQ(after.windows, before.windows);
    std::printf("GDI objects %u -> %u, windows %u -> %u over 4 rounds\n", before.gdiObjects, after.gdiObjects,
                before.windows, after.windows);
}

}  // namespace
