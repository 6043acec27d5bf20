// The help launcher (with the shell and the internet check replaced, so nothing is opened), the
// help button of the conversion question, the about box and the default phone book path.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "AboutBox.h"
#include "CConvertPhonebookDlg.h"
#include "DefaultBookPath.h"
#include "DialogCatcher.h"
#include "FilesTestSupport.h"
#include "HelpLauncher.h"
#include "ktext/TextFormats.h"
#include "ktext/TextIds.h"
#include "resources/resource.h"

#if __has_include("BuildVersion.h")
#include "BuildVersion.h"
#endif

using namespace filestest;

namespace {

class RecordingShell : public HelpShell {
public:
    bool internet = true;
    int internetQuestions = 0;
    std::vector<std::wstring> opened;

    bool CanUserAccessInternet() override {
        ++internetQuestions;
        return internet;
    }
    void Open(const CKString& target) override { opened.emplace_back(target.GetString()); }
};

class HelpTest : public ::testing::Test {
protected:
    void SetUp() override { SetHelpShell(&shell); }
    void TearDown() override {
        SetHelpShell(nullptr);
        SetHelpTemplate(CKString());
    }
    RecordingShell shell;
    DialogCatcher catcher;
};

TEST_F(HelpTest, TheTopicTakesThePlaceOfTheFirstPercentSAndEverythingElseStays) {
    struct Case {
        const wchar_t* helpTemplate;
        const wchar_t* target;
    };
    const Case cases[] = {
        {L"http://help.example.com/kpbook/%s.htm", L"http://help.example.com/kpbook/db_convert_book.htm"},
        {L"C:\\Help\\kpbook.chm::/%s.htm", L"C:\\Help\\kpbook.chm::/db_convert_book.htm"},
        // Escapes and stray conversions of a web address are no format: they stay as they are.
        {L"http://x.example/%d%n%s%%20?q=%s&x=%S%", L"http://x.example/%d%ndb_convert_book%%20?q=%s&x=%S%"},
        {L"http://x.example/no-topic.htm", L"http://x.example/no-topic.htm"},
        {L"%s", L"db_convert_book"},
    };
    for (const Case& c : cases) {
        SetHelpTemplate(c.helpTemplate);
        EXPECT_TRUE(HelpAvailable());
        shell.opened.clear();
        OpenHelpTopic(L"db_convert_book");
        ASSERT_EQ(shell.opened.size(), 1u);
        EXPECT_EQ(shell.opened[0], c.target);
    }
    EXPECT_EQ(catcher.Count(), 0u);
}

TEST_F(HelpTest, WebHelpWithoutInternetWarnsForEveryTopicAndOpensNothing) {
    SetHelpTemplate(L"http://help.example.com/%s.htm");
    shell.internet = false;
    for (const wchar_t* topic : {L"wi_fax_phonebook", L"db_convert_book"}) {
        catcher.Clear();
        OpenHelpTopic(topic);
        ASSERT_EQ(catcher.Count(), 1u);
        EXPECT_EQ(catcher.Last().text, TextOf(TextId::HelpOfflineMessage));
        EXPECT_EQ(catcher.Last().caption, TextOf(TextId::Help));
        EXPECT_EQ(catcher.Last().owner, nullptr);
        EXPECT_NE(catcher.Last().boxStyle & MB_ICONWARNING, 0u);
    }
    EXPECT_TRUE(shell.opened.empty());
    EXPECT_EQ(shell.internetQuestions, 2);

    // Help that is not on the web never asks about the internet.
    shell.internetQuestions = 0;
    SetHelpTemplate(L"C:\\Help\\%s.htm");
    OpenHelpTopic(L"db_book_entry");
    EXPECT_EQ(shell.internetQuestions, 0);
    EXPECT_EQ(shell.opened, std::vector<std::wstring>{L"C:\\Help\\db_book_entry.htm"});
    // "http:" counts only as written.
    SetHelpTemplate(L"HTTP://help.example.com/%s");
    OpenHelpTopic(L"db_book_entry");
    EXPECT_EQ(shell.internetQuestions, 0);
}

TEST_F(HelpTest, ABlankTemplateOpensNothingAndSaysNothing) {
    for (const wchar_t* blank : {L"", L"   ", L"\t"}) {
        SetHelpTemplate(blank);
        EXPECT_FALSE(HelpAvailable());
        OpenHelpTopic(L"wi_fax_phonebook");
    }
    EXPECT_TRUE(shell.opened.empty());
    EXPECT_EQ(shell.internetQuestions, 0);
    EXPECT_EQ(catcher.Count(), 0u);
}

TEST_F(HelpTest, TheConversionQuestionsHelpButtonOpensItsTopicAndTheQuestionStaysUp) {
    SetHelpTemplate(L"C:\\Help\\%s.htm");
    CPhonebook model(FilesHost::Get().Window());
    bool helpDrawn = false;
    catcher.QueueAction([&](HWND window) {
        HWND help = GetDlgItem(window, IDC_HELP_BUTTON);
        helpDrawn = help && (GetWindowLongPtrW(help, GWL_STYLE) & BS_TYPEMASK) == BS_OWNERDRAW;
        SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDC_HELP_BUTTON, BN_CLICKED), reinterpret_cast<LPARAM>(help));
        // Esc and the close box do not answer the question.
        SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        SendMessageW(window, WM_CLOSE, 0, 0);
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDC_CONVERT_NO, BN_CLICKED), 0);
    });
    CConvertPhonebookDlg question(FilesHost::Get().Window(), model);
    EXPECT_EQ(question.Run(false), IDC_CONVERT_NO);
    EXPECT_TRUE(helpDrawn);
    EXPECT_EQ(shell.opened, std::vector<std::wstring>{L"C:\\Help\\db_convert_book.htm"});
}

