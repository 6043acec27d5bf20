// The group dialog and the add-members dialog it opens, driven through their controls on books
// of every kind made by kpbtool; what they write is read back from the book file.
#include <memory>

#include "CPhonebookEntryDlg.h"
#include "CPhonebookGroupDlg.h"
#include "DialogsTestSupport.h"
#include "HelpLauncher.h"
#include "resources/resource.h"

using namespace dlgtest;

namespace {

// The file formats that most tests loop over, since a rule that holds in one format can break in
// another. Each loop pass builds its own book and ends with CloseBook, so nothing from one kind is
// still open when the next is made. SCOPED_TRACE names the kind in a failure message.
const char* const kBookKinds[] = {"kpb2", "kpb", "pb"};

// Rows: Anna, bernd, Clara, [Friends], Gustav, [Work]. Friends holds Anna, Clara and Odd One,
// whose fax number holds a character the list does not show ("x"), so Odd One is never listed.
std::string GroupListing() {
    // A G line is tab-separated: the group's name, then a name and a fax number for each member.
    // These pairs repeat the name and fax of entry lines above, so a change to an entry here must
    // be made in the group line too. Odd One stands before Gustav, which shows that the rows come
    // sorted by name and not in the order of the listing.
    return pbtest::EntryLine("Anna Schmidt", "+49 30 1111", "Acme") +
           pbtest::EntryLine("bernd Maier", "+49 89 2222") + pbtest::EntryLine("Clara Weiss", "3333") +
           pbtest::EntryLine("Odd One", "55x5") + pbtest::EntryLine("Gustav Gans", "4444") +
           "G\tFriends\tAnna Schmidt\t+49 30 1111\tClara Weiss\t3333\tOdd One\t55x5\n" +
           "G\tWork\tbernd Maier\t+49 89 2222\n";
}

// Gives the member names in the order of the dump, and the callers compare whole vectors, so order
// counts as well as content. A missing group is recorded as a failure and gives an empty list,
// which lets the test run on instead of reading through a null pointer.
std::vector<std::string> Members(const BookDump& dump, const std::string& group) {
    const BookGroup* found = dump.Group(group);
    if (!found) {
        ADD_FAILURE() << "no group " << group;
        return {};
    }
    return found->members;
}

// A test shows a book, prepares a group dialog for a row, runs it with a script that works its
// controls, and then calls AfterRun before it reads the book again. Scripts only store what they
// see in locals of the test; most checks come after the run, when the dialog has closed.
class GroupDialogTest : public DialogsTest {
protected:
    // The kind is also the file extension, for example groups.kpb2, so each kind gets a file of
    // its own in a test that loops over them.
    std::wstring ShowGroupBook(const char* kind) {
        return ShowBook((L"groups." + Wide(kind)).c_str(), kind, GroupListing());
    }
    // Prepares the dialog as the main dialog does, for a new group or the group row of that name.
    std::unique_ptr<CPhonebookGroupDlg> Prepared(const wchar_t* groupRow) {
        // A new group has the id 0. For an existing one the row is selected first, and its item
        // data supplies the record id, cut to 16 bits.
        uint16_t id = 0;
        if (groupRow) {
            SelectRow(groupRow);
            id = static_cast<uint16_t>(mainList.GetItemData(IndexOf(groupRow)));
        }
        auto dialog = std::make_unique<CPhonebookGroupDlg>(id);
        // This is an EXPECT because a function that returns a value cannot use ASSERT. A refused
        // Prepare is therefore recorded and the dialog is still returned.
        EXPECT_TRUE(dialog->Prepare(*model, groupRow == nullptr));
        return dialog;
    }
    // The script has to be queued before Run, because Run comes back only when the dialog has
    // closed, with the id of the button that closed it. Each script must therefore end with a
    // click that closes the dialog. Capturing locals by reference works because they outlive the
    // run.
    INT_PTR RunGroup(CPhonebookGroupDlg& dialog, std::function<void(HWND)> script) {
        Scripts::Get().Queue(&GroupDialog, std::move(script));
        return dialog.Run(host.Window());
    }
    // What the main dialog does after the run.
    void AfterRun(std::unique_ptr<CPhonebookGroupDlg>& dialog) {
        // The main list is attached and reloaded while the dialog object still exists, and the
        // object goes last. The pointer is empty afterwards, so a test can put the next prepared
        // dialog into the same variable.
        model->AttachMainList(&mainList);
        model->Reload(true);
        dialog.reset();
    }
    // Queue this before the click on the group dialog's Add button. That click returns only after
    // the add-members dialog has closed, so the lines behind it already see its outcome.
    static void QueueAddMembers(std::function<void(HWND)> script) {
        Scripts::Get().Queue(&AddMembersDialog, std::move(script));
    }
    // The same order holds for the entry dialog: queue first, then double-click the row that opens
    // it.
    static void QueueEntry(std::function<void(HWND)> script) {
        Scripts::Get().Queue(&EntryDialog, std::move(script));
    }
    static std::wstring Caption(HWND window) {
        wchar_t text[256] = {};
        GetWindowTextW(window, text, 256);
        return text;
    }
    // Compares the whole shown text, so a group must be asked for with its brackets. The row is
    // looked up at the moment of use because adding, removing and searching move rows. A name that
    // is not listed records a failure and gives -1.
    static int RowOf(HWND list, const std::wstring& name) {
        const std::vector<std::wstring> names = ListNames(list);
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) return static_cast<int>(i);
        ADD_FAILURE() << "no row " << Utf8(name);
        return -1;
    }
    static HWND MembersOf(HWND group) { return GetDlgItem(group, IDC_GROUP_MEMBERS); }
};

