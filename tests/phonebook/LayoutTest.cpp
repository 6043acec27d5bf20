// The program's dialogs at the screen scale this process was started with (the prefix's
// LogPixels, read at process start: CTest runs this program at 96, 144 and 192 DPI), in both
// languages: every control inside its dialog and apart from the others, the image buttons'
// pictures on their faces, the dialogs' large pictures grown with the scale and inside their places, the main window sized by the user and restored at the next start,
// its keys, its tab order and the names screen readers read.
#include <windows.h>
#include <commctrl.h>
#include <oleacc.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "BitmapButton.h"
#include "CPhoneBookDlg.h"
#include "DialogCatcher.h"
#include "DialogsTestSupport.h"
#include "MainWindowLayout.h"
#include "ModuleInstance.h"
#include "MonitorQuery.h"
#include "Startup.h"
#include "TestPaths.h"
#include "resources/resource.h"

using namespace dlgtest;

namespace {

constexpr wchar_t kTestClassName[] = L"KpbookLayoutTest";
// IAccessible, spelt out: the import library's definition is not needed.
constexpr IID kAccessible = {0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
const std::wstring kSizeKey = std::wstring(L"Software\\Korvia\\") + kTestClassName;

// Enough rows for a vertical scroll bar at every scale.
std::string ManyEntries() {
    std::string listing;
    for (int i = 0; i < 40; ++i)
        listing += pbtest::EntryLine("Entry " + std::to_string(100 + i) + " Example", "+49 30 " + std::to_string(5000 + i));
    return listing + "G\tFriends\tEntry 100 Example\t+49 30 5000\n";
}

int ScreenDpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return dpi;
}

std::string Describe(HWND control) {
    wchar_t className[64] = {};
    GetClassNameW(control, className, 64);
    std::ostringstream out;
    out << "control " << GetDlgCtrlID(control) << " (" << Utf8(className) << ")";
    return out.str();
}

std::string Describe(const RECT& r) {
    std::ostringstream out;
    out << "(" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom << ")";
    return out.str();
}

bool HasStyle(HWND window, LONG_PTR style) { return (GetWindowLongPtrW(window, GWL_STYLE) & style) == style; }
bool IsClass(HWND window, const wchar_t* name) {
    wchar_t className[64] = {};
    GetClassNameW(window, className, 64);
    return _wcsicmp(className, name) == 0;
}

// A group box holds what lies inside it; a bitmap static is a background under the others.
bool MayHoldOthers(HWND control) {
    if (IsClass(control, L"Button")) return (GetWindowLongPtrW(control, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX;
    if (IsClass(control, L"Static")) return (GetWindowLongPtrW(control, GWL_STYLE) & SS_TYPEMASK) == SS_BITMAP;
    return false;
}

// The control's rectangle in the dialog's client coordinates (read from the right in a mirrored
// dialog), left never right of right.
RECT PlaceOf(HWND dialog, HWND control) {
    RECT r = {};
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    if (r.left > r.right) std::swap(r.left, r.right);
    return r;
}

std::vector<HWND> ShownControls(HWND dialog) {
    std::vector<HWND> controls;
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (HasStyle(c, WS_VISIBLE)) controls.push_back(c);
    return controls;
}

// Every shown control inside the client area, no two overlapping, every image button's picture
// inside its face (clear of its bevel).
void ExpectTidy(HWND dialog, const char* what) {
    SCOPED_TRACE(what);
    ASSERT_TRUE(IsWindow(dialog));
    RECT client = {};
    GetClientRect(dialog, &client);
    const std::vector<HWND> controls = ShownControls(dialog);
    EXPECT_FALSE(controls.empty());
    for (size_t i = 0; i < controls.size(); ++i) {
        const RECT a = PlaceOf(dialog, controls[i]);
        EXPECT_TRUE(a.left >= 0 && a.top >= 0 && a.right <= client.right && a.bottom <= client.bottom)
            << Describe(controls[i]) << " at " << Describe(a) << " leaves the client area " << Describe(client);
        EXPECT_TRUE(a.right > a.left && a.bottom > a.top) << Describe(controls[i]) << " has no size";
        for (size_t j = i + 1; j < controls.size(); ++j) {
            const RECT b = PlaceOf(dialog, controls[j]);
            RECT both;
            if (!IntersectRect(&both, &a, &b) || MayHoldOthers(controls[i]) || MayHoldOthers(controls[j])) continue;
            ADD_FAILURE() << Describe(controls[i]) << " at " << Describe(a) << " overlaps " << Describe(controls[j])
                          << " at " << Describe(b);
        }
        if (const BitmapButton* button = BitmapButton::FromButton(controls[i])) {
            RECT face = {};
            GetClientRect(controls[i], &face);
            const POINT at = button->ImageOffset();
            const SIZE size = button->ImageSize();
            EXPECT_TRUE(size.cx > 0 && size.cy > 0) << Describe(controls[i]);
            EXPECT_TRUE(at.x >= 3 && at.y >= 3 && at.x + size.cx <= face.right - 3 && at.y + size.cy <= face.bottom - 3)
                << Describe(controls[i]) << ": picture " << size.cx << "x" << size.cy << " at " << at.x << ","
                << at.y << " on a face of " << face.right << "x" << face.bottom;
        }
    }
}

// --- The large pictures of the dialogs, as they show on the screen ---

// A rectangle of the client area as it shows on the screen, counted from its left edge whatever
// the dialog's layout.
RECT OnScreen(HWND dialog, RECT screenRect) {
    RECT client = {};
    GetClientRect(dialog, &client);
    POINT origin = {0, 0};
    ClientToScreen(dialog, &origin);  // a mirrored dialog's client origin is its right edge
    const bool mirrored = GetWindowLongPtrW(dialog, GWL_EXSTYLE) & WS_EX_LAYOUTRTL;
    const int left = mirrored ? origin.x - client.right : origin.x;
    return {screenRect.left - left, screenRect.top - origin.y, screenRect.right - left, screenRect.bottom - origin.y};
}
RECT OnScreen(HWND dialog, HWND control) {
    RECT r = {};
    GetWindowRect(control, &r);
    return OnScreen(dialog, r);
}

// The pixels of a bitmap of the program that are not its transparent colour: their bounding box.
SIZE SubjectSize(int bitmapId) {
    HBITMAP bitmap = static_cast<HBITMAP>(LoadImageW(GetModuleInstance(), MAKEINTRESOURCEW(bitmapId), IMAGE_BITMAP, 0, 0, 0));
    BITMAP info = {};
    GetObjectW(bitmap, sizeof(info), &info);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT box = {info.bmWidth, info.bmHeight, 0, 0};
    for (int y = 0; y < info.bmHeight; ++y)
        for (int x = 0; x < info.bmWidth; ++x)
            if (GetPixel(dc, x, y) != BitmapButton::kTransparentColor) {
                box.left = std::min<LONG>(box.left, x), box.top = std::min<LONG>(box.top, y);
                box.right = std::max<LONG>(box.right, x + 1), box.bottom = std::max<LONG>(box.bottom, y + 1);
            }
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
    return {std::max<LONG>(0, box.right - box.left), std::max<LONG>(0, box.bottom - box.top)};
}

// How a dialog's picture must show: drawn for 96 DPI, as large as the screen's scale makes it
// (only as large as its place allows, where the dialog gives it less room), and nothing of it
// outside its place, which lies inside the dialog and clear of every control.
struct PictureCheck {
    int placeholderId;
    int bitmapId;
    bool fullSize;
};

void ExpectPictureFits(HWND dialog, const PictureCheck& check) {
    SCOPED_TRACE(check.placeholderId);
    HWND placeholder = GetDlgItem(dialog, check.placeholderId);
    ASSERT_NE(placeholder, nullptr);
    // Shown as the user sees it for the look (a step runs before the dialog's first showing),
    // and hidden again as the step found it.
    const bool wasShown = IsWindowVisible(dialog);
    ShowWindow(dialog, SW_SHOWNA);
    RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    RECT client = {};
    GetClientRect(dialog, &client);
    const RECT place = OnScreen(dialog, placeholder);
    EXPECT_TRUE(place.left >= 0 && place.top >= 0 && place.right <= client.right && place.bottom <= client.bottom)
        << "the picture's place " << Describe(place) << " leaves the client area " << Describe(client);
    std::vector<RECT> controls;
    for (HWND control : ShownControls(dialog)) {
        const RECT r = OnScreen(dialog, control);
        RECT both;
        EXPECT_FALSE(IntersectRect(&both, &r, &place)) << "the picture's place overlaps " << Describe(control);
        controls.push_back(r);
    }

    // What is painted around the place (a few pixels more, to see a picture that spills over),
    // outside the controls: the dialog's background, but for the picture.
    HDC dc = GetDC(dialog);
    const DWORD layout = GetLayout(dc);
    SetLayout(dc, 0);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    const COLORREF background = GetPixel(dc, 2, 2);
    RECT painted = {client.right, client.bottom, 0, 0};
    RECT around = place;
    InflateRect(&around, 4, 4);
    IntersectRect(&around, &around, &client);
    for (int y = around.top; y < around.bottom; ++y)
        for (int x = around.left; x < around.right; ++x) {
            const POINT at = {x, y};
            if (std::any_of(controls.begin(), controls.end(), [&](const RECT& r) { return PtInRect(&r, at); })) continue;
            if (GetPixel(dc, x, y) == background) continue;
            painted.left = std::min<LONG>(painted.left, x), painted.top = std::min<LONG>(painted.top, y);
            painted.right = std::max<LONG>(painted.right, x + 1), painted.bottom = std::max<LONG>(painted.bottom, y + 1);
        }
    SetLayout(dc, layout);
    ReleaseDC(dialog, dc);
    if (!wasShown) ShowWindow(dialog, SW_HIDE);

    ASSERT_LT(painted.left, painted.right) << "no picture painted at " << Describe(place) << " (background "
                                           << std::hex << background << std::dec << ")";
    EXPECT_TRUE(painted.left >= place.left && painted.top >= place.top && painted.right <= place.right &&
                painted.bottom <= place.bottom)
        << "the picture " << Describe(painted) << " spills out of its place " << Describe(place);
    const SIZE subject = SubjectSize(check.bitmapId);
    const int width = painted.right - painted.left, height = painted.bottom - painted.top;
    const int expectedWidth = MulDiv(subject.cx, dpi, 96), expectedHeight = MulDiv(subject.cy, dpi, 96);
    RECT units = {0, 0, 4, 8};
    MapDialogRect(dialog, &units);
    std::cout << "[ picture  ] " << check.placeholderId << " at " << dpi << " DPI: place " << place.right - place.left
              << "x" << place.bottom - place.top << " px (dialog units " << units.right << "x" << units.bottom
              << " px per 4x8), picture " << width << "x" << height << ", full size " << expectedWidth << "x"
              << expectedHeight << std::endl;
    if (check.fullSize) {
        EXPECT_LE(std::abs(width - expectedWidth), 2 + expectedWidth / 20) << "not grown with the scale";
        EXPECT_LE(std::abs(height - expectedHeight), 2 + expectedHeight / 20) << "not grown with the scale";
    } else {
        // Made smaller for its place, but still grown with the scale as the dialog is.
        EXPECT_GE(width, MulDiv(expectedWidth, 1, 2));
        EXPECT_LE(width, expectedWidth + 2);
    }
}

class LayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetWindowClassName(kTestClassName);
        RegDeleteKeyW(HKEY_CURRENT_USER, kSizeKey.c_str());
        ownerDialogs = std::make_unique<apptest::OwnedDialogsIgnored>(owner.Window());
        catcher = std::make_unique<DialogCatcher>();
        ownDialogs = std::make_unique<OwnDialogsIgnored>();
        accelerators = LoadAcceleratorsW(GetModuleInstance(), MAKEINTRESOURCEW(IDR_MAIN_ACCELERATORS));
        ASSERT_NE(accelerators, nullptr);
        std::cout << "[ screen   ] " << ScreenDpi() << " DPI" << std::endl;
    }
    void TearDown() override {
        Close();
        EXPECT_EQ(Scripts::Get().Pending(), 0u) << "a script step never ran";
        Scripts::Get().Clear();
        ownDialogs.reset();
        catcher.reset();
        ownerDialogs.reset();
        RegDeleteKeyW(HKEY_CURRENT_USER, kSizeKey.c_str());
        SetWindowClassName(L"");
        ASSERT_TRUE(pbtest::UseLanguage(L"en-US"));
    }

    std::wstring Book(const wchar_t* name, const char* format = "kpb2", const std::string& listing = ManyEntries()) {
        const std::wstring path = folder.Path(name);
        EXPECT_TRUE(pbtest::MakeBook(path, format, listing));
        return path;
    }
    void Start(const std::wstring& book) {
        dialog = std::make_unique<CPhoneBookDlg>();
        dialog->SetBookPath(book.c_str());
        window = dialog->Create(owner.Window());
        ASSERT_NE(window, nullptr);
        apptest::Pump();
    }
    // Closed as the user closes it: the size is written.
    void Close() {
        if (window && IsWindow(window)) SendMessageW(window, WM_CLOSE, 0, 0);
        dialog.reset();
        window = nullptr;
        apptest::Pump();
    }
    HWND Item(int id) const { return GetDlgItem(window, id); }
    SIZE WindowSize() const {
        RECT r = {};
        GetWindowRect(window, &r);
        return {r.right - r.left, r.bottom - r.top};
    }
    void Resize(int width, int height) {
        SetWindowPos(window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        apptest::Pump();
    }
    // The list's columns fill its client width, room for a vertical scroll bar kept, and no
    // horizontal scroll bar.
    void ExpectColumnsFit() {
        HWND list = Item(IDC_MAIN_LIST);
        RECT client = {};
        GetClientRect(list, &client);
        const int columns = Header_GetItemCount(ListView_GetHeader(list));
        ASSERT_EQ(columns, 2);
        const int total = ListView_GetColumnWidth(list, 0) + ListView_GetColumnWidth(list, 1);
        EXPECT_LE(total, client.right);
        EXPECT_GE(total, client.right - GetSystemMetrics(SM_CXVSCROLL) - 2);
        EXPECT_FALSE(HasStyle(list, WS_HSCROLL));
        EXPECT_LE(std::abs(ListView_GetColumnWidth(list, 0) - ListView_GetColumnWidth(list, 1)), client.right / 20)
            << "the two columns share the width";
    }

    pbtest::TempFolder folder;
    apptest::OwnerWindow& owner = apptest::OwnerWindow::Get();
    std::unique_ptr<apptest::OwnedDialogsIgnored> ownerDialogs;
    std::unique_ptr<DialogCatcher> catcher;
    std::unique_ptr<OwnDialogsIgnored> ownDialogs;
    HACCEL accelerators = nullptr;
    std::unique_ptr<CPhoneBookDlg> dialog;
    HWND window = nullptr;
};

struct Language {
    const wchar_t* name;
    bool rightToLeft;
};
constexpr Language kLanguages[] = {{L"en-US", false}, {L"he-IL", true}};

// --- Geometry, at each scale ---

TEST_F(LayoutTest, GeometryOfTheMainDialogAndEveryDialogItOpens) {
    for (const Language& language : kLanguages) {
        SCOPED_TRACE(Utf8(language.name));
        ASSERT_TRUE(pbtest::UseLanguage(language.name));
        Start(Book(L"main.kpb2"));
        EXPECT_EQ((GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0, language.rightToLeft);
        ExpectTidy(window, "main dialog");
        ExpectColumnsFit();

        int seen = 0;
        Scripts::Get().Queue(&EntryDialog, [&](HWND w) {
            ExpectTidy(w, "entry dialog");
            ++seen;
            Click(w, IDCANCEL);
        });
        Click(window, IDC_MAIN_NEW_ENTRY);
        Scripts::Get().Queue(&GroupDialog, [&](HWND w) {
            ExpectTidy(w, "group dialog");
            ExpectPictureFits(w, {IDC_GROUP_PICTURE, IDB_GROUP_PICTURE, true});
            ++seen;
            Click(w, IDC_GROUP_ADD);
            Click(w, IDCANCEL);
        });
        Scripts::Get().Queue(&AddMembersDialog, [&](HWND w) {
            ExpectTidy(w, "add-members dialog");
            ExpectPictureFits(w, {IDC_ADD_MEMBERS_BOOK_PICTURE, IDB_ADD_MEMBERS_PICTURE, true});
            ExpectPictureFits(w, {IDC_ADD_MEMBERS_GROUP_PICTURE, IDB_GROUP_PICTURE, true});
            ++seen;
            Click(w, IDCANCEL);
        });
        Click(window, IDC_MAIN_NEW_GROUP);
        // Import also with a file whose first line names its columns: the columns, the first
        // entry and the file's delimiter in its custom edit are shown.
        const std::wstring named = folder.Path(L"named.csv");
        {
            std::ofstream out(std::filesystem::path(named), std::ios::binary);
            out << "Name;Business Fax;Company;Categories\r\nAnn Example;+49 30 1;Example Ltd;Friends\r\n";
        }
        for (UINT command : {ID_FILE_IMPORT, ID_FILE_EXPORT}) {
            Scripts::Get().Queue([] { return FindDialog(IDC_IMPEXP_FIELDS); }, [&, command](HWND w) {
                ExpectTidy(w, "import and export dialog");
                // The picture has the room for its full size at every scale.
                ExpectPictureFits(w, {IDC_IMPEXP_PICTURE, command == ID_FILE_IMPORT ? IDB_IMPORT_PICTURE : IDB_EXPORT_PICTURE,
                                      true});
                ++seen;
                if (command == ID_FILE_IMPORT) {
                    Focus(w, IDC_IMPEXP_PATH);
                    SetText(w, IDC_IMPEXP_PATH, named);
                    Focus(w, IDC_IMPEXP_BROWSE);
                    EXPECT_TRUE(Visible(w, IDC_IMPEXP_FIELD_CUSTOM));
                    EXPECT_GT(SendDlgItemMessageW(w, IDC_IMPEXP_COLUMNS, LVM_GETITEMCOUNT, 0, 0), 0);
                    ExpectTidy(w, "import dialog showing a file's columns");
                }
                Click(w, IDCANCEL);
            });
            SendMessageW(window, WM_COMMAND, command, 0);
        }
        catcher->QueueAction([&](HWND w) {
            ExpectTidy(w, "about box");
            ++seen;
            PostMessageW(w, WM_CLOSE, 0, 0);
        });
        SendMessageW(window, WM_SYSCOMMAND, IDM_ABOUT, 0);
        EXPECT_EQ(seen, 6);
        Close();

        // An old book: the conversion question comes while the main dialog opens it.
        const std::wstring old = Book(L"old.kpb", "kpb", pbtest::EntryLine("Anna Alt", "1111"));
        catcher->QueueAction([&](HWND w) {
            ExpectTidy(w, "conversion question");
            ExpectPictureFits(w, {IDC_CONVERT_PICTURE, IDB_CONVERT_PICTURE, true});
            ++seen;
            PostMessageW(w, WM_COMMAND, MAKEWPARAM(IDC_CONVERT_NO, BN_CLICKED), 0);
        });
        Start(old);
        EXPECT_EQ(seen, 7);
        Close();
    }
}

// The window grows as the user drags its border: the list takes the room, the buttons keep their
// distance from the edges they sit at, nothing leaves the window; it never gets smaller than at
// first.
TEST_F(LayoutTest, SizingTheMainWindowGivesTheRoomToTheList) {
    for (const Language& language : kLanguages) {
        SCOPED_TRACE(Utf8(language.name));
        ASSERT_TRUE(pbtest::UseLanguage(language.name));
        Start(Book(L"sized.kpb2"));
        EXPECT_TRUE(HasStyle(window, WS_THICKFRAME));
        const SIZE first = WindowSize();
        RECT client = {};
        GetClientRect(window, &client);
        const RECT list = PlaceOf(window, Item(IDC_MAIN_LIST));
        const RECT closeButton = PlaceOf(window, Item(IDC_MAIN_CLOSE));
        const RECT help = PlaceOf(window, Item(IDC_HELP_BUTTON));
        const RECT files = PlaceOf(window, Item(IDC_MAIN_FILE_COMMANDS));
        const RECT search = PlaceOf(window, Item(IDC_MAIN_SEARCH));

        MINMAXINFO limits = {};
        SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
        EXPECT_EQ(limits.ptMinTrackSize.x, first.cx);
        EXPECT_EQ(limits.ptMinTrackSize.y, first.cy);

        const int dpi = ScreenDpi();
        const int moreX = MulDiv(240, dpi, 96), moreY = MulDiv(180, dpi, 96);
        Resize(first.cx + moreX, first.cy + moreY);
        RECT grown = {};
        GetClientRect(window, &grown);
        ASSERT_EQ(grown.right - client.right, moreX);
        ASSERT_EQ(grown.bottom - client.bottom, moreY);
        auto expectMoved = [&](int id, const RECT& before, int dx, int dy, int dw, int dh) {
            const RECT now = PlaceOf(window, Item(id));
            EXPECT_EQ(now.left, before.left + dx) << id;
            EXPECT_EQ(now.top, before.top + dy) << id;
            EXPECT_EQ(now.right - now.left, before.right - before.left + dw) << id;
            EXPECT_EQ(now.bottom - now.top, before.bottom - before.top + dh) << id;
        };
        expectMoved(IDC_MAIN_LIST, list, 0, 0, moreX, moreY);  // its bottom-right follows the window
        expectMoved(IDC_MAIN_CLOSE, closeButton, moreX, moreY, 0, 0);
        expectMoved(IDC_HELP_BUTTON, help, 0, moreY, 0, 0);
        expectMoved(IDC_MAIN_FILE_COMMANDS, files, moreX, 0, 0, 0);
        expectMoved(IDC_MAIN_SEARCH, search, 0, 0, moreX, 0);
        ExpectTidy(window, "sized main dialog");
        ExpectColumnsFit();

        // Back to the first size: everything where it was.
        Resize(first.cx, first.cy);
        expectMoved(IDC_MAIN_LIST, list, 0, 0, 0, 0);
        expectMoved(IDC_MAIN_CLOSE, closeButton, 0, 0, 0, 0);
        ExpectColumnsFit();
        Close();
    }
}

// A window on a screen of another scale takes the rectangle the system suggests and lays its
// controls out for it.
TEST_F(LayoutTest, AnotherScreenScaleLaysTheWindowOutAgain) {
    Start(Book(L"scale.kpb2"));
    const int dpi = ScreenDpi();
    RECT frame = {};
    GetWindowRect(window, &frame);
    const int newDpi = dpi * 3 / 2;
    RECT suggested = {frame.left, frame.top, frame.left + MulDiv(frame.right - frame.left, newDpi, dpi),
                      frame.top + MulDiv(frame.bottom - frame.top, newDpi, dpi)};
    SendMessageW(window, 0x02E0 /* WM_DPICHANGED */, MAKEWPARAM(newDpi, newDpi), reinterpret_cast<LPARAM>(&suggested));
    apptest::Pump();
    RECT now = {};
    GetWindowRect(window, &now);
    EXPECT_EQ(now.right - now.left, suggested.right - suggested.left);
    EXPECT_EQ(now.bottom - now.top, suggested.bottom - suggested.top);
    RECT client = {};
    GetClientRect(window, &client);
    const RECT list = PlaceOf(window, Item(IDC_MAIN_LIST));
    const RECT closeButton = PlaceOf(window, Item(IDC_MAIN_CLOSE));
    EXPECT_LT(list.right, client.right);
    EXPECT_LT(list.bottom, closeButton.top);
    EXPECT_LT(closeButton.bottom, client.bottom);
    MINMAXINFO limits = {};
    SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    EXPECT_EQ(limits.ptMinTrackSize.x, now.right - now.left);
    ExpectTidy(window, "main dialog at another scale");
}

// --- Once, at the process's scale ---

// The size written at close comes back at the next start, within the work area and never
// below the first size.
TEST_F(LayoutTest, NextStartRestoresTheSizeWrittenAtClose) {
    const std::wstring book = Book(L"restore.kpb2");
    Start(book);
    const SIZE first = WindowSize();
    Resize(first.cx + 123, first.cy + 77);
    Close();
    EXPECT_EQ(apptest::ReadUserDword(kSizeKey, L"InitSize_X"), first.cx + 123);
    EXPECT_EQ(apptest::ReadUserDword(kSizeKey, L"InitSize_Y"), first.cy + 77);
    Start(book);
    EXPECT_EQ(WindowSize().cx, first.cx + 123);
    EXPECT_EQ(WindowSize().cy, first.cy + 77);
    ExpectTidy(window, "restored main dialog");
    ExpectColumnsFit();
    Close();

    RECT work = {};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    struct Case {
        DWORD width, height;
        LONG expectedWidth, expectedHeight;
    } cases[] = {
        {100000, 100000, work.right - work.left, work.bottom - work.top},  // kept on the screen
        {10, 10, first.cx, first.cy},                                      // never below the first size
    };
    for (const Case& c : cases) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kSizeKey.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        RegSetValueExW(key, L"InitSize_X", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&c.width), sizeof(DWORD));
        RegSetValueExW(key, L"InitSize_Y", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&c.height), sizeof(DWORD));
        RegCloseKey(key);
        Start(book);
        EXPECT_EQ(WindowSize().cx, std::max(first.cx, c.expectedWidth)) << c.width;
        EXPECT_EQ(WindowSize().cy, std::max(first.cy, c.expectedHeight)) << c.height;
        RECT frame = {};
        GetWindowRect(window, &frame);
        if (c.width > 1000) {
            EXPECT_GE(frame.left, work.left);
            EXPECT_GE(frame.top, work.top);
        }
        Close();
    }
}

