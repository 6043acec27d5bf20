#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ControlsHost.h"
#include "KEdit.h"

using namespace ctltest;

namespace {

// Counts the refusal beeps instead of sounding them.
class CountingKEdit : public KEdit {
public:
    int beeps = 0;

protected:
    void Beep() override { ++beeps; }
};

std::wstring Escaped(wchar_t c) {
    if (c >= 0x20 && c < 0x7F) return std::wstring(1, c);
    wchar_t text[16];
    swprintf(text, 16, L"U+%04X", static_cast<unsigned>(c));
    return text;
}

// One way of building a set: each step adds or removes the characters of a notation; a null
// notation with add stands for AttachEdit without a notation (every character).
struct Step {
    const wchar_t* notation;
    bool add;
};
struct NotationCase {
    const char* name;
    std::vector<Step> steps;
    std::wstring in;   // characters in the set
    std::wstring out;  // characters not in it
};

TEST(KEditNotation, BuildsTheSetsOfTheTable) {
    const NotationCase cases[] = {
        {"a range stands for its ends and everything between", {{L"a-c", true}}, L"abc", L"`d-"},
        {"the digit range takes whole characters", {{L"0-9", true}}, L"0123456789",
         // letters whose low 8 bits are those of digits: U+0130, U+0131, U+0639, U+FF10 ...
         L"/:\u0130\u0131\u0639\u0730\uFF10\uFF19a"},
        {"a hyphen at the start stands for itself", {{L"-ab", true}}, L"-ab", L"c,."},
        {"a hyphen at the end stands for itself", {{L"ab-", true}}, L"ab-", L"c,."},
        {"an escaped hyphen stands for itself", {{L"a\\-c", true}}, L"a-c", L"b"},
        {"a range written downwards stands for its ends only", {{L"z-a", true}}, L"za", L"bmy-"},
        {"a backslash at the end ends the notation", {{L"ab\\", true}}, L"ab", L"\\"},
        {"an escaped backslash stands for itself", {{L"a\\\\b", true}}, L"a\\b", L"c"},
        {"an escape in a range's end", {{L"a-\\c", true}}, L"abc", L"\\d"},
        {"ranges run on from the last character taken", {{L"a-c-e", true}}, L"abcde", L"f-"},
        {"a range up to 0xFF ends", {{L"\u00FA-\u00FF", true}}, L"\u00FA\u00FD\u00FF", L"\u00F9\u0100\u01FA"},
        {"a range up to 0xFFFF ends", {{L"\uFFFD-\uFFFF", true}}, L"\uFFFE\uFFFF", L"\uFFFC\u00FF"},
        {"letters of other scripts by their own codes", {{L"\u05D0-\u05EA", true}}, L"\u05D0\u05D1\u05EA",
         L"\u00D0\u00EA\u05CF"},
        {"the fax characters", {{L"0123456789 +()*#,.pPwW-", true}}, L"09 +()*#,.pPwW-", L"aAx/|[\u0130"},
        {"everything but three", {{nullptr, true}, {L"|[]", false}}, L"aZ09 ~\u05D0\u057C\u055B\u055D\u4E2D\uFFFF",
         L"|[]"},
        {"added then partly removed", {{L"a-z", true}, {L"aeiou", false}}, L"bcdz", L"aeiou"},
        {"an empty set allows nothing", {}, L"", L"a0 -\u05D0"},
    };
    for (const NotationCase& c : cases) {
        SCOPED_TRACE(c.name);
        KEdit edit;
        for (const Step& step : c.steps) {
            if (step.notation)
                edit.AllowChars(step.notation, step.add);
            else
                EXPECT_FALSE(edit.AttachEdit(4242, nullptr, nullptr));  // no control: the set is still built
        }
        for (wchar_t ch : c.in) EXPECT_TRUE(edit.IsCharAllowed(ch)) << Escaped(ch);
        for (wchar_t ch : c.out) EXPECT_FALSE(edit.IsCharAllowed(ch)) << Escaped(ch);
    }
}

TEST(KEditNotation, EditingKeysPassAndCtrlVNever) {
    KEdit empty;
    for (wchar_t key : {3, 8, 24, 26}) EXPECT_TRUE(empty.IsCharAllowed(key)) << int(key);
    EXPECT_FALSE(empty.IsCharAllowed(22));
    KEdit everything;
    everything.AttachEdit(4242, nullptr, nullptr);
    EXPECT_FALSE(everything.IsCharAllowed(22));
}

class KEditTest : public ::testing::Test {
protected:
    HWND Field() const { return host.Item(kEdit); }
    std::wstring Text(HWND window = nullptr) const {
        if (!window) window = Field();
        wchar_t text[256] = {};
        GetWindowTextW(window, text, 256);
        return text;
    }
    void Type(const std::wstring& text, UINT message = WM_CHAR) {
        for (wchar_t c : text) SendMessageW(Field(), message, c, 1);
    }
    static bool PutOnClipboard(HWND owner, const std::wstring& text) {
        if (!OpenClipboard(owner)) return false;
        EmptyClipboard();
        HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
        memcpy(GlobalLock(memory), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
        GlobalUnlock(memory);
        const bool set = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
        CloseClipboard();
        return set;
    }
    // A key pressed with the modifiers held, through the thread's key state and
    // TranslateMessage as the message loop does it.
    void PressKey(UINT key, std::initializer_list<UINT> held) {
        BYTE state[256] = {};
        GetKeyboardState(state);
        BYTE saved[256];
        memcpy(saved, state, sizeof state);
        for (UINT modifier : held) state[modifier] = 0x80;
        SetKeyboardState(state);
        Sleep(kKeyStateCacheMs);  // Wine answers GetKeyState from a copy up to 50 ms old
        PostMessageW(Field(), WM_KEYDOWN, key, 1);
        ControlsHost::Pump();
        PostMessageW(Field(), WM_KEYUP, key, 0xC0000001);
        ControlsHost::Pump();
        SetKeyboardState(saved);
        Sleep(kKeyStateCacheMs);
    }
    static constexpr DWORD kKeyStateCacheMs = 60;

    ControlsHost& host = ControlsHost::Get();
    CountingKEdit filter;
};

TEST_F(KEditTest, TypedCharactersOutsideTheSetAreRefusedWithABeep) {
    const CKString digits(L"0-9");
    ASSERT_TRUE(filter.AttachEdit(kEdit, host.Window(), &digits));
    EXPECT_EQ(filter.Edit(), Field());
    Type(L"1a2\u01303\u0639");
    EXPECT_EQ(Text(), L"123");
    EXPECT_EQ(filter.beeps, 3);
    EXPECT_EQ(SendMessageW(Field(), WM_CHAR, L'x', 1), 1);  // refused without the control
    // Characters from an input method are refused alike.
    Type(L"4\u0661", WM_IME_CHAR);
    ControlsHost::Pump();
    EXPECT_EQ(Text(), L"1234");
    EXPECT_EQ(filter.beeps, 5);
    // The editing keys still work.
    Type(L"\b");
    EXPECT_EQ(Text(), L"123");
}

TEST_F(KEditTest, NameFieldTakesEveryLetterButTheThreeMarks) {
    ASSERT_TRUE(filter.AttachEdit(kEdit, host.Window(), nullptr));
    filter.AllowChars(L"|[]", false);
    Type(L"Ana [\u05D0\u05D1] \u057C|\u4E2D");
    EXPECT_EQ(Text(), L"Ana \u05D0\u05D1 \u057C\u4E2D");
    EXPECT_EQ(filter.beeps, 3);
}

TEST_F(KEditTest, CtrlVBeepsAndInsertsNothing) {
    const CKString digits(L"0-9v");  // a "v" typed without Ctrl would go in
    ASSERT_TRUE(filter.AttachEdit(kEdit, host.Window(), &digits));
    ASSERT_TRUE(PutOnClipboard(host.Window(), L"12345"));
    SetWindowTextW(Field(), L"9");
    PressKey('V', {VK_CONTROL, VK_LCONTROL});
    EXPECT_EQ(Text(), L"9");
    EXPECT_EQ(filter.beeps, 1);
    EXPECT_EQ(SendMessageW(Field(), WM_CHAR, 22, 1), 1);
    EXPECT_EQ(Text(), L"9");
    EXPECT_EQ(filter.beeps, 2);
}

// Pasting by other means (the context menu, Shift+Insert) keeps only the characters of the
// set, at once, so that Enter cannot save what was pasted.
TEST_F(KEditTest, PastedTextKeepsOnlyTheCharactersOfTheSet) {
    const CKString fax(L"0123456789 +()*#,.pPwW-");
    ASSERT_TRUE(filter.AttachEdit(kEdit, host.Window(), &fax));
    SetWindowTextW(Field(), L"+1 ");
    SendMessageW(Field(), EM_SETSEL, 3, 3);

    ASSERT_TRUE(PutOnClipboard(host.Window(), L"(555) 12-ab34 \u0661\u0130"));
    SendMessageW(Field(), WM_PASTE, 0, 0);
    EXPECT_EQ(Text(), L"+1 (555) 12-34 ");
    EXPECT_EQ(filter.beeps, 1);
    // The caret is after the pasted text, and the paste can be undone.
    DWORD start = 0, end = 0;
    SendMessageW(Field(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 15u);
    EXPECT_TRUE(SendMessageW(Field(), EM_CANUNDO, 0, 0));

    // Clean text goes in as it is, without a beep.
    ASSERT_TRUE(PutOnClipboard(host.Window(), L"99"));
    SendMessageW(Field(), WM_PASTE, 0, 0);
    EXPECT_EQ(Text(), L"+1 (555) 12-34 99");
    EXPECT_EQ(filter.beeps, 1);

    // Shift+Insert pastes through the same filter.
    SetWindowTextW(Field(), L"");
    ASSERT_TRUE(PutOnClipboard(host.Window(), L"x7y8"));
    PressKey(VK_INSERT, {VK_SHIFT, VK_LSHIFT});
    EXPECT_EQ(Text(), L"78");
    EXPECT_EQ(filter.beeps, 2);

    // Nothing left to paste: nothing is inserted, and the beep says why.
    ASSERT_TRUE(PutOnClipboard(host.Window(), L"abc"));
    SendMessageW(Field(), WM_PASTE, 0, 0);
    EXPECT_EQ(Text(), L"78");
    EXPECT_EQ(filter.beeps, 3);

    // Text put in by another program through EM_REPLACESEL is filtered the same way.
    SendMessageW(Field(), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"9z"));
    EXPECT_EQ(Text(), L"789");
    EXPECT_EQ(filter.beeps, 4);
}

TEST_F(KEditTest, PastedLinesEndAtTheFirstLineBreakInASingleLineField) {
    const CKString digits(L"0-9");
    ASSERT_TRUE(filter.AttachEdit(kEdit, host.Window(), &digits));
    ASSERT_TRUE(PutOnClipboard(host.Window(), L"12a\r\n34"));
    SendMessageW(Field(), WM_PASTE, 0, 0);
    EXPECT_EQ(Text(), L"12");
    EXPECT_EQ(filter.beeps, 1);
}

// Text the program put into the field (a stored value shown for editing) is the user's data: it
// stays as it is when the field loses the focus, and what the user types next is still filtered.
TEST_F(KEditTest, FocusLossKeepsTheTextTheProgramSet) {
    const CKString mailbox(L"0123456789");
    ASSERT_TRUE(filter.AttachEdit(kEdit, host.Window(), &mailbox));
    SetWindowTextW(Field(), L"1x2\u0661\u01303");
    EXPECT_EQ(Text(), L"1x2\u0661\u01303");
    SetFocus(Field());
    SetFocus(host.Item(kOtherEdit));
    if (GetFocus() != host.Item(kOtherEdit)) SendMessageW(Field(), WM_KILLFOCUS, 0, 0);
    SendMessageW(Field(), WM_KILLFOCUS, 0, 0);
    EXPECT_EQ(Text(), L"1x2\u0661\u01303");
    EXPECT_EQ(filter.beeps, 0);
    SendMessageW(Field(), EM_SETSEL, 0, -1);
    EXPECT_EQ(SendMessageW(Field(), WM_CHAR, L'y', 0), 1);
    EXPECT_EQ(filter.beeps, 1);
    EXPECT_EQ(Text(), L"1x2\u0661\u01303");
}

TEST_F(KEditTest, MultiLineFieldKeepsItsLineBreaksWhenTheyAreInTheSet) {
    CountingKEdit lines;
    const CKString notation(L"a-z\r\n");
    ASSERT_TRUE(lines.AttachEdit(kMultiLineEdit, host.Window(), &notation));
    ASSERT_TRUE(PutOnClipboard(host.Window(), L"ab1\r\ncd"));
    SendMessageW(host.Item(kMultiLineEdit), WM_PASTE, 0, 0);
    EXPECT_EQ(Text(host.Item(kMultiLineEdit)), L"ab\r\ncd");
    EXPECT_EQ(lines.beeps, 1);
}

TEST_F(KEditTest, AttachHooksOnceAndDestructionUnhooks) {
    HWND field = host.Item(kOtherEdit);
    const LONG_PTR original = GetWindowLongPtrW(field, GWLP_WNDPROC);
    {
        CountingKEdit digits;
        const CKString notation(L"0-9");
        ASSERT_TRUE(digits.AttachEdit(kOtherEdit, host.Window(), &notation));
        EXPECT_NE(GetWindowLongPtrW(field, GWLP_WNDPROC), original);
        // A second attach would hook the field to itself.
        EXPECT_FALSE(digits.AttachEdit(kOtherEdit, host.Window(), &notation));
        SendMessageW(field, WM_CHAR, L'5', 1);
        SendMessageW(field, WM_CHAR, L'x', 1);
        EXPECT_EQ(digits.beeps, 1);
        EXPECT_EQ(Text(field), L"5");
        EXPECT_FALSE(digits.AttachEdit(4242, host.Window(), &notation));  // no such control
    }
    EXPECT_EQ(GetWindowLongPtrW(field, GWLP_WNDPROC), original);
    SendMessageW(field, WM_CHAR, L'x', 1);
    EXPECT_EQ(Text(field), L"5x");
}

}  // namespace