// ---------------------------------------------------------------------------------------------
// About box

// Counts the process's GDI objects (Wine does not count them for GetGuiResources: its handles
// carry their table index in the low word, so the table is walked instead).
unsigned GdiObjects() {
    if (DWORD count = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS)) return count;
    unsigned count = 0;
    for (ULONG_PTR h = 1; h < 0x10000; ++h)
        if (GetObjectType(reinterpret_cast<HGDIOBJ>(h))) ++count;
    return count;
}

struct AboutSeen {
    std::wstring title, heading, version, copyright, notice;
    HGDIOBJ shown = nullptr;
    AboutBox::Slots slots;
    RECT headingRect = {}, headingTemplateRect = {};
    LONG_PTR exStyle = 0;
    bool openAfterEscAndEnter = false;
    // What WM_CTLCOLORSTATIC did to a static control's device context, by control.
    struct Colouring {
        HGDIOBJ brush = nullptr;
        HGDIOBJ font = nullptr;
        COLORREF textColor = 0;
        int backgroundMode = 0;
    };
    std::vector<std::pair<int, Colouring>> colourings;
    LOGFONTW titleFont = {}, versionFont = {}, textFont = {};
};

std::wstring WindowTextOf(HWND window) {
    wchar_t text[512] = {};
    GetWindowTextW(window, text, 512);
    return text;
}

// Runs a step once the window has shown and painted itself (timers come after painting).
std::function<void()> g_later;
void CALLBACK RunLater(HWND window, UINT, UINT_PTR id, DWORD) {
    KillTimer(window, id);
    std::function<void()> step = std::move(g_later);
    g_later = nullptr;
    if (step) step();
}

