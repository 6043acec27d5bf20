#include "MessageBoxCatcher.h"

namespace {
thread_local MessageBoxCatcher* t_catcher = nullptr;

std::wstring WindowText(HWND window) {
    if (!window) return std::wstring();
    int length = GetWindowTextLengthW(window);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    GetWindowTextW(window, text.data(), length + 1);
    text.resize(wcslen(text.c_str()));
    return text;
}
}  // namespace

MessageBoxCatcher::MessageBoxCatcher() {
    t_catcher = this;
    m_hook = SetWindowsHookExW(WH_CBT, Hook, nullptr, GetCurrentThreadId());
}

MessageBoxCatcher::~MessageBoxCatcher() {
    if (m_hook) UnhookWindowsHookEx(m_hook);
    t_catcher = nullptr;
}

void MessageBoxCatcher::QueueAnswer(int commandId) { m_answers.push_back(commandId); }

LRESULT CALLBACK MessageBoxCatcher::Hook(int code, WPARAM wParam, LPARAM lParam) {
    MessageBoxCatcher* self = t_catcher;
    if (code == HCBT_ACTIVATE && self) {
        HWND window = reinterpret_cast<HWND>(wParam);
        wchar_t className[64] = {};
        GetClassNameW(window, className, 64);
        // A box is activated again whenever the focus comes back to it; it counts once. Only this
        // thread's boxes count: when a box closes, the system activates the next window from this
        // thread, and that may be a dialog of another program (another test running beside this
        // one), which is neither recorded nor answered.
        bool ours = GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId();
        if (ours && wcscmp(className, L"#32770") == 0 && !GetPropW(window, L"KorviaBoxCaught")) {
            SetPropW(window, L"KorviaBoxCaught", reinterpret_cast<HANDLE>(1));
            HWND textControl = GetDlgItem(window, 0xFFFF);
            Shown shown{WindowText(window), WindowText(textControl),
                        textControl ? GetWindowLongPtrW(textControl, GWL_EXSTYLE) : 0, className};
            self->m_boxes.push_back(shown);
            int answer = IDOK;
            if (!self->m_answers.empty()) {
                answer = self->m_answers.front();
                self->m_answers.pop_front();
            }
            PostMessageW(window, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(window, answer)));
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