// What a screen reader reads, from outside the program's code: the standard accessible object
// of each control names it, and gives it a place of its own on the screen.
TEST_F(LayoutTest, EveryControlOfTheMainDialogHasAnAccessibleName) {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) || true);
    for (const Language& language : kLanguages) {
        SCOPED_TRACE(Utf8(language.name));
        ASSERT_TRUE(pbtest::UseLanguage(language.name));
        Start(Book(L"names.kpb2"));
        ShowWindow(window, SW_SHOWNOACTIVATE);
        apptest::Pump();
        for (HWND control : ShownControls(window)) {
            if (IsClass(control, L"Static")) continue;  // labels name the others
            IAccessible* accessible = nullptr;
            const HRESULT found = AccessibleObjectFromWindow(control, static_cast<DWORD>(OBJID_CLIENT), kAccessible,
                                                             reinterpret_cast<void**>(&accessible));
            EXPECT_EQ(found, S_OK) << Describe(control);
            if (found != S_OK || !accessible) continue;
            VARIANT self = {};
            self.vt = VT_I4;
            self.lVal = CHILDID_SELF;
            BSTR name = nullptr;
            accessible->get_accName(self, &name);
            EXPECT_TRUE(name && SysStringLen(name) > 0) << Describe(control) << " has no name";
            if (name) SysFreeString(name);
            // Its place is the control's client area on the screen. (Wine's standard objects give a
            // mirrored window's place with left and right exchanged, a negative width: their own
            // reading of the mirrored coordinates, the control's place itself is right.)
            long left = 0, top = 0, width = 0, height = 0;
            if (SUCCEEDED(accessible->accLocation(&left, &top, &width, &height, self))) {
                RECT place = {left, top, left + width, top + height};
                if (place.left > place.right) std::swap(place.left, place.right);
                RECT client = {};
                GetClientRect(control, &client);
                MapWindowPoints(control, nullptr, reinterpret_cast<POINT*>(&client), 2);
                if (client.left > client.right) std::swap(client.left, client.right);
                EXPECT_TRUE(EqualRect(&place, &client)) << Describe(control) << ": " << Describe(place) << " is not "
                                                        << Describe(client);
                EXPECT_GT(height, 0) << Describe(control);
            }
            accessible->Release();
        }
        Close();
    }
    CoUninitialize();
}