void ReadAbout(HWND window, const AboutBox& about, AboutSeen& seen) {
    // Each static control asks for its colours as it paints.
    for (int id : {IDC_ABOUT_TITLE, IDC_ABOUT_VERSION, IDC_ABOUT_COPYRIGHT, IDC_ABOUT_NOTICE}) {
        HWND control = GetDlgItem(window, id);
        HDC dc = GetDC(control);
        AboutSeen::Colouring colouring;
        colouring.brush = reinterpret_cast<HGDIOBJ>(
            SendMessageW(window, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control)));
        colouring.font = GetCurrentObject(dc, OBJ_FONT);
        colouring.textColor = GetTextColor(dc);
        colouring.backgroundMode = GetBkMode(dc);
        ReleaseDC(control, dc);
        seen.colourings.emplace_back(id, colouring);
    }
    seen.title = WindowTextOf(window);
    seen.heading = WindowTextOf(GetDlgItem(window, IDC_ABOUT_TITLE));
    seen.version = WindowTextOf(GetDlgItem(window, IDC_ABOUT_VERSION));
    seen.copyright = WindowTextOf(GetDlgItem(window, IDC_ABOUT_COPYRIGHT));
    seen.notice = WindowTextOf(GetDlgItem(window, IDC_ABOUT_NOTICE));
    seen.exStyle = GetWindowLongPtrW(window, GWL_EXSTYLE);
    seen.shown = reinterpret_cast<HGDIOBJ>(SendDlgItemMessageW(window, IDC_ABOUT_PICTURE, STM_GETIMAGE, IMAGE_BITMAP, 0));
    if (const AboutBox::Slots* slots = about.CurrentSlots()) seen.slots = *slots;
    GetObjectW(seen.slots.titleFont, sizeof seen.titleFont, &seen.titleFont);
    GetObjectW(seen.slots.versionFont, sizeof seen.versionFont, &seen.versionFont);
    GetObjectW(seen.slots.textFont, sizeof seen.textFont, &seen.textFont);
    GetWindowRect(GetDlgItem(window, IDC_ABOUT_TITLE), &seen.headingRect);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&seen.headingRect), 2);
    // Place and size from the template, each turned into pixels on its own, as the dialog
    // manager does (rounding each, which can put the bottom a pixel below the mapped y + cy).
    seen.headingTemplateRect = {15, 81, 300, 29};
    MapDialogRect(window, &seen.headingTemplateRect);
    seen.headingTemplateRect.right += seen.headingTemplateRect.left;
    seen.headingTemplateRect.bottom += seen.headingTemplateRect.top;
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    seen.openAfterEscAndEnter = IsWindow(window) && IsWindowVisible(window);
    PostMessageW(window, WM_CLOSE, 0, 0);
}

// Runs the about box, reads what it shows, then closes it by its close box. Shown: after it
// has shown and painted itself (Wine then takes two seconds to take the window down without a
// window manager); else while it comes up, before it is shown.
INT_PTR RunAbout(DialogCatcher& catcher, AboutBox& about, AboutSeen& seen, bool rightToLeft, bool shown) {
    catcher.QueueAction([&, shown](HWND window) {
        if (!shown) return ReadAbout(window, about, seen);
        g_later = [&, window] { ReadAbout(window, about, seen); };
        SetTimer(window, 0x4B50, 10, &RunLater);
    });
    return about.Run(FilesHost::Get().Window(), rightToLeft);
}

TEST(AboutBoxTest, ShowsItsTextsInWhiteFontsOverThePictureAndClosesOnlyByItsCloseBox) {
    DialogCatcher catcher;
    AboutBox about;
    AboutSeen seen;
    EXPECT_EQ(RunAbout(catcher, about, seen, false, true), IDOK);
    ASSERT_EQ(catcher.Count(), 1u);
    EXPECT_EQ(catcher.Last().owner, FilesHost::Get().Window());
    EXPECT_EQ(seen.title, TextOf(TextId::AboutTitle));
    EXPECT_EQ(seen.heading, TextOf(TextId::AboutProductName));
    const std::wstring versionLabel = TextOf(TextId::AboutVersionLabel) + L" ";
    EXPECT_EQ(seen.version.substr(0, versionLabel.size()), versionLabel);
#ifdef KPBOOK_BUILD_VERSION_TEXT
    EXPECT_EQ(seen.version, versionLabel + KPBOOK_BUILD_VERSION_TEXT);
#endif
    EXPECT_EQ(seen.copyright, std::wstring(FormatText<TextId::AboutCopyright>(CKString(L"2000")).GetString()));
    EXPECT_EQ(seen.notice, TextOf(TextId::AboutNotice));
    EXPECT_TRUE(seen.openAfterEscAndEnter);
    // The picture is shown, and the three fonts were made while painting.
    EXPECT_NE(seen.slots.picture, nullptr);
    EXPECT_EQ(seen.shown, seen.slots.picture);
    EXPECT_NE(seen.slots.titleFont, nullptr);
    EXPECT_NE(seen.slots.versionFont, nullptr);
    EXPECT_NE(seen.slots.textFont, nullptr);
    // The heading keeps its bottom edge and width and grows upwards to fit its text.
    EXPECT_EQ(seen.headingRect.bottom, seen.headingTemplateRect.bottom);
    EXPECT_EQ(seen.headingRect.right - seen.headingRect.left,
              seen.headingTemplateRect.right - seen.headingTemplateRect.left);
    EXPECT_GT(seen.headingRect.bottom - seen.headingRect.top, 0);
    EXPECT_EQ(seen.exStyle & WS_EX_LAYOUTRTL, 0);
    // White text, no background, in the font of each control: 24 point bold, 10 point bold,
    // 9 point normal for the others.
    ASSERT_EQ(seen.colourings.size(), 4u);
    for (const auto& [id, colouring] : seen.colourings) {
        EXPECT_EQ(colouring.brush, GetStockObject(NULL_BRUSH)) << id;
        EXPECT_EQ(colouring.textColor, RGB(255, 255, 255)) << id;
        EXPECT_EQ(colouring.backgroundMode, TRANSPARENT) << id;
        const HGDIOBJ expected = id == IDC_ABOUT_TITLE     ? seen.slots.titleFont
                                 : id == IDC_ABOUT_VERSION ? seen.slots.versionFont
                                                           : seen.slots.textFont;
        EXPECT_EQ(colouring.font, expected) << id;
    }
    const LOGFONTW& title = seen.titleFont;
    const LOGFONTW& version = seen.versionFont;
    const LOGFONTW& text = seen.textFont;
    EXPECT_STREQ(title.lfFaceName, L"Arial");
    EXPECT_EQ(title.lfWeight, FW_BOLD);
    EXPECT_EQ(version.lfWeight, FW_BOLD);
    EXPECT_EQ(text.lfWeight, FW_NORMAL);
    EXPECT_LT(title.lfHeight, version.lfHeight);  // negative heights: 24 point is the largest
    EXPECT_LT(version.lfHeight, text.lfHeight);
    // Everything it made is gone with the window, and nothing points at it any more.
    EXPECT_EQ(about.CurrentSlots(), nullptr);
    for (HGDIOBJ object : {static_cast<HGDIOBJ>(seen.slots.picture), static_cast<HGDIOBJ>(seen.slots.titleFont),
                           static_cast<HGDIOBJ>(seen.slots.versionFont), static_cast<HGDIOBJ>(seen.slots.textFont)})
        EXPECT_EQ(GetObjectType(object), 0u);
}

