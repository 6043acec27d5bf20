// The placeholder of a required field above the field's character filter, on real edit controls.
#include <gtest/gtest.h>

#include "DialogsTestSupport.h"
#include "KEdit.h"
#include "PlaceholderField.h"

namespace {

// SetUp turns the distance from kFieldId into a row, so the three edits get their tops at 10, 40
// and 70 and, being 22 high, do not overlap.
constexpr int kFieldId = 3001;
constexpr int kOtherId = 3002;
constexpr int kBareId = 3003;
const wchar_t kPlaceholder[] = L"<none>";

// A digits-only filter that counts its refusal sounds.
class CountingFilter : public KEdit {
public:
    int beeps = 0;

protected:
    // Replaces the sound by a count, so a test run stays silent and a refusal becomes a number to
    // compare.
    void Beep() override { ++beeps; }
};

class PlaceholderFieldTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int id : {kFieldId, kOtherId, kBareId})
            CreateWindowExW(
                WS_EX_CLIENTEDGE, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 10,
                10 + (id - kFieldId) * 30, 120, 22, host.Window(),
                reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
        const CKString digits(L"0-9");
        // The order makes the layers: the filter goes on kFieldId first and the placeholder over
        // it. kBareId has the same filter without a placeholder, for comparison; kOtherId has
        // neither and serves to take the focus.
        ASSERT_TRUE(filter.AttachEdit(kFieldId, host.Window(), &digits));
        ASSERT_TRUE(bareFilter.AttachEdit(kBareId, host.Window(), &digits));
        ASSERT_TRUE(placeholder.Attach(host.Window(), kFieldId, kPlaceholder));
    }
    void TearDown() override {
        // Let go while the edit still exists. The edits follow, because the host window is not
        // made here and would keep them, and their ids, for the next test.
        placeholder.Detach();
        for (int id : {kFieldId, kOtherId, kBareId}) DestroyWindow(GetDlgItem(host.Window(), id));
    }
    HWND Item(int id) const { return GetDlgItem(host.Window(), id); }
    std::wstring TextOf(int id) const { return dlgtest::TextOf(host.Window(), id); }
    // SetFocus sends the focus messages before it returns, so all that the field does on entering
    // and leaving is done when this ends.
    void EnterAndLeave(int id) {
        SetFocus(Item(id));
        SetFocus(Item(kOtherId));
    }

    pbtest::ListHost& host = pbtest::ListHost::Get();
    CountingFilter filter, bareFilter;
    PlaceholderField placeholder;  // above the filter, unhooked first
};

TEST_F(PlaceholderFieldTest, LeavingTheFieldKeepsThePlaceholderWithoutASound) {
    SetWindowTextW(Item(kFieldId), kPlaceholder);
    SetWindowTextW(Item(kBareId), kPlaceholder);
    EnterAndLeave(kFieldId);
    EnterAndLeave(kBareId);
    EXPECT_EQ(TextOf(kFieldId), kPlaceholder);
    EXPECT_EQ(filter.beeps, 0);
    // The same text in a field without the placeholder: the program's text, kept as it is.
    EXPECT_EQ(TextOf(kBareId), kPlaceholder);
    EXPECT_EQ(bareFilter.beeps, 0);
}

TEST_F(PlaceholderFieldTest, TheFilterStillRefusesWhatIsTyped) {
    SetWindowTextW(Item(kFieldId), L"12<none>3");
    EnterAndLeave(kFieldId);
    EXPECT_EQ(TextOf(kFieldId), L"12<none>3");
    EXPECT_EQ(filter.beeps, 0);
    // With the whole text selected, a character let through would replace all of it, so the
    // unchanged text below shows that nothing got in.
    SendMessageW(Item(kFieldId), EM_SETSEL, 0, -1);
    EXPECT_EQ(SendMessageW(Item(kFieldId), WM_CHAR, L'<', 0), 1);
    EXPECT_EQ(filter.beeps, 1);
    EXPECT_EQ(TextOf(kFieldId), L"12<none>3");
}

TEST_F(PlaceholderFieldTest, EnteringTheFieldSelectsThePlaceholderSoTypingReplacesIt) {
    SetWindowTextW(Item(kFieldId), kPlaceholder);
    // The focus starts elsewhere, so that the click is what enters the field.
    SetFocus(Item(kOtherId));
    // A click in the middle of the text.
    const LPARAM point = MAKELPARAM(20, 8);
    SendMessageW(Item(kFieldId), WM_LBUTTONDOWN, MK_LBUTTON, point);
    SendMessageW(Item(kFieldId), WM_LBUTTONUP, 0, point);
    // Start values that differ from the expected 0 and 6, so an EM_GETSEL that fills in nothing
    // fails the test.
    DWORD start = 1, end = 0;
    SendMessageW(Item(kFieldId), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, wcslen(kPlaceholder));
    dlgtest::Type(host.Window(), kFieldId, L"42");
    EXPECT_EQ(TextOf(kFieldId), L"42");
    // A second click in a field that has the focus places the caret as usual.
    SetWindowTextW(Item(kFieldId), kPlaceholder);
    // An empty selection at 2 in a field that already has the focus; the click must leave it
    // empty, wherever the caret lands.
    SendMessageW(Item(kFieldId), EM_SETSEL, 2, 2);
    SendMessageW(Item(kFieldId), WM_LBUTTONDOWN, MK_LBUTTON, point);
    SendMessageW(Item(kFieldId), WM_LBUTTONUP, 0, point);
    SendMessageW(Item(kFieldId), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, end);
}

TEST(PlaceholderFieldRules, BlankAndThePlaceholderInAnyCaseAreNotGiven) {
    struct Case {
        const wchar_t* text;
        bool notGiven;
    };
    for (const Case& c : {Case{L"", true}, Case{L"   ", true}, Case{L"<none>", true}, Case{L"<NONE>", true},
                          Case{L"<none> x", false}, Case{L"x", false}})
        EXPECT_EQ(PlaceholderField::IsNotGiven(c.text, L"<none>"), c.notGiven) << dlgtest::Utf8(c.text);
}

}  // namespace
