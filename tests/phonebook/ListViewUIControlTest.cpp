/*
 * Checks a list-view wrapper and a window subclasser against real Win32 controls. The fixture
 * attaches its list to one of the two list controls of a shared host window, and a test fills it
 * through the wrapper and then reads it back through the wrapper or straight from the control.
 * Notification tests add a recording observer and either let the control raise the notification,
 * which the host passes to HandleNotify, or hand HandleNotify a structure they built themselves.
 * The host outlives a single test, so each test depends on Attach leaving the list empty.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ListViewUIControl.h"
#include "Observer.h"
#include "PhonebookTestSupport.h"
#include "WindowSubclasser.h"

using pbtest::kMainListId;
using pbtest::kSecondListId;
using pbtest::ListHost;

namespace {

// Stores what the list reports at the moment of each Notify. The flags have to be copied there,
// because the list answers for the notification in progress and a later one changes the answers.
struct RecordingObserver : Observer {
    struct Call {
        int subjectId;
        bool activated, selectionChanged, columnClicked;
        int column;
    };
    explicit RecordingObserver(const ListViewUIControl* list = nullptr) : list(list) {}
    void Notify(int subjectId) override {
        // Without a list the flags are recorded as false and the column as -1.
        calls.push_back({subjectId, list && list->WasActivated(), list && list->SelectionChanged(),
                         list && list->ColumnClicked(), list ? list->ClickedColumn() : -1});
    }
    const ListViewUIControl* list;
    std::vector<Call> calls;
};

class ListViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(host.Window(), nullptr);
        list.Attach(host.Window());
        ASSERT_EQ(list.Window(), host.List(kMainListId));
    }
    // Items with the given texts in column 0 and item data 100, 101, ...
    void Fill(const std::vector<std::wstring>& names, int columns = 1) {
        // A width of 0 sizes the column to its header, so the tests that use Fill need not care
        // about percentages.
        for (int c = 0; c < columns; ++c) list.AddColumn(c, L"Column", 0);
        for (size_t i = 0; i < names.size(); ++i) {
            // Item data follows the position in names: for {"Anna", "Bernd"} the rows carry 100
            // and 101, which lets a test recognise a row after it has moved.
            int index = list.AppendItem(static_cast<LPARAM>(100 + i), false);
            list.SetItemText(index, 0, names[i].c_str(), false);
        }
    }
    std::vector<std::wstring> Column0() const {
        std::vector<std::wstring> texts;
        for (int i = 0; i < list.ItemCount(); ++i) texts.push_back(list.GetItemText(i, 0, 260).GetString());
        return texts;
    }

    ListHost& host = ListHost::Get();
    ListViewUIControl list{kMainListId};
};

TEST(ListViewUIControlUnattached, ReportsNoColumnsAndNoItems) {
    // Attach is deliberately not called here: with no window behind it, the wrapper has to answer
    // with its "nothing there" values.
    ListViewUIControl list(kMainListId);
    EXPECT_EQ(list.ColumnCount(), -1);
    EXPECT_EQ(list.GetItemData(0), ListViewUIControl::kNoItemData);
    EXPECT_EQ(list.NextSelected(-1), -1);
}

TEST(ObserverSubjectIds, AreUniqueNonZeroAndIncreasing) {
    ListViewUIControl first(1), second(2), third(3);
    EXPECT_GT(first.SubjectId(), 0);
    // The difference of exactly 1 holds because no other subject is constructed between these
    // three.
    EXPECT_EQ(second.SubjectId(), first.SubjectId() + 1);
    EXPECT_EQ(third.SubjectId(), second.SubjectId() + 1);
}

TEST_F(ListViewTest, AttachEmptiesTheListAndSetsFullRowSelectWithGridLines) {
    HWND window = host.List(kSecondListId);
    LVITEMW item = {};
    item.mask = LVIF_PARAM;
    // The row goes in before Attach, so the count of 0 below proves that Attach removed it.
    ListView_InsertItem(window, &item);
    ListViewUIControl second(kSecondListId);
    second.Attach(host.Window());
    EXPECT_EQ(second.ItemCount(), 0);
    const DWORD styles = ListView_GetExtendedListViewStyle(window);
    EXPECT_TRUE(styles & LVS_EX_FULLROWSELECT);
    EXPECT_TRUE(styles & LVS_EX_GRIDLINES);
    EXPECT_EQ(second.ColumnCount(), 0);
    EXPECT_GT(second.BaseWidth(), 0);
}

TEST_F(ListViewTest, ColumnWidthsArePercentagesOfTheOneItemWidth) {
    const int base = list.BaseWidth();
    ASSERT_GT(base, 0);
    list.AddColumn(0, L"Name", 50);
    list.AddColumn(1, L"Fax number", 30);
    list.AddColumn(2, L"Header only", 0);
    EXPECT_EQ(list.ColumnCount(), 3);
    // The division drops the remainder: with a base width of 75, 50 percent gives 3750 / 100 = 37.
    // The expectation must multiply first, as 50 / 100 alone would be 0.
    EXPECT_EQ(ListView_GetColumnWidth(list.Window(), 0), 50 * base / 100);
    EXPECT_EQ(ListView_GetColumnWidth(list.Window(), 1), 30 * base / 100);
    const int headerOnly = ListView_GetColumnWidth(list.Window(), 2);
    // Asking the control to fit the header again must change nothing, which shows that a width of
    // 0 had already been treated as "fit the header".
    ListView_SetColumnWidth(list.Window(), 2, LVSCW_AUTOSIZE_USEHEADER);
    EXPECT_EQ(ListView_GetColumnWidth(list.Window(), 2), headerOnly);
}

TEST_F(ListViewTest, ItemsCarryTheirDataAndTexts) {
    Fill({L"Anna", L"Bernd"});
    EXPECT_EQ(list.ItemCount(), 2);
    EXPECT_EQ(list.GetItemData(1), 101);
    EXPECT_EQ(list.GetItemData(2), ListViewUIControl::kNoItemData);
    EXPECT_EQ(list.GetItemData(-1), ListViewUIControl::kNoItemData);
    EXPECT_STREQ(list.GetItemText(1, 0, 260), L"Bernd");
    EXPECT_STREQ(list.GetItemText(1, 0, 4), L"Ber");  // a buffer of 4 holds 3 characters
    EXPECT_STREQ(list.GetItemText(5, 0, 260), L"");
}

TEST_F(ListViewTest, NextSelectedFindsTheFirstSelectedItemAtOrAfterTheStart) {
    Fill({L"a", L"b", L"c", L"d", L"e"});
    list.SelectItem(1);
    list.SelectItem(3);
    // Rows 1 and 3 are selected. The start row itself counts, so 1 gives 1 and 2 gives 3; -1
    // searches from the top, and a start past the last row (9 of 5) gives -1.
    struct Case {
        int start, expected;
    } cases[] = {{-1, 1}, {0, 1}, {1, 1}, {2, 3}, {3, 3}, {4, -1}, {9, -1}};
    for (const Case& c : cases) EXPECT_EQ(list.NextSelected(c.start), c.expected) << "start " << c.start;
    EXPECT_EQ(list.SelectedCount(), 2);
}

TEST_F(ListViewTest, ClearSelectionRemovesSelectionAndFocus) {
    Fill({L"a", L"b", L"c"});
    // Row 2 receives both states straight from the control, so the focus check at the end has a
    // focused row to lose.
    ListView_SetItemState(list.Window(), 2, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    list.SelectItem(0);
    list.ClearSelection();
    EXPECT_EQ(list.SelectedCount(), 0);
    EXPECT_EQ(ListView_GetNextItem(list.Window(), -1, LVNI_FOCUSED), -1);
}

TEST_F(ListViewTest, DeleteSelectedItemsKeepsTheOthersInOrder) {
    Fill({L"a", L"b", L"c", L"d", L"e"});
    // Selected rows alternate with kept ones, so a deletion that walks upwards without allowing
    // for the shift would miss rows: once row 0 is gone, the old row 2 sits at index 1.
    list.SelectItem(0);
    list.SelectItem(2);
    list.SelectItem(4);
    list.DeleteSelectedItems();
    EXPECT_EQ(Column0(), (std::vector<std::wstring>{L"b", L"d"}));
    list.DeleteAllItems();
    EXPECT_EQ(list.ItemCount(), 0);
    EXPECT_TRUE(IsWindowEnabled(list.Window()));
}

TEST_F(ListViewTest, CopyItemToPutsTheCopyAtTheTopWithDataAndSixColumns) {
    Fill({L"Anna", L"Bernd"}, 6);
    // Row 1 gets "text1" to "text5" in columns 1 to 5; column 0 already holds "Bernd" from Fill.
    for (int c = 1; c < 6; ++c) list.SetItemText(1, c, (L"text" + std::to_wstring(c)).c_str(), false);
    ListViewUIControl target(kSecondListId);
    target.Attach(host.Window());
    for (int c = 0; c < 6; ++c) target.AddColumn(c, L"Column", 0);
    // This row starts at index 0 and must be found at index 1 after the copy, which proves
    // insertion at the top rather than overwriting.
    target.SetItemText(target.AppendItem(7, false), 0, L"Existing", false);

    EXPECT_EQ(list.CopyItemTo(1, target), 0);
    EXPECT_EQ(target.ItemCount(), 2);
    EXPECT_STREQ(target.GetItemText(0, 0, 260), L"Bernd");
    EXPECT_EQ(target.GetItemData(0), 101);
    for (int c = 1; c < 6; ++c)
        EXPECT_STREQ(target.GetItemText(0, c, 260), (L"text" + std::to_wstring(c)).c_str());
    EXPECT_STREQ(target.GetItemText(1, 0, 260), L"Existing");
}

TEST_F(ListViewTest, SortIgnoresCaseAndSquareBrackets) {
    Fill({L"Zoo", L"[Zeta]", L"alpha", L"Yak", L"[beta]"});
    // The brackets stay in the displayed text and are left out of the comparison, so "[Zeta]" is
    // ordered as "zeta", between "Yak" and "Zoo".
    list.SortItems(0, false);
    EXPECT_EQ(Column0(), (std::vector<std::wstring>{L"alpha", L"[beta]", L"Yak", L"[Zeta]", L"Zoo"}));
    list.SortItems(0, true);
    EXPECT_EQ(Column0(), (std::vector<std::wstring>{L"Zoo", L"[Zeta]", L"Yak", L"[beta]", L"alpha"}));
}

TEST_F(ListViewTest, SortComparesOnlyTheFirst49Characters) {
    // The two long texts differ first at character 50, one past the compared part, while "a"
    // differs from them at the first character.
    const std::wstring stem(49, L'm');
    // Equal within 49 characters: the order stays as it was in either direction.
    Fill({stem + L"z", stem + L"a", L"a"});
    list.SortItems(0, false);
    EXPECT_EQ(Column0(), (std::vector<std::wstring>{L"a", stem + L"z", stem + L"a"}));
    // Flipping the rows of the ascending result would put the text ending in "a" before the one
    // ending in "z". They keep their order because a tie is a tie in both directions.
    list.SortItems(0, true);
    EXPECT_EQ(Column0(), (std::vector<std::wstring>{stem + L"z", stem + L"a", L"a"}));
}

TEST_F(ListViewTest, SortFindsItemsWithEqualDataAsTheFirstOfThem) {
    list.AddColumn(0, L"Name", 0);
    // Both "b" items carry data 5; both sort as the first of them ("c").
    const wchar_t* names[] = {L"c", L"a", L"b"};
    const LPARAM data[] = {5, 6, 5};
    for (int i = 0; i < 3; ++i) list.SetItemText(list.AppendItem(data[i], false), 0, names[i], false);
    list.SortItems(0, false);
    EXPECT_STREQ(list.GetItemText(0, 0, 260), L"a");
}

// The sort's comparison answers as CompareNoCase does, for plain ASCII and for texts that go
// beyond it: signs that fall between the upper- and lower-case letters, letters with accents,
// one text the start of the other, empty texts.
TEST(ListViewSortKeys, CompareAsCompareNoCase) {
    const std::vector<std::pair<std::wstring, std::wstring>> pairs = {
        {L"anna", L"Anna"},     {L"anna", L"bernd"},    {L"Bernd", L"anna"},  {L"_x", L"ax"},
        {L"a_", L"AZ"},         {L"a[", L"a{"},         {L"Zoe", L"\u00e4rger"}, {L"\u00c4rger", L"\u00e4rger"},
        {L"abc", L"ab"},        {L"ab", L"ABC"},        {L"", L""},           {L"", L"a"},
        {L"stra\u00dfe", L"STRASSE"}, {L"\u00e9", L"E"}, {L"10 Walker", L"9 Walker"}, {L"M\u00fcller", L"Mueller"},
        {L"a~", L"A}"},         {L"Group 10", L"group 9"},
    };
    // Reduces a comparison result to -1, 0 or 1, since two comparisons may agree on the order and
    // still return different magnitudes: 7 and 1 both become 1.
    auto sign = [](int value) { return (value > 0) - (value < 0); };
    for (const auto& [a, b] : pairs) {
        const CKString first(a.c_str()), second(b.c_str());
        EXPECT_EQ(sign(ListViewUIControl::CompareSortKeys(first, second)), sign(first.CompareNoCase(second)))
            << std::string(a.begin(), a.end()) << " / " << std::string(b.begin(), b.end());
        // The swapped call catches a comparison that is right one way round but does not reverse
        // its sign when the arguments change places.
        EXPECT_EQ(sign(ListViewUIControl::CompareSortKeys(second, first)), sign(second.CompareNoCase(first)));
    }
}

TEST_F(ListViewTest, SortByTheSecondColumnReadsItsTexts) {
    Fill({L"a", L"b", L"c"}, 2);
    // Without brackets and case the keys are "zz", "mm" and "aa", so ascending order turns the
    // rows round to c, b, a.
    const wchar_t* second[] = {L"zz", L"[Mm]", L"AA"};
    for (int i = 0; i < 3; ++i) list.SetItemText(i, 1, second[i], false);
    list.SortItems(1, false);
    EXPECT_EQ(Column0(), (std::vector<std::wstring>{L"c", L"b", L"a"}));
    list.SortItems(1, true);
    EXPECT_EQ(Column0(), (std::vector<std::wstring>{L"a", L"b", L"c"}));
}

TEST_F(ListViewTest, SetRedrawOnRepaintsTheWholeList) {
    Fill({L"a"});
    list.SetRedraw(false);
    // Clears whatever is already waiting to be painted, so the update region found below can be
    // put down to SetRedraw(true).
    ValidateRect(list.Window(), nullptr);
    list.SetRedraw(true);
    RECT update = {};
    EXPECT_TRUE(GetUpdateRect(list.Window(), &update, FALSE));
}

TEST_F(ListViewTest, UserSelectionReachesObserversWithTheFlag) {
    Fill({L"a", L"b"});
    RecordingObserver observer(&list);
    list.AddObserver(&observer);
    // The control sends WM_NOTIFY to its parent, so the host has to pass it on. The id check keeps
    // out the host's second list.
    host.OnNotify([&](const NMHDR* header) {
        if (header->idFrom == kMainListId) list.HandleNotify(WM_NOTIFY, header);
    });
    list.SelectItem(1);
    ListHost::Pump();
    ASSERT_EQ(observer.calls.size(), 1u);
    EXPECT_EQ(observer.calls[0].subjectId, list.SubjectId());
    EXPECT_TRUE(observer.calls[0].selectionChanged);
    EXPECT_FALSE(observer.calls[0].activated);
    // Focus alone changes no selection and reaches nobody.
    ListView_SetItemState(list.Window(), 1, LVIS_FOCUSED, LVIS_FOCUSED);
    ListHost::Pump();
    EXPECT_EQ(observer.calls.size(), 1u);
}

TEST_F(ListViewTest, HandleNotifyInterpretsEachNotification) {
    RecordingObserver observer(&list);
    list.AddObserver(&observer);
    list.AddObserver(&observer);  // registered twice, told twice

    NMLISTVIEW change = {};
    // A change from no state to LVIS_SELECTED counts as a selection change, but the same structure
    // arriving under WM_COMMAND is refused.
    change.hdr = {list.Window(), kMainListId, LVN_ITEMCHANGED};
    change.iItem = 0;
    change.uChanged = LVIF_STATE;
    change.uOldState = 0;
    change.uNewState = LVIS_SELECTED;
    EXPECT_FALSE(list.HandleNotify(WM_COMMAND, &change.hdr));
    EXPECT_TRUE(list.HandleNotify(WM_NOTIFY, &change.hdr));
    ASSERT_EQ(observer.calls.size(), 2u);
    EXPECT_TRUE(observer.calls[1].selectionChanged);

    // Neither the old state (0) nor the new one contains the selected bit, so the call returns
    // false and the number of recorded calls stays at 2.
    change.uNewState = LVIS_FOCUSED;
    EXPECT_FALSE(list.HandleNotify(WM_NOTIFY, &change.hdr));
    EXPECT_EQ(observer.calls.size(), 2u);

    NMHDR doubleClick = {list.Window(), kMainListId, static_cast<UINT>(NM_DBLCLK)};
    EXPECT_TRUE(list.HandleNotify(WM_NOTIFY, &doubleClick));
    ASSERT_EQ(observer.calls.size(), 4u);
    EXPECT_TRUE(observer.calls[3].activated);
    // The selection flag from the earlier notification must not linger into the double click.
    EXPECT_FALSE(observer.calls[3].selectionChanged);

    NMLISTVIEW header = {};
    header.hdr = {list.Window(), kMainListId, LVN_COLUMNCLICK};
    header.iItem = -1;
    header.iSubItem = 1;
    // A column click returns false even though both registrations are told, so the return value
    // does not say whether observers were notified.
    EXPECT_FALSE(list.HandleNotify(WM_NOTIFY, &header.hdr));
    ASSERT_EQ(observer.calls.size(), 6u);
    EXPECT_TRUE(observer.calls[5].columnClicked);
    EXPECT_EQ(observer.calls[5].column, 1);
}

TEST_F(ListViewTest, HeaderClickReachesObservers) {
    list.AddColumn(0, L"Name", 50);
    list.AddColumn(1, L"Fax", 50);
    RecordingObserver observer(&list);
    list.AddObserver(&observer);
    host.OnNotify([&](const NMHDR* header) {
        if (header->idFrom == kMainListId) list.HandleNotify(WM_NOTIFY, header);
    });
    HWND headerControl = ListView_GetHeader(list.Window());
    RECT second = {};
    Header_GetItemRect(headerControl, 1, &second);
    // The middle of the second header item keeps clear of the dividers at its edges, where a press
    // would start resizing a column.
    const LPARAM at = MAKELPARAM((second.left + second.right) / 2, (second.top + second.bottom) / 2);
    SendMessageW(headerControl, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(headerControl, WM_LBUTTONUP, 0, at);
    ListHost::Pump();
    ASSERT_EQ(observer.calls.size(), 1u);
    EXPECT_TRUE(observer.calls[0].columnClicked);
    EXPECT_EQ(observer.calls[0].column, 1);
}

// Answers one private message itself with a running count and passes the rest on, so a reply of 1
// shows that the hook saw the message.
class CountingSubclasser : public WindowSubclasser {
public:
    int seen = 0;

protected:
    LRESULT HandleWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_APP + 1) return ++seen;
        return CallPrevious(window, message, wParam, lParam);
    }
};

TEST_F(ListViewTest, SubclasserHooksAndPutsTheOldProcedureBack) {
    HWND window = host.List(kSecondListId);
    const LONG_PTR original = GetWindowLongPtrW(window, GWLP_WNDPROC);
    {
        CountingSubclasser subclasser;
        ASSERT_TRUE(subclasser.Hook(window));
        // A second Hook on an instance that is already hooked is refused, and the first hook goes
        // on working.
        EXPECT_FALSE(subclasser.Hook(window));
        EXPECT_EQ(SendMessageW(window, WM_APP + 1, 0, 0), 1);
        // Everything else still reaches the list.
        EXPECT_EQ(ListView_GetItemCount(window), 0);
    }
    // Leaving the block destroyed the subclasser, and that alone must restore the procedure. The
    // private message then gets the control's default answer, 0.
    EXPECT_EQ(GetWindowLongPtrW(window, GWLP_WNDPROC), original);
    EXPECT_EQ(SendMessageW(window, WM_APP + 1, 0, 0), 0);
}

}  // namespace