TEST(AboutBoxTest, RightToLeftUsesTheMirroredTemplate) {
    DialogCatcher catcher;
    AboutBox about;
    AboutSeen seen;
    EXPECT_EQ(RunAbout(catcher, about, seen, true, false), IDOK);
    EXPECT_NE(seen.exStyle & WS_EX_LAYOUTRTL, 0);
    EXPECT_EQ(seen.heading, TextOf(TextId::AboutProductName));
}

TEST(AboutBoxTest, OpeningAndClosingItFiftyTimesLeavesTheGdiObjectCountAsItWas) {
    DialogCatcher catcher;
    {
        // The first run loads what stays loaded for the process (fonts of the system, themes).
        AboutBox about;
        AboutSeen seen;
        RunAbout(catcher, about, seen, false, false);
    }
    const unsigned before = GdiObjects();
    ASSERT_GT(before, 0u);
    for (int i = 0; i < 50; ++i) {
        AboutBox about;
        AboutSeen seen;
        ASSERT_EQ(RunAbout(catcher, about, seen, i % 2 == 1, false), IDOK);
        ASSERT_EQ(seen.colourings.size(), 4u);
    }
    EXPECT_EQ(GdiObjects(), before);
}

// ---------------------------------------------------------------------------------------------
// Default phone book

TEST(DefaultBookPathTest, IsMyDocumentsDefaultPbInTheUsersProfileAndAlwaysFreesTheLibrary) {
    const bool loadedBefore = GetModuleHandleW(L"userenv.dll") != nullptr;
    CKString path;
    ASSERT_TRUE(DefaultBookPath(path, LoadLibraryW(L"userenv.dll")));
    wchar_t profile[MAX_PATH] = {};
    ASSERT_TRUE(GetEnvironmentVariableW(L"USERPROFILE", profile, MAX_PATH));
    EXPECT_EQ(std::wstring(path.GetString()), std::wstring(profile) + L"\\My Documents\\default.pb");
    if (!loadedBefore) {
        EXPECT_EQ(GetModuleHandleW(L"userenv.dll"), nullptr);
    }

    // A library without the lookup gives no path, and is freed all the same.
    const bool versionBefore = GetModuleHandleW(L"version.dll") != nullptr;
    CKString none;
    EXPECT_FALSE(DefaultBookPath(none, LoadLibraryW(L"version.dll")));
    EXPECT_TRUE(none.IsEmpty());
    if (!versionBefore) {
        EXPECT_EQ(GetModuleHandleW(L"version.dll"), nullptr);
    }
    EXPECT_FALSE(DefaultBookPath(none, nullptr));
}

}  // namespace
