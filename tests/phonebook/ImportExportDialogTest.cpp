// The import and export dialog driven through its controls on books made by kpbtool, and import
// and export from the main dialog with the file dialog answered as a user answers it; what the
// book holds is read back from the book file.
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "AppTestSupport.h"
#include "CImportExportDlg.h"
#include "CPhoneBookDlg.h"
#include "ContactLayouts.h"
#include "DialogsTestSupport.h"
#include "Startup.h"
#include "resources/resource.h"

using namespace dlgtest;

namespace {

constexpr int kFileNameBox = 0x47c;  // cmb13 of the explorer-style file dialog

HWND ImportExportDialog() { return FindDialog(IDC_IMPEXP_FIELDS); }

// Runs a step on a window's thread once the window is up.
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

std::string ReadFile(const std::wstring& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// The dialog on the screen and active, as the user sees it: the keyboard focus moves in it.
void ShowUp(HWND dialog) {
    DialogCatcher::Ignore(dialog);
    ShowWindow(dialog, SW_SHOWNORMAL);
    SetActiveWindow(dialog);
}

// The message dialog's button clicked once the message is up.
void CloseMessageLater(DialogCatcher& catcher) {
    catcher.QueueAction([](HWND message) {
        PostMessageW(message, WM_COMMAND, MAKEWPARAM(1257, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(message, 1257)));
    });
}

HWND FieldList(HWND dialog) { return GetDlgItem(dialog, IDC_IMPEXP_FIELDS); }

// The field list as shown: each label with its check state.
std::vector<std::pair<std::wstring, int>> Fields(HWND dialog, const CImportExportDlg& object) {
    std::vector<std::pair<std::wstring, int>> fields;
    HWND list = FieldList(dialog);
    const int count = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        wchar_t text[64] = {};
        SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
        fields.push_back({text, object.FieldList().GetCheck(i)});
    }
    return fields;
}

int Selected(HWND dialog) { return static_cast<int>(SendMessageW(FieldList(dialog), LB_GETCURSEL, 0, 0)); }

// A click on a field: the list selects it and tells the dialog.
void SelectField(HWND dialog, int index) {
    SendMessageW(FieldList(dialog), LB_SETCURSEL, index, 0);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_IMPEXP_FIELDS, LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(FieldList(dialog)));
}

// The field selected and its check box toggled with the space bar.
void ToggleField(HWND dialog, int index) {
    SelectField(dialog, index);
    SendMessageW(FieldList(dialog), WM_KEYDOWN, VK_SPACE, 0);
    SendMessageW(FieldList(dialog), WM_KEYUP, VK_SPACE, 0);
}

void Choose(HWND dialog, int comboId, int index) {
    SendDlgItemMessageW(dialog, comboId, CB_SETCURSEL, index, 0);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(comboId, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, comboId)));
}

// Enter pressed in the control that holds the focus, through the dialog's keyboard handling.
void PressEnter(HWND dialog) {
    MSG message = {};
    message.hwnd = GetFocus();
    message.message = WM_KEYDOWN;
    message.wParam = VK_RETURN;
    if (!IsDialogMessageW(dialog, &message)) ADD_FAILURE() << "Enter was not the dialog's";
}

// Keeps the dialog under test from the DialogCatcher made before it: the scripts work it.
class ImportExportDialogIgnored {
public:
    ImportExportDialogIgnored() {
        t_hook = SetWindowsHookExW(WH_CBT, &Hook, nullptr, GetCurrentThreadId());
    }
    ~ImportExportDialogIgnored() {
        if (t_hook) UnhookWindowsHookEx(t_hook);
        t_hook = nullptr;
    }
    ImportExportDialogIgnored(const ImportExportDialogIgnored&) = delete;
    ImportExportDialogIgnored& operator=(const ImportExportDialogIgnored&) = delete;

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam) {
        if (code == HCBT_ACTIVATE && GetDlgItem(reinterpret_cast<HWND>(wParam), IDC_IMPEXP_FIELDS))
            DialogCatcher::Ignore(reinterpret_cast<HWND>(wParam));
        return CallNextHookEx(t_hook, code, wParam, lParam);
    }
    static inline thread_local HHOOK t_hook = nullptr;
};

