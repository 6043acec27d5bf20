#pragma once
#include <windows.h>

#include <deque>
#include <string>
#include <vector>

// Catches the message boxes and dialogs that the calling thread shows, records what they say
// and answers them, as a user would. Install it on the thread that shows the boxes.
class MessageBoxCatcher {
public:
    struct Shown {
        std::wstring caption;
        std::wstring text;      // the message text (control 0xFFFF of a message box)
        LONG_PTR textExStyle;   // extended style of the text control (WS_EX_RTLREADING)
        std::wstring className;
    };

    MessageBoxCatcher();
    ~MessageBoxCatcher();
    MessageBoxCatcher(const MessageBoxCatcher&) = delete;
    MessageBoxCatcher& operator=(const MessageBoxCatcher&) = delete;

    // Answers are used in order (IDOK, IDCANCEL, IDYES, IDNO ...); without one a box gets IDOK.
    void QueueAnswer(int commandId);
    const std::vector<Shown>& Boxes() const { return m_boxes; }
    void Clear() { m_boxes.clear(); }

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam);
    HHOOK m_hook;
    std::deque<int> m_answers;
    std::vector<Shown> m_boxes;
};
