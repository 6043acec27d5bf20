/*
 * Drives the program's modal dialogs from inside their own message loops and supplies the fixture
 * that tests build on. Scripts keeps queued steps and posts a message for each to a hidden window;
 * whichever loop is running dispatches it, the step's finder looks up the dialog, and the step
 * works its controls through the helpers below. A second posted message then checks that the
 * dialog has gone. Meanwhile OwnDialogsIgnored marks these dialogs on activation so that
 * DialogCatcher leaves them alone. Steps must be queued on the thread that runs the dialogs,
 * before the modal call that needs them.
 */
#include "DialogsTestSupport.h"

#include <algorithm>

#include "TestPaths.h"
#include "DialogBase.h"
#include "resources/resource.h"

namespace dlgtest {

namespace {

constexpr UINT kRunStep = WM_APP + 1;
constexpr UINT kCheckStepEnded = WM_APP + 2;
constexpr int kStepPatience = 200;  // times a step is put back while its dialog is not up

}  // namespace

// ---------------------------------------------------------------------------------------------
// Scripts

Scripts::Scripts() {
    // A message-only window is never shown or enumerated, yet any message loop of its thread
    // dispatches to it, a modal dialog's loop included. It belongs to the thread that first calls
    // Get().
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = &Scripts::WindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"KorviaDialogScripts";
    RegisterClassW(&windowClass);
    m_window = CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               windowClass.hInstance, nullptr);
}

Scripts& Scripts::Get() {
    static Scripts* scripts = new Scripts;
    return *scripts;
}

// The message carries no step: each one handles whatever is at the front of m_steps, which keeps
// the order even when an earlier step has to wait.
void Scripts::Queue(std::function<HWND()> findDialog, std::function<void(HWND)> step) {
    m_steps.push_back({std::move(findDialog), std::move(step)});
    PostMessageW(m_window, kRunStep, 0, 0);
}