class ImportExportDialogTest : public DialogsTest {
protected:
    void SetUp() override {
        DialogsTest::SetUp();
        ignored = std::make_unique<ImportExportDialogIgnored>();
    }
    void TearDown() override {
        ignored.reset();
        DialogsTest::TearDown();
    }
    std::unique_ptr<ImportExportDialogIgnored> ignored;
    std::unique_ptr<CImportExportDlg> Make(int mode) {
        auto dialog = std::make_unique<CImportExportDlg>(mode, *model, model->DB().UseWide(), model->DB().Capacity());
        dialog->SetPicture(mode == CImportExportDlg::kImport ? IDB_IMPORT_PICTURE : IDB_EXPORT_PICTURE);
        return dialog;
    }
    INT_PTR RunDialog(CImportExportDlg& dialog, std::function<void(HWND)> script) {
        Scripts::Get().Queue(&ImportExportDialog, [script](HWND w) {
            ShowUp(w);
            script(w);
        });
        const INT_PTR result = dialog.Run(host.Window());
        model->AttachMainList(&mainList);
        model->Reload(true);
        return result;
    }
};

// ---------------------------------------------------------------------------------------------
// The checks on OK

TEST_F(ImportExportDialogTest, RefusedChoicesAreShownAndSelectTheItemToCorrect) {
    const std::wstring book = ShowBook(L"checks.kpb2", "kpb2", SmallListing());
    const std::wstring source = folder.Path(L"source.csv");
    {
        std::ofstream out(std::filesystem::path(source), std::ios::binary);
        out << "Dora Dorn,4444,,,,\r\n";
    }
    struct Case {
        const char* label;
        int mode;
        std::function<void(HWND)> choose;
        UINT message;
        int correctId;      // the control shown for correction (a custom edit with its text selected)
        int selectedField;  // -1: not looked at
    };
    const int fax = 3;  // Name, First name, Last name, Fax number ...
    const std::vector<Case> cases = {
        {"empty path", CImportExportDlg::kImport, [&](HWND w) { SetText(w, IDC_IMPEXP_PATH, L""); },
         TextId::FileNameMissingMessage, IDC_IMPEXP_PATH, -1},
        {"blank path", CImportExportDlg::kExport, [&](HWND w) { SetText(w, IDC_IMPEXP_PATH, L"   "); },
         TextId::FileNameMissingMessage, IDC_IMPEXP_PATH, -1},
        {"no name field", CImportExportDlg::kImport, [&](HWND w) { ToggleField(w, 0); },
         TextId::NoNameFieldMessage, IDC_IMPEXP_FIELDS, 1},
        {"no fax field", CImportExportDlg::kImport, [&](HWND w) { ToggleField(w, fax); },
         TextId::NoFaxNumberFieldMessage, IDC_IMPEXP_FIELDS, fax},
        {"no field at all", CImportExportDlg::kExport,
         [&](HWND w) {
             for (int i = 0; i < 6; ++i) ToggleField(w, i);
         },
         TextId::NoFieldChosen, IDC_IMPEXP_FIELDS, 0},
        {"quote as field delimiter", CImportExportDlg::kImport,
         [&](HWND w) {
             Choose(w, IDC_IMPEXP_FIELD_CHOICE, CImportExportDlg::kFieldChoiceCustom);
             SetText(w, IDC_IMPEXP_FIELD_CUSTOM, L"\"");
             Focus(w, IDC_IMPEXP_PATH);
         },
         TextId::DelimiterHasQuote, IDC_IMPEXP_FIELD_CUSTOM, -1},
        {"record delimiter holding the field delimiter", CImportExportDlg::kExport,
         [&](HWND w) {
             Choose(w, IDC_IMPEXP_RECORD_CHOICE, CImportExportDlg::kRecordChoiceCustom);
             SetText(w, IDC_IMPEXP_RECORD_CUSTOM, L";,");
             Focus(w, IDC_IMPEXP_PATH);
         },
         TextId::DelimitersOverlap, IDC_IMPEXP_RECORD_CUSTOM, -1},
        {"field delimiter holding the record delimiter, typed and Enter", CImportExportDlg::kImport,
         [&](HWND w) {
             Choose(w, IDC_IMPEXP_FIELD_CHOICE, CImportExportDlg::kFieldChoiceCustom);
             SetText(w, IDC_IMPEXP_FIELD_CUSTOM, L"\r\n;");
         },
         TextId::DelimitersOverlap, IDC_IMPEXP_FIELD_CUSTOM, -1},
    };
    const std::wstring target = folder.Path(L"target.csv");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        catcher->Clear();
        CloseMessageLater(*catcher);
        auto dialog = Make(c.mode);
        bool correctShown = false;
        int selected = -2;
        const INT_PTR result = RunDialog(*dialog, [&](HWND w) {
            SetText(w, IDC_IMPEXP_PATH, c.mode == CImportExportDlg::kImport ? source : target);
            c.choose(w);
            if (GetFocus() == GetDlgItem(w, IDC_IMPEXP_FIELD_CUSTOM))
                PressEnter(w);
            else
                Click(w, IDOK);
            // Under Wine the focus does not come back to the dialog at once when the message
            // closes: what is to be corrected is read from the controls instead.
            correctShown = Visible(w, c.correctId);
            if (c.correctId == IDC_IMPEXP_FIELD_CUSTOM || c.correctId == IDC_IMPEXP_RECORD_CUSTOM) {
                const LRESULT selection = SendDlgItemMessageW(w, c.correctId, EM_GETSEL, 0, 0);
                correctShown = correctShown && LOWORD(selection) == 0 &&
                               HIWORD(selection) == TextOf(w, c.correctId).size() && HIWORD(selection) > 0;
            }
            selected = Selected(w);
            Click(w, IDCANCEL);
        });
        EXPECT_EQ(result, IDCANCEL);
        ASSERT_EQ(catcher->Count(), 1u);
        EXPECT_TRUE(catcher->Last().messageDialog);
        EXPECT_EQ(catcher->Last().text, Text(c.message));
        EXPECT_EQ(catcher->Last().caption,
                  Text(c.mode == CImportExportDlg::kImport ? TextId::ImportTitle : TextId::ExportTitle));
        EXPECT_EQ(catcher->Last().button, Text(TextId::CloseButton));
        EXPECT_TRUE(correctShown);
        if (c.selectedField >= 0) {
            EXPECT_EQ(selected, c.selectedField);
        }
    }
    EXPECT_EQ(Dump(book).EntryNames(), (std::vector<std::string>{"Anna Schmidt", "Clara Weiss", "bernd Maier"}));
    EXPECT_EQ(GetFileAttributesW(target.c_str()), INVALID_FILE_ATTRIBUTES) << "nothing is written";
}

