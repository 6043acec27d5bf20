// The entry dialog in its three modes, driven through its controls on books of every kind made
// by kpbtool; what it stores is read back from the book file.
#include <memory>

#include "CPhoneBookDlg.h"
#include "CPhonebookEntryDlg.h"
#include "DefaultBookPath.h"
#include "DialogsTestSupport.h"
#include "HelpLauncher.h"
#include "TestPaths.h"
#include "resources/resource.h"

using namespace dlgtest;

namespace {

// Each string is used twice, as the extension that Name appends and as the kind passed to
// ShowBook, so a new kind needs a spelling that works for both.
const char* const kBookKinds[] = {"kpb2", "kpb", "pb"};

// Widens character by character through the iterator range, which suits the plain ASCII kind
// names; "kpb2" gives L"book.kpb2".
std::wstring Name(const char* kind) { return L"book." + std::wstring(kind, kind + strlen(kind)); }

// Five entries and a group that sorts among them: Anna, bernd, Clara, [Friends], Gustav.
std::string WalkListing() {
    // The arguments of EntryLine are name, fax, organization, mailbox, phone and e-mail, so "7" is
    // Anna's mailbox and "030 1" her phone. The group line is tab-separated: the marker G, the
    // group's name, then a name and a fax number for each member. Tests rely on this listing for
    // row order, group members and the count of four entries.
    return pbtest::EntryLine("Anna Schmidt", "+49 30 1111", "Acme", "7", "030 1", "anna@example.com") +
           pbtest::EntryLine("bernd Maier", "+49 89 2222", "Beta GmbH") +
           pbtest::EntryLine("Clara Weiss", "3333") + pbtest::EntryLine("Gustav Gans", "4444") +
           "G\tFriends\tAnna Schmidt\t+49 30 1111\tClara Weiss\t3333\n";
}

// What the validation message showed, read before it is closed.
struct ValidationSeen {
    // These start empty, so a message that never appeared fails the text comparisons instead of
    // passing by chance.
    std::wstring caption, text, button;
    HWND owner = nullptr;
    bool iconSet = false;
    // Counts the times the queued action ran, which lets a test tell a message shown once from one
    // not shown at all.
    int count = 0;
};

// The common fixture of the entry dialog tests. A test opens a book through the base class, queues
// a script that works the controls, runs the dialog until the script closes it, and then compares
// what the script captured and what Dump reads from the file.
class EntryDialogTest : public DialogsTest {
protected:
    // The script must be queued before Run, because Run comes back with the dialog's result only
    // after the dialog has closed. A script therefore has to end the dialog itself, by OK or
    // Cancel. Without an owner the host's window is used.
    INT_PTR RunEntry(CPhonebookEntryDlg& dialog, std::function<void(HWND)> script, HWND owner = nullptr) {
        Scripts::Get().Queue(&EntryDialog, std::move(script));
        return dialog.Run(owner ? owner : host.Window());
    }
    // The next dialog shown is the validation message: read it, then close it by its button.
    void ExpectValidation(ValidationSeen& seen) {
        // The action keeps a reference to seen, so the caller's object must live until the message
        // has been closed. Queue it before the step that raises the message.
        catcher->QueueAction([&seen](HWND window) {
            seen.caption = WindowTextOf(window);
            seen.text = TextOf(window, IDC_VALIDATION_TEXT);
            seen.button = TextOf(window, IDCANCEL);
            // Reads the owner while the window still exists; a test compares it with the entry
            // dialog's handle.
            seen.owner = GetWindow(window, GW_OWNER);
            seen.iconSet = SendDlgItemMessageW(window, IDC_VALIDATION_ICON, STM_GETICON, 0, 0) != 0;
            ++seen.count;
            // The click is posted rather than sent, so it is handled after this action has
            // returned and the message's own loop takes it from the queue. The fields above are
            // thus read before the window goes away.
            PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(window, IDCANCEL)));
        });
    }
    static std::wstring WindowTextOf(HWND window) {
        // Holds up to 255 characters and the terminator; longer captions are cut. The zero fill
        // makes a failed read come out as an empty string.
        wchar_t text[256] = {};
        GetWindowTextW(window, text, 256);
        return text;
    }
    static bool ReadOnlyField(HWND window, int id) {
        // Tests the edit control's own style bit, which is what makes the control refuse input,
        // not whether the window is enabled.
        return (GetWindowLongPtrW(GetDlgItem(window, id), GWL_STYLE) & ES_READONLY) != 0;
    }
    static std::vector<std::wstring> Fields(HWND window) {
        std::vector<std::wstring> fields;
        // The order here is name, fax, organization, phone, e-mail, mailbox. It differs from the
        // order in BookEntry, where the mailbox stands before the phone, so expected lists must
        // follow this one.
        for (int id : {IDC_ENTRY_NAME, IDC_ENTRY_FAX, IDC_ENTRY_ORGANIZATION, IDC_ENTRY_PHONE,
                       IDC_ENTRY_EMAIL, IDC_ENTRY_MAILBOX})
            fields.push_back(TextOf(window, id));
        return fields;
    }
    // Looks the text up at the time of the call instead of spelling it out, so the tests don't
    // depend on its wording.
    std::wstring Placeholder() const { return Text(TextId::RequiredFieldPlaceholder); }
};

// ---------------------------------------------------------------------------------------------
// Add mode

TEST_F(EntryDialogTest, AddModeStoresTheSixFieldsInEveryBookKind) {
    for (const char* kind : kBookKinds) {
        SCOPED_TRACE(kind);
        const std::wstring book = ShowBook(Name(kind).c_str(), kind, SmallListing());
        CPhonebookEntryDlg dialog(*model);
        dialog.SetAddMode(true);
        std::wstring caption;
        // Both flags start with the value the test does not want, so a script that never ran makes
        // the expectations fail.
        bool stepButtonsShown = true, checkBoxShown = true;
        const INT_PTR result = RunEntry(dialog, [&](HWND window) {
            caption = WindowTextOf(window);
            // One visible button is enough to set the flag; adding an entry has no neighbours to
            // step to, so both must be hidden.
            stepButtonsShown = Visible(window, IDC_ENTRY_PREVIOUS) || Visible(window, IDC_ENTRY_NEXT);
            checkBoxShown = Visible(window, IDC_ENTRY_DEFAULT_BOOK);
            SetText(window, IDC_ENTRY_NAME, L"Dora Dorn");
            // The plus sign, brackets and spaces belong to the fax characters and must reach the
            // file exactly as typed.
            SetText(window, IDC_ENTRY_FAX, L"+1 (555) 0100");
            SetText(window, IDC_ENTRY_ORGANIZATION, L"Delta Ltd");
            SetText(window, IDC_ENTRY_PHONE, L"555 0101");
            SetText(window, IDC_ENTRY_EMAIL, L"dora@example.com");
            SetText(window, IDC_ENTRY_MAILBOX, L"42");
            Click(window, IDOK);
        });
        EXPECT_EQ(result, IDOK);
        EXPECT_EQ(caption, Text(TextId::NewEntry));
        EXPECT_FALSE(stepButtonsShown);
        EXPECT_FALSE(checkBoxShown) << "only a shared book offers the copy to the default book";
        // The file is read back while the model still has the book open, so the entry must have
        // been written by the time OK returns.
        const BookDump dump = Dump(book);
        ASSERT_NE(dump.Entry("Dora Dorn"), nullptr);
        // BookEntry is filled as name, fax, organization, mailbox, phone, e-mail; "42" therefore
        // comes before the phone number although the script sets it last.
        EXPECT_EQ(*dump.Entry("Dora Dorn"), (BookEntry{"Dora Dorn", "+1 (555) 0100", "Delta Ltd", "42",
                                                       "555 0101", "dora@example.com"}));
        // The new entry is listed at once.
        EXPECT_GE(IndexOf(L"Dora Dorn"), 0);
        model->CloseBook();
    }
}

