// The import and export dialog driven through its controls on books made by kpbtool, and import
// and export from the main dialog with the file dialog answered as a user answers it; what the
// book holds is read back from the book file.
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "AppTestSupport.h"
#include "BookDump.h"
#include "CImportExportDlg.h"
#include "CPhoneBookDlg.h"
#include "ContactLayouts.h"
#include "DialogsTestSupport.h"
#include "Startup.h"
#include "resources/resource.h"

using namespace dlgtest;

namespace {

constexpr int kFileNameBox = 0x47c;  // cmb13 of the explorer-style file dialog

// The dialog is looked up by its field list, not by its caption, so the lookup does not depend on
// the interface language. It is handed to the script queue as the condition a script waits for.
HWND ImportExportDialog() { return FindDialog(IDC_IMPEXP_FIELDS); }

// Runs a step on a window's thread once the window is up.
std::function<void()> g_later;
// A Windows timer repeats until it is killed, so it is killed before the step runs. The step is
// moved into a local and the slot emptied first: a step may open a modal dialog, whose loop runs
// timers too, and it may call Later again without its new step being wiped afterwards.
void CALLBACK RunLater(HWND window, UINT, UINT_PTR id, DWORD) {
    KillTimer(window, id);
    std::function<void()> step = std::move(g_later);
    g_later = nullptr;
    if (step) step();
}
// There is one slot for one pending step: a second call before the first step has run replaces
// that step. The timer message is delivered by whatever message loop the thread is running, so the
// step runs inside the modal loop of the window that is coming up.
void Later(HWND window, std::function<void()> step) {
    g_later = std::move(step);
    SetTimer(window, 0x4B51, 10, &RunLater);
}

// Read in binary, because the tests compare exact line ends such as a lone "\r", which text mode
// could blur. A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadFile(const std::wstring& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// The dialog on the screen and active, as the user sees it: the keyboard focus moves in it.
void ShowUp(HWND dialog) {
    // The catcher is told first, since showing and activating the window is what could make it
    // look like a message to be answered.
    DialogCatcher::Ignore(dialog);
    ShowWindow(dialog, SW_SHOWNORMAL);
    SetActiveWindow(dialog);
}

// The message dialog's button clicked once the message is up.
void CloseMessageLater(DialogCatcher& catcher) {
    // Queue this before the step that raises the message, because that step does not return until
    // the message is closed. The click is posted, not sent, so it is handled by the message's own
    // loop after this action has returned.
    catcher.QueueAction([](HWND message) {
        PostMessageW(message, WM_COMMAND, MAKEWPARAM(1257, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(message, 1257)));
    });
}

HWND FieldList(HWND dialog) { return GetDlgItem(dialog, IDC_IMPEXP_FIELDS); }

// The field list as shown: each label with its check state.
std::vector<std::pair<std::wstring, int>> Fields(HWND dialog, const CImportExportDlg& object) {
    // The labels come from the list box and the check states from the dialog object, matched by
    // index, so a move that took along only one of the two shows up as a wrong pair.
    std::vector<std::pair<std::wstring, int>> fields;
    HWND list = FieldList(dialog);
    const int count = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        // LB_GETTEXT takes no buffer size, so each label has to fit in 63 characters and the
        // closing null.
        wchar_t text[64] = {};
        SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
        fields.push_back({text, object.FieldList().GetCheck(i)});
    }
    return fields;
}

// Gives LB_ERR, which is -1, when no field is selected.
int Selected(HWND dialog) { return static_cast<int>(SendMessageW(FieldList(dialog), LB_GETCURSEL, 0, 0)); }

// A click on a field: the list selects it and tells the dialog.
void SelectField(HWND dialog, int index) {
    // LB_SETCURSEL sends no LBN_SELCHANGE to the parent, so the notification a real click causes
    // is sent by hand. Without it the dialog would not learn of the selection and its Up and Down
    // buttons would keep their old state.
    SendMessageW(FieldList(dialog), LB_SETCURSEL, index, 0);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_IMPEXP_FIELDS, LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(FieldList(dialog)));
}

// The field selected and its check box toggled with the space bar.
void ToggleField(HWND dialog, int index) {
    // The space bar works on the selected field, so the selection comes first. The field stays
    // selected afterwards, which the move test uses, and a second call on the same field puts the
    // check mark back.
    SelectField(dialog, index);
    SendMessageW(FieldList(dialog), WM_KEYDOWN, VK_SPACE, 0);
    SendMessageW(FieldList(dialog), WM_KEYUP, VK_SPACE, 0);
}

// As with the list box, CB_SETCURSEL changes the combo box silently, and the dialog acts only on
// the CBN_SELCHANGE sent after it. The index is a position in the list, so for the delimiter lists
// it is also the choice number.
void Choose(HWND dialog, int comboId, int index) {
    SendDlgItemMessageW(dialog, comboId, CB_SETCURSEL, index, 0);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(comboId, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, comboId)));
}

// Enter pressed in the control that holds the focus, through the dialog's keyboard handling.
void PressEnter(HWND dialog) {
    // IsDialogMessageW is what turns Enter into a press of the default button, so the key message
    // is built here and handed to it. Sent straight to the edit, it would bypass that step. The
    // focus has to be in the dialog or one of its controls, otherwise the call returns false and
    // the test fails.
    MSG message = {};
    message.hwnd = GetFocus();
    message.message = WM_KEYDOWN;
    message.wParam = VK_RETURN;
    if (!IsDialogMessageW(dialog, &message)) ADD_FAILURE() << "Enter was not the dialog's";
}