// ---------------------------------------------------------------------------------------------
// Group dialog

TEST_F(GroupDialogTest, NewGroupTakesTheSelectedEntriesInTheirOrderButNoGroups) {
    for (const char* kind : kBookKinds) {
        SCOPED_TRACE(kind);
        const std::wstring book = ShowGroupBook(kind);
        // The names are given out of list order and with a group among them. The dialog must list
        // Anna, Clara, Gustav: the order of the main list, with [Friends] left out.
        Select({L"Gustav Gans", L"[Friends]", L"Anna Schmidt", L"Clara Weiss"});
        auto dialog = Prepared(nullptr);
        std::wstring caption, nameAtStart, nameAfterTyping, longName;
        // Each flag starts with the opposite of the value expected later, so a script that never
        // ran fails the test instead of passing it unnoticed. The other tests do the same.
        bool okAtStart = true, okNamed = false;
        std::vector<std::wstring> members;
        std::vector<LPARAM> memberIds;
        const INT_PTR result = RunGroup(*dialog, [&](HWND w) {
            caption = Caption(w);
            nameAtStart = TextOf(w, IDC_GROUP_NAME);
            okAtStart = Enabled(w, IDOK);
            members = ListNames(MembersOf(w));
            memberIds = ListIds(MembersOf(w));
            Focus(w, IDC_GROUP_NAME);
            // Thirty characters are typed and 29 arrive, which is the limit for typing. An edit
            // control's limit does not cut text set by the program, so a longer stored name can
            // still be shown whole.
            Type(w, IDC_GROUP_NAME, std::wstring(30, L'g'));
            longName = TextOf(w, IDC_GROUP_NAME);
            SetText(w, IDC_GROUP_NAME, L"");
            // The brackets and the bar are dropped while typing, so "[Te|am]" becomes "Team". The
            // list itself puts brackets around group names.
            Type(w, IDC_GROUP_NAME, L"[Te|am]");
            nameAfterTyping = TextOf(w, IDC_GROUP_NAME);
            okNamed = Enabled(w, IDOK);
            Click(w, IDOK);
        });
        EXPECT_EQ(result, IDOK);
        EXPECT_EQ(caption, Text(TextId::NewGroup));
        EXPECT_EQ(nameAtStart, Text(TextId::RequiredFieldPlaceholder));
        // At the start the name field holds only the placeholder, which does not count as a name,
        // so OK is disabled until something real is typed.
        EXPECT_FALSE(okAtStart);
        EXPECT_EQ(members, (std::vector<std::wstring>{L"Anna Schmidt", L"Clara Weiss", L"Gustav Gans"}));
        EXPECT_EQ(memberIds.size(), 3u);
        EXPECT_EQ(longName, std::wstring(29, L'g'));
        EXPECT_EQ(nameAfterTyping, L"Team");
        EXPECT_TRUE(okNamed);
        AfterRun(dialog);
        const BookDump dump = Dump(book);
        EXPECT_EQ(Members(dump, "Team"),
                  (std::vector<std::string>{"Anna Schmidt", "Clara Weiss", "Gustav Gans"}));
        // Friends was among the selected rows, but making Team from the selection must leave its
        // members alone.
        EXPECT_EQ(Members(dump, "Friends"),
                  (std::vector<std::string>{"Anna Schmidt", "Clara Weiss", "Odd One"}));
        EXPECT_GE(IndexOf(L"[Team]"), 0);
        EXPECT_EQ(catcher->Count(), 0u);
        model->CloseBook();
    }
}