// Takes a snapshot of name, fax and the state of OK after each step and compares them once the
// dialog is closed. OK must be enabled in one of the seven snapshots alone, number 3, where both
// required fields hold real values.
TEST_F(EntryDialogTest, OkFollowsNameAndFaxAndThePlaceholderSurvivesFocusLoss) {
    ShowBook(L"book.kpb2", "kpb2", SmallListing());
    CPhonebookEntryDlg dialog(*model);
    dialog.SetAddMode(true);
    struct Seen {
        std::wstring name, fax;
        bool ok;
    };
    std::vector<Seen> seen;
    RunEntry(dialog, [&](HWND window) {
        // The numbers in the comments beside the calls are the indexes into seen. Adding or moving
        // a call shifts them, and the expectations below must be shifted with it.
        auto look = [&] {
            seen.push_back(
                {TextOf(window, IDC_ENTRY_NAME), TextOf(window, IDC_ENTRY_FAX), Enabled(window, IDOK)});
        };
        look();  // 0: at start
        Focus(window, IDC_ENTRY_FAX);
        Focus(window, IDC_ENTRY_ORGANIZATION);
        look();  // 1: both fields left while showing the placeholder
        Focus(window, IDC_ENTRY_NAME);
        // No clearing comes first on purpose: the placeholder has to vanish because entering the
        // field selected it, so the first character typed replaces it.
        Type(window, IDC_ENTRY_NAME, L"Dora");
        look();  // 2: a name, no fax number
        Focus(window, IDC_ENTRY_FAX);
        Type(window, IDC_ENTRY_FAX, L"555");
        look();  // 3: both
        // Three blanks are text to the control but no name to the dialog, so OK must go off again
        // although the fax field still holds "555".
        SetText(window, IDC_ENTRY_NAME, L"   ");
        look();  // 4: a blank name
        Focus(window, IDC_ENTRY_ORGANIZATION);
        look();  // 5: the blank name got the placeholder when the focus left
        SetText(window, IDC_ENTRY_NAME, L"Dora");
        // Both characters are allowed in a fax number, yet together they hold no number. No focus
        // change follows, so the field must show the placeholder again as soon as the text is set.
        SetText(window, IDC_ENTRY_FAX, L"()");
        look();  // 6: "()" is no fax number
        Click(window, IDCANCEL);
    });
    const std::wstring p = Placeholder();
    // Stops the test here if the script did not get through all its steps; the lines below index
    // seen up to 6.
    ASSERT_EQ(seen.size(), 7u);
    EXPECT_EQ(seen[0].name, p);
    EXPECT_EQ(seen[0].fax, p);
    EXPECT_FALSE(seen[0].ok);
    EXPECT_EQ(seen[1].name, p) << "the placeholder is neither stripped nor changed when the field is left";
    EXPECT_EQ(seen[1].fax, p);
    EXPECT_FALSE(seen[1].ok);
    EXPECT_EQ(seen[2].name, L"Dora") << "typing replaces the placeholder that entering the field selected";
    EXPECT_FALSE(seen[2].ok);
    EXPECT_EQ(seen[3].fax, L"555");
    EXPECT_TRUE(seen[3].ok);
    EXPECT_FALSE(seen[4].ok);
    EXPECT_EQ(seen[5].name, p);
    EXPECT_FALSE(seen[5].ok);
    EXPECT_EQ(seen[6].fax, p);
    EXPECT_FALSE(seen[6].ok);
    // Nothing in this walk may raise a message: incomplete fields turn OK off and are not reported
    // until the user confirms.
    EXPECT_EQ(catcher->Count(), 0u);
}

TEST_F(EntryDialogTest, FieldsRefuseCharactersOutsideTheirSetsAndKeepTheirLimits) {
    ShowBook(L"book.kpb2", "kpb2", SmallListing());
    CPhonebookEntryDlg dialog(*model);
    dialog.SetAddMode(true);
    // One row for each field: the characters sent to it and the text that must be left. The two
    // strings differ just by the refused characters, which the check of the answers further down
    // depends on.
    struct Typing {
        int id;
        std::wstring typed;
        std::wstring kept;
    };
    // The sets differ by field. The name loses brackets and the bar, so "A[b]|c" becomes "Abc";
    // the fax number loses "x" but keeps "#"; the organization and the e-mail address lose the
    // bar; the mailbox keeps digits, so "1x2" becomes "12".
    const std::vector<Typing> typing = {
        {IDC_ENTRY_NAME, L"A[b]|c", L"Abc"},       {IDC_ENTRY_FAX, L"+1 (2) x3#", L"+1 (2) 3#"},
        {IDC_ENTRY_ORGANIZATION, L"Or|g", L"Org"}, {IDC_ENTRY_PHONE, L"5|5a5", L"555"},
        {IDC_ENTRY_EMAIL, L"a|@b.c", L"a@b.c"},    {IDC_ENTRY_MAILBOX, L"1x2", L"12"},
    };
    std::vector<std::wstring> kept;
    std::vector<std::vector<LRESULT>> answers;
    std::vector<LRESULT> limits;
    std::wstring pastedPhone, longName, longMailbox;
    RunEntry(dialog, [&](HWND window) {
        for (const Typing& t : typing) {
            // Empties the field first, since the name and fax fields start with the placeholder,
            // which would otherwise mix with the typed text.
            SetText(window, t.id, L"");
            // Type hands back one answer for each character, in the order typed, so answers[i][c]
            // belongs to typing[i].typed[c].
            answers.push_back(Type(window, t.id, t.typed));
            kept.push_back(TextOf(window, t.id));
        }
        for (int id : {IDC_ENTRY_NAME, IDC_ENTRY_FAX, IDC_ENTRY_ORGANIZATION, IDC_ENTRY_PHONE,
                       IDC_ENTRY_EMAIL, IDC_ENTRY_MAILBOX})
            limits.push_back(SendDlgItemMessageW(window, id, EM_GETLIMITTEXT, 0, 0));
        SetText(window, IDC_ENTRY_PHONE, L"");
        // Pasting goes another way than typing, so it is tested apart: the bar and the "x" are
        // dropped and the rest is inserted, which turns "+49|(30) x77" into "+49(30) 77".
        Paste(window, IDC_ENTRY_PHONE, L"+49|(30) x77");
        pastedPhone = TextOf(window, IDC_ENTRY_PHONE);
        SetText(window, IDC_ENTRY_NAME, L"");
        // Forty characters against a limit of 31: the last nine must be ignored.
        Type(window, IDC_ENTRY_NAME, std::wstring(40, L'n'));
        longName = TextOf(window, IDC_ENTRY_NAME);
        SetText(window, IDC_ENTRY_MAILBOX, L"");
        // Four digits against a limit of three leave "150"; the fourth digit is dropped and the
        // number is not reset.
        Type(window, IDC_ENTRY_MAILBOX, L"1500");
        longMailbox = TextOf(window, IDC_ENTRY_MAILBOX);
        Click(window, IDCANCEL);
    });
    for (size_t i = 0; i < typing.size(); ++i) {
        EXPECT_EQ(kept[i], typing[i].kept) << i;
        // Every refused character is answered as handled (after the beep), so nothing is inserted.
        for (size_t c = 0; c < typing[i].typed.size(); ++c) {
            // A character counts as refused if it is nowhere in the kept text. This works because
            // no row has a character that is kept in one place and refused in another; a new row
            // must hold to that.
            const bool refused = typing[i].kept.find(typing[i].typed[c]) == std::wstring::npos;
            if (refused) {
                EXPECT_EQ(answers[i][c], 1) << i << " " << c;
            }
        }
    }
    // The limits in the order they were asked for: name 31, fax 46, organization 59, phone 46,
    // e-mail 59, mailbox 3.
    EXPECT_EQ(limits, (std::vector<LRESULT>{31, 46, 59, 46, 59, 3}));
    EXPECT_EQ(pastedPhone, L"+49(30) 77");
    EXPECT_EQ(longName, std::wstring(31, L'n'));
    EXPECT_EQ(longMailbox, L"150");
}

