#pragma once
#include <windows.h>

// The common shape of every kpbook dialog: the object is the dialog's creation parameter, the
// dialog procedure keeps it in the window's user data from WM_INITDIALOG on and forwards every
// later message to HandleMessage. The pointer is cleared when the window goes (WM_NCDESTROY) and
// when the object goes first, so no message reaches a destroyed object. A dialog whose owner is
// shown comes up centred on its owner.
class DialogBase {
public:
    DialogBase() = default;
    virtual ~DialogBase();
    DialogBase(const DialogBase&) = delete;
    DialogBase& operator=(const DialogBase&) = delete;

    // Runs the dialog modally from the program's resources; -1 when it could not be created.
    INT_PTR RunModal(HWND owner, UINT templateId);
    // Creates the dialog modelessly (not shown unless its template says so); null on failure.
    HWND CreateModeless(HWND owner, UINT templateId);

    // The dialog window while it exists, else null.
    HWND Window() const { return m_window; }

    // The object bound to a dialog window, or null.
    static DialogBase* FromWindow(HWND window);

protected:
    // Every message from WM_INITDIALOG on, WM_NCDESTROY included (the binding is cleared after
    // it). Answer as a dialog procedure does: TRUE when handled, with SetMessageResult for
    // messages that return a value.
    virtual INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;

    // For messages whose answer is a value (WM_NOTIFY, WM_CTLCOLOR*, ...): stores it and gives TRUE.
    INT_PTR SetMessageResult(LRESULT result);

    // What the dialog procedure answers before WM_INITDIALOG (the object is not known yet).
    // The main dialog answers every such message as handled; the others leave them to the system.
    void SetAnswerBeforeInit(INT_PTR answer) { m_answerBeforeInit = answer; }

private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static INT_PTR CALLBACK DialogProcHandledBeforeInit(HWND window, UINT message, WPARAM wParam,
                                                        LPARAM lParam);
    static INT_PTR Dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam, INT_PTR beforeInit);
    DLGPROC Procedure() const;

    HWND m_window = nullptr;
    INT_PTR m_answerBeforeInit = FALSE;
};