// Keeps the dialog under test from the DialogCatcher made before it: the scripts work it.
class ImportExportDialogIgnored {
public:
    // Hooks of one kind are called newest first, so this object has to be made after the catcher
    // to see an activation before it. The hook covers the current thread only, which is the one
    // the dialogs run on.
    ImportExportDialogIgnored() {
        t_hook = SetWindowsHookExW(WH_CBT, &Hook, nullptr, GetCurrentThreadId());
    }
    // The handle is shared by all instances on a thread, so only one may exist at a time: a second
    // would overwrite the handle of the first, and that hook would stay installed.
    ~ImportExportDialogIgnored() {
        if (t_hook) UnhookWindowsHookEx(t_hook);
        t_hook = nullptr;
    }
    ImportExportDialogIgnored(const ImportExportDialogIgnored&) = delete;
    ImportExportDialogIgnored& operator=(const ImportExportDialogIgnored&) = delete;

private:
    // For HCBT_ACTIVATE, wParam is the window about to become active. The dialog is recognised by
    // owning the field list, and other windows go by untouched. The result of the next hook is
    // returned as it is, because a nonzero value here would forbid the activation.
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam) {
        if (code == HCBT_ACTIVATE && GetDlgItem(reinterpret_cast<HWND>(wParam), IDC_IMPEXP_FIELDS))
            DialogCatcher::Ignore(reinterpret_cast<HWND>(wParam));
        return CallNextHookEx(t_hook, code, wParam, lParam);
    }
    // A hook procedure gets no pointer to an object, so the handle it passes on has to be static.
    // It is kept per thread because the hook is installed per thread.
    static inline thread_local HHOOK t_hook = nullptr;
};