TEST_F(GroupDialogTest, RemovedMembersGoOnlyOnOkAndUnlistedMembersStay) {
    for (const char* kind : kBookKinds) {
        SCOPED_TRACE(kind);
        const std::wstring book = ShowGroupBook(kind);
        const BookDump before = Dump(book);

        // Remove Anna, then Cancel: nothing changes.
        auto dialog = Prepared(L"[Friends]");
        std::wstring caption, name;
        bool okAtStart = false;
        std::vector<std::wstring> listed, afterRemove;
        EXPECT_EQ(RunGroup(*dialog,
                           [&](HWND w) {
                               caption = Caption(w);
                               name = TextOf(w, IDC_GROUP_NAME);
                               okAtStart = Enabled(w, IDOK);
                               listed = ListNames(MembersOf(w));
                               // Removing takes the row out of the dialog's list only. The book is
                               // written on OK, so the Cancel below must leave the stored groups
                               // equal to the first dump.
                               SelectRows(MembersOf(w), {RowOf(MembersOf(w), L"Anna Schmidt")});
                               Click(w, IDC_GROUP_REMOVE);
                               afterRemove = ListNames(MembersOf(w));
                               Click(w, IDCANCEL);
                           }),
                  IDCANCEL);
        AfterRun(dialog);
        EXPECT_EQ(caption, Text(TextId::GroupDialogTitle));
        EXPECT_EQ(name, L"Friends");
        EXPECT_TRUE(okAtStart);
        EXPECT_EQ(listed, (std::vector<std::wstring>{L"Anna Schmidt", L"Clara Weiss"}));
        EXPECT_EQ(afterRemove, (std::vector<std::wstring>{L"Clara Weiss"}));
        EXPECT_EQ(Dump(book).groups, before.groups);

        // Remove Anna, then OK: exactly Anna goes; Odd One, never listed, stays.
        dialog = Prepared(L"[Friends]");
        EXPECT_EQ(RunGroup(*dialog,
                           [&](HWND w) {
                               SelectRows(MembersOf(w), {RowOf(MembersOf(w), L"Anna Schmidt")});
                               Click(w, IDC_GROUP_REMOVE);
                               Click(w, IDOK);
                           }),
                  IDOK);
        AfterRun(dialog);
        const BookDump after = Dump(book);
        // Odd One shows why OK has to apply the removals alone: writing the listed rows back as
        // the full member list would leave just Clara and lose the member that the user never saw.
        EXPECT_EQ(Members(after, "Friends"), (std::vector<std::string>{"Clara Weiss", "Odd One"}));
        EXPECT_EQ(Members(after, "Work"), (std::vector<std::string>{"bernd Maier"}));
        EXPECT_EQ(after.entries, before.entries);
        EXPECT_EQ(catcher->Count(), 0u);
        model->CloseBook();
    }
}

TEST_F(GroupDialogTest, OkWritesTheMemberChangesInOneWriteAndNothingWhenNothingChanged) {
    for (const char* kind : kBookKinds) {
        SCOPED_TRACE(kind);
        const std::wstring book = ShowGroupBook(kind);
        // The count is taken after the book is shown, and the later checks are relative to it: +0
        // for an untouched group, +1 for two removals, +2 for a new group with its members, +3 for
        // a rename together with a removal.
        const uint64_t writes = pbtest::BookWrites(book);

        auto dialog = Prepared(L"[Friends]");
        EXPECT_EQ(RunGroup(*dialog, [&](HWND w) { Click(w, IDOK); }), IDOK);
        AfterRun(dialog);
        EXPECT_EQ(pbtest::BookWrites(book), writes);

        dialog = Prepared(L"[Friends]");
        EXPECT_EQ(RunGroup(*dialog,
                           [&](HWND w) {
                               // Rows 0 and 1 are Anna and Clara, the only listed members. Two
                               // removals must still make one write, and the unlisted Odd One is
                               // all that remains.
                               SelectRows(MembersOf(w), {0, 1});
                               Click(w, IDC_GROUP_REMOVE);
                               Click(w, IDOK);
                           }),
                  IDOK);
        AfterRun(dialog);
        EXPECT_EQ(Members(Dump(book), "Friends"), (std::vector<std::string>{"Odd One"}));
        EXPECT_EQ(pbtest::BookWrites(book), writes + 1);

        // A new group with its members, and a new name with a member change: one write each.
        Select({L"Gustav Gans", L"Anna Schmidt"});
        dialog = Prepared(nullptr);
        EXPECT_EQ(RunGroup(*dialog,
                           [&](HWND w) {
                               Focus(w, IDC_GROUP_NAME);
                               Type(w, IDC_GROUP_NAME, L"Team");
                               Click(w, IDOK);
                           }),
                  IDOK);
        AfterRun(dialog);
        EXPECT_EQ(Members(Dump(book), "Team"), (std::vector<std::string>{"Anna Schmidt", "Gustav Gans"}));
        EXPECT_EQ(pbtest::BookWrites(book), writes + 2);

        dialog = Prepared(L"[Team]");
        EXPECT_EQ(RunGroup(*dialog,
                           [&](HWND w) {
                               // The name and the members change in the same run. Row 0 is Anna,
                               // so Crew keeps only Gustav, and both changes together may add just
                               // one write.
                               SetText(w, IDC_GROUP_NAME, L"Crew");
                               SelectRows(MembersOf(w), {0});
                               Click(w, IDC_GROUP_REMOVE);
                               Click(w, IDOK);
                           }),
                  IDOK);
        AfterRun(dialog);
        EXPECT_EQ(Members(Dump(book), "Crew"), (std::vector<std::string>{"Gustav Gans"}));
        EXPECT_EQ(pbtest::BookWrites(book), writes + 3);
        EXPECT_EQ(catcher->Count(), 0u);
        model->CloseBook();
    }
}