// Tab goes round every enabled control once, in the order they are read: the search box, the
// file commands beside it, the list, the buttons below it.
TEST_F(LayoutTest, TabVisitsEveryEnabledControl) {
    Start(Book(L"tab.kpb2"));
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
    SetActiveWindow(window);
    apptest::Pump();
    std::vector<HWND> expected;
    for (HWND control : ShownControls(window))
        if (HasStyle(control, WS_TABSTOP) && IsWindowEnabled(control)) expected.push_back(control);
    ASSERT_GE(expected.size(), 5u);
    SetFocus(expected.front());
    apptest::Pump();
    ASSERT_EQ(GetFocus(), expected.front());
    std::vector<HWND> visited = {GetFocus()};
    for (size_t i = 0; i < expected.size(); ++i) {
        apptest::PressKeys(*dialog, accelerators, GetFocus(), {{VK_TAB}});
        visited.push_back(GetFocus());
    }
    std::vector<HWND> round = expected;
    round.push_back(expected.front());
    EXPECT_EQ(visited, round);
    EXPECT_EQ(GetDlgCtrlID(expected[1]), IDC_MAIN_FILE_COMMANDS);
    EXPECT_EQ(GetDlgCtrlID(expected[2]), IDC_MAIN_LIST);
}

// Delete on the list deletes the selection (after the usual question), Enter opens the row,
// Alt+F opens the file-commands menu.
TEST_F(LayoutTest, KeysOfTheListAndTheFileMenu) {
    const std::wstring book = Book(L"keys.kpb2", "kpb2",
                                   pbtest::EntryLine("Anna Schmidt", "1111") + pbtest::EntryLine("Bernd Maier", "2222"));
    Start(book);
    HWND list = Item(IDC_MAIN_LIST);
    SelectRows(list, {0});
    apptest::Pump();
    catcher->QueueAnswer(IDOK);
    apptest::PressKeys(*dialog, accelerators, list, {{VK_DELETE}});
    EXPECT_EQ(catcher->Count(), 1u) << "the delete question";
    EXPECT_EQ(ListNames(list), (std::vector<std::wstring>{L"Bernd Maier"}));

    std::wstring opened;
    Scripts::Get().Queue(&EntryDialog, [&](HWND w) {
        opened = TextOf(w, IDC_ENTRY_NAME);
        Click(w, IDCANCEL);
    });
    SelectRows(list, {0});
    SetFocus(list);
    apptest::PressKeys(*dialog, accelerators, list, {{VK_RETURN}});
    EXPECT_EQ(opened, L"Bernd Maier");

    // Alt+F as the message loop sees it: the accelerator opens the menu (answered with Esc).
    apptest::MenuProbe probe;
    MSG key = {};
    key.hwnd = list;
    key.message = WM_SYSKEYDOWN;
    key.wParam = 'F';
    key.lParam = static_cast<LPARAM>(1 | (MapVirtualKeyW('F', MAPVK_VK_TO_VSC) << 16) | (1u << 29));
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_MENU] = keys[VK_LMENU] = 0x80;
    SetKeyboardState(keys);
    const int translated = TranslateAcceleratorW(window, accelerators, &key);
    keys[VK_MENU] = keys[VK_LMENU] = 0;
    SetKeyboardState(keys);
    EXPECT_NE(translated, 0);
    apptest::Pump();
    ASSERT_EQ(probe.Menus().size(), 1u) << "Alt+F shows the file-commands menu";
    EXPECT_EQ(probe.Menus()[0].size(), 5u);
}

