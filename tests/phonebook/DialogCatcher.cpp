/*
 * Watches the calling thread through two window hooks, records dialogs and message boxes as they
 * are activated, and answers them from a queue. For a message box, CallHook runs first and notes
 * the requested style at WM_INITDIALOG; Hook then passes the activated window to Catch, which
 * stores a Shown and runs the front action. The hooks are static callbacks, so they find the
 * object through a thread-local pointer. Answers must be queued before their window comes up, and
 * they are used in order.
 */
#include "DialogCatcher.h"

namespace {

thread_local DialogCatcher* t_catcher = nullptr;
constexpr wchar_t kCaughtProperty[] = L"KorviaTestCaught";
constexpr int kMessageDialogText = 1258;
constexpr int kMessageDialogButton = 1257;

std::wstring WindowText(HWND window) {
    if (!window) return std::wstring();
    const int length = GetWindowTextLengthW(window);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    GetWindowTextW(window, text.data(), length + 1);
    // GetWindowTextLengthW may report more than is really there, so the final size comes from the
    // terminator: for "Hi" the buffer holds 3 characters and ends up 2 long.
    text.resize(wcslen(text.c_str()));
    return text;
}

// Posts instead of sending, so the activation that led here finishes first and the dialog's own
// message loop handles the answer.
void Answer(HWND window, int commandId) {
    if (GetDlgItem(window, kMessageDialogText)) {
        if (commandId == DialogCatcher::kCloseBox)
            PostMessageW(window, WM_CLOSE, 0, 0);
        else
            PostMessageW(window, WM_COMMAND, MAKEWPARAM(kMessageDialogButton, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(window, kMessageDialogButton)));
        return;
    }
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(commandId, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(window, commandId)));
}

}  // namespace

// One catcher per thread at a time: a second one would take over t_catcher, and destroying either
// clears it. Construct and destroy it on the thread that shows the windows.
DialogCatcher::DialogCatcher() {
    t_catcher = this;
    m_hook = SetWindowsHookExW(WH_CBT, Hook, nullptr, GetCurrentThreadId());
    m_callHook = SetWindowsHookExW(WH_CALLWNDPROC, CallHook, nullptr, GetCurrentThreadId());
}

DialogCatcher::~DialogCatcher() {
    if (m_hook) UnhookWindowsHookEx(m_hook);
    if (m_callHook) UnhookWindowsHookEx(m_callHook);
    t_catcher = nullptr;
}

void DialogCatcher::QueueAnswer(int commandId) {
    m_actions.push_back([commandId](HWND window) { Answer(window, commandId); });
}

void DialogCatcher::QueueAnswer(int commandId, std::function<void()> whileShown) {
    m_actions.push_back([commandId, whileShown = std::move(whileShown)](HWND window) {
        whileShown();
        Answer(window, commandId);
    });
}

void DialogCatcher::QueueAction(std::function<void(HWND)> action) { m_actions.push_back(std::move(action)); }

void DialogCatcher::Ignore(HWND window) { SetPropW(window, kCaughtProperty, reinterpret_cast<HANDLE>(1)); }

void DialogCatcher::Catch(HWND window) {
    // Marked before anything else, because an action below can activate the window again and the
    // mark keeps Hook from catching it twice.
    Ignore(window);
    Shown shown;
    shown.caption = WindowText(window);
    HWND text = GetDlgItem(window, kMessageDialogText);
    shown.messageDialog = text != nullptr;
    if (!text) text = GetDlgItem(window, 0xFFFF);
    shown.text = WindowText(text);
    shown.textExStyle = text ? GetWindowLongPtrW(text, GWL_EXSTYLE) : 0;
    shown.windowExStyle = GetWindowLongPtrW(window, GWL_EXSTYLE);
    shown.button = WindowText(GetDlgItem(window, kMessageDialogButton));
    // The low word is the id of the default button; the high word only tells whether there is one.
    shown.defaultId = LOWORD(SendMessageW(window, DM_GETDEFID, 0, 0));
    shown.owner = GetWindow(window, GW_OWNER);
    shown.iconSet = SendDlgItemMessageW(window, 1260, STM_GETICON, 0, 0) != 0;
    if (window == m_initialising) shown.boxStyle = m_initialisingStyle;
    m_shown.push_back(shown);
    // With nothing queued the window is answered with IDOK, and it is still recorded in m_shown.
    std::function<void(HWND)> action = [](HWND w) { Answer(w, IDOK); };
    if (!m_actions.empty()) {
        // Taken off the queue before it runs: an action may bring up another window, and that
        // nested Catch must find the next action at the front.
        action = std::move(m_actions.front());
        m_actions.pop_front();
    }
    action(window);
}

// A message box hands its MSGBOXPARAMS to its dialog as the WM_INITDIALOG parameter; that is
// where the flags it was asked for can be read.
LRESULT CALLBACK DialogCatcher::CallHook(int code, WPARAM wParam, LPARAM lParam) {
    DialogCatcher* self = t_catcher;
    const auto* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && self && call->message == WM_INITDIALOG && call->lParam &&
        GetDlgItem(call->hwnd, 0xFFFF) && !GetDlgItem(call->hwnd, kMessageDialogText)) {
        const auto* params = reinterpret_cast<const MSGBOXPARAMSW*>(call->lParam);
        if (params->cbSize == sizeof(MSGBOXPARAMSW)) {
            self->m_initialising = call->hwnd;
            self->m_initialisingStyle = params->dwStyle;
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK DialogCatcher::Hook(int code, WPARAM wParam, LPARAM lParam) {
    DialogCatcher* self = t_catcher;
    if (code == HCBT_ACTIVATE && self) {
        HWND window = reinterpret_cast<HWND>(wParam);
        wchar_t className[64] = {};
        GetClassNameW(window, className, 64);
        // Only this thread's windows: when a box closes, the system activates the next window from
        // this thread, which may be a dialog of another program running beside the test.
        const bool ours = GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId();
        if (ours && wcscmp(className, L"#32770") == 0 && !GetPropW(window, kCaughtProperty)) self->Catch(window);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