TEST_F(GroupDialogTest, RenameWritesTheNameAndATakenNameKeepsTheDialogOpen) {
    const std::wstring book = ShowGroupBook("kpb2");
    auto dialog = Prepared(L"[Friends]");
    bool openAfterRefusal = false;
    HWND window = nullptr;
    RunGroup(*dialog, [&](HWND w) {
        window = w;
        // Work is the name of the other group, so the first OK is refused with a message. The same
        // script then enters a free name and presses OK again, which works only if the refusal
        // left the dialog open and usable.
        SetText(w, IDC_GROUP_NAME, L"Work");
        Click(w, IDOK);
        // Checks both that the window still exists and that it is still tied to its dialog object;
        // a window without the object could no longer handle its controls.
        openAfterRefusal = IsWindow(w) && DialogBase::FromWindow(w) != nullptr;
        SetText(w, IDC_GROUP_NAME, L"Pals");
        Click(w, IDOK);
    });
    AfterRun(dialog);
    EXPECT_TRUE(openAfterRefusal);
    ASSERT_EQ(catcher->Count(), 1u);
    EXPECT_EQ(catcher->Last().caption, Text(TextId::GroupExistsCaption));
    EXPECT_EQ(catcher->Last().owner, host.Window()) << "the binding's message, owned by its owner";
    const BookDump dump = Dump(book);
    // The rename must change the existing record: the old name is gone, and Pals has all three
    // members, including the unlisted one.
    EXPECT_EQ(dump.Group("Friends"), nullptr);
    EXPECT_EQ(Members(dump, "Pals"), (std::vector<std::string>{"Anna Schmidt", "Clara Weiss", "Odd One"}));
    EXPECT_EQ(Members(dump, "Work"), (std::vector<std::string>{"bernd Maier"}));
    EXPECT_GE(IndexOf(L"[Pals]"), 0);
}

