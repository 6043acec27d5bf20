/*
 * Drives a phonebook model against real book files on disk and checks what ends up in its list
 * views, in the messages it raises and in the files themselves. A typical test turns a small text
 * listing into a book with Book, opens and lists it with Show, acts on the model and then reads
 * the rows back with Names. Message boxes go to the catcher, so replies have to be queued before
 * the call that asks. The fixture's model, lists, catcher and host window are shared by the steps
 * of a test, which is why loops over formats or cases close the book and, where messages are
 * expected, clear the catcher between rounds. Write counts and file bytes show what reached the
 * disk and how often.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BookDump.h"
#include "ModelFixture.h"
#include "TestPaths.h"

namespace {

// Collects the search tokens that the engine currently holds. The tokens are untyped pointers, so
// UseWide has to report the same width as when the search text was set; otherwise the cast reads
// the characters in the wrong size. Narrow tokens are widened through CKString, so one expected
// list serves both widths.
std::vector<std::wstring> TokensOf(const PhonebookDB& db) {
    std::vector<std::wstring> tokens;
    // The walk has no count and stops at the first criterion whose token is null. A search without
    // words has that end mark in first place and gives an empty vector.
    for (SearchCriteria at = db.CurrentCriteria(); (*at)->token; ++at) {
        if (db.UseWide())
            tokens.emplace_back(static_cast<const wchar_t*>((*at)->token));
        else
            tokens.emplace_back(CKString(static_cast<const char*>((*at)->token)).GetString());
    }
    return tokens;
}

struct TokenCase {
    const wchar_t* search;
    std::vector<std::wstring> tokens;
};

// Spaces and asterisks both separate words, so "an*na" gives two tokens and "**" gives none, while
// a tab stays inside its token. A token holds at most 31 characters including its asterisk: the 36
// characters of the last case are cut to 31, which leaves no room for the asterisk.
const TokenCase kTokenCases[] = {
    {L"", {}},
    {L"    ", {}},
    {L"Anna", {L"anna*"}},
    {L"  Anna   MAIER ", {L"anna*", L"maier*"}},
    {L"an*na", {L"an*", L"na*"}},
    {L"**", {}},
    {L"a\tb", {L"a\tb*"}},
    {L"x*", {L"x*"}},
    {L"one two  three", {L"one*", L"two*", L"three*"}},
    {L"abcdefghijklmnopqrstuvwxyz0123456789", {L"abcdefghijklmnopqrstuvwxyz01234"}},
};

class CPhonebookTest : public ModelTest {};

TEST_F(CPhonebookTest, SearchTextBecomesLowerCaseTokensEndingInAnAsterisk) {
    for (bool wide : {true, false}) {
        // The width comes before the search text, because the tokens are then read back in the
        // width that is set here.
        model->DB().SetUseWide(wide);
        for (const TokenCase& c : kTokenCases) {
            model->SetSearchText(c.search);
            // Only the tokens are lowered and split; the text handed back keeps its blanks,
            // capitals and asterisks.
            EXPECT_STREQ(model->SearchText(), c.search);
            EXPECT_EQ(TokensOf(model->DB()), c.tokens)
                << (wide ? "wide: \"" : "narrow: \"") << std::string(c.search, c.search + wcslen(c.search))
                << "\"";
        }
    }
}

TEST_F(CPhonebookTest, ReloadListsTheMatchesSortedByNameWithTheFirstSelected) {
    for (const char* format : {"kpb2", "kpb", "pb"}) {
        // The format name is plain ASCII, so copying it character by character into a wide string
        // gives a correct file extension, for example "r.kpb2".
        const std::wstring file = std::wstring(L"r.") + std::wstring(format, format + strlen(format));
        Show(Book(file.c_str(), format, SmallListing()));
        // The order ignores case and the brackets around a group. A plain comparison of character
        // codes would put "bernd Maier" last, after "[Friends]".
        EXPECT_EQ(Names(),
                  (std::vector<std::wstring>{L"Anna Schmidt", L"bernd Maier", L"Clara Weiss", L"[Friends]"}))
            << format;
        EXPECT_EQ(mainList.GetItemText(0, 1, 61), CKString(L"+49 30 1111"));
        // A group has no fax number of its own, so its second column is empty.
        EXPECT_STREQ(mainList.GetItemText(3, 1, 61), L"");
        EXPECT_EQ(mainList.SelectedCount(), 1);
        EXPECT_EQ(model->SelectedIndex(), 0);
        EXPECT_EQ(mainList.ColumnCount(), 2);
        // The searches cover blanks around a word, two words at once, a hit in the fax number and
        // a group found without typing its bracket. The empty search has to stay last, because the
        // Reload(false) after the loop relies on no filter being left.
        struct Search {
            const wchar_t* text;
            std::vector<std::wstring> names;
        } searches[] = {{L"  cl   ", {L"Clara Weiss"}},
                        {L"an sch", {L"Anna Schmidt"}},
                        {L"+49", {L"Anna Schmidt", L"bernd Maier"}},
                        {L"fri", {L"[Friends]"}},
                        {L"nobody", {}},
                        {L"", {L"Anna Schmidt", L"bernd Maier", L"Clara Weiss", L"[Friends]"}}};
        for (const Search& s : searches) {
            model->SetSearchText(s.text);
            model->Reload(true);
            EXPECT_EQ(Names(), s.names) << format;
        }
        // With false the list drops from four rows to three, the number of entries without the
        // group.
        model->Reload(false);
        EXPECT_EQ(Names().size(), 3u);
        model->CloseBook();
        EXPECT_EQ(mainList.ItemCount(), 0);
        EXPECT_FALSE(model->IsOpen());
    }
    EXPECT_EQ(catcher->Count(), 0u);
}

// Names equal but for case and brackets keep the book's order (entries, then groups), and each
// row keeps its own fax number and engine id, however the list is filled.
TEST_F(CPhonebookTest, ReloadKeepsTheBooksOrderAmongEqualNames) {
    // Zora stands between the equal names, so the book's order is not yet the sorted one and the
    // sort has to move rows. The line starting with G describes a group: its name, then the name
    // and number of a member.
    Show(Book(L"ties.kpb2", "kpb2",
              pbtest::EntryLine("anna", "1") + pbtest::EntryLine("Zora", "2") + pbtest::EntryLine("ANNA", "3") +
                  pbtest::EntryLine("Anna", "4") + "G\tAnna\tanna\t1\n"));
    const std::vector<std::wstring> names = {L"anna", L"ANNA", L"Anna", L"[Anna]", L"Zora"};
    // Runs parallel to names: the numbers 1, 3 and 4 follow the order in which the equal names
    // stand in the book, and the empty text belongs to the group.
    const std::vector<std::wstring> faxNumbers = {L"1", L"3", L"4", L"", L"2"};
    for (const wchar_t* search : {L"", L"an"}) {
        model->SetSearchText(search);
        model->Reload(true);
        // The search "an" drops only Zora, which sorts last, so the expected rows are the first
        // four of the same list.
        const size_t count = search[0] ? 4 : 5;
        ASSERT_EQ(Names(), std::vector<std::wstring>(names.begin(), names.begin() + count)) << search;
        for (int i = 0; i < static_cast<int>(count); ++i) {
            EXPECT_STREQ(mainList.GetItemText(i, 1, 61), faxNumbers[i].c_str()) << i;
            auto record = model->DB().NewRecord();
            ASSERT_EQ(model->GetRecordForItem(*record, i), 0) << i;
            // The item data holds the id as an unsigned 16-bit value. Without the cast through
            // uint16_t, a negative id would be sign-extended to the width of LPARAM and no longer
            // compare equal.
            EXPECT_EQ(mainList.GetItemData(i), static_cast<LPARAM>(static_cast<uint16_t>(record->Id()))) << i;
        }
    }
    // Sorting the sorted list again changes nothing; the next sort of the column reverses it.
    model->SetSearchText(L"");
    model->Reload(true);
    model->SortByColumn(0);
    EXPECT_EQ(Names(), names);
    model->SortByColumn(0);
    // Only the order between different names is reversed. The four equal names keep their book
    // order, so this is not the ascending list read backwards.
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"Zora", L"anna", L"ANNA", L"Anna", L"[Anna]"}));
    EXPECT_EQ(catcher->Count(), 0u);
}

TEST_F(CPhonebookTest, RecordsWithFaxCharactersOutsideTheAllowedSetAreNotListed) {
    // The first number uses the punctuation that is let through, together with p and w in both
    // cases. The "ab" in "12ab" and the slash in "1/2" are each enough to keep a record out of the
    // list.
    Show(Book(L"fax.kpb2", "kpb2",
              pbtest::EntryLine("Allowed", "+1 (2) 3-4,5.6*#pPwW") + pbtest::EntryLine("Letters", "12ab") +
                  pbtest::EntryLine("Slash", "1/2")));
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"Allowed"}));
    // They stay in the book.
    auto record = model->DB().NewRecord();
    EXPECT_EQ(model->DB().GetRecord(*record, L"Letters", L"12ab", kpbdb::kNoId), 0);
    record->Reset();
    record->SetFaxNumber(L"12ab", 46);
    // Inserting a record directly applies the same check as filling the list, and reports the
    // refusal with kNoIndex instead of a row number.
    EXPECT_EQ(model->InsertRecord(*record, true), CPhonebook::kNoIndex);
}

TEST_F(CPhonebookTest, InsertRecordNeedsAListWithColumns) {
    Show(Book(L"ins.kpb2", "kpb2", SmallListing()));
    auto record = model->DB().NewRecord();
    record->SetName(L"X", 31);
    record->SetFaxNumber(L"1", 46);
    secondList.DeleteAllItems();
    model->AttachSecondList(&secondList);
    // Selector 0 directs the model to the second list and 1 to the main list.
    model->SetCurrentList(0);
    EXPECT_EQ(model->InsertRecord(*record, false), CPhonebook::kNoIndex);  // no columns yet
    model->SetupColumns(secondList);
    // The same record that was refused a moment ago now goes in. The list was empty, so its row
    // index is 0.
    EXPECT_EQ(model->InsertRecord(*record, false), 0);
    EXPECT_EQ(secondList.ColumnCount(), 2);
}

TEST_F(CPhonebookTest, SetupColumnsLeavesExactlyTheTwoColumns) {
    // Leftover columns are put in first, so the test fails if SetupColumns merely adds its own two
    // to whatever is there.
    for (int c = 0; c < 3; ++c) secondList.AddColumn(c, L"Old", 0);
    model->SetupColumns(secondList);
    EXPECT_EQ(secondList.ColumnCount(), 2);
    wchar_t title[64] = {};
    LVCOLUMNW column = {};
    // The list view copies the title into the caller's buffer, so the mask, the buffer and its
    // size must be set before the call.
    column.mask = LVCF_TEXT;
    column.pszText = title;
    column.cchTextMax = 64;
    ListView_GetColumn(secondList.Window(), 1, &column);
    EXPECT_EQ(std::wstring(title), Text(TextId::FaxNumberColumnTitle));
}

TEST_F(CPhonebookTest, AddEntryStoresAndListsEntriesAndGroups) {
    for (const char* format : {"kpb2", "pb"}) {
        const std::wstring file = std::wstring(L"add.") + (format[0] == 'k' ? L"kpb2" : L"pb");
        Show(Book(file.c_str(), format, SmallListing()));
        // A name made only of blanks is turned down with 1, before anything is stored or listed; 0
        // means success.
        EXPECT_EQ(model->AddEntry(L"   ", L"1", L"", L"", L"", L"", true, true), 1);
        EXPECT_EQ(model->AddEntry(L"Zed", L"555", L"Org", L"030", L"z@example.com", L"12", true, true), 0);
        // An empty fax number is what makes the new record a group, which the engine reports as
        // kind 2 below.
        EXPECT_EQ(model->AddEntry(L"Aaron", L"", L"", L"", L"", L"", true, true), 0);  // a group
        // The new rows stand at their sorted places, Aaron first and Zed last, although the test
        // itself does not call Reload.
        EXPECT_EQ(Names(), (std::vector<std::wstring>{L"Aaron", L"Anna Schmidt", L"bernd Maier",
                                                      L"Clara Weiss", L"[Friends]", L"Zed"}))
            << format;
        auto record = model->DB().NewRecord();
        ASSERT_EQ(model->DB().GetRecord(*record, L"Aaron", L"", kpbdb::kNoId), 0);
        EXPECT_EQ(record->Kind(), 2);
        ASSERT_EQ(model->DB().GetRecord(*record, L"Zed", L"555", kpbdb::kNoId), 0);
        // In a record's extra fields, 0 is the organization, 2 the mailbox, 3 the phone and 4 the
        // e-mail address. This differs from the argument order of AddEntry, where the mailbox
        // comes last.
        EXPECT_STREQ(record->Extra(2), L"12");
        EXPECT_STREQ(record->Extra(4), L"z@example.com");
        // Duplicates are refused with the binding's message.
        EXPECT_EQ(model->AddEntry(L"Zed", L"555", L"", L"", L"", L"", true, true), kpbdb::kResultExists);
        ASSERT_EQ(catcher->Count(), 1u);
        EXPECT_TRUE(catcher->Last().messageDialog);
        // The next format expects exactly one message again, so this one must not be carried over.
        catcher->Clear();
        model->CloseBook();
    }
}

TEST_F(CPhonebookTest, AddEntryCutsFieldsToWhatEachFormStores) {
    // Eighty digits exceed every field's limit and are still a valid fax number, so the entry is
    // cut instead of being refused.
    const std::wstring longText(80, L'7');
    struct Case {
        const char* format;
        const wchar_t* file;
        // Only phone and mailbox differ between the forms: kpb2 keeps 46 and 3 characters, pb
        // keeps 59 of each.
        int phone, mailbox;
    } cases[] = {{"kpb2", L"cut.kpb2", 46, 3}, {"pb", L"cut.pb", 59, 59}};
    for (const Case& c : cases) {
        Show(Book(c.file, c.format, ""));
        ASSERT_EQ(model->AddEntry(longText.c_str(), longText.c_str(), longText.c_str(), longText.c_str(),
                                  longText.c_str(), longText.c_str(), false, false),
                  0);
        EntryList list;
        auto record = model->DB().NewRecord();
        // The lookup has to use the cut texts, 31 characters of the name and 46 of the number,
        // because these are what the book stores as the key.
        ASSERT_EQ(model->DB().GetRecord(*record, longText.substr(0, 31).c_str(),
                                        longText.substr(0, 46).c_str(), kpbdb::kNoId),
                  0);
        EXPECT_EQ(record->Extra(0).GetLength(), 59);
        EXPECT_EQ(record->Extra(3).GetLength(), c.phone) << c.format;
        EXPECT_EQ(record->Extra(4).GetLength(), 59);
        EXPECT_EQ(record->Extra(2).GetLength(), c.mailbox) << c.format;
        model->CloseBook();
    }
    // The oldest form stores no mailbox "0".
    Show(Book(L"zero.pb", "pb", ""));
    ASSERT_EQ(model->AddEntry(L"Zero", L"1", L"", L"", L"", L"0", false, false), 0);
    auto record = model->DB().NewRecord();
    ASSERT_EQ(model->DB().GetRecord(*record, L"Zero", L"1", kpbdb::kNoId), 0);
    EXPECT_STREQ(record->Extra(2), L"");
}

TEST_F(CPhonebookTest, ModifySelectedRewritesTheSingleSelectedEntry) {
    for (const char* format : {"kpb2", "pb"}) {
        Show(Book(format[0] == 'k' ? L"mod.kpb2" : L"mod.pb", format, SmallListing()));
        Select({L"bernd Maier", L"Clara Weiss"});
        // With two rows selected there is no single entry to rewrite, so the call returns false
        // and the later checks still find the old values.
        EXPECT_FALSE(model->ModifySelected(L"X", L"1", L"", L"", L"", L""));
        Select({L"bernd Maier"});
        // The index stays usable after the change below, because the row is updated in place and
        // "Bernd Maier" differs from the old name only in case.
        const int index = IndexOf(L"bernd Maier");
        EXPECT_TRUE(model->MatchesItem(index, L"bernd Maier", L"+49 89 2222", L"Beta GmbH", L"", L"", L""));
        // MatchesItem compares case exactly, unlike the sorting. Otherwise a correction of
        // capitals alone would count as no change.
        EXPECT_FALSE(model->MatchesItem(index, L"Bernd Maier", L"+49 89 2222", L"Beta GmbH", L"", L"", L""));
        ASSERT_TRUE(
            model->ModifySelected(L"Bernd Maier", L"+49 89 9999", L"Gamma", L"089", L"b@example.com", L"5"));
        EXPECT_STREQ(mainList.GetItemText(index, 0, 61), L"Bernd Maier");
        EXPECT_STREQ(mainList.GetItemText(index, 1, 61), L"+49 89 9999");
        EXPECT_TRUE(model->MatchesItem(index, L"Bernd Maier", L"+49 89 9999", L"Gamma", L"089",
                                       L"b@example.com", L"5"));
        EXPECT_FALSE(model->MatchesItem(index, L"Bernd Maier", L"+49 89 9999", L"Gamma", L"089",
                                        L"b@example.com", L"6"));
        if (model->DB().UseWide()) {
            // A taken name is refused with a warning and the item stays.
            EXPECT_FALSE(model->ModifySelected(L"Clara Weiss", L"3333", L"", L"", L"", L""));
            ASSERT_EQ(catcher->Count(), 1u);
            EXPECT_FALSE(catcher->Last().messageDialog);
            EXPECT_STREQ(mainList.GetItemText(index, 0, 61), L"Bernd Maier");
        }
        catcher->Clear();
        model->CloseBook();
    }
}

// The model is handed the book's own texts for every field but one: only that one is written,
// also where the others hold what the entry's limits and rules would not let in (a mailbox
// longer than three characters, a mailbox "0" in the oldest kind, which it stores as empty).
TEST_F(CPhonebookTest, ModifySelectedWritesOnlyTheFieldWhoseTextDiffers) {
    // EntryLine takes the mailbox before phone and e-mail, so "1234" and "0" are the mailboxes
    // here. The model's own calls take phone, e-mail and mailbox in that order.
    const std::string listing = pbtest::EntryLine("Long Box", "1", "Org", "1234", "555", "x@example.com") +
                                pbtest::EntryLine("Zero Box", "2", "", "0", "", "");
    for (const char* format : {"kpb2", "kpb", "pb"}) {
        SCOPED_TRACE(format);
        const std::wstring book = folder.Path(L"fields.") + std::wstring(format, format + strlen(format));
        ASSERT_TRUE(pbtest::MakeBook(book, format, listing));
        Show(book);
        for (const wchar_t* name : {L"Long Box", L"Zero Box"}) {
            Select({name});
            const int index = IndexOf(name);
            CKString fields[6];
            // Fields 0 to 5 come in the argument order of MatchesItem and ModifySelected, so they
            // can be passed straight back.
            for (int field = 0; field < 6; ++field) fields[field] = model->GetItemField(index, field);
            EXPECT_TRUE(model->MatchesItem(index, fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]));
            // The whole file is compared, so even a rewrite that changed nothing but an internal
            // counter would be noticed.
            const std::string before = pbtest::FileBytes(book);
            ASSERT_TRUE(model->ModifySelected(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]));
            EXPECT_TRUE(pbtest::FileBytes(book) == before) << "nothing differed, nothing was written";
            ASSERT_TRUE(model->ModifySelected(fields[0], fields[1], L"Changed", fields[3], fields[4], fields[5]));
        }
        model->CloseBook();
        // The dump reads the book from disk after the model has closed it, so the values come from
        // the file and not from the list.
        const pbtest::BookDump dump = pbtest::Dump(book);
        ASSERT_EQ(dump.entries.size(), 2u);
        EXPECT_EQ(*dump.Entry("Long Box"), (pbtest::BookEntry{"Long Box", "1", "Changed", "1234", "555", "x@example.com"}));
        EXPECT_EQ(*dump.Entry("Zero Box"), (pbtest::BookEntry{"Zero Box", "2", "Changed", "0", "", ""}));
    }
}

TEST_F(CPhonebookTest, FieldsComeFromTheListOrFromTheEngine) {
    Show(Book(L"fields.kpb2", "kpb2", SmallListing()));
    const int anna = IndexOf(L"Anna Schmidt");
    const int friends = IndexOf(L"[Friends]");
    EXPECT_STREQ(model->GetItemName(anna), L"Anna Schmidt");
    // The brackets belong to the display only; the name that is handed out does not contain them.
    EXPECT_STREQ(model->GetItemName(friends), L"Friends");
    EXPECT_STREQ(model->GetItemFax(anna), L"+49 30 1111");
    EXPECT_STREQ(model->GetItemOrganization(anna), L"Acme");
    EXPECT_STREQ(model->GetItemPhone(anna), L"030 1");
    EXPECT_STREQ(model->GetItemEmail(anna), L"anna@example.com");
    EXPECT_STREQ(model->GetItemMailbox(anna), L"7");
    // Field numbers run from 0 to 5. One outside that range gives an empty text, not an error.
    EXPECT_STREQ(model->GetItemField(anna, 6), L"");
    EXPECT_STREQ(model->GetItemField(anna, -1), L"");
    EXPECT_TRUE(model->IsEntryItem(anna));
    EXPECT_FALSE(model->IsEntryItem(friends));
    // Columns 0 and 1 never need the engine: they still read with the book closed.
    model->DB().Close();
    EXPECT_STREQ(model->GetItemField(anna, 0), L"Anna Schmidt");
    EXPECT_STREQ(model->GetItemField(anna, 1), L"+49 30 1111");
    EXPECT_STREQ(model->GetItemOrganization(anna), L"");
}

TEST_F(CPhonebookTest, SelectItemPastTheEndChangesNothing) {
    Show(Book(L"sel.kpb2", "kpb2", SmallListing()));
    model->SelectItem(2);
    EXPECT_EQ(model->SelectedIndex(), 2);
    // The item count is the first index past the end, the closest value that must be ignored.
    model->SelectItem(model->ItemCount());
    EXPECT_EQ(model->SelectedIndex(), 2);
    model->SelectItem(-1);
    EXPECT_EQ(model->SelectedIndex(), 2);
}

TEST_F(CPhonebookTest, SortingAColumnTwiceReversesItAndEachListKeepsItsToggles) {
    Show(Book(L"sort.kpb2", "kpb2", SmallListing()));
    const std::vector<std::wstring> ascending = {L"Anna Schmidt", L"bernd Maier", L"Clara Weiss",
                                                 L"[Friends]"};
    const std::vector<std::wstring> descending(ascending.rbegin(), ascending.rend());
    // Show has already sorted the names, and the first sort of a column is ascending, so nothing
    // moves until the second call.
    model->SortByColumn(0);
    EXPECT_EQ(Names(), ascending);
    model->SortByColumn(0);
    EXPECT_EQ(Names(), descending);

    model->SetupColumns(secondList);
    model->AttachSecondList(&secondList);
    EXPECT_EQ(CPhonebook::CopyAllItems(mainList, secondList), 4);
    EXPECT_EQ(Names(secondList), descending);  // copied in order
    model->SetCurrentList(0);
    model->SortByColumn(0);  // the second list's own toggle starts ascending
    EXPECT_EQ(Names(secondList), ascending);
    model->SetCurrentList(1);
    // The main list's column was last sorted in descending order, so its own toggle now gives
    // ascending again. The sort of the second list in between has not disturbed it.
    model->SortByColumn(0);
    EXPECT_EQ(Names(), ascending);
    // The fax column sorts too, a group (empty) first.
    model->SortByColumn(1);
    // Column 1 has not been sorted in this list before, so it starts ascending, where an empty
    // number comes before any other.
    EXPECT_EQ(Names().front(), L"[Friends]");
}

TEST_F(CPhonebookTest, ContainsIdComparesSixteenBitIds) {
    Show(Book(L"ids.kpb2", "kpb2", SmallListing()));
    // Item data is wider than an id, so it is narrowed to 16 bits before the comparison.
    const uint16_t id = static_cast<uint16_t>(mainList.GetItemData(IndexOf(L"Clara Weiss")));
    EXPECT_TRUE(CPhonebook::ContainsId(id, mainList));
    EXPECT_FALSE(CPhonebook::ContainsId(0x7000, mainList));
}

TEST_F(CPhonebookTest, ReadGroupAtReadsOnlyGroupItems) {
    Show(Book(L"rg.kpb2", "kpb2", SmallListing()));
    EXPECT_FALSE(model->ReadGroupAt(IndexOf(L"Anna Schmidt")));
    // An index before the first row or past the last one is answered with false, just like a row
    // that holds an entry.
    EXPECT_FALSE(model->ReadGroupAt(-1));
    EXPECT_FALSE(model->ReadGroupAt(model->ItemCount()));
    ASSERT_TRUE(model->ReadGroupAt(IndexOf(L"[Friends]")));
    EXPECT_EQ(model->DB().CurrentGroupMemberIds().size(), 2u);
    EntryList members;
    model->DB().ListGroupMembers(members);
    model->WorkingList().Clear();
    // Refill lists what the working list holds instead of asking the book again, so the group's
    // members are put there first, after clearing older content.
    for (const EntryRef& ref : members) model->WorkingList().Append(ref);
    model->SetupColumns(secondList);
    model->AttachSecondList(&secondList);
    model->Refill(false);
    EXPECT_EQ(Names(secondList), (std::vector<std::wstring>{L"Anna Schmidt", L"Clara Weiss"}));
    // The model ends up working on the second list, whose selector is 0, although SetCurrentList
    // was not called here.
    EXPECT_EQ(model->CurrentListSelector(), 0);
}

// --- Deleting ---

struct DeleteCase {
    const char* label;
    // Rows are named by their displayed text, so a group is written with its brackets.
    std::vector<const wchar_t*> selected;
    // Replies are queued before the deletion starts, because the question is answered while
    // DeleteSelected is still running.
    std::vector<int> answers;
    UINT caption;  // of the one question asked
    std::wstring question;
    std::vector<std::wstring> remaining;
};

// Adds nothing to the fixture; it only gives the deletion tests a suite name of their own.
class DeleteSelectedTest : public CPhonebookTest {};

TEST_F(DeleteSelectedTest, AsksOnceAndRemovesWhatWasConfirmed) {
    const std::vector<std::wstring> all = {L"Anna Schmidt", L"bernd Maier", L"Clara Weiss", L"[Friends]"};
    // A single row is asked about by name, an entry also by its number, while several rows are
    // asked about by their count alone. A cancelled question must leave every row in place.
    const DeleteCase cases[] = {
        {"one group",
         {L"[Friends]"},
         {IDOK},
         TextId::DeleteOneCaption,
         FormatText<TextId::DeleteGroupQuestion>(L"Friends").GetString(),
         {L"Anna Schmidt", L"bernd Maier", L"Clara Weiss"}},
        {"one entry",
         {L"bernd Maier"},
         {IDOK},
         TextId::DeleteOneCaption,
         FormatText<TextId::DeleteEntryQuestion>(L"bernd Maier", L"+49 89 2222").GetString(),
         {L"Anna Schmidt", L"Clara Weiss", L"[Friends]"}},
        {"one entry, cancelled",
         {L"bernd Maier"},
         {IDCANCEL},
         TextId::DeleteOneCaption,
         FormatText<TextId::DeleteEntryQuestion>(L"bernd Maier", L"+49 89 2222").GetString(),
         all},
        {"several",
         {L"Anna Schmidt", L"Clara Weiss", L"[Friends]"},
         {IDOK},
         TextId::DeleteSeveralCaption,
         FormatText<TextId::DeleteSeveralQuestion>(3u).GetString(),
         {L"bernd Maier"}},
        {"several, cancelled",
         {L"Anna Schmidt", L"[Friends]"},
         {IDCANCEL},
         TextId::DeleteSeveralCaption,
         FormatText<TextId::DeleteSeveralQuestion>(2u).GetString(),
         all},
    };
    // Gives each case a book file of its own, from del0.kpb2 upwards, so a deletion in one case
    // cannot affect the next.
    int n = 0;
    for (const DeleteCase& c : cases) {
        const std::wstring path =
            Book((L"del" + std::to_wstring(n++) + L".kpb2").c_str(), "kpb2", SmallListing());
        Show(path);
        Select(c.selected);
        catcher->Clear();
        for (int answer : c.answers) catcher->QueueAnswer(answer);
        // Creating and opening the book may already count as writes, so the comparison starts from
        // the number reached just before the deletion.
        const uint64_t writes = pbtest::BookWrites(path);
        model->DeleteSelected();
        // What was confirmed went in one write of the book.
        EXPECT_EQ(pbtest::BookWrites(path), writes + (c.remaining == all ? 0 : 1)) << c.label;
        ASSERT_EQ(catcher->Count(), 1u) << c.label;
        const DialogCatcher::Shown& shown = catcher->Last();
        EXPECT_FALSE(shown.messageDialog);
        EXPECT_EQ(shown.caption, Text(c.caption)) << c.label;
        EXPECT_EQ(shown.text, c.question) << c.label;
        // MB_DEFBUTTON2 makes Cancel the default button, so pressing Enter without reading deletes
        // nothing.
        EXPECT_EQ(shown.boxStyle, UINT(MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2)) << c.label;
        EXPECT_EQ(shown.owner, host.Window()) << c.label;
        EXPECT_EQ(Names(), c.remaining) << c.label;
        // The selection is cleared even when the user cancels.
        EXPECT_EQ(mainList.SelectedCount(), 0) << c.label;
        // The book agrees with the list.
        model->Reload(true);
        EXPECT_EQ(Names(), c.remaining) << c.label;
        model->CloseBook();
    }
}

TEST_F(DeleteSelectedTest, NothingSelectedAsksNothing) {
    Show(Book(L"none.kpb2", "kpb2", SmallListing()));
    mainList.ClearSelection();
    model->DeleteSelected();
    EXPECT_EQ(catcher->Count(), 0u);
    EXPECT_EQ(Names().size(), 4u);
}

TEST_F(DeleteSelectedTest, EntryWithBracketsInItsNameCanBeDeleted) {
    // One name ends in a bracketed part and the other begins with one, so neither position may
    // make an entry pass for a group.
    Show(Book(L"brackets.pb", "pb",
              pbtest::EntryLine("Sales [HQ]", "123") + pbtest::EntryLine("[Desk] 2", "456")));
    Select({L"Sales [HQ]", L"[Desk] 2"});
    // No reply is queued here, so the deletion rests on the answer the catcher gives by itself.
    model->DeleteSelected();
    EXPECT_TRUE(Names().empty());
}

TEST_F(DeleteSelectedTest, NarrowBookQuestionsAreOwnedAndRightToLeftInHebrew) {
    ASSERT_TRUE(pbtest::UseLanguage(L"he-IL"));
    {
        // A separate model is built after the language switch and destroyed before the switch
        // back, so its whole life runs in Hebrew. It shares the fixture's main list.
        CPhonebook hebrew(host.Window());
        hebrew.AttachMainList(&mainList);
        hebrew.DB().PrepareOpen();
        ASSERT_TRUE(hebrew.DB().Open(Book(L"he.pb", "pb", SmallListing()).c_str(), 0, false));
        hebrew.Reload(true);
        Select({L"Anna Schmidt", L"bernd Maier"});
        catcher->QueueAnswer(IDOK);
        hebrew.DeleteSelected();
        // The list belongs to the fixture and outlives this model, so it is detached first. The
        // rows stay in it and are checked after the block.
        hebrew.AttachMainList(nullptr);
    }
    ASSERT_TRUE(pbtest::UseLanguage(L"en-US"));
    ASSERT_EQ(catcher->Count(), 1u);
    EXPECT_EQ(catcher->Last().boxStyle, UINT(MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2 | MB_RTLREADING));
    EXPECT_EQ(catcher->Last().owner, host.Window());
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"Clara Weiss", L"[Friends]"}));
}

// --- Copying to another book ---

TEST_F(CPhonebookTest, CopySelectedToAddsToTheTargetAndReopensTheCurrentBookReadOnly) {
    const std::wstring current = Book(L"current.kpb2", "kpb2", SmallListing());
    // The target already holds one of the three selected records, so the copy meets a duplicate
    // between two records that can be added.
    const std::wstring personal = Book(L"personal.pb", "pb", pbtest::EntryLine("Clara Weiss", "3333"));
    Show(current, true);
    Select({L"Anna Schmidt", L"Clara Weiss", L"[Friends]"});
    model->CopySelectedTo(current.c_str(), personal.c_str());
    // The duplicate was reported by the binding and skipped.
    ASSERT_EQ(catcher->Count(), 1u);
    EXPECT_EQ(catcher->Last().caption, Text(TextId::EntryExistsCaptionOldBook));
    // The copy opens the target in between, so path, read-only state, text width and capacity must
    // all be those of the current book again afterwards.
    EXPECT_STREQ(model->DB().CurrentPath(), current.c_str());
    EXPECT_TRUE(model->DB().IsReadOnly());
    EXPECT_TRUE(model->DB().UseWide());
    EXPECT_EQ(model->DB().Capacity(), 2500);

    model->CloseBook();
    Show(personal);
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"Anna Schmidt", L"Clara Weiss", L"[Friends]"}));
    auto record = model->DB().NewRecord();
    ASSERT_EQ(model->DB().GetRecord(*record, L"Anna Schmidt", L"+49 30 1111", kpbdb::kNoId), 0);
    EXPECT_STREQ(record->Extra(0), L"Acme");
    // Read through GetItemMailbox, this entry's mailbox is "7"; in the target book it stands with
    // three digits.
    EXPECT_STREQ(record->Extra(2), L"007");
    // A copied group arrives without the other book's member ids.
    ASSERT_EQ(model->DB().GetRecord(*record, L"Friends", L"", kpbdb::kNoId), 0);
    EXPECT_EQ(record->MemberCount(), 0);
}

// Nothing waits for the user while the target's write lock is held: the duplicate's message comes
// once the copy is written, and another program reads the target while the message is up.
TEST_F(CPhonebookTest, CopyShowsItsMessagesOnlyOnceTheTargetIsWritten) {
    const std::wstring current = Book(L"current5.kpb2", "kpb2", SmallListing());
    const std::wstring personal = Book(L"personal5.pb", "pb", pbtest::EntryLine("Clara Weiss", "3333"));
    const uint64_t writes = pbtest::BookWrites(personal);
    Show(current, true);
    Select({L"Anna Schmidt", L"Clara Weiss", L"bernd Maier"});
    std::string peerOutput;
    // Starts at a value that is not success, so a peer process that was never run cannot pass for
    // one that read the book.
    int peerCode = -1;
    uint64_t writesWhileShown = 0;
    // The function runs at the moment the message is shown. It records the write count and lets a
    // separate process read the target, which exits with 0 only if nothing stands in its way.
    catcher->QueueAnswer(IDOK, [&] {
        writesWhileShown = pbtest::BookWrites(personal);
        peerCode = pbtest::RunProcess(
            L"\"" + TestProgramDirectory() + L"kpbdb_peer.exe\" read \"" + personal + L"\" narrow", &peerOutput);
    });
    model->CopySelectedTo(current.c_str(), personal.c_str());
    ASSERT_EQ(catcher->Count(), 1u);
    EXPECT_EQ(catcher->Last().caption, Text(TextId::EntryExistsCaptionOldBook));
    EXPECT_EQ(peerCode, 0) << "the other program: " << peerOutput;
    EXPECT_EQ(writesWhileShown, writes + 1) << "the copy is written before its message";
    model->CloseBook();
    Show(personal);
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"Anna Schmidt", L"bernd Maier", L"Clara Weiss"}));
}

// The target takes every copied entry in one write, whatever the number of entries.
TEST_F(CPhonebookTest, CopyOfSeveralEntriesWritesTheTargetOnce) {
    const std::wstring current = Book(L"current4.kpb2", "kpb2", SmallListing());
    const std::wstring target = Book(L"target4.kpb2", "kpb2", pbtest::EntryLine("Zora Zett", "999"));
    const uint64_t writes = pbtest::BookWrites(target);
    Show(current, true);
    // Three entries and a group are copied, so writing once per record would raise the count by
    // four instead of one.
    Select({L"Anna Schmidt", L"bernd Maier", L"Clara Weiss", L"[Friends]"});
    model->CopySelectedTo(current.c_str(), target.c_str());
    EXPECT_EQ(catcher->Count(), 0u);
    EXPECT_EQ(pbtest::BookWrites(target), writes + 1);
    model->CloseBook();
    Show(target);
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"Anna Schmidt", L"bernd Maier", L"Clara Weiss", L"[Friends]",
                                                  L"Zora Zett"}));
}

// A copy that ends early says once how many entries arrived and why the others did not; a
// target that can only be read is not opened read-only to add to it in vain, and keeps its bytes.
TEST_F(CPhonebookTest, CopyThatCannotBeWrittenSaysHowManyArrivedAndWhy) {
    const std::wstring current = Book(L"cur2.kpb2", "kpb2", SmallListing());
    const std::wstring readOnly = Book(L"readonly.kpb2", "kpb2", pbtest::EntryLine("Zora Zett", "999"));
    // With this attribute set, Windows refuses to open the file for writing, while reading it
    // still works.
    SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY);
    const std::string before = pbtest::FileBytes(readOnly);
    // A missing file and a read-only one must give the same reason, although only the latter could
    // have been opened for reading.
    const struct {
        std::wstring target;
        UINT reason;
    } cases[] = {{folder.Path(L"missing.kpb2"), TextId::BookFailureCannotOpen},
                 {readOnly, TextId::BookFailureCannotOpen}};
    for (const auto& c : cases) {
        catcher->Clear();
        Show(current, true);
        Select({L"Anna Schmidt", L"Clara Weiss"});
        model->CopySelectedTo(current.c_str(), c.target.c_str());
        ASSERT_EQ(catcher->Count(), 1u);
        EXPECT_EQ(catcher->Last().caption, Text(TextId::CopyToBookCaption));
        // The message holds the number that arrived, the number selected and the target's path,
        // then a blank line and the reason. Here nothing arrived, so it says 0 of 2.
        EXPECT_EQ(
            catcher->Last().text,
            std::wstring(FormatText<TextId::CopyToBookIncomplete>(0u, 2u, c.target.c_str()).GetString()) +
                L"\n\n" + Text(c.reason));
        // A failed copy also has to bring the user back to the book that was open before.
        EXPECT_TRUE(model->IsOpen());
        EXPECT_STREQ(model->DB().CurrentPath(), current.c_str());
        model->CloseBook();
    }
    EXPECT_TRUE(pbtest::FileBytes(readOnly) == before);
    // Windows does not delete a file that carries the read-only attribute, so it is taken off
    // again for the clean-up.
    SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A full target takes what fits: the binding's full-book message, then how many arrived.
TEST_F(CPhonebookTest, CopyIntoAFullBookSaysHowManyArrived) {
    const std::wstring current = Book(L"cur3.kpb2", "kpb2", SmallListing());
    std::string listing;
    // A kpb book is full at 1000 records, so 999 entries leave room for exactly one of the three
    // that are copied.
    for (int i = 0; i < 999; ++i)
        listing += pbtest::EntryLine("Entry " + std::to_string(i), std::to_string(1000 + i));
    const std::wstring target = Book(L"nearlyfull.kpb", "kpb", listing);
    Show(current, true);
    Select({L"Anna Schmidt", L"bernd Maier", L"Clara Weiss"});
    model->CopySelectedTo(current.c_str(), target.c_str());
    // The first message reports the full book and the second sums up the copy, so Last gives the
    // summary: 1 of 3 arrived.
    ASSERT_EQ(catcher->Count(), 2u);
    EXPECT_EQ(catcher->Last().caption, Text(TextId::CopyToBookCaption));
    EXPECT_EQ(catcher->Last().text,
              std::wstring(FormatText<TextId::CopyToBookIncomplete>(1u, 3u, target.c_str()).GetString()) +
                  L"\n\n" + Text(TextId::BookFailureFull));
}

// A book that can no longer be read is said to be so, not shown as an empty list.
TEST_F(CPhonebookTest, AReloadThatCannotReadTheBookSaysSo) {
    const std::wstring book = Book(L"gone.kpb2", "kpb2", SmallListing());
    Show(book);
    ASSERT_EQ(Names().size(), 4u);
    model->Reload(true);
    EXPECT_EQ(catcher->Count(), 0u) << "a book that reads says nothing";
    // Another program overwrites the file with something that is not a phone book.
    HANDLE other =
        CreateFileW(book.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    const std::string junk(9000, 'x');
    DWORD written = 0;
    WriteFile(other, junk.data(), DWORD(junk.size()), &written, nullptr);
    CloseHandle(other);
    model->Reload(true);
    EXPECT_TRUE(Names().empty());
    ASSERT_EQ(catcher->Count(), 1u);
    EXPECT_EQ(catcher->Last().caption, Text(TextId::OpenFailureCaption));
    const std::wstring said = FormatText<TextId::ReloadFailed>(book.c_str()).GetString();
    // Only the beginning is compared, so the text that follows the path, such as a reason, is left
    // open.
    EXPECT_EQ(catcher->Last().text.substr(0, said.size()), said);
    // An empty search result of a readable book says nothing.
    catcher->Clear();
    // A book without entries gives the same empty list as the damaged one. The silence here shows
    // that the message depends on the failed read and not on the number of rows.
    const std::wstring empty = Book(L"empty.kpb2", "kpb2", "");
    model->CloseBook();
    Show(empty);
    EXPECT_EQ(catcher->Count(), 0u);
}

// Rows are read by the engine id in their item data; group or entry by the record's kind.
TEST_F(CPhonebookTest, RowsAreReadByTheirIdAndTheirKindNotByTheirText) {
    // At 31 characters the name fills its limit, so the two brackets bring the row's text to 33,
    // and it no longer fits the list whole.
    const std::string longName(31, 'g');
    const std::wstring book = Book(L"ids.kpb2", "kpb2",
                                   pbtest::EntryLine("[x]", "1111") + pbtest::EntryLine("Anna", "2222") +
                                       "G\t" + longName + "\tAnna\t2222\n");
    Show(book);
    const int entry = IndexOf(L"[x]");
    ASSERT_GE(entry, 0);
    EXPECT_TRUE(model->IsEntryItem(entry)) << "an entry whose name is written in brackets";
    EXPECT_STREQ(model->GetItemName(entry), L"[x]");
    // The group's row is found by its opening bracket, with the entry "[x]" left out. The value -1
    // remains if there is none, and the assertion then stops the test.
    int group = -1;
    for (int i = 0; i < mainList.ItemCount(); ++i)
        if (mainList.GetItemText(i, 0, 61).GetAt(0) == L'[' && i != entry) group = i;
    ASSERT_GE(group, 0);
    EXPECT_FALSE(model->IsEntryItem(group));
    EXPECT_EQ(std::wstring(model->GetItemName(group).GetString()), std::wstring(31, L'g'));
    EXPECT_TRUE(model->ReadGroupAt(group)) << "a group whose long name lost its closing bracket in the list";
    // ReadGroupAt leaves the group in the scratch record, so the member count has to be read
    // before the scratch records are released.
    EXPECT_EQ(model->DB().ScratchRecord()->MemberCount(), 1);
    model->DB().ReleaseScratchRecords();
    // Deleting the group removes it.
    const CKString groupRow = mainList.GetItemText(group, 0, 61);
    // Select looks rows up by their displayed text, which is cut short here, so the text is taken
    // from the list instead of being built from the name.
    Select({groupRow.GetString()});
    catcher->QueueAnswer(IDOK);
    model->DeleteSelected();
    EXPECT_EQ(pbtest::Dump(book).groups.size(), 0u);
}

}  // namespace
