#pragma once
#include <windows.h>

#include <atomic>

#include "CKString.h"
#include "DialogBase.h"
#include "UniqueHandle.h"

// A progress window with an endlessly moving bar, run on a thread of its own so it keeps moving
// while the user-interface thread is busy with a long task.
class ActivityDialog : public DialogBase {
public:
    // placementMode 1 gives the window the owner's size and position; any other value keeps
    // its own size, centred over the owner (or the desktop when there is no owner).
    explicit ActivityDialog(HWND owner, int placementMode = 0);
    ~ActivityDialog() override;
    ActivityDialog(const ActivityDialog&) = delete;
    ActivityDialog& operator=(const ActivityDialog&) = delete;

    // An empty message shows the bar alone.
    void Start(const CKString& title, const CKString& message);
    void Stop();

    // Before Start: the window gets a button of this text that asks the task to stop (see
    // CancelRequested). Without it the window has no button.
    void AllowCancel(const CKString& buttonText) { m_cancelText = buttonText; }
    // Any thread: the bar shows done of total from its next tick on, instead of moving endlessly.
    void SetProgress(unsigned done, unsigned total);
    // Any thread: the user pressed the button.
    bool CancelRequested() const { return m_cancelRequested.load(); }
    // On the busy user-interface thread: lets its windows repaint, and dispatches nothing else,
    // so the windows behind the progress window do not go blank while the task runs.
    static void RepaintWaitingWindows();

    // For the owner and tests (any thread): the progress window while it is up.
    HWND Window() const { return m_window.load(); }
    bool IsUp() const { return m_up.load(); }
    int LastPosition() const { return static_cast<int>(m_lastPosition.load()); }

    static constexpr UINT_PTR kTimerId = 7;
    static constexpr int kCancelButtonId = IDCANCEL;

protected:
    // On the activity thread.
    INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    static unsigned __stdcall ThreadMain(void* context);
    void OnInitDialog(HWND window);
    void OnTimer(HWND window);
    void AddCancelButton(HWND window);

    CKString m_title;
    CKString m_message;
    int m_step = 0;
    std::atomic<unsigned> m_lastPosition{0};
    UniqueHandle m_thread;
    HCURSOR m_waitCursor;
    UniqueHandle m_readyEvent;
    std::atomic<HWND> m_window{nullptr};
    int m_period = 0;
    int m_maximum = 0;
    HWND m_owner;
    int m_placementMode;
    std::atomic<bool> m_up{false};
    // Set by Stop before it looks for the window, so a window that comes up later closes itself.
    std::atomic<bool> m_stopRequested{false};
    UINT m_template = 0;
    CKString m_cancelText;
    std::atomic<bool> m_cancelRequested{false};
    std::atomic<unsigned> m_done{0};
    std::atomic<unsigned> m_total{0};
};