// Runs the dialog on its own, without the main dialog, against the model of the base fixture. A
// test shows a book, makes the dialog with Make, and gives RunDialog a script that works the
// controls and closes the dialog. The results are then read from the dialog object, the catcher,
// the written file or a dump of the book.
class ImportExportDialogTest : public DialogsTest {
protected:
    void SetUp() override {
        DialogsTest::SetUp();
        ignored = std::make_unique<ImportExportDialogIgnored>();
    }
    // Undone in the reverse order of SetUp, so the hook is gone before the base fixture takes down
    // what was there when it was installed.
    void TearDown() override {
        ignored.reset();
        DialogsTest::TearDown();
    }
    std::unique_ptr<ImportExportDialogIgnored> ignored;
    // Whether the book is wide and its capacity are read from the open book at this moment, so a
    // book has to be shown first, and a dialog should be made anew after the book is changed.
    std::unique_ptr<CImportExportDlg> Make(int mode) {
        auto dialog = std::make_unique<CImportExportDlg>(mode, *model, model->DB().UseWide(), model->DB().Capacity());
        dialog->SetPicture(mode == CImportExportDlg::kImport ? IDB_IMPORT_PICTURE : IDB_EXPORT_PICTURE);
        return dialog;
    }
    // A file of the folder holding the bytes.
    std::wstring FileOf(const wchar_t* name, const std::string& bytes) {
        // The bytes go out unchanged, including a UTF-8 mark and line ends. The stream is a
        // temporary that closes at the end of its statement, so the file is complete when the path
        // is returned.
        const std::wstring path = folder.Path(name);
        std::ofstream(std::filesystem::path(path), std::ios::binary) << bytes;
        return path;
    }
    // Run does not return until the dialog closes, so the script is queued before it and has to
    // end with a click that closes the dialog; otherwise the test hangs. The script may capture
    // locals of the test by reference, because it runs while the test is still waiting in this
    // call.
    INT_PTR RunDialog(CImportExportDlg& dialog, std::function<void(HWND)> script) {
        Scripts::Get().Queue(&ImportExportDialog, [script](HWND w) {
            ShowUp(w);
            script(w);
        });
        const INT_PTR result = dialog.Run(host.Window());
        // Done after OK and Cancel alike, so the model has its list again and holds what is in the
        // book before a test goes on to another run.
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
    // This position holds for import only. The export list has no first and last name, so the fax
    // number is at 1 there.
    const int fax = 3;  // Name, First name, Last name, Fax number ...
    // Each case makes one choice that OK has to refuse. In "no name field" only Name is switched
    // off and the message still comes, so first and last name are off at the start; field 1 is
    // expected to be selected, not field 0 that the script touched last.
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
             // The export list has six fields, all checked at the start, so one toggle each leaves
             // none. The loop ends with field 5 selected, which means the expected selection of 0
             // has to come from the dialog.
             for (int i = 0; i < 6; ++i) ToggleField(w, i);
         },
         TextId::NoFieldChosen, IDC_IMPEXP_FIELDS, 0},
        {"quote as field delimiter", CImportExportDlg::kImport,
         [&](HWND w) {
             Choose(w, IDC_IMPEXP_FIELD_CHOICE, CImportExportDlg::kFieldChoiceCustom);
             SetText(w, IDC_IMPEXP_FIELD_CUSTOM, L"\"");
             // Leaving the edit is what makes the dialog take the custom delimiter, so the focus
             // moves away before OK is clicked.
             Focus(w, IDC_IMPEXP_PATH);
         },
         TextId::DelimiterHasQuote, IDC_IMPEXP_FIELD_CUSTOM, -1},
        {"record delimiter holding the field delimiter", CImportExportDlg::kExport,
         [&](HWND w) {
             // The field delimiter is still the comma from the start, so ";," contains it and a
             // reader could not tell the end of a field from the end of a record.
             Choose(w, IDC_IMPEXP_RECORD_CHOICE, CImportExportDlg::kRecordChoiceCustom);
             SetText(w, IDC_IMPEXP_RECORD_CUSTOM, L";,");
             Focus(w, IDC_IMPEXP_PATH);
         },
         TextId::DelimitersOverlap, IDC_IMPEXP_RECORD_CUSTOM, -1},
        {"field delimiter holding the record delimiter, typed and Enter", CImportExportDlg::kImport,
         [&](HWND w) {
             // The same clash the other way round: "\r\n;" contains the record delimiter "\r\n".
             // The focus is left in the edit on purpose, which makes the loop below press Enter
             // instead of clicking OK.
             Choose(w, IDC_IMPEXP_FIELD_CHOICE, CImportExportDlg::kFieldChoiceCustom);
             SetText(w, IDC_IMPEXP_FIELD_CUSTOM, L"\r\n;");
         },
         TextId::DelimitersOverlap, IDC_IMPEXP_FIELD_CUSTOM, -1},
    };
    const std::wstring target = folder.Path(L"target.csv");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        catcher->Clear();
        // Each case raises exactly one message, and the answer has to be waiting before the dialog
        // runs. A case that raised none would leave its answer queued, which the count of 1 below
        // brings to light.
        CloseMessageLater(*catcher);
        auto dialog = Make(c.mode);
        bool correctShown = false;
        // -2 is neither a field index nor the -1 for no selection, so a script that never got this
        // far cannot pass as either.
        int selected = -2;
        const INT_PTR result = RunDialog(*dialog, [&](HWND w) {
            // A good path goes in before the case makes its choice, so that the path is not what
            // is refused, while the two path cases can still overwrite it with an empty or blank
            // one.
            SetText(w, IDC_IMPEXP_PATH, c.mode == CImportExportDlg::kImport ? source : target);
            c.choose(w);
            // Tells the Enter case from the rest: only a script that left the focus in the field
            // delimiter edit gets here. It checks that Enter takes the text still being edited
            // before the delimiters are checked.
            if (GetFocus() == GetDlgItem(w, IDC_IMPEXP_FIELD_CUSTOM))
                PressEnter(w);
            else
                Click(w, IDOK);
            // Under Wine the focus does not come back to the dialog at once when the message
            // closes: what is to be corrected is read from the controls instead.
            correctShown = Visible(w, c.correctId);
            // EM_GETSEL returns the start in the low word and the end in the high word. For ";,"
            // the whole text selected is 0 and 2. The test for more than 0 is needed because an
            // empty edit would give 0 and 0 and match its own length.
            if (c.correctId == IDC_IMPEXP_FIELD_CUSTOM || c.correctId == IDC_IMPEXP_RECORD_CUSTOM) {
                const LRESULT selection = SendDlgItemMessageW(w, c.correctId, EM_GETSEL, 0, 0);
                correctShown = correctShown && LOWORD(selection) == 0 &&
                               HIWORD(selection) == TextOf(w, c.correctId).size() && HIWORD(selection) > 0;
            }
            // Read while the dialog is still up after the refusal. The Cancel that follows closes
            // it, and the result IDCANCEL below shows that OK had not already done so.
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
    // One book serves all cases, so this single look at the end shows that none of them imported
    // the valid record in the source file.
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
    // The script has two parts. First the record delimiter is set to custom, emptied and left,
    // which falls back to the first choice, "\r". Then the field delimiter is typed and confirmed
    // with Enter alone. The expected file shows both results at once.
    const INT_PTR result = RunDialog(*dialog, [&](HWND w) {
        EXPECT_EQ(SendDlgItemMessageW(w, IDC_IMPEXP_RECORD_CHOICE, CB_GETCURSEL, 0, 0), 1);
        EXPECT_EQ(SendDlgItemMessageW(w, IDC_IMPEXP_FIELD_CHOICE, CB_GETCURSEL, 0, 0), 0);
        EXPECT_FALSE(Visible(w, IDC_IMPEXP_RECORD_CUSTOM));
        Choose(w, IDC_IMPEXP_RECORD_CHOICE, CImportExportDlg::kRecordChoiceCustom);
        recordEditShown = Visible(w, IDC_IMPEXP_RECORD_CUSTOM) &&
                          GetFocus() == GetDlgItem(w, IDC_IMPEXP_RECORD_CUSTOM);
        // The edit opens with the delimiter in use before, here "\r\n" from choice 1, fully
        // selected so that typing replaces it.
        shownRecordDelimiter = TextOf(w, IDC_IMPEXP_RECORD_CUSTOM);
        const LRESULT selection = SendDlgItemMessageW(w, IDC_IMPEXP_RECORD_CUSTOM, EM_GETSEL, 0, 0);
        EXPECT_EQ(LOWORD(selection), 0);
        EXPECT_EQ(HIWORD(selection), shownRecordDelimiter.size());
        // The empty edit does nothing until the focus leaves it. Then the list goes to choice 0
        // and not back to choice 1, where it stood before, so the records below end in "\r" alone.
        SetText(w, IDC_IMPEXP_RECORD_CUSTOM, L"");
        Focus(w, IDC_IMPEXP_PATH);
        recordEditHidden = !Visible(w, IDC_IMPEXP_RECORD_CUSTOM);
        recordChoiceAfterEmptying =
            static_cast<int>(SendDlgItemMessageW(w, IDC_IMPEXP_RECORD_CHOICE, CB_GETCURSEL, 0, 0));
        recordDelimiterAfterEmptying = dialog->RecordDelimiter();

        SetText(w, IDC_IMPEXP_PATH, target);
        Choose(w, IDC_IMPEXP_FIELD_CHOICE, CImportExportDlg::kFieldChoiceCustom);
        // Entered as typing because the length limit of an edit control holds for typed characters
        // but not for text set by the program. Of the five semicolons the fifth is dropped.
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
    // Six fields need five delimiters of four characters each, and empty fields keep theirs. Clara
    // has only a name and a number, so four empty fields follow as sixteen semicolons before the
    // "\r".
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
        // Notes the state of both buttons after each step of interest. The five pairs expected
        // below are, in order: nothing selected, the first field, a middle field, that field after
        // it was moved to the top, and the last field.
        auto note = [&] { buttons.push_back({Enabled(w, IDC_IMPEXP_UP), Enabled(w, IDC_IMPEXP_DOWN)}); };
        atStart = Fields(w, *dialog);
        note();  // nothing selected
        SelectField(w, 0);
        note();
        Click(w, IDC_IMPEXP_UP);  // disabled: nothing moves
        // A moved field stays selected, so after this toggle two clicks on Up take Organization
        // from 2 to 1 to 0 without selecting it again. Its unchecked state has to travel with it.
        ToggleField(w, 2);        // Organization off
        note();
        Click(w, IDC_IMPEXP_UP);  // Organization to 1
        Click(w, IDC_IMPEXP_UP);  // and to 0
        note();
        SelectField(w, 5);
        note();
        Click(w, IDC_IMPEXP_DOWN);  // the last one stays
        // The list now reads Organization, Name, Fax number, Phone number and so on, so index 2 is
        // the fax number. One click on Down swaps it with the phone number.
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
    // The columns follow the moved list without the unchecked Organization: name, phone, fax,
    // e-mail, mailbox. For bernd the phone number is empty, so two commas stand between his name
    // and his fax number.
    EXPECT_EQ(ReadFile(target),
              "Anna Schmidt,030 1,+49 30 1111,anna@example.com,7\r\n"
              "bernd Maier,,+49 89 2222,,\r\n"
              "Clara Weiss,,3333,,\r\n");
}

// A file whose first line names its columns needs nothing but its path and OK: the dialog's
// field list and delimiters are left as they start.
TEST_F(ImportExportDialogTest, AFileWithAHeaderLineImportsWithItsPathAndOkAlone) {
    // Turns the UTF-8 text of the layout into bytes of the system's ANSI code page. The accented
    // letters have to exist in that code page for the expected name to come back.
    const auto ansi = [](const std::string& utf8) {
        return CKString::FromUtf8(utf8.c_str()).GetAsMultiByte(CP_ACP);
    };
    const struct {
        const char* what;
        std::string bytes;
        // The values of an entry are name, fax number, organization, mailbox, phone number,
        // e-mail. This is not the order of the field list, where the mailbox comes last.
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
        // The cases share one model, so the book of the last case is closed first, and each case
        // gets files with its own number.
        model->CloseBook();
        const std::wstring book = ShowBook((L"header" + std::to_wstring(++n) + L".kpb2").c_str(), "kpb2", "");
        const std::wstring source = folder.Path(L"header" + std::to_wstring(n) + L".csv");
        std::ofstream(std::filesystem::path(source), std::ios::binary) << c.bytes;
        catcher->Clear();
        auto dialog = Make(CImportExportDlg::kImport);
        const INT_PTR result = RunDialog(*dialog, [&](HWND w) {
            // For a file without a header line, these choices would be refused on OK, as the first
            // test shows. Here OK has to succeed, which proves that the columns named in the file
            // are used and the unchecked fields and the quote are not even checked.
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
        // In these files each contact makes exactly one entry, so the same number stands for
        // contacts and entries. The 0 is for groups, which none of the files has.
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
            // The flags start as the opposite of what is expected, so a script that never ran
            // makes the test fail instead of passing on its starting values.
            bool visible = !c.wide, enabled = !c.wide, checked = !c.wide;
            bool useUtf8AfterClick = true;
            RunDialog(*dialog, [&](HWND w) {
                visible = Visible(w, IDC_IMPEXP_UTF8);
                enabled = Enabled(w, IDC_IMPEXP_UTF8);
                checked = IsDlgButtonChecked(w, IDC_IMPEXP_UTF8) == BST_CHECKED;
                // Only the wide book shows the box. It starts checked there, so one click turns it
                // off, and the dialog object has to follow at once, before OK.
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
    const std::wstring plain = folder.Path(L"plain.csv"), headed = folder.Path(L"headed.csv"),
                       named = folder.Path(L"named.csv");
    // Holds the state of both header boxes as a dialog opens, plus the names box again after the
    // header box may have been clicked. The starting values are the opposite of what is expected
    // for export.
    struct Seen {
        bool visible = false, enabled = false, checked = true;
        bool namesEnabled = true, namesEnabledWithHeader = false;
    };
    std::vector<Seen> seen;
    // The three targets are told apart by their address: plain gets no click, headed gets the
    // header line, and named gets the header line with the second box as well. The same book and
    // the same defaults lie under all three, so the files may differ in the first line only.
    for (const std::wstring* target : {&plain, &headed, &named}) {
        auto dialog = Make(CImportExportDlg::kExport);
        const INT_PTR result = RunDialog(*dialog, [&](HWND w) {
            Seen now = {Visible(w, IDC_IMPEXP_HEADER), Enabled(w, IDC_IMPEXP_HEADER),
                        IsDlgButtonChecked(w, IDC_IMPEXP_HEADER) == BST_CHECKED, Enabled(w, IDC_IMPEXP_HEADER_NAMES)};
            if (target != &plain) Click(w, IDC_IMPEXP_HEADER);
            // Read after the click on the header box, because the names box is enabled only while
            // a header line is wanted.
            now.namesEnabledWithHeader = Enabled(w, IDC_IMPEXP_HEADER_NAMES);
            if (target == &named) Click(w, IDC_IMPEXP_HEADER_NAMES);
            seen.push_back(now);
            SetText(w, IDC_IMPEXP_PATH, *target);
            Click(w, IDOK);
        });
        EXPECT_EQ(result, IDOK);
    }
    ASSERT_EQ(seen.size(), 3u);
    for (const Seen& s : seen) {
        EXPECT_TRUE(s.visible);
        EXPECT_TRUE(s.enabled);
        EXPECT_FALSE(s.checked) << "off at first: the file stays as it was";
        EXPECT_FALSE(s.namesEnabled) << "the names are a choice of the first line";
    }
    EXPECT_TRUE(seen[1].namesEnabledWithHeader);
    const std::string plainBytes = ReadFile(plain), headedBytes = ReadFile(headed), namedBytes = ReadFile(named);
    // The labels are loaded as text resources, so the comparison holds in whatever language the
    // test runs. They are converted to UTF-8 because that box is checked at the start for a wide
    // book.
    const std::string labels =
        Utf8(Text(TextId::FieldName) + L"," + Text(TextId::FieldFaxNumber) + L"," +
             Text(TextId::FieldOrganization) + L"," + Text(TextId::FieldPhoneNumber) + L"," +
             Text(TextId::FieldEmailAddress) + L"," + Text(TextId::FieldMailbox)) +
        "\r\n";
    // A header line is put in front and nothing else changes: the records match the plain file
    // byte for byte.
    EXPECT_EQ(headedBytes, labels + plainBytes);
    EXPECT_EQ(namedBytes, "Name,Business Fax,Company,Business Phone,E-mail Address,Mailbox\r\n" + plainBytes);

    // Both first lines import back into an empty book through the same dialog with OK alone.
    int n = 0;
    // The plain file is left out because it names no columns. The other two have different first
    // lines, the interface labels and the fixed names, and import has to recognise both.
    for (const std::wstring* file : {&headed, &named}) {
        SCOPED_TRACE(Utf8(*file));
        model->CloseBook();
        const std::wstring target = ShowBook((L"header-target" + std::to_wstring(++n) + L".kpb2").c_str(), "kpb2", "");
        auto dialog = Make(CImportExportDlg::kImport);
        Seen import;
        const INT_PTR result = RunDialog(*dialog, [&](HWND w) {
            import = {Visible(w, IDC_IMPEXP_HEADER), Enabled(w, IDC_IMPEXP_HEADER), false};
            SetText(w, IDC_IMPEXP_PATH, *file);
            Click(w, IDOK);
        });
        EXPECT_EQ(result, IDOK);
        EXPECT_FALSE(import.visible);
        EXPECT_FALSE(import.enabled);
        // Both sides are sorted, since what counts is that the entries are the same, not the order
        // in which the import stored them.
        std::vector<pbtest::BookEntry> back = Dump(target).entries, expected = original;
        std::sort(back.begin(), back.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(back, expected);
    }
}

// The group check box follows the file at the path: off and grey for a file without a group
// column, on for one with it, where the user may turn it off.
TEST_F(ImportExportDialogTest, TheGroupBoxIsOnForAFileWithAGroupColumn) {
    // Ann is in "Team;Club" and Bob in "Team", so one cell can name several groups and two entries
    // can share one. Import is expected to make two groups from this, not three.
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
            // The edit gets the focus before the text is set, so that moving on to the field list
            // is a real loss of focus, which is when the dialog looks into the file.
            Focus(w, IDC_IMPEXP_PATH);
            SetText(w, IDC_IMPEXP_PATH, *c.path);
            if (c.leaveThePath) {
                Focus(w, IDC_IMPEXP_FIELDS);
                enabled = Enabled(w, IDC_IMPEXP_GROUPS);
                checked = IsDlgButtonChecked(w, IDC_IMPEXP_GROUPS) == BST_CHECKED;
            } else {
                // Nothing has looked at the file yet when OK is clicked at once, so the state of
                // the box is not read here and the expected values are filled in. What this case
                // proves is that the groups are still imported.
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
        // Turning the groups off must not cost any entries: Ann and Bob are both imported in
        // either case.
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

// ---------------------------------------------------------------------------------------------
// The columns of a file whose first line names them

namespace {

HWND Columns(HWND dialog) { return GetDlgItem(dialog, IDC_IMPEXP_COLUMNS); }

// Each row of the column list: the file's name of the column and what it is imported as.
std::vector<std::pair<std::wstring, std::wstring>> ColumnRows(HWND dialog) {
    std::vector<std::pair<std::wstring, std::wstring>> rows;
    const int count = static_cast<int>(SendMessageW(Columns(dialog), LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < count; ++row) {
        std::pair<std::wstring, std::wstring> texts;
        // Column 0 is the name from the file and column 1 what it is imported as. The row goes in
        // wParam and the column in the item structure.
        for (int sub = 0; sub < 2; ++sub) {
            wchar_t text[128] = {};
            LVITEMW item = {};
            item.iSubItem = sub;
            item.pszText = text;
            item.cchTextMax = 128;
            SendMessageW(Columns(dialog), LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
            (sub ? texts.second : texts.first) = text;
        }
        rows.push_back(texts);
    }
    return rows;
}

// A click on a row of the column list, then a choice of what the column is imported as, by
// its text in the choice list.
void ImportColumnAs(HWND dialog, int row, const std::wstring& role) {
    // A list view reports a state set by the program to its parent, so unlike with the list box no
    // notification has to be sent by hand. The row stays selected, and the choice made below
    // applies to it.
    LVITEMW state = {};
    state.stateMask = state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(Columns(dialog), LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&state));
    // -1 starts the search at the top of the list. The exact search needs the whole text, so a
    // role whose text merely begins with the wanted one is not taken.
    const LRESULT index =
        SendDlgItemMessageW(dialog, IDC_IMPEXP_ROLE, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                            reinterpret_cast<LPARAM>(role.c_str()));
    // A failed ASSERT leaves only this helper, not the script that called it, so the dialog still
    // gets its closing click.
    ASSERT_GE(index, 0) << Utf8(role) << " is not offered";
    Choose(dialog, IDC_IMPEXP_ROLE, static_cast<int>(index));
}

std::wstring Role(UINT id) { return TextResourceLoader::LoadStringW(id).GetString(); }

// The path typed and left, as the user does.
void PickFile(HWND dialog, const std::wstring& path) {
    // The dialog reads the file when the path loses the focus, so the edit is entered, filled and
    // left. The Browse button only receives the focus and is not clicked.
    Focus(dialog, IDC_IMPEXP_PATH);
    SetText(dialog, IDC_IMPEXP_PATH, path);
    Focus(dialog, IDC_IMPEXP_BROWSE);
}

// What the first entry shows: "label: value" lines.
std::wstring PreviewLines(const std::vector<std::pair<UINT, std::wstring>>& lines) {
    // Lines are joined with "\r\n" and none follows the last one, so callers add their own
    // separator before further parts of the preview.
    std::wstring text;
    for (const auto& [label, value] : lines)
        text += (text.empty() ? L"" : L"\r\n") + Role(label) + L": " + value;
    return text;
}

}  // namespace

// Picking the file is enough to see what the import will do: every column with what it is
// imported as, the file's delimiter and encoding, and the first entry as the book will hold it;
// the choices such a file does not use are grey, and nothing is written before OK.
TEST_F(ImportExportDialogTest, AFileThatNamesItsColumnsShowsThemAndItsFirstEntryBeforeAnythingIsWritten) {
    const std::wstring book = ShowBook(L"preview.kpb2", "kpb2", "");
    // The sample puts the hard parts into one record: a UTF-8 mark, semicolons as delimiters, a
    // quoted semicolon and a quoted line break. Title, first and last name have to join to one
    // name, "01-23" becomes the number 0123, and the second fax number is only counted.
    const std::wstring file = FileOf(L"preview.csv", "\xEF\xBB\xBF"
           "Title;First Name;Last Name;Business Fax;Home Fax;Company;Notes;Categories\r\n"
           "Dr.;Ren\xC3\xA9;Roy;01-23;04 5;\"Roy; Fils\";\"two\r\nlines\";Kunden\r\n");
    // Counted before the file is picked, so the same count after Cancel shows that reading the
    // file and building the preview did not touch the book.
    const uint64_t writes = pbtest::BookWrites(book);
    auto dialog = Make(CImportExportDlg::kImport);
    std::vector<std::pair<std::wstring, std::wstring>> rows;
    std::wstring preview, previewWithoutGroups, customDelimiter;
    LRESULT encoding = -1, delimiterChoice = -1;
    bool fieldsEnabled = true, recordEnabled = true, columnsEnabled = false, customShown = false;
    const INT_PTR result = RunDialog(*dialog, [&](HWND w) {
        PickFile(w, file);
        rows = ColumnRows(w);
        preview = TextOf(w, IDC_IMPEXP_PREVIEW);
        encoding = SendDlgItemMessageW(w, IDC_IMPEXP_ENCODING, CB_GETCURSEL, 0, 0);
        delimiterChoice = SendDlgItemMessageW(w, IDC_IMPEXP_FIELD_CHOICE, CB_GETCURSEL, 0, 0);
        customShown = Visible(w, IDC_IMPEXP_FIELD_CUSTOM);
        customDelimiter = TextOf(w, IDC_IMPEXP_FIELD_CUSTOM);
        fieldsEnabled = Enabled(w, IDC_IMPEXP_FIELDS);
        recordEnabled = Enabled(w, IDC_IMPEXP_RECORD_CHOICE);
        columnsEnabled = Enabled(w, IDC_IMPEXP_COLUMNS);
        // The groups box is on because the file has a Categories column, so this click turns it
        // off. Only the line with the group may then disappear from the preview.
        Click(w, IDC_IMPEXP_GROUPS);
        previewWithoutGroups = TextOf(w, IDC_IMPEXP_PREVIEW);
        Click(w, IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(rows, (std::vector<std::pair<std::wstring, std::wstring>>{
                        {L"Title", Role(TextId::RoleTitle)},
                        {L"First Name", Role(TextId::RoleFirstName)},
                        {L"Last Name", Role(TextId::RoleLastName)},
                        {L"Business Fax", Role(TextId::RoleWorkFax)},
                        {L"Home Fax", Role(TextId::RoleHomeFax)},
                        {L"Company", Role(TextId::RoleOrganization)},
                        {L"Notes", Role(TextId::RoleSkip)},
                        {L"Categories", Role(TextId::RoleGroups)}}));
    const std::wstring entry = PreviewLines({{TextId::FieldName, L"Dr. Ren\u00e9 Roy"},
                                             {TextId::FieldFaxNumber, L"0123"},
                                             {TextId::FieldOrganization, L"Roy; Fils"}});
    const std::wstring more = FormatText<TextId::ImportPreviewMoreFaxes>(1u).GetString();
    EXPECT_EQ(preview, entry + L"\r\n" + Role(TextId::RoleGroups) + L": Kunden\r\n\r\n" + more);
    EXPECT_EQ(previewWithoutGroups, entry + L"\r\n\r\n" + more);
    // The encoding list is in the order of the reader's enumeration, so its index can be compared
    // with the enumeration value.
    EXPECT_EQ(encoding, static_cast<LRESULT>(CsvTextReader::Encoding::Utf8));
    EXPECT_EQ(delimiterChoice, CImportExportDlg::kFieldChoiceCustom);
    EXPECT_TRUE(customShown);
    EXPECT_EQ(customDelimiter, L";");
    EXPECT_FALSE(fieldsEnabled) << "the field list has nothing to say for this file";
    EXPECT_FALSE(recordEnabled);
    EXPECT_TRUE(columnsEnabled);
    EXPECT_EQ(pbtest::BookWrites(book), writes) << "looking writes nothing";
    EXPECT_TRUE(Dump(book).entries.empty());
}

// What a column is imported as can be changed or the column skipped; the first entry follows at
// once, and OK imports by the columns as the user left them.
TEST_F(ImportExportDialogTest, AColumnChangedOrSkippedChangesWhatIsImported) {
    const std::wstring book = ShowBook(L"mapped.kpb2", "kpb2", "");
    const std::wstring file = FileOf(L"mapped.csv", "Name,Work Fax,Home Fax,Company,Notes\r\nAnn,1,2,Acme,5\r\nBob,,3,Bco,6\r\n");
    auto dialog = Make(CImportExportDlg::kImport);
    std::wstring before, after;
    std::vector<std::pair<std::wstring, std::wstring>> rows;
    const INT_PTR result = RunDialog(*dialog, [&](HWND w) {
        PickFile(w, file);
        before = TextOf(w, IDC_IMPEXP_PREVIEW);
        // Rows count from 0: 1 is Work Fax, 3 is Company and 4 is Notes. With Work Fax skipped,
        // the number comes from Home Fax, so Ann goes from 1 to 2, and her note 5 becomes the
        // mailbox.
        ImportColumnAs(w, 1, Role(TextId::RoleSkip));
        ImportColumnAs(w, 3, Role(TextId::RoleSkip));
        ImportColumnAs(w, 4, Role(TextId::RoleMailbox));
        after = TextOf(w, IDC_IMPEXP_PREVIEW);
        rows = ColumnRows(w);
        Click(w, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(before, PreviewLines({{TextId::FieldName, L"Ann"},
                                    {TextId::FieldFaxNumber, L"1"},
                                    {TextId::FieldOrganization, L"Acme"}}) +
                          L"\r\n\r\n" + FormatText<TextId::ImportPreviewMoreFaxes>(1u).GetString());
    // With one fax column left there is no further number, so the line that counts more fax
    // numbers is gone as well.
    EXPECT_EQ(after, PreviewLines({{TextId::FieldName, L"Ann"}, {TextId::FieldFaxNumber, L"2"}, {TextId::FieldMailbox, L"5"}}));
    EXPECT_EQ(rows[1].second, Role(TextId::RoleSkip));
    EXPECT_EQ(rows[4].second, Role(TextId::RoleMailbox));
    std::vector<pbtest::BookEntry> entries = Dump(book).entries;
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<pbtest::BookEntry>{{"Ann", "2", "", "5", "", ""}, {"Bob", "3", "", "6", "", ""}}));
}

// The delimiter and the encoding found are the user's to change: another delimiter reads the
// file without its header line (by the field list), and back again; another encoding reads the
// same bytes otherwise.
TEST_F(ImportExportDialogTest, TheDelimiterAndTheEncodingFoundCanBeChanged) {
    const std::wstring book = ShowBook(L"changed.kpb2", "kpb2", "");
    const std::wstring file = FileOf(L"changed.csv", "Name;Fax\r\nRen\xC3\xA9;12\r\n");
    auto dialog = Make(CImportExportDlg::kImport);
    std::wstring utf8, ansi, byComma, back;
    bool fieldsByComma = false, columnsByComma = true;
    const INT_PTR result = RunDialog(*dialog, [&](HWND w) {
        PickFile(w, file);
        utf8 = TextOf(w, IDC_IMPEXP_PREVIEW);
        // The dialog keeps the header line and the columns, as they are plain ASCII, and only the
        // name reads differently: the two bytes of the accented letter become characters of the
        // ANSI code page.
        Choose(w, IDC_IMPEXP_ENCODING, static_cast<int>(CsvTextReader::Encoding::Ansi));
        ansi = TextOf(w, IDC_IMPEXP_PREVIEW);
        // Choice 0 is the comma. Read that way, "Name;Fax" is a single unknown column and no
        // header line, so the dialog falls back to the field list and greys the columns.
        Choose(w, IDC_IMPEXP_FIELD_CHOICE, 0);
        byComma = TextOf(w, IDC_IMPEXP_PREVIEW);
        fieldsByComma = Enabled(w, IDC_IMPEXP_FIELDS);
        columnsByComma = Enabled(w, IDC_IMPEXP_COLUMNS);
        Choose(w, IDC_IMPEXP_FIELD_CHOICE, CImportExportDlg::kFieldChoiceCustom);
        SetText(w, IDC_IMPEXP_FIELD_CUSTOM, L";");
        // The semicolon takes effect only when the edit is left. The encoding is still ANSI at
        // this point and is put back in the next step, after which the preview has to equal the
        // first one.
        Focus(w, IDC_IMPEXP_BROWSE);
        Choose(w, IDC_IMPEXP_ENCODING, static_cast<int>(CsvTextReader::Encoding::Utf8));
        back = TextOf(w, IDC_IMPEXP_PREVIEW);
        Click(w, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    const std::wstring asUtf8 = PreviewLines({{TextId::FieldName, L"Ren\u00e9"}, {TextId::FieldFaxNumber, L"12"}});
    EXPECT_EQ(utf8, asUtf8);
    // The expected text is made by reading the same five bytes, three letters and the two bytes of
    // the accented one, in the system's code page, so the test is not tied to one code page.
    EXPECT_EQ(ansi, PreviewLines({{TextId::FieldName,
                                   CKString::FromMultiByte("Ren\xC3\xA9", 5, CP_ACP).GetString()},
                                  {TextId::FieldFaxNumber, L"12"}}));
    EXPECT_EQ(byComma, Role(TextId::ImportPreviewNoHeader));
    EXPECT_TRUE(fieldsByComma);
    EXPECT_FALSE(columnsByComma);
    EXPECT_EQ(back, asUtf8);
    EXPECT_EQ(Dump(book).entries, (std::vector<pbtest::BookEntry>{{"Ren\xC3\xA9", "12", "", "", "", ""}}));
}

// A vCard file shows what it makes too: its first entry as it will be stored and how many cards
// make how many entries; the field list and the delimiters have nothing to say for it.
TEST_F(ImportExportDialogTest, AVCardFileShowsItsFirstEntryAndWhatItMakes) {
    const std::wstring book = ShowBook(L"cards.kpb2", "kpb2", "");
    // The first card has only a voice number and makes no entry, so the preview has to pass over
    // it to Ann Lee. Her two fax numbers make two entries, which gives the expected 2 cards and 2
    // entries. Of the organization only the part before the semicolon is kept, with its escaped
    // comma restored.
    const std::wstring file = FileOf(L"cards.vcf",
                                     "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:No Fax\r\nTEL;TYPE=VOICE:1\r\nEND:VCARD\r\n"
                                     "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann Lee\r\nORG:Acme\\, Ltd;Sales\r\n"
                                     "TEL;TYPE=WORK,FAX:030 1\r\nTEL;TYPE=HOME,FAX:030 2\r\nEND:VCARD\r\n");
    const uint64_t writes = pbtest::BookWrites(book);
    auto dialog = Make(CImportExportDlg::kImport);
    std::wstring preview;
    bool fieldsEnabled = true, delimiterEnabled = true, columnsEnabled = true;
    uint64_t writesBeforeOk = 0;
    const INT_PTR result = RunDialog(*dialog, [&](HWND w) {
        PickFile(w, file);
        preview = TextOf(w, IDC_IMPEXP_PREVIEW);
        fieldsEnabled = Enabled(w, IDC_IMPEXP_FIELDS);
        delimiterEnabled = Enabled(w, IDC_IMPEXP_FIELD_CHOICE);
        columnsEnabled = Enabled(w, IDC_IMPEXP_COLUMNS);
        // Read just before OK, because the import itself writes and would hide a write made by the
        // preview.
        writesBeforeOk = pbtest::BookWrites(book);
        Click(w, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(preview, PreviewLines({{TextId::FieldName, L"Ann Lee"},
                                     {TextId::FieldFaxNumber, L"030 1"},
                                     {TextId::FieldOrganization, L"Acme, Ltd"}}) +
                           L"\r\n\r\n" + FormatText<TextId::ImportPreviewMoreFaxes>(1u).GetString() + L"\r\n\r\n" +
                           FormatText<TextId::ImportPreviewCards>(2u, 2u).GetString());
    EXPECT_FALSE(fieldsEnabled);
    EXPECT_FALSE(delimiterEnabled);
    EXPECT_FALSE(columnsEnabled);
    EXPECT_EQ(writesBeforeOk, writes) << "looking writes nothing";
    std::vector<pbtest::BookEntry> entries = Dump(book).entries;
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<pbtest::BookEntry>{{"Ann Lee", "030 1", "Acme, Ltd", "", "", ""},
                                                       {"Ann Lee", "030 2", "Acme, Ltd", "", "", ""}}));
}

// Export to a vCard name writes every field of each entry, whatever the field list and the
// delimiters hold: they are the choices of delimited files.
TEST_F(ImportExportDialogTest, ExportToAVCardNameNeedsNoFieldChosen) {
    ShowBook(L"all-fields.kpb2", "kpb2", SmallListing());
    const std::wstring target = folder.Path(L"all-fields.vcf");
    catcher->Clear();
    auto dialog = Make(CImportExportDlg::kExport);
    const INT_PTR result = RunDialog(*dialog, [&](HWND w) {
        // No field checked and a quote as delimiter are both refused for a delimited file. The
        // path with the ".vcf" name is set last, so the name alone has to make these choices
        // irrelevant.
        for (int i = 0; i < 6; ++i) ToggleField(w, i);
        Choose(w, IDC_IMPEXP_FIELD_CHOICE, CImportExportDlg::kFieldChoiceCustom);
        SetText(w, IDC_IMPEXP_FIELD_CUSTOM, L"\"");
        Focus(w, IDC_IMPEXP_PATH);
        SetText(w, IDC_IMPEXP_PATH, target);
        Click(w, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(catcher->Count(), 0u);
    // Searching backwards from position 0 finds the text only at the very start, so a result of 0
    // means that the file begins with it.
    EXPECT_EQ(ReadFile(target).rfind("BEGIN:VCARD\r\nVERSION:3.0\r\n", 0), 0u);
}

// Without a column for the name or for the fax number, OK says what is missing, shows the
// columns and writes nothing.
TEST_F(ImportExportDialogTest, ColumnsWithoutANameOrAFaxNumberAreRefusedOnOk) {
    const std::wstring book = ShowBook(L"refused.kpb2", "kpb2", "");
    const std::wstring file = FileOf(L"refused.csv", "Name,Fax,Company\r\nAnn,1,A\r\n");
    // Taken once before both rounds and compared after them, so neither refused OK may have
    // written to the book.
    const uint64_t writes = pbtest::BookWrites(book);
    for (const auto& [row, message] : {std::pair<int, UINT>{0, TextId::NoNameFieldMessage},
                                       std::pair<int, UINT>{1, TextId::NoFaxNumberFieldMessage}}) {
        SCOPED_TRACE(row);
        catcher->Clear();
        CloseMessageLater(*catcher);
        auto dialog = Make(CImportExportDlg::kImport);
        LRESULT selected = -1;
        // The row is copied into a capture of its own because a structured binding cannot portably
        // be captured by reference.
        const INT_PTR result = RunDialog(*dialog, [&, row = row](HWND w) {
            PickFile(w, file);
            ImportColumnAs(w, row, Role(TextId::RoleSkip));
            Click(w, IDOK);
            // Under Wine the focus does not come back at once when the message closes: the
            // column list is read instead.
            selected = SendMessageW(Columns(w), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED);
            Click(w, IDCANCEL);
        });
        EXPECT_EQ(result, IDCANCEL);
        ASSERT_EQ(catcher->Count(), 1u);
        EXPECT_EQ(catcher->Last().text, Role(message));
        EXPECT_GE(selected, 0) << "a column is selected for correcting";
    }
    EXPECT_EQ(pbtest::BookWrites(book), writes);
}

TEST_F(ImportExportDialogTest, RightToLeftLanguageGetsTheMirroredTemplate) {
    ShowBook(L"rtl.kpb2", "kpb2", SmallListing());
    // The language has to be set before the dialog is made and run, since its template and texts
    // are chosen by it.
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
    // The expected texts are loaded while Hebrew is still in use. English is set back before the
    // checks, so a failed check does not leave later tests in Hebrew.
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
    // The order matters for the hooks: the object that keeps the dialog under test from the
    // catcher is made after the catcher. TearDown releases them in reverse.
    void SetUp() override {
        SetWindowClassName(L"KpbookImpExpTest");
        ownerDialogs = std::make_unique<apptest::OwnedDialogsIgnored>(owner.Window());
        catcher = std::make_unique<DialogCatcher>();
        ownDialogs = std::make_unique<OwnDialogsIgnored>();
        ignored = std::make_unique<ImportExportDialogIgnored>();
    }
    void TearDown() override {
        // The main dialog goes first, while its helpers are still there, and the messages it
        // leaves behind are pumped. Scripts still waiting are then reported and cleared, so that
        // they cannot run in the next test.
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
    // May be called again within a test. The main dialog of the previous book is destroyed and its
    // messages handled before the new book is made and opened.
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
        // Both answers are queued before the command is sent, because SendMessageW returns only
        // after all the dialogs have closed. The command opens the import and export dialog, its
        // script clicks Browse, this action names the file and confirms, and the script then goes
        // on to OK.
        catcher->QueueAction([file](HWND fileDialog) {
            // The name is filled in from a timer, when the file dialog is up and running its loop.
            // The file name is copied into both steps, as they run after the functions that
            // created them have returned.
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
            // The click comes back only after the file dialog has closed, so the path can be
            // checked in the next line.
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
    // The values are chosen to need care in a delimited file: a comma, double quotes, a semicolon
    // and letters outside ASCII. The group is in the source book only; the comparison below covers
    // entries.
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

    // The target starts with an entry of its own, so the import has to add to the book and not
    // replace it: four imported and one kept make five.
    const std::wstring target = Start(L"target.kpb2", pbtest::EntryLine("Zed Zahn", "9999"));
    catcher->Clear();
    RunThroughDialog(ID_FILE_IMPORT, csv, caption);
    EXPECT_EQ(caption, Text(TextId::ImportTitle));
    // Export writes no header line unless asked, so this file is read by the field list, and such
    // an import is silent when nothing was left out. Files that name their columns end with a
    // summary instead.
    EXPECT_EQ(catcher->Count(), 1u) << "the file dialog and no summary: every record was imported";

    const BookDump from = Dump(source);
    const BookDump to = Dump(target);
    ASSERT_EQ(from.entries.size(), 4u);
    ASSERT_EQ(to.entries.size(), 5u);
    for (const BookEntry& entry : from.entries) {
        // Looked up by name because the extra entry in the target shifts the positions. The
        // comparison then covers every value of the entry.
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
    // A semicolon separates the parts of an organization in a vCard and a comma separates
    // categories, so "Müller; Söhne" and the group "Friends, Berlin" come back whole only if both
    // are escaped on export and restored on import.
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
    // Two cards made two entries and one group. The group name holds a comma, so a count of 2
    // groups would mean that it was split.
    EXPECT_EQ(catcher->Last().text, FormatText<TextId::ImportContactsSummary>(2u, 2u, 1u).GetString());
    const BookDump from = Dump(source), to = Dump(target);
    ASSERT_EQ(to.entries.size(), from.entries.size());
    for (const BookEntry& entry : from.entries) {
        const BookEntry* imported = to.Entry(entry.name);
        ASSERT_NE(imported, nullptr) << entry.name;
        EXPECT_EQ(*imported, entry);
    }
    ASSERT_NE(to.Group("Friends, Berlin"), nullptr);
    // Both entries have to be linked to the group again; a group restored by name alone would have
    // no members.
    EXPECT_EQ(to.Group("Friends, Berlin")->members.size(), 2u);
}

}  // namespace