// The mailbox is corrected on two separate ways, when the focus leaves the field and when the
// entry is stored. The first half of the test drives the one, the second half the other.
TEST_F(EntryDialogTest, MailboxIsClampedWhenLeftByTabAndWhenStoredByEnter) {
    struct Case {
        std::wstring typed;
        std::wstring shown;
    };
    // Zero in any spelling becomes 1, a leading zero is dropped so that "05" shows as "5", 999 is
    // the largest value three digits allow, and an empty field stays empty because the mailbox is
    // optional.
    const std::vector<Case> cases = {
        {L"0", L"1"}, {L"000", L"1"}, {L"999", L"999"}, {L"05", L"5"}, {L"", L""}};
    ShowBook(L"book.kpb2", "kpb2", SmallListing());
    CPhonebookEntryDlg tabbed(*model);
    tabbed.SetAddMode(true);
    std::vector<std::wstring> shown;
    RunEntry(tabbed, [&](HWND window) {
        for (const Case& c : cases) {
            Focus(window, IDC_ENTRY_MAILBOX);
            SetText(window, IDC_ENTRY_MAILBOX, c.typed);
            // Moving the focus away is what triggers the correction, so the text has to be read
            // after this line.
            Focus(window, IDC_ENTRY_NAME);
            shown.push_back(TextOf(window, IDC_ENTRY_MAILBOX));
        }
        Click(window, IDCANCEL);
    });
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(shown[i], cases[i].shown) << i;

    // Enter presses OK with the focus still in the mailbox field: no focus-loss rule has run,
    // and refused characters that reached the fax field otherwise are still in it.
    for (const char* kind : kBookKinds) {
        SCOPED_TRACE(kind);
        // The "enter." prefix gives these books other file names than the "book.kpb2" of the first
        // half.
        const std::wstring book = ShowBook((L"enter." + Wide(kind)).c_str(), kind, SmallListing());
        CPhonebookEntryDlg entered(*model);
        entered.SetAddMode(true);
        const INT_PTR result = RunEntry(entered, [&](HWND window) {
            SetText(window, IDC_ENTRY_NAME, L"Dora");
            // SetText puts the whole string in without the typing filter, so "x" and the bar are
            // in the field when OK arrives. Storing has to filter again, which gives "5550".
            SetText(window, IDC_ENTRY_FAX, L"555x|0");
            Focus(window, IDC_ENTRY_MAILBOX);
            Type(window, IDC_ENTRY_MAILBOX, L"0");
            // The command goes straight to the dialog, so the focus stays in the mailbox field. A
            // click on the button could move it, and the focus-loss rule would then hide a missing
            // correction in the storing code.
            SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        });
        EXPECT_EQ(result, IDOK);
        const BookDump dump = Dump(book);
        // The entry is looked up by name before its fields are read; without it the pointer would
        // be null and the next lines would crash the test program.
        ASSERT_NE(dump.Entry("Dora"), nullptr);
        EXPECT_EQ(dump.Entry("Dora")->mailbox, "1");
        EXPECT_EQ(dump.Entry("Dora")->fax, "5550") << "the fax number holds only fax characters";
        EXPECT_GE(IndexOf(L"Dora"), 0) << "so the entry is listed";
        model->CloseBook();
    }
}