// Enter in a custom delimiter edit runs OK with what the edit holds, not the old delimiter; an
// emptied custom edit sends its list back to the first choice when it loses the focus.
TEST_F(ImportExportDialogTest, CustomDelimitersTakeEffectOnLeavingTheEditAndOnEnter) {
    ShowBook(L"custom.kpb2", "kpb2", SmallListing());
    const std::wstring target = folder.Path(L"custom.txt");
    auto dialog = Make(CImportExportDlg::kExport);
    std::wstring shownRecordDelimiter;
    bool recordEditShown = false, recordEditHidden = false;
    int recordChoiceAfterEmptying = -1;
    CKString recordDelimiterAfterEmptying, fieldDelimiterBeforeEnter;
    const INT_PTR result = RunDialog(*dialog, [&](HWND w) {
        EXPECT_EQ(SendDlgItemMessageW(w, IDC_IMPEXP_RECORD_CHOICE, CB_GETCURSEL, 0, 0), 1);
        EXPECT_EQ(SendDlgItemMessageW(w, IDC_IMPEXP_FIELD_CHOICE, CB_GETCURSEL, 0, 0), 0);
        EXPECT_FALSE(Visible(w, IDC_IMPEXP_RECORD_CUSTOM));
        Choose(w, IDC_IMPEXP_RECORD_CHOICE, CImportExportDlg::kRecordChoiceCustom);
        recordEditShown = Visible(w, IDC_IMPEXP_RECORD_CUSTOM) &&
                          GetFocus() == GetDlgItem(w, IDC_IMPEXP_RECORD_CUSTOM);
        shownRecordDelimiter = TextOf(w, IDC_IMPEXP_RECORD_CUSTOM);
        const LRESULT selection = SendDlgItemMessageW(w, IDC_IMPEXP_RECORD_CUSTOM, EM_GETSEL, 0, 0);
        EXPECT_EQ(LOWORD(selection), 0);
        EXPECT_EQ(HIWORD(selection), shownRecordDelimiter.size());
        SetText(w, IDC_IMPEXP_RECORD_CUSTOM, L"");
        Focus(w, IDC_IMPEXP_PATH);
        recordEditHidden = !Visible(w, IDC_IMPEXP_RECORD_CUSTOM);
        recordChoiceAfterEmptying =
            static_cast<int>(SendDlgItemMessageW(w, IDC_IMPEXP_RECORD_CHOICE, CB_GETCURSEL, 0, 0));
        recordDelimiterAfterEmptying = dialog->RecordDelimiter();

        SetText(w, IDC_IMPEXP_PATH, target);
        Choose(w, IDC_IMPEXP_FIELD_CHOICE, CImportExportDlg::kFieldChoiceCustom);
        Type(w, IDC_IMPEXP_FIELD_CUSTOM, L";;;;;");  // four at most
        fieldDelimiterBeforeEnter = dialog->FieldDelimiter();
        PressEnter(w);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(recordEditShown);
    EXPECT_EQ(shownRecordDelimiter, L"\r\n");
    EXPECT_TRUE(recordEditHidden);
    EXPECT_EQ(recordChoiceAfterEmptying, 0);
    EXPECT_EQ(std::wstring(recordDelimiterAfterEmptying.GetString()), L"\r");
    EXPECT_EQ(std::wstring(fieldDelimiterBeforeEnter.GetString()), L",") << "typing alone changes nothing";
    EXPECT_EQ(std::wstring(dialog->FieldDelimiter().GetString()), L";;;;");
    EXPECT_EQ(ReadFile(target),
              "Anna Schmidt;;;;+49 30 1111;;;;Acme;;;;030 1;;;;anna@example.com;;;;7\r"
              "bernd Maier;;;;+49 89 2222;;;;Beta GmbH;;;;;;;;;;;;\r"
              "Clara Weiss;;;;3333;;;;;;;;;;;;;;;;\r");
    EXPECT_EQ(catcher->Count(), 0u);
}

// ---------------------------------------------------------------------------------------------
// Field list and the UTF-8 check box

TEST_F(ImportExportDialogTest, MovingAFieldKeepsItsCheckStateAndTheFileFollowsTheOrder) {
    ShowBook(L"move.kpb2", "kpb2", SmallListing());
    const std::wstring target = folder.Path(L"moved.csv");
    auto dialog = Make(CImportExportDlg::kExport);
    using Fields_t = std::vector<std::pair<std::wstring, int>>;
    Fields_t atStart, afterMoves;
    std::vector<std::pair<bool, bool>> buttons;  // up, down enabled
    const INT_PTR result = RunDialog(*dialog, [&](HWND w) {
        auto note = [&] { buttons.push_back({Enabled(w, IDC_IMPEXP_UP), Enabled(w, IDC_IMPEXP_DOWN)}); };
        atStart = Fields(w, *dialog);
        note();  // nothing selected
        SelectField(w, 0);
        note();
        Click(w, IDC_IMPEXP_UP);  // disabled: nothing moves
        ToggleField(w, 2);        // Organization off
        note();
        Click(w, IDC_IMPEXP_UP);  // Organization to 1
        Click(w, IDC_IMPEXP_UP);  // and to 0
        note();
        SelectField(w, 5);
        note();
        Click(w, IDC_IMPEXP_DOWN);  // the last one stays
        SelectField(w, 2);          // Fax number
        Click(w, IDC_IMPEXP_DOWN);
        afterMoves = Fields(w, *dialog);
        SetText(w, IDC_IMPEXP_PATH, target);
        Click(w, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    const std::wstring name = Text(TextId::FieldName), fax = Text(TextId::FieldFaxNumber),
                       org = Text(TextId::FieldOrganization), phone = Text(TextId::FieldPhoneNumber),
                       email = Text(TextId::FieldEmailAddress), mailbox = Text(TextId::FieldMailbox);
    EXPECT_EQ(atStart, (Fields_t{{name, 1}, {fax, 1}, {org, 1}, {phone, 1}, {email, 1}, {mailbox, 1}}))
        << "export offers no first or last name";
    EXPECT_EQ(afterMoves, (Fields_t{{org, 0}, {name, 1}, {phone, 1}, {fax, 1}, {email, 1}, {mailbox, 1}}));
    EXPECT_EQ(buttons, (std::vector<std::pair<bool, bool>>{
                           {false, false}, {false, true}, {true, true}, {false, true}, {true, false}}));
    EXPECT_EQ(ReadFile(target),
              "Anna Schmidt,030 1,+49 30 1111,anna@example.com,7\r\n"
              "bernd Maier,,+49 89 2222,,\r\n"
              "Clara Weiss,,3333,,\r\n");
}

// A file whose first line names its columns needs nothing but its path and OK: the dialog's
// field list and delimiters are left as they start.
TEST_F(ImportExportDialogTest, AFileWithAHeaderLineImportsWithItsPathAndOkAlone) {
    const auto ansi = [](const std::string& utf8) {
        return CKString::FromUtf8(utf8.c_str()).GetAsMultiByte(CP_ACP);
    };
    const struct {
        const char* what;
        std::string bytes;
        std::vector<pbtest::BookEntry> expected;
        bool listEmptied = false;  // every field unchecked and a refused delimiter typed first
    } cases[] = {
        {"the mail program's columns in the ANSI code page",
         ansi(textio::Layout(textio::OutlookColumns(), {{{"First Name", "Ren\xC3\xA9"},
                                                         {"Last Name", "Lef\xC3\xA8vre"},
                                                         {"Company", "\"A, B\""},
                                                         {"Business Fax", "01 2"},
                                                         {"Mobile Phone", "06 1"}}})),
         {{"Ren\xC3\xA9 Lef\xC3\xA8vre", "01 2", "A, B", "", "06 1", ""}}},
        {"the web address book's UTF-8 with its mark, semicolons",
         "\xEF\xBB\xBF" + textio::Layout(textio::GoogleColumns(),
                                         {{{"Name", "Zo\xC3\xAB"},
                                           {"Phone 1 - Type", "Home Fax"},
                                           {"Phone 1 - Value", "9"},
                                           {"E-mail 1 - Value", "z@x"}}},
                                         ";"),
         {{"Zo\xC3\xAB", "9", "", "", "", "z@x"}}},
        {"a file that names its columns, whatever the field list and delimiters say",
         textio::Layout(textio::ThunderbirdColumns(), {{{"Display Name", "Ida"}, {"Fax Number", "77"}}}),
         {{"Ida", "77", "", "", "", ""}},
         true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        model->CloseBook();
        const std::wstring book = ShowBook((L"header" + std::to_wstring(++n) + L".kpb2").c_str(), "kpb2", "");
        const std::wstring source = folder.Path(L"header" + std::to_wstring(n) + L".csv");
        std::ofstream(std::filesystem::path(source), std::ios::binary) << c.bytes;
        catcher->Clear();
        auto dialog = Make(CImportExportDlg::kImport);
        const INT_PTR result = RunDialog(*dialog, [&](HWND w) {
            if (c.listEmptied) {
                for (int i = 0; i < 6; ++i) ToggleField(w, i);
                Choose(w, IDC_IMPEXP_FIELD_CHOICE, CImportExportDlg::kFieldChoiceCustom);
                SetText(w, IDC_IMPEXP_FIELD_CUSTOM, L"\"");
            }
            SetText(w, IDC_IMPEXP_PATH, source);
            Click(w, IDOK);
        });
        EXPECT_EQ(result, IDOK);
        // The one box is the summary of what the file made.
        ASSERT_EQ(catcher->Count(), 1u);
        const auto made = static_cast<uint32_t>(c.expected.size());
        EXPECT_EQ(catcher->Last().text, FormatText<TextId::ImportContactsSummary>(made, made, 0u).GetString());
        EXPECT_EQ(Dump(book).entries, c.expected);
    }
}

TEST_F(ImportExportDialogTest, Utf8CheckBoxOnlyForWideBooksAndItsChoiceIsUsed) {
    struct Case {
        const char* kind;
        bool wide;
    };
    for (const Case& c : {Case{"kpb2", true}, Case{"pb", false}}) {
        SCOPED_TRACE(c.kind);
        ShowBook((L"utf8." + Wide(c.kind)).c_str(), c.kind, pbtest::EntryLine("J\xC3\xBCrgen", "1234"));
        ASSERT_EQ(model->DB().UseWide(), c.wide);
        for (int mode : {CImportExportDlg::kImport, CImportExportDlg::kExport}) {
            auto dialog = Make(mode);
            bool visible = !c.wide, enabled = !c.wide, checked = !c.wide;
            bool useUtf8AfterClick = true;
            RunDialog(*dialog, [&](HWND w) {
                visible = Visible(w, IDC_IMPEXP_UTF8);
                enabled = Enabled(w, IDC_IMPEXP_UTF8);
                checked = IsDlgButtonChecked(w, IDC_IMPEXP_UTF8) == BST_CHECKED;
                if (c.wide) {
                    Click(w, IDC_IMPEXP_UTF8);
                    useUtf8AfterClick = dialog->UseUtf8();
                }
                Click(w, IDCANCEL);
            });
            EXPECT_EQ(visible, c.wide);
            EXPECT_EQ(enabled, c.wide);
            EXPECT_EQ(checked, c.wide);
            if (c.wide) {
                EXPECT_FALSE(useUtf8AfterClick);
            } else {
                EXPECT_FALSE(dialog->UseUtf8()) << "an older book reads and writes the ANSI code page";
            }
        }
    }
}

// Export offers a first line of field names, off at first; import does not offer it. The file
// written with it imports back into an empty book through the same dialog with OK alone.
TEST_F(ImportExportDialogTest, ExportOffersAHeaderLineThatImportReadsBack) {
    const std::wstring source = ShowBook(L"header-source.kpb2", "kpb2", SmallListing());
    const std::vector<pbtest::BookEntry> original = Dump(source).entries;
    const std::wstring plain = folder.Path(L"plain.csv"), headed = folder.Path(L"headed.csv");
    struct Seen {
        bool visible = false, enabled = false, checked = true;
    };
    std::vector<Seen> seen;
    for (const std::wstring* target : {&plain, &headed}) {
        auto dialog = Make(CImportExportDlg::kExport);
        const INT_PTR result = RunDialog(*dialog, [&](HWND w) {
            seen.push_back({Visible(w, IDC_IMPEXP_HEADER), Enabled(w, IDC_IMPEXP_HEADER),
                            IsDlgButtonChecked(w, IDC_IMPEXP_HEADER) == BST_CHECKED});
            if (target == &headed) Click(w, IDC_IMPEXP_HEADER);
            SetText(w, IDC_IMPEXP_PATH, *target);
            Click(w, IDOK);
        });
        EXPECT_EQ(result, IDOK);
    }
    ASSERT_EQ(seen.size(), 2u);
    for (const Seen& s : seen) {
        EXPECT_TRUE(s.visible);
        EXPECT_TRUE(s.enabled);
        EXPECT_FALSE(s.checked) << "off at first: the file stays as it was";
    }
    const std::string plainBytes = ReadFile(plain), headedBytes = ReadFile(headed);
    const std::string labels =
        Utf8(Text(TextId::FieldName) + L"," + Text(TextId::FieldFaxNumber) + L"," +
             Text(TextId::FieldOrganization) + L"," + Text(TextId::FieldPhoneNumber) + L"," +
             Text(TextId::FieldEmailAddress) + L"," + Text(TextId::FieldMailbox)) +
        "\r\n";
    EXPECT_EQ(headedBytes, labels + plainBytes);

    model->CloseBook();
    const std::wstring target = ShowBook(L"header-target.kpb2", "kpb2", "");
    auto dialog = Make(CImportExportDlg::kImport);
    Seen import;
    const INT_PTR result = RunDialog(*dialog, [&](HWND w) {
        import = {Visible(w, IDC_IMPEXP_HEADER), Enabled(w, IDC_IMPEXP_HEADER), false};
        SetText(w, IDC_IMPEXP_PATH, headed);
        Click(w, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_FALSE(import.visible);
    EXPECT_FALSE(import.enabled);
    std::vector<pbtest::BookEntry> back = Dump(target).entries, expected = original;
    std::sort(back.begin(), back.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(back, expected);
}

// The group check box follows the file at the path: off and grey for a file without a group
// column, on for one with it, where the user may turn it off.
TEST_F(ImportExportDialogTest, TheGroupBoxIsOnForAFileWithAGroupColumn) {
    const std::wstring withGroups = folder.Path(L"groups.csv"), without = folder.Path(L"nogroups.csv");
    std::ofstream(std::filesystem::path(withGroups), std::ios::binary)
        << "Name,Fax,Categories\r\nAnn,1,Team;Club\r\nBob,2,Team\r\n";
    std::ofstream(std::filesystem::path(without), std::ios::binary) << "Name,Fax\r\nAnn,1\r\n";
    struct Case {
        const char* what;
        const std::wstring* path;
        bool leaveThePath;  // the box is read after the path loses the focus, else only OK reads it
        bool turnOff;
        bool enabled, checked;
        std::vector<std::string> groups;
    };
    const Case cases[] = {
        {"no group column", &without, true, false, false, false, {}},
        {"a group column, OK at once", &withGroups, false, false, true, true, {"Club", "Team"}},
        {"a group column, turned off", &withGroups, true, true, true, true, {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model->CloseBook();
        const std::wstring book = ShowBook((L"groups" + std::to_wstring(++n) + L".kpb2").c_str(), "kpb2", "");
        auto dialog = Make(CImportExportDlg::kImport);
        bool visible = false, enabled = !c.enabled, checked = !c.checked;
        const INT_PTR result = RunDialog(*dialog, [&](HWND w) {
            visible = Visible(w, IDC_IMPEXP_GROUPS);
            Focus(w, IDC_IMPEXP_PATH);
            SetText(w, IDC_IMPEXP_PATH, *c.path);
            if (c.leaveThePath) {
                Focus(w, IDC_IMPEXP_FIELDS);
                enabled = Enabled(w, IDC_IMPEXP_GROUPS);
                checked = IsDlgButtonChecked(w, IDC_IMPEXP_GROUPS) == BST_CHECKED;
            } else {
                enabled = c.enabled;
                checked = c.checked;
            }
            if (c.turnOff) Click(w, IDC_IMPEXP_GROUPS);
            Click(w, IDOK);
        });
        EXPECT_EQ(result, IDOK);
        EXPECT_TRUE(visible);
        EXPECT_EQ(enabled, c.enabled);
        EXPECT_EQ(checked, c.checked);
        std::vector<std::string> groups;
        for (const pbtest::BookGroup& group : Dump(book).groups) groups.push_back(group.name);
        std::sort(groups.begin(), groups.end());
        EXPECT_EQ(groups, c.groups);
        EXPECT_EQ(Dump(book).EntryNames().size(), c.path == &without ? 1u : 2u);
    }
    auto exporting = Make(CImportExportDlg::kExport);
    bool shown = true;
    RunDialog(*exporting, [&](HWND w) {
        shown = Visible(w, IDC_IMPEXP_GROUPS);
        Click(w, IDCANCEL);
    });
    EXPECT_FALSE(shown) << "export has no groups to take";
}

TEST_F(ImportExportDialogTest, RightToLeftLanguageGetsTheMirroredTemplate) {
    ShowBook(L"rtl.kpb2", "kpb2", SmallListing());
    ASSERT_TRUE(pbtest::UseLanguage(L"he-IL"));
    auto dialog = Make(CImportExportDlg::kExport);
    LONG_PTR exStyle = 0;
    std::wstring caption, firstField;
    RunDialog(*dialog, [&](HWND w) {
        exStyle = GetWindowLongPtrW(w, GWL_EXSTYLE);
        wchar_t text[128] = {};
        GetWindowTextW(w, text, 128);
        caption = text;
        SendMessageW(FieldList(w), LB_GETTEXT, 0, reinterpret_cast<LPARAM>(text));
        firstField = text;
        Click(w, IDCANCEL);
    });
    const std::wstring title = Text(TextId::ExportTitle), name = Text(TextId::FieldName);
    ASSERT_TRUE(pbtest::UseLanguage(L"en-US"));
    EXPECT_TRUE(dialog->IsRightToLeft());
    EXPECT_NE(exStyle & WS_EX_LAYOUTRTL, 0);
    EXPECT_EQ(caption, title);
    EXPECT_EQ(firstField, name);
    EXPECT_NE(caption, Text(TextId::ExportTitle)) << "the Hebrew text, not the English one";
}

// ---------------------------------------------------------------------------------------------
// From the main dialog

class MainDialogImportExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetWindowClassName(L"KpbookImpExpTest");
        ownerDialogs = std::make_unique<apptest::OwnedDialogsIgnored>(owner.Window());
        catcher = std::make_unique<DialogCatcher>();
        ownDialogs = std::make_unique<OwnDialogsIgnored>();
        ignored = std::make_unique<ImportExportDialogIgnored>();
    }
    void TearDown() override {
        dialog.reset();
        ignored.reset();
        apptest::Pump();
        EXPECT_EQ(Scripts::Get().Pending(), 0u) << "a script step never ran";
        Scripts::Get().Clear();
        ownDialogs.reset();
        catcher.reset();
        ownerDialogs.reset();
        SetWindowClassName(L"");
    }
    std::wstring Start(const wchar_t* name, const std::string& listing) {
        dialog.reset();
        apptest::Pump();
        const std::wstring book = folder.Path(name);
        EXPECT_TRUE(pbtest::MakeBook(book, "kpb2", listing));
        dialog = std::make_unique<CPhoneBookDlg>();
        dialog->SetBookPath(book.c_str());
        window = dialog->Create(owner.Window());
        EXPECT_NE(window, nullptr);
        apptest::Pump();
        return book;
    }
    // The command run from the main dialog; in its dialog the file is picked with Browse, then OK.
    void RunThroughDialog(UINT command, const std::wstring& file, std::wstring& caption) {
        catcher->QueueAction([file](HWND fileDialog) {
            Later(fileDialog, [fileDialog, file] {
                SetDlgItemTextW(fileDialog, kFileNameBox, file.c_str());
                PostMessageW(fileDialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            });
        });
        Scripts::Get().Queue(&ImportExportDialog, [&caption](HWND w) {
            ShowUp(w);
            wchar_t text[128] = {};
            GetWindowTextW(w, text, 128);
            caption = text;
            Click(w, IDC_IMPEXP_BROWSE);
            EXPECT_FALSE(TextOf(w, IDC_IMPEXP_PATH).empty()) << "the picked file is in the path";
            Click(w, IDOK);
        });
        SendMessageW(window, WM_COMMAND, MAKEWPARAM(command, 0), 0);
        apptest::Pump();
    }
    static std::wstring Text(UINT id) { return TextResourceLoader::LoadStringW(id).GetString(); }

    pbtest::TempFolder folder;
    apptest::OwnerWindow& owner = apptest::OwnerWindow::Get();
    std::unique_ptr<apptest::OwnedDialogsIgnored> ownerDialogs;
    std::unique_ptr<DialogCatcher> catcher;
    std::unique_ptr<OwnDialogsIgnored> ownDialogs;
    std::unique_ptr<ImportExportDialogIgnored> ignored;
    std::unique_ptr<CPhoneBookDlg> dialog;
    HWND window = nullptr;
};

TEST_F(MainDialogImportExportTest, ABookExportedToCsvImportsIntoAnotherBookIntact) {
    const std::string listing =
        pbtest::EntryLine("Anna Schmidt", "+49 30 1111", "Acme, Inc.", "7", "030 1", "anna@example.com") +
        pbtest::EntryLine("Bob \"B\" Ray", "5550199", "Say \"hi\"; go", "999", "", "bob@example.com") +
        pbtest::EntryLine("J\xC3\xBCrgen M\xC3\xBCller", "0049 89 2222", "M\xC3\xBCller & S\xC3\xB6hne") +
        pbtest::EntryLine("Clara Weiss", "3333") + "G\tFriends\tAnna Schmidt\t+49 30 1111\n";
    const std::wstring source = Start(L"source.kpb2", listing);
    const std::wstring csv = folder.Path(L"entries.csv");
    std::wstring caption;
    RunThroughDialog(ID_FILE_EXPORT, csv, caption);
    EXPECT_EQ(caption, Text(TextId::ExportTitle));
    ASSERT_NE(GetFileAttributesW(csv.c_str()), INVALID_FILE_ATTRIBUTES) << "the file is written";
    ASSERT_EQ(catcher->Count(), 1u) << "the file dialog and no message";

    const std::wstring target = Start(L"target.kpb2", pbtest::EntryLine("Zed Zahn", "9999"));
    catcher->Clear();
    RunThroughDialog(ID_FILE_IMPORT, csv, caption);
    EXPECT_EQ(caption, Text(TextId::ImportTitle));
    EXPECT_EQ(catcher->Count(), 1u) << "the file dialog and no summary: every record was imported";

    const BookDump from = Dump(source);
    const BookDump to = Dump(target);
    ASSERT_EQ(from.entries.size(), 4u);
    ASSERT_EQ(to.entries.size(), 5u);
    for (const BookEntry& entry : from.entries) {
        const BookEntry* imported = to.Entry(entry.name);
        ASSERT_NE(imported, nullptr) << entry.name;
        EXPECT_EQ(*imported, entry);
    }
    EXPECT_NE(to.Entry("Zed Zahn"), nullptr);
    // The list shows what the import added.
    EXPECT_EQ(ListNames(GetDlgItem(window, IDC_MAIN_LIST)).size(), 5u);
}

// The same with a ".vcf" name picked in the file dialog: the book goes out as vCard and comes back
// with its groups, the one box the summary of what the cards made.
TEST_F(MainDialogImportExportTest, ABookExportedToVCardImportsIntoAnEmptyBookIntact) {
    const std::string listing =
        pbtest::EntryLine("Anna Schmidt", "+49 30 1111", "Acme, Inc.", "7", "030 1", "anna@example.com") +
        pbtest::EntryLine("J\xC3\xBCrgen M\xC3\xBCller", "0049 89 2222", "M\xC3\xBCller; S\xC3\xB6hne") +
        "G\tFriends, Berlin\tAnna Schmidt\t+49 30 1111\tJ\xC3\xBCrgen M\xC3\xBCller\t0049 89 2222\n";
    const std::wstring source = Start(L"vsource.kpb2", listing);
    const std::wstring cards = folder.Path(L"entries.vcf");
    std::wstring caption;
    RunThroughDialog(ID_FILE_EXPORT, cards, caption);
    EXPECT_EQ(ReadFile(cards).rfind("BEGIN:VCARD\r\nVERSION:3.0\r\n", 0), 0u);

    const std::wstring target = Start(L"vtarget.kpb2", "");
    catcher->Clear();
    RunThroughDialog(ID_FILE_IMPORT, cards, caption);
    ASSERT_EQ(catcher->Count(), 2u) << "the file dialog and the summary";
    EXPECT_EQ(catcher->Last().text, FormatText<TextId::ImportContactsSummary>(2u, 2u, 1u).GetString());
    const BookDump from = Dump(source), to = Dump(target);
    ASSERT_EQ(to.entries.size(), from.entries.size());
    for (const BookEntry& entry : from.entries) {
        const BookEntry* imported = to.Entry(entry.name);
        ASSERT_NE(imported, nullptr) << entry.name;
        EXPECT_EQ(*imported, entry);
    }
    ASSERT_NE(to.Group("Friends, Berlin"), nullptr);
    EXPECT_EQ(to.Group("Friends, Berlin")->members.size(), 2u);
}

}  // namespace