TEST_F(GroupDialogTest, AMissingNameIsReportedWhenEnterPressesOk) {
    const std::wstring book = ShowGroupBook("kpb2");
    auto dialog = Prepared(nullptr);
    HWND window = nullptr;
    int focused = 0;
    RunGroup(*dialog, [&](HWND w) {
        window = w;
        SetText(w, IDC_GROUP_NAME, L"   ");
        // The command is sent straight to the dialog because OK is disabled without a name, and a
        // disabled button cannot be clicked. This reaches the dialog's own check of the name,
        // first with blanks only and then with the placeholder text.
        SendMessageW(w, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        SetText(w, IDC_GROUP_NAME, Text(TextId::RequiredFieldPlaceholder));
        SendMessageW(w, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        // The focus is read before Cancel, while the window still exists. After the refusal it
        // must be in the name field, ready for typing.
        focused = GetDlgCtrlID(GetFocus());
        Click(w, IDCANCEL);
    });
    AfterRun(dialog);
    ASSERT_EQ(catcher->Count(), 2u);
    for (const DialogCatcher::Shown& shown : catcher->Windows()) {
        EXPECT_EQ(shown.caption, Text(TextId::MissingValueCaption));
        EXPECT_EQ(shown.text, Text(TextId::GroupNameMissingMessage));
        EXPECT_EQ(shown.owner, window);
        // The mask keeps only the button set and the icon, so other style bits of the message box
        // do not matter to the comparison.
        EXPECT_EQ(shown.boxStyle & (MB_TYPEMASK | MB_ICONMASK), UINT(MB_OK | MB_ICONWARNING));
    }
    EXPECT_EQ(focused, IDC_GROUP_NAME);
    // Friends and Work are still the only groups, so neither refused OK left a nameless one
    // behind.
    EXPECT_EQ(Dump(book).groups.size(), 2u);
}

TEST_F(GroupDialogTest, AReadOnlyBooksGroupCanBeViewedAndOkOnlyCloses) {
    const std::wstring book = ShowBook(L"groups.kpb2", "kpb2", GroupListing(), true);
    // Stops here if the book did not open read-only, since the checks below would then say nothing
    // about the read-only state.
    ASSERT_TRUE(model->DB().IsReadOnly());
    const BookDump before = Dump(book);
    auto dialog = Prepared(L"[Friends]");
    bool nameEnabled = true, addShown = true, removeShown = true, ok = false;
    const INT_PTR result = RunGroup(*dialog, [&](HWND w) {
        nameEnabled = Enabled(w, IDC_GROUP_NAME);
        addShown = Visible(w, IDC_GROUP_ADD);
        removeShown = Visible(w, IDC_GROUP_REMOVE);
        ok = Enabled(w, IDOK);
        Click(w, IDOK);
    });
    AfterRun(dialog);
    EXPECT_EQ(result, IDOK) << "OK closes the dialog";
    EXPECT_FALSE(nameEnabled);
    EXPECT_FALSE(addShown);
    EXPECT_FALSE(removeShown);
    EXPECT_TRUE(ok);
    EXPECT_EQ(catcher->Count(), 0u);
    EXPECT_EQ(Dump(book).groups, before.groups);
}

// OK writes only what the user changed: an untouched group (its name retyped as it was, or a
// name of 31 characters that the list shows without its closing bracket) leaves every byte of
// the book as it was.
TEST_F(GroupDialogTest, OkOnAnUnchangedGroupWritesNothing) {
    const std::string longName(31, 'L');
    for (const char* kind : kBookKinds) {
        SCOPED_TRACE(kind);
        // The long group stores Gustav before Anna, unlike the order of the main list. Rewriting
        // its members in list order would therefore change the file even though the same people
        // stay in it.
        const std::wstring book =
            ShowBook((L"same." + Wide(kind)).c_str(), kind,
                     GroupListing() + "G\t" + longName + "\tGustav Gans\t4444\tAnna Schmidt\t+49 30 1111\n");
        // The bytes are taken after the book has been opened and shown, so only what the dialogs
        // do is compared.
        const std::string before = pbtest::FileBytes(book);
        std::wstring longRow;
        // The long row cannot be looked up as the name in brackets, because its closing bracket is
        // missing. It is found by the L after the opening bracket instead; the size check keeps
        // row[1] in range.
        for (const std::wstring& row : ListNames(mainList.Window()))
            if (row.size() > 1 && row[1] == L'L') longRow = row;
        ASSERT_FALSE(longRow.empty());
        for (const std::wstring& row : {std::wstring(L"[Friends]"), std::wstring(L"[Work]"), longRow}) {
            SCOPED_TRACE(Utf8(row));
            auto dialog = Prepared(row.c_str());
            std::wstring shownName;
            const INT_PTR result = RunGroup(*dialog, [&](HWND w) {
                shownName = TextOf(w, IDC_GROUP_NAME);
                // Setting the same text still makes the edit control report a change. OK must
                // therefore compare the name with the stored one and not rely on the field having
                // been touched.
                SetText(w, IDC_GROUP_NAME, shownName);
                Click(w, IDOK);
            });
            AfterRun(dialog);
            EXPECT_EQ(result, IDOK);
            // For the long group the field has to show all 31 characters of the name. The text of
            // the list row, with its missing bracket, is no measure of the name.
            EXPECT_EQ(shownName, row == L"[Friends]" ? L"Friends"
                                 : row == L"[Work]"  ? L"Work"
                                                     : std::wstring(31, L'L'));
        }
        EXPECT_EQ(catcher->Count(), 0u);
        // The strings are compared inside EXPECT_TRUE so that a failure prints the short message
        // and not two whole book files.
        EXPECT_TRUE(pbtest::FileBytes(book) == before) << "the book was written";
        model->CloseBook();
    }
}

TEST_F(GroupDialogTest, MembersThatCannotBeWrittenAreReported) {
    for (const char* kind : {"kpb2", "pb"}) {
        SCOPED_TRACE(kind);
        const std::wstring book = ShowGroupBook(kind);
        // Each pass expects exactly one caught message, so anything caught before, such as the
        // message of the previous kind, is cleared first.
        catcher->Clear();
        auto dialog = Prepared(L"[Friends]");
        HWND window = nullptr;
        const INT_PTR result = RunGroup(*dialog, [&](HWND w) {
            window = w;
            // Choosing Gustav here only puts him in the dialog's member list. He is still unsaved
            // when the book changes, and that is what makes the later OK fail for him.
            QueueAddMembers([&](HWND add) {
                HWND search = GetDlgItem(add, IDC_ADD_MEMBERS_BOOK);
                SelectRows(search, {RowOf(search, L"Gustav Gans")});
                Click(add, IDC_ADD_MEMBERS_ADD);
                Click(add, IDOK);
            });
            Click(w, IDC_GROUP_ADD);
            // Meanwhile another user deletes Gustav from the book.
            PhonebookDB other(nullptr);
            other.PrepareOpen();
            ASSERT_TRUE(other.Open(book.c_str(), 0, false));
            auto record = other.NewRecord();
            ASSERT_EQ(other.GetRecord(*record, L"Gustav Gans", L"4444", 0xFFFF), 0);
            ASSERT_EQ(other.RemoveRecord(static_cast<uint16_t>(record->Id())), 0);
            other.Close();
            Click(w, IDOK);
        });
        AfterRun(dialog);
        EXPECT_EQ(result, IDOK);
        ASSERT_EQ(catcher->Count(), 1u);
        EXPECT_EQ(catcher->Last().caption, Text(TextId::GroupMembersNotSavedCaption));
        // The message gets the group's name and the number 1, for the one member that could not be
        // added. The dialog still closes with IDOK, and the stored members stay as they were.
        EXPECT_EQ(
            catcher->Last().text,
            std::wstring(FormatText<TextId::GroupMembersNotSaved>(CKString(L"Friends"), 1u).GetString()));
        EXPECT_EQ(catcher->Last().owner, window);
        EXPECT_EQ(Members(Dump(book), "Friends"),
                  (std::vector<std::string>{"Anna Schmidt", "Clara Weiss", "Odd One"}));
        model->CloseBook();
    }
}

TEST_F(GroupDialogTest, DoubleClickOnAMemberViewsIt) {
    ShowGroupBook("kpb2");
    auto dialog = Prepared(L"[Friends]");
    std::wstring name, organization;
    bool readOnly = false;
    RunGroup(*dialog, [&](HWND w) {
        QueueEntry([&](HWND entry) {
            name = TextOf(entry, IDC_ENTRY_NAME);
            organization = TextOf(entry, IDC_ENTRY_ORGANIZATION);
            // The name box must have the read-only edit style: a member opened from the group is
            // there to be viewed, not edited.
            readOnly = GetWindowLongPtrW(GetDlgItem(entry, IDC_ENTRY_NAME), GWL_STYLE) & ES_READONLY;
            Click(entry, IDOK);
        });
        DoubleClickRow(w, IDC_GROUP_MEMBERS, RowOf(MembersOf(w), L"Anna Schmidt"));
        Click(w, IDCANCEL);
    });
    AfterRun(dialog);
    EXPECT_EQ(name, L"Anna Schmidt");
    EXPECT_EQ(organization, L"Acme");
    EXPECT_TRUE(readOnly);
}

TEST_F(GroupDialogTest, DestroyingTheDialogReleasesTheScratchRecordAndTheSecondList) {
    ShowGroupBook("kpb2");
    auto dialog = Prepared(L"[Friends]");
    // Prepare alone, before any window exists, already sets up the scratch record, so destroying
    // the object has to release it.
    EXPECT_NE(model->DB().ScratchRecord(), nullptr);
    bool secondListDuringRun = false;
    RunGroup(*dialog, [&](HWND w) {
        // While the dialog runs, the model has a second list and selector 0. After AfterRun the
        // second list is gone and the selector is 1 again.
        secondListDuringRun = model->SecondList() != nullptr && model->CurrentListSelector() == 0;
        Click(w, IDCANCEL);
    });
    EXPECT_TRUE(secondListDuringRun);
    AfterRun(dialog);
    EXPECT_EQ(model->DB().ScratchRecord(), nullptr);
    EXPECT_EQ(model->SecondList(), nullptr);
    EXPECT_EQ(model->CurrentListSelector(), 1);
    // A row that is not a group is not opened as one.
    auto entryRow = std::make_unique<CPhonebookGroupDlg>(uint16_t(1));
    SelectRow(L"Anna Schmidt");
    // An entry row is refused by Prepare. Run then gives -1 instead of a button id, and destroying
    // the refused dialog must not leave a scratch record either.
    EXPECT_FALSE(entryRow->Prepare(*model, false));
    EXPECT_EQ(entryRow->Run(host.Window()), -1);
    entryRow.reset();
    EXPECT_EQ(model->DB().ScratchRecord(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Add-members dialog

TEST_F(GroupDialogTest, AddMembersShowsTheTextThatFiltersAndNoGroups) {
    ShowGroupBook("kpb2");
    struct Case {
        const wchar_t* mainSearch;
        const wchar_t* groupRow;  // none: a new group with Clara selected
        std::wstring field;
        std::vector<std::wstring> listed;
        std::vector<std::wstring> chosen;
    };
    // With an empty main search the field shows its start text and every listable entry appears.
    // With "cl" the field takes over that text and only Clara is left. Neither case lists
    // [Friends], [Work] or Odd One.
    const std::vector<Case> cases = {
        {L"",
         L"[Friends]",
         Text(TextId::MemberSearchStartText),
         {L"Anna Schmidt", L"bernd Maier", L"Clara Weiss", L"Gustav Gans"},
         {L"Anna Schmidt", L"Clara Weiss"}},
        {L"cl", nullptr, L"cl", {L"Clara Weiss"}, {L"Clara Weiss"}},
    };
    for (const Case& c : cases) {
        model->SetSearchText(c.mainSearch);
        // The reload makes the rows match the new search text before a row is selected from them.
        // In the second case Clara has to be selected here, because Prepared selects nothing for a
        // new group.
        model->Reload(true);
        if (!c.groupRow) SelectRow(L"Clara Weiss");
        auto dialog = Prepared(c.groupRow);
        std::wstring caption, field;
        std::vector<std::wstring> listed, chosen;
        RunGroup(*dialog, [&](HWND w) {
            QueueAddMembers([&](HWND add) {
                caption = Caption(add);
                field = TextOf(add, IDC_ADD_MEMBERS_SEARCH);
                listed = ListNames(GetDlgItem(add, IDC_ADD_MEMBERS_BOOK));
                chosen = ListNames(GetDlgItem(add, IDC_ADD_MEMBERS_CHOSEN));
                Click(add, IDCANCEL);
            });
            Click(w, IDC_GROUP_ADD);
            Click(w, IDCANCEL);
        });
        AfterRun(dialog);
        EXPECT_EQ(caption, Text(TextId::AddMembersTitle));
        EXPECT_EQ(field, c.field) << "the field shows what the list is filtered by";
        EXPECT_EQ(listed, c.listed);
        EXPECT_EQ(chosen, c.chosen);
    }
}

TEST_F(GroupDialogTest, AddMembersAddsOnceKeepsChosenRowsWhileSearchingAndReplacesTheMembersOnOk) {
    for (const char* kind : kBookKinds) {
        SCOPED_TRACE(kind);
        const std::wstring book = ShowGroupBook(kind);
        auto dialog = Prepared(L"[Friends]");
        std::vector<std::wstring> chosenAfterAdds, searchedList, chosenAfterSearch, members;
        bool addEnabledWithoutSelection = true;
        RunGroup(*dialog, [&](HWND w) {
            QueueAddMembers([&](HWND add) {
                HWND search = GetDlgItem(add, IDC_ADD_MEMBERS_BOOK);
                HWND chosen = GetDlgItem(add, IDC_ADD_MEMBERS_CHOSEN);
                // Anna is already a member and Gustav is not. From Anna, Clara the chosen list
                // must become Gustav, Anna, Clara, with no second Anna.
                SelectRows(search, {RowOf(search, L"Gustav Gans"), RowOf(search, L"Anna Schmidt")});
                Click(add, IDC_ADD_MEMBERS_ADD);
                // Adding clears the selection in the book list, so the Add button must be disabled
                // until a row is selected again.
                addEnabledWithoutSelection = Enabled(add, IDC_ADD_MEMBERS_ADD);
                // Adds Gustav a second time, which must change nothing: the chosen list is read
                // only after this click.
                SelectRows(search, {RowOf(search, L"Gustav Gans")});
                Click(add, IDC_ADD_MEMBERS_ADD);
                chosenAfterAdds = ListNames(chosen);
                // The list is filtered as soon as the text changes, so it can be read on the next
                // line. "ma" finds bernd Maier, in the second word and regardless of case. The
                // chosen rows do not match the search and must stay.
                SetText(add, IDC_ADD_MEMBERS_SEARCH, L"ma");
                searchedList = ListNames(search);
                SelectRows(search, {RowOf(search, L"bernd Maier")});
                Click(add, IDC_ADD_MEMBERS_ADD);
                chosenAfterSearch = ListNames(chosen);
                SelectRows(chosen, {RowOf(chosen, L"Clara Weiss")});
                Click(add, IDC_ADD_MEMBERS_REMOVE);
                Click(add, IDOK);
            });
            Click(w, IDC_GROUP_ADD);
            members = ListNames(MembersOf(w));
            Click(w, IDOK);
        });
        AfterRun(dialog);
        EXPECT_FALSE(addEnabledWithoutSelection);
        EXPECT_EQ(chosenAfterAdds,
                  (std::vector<std::wstring>{L"Gustav Gans", L"Anna Schmidt", L"Clara Weiss"}))
            << "Anna is there once; each added row goes to the top";
        EXPECT_EQ(searchedList, (std::vector<std::wstring>{L"bernd Maier"}));
        EXPECT_EQ(chosenAfterSearch, (std::vector<std::wstring>{L"bernd Maier", L"Gustav Gans",
                                                                L"Anna Schmidt", L"Clara Weiss"}));
        EXPECT_EQ(members, (std::vector<std::wstring>{L"bernd Maier", L"Gustav Gans", L"Anna Schmidt"}));
        // The stored order differs from the dialog's. Members that stay keep their places, Clara
        // drops out, and the new ones follow in the order in which the dialog lists them: Anna,
        // Odd One, then bernd, Gustav.
        EXPECT_EQ(Members(Dump(book), "Friends"),
                  (std::vector<std::string>{"Anna Schmidt", "Odd One", "bernd Maier", "Gustav Gans"}));
        model->CloseBook();
    }
}

TEST_F(GroupDialogTest, CancelInAddMembersKeepsTheMembersAndGivesBackTheMainListAndSearch) {
    const std::wstring book = ShowGroupBook("kpb2");
    // The main list is narrowed to [Friends] first. A search text or a row set that leaked out of
    // the add-members dialog would then show as a difference from this state.
    model->SetSearchText(L"f");
    model->Reload(true);
    const std::vector<std::wstring> mainRows = Names();
    ASSERT_EQ(mainRows, (std::vector<std::wstring>{L"[Friends]"}));
    auto dialog = Prepared(L"[Friends]");
    std::vector<std::wstring> membersAfterCancel;
    bool mainListBack = false, secondListBack = false, searchBack = false, mainRowsKept = false,
         currentBack = false;
    std::wstring viewedAfterClose;
    RunGroup(*dialog, [&](HWND w) {
        QueueAddMembers([&](HWND add) {
            HWND search = GetDlgItem(add, IDC_ADD_MEMBERS_BOOK);
            HWND chosen = GetDlgItem(add, IDC_ADD_MEMBERS_CHOSEN);
            // "gus" leaves Gustav alone in the list, so row 0 is him. One addition and one removal
            // are made, and Cancel has to drop both.
            SetText(add, IDC_ADD_MEMBERS_SEARCH, L"gus");
            SelectRows(search, {0});
            Click(add, IDC_ADD_MEMBERS_ADD);
            SelectRows(chosen, {RowOf(chosen, L"Anna Schmidt")});
            Click(add, IDC_ADD_MEMBERS_REMOVE);
            Click(add, IDCANCEL);
        });
        Click(w, IDC_GROUP_ADD);
        membersAfterCancel = ListNames(MembersOf(w));
        // These checks run inside the script, right after the inner dialog closes, because
        // AfterRun attaches and reloads the main list itself and would hide a list that was not
        // given back.
        mainListBack = model->MainList() == &mainList;
        secondListBack = model->SecondList() == dialog->MemberList();
        currentBack = model->CurrentListSelector() == 0;
        searchBack = model->SearchText() == CKString(L"f");
        mainRowsKept = Names() == mainRows;
        // The member list is the model's again: a double click views the member.
        QueueEntry([&](HWND entry) {
            viewedAfterClose = TextOf(entry, IDC_ENTRY_NAME);
            Click(entry, IDCANCEL);
        });
        DoubleClickRow(w, IDC_GROUP_MEMBERS, RowOf(MembersOf(w), L"Clara Weiss"));
        Click(w, IDCANCEL);
    });
    AfterRun(dialog);
    EXPECT_EQ(membersAfterCancel, (std::vector<std::wstring>{L"Anna Schmidt", L"Clara Weiss"}));
    EXPECT_TRUE(mainListBack);
    EXPECT_TRUE(secondListBack);
    EXPECT_TRUE(currentBack);
    EXPECT_TRUE(searchBack) << "the text typed in the dialog filtered only its own list";
    EXPECT_TRUE(mainRowsKept) << "the main list is given back as it was, not emptied";
    EXPECT_EQ(viewedAfterClose, L"Clara Weiss");
    EXPECT_EQ(Names(), mainRows) << "after the main dialog's reload the list still matches its search box";
    EXPECT_EQ(Members(Dump(book), "Friends"),
              (std::vector<std::string>{"Anna Schmidt", "Clara Weiss", "Odd One"}));
}

TEST_F(GroupDialogTest, DoubleClickInEitherAddMembersListViewsThatRow) {
    ShowGroupBook("kpb2");
    auto dialog = Prepared(L"[Friends]");
    std::vector<std::wstring> viewed;
    RunGroup(*dialog, [&](HWND w) {
        QueueAddMembers([&](HWND add) {
            for (int listId : {IDC_ADD_MEMBERS_BOOK, IDC_ADD_MEMBERS_CHOSEN}) {
                // The rows differ so that mixed-up lists are noticed: bernd is not a member of
                // Friends, so he can be found only in the book list.
                const wchar_t* row = listId == IDC_ADD_MEMBERS_BOOK ? L"bernd Maier" : L"Clara Weiss";
                QueueEntry([&](HWND entry) {
                    viewed.push_back(TextOf(entry, IDC_ENTRY_NAME));
                    Click(entry, IDOK);
                });
                DoubleClickRow(add, listId, RowOf(GetDlgItem(add, listId), row));
            }
            Click(add, IDCANCEL);
        });
        Click(w, IDC_GROUP_ADD);
        Click(w, IDCANCEL);
    });
    AfterRun(dialog);
    EXPECT_EQ(viewed, (std::vector<std::wstring>{L"bernd Maier", L"Clara Weiss"}));
}

TEST_F(GroupDialogTest, HelpTopicsAndRightToLeftTemplates) {
    // Stands in for the shell and records each target instead of opening it. With the template
    // "%s" a target is just the topic name.
    struct Shell : HelpShell {
        bool CanUserAccessInternet() override { return true; }
        void Open(const CKString& target) override { targets.emplace_back(target.GetString()); }
        std::vector<std::wstring> targets;
    } shell;
    SetHelpShell(&shell);
    SetHelpTemplate(L"%s");
    ShowGroupBook("kpb2");
    for (const wchar_t* language : {L"en-US", L"he-IL"}) {
        ASSERT_TRUE(pbtest::UseLanguage(language));
        const bool rtl = std::wstring(language) == L"he-IL";
        // The null pointer stands for a new group and needs the cast, because the elements of a
        // braced list in a range-for must all have one type.
        for (const wchar_t* row : {static_cast<const wchar_t*>(nullptr), L"[Friends]"}) {
            auto dialog = Prepared(row);
            LONG_PTR groupStyle = 0, addStyle = 0;
            std::wstring addCaption;
            RunGroup(*dialog, [&](HWND w) {
                groupStyle = GetWindowLongPtrW(w, GWL_EXSTYLE);
                // Help is pressed in both dialogs on each run, the group dialog first, which fixes
                // the order of the recorded topics.
                Click(w, IDC_HELP_BUTTON);
                QueueAddMembers([&](HWND add) {
                    addStyle = GetWindowLongPtrW(add, GWL_EXSTYLE);
                    addCaption = Caption(add);
                    Click(add, IDC_HELP_BUTTON);
                    Click(add, IDCANCEL);
                });
                Click(w, IDC_GROUP_ADD);
                Click(w, IDCANCEL);
            });
            AfterRun(dialog);
            // Both windows must be mirrored for Hebrew and must not be for English, the inner
            // dialog as well as the outer one.
            EXPECT_EQ((groupStyle & WS_EX_LAYOUTRTL) != 0, rtl);
            EXPECT_EQ((addStyle & WS_EX_LAYOUTRTL) != 0, rtl);
            EXPECT_EQ(addCaption, Text(TextId::AddMembersTitle));
        }
    }
    // The language, the help template and the shell are shared beyond this test, so they are put
    // back here. The shell object is a local and must be detached before the function returns.
    ASSERT_TRUE(pbtest::UseLanguage(L"en-US"));
    SetHelpTemplate(L"");
    SetHelpShell(nullptr);
    // One language gives four topics: new group, add members, existing group, add members. The
    // list is expected twice, eight in all, because the topics do not depend on the language.
    const std::vector<std::wstring> once = {L"db_new_book_group", L"db_add_to_group", L"db_book_group",
                                            L"db_add_to_group"};
    std::vector<std::wstring> expected = once;
    expected.insert(expected.end(), once.begin(), once.end());
    EXPECT_EQ(shell.targets, expected);
}

}  // namespace