LRESULT CALLBACK Scripts::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Not Get(): the window gets its first messages while Get() is still making it.
    if (message != kRunStep && message != kCheckStepEnded)
        return DefWindowProcW(window, message, wParam, lParam);
    Scripts& self = Get();
    if (message == kRunStep && !self.m_steps.empty()) {
        HWND dialog = self.m_steps.front().find();
        if (!dialog) {
            // Keys and commands posted after the step may still have to open the dialog: the
            // step waits behind them, for a while.
            if (++self.m_steps.front().waited < kStepPatience) {
                // With a patience of 200 a step is put back at most 199 times; the 200th failed
                // lookup drops it and fails the test.
                PostMessageW(window, kRunStep, 0, 0);
                return 0;
            }
            self.m_steps.erase(self.m_steps.begin());
            ADD_FAILURE() << "the dialog of a script step did not come up";
            return 0;
        }
        // Moved out and erased before it runs, because a step can queue more steps or click a
        // button that opens another modal dialog. That inner loop comes back into this procedure
        // and must find the next step at the front, not this one again.
        Step step = std::move(self.m_steps.front());
        self.m_steps.erase(self.m_steps.begin());
        step.run(dialog);
        // Checked after whatever the step ended has gone: a dialog still up then was left open.
        PostMessageW(window, kCheckStepEnded, reinterpret_cast<WPARAM>(dialog), 0);
        return 0;
    }
    if (message == kCheckStepEnded) {
        HWND dialog = reinterpret_cast<HWND>(wParam);
        // A dialog that ended normally is already destroyed here, so IsWindow is false and nothing
        // happens.
        if (IsWindow(dialog) && DialogBase::FromWindow(dialog)) {
            ADD_FAILURE() << "a script step left its dialog open";
            EndDialog(dialog, -2);
        }
        return 0;
    }
    // A run message that finds no steps, for example after Clear(), ends up here and does nothing.
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND FindDialog(int controlId) {
    struct Search {
        int id;
        HWND found;
    } search = {controlId, nullptr};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM context) -> BOOL {
            // The callback captures nothing, as a Windows callback requires, so the id and the
            // result travel through the context pointer. If no window matches, found stays null
            // and a waiting step tries again.
            auto* s = reinterpret_cast<Search*>(context);
            wchar_t className[16] = {};
            GetClassNameW(window, className, 16);
            // Windows come newest first: the first match is the newest dialog.
            if (wcscmp(className, L"#32770") == 0 && GetDlgItem(window, s->id) &&
                DialogBase::FromWindow(window)) {
                s->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND EntryDialog() { return FindDialog(IDC_ENTRY_NAME); }
HWND GroupDialog() { return FindDialog(IDC_GROUP_NAME); }
HWND AddMembersDialog() { return FindDialog(IDC_ADD_MEMBERS_CHOSEN); }

// ---------------------------------------------------------------------------------------------
// Own dialogs

namespace {
thread_local HHOOK t_ownDialogsHook = nullptr;
}

// The hook installed last is called first. Being made after the DialogCatcher therefore lets this
// one mark a window before the catcher looks for the mark.
OwnDialogsIgnored::OwnDialogsIgnored() {
    m_hook = SetWindowsHookExW(WH_CBT, &OwnDialogsIgnored::Hook, nullptr, GetCurrentThreadId());
    t_ownDialogsHook = m_hook;
}

OwnDialogsIgnored::~OwnDialogsIgnored() {
    if (m_hook) UnhookWindowsHookEx(m_hook);
    t_ownDialogsHook = nullptr;
}

LRESULT CALLBACK OwnDialogsIgnored::Hook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE) {
        HWND window = reinterpret_cast<HWND>(wParam);
        for (int id : {IDC_ENTRY_NAME, IDC_GROUP_NAME, IDC_ADD_MEMBERS_CHOSEN, IDC_MAIN_LIST, IDC_IMPEXP_FIELDS})
            if (GetDlgItem(window, id)) DialogCatcher::Ignore(window);
        // A scripted dialog is worked before it is ever shown: one that is being shown had no
        // script, and nobody would close it.
        if (!GetDlgItem(window, IDC_MAIN_LIST) && IsWindowVisible(window) && DialogBase::FromWindow(window) &&
            (GetDlgItem(window, IDC_ENTRY_NAME) || GetDlgItem(window, IDC_GROUP_NAME) ||
             GetDlgItem(window, IDC_ADD_MEMBERS_CHOSEN))) {
            ADD_FAILURE() << "a dialog came up without a script";
            // Cancelling ends the modal loop, so the test fails instead of hanging.
            PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        }
    }
    // Passed on only after the marking above; a catcher further down the chain would otherwise
    // record and answer the program's own dialog.
    return CallNextHookEx(t_ownDialogsHook, code, wParam, lParam);
}

// ---------------------------------------------------------------------------------------------
// What a user does

std::wstring TextOf(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    const int length = control ? GetWindowTextLengthW(control) : 0;
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    // GetWindowTextW returns the count without the terminator, which trims the extra character; a
    // missing control gives an empty string.
    text.resize(control ? static_cast<size_t>(GetWindowTextW(control, text.data(), length + 1)) : 0);
    return text;
}

void SetText(HWND dialog, int id, const std::wstring& text) { SetDlgItemTextW(dialog, id, text.c_str()); }

std::vector<LRESULT> Type(HWND dialog, int id, const std::wstring& text) {
    HWND control = GetDlgItem(dialog, id);
    std::vector<LRESULT> answers;
    // Sent straight to the control, so each answer is known before the next character goes in:
    // "ab" gives two answers, in order.
    for (wchar_t c : text) answers.push_back(SendMessageW(control, WM_CHAR, c, 1));
    return answers;
}