// --- The place the user left the window in ---

// Screens as a test has them: each a work area; the first is the nearest to anything outside
// them all.
class FakeMonitors : public MonitorQuery {
public:
    explicit FakeMonitors(std::vector<RECT> workAreas) : m_workAreas(std::move(workAreas)) {}
    bool WorkAreaHolding(const RECT& rect, RECT& workArea) override {
        LONG best = 0;
        for (const RECT& work : m_workAreas) {
            RECT both = {};
            if (!IntersectRect(&both, &rect, &work)) continue;
            const LONG area = (both.right - both.left) * (both.bottom - both.top);
            if (area > best) {
                best = area;
                workArea = work;
            }
        }
        return best > 0;
    }
    RECT NearestWorkArea(const RECT&) override { return m_workAreas.front(); }
    POINT WorkspaceOffset() override { return {0, 0}; }

private:
    std::vector<RECT> m_workAreas;
};

RECT FrameOf(HWND window) {
    RECT r = {};
    GetWindowRect(window, &r);
    return r;
}

void WriteSaved(const std::wstring& key, const std::vector<std::pair<const wchar_t*, LONG>>& values) {
    HKEY handle = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr),
              ERROR_SUCCESS);
    for (const auto& [name, value] : values) {
        const DWORD data = static_cast<DWORD>(value);
        RegSetValueExW(handle, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data);
    }
    RegCloseKey(handle);
}