TEST_F(EntryDialogTest, MissingNameOrFaxNumberIsReportedAndAPlaceholderCountsAsMissing) {
    const std::wstring book = ShowBook(L"book.kpb2", "kpb2", SmallListing());
    // The table pairs each input with the message it must raise and the field that must have the
    // focus afterwards. Name and fax are bare pointers, so the strings behind them must outlive
    // the table.
    struct Case {
        const wchar_t* name;
        const wchar_t* fax;
        UINT message;
        int focused;
    };
    // The placeholder "..." is made of characters a fax number may hold.
    const std::wstring p = Placeholder();
    // Four ways of missing: a placeholder in either field, a name of blanks, and a fax text "x"
    // that has nothing left once the refused characters are taken out. In each case the other
    // field is valid, so the message shows which of them was judged.
    const std::vector<Case> cases = {{p.c_str(), L"555", TextId::NameMissingMessage, IDC_ENTRY_NAME},
                                     {L"Dora", p.c_str(), TextId::FaxNumberMissingMessage, IDC_ENTRY_FAX},
                                     {L"  ", L"555", TextId::NameMissingMessage, IDC_ENTRY_NAME},
                                     {L"Dora", L"x", TextId::FaxNumberMissingMessage, IDC_ENTRY_FAX}};
    for (const Case& c : cases) {
        CPhonebookEntryDlg dialog(*model);
        dialog.SetAddMode(true);
        ValidationSeen seen;
        int focusedId = 0;
        HWND window = nullptr;
        // Queued before the entry dialog opens. That dialog is driven by the queue in Scripts, and
        // this action waits for the message that OK will raise.
        ExpectValidation(seen);
        const INT_PTR result = RunEntry(dialog, [&](HWND w) {
            // Kept for the comparison after the dialog has closed; by then the handle serves as a
            // value only.
            window = w;
            SetText(w, IDC_ENTRY_NAME, c.name);
            SetText(w, IDC_ENTRY_FAX, c.fax);
            // Enter reaches the dialog as OK even while the OK button is disabled.
            SendMessageW(w, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            // SendMessageW returns after the message has been closed, so this is the focus the
            // user is left with.
            focusedId = GetDlgCtrlID(GetFocus());
            Click(w, IDCANCEL);
        });
        EXPECT_EQ(result, IDCANCEL);
        EXPECT_EQ(seen.count, 1);
        EXPECT_EQ(seen.caption, Text(TextId::MissingValueCaption));
        EXPECT_EQ(seen.text, Text(c.message));
        EXPECT_EQ(seen.button, Text(TextId::CloseButton));
        EXPECT_TRUE(seen.iconSet);
        EXPECT_EQ(seen.owner, window);
        EXPECT_EQ(focusedId, c.focused);
    }
    // SmallListing has three entries, and one look after the loop covers all four attempts, since
    // they shared the book.
    EXPECT_EQ(Dump(book).entries.size(), 3u) << "nothing was stored";
}

TEST_F(EntryDialogTest, InvalidEmailAddressIsAskedAboutOnceByABoxTheDialogOwns) {
    // The two answers lead to the same end by different ways: Yes stores the address as it is, No
    // empties the field and leaves the user in the dialog.
    for (const int answer : {IDYES, IDNO}) {
        SCOPED_TRACE(answer == IDYES ? "yes" : "no");
        const std::wstring book =
            ShowBook(answer == IDYES ? L"yes.kpb2" : L"no.kpb2", "kpb2", SmallListing());
        CPhonebookEntryDlg dialog(*model);
        dialog.SetAddMode(true);
        // The count of shown boxes would otherwise carry over from the first answer and break the
        // check for exactly one.
        catcher->Clear();
        catcher->QueueAnswer(answer);
        HWND window = nullptr;
        bool openAfterQuestion = false;
        std::wstring emailAfterQuestion;
        int focusedId = 0;
        const INT_PTR result = RunEntry(dialog, [&](HWND w) {
            window = w;
            SetText(w, IDC_ENTRY_NAME, L"Dora");
            SetText(w, IDC_ENTRY_FAX, L"555");
            SetText(w, IDC_ENTRY_EMAIL, L"dora.example.com");
            Click(w, IDOK);
            // Read right after the first OK. Both tests are needed to call the dialog open: the
            // handle must still be a window and a dialog object must still be attached to it. The
            // value is checked for No alone, as Yes ends the dialog here.
            openAfterQuestion = IsWindow(w) && DialogBase::FromWindow(w) != nullptr;
            emailAfterQuestion = TextOf(w, IDC_ENTRY_EMAIL);
            focusedId = GetDlgCtrlID(GetFocus());
            // After No the address is gone, so OK stores the entry without asking again.
            if (answer == IDNO) Click(w, IDOK);
        });
        EXPECT_EQ(result, IDOK);
        ASSERT_EQ(catcher->Count(), 1u) << "asked exactly once";
        const DialogCatcher::Shown& box = catcher->Last();
        EXPECT_EQ(box.owner, window) << "the dialog cannot be used while the question is open";
        EXPECT_EQ(box.caption, Text(TextId::EmailQuestionCaption));
        EXPECT_EQ(box.text,
                  std::wstring(FormatText<TextId::EmailQuestion>(CKString(L"dora.example.com")).GetString()));
        // Compares the button set, the icon and the reading order and ignores the other style
        // bits. MB_RTLREADING is in the mask but not in the expected value, so the flag must be
        // absent in a left-to-right language.
        EXPECT_EQ(box.boxStyle & (MB_TYPEMASK | MB_ICONMASK | MB_RTLREADING),
                  UINT(MB_YESNO | MB_ICONQUESTION));
        const BookDump dump = Dump(book);
        ASSERT_NE(dump.Entry("Dora"), nullptr);
        if (answer == IDYES) {
            EXPECT_EQ(dump.Entry("Dora")->email, "dora.example.com");
        } else {
            EXPECT_TRUE(openAfterQuestion) << "No keeps the dialog open";
            EXPECT_EQ(emailAfterQuestion, L"");
            EXPECT_EQ(focusedId, IDC_ENTRY_EMAIL);
            EXPECT_EQ(dump.Entry("Dora")->email, "");
        }
        model->CloseBook();
    }
}

// The dialog itself finds nothing wrong with this entry; the book turns it down because name and
// fax number are already there together. The dialog must then leave the user's input open for
// correction instead of closing.
TEST_F(EntryDialogTest, AnEntryThatExistsIsRefusedByTheBookAndTheDialogStaysOpen) {
    const std::wstring book = ShowBook(L"book.pb", "pb", SmallListing());
    CPhonebookEntryDlg dialog(*model);
    dialog.SetAddMode(true);
    bool openAfterRefusal = false;
    RunEntry(dialog, [&](HWND w) {
        SetText(w, IDC_ENTRY_NAME, L"Clara Weiss");
        SetText(w, IDC_ENTRY_FAX, L"3333");
        Click(w, IDOK);
        // Taken between the refusal and Cancel; after Cancel it would say nothing about the
        // refusal.
        openAfterRefusal = IsWindow(w) && DialogBase::FromWindow(w) != nullptr;
        Click(w, IDCANCEL);
    });
    EXPECT_TRUE(openAfterRefusal);
    ASSERT_EQ(catcher->Count(), 1u);
    EXPECT_TRUE(catcher->Last().messageDialog);
    // The three entries of SmallListing are still there and no second Clara was added.
    EXPECT_EQ(Dump(book).entries.size(), 3u);
}

// ---------------------------------------------------------------------------------------------
// Edit and view modes

TEST_F(EntryDialogTest, EditModeShowsTheSelectedEntryAndStoresTheChange) {
    for (const char* kind : kBookKinds) {
        SCOPED_TRACE(kind);
        const std::wstring book = ShowBook(Name(kind).c_str(), kind, WalkListing());
        // The dialog takes its entry from the model's selection, so the row has to be selected
        // before Run.
        SelectRow(L"Anna Schmidt");
        CPhonebookEntryDlg dialog(*model);
        dialog.SetReadOnly(model->DB().IsReadOnly());
        std::wstring caption;
        std::vector<std::wstring> shown;
        const INT_PTR result = RunEntry(dialog, [&](HWND w) {
            caption = WindowTextOf(w);
            shown = Fields(w);
            SetText(w, IDC_ENTRY_ORGANIZATION, L"Acme Corp");
            SetText(w, IDC_ENTRY_MAILBOX, L"8");
            Click(w, IDOK);
        });
        EXPECT_EQ(result, IDOK);
        EXPECT_EQ(caption, Text(TextId::EntryDialogTitle));
        // The list follows the order of Fields, with the mailbox at the end.
        EXPECT_EQ(shown, (std::vector<std::wstring>{L"Anna Schmidt", L"+49 30 1111", L"Acme", L"030 1",
                                                    L"anna@example.com", L"7"}));
        const BookDump dump = Dump(book);
        ASSERT_NE(dump.Entry("Anna Schmidt"), nullptr);
        EXPECT_EQ(dump.Entry("Anna Schmidt")->organization, "Acme Corp");
        EXPECT_EQ(dump.Entry("Anna Schmidt")->mailbox, "8");
        // Still four entries: the change replaced Anna's entry and did not add a second one beside
        // it.
        EXPECT_EQ(dump.entries.size(), 4u);
        ASSERT_NE(dump.Group("Friends"), nullptr);
        // Storing an entry must not disturb the groups it belongs to, so Anna stays a member, in
        // the same place.
        EXPECT_EQ(dump.Group("Friends")->members, (std::vector<std::string>{"Anna Schmidt", "Clara Weiss"}));
        model->CloseBook();
    }
}

// Starting at Clara, row 2, Next skips the group in row 3 and lands on row 4, the next Next wraps
// to row 0, Previous wraps back to 4, and the last Previous skips the group again and returns to
// row 2.
TEST_F(EntryDialogTest, PreviousAndNextWalkTheEntriesRoundTheListPastGroups) {
    ShowBook(L"book.kpb2", "kpb2", WalkListing());
    // Checks the row order first, since the indexes expected below mean nothing if the list sorts
    // otherwise.
    ASSERT_EQ(Names(), (std::vector<std::wstring>{L"Anna Schmidt", L"bernd Maier", L"Clara Weiss",
                                                  L"[Friends]", L"Gustav Gans"}));
    SelectRow(L"Clara Weiss");
    CPhonebookEntryDlg dialog(*model);
    std::vector<std::wstring> names;
    std::vector<int> selected;
    RunEntry(dialog, [&](HWND w) {
        auto look = [&] {
            names.push_back(TextOf(w, IDC_ENTRY_NAME));
            // Records the list's selection along with the field, because a step must move both;
            // the main list and the dialog would otherwise point at different entries.
            selected.push_back(model->SelectedIndex());
        };
        Click(w, IDC_ENTRY_NEXT);
        look();  // past the group
        Click(w, IDC_ENTRY_NEXT);
        look();  // round to the first
        Click(w, IDC_ENTRY_PREVIOUS);
        look();  // round to the last
        Click(w, IDC_ENTRY_PREVIOUS);
        look();  // past the group again
        Click(w, IDCANCEL);
    });
    EXPECT_EQ(names,
              (std::vector<std::wstring>{L"Gustav Gans", L"Anna Schmidt", L"Gustav Gans", L"Clara Weiss"}));
    EXPECT_EQ(selected, (std::vector<int>{4, 0, 4, 2}));
    EXPECT_EQ(catcher->Count(), 0u);
}

// The first Next has a valid change and must store it before moving on to Clara. The second finds
// the placeholder as Clara's name, must report it and must stay where it is.
TEST_F(EntryDialogTest, StepsSaveAChangedEntryFirstAndStopWhenItCannotBeSaved) {
    const std::wstring book = ShowBook(L"book.kpb2", "kpb2", WalkListing());
    SelectRow(L"bernd Maier");
    CPhonebookEntryDlg dialog(*model);
    ValidationSeen seen;
    std::wstring afterChange, afterPlaceholder;
    RunEntry(dialog, [&](HWND w) {
        // Changes an optional field, so the entry stays valid and the step can go ahead.
        SetText(w, IDC_ENTRY_PHONE, L"089 2");
        Click(w, IDC_ENTRY_NEXT);
        afterChange = TextOf(w, IDC_ENTRY_NAME);
        // The name field showing the placeholder (OK is disabled): nothing is saved, no step.
        SetText(w, IDC_ENTRY_NAME, Text(TextId::RequiredFieldPlaceholder));
        // Queued here and not at the start, because the first step must go through without any
        // message.
        ExpectValidation(seen);
        Click(w, IDC_ENTRY_NEXT);
        // Asks the model and not the name field, which shows the placeholder at this point and
        // could not tell whether a step took place.
        afterPlaceholder = model->GetItemName(model->SelectedIndex()).GetString();
        Click(w, IDCANCEL);
    });
    EXPECT_EQ(afterChange, L"Clara Weiss");
    EXPECT_EQ(afterPlaceholder, L"Clara Weiss");
    EXPECT_EQ(seen.text, Text(TextId::NameMissingMessage));
    const BookDump dump = Dump(book);
    ASSERT_NE(dump.Entry("bernd Maier"), nullptr);
    // The phone number is in the file although the dialog was ended by Cancel: the step had
    // already stored it, and Cancel does not take it back.
    EXPECT_EQ(dump.Entry("bernd Maier")->phone, "089 2");
    EXPECT_NE(dump.Entry("Clara Weiss"), nullptr) << "the entry was not renamed to the placeholder";
    EXPECT_EQ(dump.Entry("..."), nullptr);
}

TEST_F(EntryDialogTest, ViewModeChangesNothingAndOkOnlyCloses) {
    const std::wstring book = ShowBook(L"book.kpb2", "kpb2", WalkListing());
    SelectRow(L"Anna Schmidt");
    // A dump taken before the dialog opens, to be compared entry by entry afterwards.
    const BookDump before = Dump(book);
    CPhonebookEntryDlg dialog(*model);
    dialog.SetReadOnly(true);
    std::vector<bool> readOnly;
    std::vector<LRESULT> typed;
    std::wstring nameAfterTyping, nameAfterNext;
    const INT_PTR result = RunEntry(dialog, [&](HWND w) {
        for (int id : {IDC_ENTRY_NAME, IDC_ENTRY_FAX, IDC_ENTRY_ORGANIZATION, IDC_ENTRY_PHONE,
                       IDC_ENTRY_EMAIL, IDC_ENTRY_MAILBOX})
            readOnly.push_back(ReadOnlyField(w, id));
        Focus(w, IDC_ENTRY_NAME);
        Type(w, IDC_ENTRY_NAME, L"x");
        nameAfterTyping = TextOf(w, IDC_ENTRY_NAME);
        // Stepping is reading and so stays available in view mode.
        Click(w, IDC_ENTRY_NEXT);
        nameAfterNext = TextOf(w, IDC_ENTRY_NAME);
        Click(w, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(readOnly, std::vector<bool>(6, true));
    EXPECT_EQ(nameAfterTyping, L"Anna Schmidt");
    EXPECT_EQ(nameAfterNext, L"bernd Maier");
    // Neither the typed character, the step nor OK may have led to a write.
    EXPECT_EQ(Dump(book).entries, before.entries);
    EXPECT_EQ(catcher->Count(), 0u);
}

TEST_F(EntryDialogTest, HelpOpensTheTopicOfTheMode) {
    // Stands in for the system's shell: it permits the access and records each target instead of
    // opening it.
    struct Shell : HelpShell {
        bool CanUserAccessInternet() override { return true; }
        void Open(const CKString& target) override { targets.emplace_back(target.GetString()); }
        std::vector<std::wstring> targets;
    } shell;
    // The shell is a local object that is installed by address, so it must be taken out again
    // before the test returns.
    SetHelpShell(&shell);
    // The "%s" is where the topic goes; with "db_book_entry" the target is
    // C:\help\db_book_entry.htm.
    SetHelpTemplate(L"C:\\help\\%s.htm");
    ShowBook(L"book.kpb2", "kpb2", WalkListing());
    SelectRow(L"Anna Schmidt");
    // Add mode runs first, which fixes the order of the two expected targets.
    for (bool add : {true, false}) {
        CPhonebookEntryDlg dialog(*model);
        dialog.SetAddMode(add);
        RunEntry(dialog, [&](HWND w) {
            Click(w, IDC_HELP_BUTTON);
            Click(w, IDCANCEL);
        });
    }
    SetHelpTemplate(L"");
    SetHelpShell(nullptr);
    EXPECT_EQ(shell.targets, (std::vector<std::wstring>{L"C:\\help\\db_new_book_entry.htm",
                                                        L"C:\\help\\db_book_entry.htm"}));
}

TEST_F(EntryDialogTest, RightToLeftLanguageUsesTheMirroredTemplateAndReadingOrder) {
    ShowBook(L"book.kpb2", "kpb2", SmallListing());
    // The language has to be set before the dialog is created, as its template and caption depend
    // on it.
    ASSERT_TRUE(pbtest::UseLanguage(L"he-IL"));
    LONG_PTR exStyle = 0;
    std::wstring caption;
    // The start values differ from each other, so the widths cannot match unless the script
    // measured them.
    LONG labelWidth = 0, expectedWidth = -1;
    {
        CPhonebookEntryDlg dialog(*model);
        dialog.SetAddMode(true);
        // The question about the address "nope" gets No, which leaves the dialog open; the script
        // therefore needs the Cancel after OK.
        catcher->QueueAnswer(IDNO);
        RunEntry(dialog, [&](HWND w) {
            exStyle = GetWindowLongPtrW(w, GWL_EXSTYLE);
            caption = WindowTextOf(w);
            // The rectangle is in dialog units. MapDialogRect turns it into pixels for the
            // dialog's font, so the label can be compared without a fixed pixel width.
            RECT expected = {0, 0, 122, 8};
            MapDialogRect(w, &expected);
            RECT label = {};
            GetClientRect(GetDlgItem(w, IDC_ENTRY_NAME_LABEL), &label);
            labelWidth = label.right;
            expectedWidth = expected.right;
            SetText(w, IDC_ENTRY_NAME, L"Dora");
            SetText(w, IDC_ENTRY_FAX, L"555");
            SetText(w, IDC_ENTRY_EMAIL, L"nope");
            Click(w, IDOK);
            Click(w, IDCANCEL);
        });
    }
    // Must be read while Hebrew is still set; after the next line the same id gives the English
    // text.
    const std::wstring newEntryHebrew = Text(TextId::NewEntry);
    // English comes back before the remaining checks, so a failed one does not leave the following
    // tests in Hebrew.
    ASSERT_TRUE(pbtest::UseLanguage(L"en-US"));
    EXPECT_TRUE(exStyle & WS_EX_LAYOUTRTL);
    EXPECT_EQ(caption, newEntryHebrew);
    EXPECT_EQ(labelWidth, expectedWidth) << "the right-to-left name label is 122 units wide";
    ASSERT_EQ(catcher->Count(), 1u);
    EXPECT_TRUE(catcher->Last().boxStyle & MB_RTLREADING);
}

// In a right-to-left language the fax and phone numbers, the e-mail address and the mailbox
// still read left to right ("+39 10 2513268", not "39 10 2513268+"), at the right edge of their
// fields as the other fields' texts; the name keeps the dialog's reading order.
TEST_F(EntryDialogTest, InARightToLeftLanguageNumbersAndAddressesReadLeftToRightAtTheRightEdge) {
    ShowBook(L"book.kpb2", "kpb2", SmallListing());
    ASSERT_TRUE(pbtest::UseLanguage(L"he-IL"));
    // The first two members are the input; the others are filled in by the script and checked
    // after the dialog has closed.
    struct Field {
        int id;
        const wchar_t* text;
        bool mirrored = false;
        int firstX = 0, lastX = 0;  // on the screen, of the first and the last character
        RECT place = {};            // the field on the screen
    } fields[] = {
        {IDC_ENTRY_FAX, L"+39 10 2513268"},
        {IDC_ENTRY_PHONE, L"+1 (555) 0100"},
        {IDC_ENTRY_EMAIL, L"anna@example.com"},
        {IDC_ENTRY_MAILBOX, L"12"},
    };
    bool nameMirrored = false;
    {
        CPhonebookEntryDlg dialog(*model);
        dialog.SetAddMode(true);
        RunEntry(dialog, [&](HWND w) {
            ShowWindow(w, SW_SHOWNA);
            // The result of the mask is a number; stored in a bool, any set bit becomes true.
            nameMirrored = GetWindowLongPtrW(GetDlgItem(w, IDC_ENTRY_NAME), GWL_EXSTYLE) & WS_EX_LAYOUTRTL;
            for (Field& field : fields) {
                HWND edit = GetDlgItem(w, field.id);
                SetText(w, field.id, field.text);
                field.mirrored = GetWindowLongPtrW(edit, GWL_EXSTYLE) & WS_EX_LAYOUTRTL;
                const int length = static_cast<int>(wcslen(field.text));
                auto screenX = [&](int index) {
                    // Returns the character's position in client coordinates, x in the low word
                    // and y in the high word.
                    const LRESULT at = SendMessageW(edit, EM_POSFROMCHAR, index, 0);
                    // The words are cast to short to keep the sign, since a character scrolled out
                    // of the field has a negative position.
                    POINT point = {static_cast<short>(LOWORD(at)), static_cast<short>(HIWORD(at))};
                    // The client coordinates of a mirrored window run from right to left. Screen
                    // coordinates have one direction for all windows, so positions from different
                    // fields can be compared.
                    ClientToScreen(edit, &point);
                    return static_cast<int>(point.x);
                };
                field.firstX = screenX(0);
                // Uses the index of the last character, not the length; for an index past the text
                // the control has no position to give.
                field.lastX = screenX(length - 1);
                GetWindowRect(edit, &field.place);
            }
            ShowWindow(w, SW_HIDE);
            Click(w, IDCANCEL);
        });
    }
    ASSERT_TRUE(pbtest::UseLanguage(L"en-US"));
    EXPECT_TRUE(nameMirrored) << "the name reads as the language does";
    for (const Field& field : fields) {
        SCOPED_TRACE(field.id);
        EXPECT_FALSE(field.mirrored);
        EXPECT_LT(field.firstX, field.lastX) << "the first character is not at the left";
        // The last character must lie in the right half of the field, which even the two-digit
        // mailbox can meet only if the text is aligned to the right.
        EXPECT_GT(field.lastX, (field.place.left + field.place.right) / 2) << "the text is not at the right edge";
    }
}

// ---------------------------------------------------------------------------------------------
// Shared books: the copy to the user's default phone book

// The user's default phone book in the Wine prefix's profile folder, made for the test and
// removed afterwards.
class DefaultBook {
public:
    // Works out the path, makes the folder if needed and moves a book that is already there aside,
    // so a test starts without a default book.
    DefaultBook() {
        CKString path;
        // Without a path m_path stays empty. The destructor then does nothing, and the tests that
        // need the book stop on an empty Path.
        if (!DefaultBookPath(path, LoadLibraryW(L"userenv.dll"))) return;
        m_path = path.GetString();
        const std::wstring folder = m_path.substr(0, m_path.rfind(L'\\'));
        // Has to be asked before the folder is created, or the answer would be that it was there
        // already and it would never be removed.
        m_madeFolder = GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES;
        CreateDirectories(folder);
        m_existed = GetFileAttributesW(m_path.c_str()) != INVALID_FILE_ATTRIBUTES;
        // The book found there is renamed with ".kept" at the end, and the destructor renames it
        // back.
        if (m_existed) MoveFileW(m_path.c_str(), (m_path + L".kept").c_str());
    }
    ~DefaultBook() {
        if (m_path.empty()) return;
        // The test's book must be deleted first, because MoveFileW does not replace an existing
        // file and the kept book could not return.
        DeleteFileW(m_path.c_str());
        if (m_existed) MoveFileW((m_path + L".kept").c_str(), m_path.c_str());
        // Removes the folder only if the constructor found it missing. RemoveDirectoryW takes
        // empty folders only, so one with other files in it stays.
        if (m_madeFolder) RemoveDirectoryW(m_path.substr(0, m_path.rfind(L'\\')).c_str());
    }
    const std::wstring& Path() const { return m_path; }

private:
    std::wstring m_path;
    bool m_existed = false;
    bool m_madeFolder = false;
};

// Adds the main dialog to the fixture, since the entry dialog learns from the main dialog's open
// book whether it works on a shared one.
class SharedBookTest : public EntryDialogTest {
protected:
    // The main dialog on a shared book (a path that begins with two backslashes).
    CPhonebook& StartMainDialog(const std::wstring& localBook, bool readOnlyRequest = false) {
        mainDialog = std::make_unique<CPhoneBookDlg>();
        // With the prefix the path begins with two backslashes and counts as shared, yet it leads
        // to the same local file. Tests can therefore read the stored book by its plain path.
        mainDialog->SetBookPath((L"\\\\?\\" + localBook).c_str());
        mainDialog->SetReadOnlyRequest(readOnlyRequest);
        mainWindow = mainDialog->Create(host.Window());
        // A fatal ASSERT would need a function that returns void, so a failure is noted here and
        // the function goes on.
        EXPECT_NE(mainWindow, nullptr);
        pbtest::ListHost::Pump();
        // Kind 2 is a shared book and kind 1 a local one; the tests of the check box would prove
        // nothing on the wrong kind.
        EXPECT_EQ(mainDialog->BookKind(), 2);
        return *mainDialog->Model();
    }
    void TearDown() override {
        // The main dialog was created on the host's window, so it goes before the base class takes
        // down its own parts.
        mainDialog.reset();
        EntryDialogTest::TearDown();
    }
    static void SelectMainRow(CPhonebook& mainModel, const wchar_t* name) {
        ListViewUIControl* list = mainModel.MainList();
        for (int i = 0; i < list->ItemCount(); ++i)
            if (list->GetItemText(i, 0, 61) == CKString(name)) {
                mainModel.SelectItem(i);
                return;
            }
        // Reports the missing row but does not stop the test; the selection stays as it was.
        ADD_FAILURE() << "no row " << Utf8(name);
    }

    // The row viewed from the main dialog, copied to the default book by the check box and OK.
    INT_PTR ViewAndCopy(CPhonebook& shared, const wchar_t* row) {
        SelectMainRow(shared, row);
        CPhonebookEntryDlg dialog(shared);
        dialog.SetOpenBook(mainDialog->OpenBook());
        dialog.SetReadOnly(true);
        return RunEntry(dialog, [&](HWND w) {
            // CheckDlgButton sets the state without a click notification, so the copy depends on
            // the box being read when OK is handled.
            CheckDlgButton(w, IDC_ENTRY_DEFAULT_BOOK, BST_CHECKED);
            Click(w, IDOK);
        });
    }

    // Made anew for each test and declared before mainDialog. Members are destroyed in reverse
    // order, so the default book's file is removed after the dialog is gone.
    DefaultBook defaultBook;
    std::unique_ptr<CPhoneBookDlg> mainDialog;
    HWND mainWindow = nullptr;
};

TEST_F(SharedBookTest, TheCopyIsOfferedForSharedBooksOnly) {
    const std::wstring local = Book(L"local.kpb2", "kpb2", WalkListing());
    // A local book: the main dialog's kind 1.
    auto local1 = std::make_unique<CPhoneBookDlg>();
    local1->SetBookPath(local.c_str());
    ASSERT_NE(local1->Create(host.Window()), nullptr);
    ASSERT_EQ(local1->BookKind(), 1);
    SelectMainRow(*local1->Model(), L"Anna Schmidt");
    // Each flag starts opposite to what is expected of it, here and below, so a script that did
    // not run is noticed.
    bool shownLocal = true;
    {
        CPhonebookEntryDlg dialog(*local1->Model());
        dialog.SetOpenBook(local1->OpenBook());
        RunEntry(dialog, [&](HWND w) {
            shownLocal = Visible(w, IDC_ENTRY_DEFAULT_BOOK);
            Click(w, IDCANCEL);
        });
    }
    // Closes the first main dialog before the same file is opened again under its shared path.
    local1.reset();
    CPhonebook& shared = StartMainDialog(local);
    SelectMainRow(shared, L"Anna Schmidt");
    bool shownShared = false, checked = true;
    {
        CPhonebookEntryDlg dialog(shared);
        dialog.SetOpenBook(mainDialog->OpenBook());
        RunEntry(dialog, [&](HWND w) {
            shownShared = Visible(w, IDC_ENTRY_DEFAULT_BOOK);
            checked = IsDlgButtonChecked(w, IDC_ENTRY_DEFAULT_BOOK) == BST_CHECKED;
            Click(w, IDCANCEL);
        });
    }
    EXPECT_FALSE(shownLocal);
    EXPECT_TRUE(shownShared);
    EXPECT_FALSE(checked);
}

// Three rounds on one pair of books: a change that is stored and copied, a copy the default book
// refuses after the open book was saved, and a change the open book refuses so that no copy is
// tried. The later rounds build on what the earlier ones left in the files.
TEST_F(SharedBookTest, CheckedCopySavesTheOpenBookFirstAndAsksOnce) {
    ASSERT_FALSE(defaultBook.Path().empty()) << "no profile folder";
    // The default book already holds Anna (name and fax number): the engine refuses the copy.
    ASSERT_TRUE(
        pbtest::MakeBook(defaultBook.Path(), "pb",
                         pbtest::EntryLine("Anna Schmidt", "+49 30 1111") + pbtest::EntryLine("Zoe", "9")));
    const std::wstring local = Book(L"shared.kpb2", "kpb2", WalkListing());
    CPhonebook& shared = StartMainDialog(local);

    // bernd: changed, with an address the question accepts on Yes; copied to the default book.
    SelectMainRow(shared, L"bernd Maier");
    // One answer is queued for two writes. If the copy asked about the address again, the count
    // below would be 2.
    catcher->QueueAnswer(IDYES);
    {
        CPhonebookEntryDlg dialog(shared);
        dialog.SetOpenBook(mainDialog->OpenBook());
        dialog.SetReadOnly(shared.DB().IsReadOnly());
        const INT_PTR result = RunEntry(dialog, [&](HWND w) {
            SetText(w, IDC_ENTRY_ORGANIZATION, L"Beta AG");
            SetText(w, IDC_ENTRY_EMAIL, L"bernd-at-beta");
            CheckDlgButton(w, IDC_ENTRY_DEFAULT_BOOK, BST_CHECKED);
            Click(w, IDOK);
        });
        EXPECT_EQ(result, IDOK);
    }
    ASSERT_EQ(catcher->Count(), 1u) << "the e-mail question is asked once";
    EXPECT_EQ(catcher->Last().caption, Text(TextId::EmailQuestionCaption));
    BookDump open = Dump(local);
    ASSERT_NE(open.Entry("bernd Maier"), nullptr);
    EXPECT_EQ(open.Entry("bernd Maier")->organization, "Beta AG");
    BookDump copies = Dump(defaultBook.Path());
    ASSERT_NE(copies.Entry("bernd Maier"), nullptr);
    // The copy holds the values as changed in the dialog, the new organization and the unusual
    // address, not those the entry had when it was opened.
    EXPECT_EQ(*copies.Entry("bernd Maier"),
              (BookEntry{"bernd Maier", "+49 89 2222", "Beta AG", "", "", "bernd-at-beta"}));

    // Anna exists in the default book: the open book is saved all the same, the refusal is the
    // default book's message, and the dialog closes.
    catcher->Clear();
    SelectMainRow(shared, L"Anna Schmidt");
    {
        CPhonebookEntryDlg dialog(shared);
        dialog.SetOpenBook(mainDialog->OpenBook());
        const INT_PTR result = RunEntry(dialog, [&](HWND w) {
            SetText(w, IDC_ENTRY_PHONE, L"030 9");
            CheckDlgButton(w, IDC_ENTRY_DEFAULT_BOOK, BST_CHECKED);
            Click(w, IDOK);
        });
        EXPECT_EQ(result, IDOK);
    }
    ASSERT_EQ(catcher->Count(), 1u);
    EXPECT_TRUE(catcher->Last().messageDialog);
    // The caption is the one for an old book, which fits the "pb" default book and not the "kpb2"
    // book that is open; this shows which of the two refused.
    EXPECT_EQ(catcher->Last().caption, Text(TextId::EntryExistsCaptionOldBook));
    open = Dump(local);
    EXPECT_EQ(open.Entry("Anna Schmidt")->phone, "030 9");
    // Here bernd comes after Zoe because the dump puts capitals before small letters, unlike the
    // dialog's list, which places bernd between Anna and Clara.
    EXPECT_EQ(Dump(defaultBook.Path()).EntryNames(),
              (std::vector<std::string>{"Anna Schmidt", "Zoe", "bernd Maier"}));

    // Clara renamed to a name the open book has: refused there, so nothing reaches the default book.
    catcher->Clear();
    SelectMainRow(shared, L"Clara Weiss");
    {
        CPhonebookEntryDlg dialog(shared);
        dialog.SetOpenBook(mainDialog->OpenBook());
        bool openAfterRefusal = false;
        RunEntry(dialog, [&](HWND w) {
            SetText(w, IDC_ENTRY_NAME, L"Gustav Gans");
            // Both name and fax number are taken from Gustav's entry, which makes the renamed
            // Clara an exact double in the open book.
            SetText(w, IDC_ENTRY_FAX, L"4444");
            CheckDlgButton(w, IDC_ENTRY_DEFAULT_BOOK, BST_CHECKED);
            Click(w, IDOK);
            openAfterRefusal = IsWindow(w) && DialogBase::FromWindow(w) != nullptr;
            Click(w, IDCANCEL);
        });
        EXPECT_TRUE(openAfterRefusal);
    }
    // A second message would mean that the copy was attempted after the refusal.
    ASSERT_EQ(catcher->Count(), 1u) << "the open book's refusal";
    EXPECT_EQ(Dump(defaultBook.Path()).EntryNames(),
              (std::vector<std::string>{"Anna Schmidt", "Zoe", "bernd Maier"}));
}

TEST_F(SharedBookTest, AReadOnlySharedBookIsViewedAndCanStillBeCopied) {
    ASSERT_FALSE(defaultBook.Path().empty()) << "no profile folder";
    ASSERT_TRUE(pbtest::MakeBook(defaultBook.Path(), "pb", pbtest::EntryLine("Zoe", "9")));
    const std::wstring local = Book(L"shared.kpb2", "kpb2", WalkListing());
    const BookDump before = Dump(local);
    // The second argument asks for read-only access, so the local file itself needs no attribute.
    CPhonebook& shared = StartMainDialog(local, true);
    ASSERT_TRUE(shared.DB().IsReadOnly());
    EXPECT_EQ(ViewAndCopy(shared, L"Clara Weiss"), IDOK);
    // The copy goes to the other book; the viewed one must be left as it was.
    EXPECT_EQ(Dump(local).entries, before.entries);
    EXPECT_EQ(Dump(defaultBook.Path()).EntryNames(), (std::vector<std::string>{"Clara Weiss", "Zoe"}));
}

// The default book can only be read: the copy is not added to it in vain, and the user reads
// that it did not arrive, and why.
TEST_F(SharedBookTest, ACopyTheDefaultBookCannotTakeIsReported) {
    ASSERT_FALSE(defaultBook.Path().empty()) << "no profile folder";
    ASSERT_TRUE(pbtest::MakeBook(defaultBook.Path(), "pb", pbtest::EntryLine("Zoe", "9")));
    // The attribute makes the file unwritable whatever the program asks for, while it can still be
    // read for the comparison of bytes.
    SetFileAttributesW(defaultBook.Path().c_str(), FILE_ATTRIBUTE_READONLY);
    const std::string before = pbtest::FileBytes(defaultBook.Path());
    const std::wstring local = Book(L"shared.kpb2", "kpb2", WalkListing());
    CPhonebook& shared = StartMainDialog(local, true);
    // The result is IDOK even though the copy failed: the failure is reported, but it does not
    // keep the dialog open.
    EXPECT_EQ(ViewAndCopy(shared, L"Clara Weiss"), IDOK);
    ASSERT_EQ(catcher->Count(), 1u);
    EXPECT_EQ(catcher->Last().caption, Text(TextId::CopyToBookCaption));
    EXPECT_EQ(catcher->Last().text,
              std::wstring(
                  FormatText<TextId::CopyToBookIncomplete>(0u, 1u, defaultBook.Path().c_str()).GetString()) +
                  L"\n\n" + Text(TextId::BookFailureCannotOpen));
    EXPECT_TRUE(pbtest::FileBytes(defaultBook.Path()) == before);
    // DeleteFileW refuses a read-only file, so without this the destructor of DefaultBook could
    // not clear the test's book away.
    SetFileAttributesW(defaultBook.Path().c_str(), FILE_ATTRIBUTE_NORMAL);
}

// ---------------------------------------------------------------------------------------------
// Nothing the user did not change is written

// Entries as other programs and import leave them: values the entry dialog's typing filters
// would refuse (letters and "|" in a phone number, "|" in the organization and the address,
// brackets in an old book's name), control characters written by another program, a mailbox
// the dialog would clamp.
struct UntouchedCase {
    // Differs from row in the tab entry: here it is a backslash and a "t" for the tool to expand,
    // while row holds the real tab that the list and the name field show.
    const char* name;  // kpbtool's listing form ("\t" and "\n" stand for a tab and a line break)
    const wchar_t* row;
    const char *fax, *organization, *mailbox, *phone, *email;
};
const UntouchedCase kUntouched[] = {
    {"Anna Ext", L"Anna Ext", "+1 555 0100", "Acme|Labs", "", "+1 555 0101 ext. 23 (mobile)",
     "anna|x@example"},
    {"[Old] Name", L"[Old] Name", "3333", "", "", "", ""},
    {"Tab\\tName", L"Tab\tName", "4444", "Line\\none", "", "", ""},
    {"Zero Box", L"Zero Box", "5555", "", "0", "", ""},
};

std::string UntouchedListing() {
    std::string listing;
    // The texts are passed on unchanged, as the table already has them in listing form.
    for (const UntouchedCase& c : kUntouched)
        listing += pbtest::EntryLine(c.name, c.fax, c.organization, c.mailbox, c.phone, c.email);
    return listing;
}

TEST_F(EntryDialogTest, OpeningAndConfirmingAnyEntryChangesNoByteOfTheBook) {
    for (const char* kind : kBookKinds) {
        SCOPED_TRACE(kind);
        const std::wstring book = ShowBook(Name(kind).c_str(), kind, UntouchedListing());
        // Taken after the book has been opened, so the comparison covers just what the dialog
        // does.
        const std::string before = pbtest::FileBytes(book);
        ASSERT_FALSE(before.empty());
        for (const UntouchedCase& c : kUntouched) {
            SCOPED_TRACE(c.name);
            SelectRow(c.row);
            // OK at once, and OK after the focus went through every field.
            for (bool tabThrough : {false, true}) {
                // A new dialog for each pass, so nothing remembered from the first OK can
                // influence the second.
                CPhonebookEntryDlg dialog(*model);
                dialog.SetReadOnly(model->DB().IsReadOnly());
                std::wstring shownName;
                const INT_PTR result = RunEntry(dialog, [&](HWND w) {
                    shownName = TextOf(w, IDC_ENTRY_NAME);
                    // The name is listed at both ends, so each field is entered and also left, and
                    // every focus-loss rule gets its chance to alter a value.
                    if (tabThrough)
                        for (int id : {IDC_ENTRY_NAME, IDC_ENTRY_FAX, IDC_ENTRY_ORGANIZATION, IDC_ENTRY_PHONE,
                                       IDC_ENTRY_EMAIL, IDC_ENTRY_MAILBOX, IDC_ENTRY_NAME})
                            Focus(w, id);
                    Click(w, IDOK);
                });
                EXPECT_EQ(result, IDOK);
                // The name must be shown as the book holds it, with brackets or a real tab and
                // without the typing filter applied.
                EXPECT_EQ(shownName, c.row);
            }
        }
        // Previous and next over every entry, then OK.
        SelectRow(kUntouched[0].row);
        CPhonebookEntryDlg walk(*model);
        RunEntry(walk, [&](HWND w) {
            // Eight steps that alternate between Next and Previous, so the walk ends on the entry
            // it started from.
            for (size_t i = 0; i < 2 * std::size(kUntouched); ++i)
                Click(w, i % 2 ? IDC_ENTRY_PREVIOUS : IDC_ENTRY_NEXT);
            // Four more steps forward go once round the four entries and back to the first.
            for (size_t i = 0; i < std::size(kUntouched); ++i) Click(w, IDC_ENTRY_NEXT);
            Click(w, IDOK);
        });
        EXPECT_EQ(catcher->Count(), 0u) << "nothing was validated, nothing was asked";
        // Compares whole files, so even a rewrite with equal entries is noticed if it alters one
        // byte.
        EXPECT_TRUE(pbtest::FileBytes(book) == before) << "the book was written";
        model->CloseBook();
    }
}

TEST_F(EntryDialogTest, AChangedFieldIsStoredAloneAndTheOthersKeepWhatTheyHeld) {
    for (const char* kind : kBookKinds) {
        SCOPED_TRACE(kind);
        const std::wstring book = ShowBook(Name(kind).c_str(), kind, UntouchedListing());
        SelectRow(L"Anna Ext");
        CPhonebookEntryDlg dialog(*model);
        const INT_PTR result = RunEntry(dialog, [&](HWND w) {
            Focus(w, IDC_ENTRY_ORGANIZATION);
            // SetText goes past the typing filter. The tab must be stored as a blank, which gives
            // "Acme Corp".
            SetText(w, IDC_ENTRY_ORGANIZATION, L"Acme\tCorp");  // pasted by another program
            Focus(w, IDC_ENTRY_PHONE);
            Click(w, IDOK);
        });
        EXPECT_EQ(result, IDOK);
        const BookDump dump = Dump(book);
        ASSERT_NE(dump.Entry("Anna Ext"), nullptr);
        // The phone number still has its letters and the address its bar, although the filters
        // would refuse both: unchanged fields are stored as the book held them and not as the
        // dialog would clean them.
        EXPECT_EQ(*dump.Entry("Anna Ext"), (BookEntry{"Anna Ext", "+1 555 0100", "Acme Corp", "",
                                                      "+1 555 0101 ext. 23 (mobile)", "anna|x@example"}));
        model->CloseBook();
    }
}

TEST_F(EntryDialogTest, AnOldBookRefusesCharactersItCannotStoreAndStaysUnwritten) {
    const std::wstring book = ShowBook(L"narrow.pb", "pb", UntouchedListing());
    const std::string before = pbtest::FileBytes(book);
    SelectRow(L"Zero Box");
    CPhonebookEntryDlg dialog(*model);
    bool stillOpen = false;
    std::wstring focused;
    RunEntry(dialog, [&](HWND w) {
        Focus(w, IDC_ENTRY_ORGANIZATION);
        // Two characters the typing filter lets through but the old format cannot hold, so the
        // refusal has to come when the entry is stored.
        Type(w, IDC_ENTRY_ORGANIZATION, L"\u4e2d\u6587");
        Click(w, IDOK);
        stillOpen = IsWindow(w) && DialogBase::FromWindow(w) != nullptr;
        // Compares window handles while the dialog is still open; the focus must go to the field
        // with the offending text.
        focused = GetFocus() == GetDlgItem(w, IDC_ENTRY_ORGANIZATION) ? L"organization" : L"elsewhere";
        Click(w, IDCANCEL);
    });
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(focused, L"organization");
    ASSERT_EQ(catcher->Count(), 1u);
    EXPECT_EQ(catcher->Last().caption, Text(TextId::OldBookCannotHoldCharactersCaption));
    EXPECT_EQ(catcher->Last().text, Text(TextId::OldBookCannotHoldCharacters));
    EXPECT_TRUE(pbtest::FileBytes(book) == before);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// One field changed is one field stored

// Entries holding in every field what the entry dialog cannot show as it would store it: longer
// than the field's limit, a mailbox of "0" (the dialog makes it 1, the oldest kind stores it as
// empty), characters the field's filter refuses, line breaks and tabs.
const BookEntry kOddEntries[] = {
    {"Zed [x]", "+1 555 0100", "Acme|Labs\nTwo", "1234",
     "+1 555 0101 ext. 23 (mobile, weekdays, not on Sundays)", "anna|x@example"},
    {"Tab\tName", "+49 (0) 30 1234 5678 9012 3456 7890 1234 5678", "", "0", "", ""},
    {"Box x9", "3333", "O", "x9", "ext. 5", "no-at-sign"},
};

// kpbtool's listing form: a tab and a line break are written "\t" and "\n".
std::string Listed(const std::string& text) {
    std::string listed;
    // A tab becomes the two characters "\" and "t", a line break "\" and "n", and anything else is
    // copied. A backslash in the text is not doubled, so the entries must not contain one.
    for (char c : text) listed += c == '\t' ? "\\t" : c == '\n' ? "\\n" : std::string(1, c);
    return listed;
}

std::string OddListing() {
    std::string listing;
    // Fax and mailbox go in without Listed, since none of the entries has a tab or line break in
    // them; one that did would need the call there too.
    for (const BookEntry& e : kOddEntries)
        listing += pbtest::EntryLine(Listed(e.name), e.fax, Listed(e.organization), e.mailbox, Listed(e.phone),
                                     Listed(e.email));
    return listing;
}

// One field of the dialog, what a user types into it, and where the dump keeps it.
struct FieldChange {
    int editId;
    const wchar_t* typed;
    // A pointer to the member of BookEntry, which lets the test replace one field of the expected
    // entry without a case for each.
    std::string BookEntry::*stored;
};
// The table serves both as the list of changes to try and as the route the focus takes through the
// dialog.
const FieldChange kFieldChanges[] = {
    {IDC_ENTRY_NAME, L"Renamed", &BookEntry::name},
    {IDC_ENTRY_FAX, L"+1 999", &BookEntry::fax},
    {IDC_ENTRY_ORGANIZATION, L"New Org", &BookEntry::organization},
    {IDC_ENTRY_PHONE, L"555 1", &BookEntry::phone},
    {IDC_ENTRY_EMAIL, L"new@example.com", &BookEntry::email},
    {IDC_ENTRY_MAILBOX, L"42", &BookEntry::mailbox},
};

// Crosses three kinds, six fields and three entries, 54 runs of the dialog, each of which may
// alter one field of one entry.
TEST_F(EntryDialogTest, OneFieldTypedIsTheOnlyFieldStoredWhateverTheOthersHold) {
    for (const char* kind : kBookKinds) {
        for (const FieldChange& change : kFieldChanges) {
            SCOPED_TRACE(std::string(kind) + ", typed into " + Utf8(change.typed));
            // The book is made anew for each field, so a change to one field cannot show up in the
            // expectations for the next.
            const std::wstring book = ShowBook(Name(kind).c_str(), kind, OddListing());
            // Must be a reference: the index is the distance of odd from the start of kOddEntries,
            // and a copy would lie elsewhere. The names become Renamed0, Renamed1 and Renamed2.
            for (const BookEntry& odd : kOddEntries) {
                SCOPED_TRACE(Listed(odd.name));
                // Names stay apart, or the book refuses the second rename.
                const std::wstring typed = change.editId == IDC_ENTRY_NAME
                                               ? change.typed + std::to_wstring(&odd - kOddEntries)
                                               : std::wstring(change.typed);
                SelectRow(Wide(odd.name));
                CPhonebookEntryDlg dialog(*model);
                const INT_PTR result = RunEntry(dialog, [&](HWND w) {
                    // Every field is passed through on the way, as Tab passes through them.
                    for (const FieldChange& field : kFieldChanges) Focus(w, field.editId);
                    Focus(w, change.editId);
                    // Selects the whole text so that typing replaces it, even where the old value
                    // is longer than the field's limit.
                    SendDlgItemMessageW(w, change.editId, EM_SETSEL, 0, -1);
                    Type(w, change.editId, typed);
                    // Takes the focus out of the changed field, so its focus-loss rule runs on the
                    // new value before OK. For the name field itself the focus stays put.
                    Focus(w, IDC_ENTRY_NAME);
                    Click(w, IDOK);
                });
                EXPECT_EQ(result, IDOK);
                BookEntry expected = odd;
                // The stored text is compared in UTF-8; the other five members keep the odd values
                // from the table.
                expected.*change.stored = Utf8(typed);
                const BookDump dump = Dump(book);
                // Looks for the expected name, not the old one, because the name itself may be the
                // field that changed.
                ASSERT_NE(dump.Entry(expected.name), nullptr);
                EXPECT_EQ(*dump.Entry(expected.name), expected);
            }
            // The odd entries include "no-at-sign" as an address. No question may come up about
            // it, since a value the user left alone is not checked.
            EXPECT_EQ(catcher->Count(), 0u) << "nothing was validated, nothing was asked";
            model->CloseBook();
        }
    }
}