void Paste(HWND dialog, int id, const std::wstring& text) {
    HWND control = GetDlgItem(dialog, id);
    // A failed assertion leaves only this function, so the calling test carries on without the
    // paste.
    ASSERT_TRUE(OpenClipboard(control));
    EmptyClipboard();
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    memcpy(GlobalLock(memory), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    GlobalUnlock(memory);
    // From here the system owns the memory, so it is not freed here.
    SetClipboardData(CF_UNICODETEXT, memory);
    // Closed before WM_PASTE, because the control has to open the clipboard itself to read it.
    CloseClipboard();
    SendMessageW(control, WM_PASTE, 0, 0);
}

void Focus(HWND dialog, int id) {
    // Goes through the dialog manager, which also updates the default button; SetFocus alone would
    // not. TRUE says that wParam is a control's handle.
    SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, id)), TRUE);
}

// Returns only when the click has been handled; if it opens a modal dialog, that means after the
// dialog has closed.
void Click(HWND dialog, int id) { SendMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

bool Enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }

// Reads the control's own style bit, since IsWindowVisible would be false for every control while
// the dialog itself is still hidden.
bool Visible(HWND dialog, int id) {
    return (GetWindowLongPtrW(GetDlgItem(dialog, id), GWL_STYLE) & WS_VISIBLE) != 0;
}

void SelectRows(HWND list, const std::vector<int>& rows) {
    // Index -1 addresses all rows, so the old selection is cleared before the new rows are added.
    ListView_SetItemState(list, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    for (int row : rows) ListView_SetItemState(list, row, LVIS_SELECTED, LVIS_SELECTED);
}

void DoubleClickRow(HWND dialog, int listId, int row) {
    HWND list = GetDlgItem(dialog, listId);
    SelectRows(list, {row});
    // Sends the dialog the notification a list view sends on a double click, without any mouse
    // input.
    NMITEMACTIVATE activate = {};
    activate.hdr.hwndFrom = list;
    activate.hdr.idFrom = static_cast<UINT_PTR>(listId);
    activate.hdr.code = NM_DBLCLK;
    activate.iItem = row;
    SendMessageW(dialog, WM_NOTIFY, static_cast<WPARAM>(listId), reinterpret_cast<LPARAM>(&activate));
}

std::vector<std::wstring> ListNames(HWND list) {
    std::vector<std::wstring> names;
    for (int i = 0; i < ListView_GetItemCount(list); ++i) {
        wchar_t text[80] = {};
        // Column 0 only, cut to 79 characters by the buffer.
        ListView_GetItemText(list, i, 0, text, 80);
        names.emplace_back(text);
    }
    return names;
}

// In row order, so an index here matches the same index in ListNames.
std::vector<LPARAM> ListIds(HWND list) {
    std::vector<LPARAM> ids;
    for (int i = 0; i < ListView_GetItemCount(list); ++i) {
        LVITEMW item = {};
        item.mask = LVIF_PARAM;
        item.iItem = i;
        ListView_GetItem(list, &item);
        ids.push_back(item.lParam);
    }
    return ids;
}

// ---------------------------------------------------------------------------------------------
// Books

std::string Utf8(const std::wstring& text) { return CKString(text.c_str()).GetAsUtf8(); }
std::wstring Wide(const std::string& utf8) { return CKString::FromUtf8(utf8.c_str()).GetString(); }

}  // namespace dlgtest

// ---------------------------------------------------------------------------------------------
// Fixture

void DialogsTest::SetUp() {
    ModelTest::SetUp();
    ownDialogs = std::make_unique<dlgtest::OwnDialogsIgnored>();
}

void DialogsTest::TearDown() {
    // Checked before Clear(), which would hide steps that never ran and would otherwise be carried
    // into the next test.
    EXPECT_EQ(dlgtest::Scripts::Get().Pending(), 0u) << "a script step never ran";
    dlgtest::Scripts::Get().Clear();
    // Undone in the reverse order of SetUp: this hook goes first, then the base fixture.
    ownDialogs.reset();
    pbtest::ListHost::Pump();
    ModelTest::TearDown();
}

std::wstring DialogsTest::ShowBook(const wchar_t* name, const char* format, const std::string& listing,
                                   bool readOnly) {
    const std::wstring path = Book(name, format, listing);
    Show(path, readOnly);
    return path;
}

void DialogsTest::SelectRow(const std::wstring& name) { Select({name.c_str()}); }