TEST(WindowPlacement, ASavedRectangleStaysOnItsScreenOrComesToTheNearest) {
    const RECT first = {0, 0, 1920, 1040}, second = {1920, 0, 3200, 1000};
    FakeMonitors both({first, second}), firstOnly({first});
    const SIZE minimum = {400, 300};
    struct Case {
        const char* label;
        FakeMonitors& monitors;
        RECT saved, expected;
    } cases[] = {
        {"on the second screen", both, {2000, 100, 2600, 500}, {2000, 100, 2600, 500}},
        {"the second screen gone", firstOnly, {2000, 100, 2600, 500}, {1320, 100, 1920, 500}},
        {"half off its screen", both, {3000, 900, 3600, 1300}, {2600, 600, 3200, 1000}},
        {"larger than the screen", firstOnly, {-50, -50, 5000, 3000}, {0, 0, 1920, 1040}},
        {"below the minimum", both, {100, 100, 110, 110}, {100, 100, 500, 400}},
        {"left of every screen", firstOnly, {-3000, 200, -2400, 600}, {0, 200, 600, 600}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const RECT placed = MainWindowLayout::PlaceOnScreen(c.saved, minimum, c.monitors);
        EXPECT_EQ(Describe(placed), Describe(c.expected));
    }
}

// Closed minimized or maximized, the window keeps the size and place the user gave it, and the
// maximized state: the next start shows it maximized, and restoring it gives that size back.
TEST_F(LayoutTest, ClosingMinimizedOrMaximizedKeepsTheNormalPlaceAndTheMaximizedState) {
    const std::wstring book = Book(L"placement.kpb2");
    RECT work = {};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    struct Case {
        const char* label;
        std::vector<int> shows;  // ShowWindow commands before the close
        bool maximized;
    } cases[] = {
        {"normal", {SW_SHOWNOACTIVATE}, false},
        {"minimized", {SW_SHOWNOACTIVATE, SW_MINIMIZE}, false},
        {"maximized", {SW_SHOWNOACTIVATE, SW_MAXIMIZE}, true},
        {"minimized from maximized", {SW_SHOWNOACTIVATE, SW_MAXIMIZE, SW_MINIMIZE}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RegDeleteKeyW(HKEY_CURRENT_USER, kSizeKey.c_str());
        Start(book);
        EXPECT_TRUE(HasStyle(window, WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
        const SIZE first = WindowSize();
        const RECT normal = {work.left + 31, work.top + 17, work.left + 31 + first.cx + 101, work.top + 17 + first.cy + 43};
        SetWindowPos(window, nullptr, normal.left, normal.top, normal.right - normal.left, normal.bottom - normal.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        for (int show : c.shows) {
            ShowWindow(window, show);
            apptest::Pump();
        }
        Close();
        EXPECT_EQ(apptest::ReadUserDword(kSizeKey, L"InitSize_X"), normal.right - normal.left);
        EXPECT_EQ(apptest::ReadUserDword(kSizeKey, L"InitSize_Y"), normal.bottom - normal.top);
        EXPECT_EQ(apptest::ReadUserDword(kSizeKey, L"InitPos_X"), normal.left);
        EXPECT_EQ(apptest::ReadUserDword(kSizeKey, L"InitPos_Y"), normal.top);
        EXPECT_EQ(apptest::ReadUserDword(kSizeKey, L"InitMaximized"), c.maximized ? 1 : 0);

        Start(book);
        EXPECT_EQ(Describe(FrameOf(window)), Describe(normal));
        EXPECT_EQ(dialog->FirstShowCommand(), c.maximized ? SW_SHOWMAXIMIZED : SW_SHOW);
        ShowWindow(window, dialog->FirstShowCommand());
        apptest::Pump();
        EXPECT_EQ(IsZoomed(window) != FALSE, c.maximized);
        EXPECT_FALSE(IsIconic(window));
        ShowWindow(window, SW_RESTORE);
        apptest::Pump();
        EXPECT_EQ(Describe(FrameOf(window)), Describe(normal));
        ExpectTidy(window, "restored main dialog");
        Close();
    }
}

// A place on a screen that is still there is kept; on one that is gone, the window comes onto
// the nearest screen's work area with its size. (A second screen that is there only for the
// program cannot be shown here: the window system keeps windows on the screens it has.)
TEST_F(LayoutTest, AWindowLeftOnAScreenThatIsGoneComesBackOnTheNearest) {
    const std::wstring book = Book(L"monitor.kpb2");
    RECT work = {};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    Start(book);
    const SIZE first = WindowSize();
    Close();
    const RECT beside = {work.right, work.top, work.right + 2000, work.bottom};
    const LONG width = first.cx + 50, height = first.cy + 20;
    const RECT onScreen = {work.left + 70, work.top + 45, work.left + 70 + width, work.top + 45 + height};
    const RECT besideIt = {beside.left + 100, beside.top + 60, beside.left + 100 + width, beside.top + 60 + height};
    struct Case {
        const char* label;
        FakeMonitors monitors;
        RECT saved, expected;
    } cases[] = {
        {"the screen is there", FakeMonitors({work}), onScreen, onScreen},
        {"the screen is gone", FakeMonitors({work}), besideIt,
         {work.right - width, work.top + 60, work.right, work.top + 60 + height}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.label);
        WriteSaved(kSizeKey, {{L"InitSize_X", width}, {L"InitSize_Y", height}, {L"InitPos_X", c.saved.left},
                              {L"InitPos_Y", c.saved.top}, {L"InitMaximized", 0}});
        dialog = std::make_unique<CPhoneBookDlg>();
        dialog->SetBookPath(book.c_str());
        dialog->SetMonitors(&c.monitors);
        window = dialog->Create(owner.Window());
        ASSERT_NE(window, nullptr);
        apptest::Pump();
        EXPECT_EQ(Describe(FrameOf(window)), Describe(c.expected));
        Close();
    }
}

// --- The scale of the screen ---

// The window laid out again for each scale as the system announces it, here by the message
// alone: every control gets the dialog's font made for the scale, the places and the smallest
// size follow the scale, and coming back to the first scale gives back the first layout exactly.
TEST_F(LayoutTest, ScreenScaleChangesFrom96To144To192AndBack) {
    Start(Book(L"dpi.kpb2"));
    const int startDpi = ScreenDpi();
    HFONT dialogFont = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
    ASSERT_NE(dialogFont, nullptr);
    LOGFONTW base = {};
    ASSERT_EQ(GetObjectW(dialogFont, sizeof base, &base), static_cast<int>(sizeof base));
    const RECT startFrame = FrameOf(window);
    const SIZE startSize = WindowSize();
    std::vector<RECT> startPlaces;
    for (HWND control : ShownControls(window)) startPlaces.push_back(PlaceOf(window, control));
    const RECT startClose = PlaceOf(window, Item(IDC_MAIN_CLOSE));

    for (int dpi : {96, 144, 192, startDpi}) {
        SCOPED_TRACE(dpi);
        const RECT suggested = {startFrame.left, startFrame.top, startFrame.left + MulDiv(startSize.cx, dpi, startDpi),
                                startFrame.top + MulDiv(startSize.cy, dpi, startDpi)};
        SendMessageW(window, 0x02E0 /* WM_DPICHANGED */, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
        apptest::Pump();
        EXPECT_EQ(Describe(FrameOf(window)), Describe(suggested));
        for (HWND control = GetWindow(window, GW_CHILD); control; control = GetWindow(control, GW_HWNDNEXT)) {
            HFONT font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
            LOGFONTW got = {};
            ASSERT_EQ(GetObjectW(font, sizeof got, &got), static_cast<int>(sizeof got)) << Describe(control);
            EXPECT_EQ(got.lfHeight, MulDiv(base.lfHeight, dpi, startDpi)) << Describe(control);
            EXPECT_STREQ(got.lfFaceName, base.lfFaceName) << Describe(control);
            if (dpi == startDpi) {
                EXPECT_EQ(font, dialogFont) << Describe(control);
            }
        }
        const RECT closeButton = PlaceOf(window, Item(IDC_MAIN_CLOSE));
        EXPECT_EQ(closeButton.right - closeButton.left, MulDiv(startClose.right - startClose.left, dpi, startDpi));
        EXPECT_EQ(closeButton.bottom - closeButton.top, MulDiv(startClose.bottom - startClose.top, dpi, startDpi));
        MINMAXINFO limits = {};
        SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
        EXPECT_EQ(limits.ptMinTrackSize.x, MulDiv(startSize.cx, dpi, startDpi));
        EXPECT_EQ(limits.ptMinTrackSize.y, MulDiv(startSize.cy, dpi, startDpi));
        ExpectTidy(window, "main dialog at a scale of its screen");
        ExpectColumnsFit();
    }
    std::vector<RECT> places;
    for (HWND control : ShownControls(window)) places.push_back(PlaceOf(window, control));
    ASSERT_EQ(places.size(), startPlaces.size());
    for (size_t i = 0; i < places.size(); ++i) EXPECT_EQ(Describe(places[i]), Describe(startPlaces[i]));
}

}  // namespace
