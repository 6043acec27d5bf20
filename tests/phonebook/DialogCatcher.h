#pragma once
#include <windows.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

// Catches the message boxes and dialogs (#32770) that the calling thread shows, records what
// they say and answers them as a user would. Knows the program's message dialog (text 1258,
// button 1257) besides standard message boxes (text 0xFFFF). Install it on the thread that
// shows the windows.
class DialogCatcher {
public:
    struct Shown {
        std::wstring caption;
        std::wstring text;
        std::wstring button;  // the message dialog's button text
        bool messageDialog = false;
        LONG_PTR textExStyle = 0;    // of the text control (WS_EX_RTLREADING)
        LONG_PTR windowExStyle = 0;  // of the window (WS_EX_LAYOUTRTL)
        int defaultId = 0;           // DM_GETDEFID
        HWND owner = nullptr;
        bool iconSet = false;  // the message dialog's icon control holds an icon
        UINT boxStyle = 0;     // a message box's MB_ flags, as the box was asked for
    };
    // Answers the next window: a command id for a message box (IDOK, IDCANCEL ...); any id
    // clicks a message dialog's button, except kCloseBox which closes it by its close box.
    static constexpr int kCloseBox = -1;

    DialogCatcher();
    ~DialogCatcher();
    DialogCatcher(const DialogCatcher&) = delete;
    DialogCatcher& operator=(const DialogCatcher&) = delete;

    void QueueAnswer(int commandId);
    // Runs whileShown while the next window is up, then answers it with the command id.
    void QueueAnswer(int commandId, std::function<void()> whileShown);
    // The next window gets this instead of an answer (file dialogs).
    void QueueAction(std::function<void(HWND)> action);
    // Windows that are not to be caught (the test's own dialogs).
    static void Ignore(HWND window);

    const std::vector<Shown>& Windows() const { return m_shown; }
    size_t Count() const { return m_shown.size(); }
    const Shown& Last() const { return m_shown.back(); }
    void Clear() { m_shown.clear(); }

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK CallHook(int code, WPARAM wParam, LPARAM lParam);
    void Catch(HWND window);

    HHOOK m_hook;
    HHOOK m_callHook;
    HWND m_initialising = nullptr;
    UINT m_initialisingStyle = 0;
    std::deque<std::function<void(HWND)>> m_actions;
    std::vector<Shown> m_shown;
};
