/*
 * Creates a topmost tooltip window owned by one dialog control and registers a single tool on that
 * control, destroying the window again if the registration fails.
 */
#include "ButtonTooltip.h"

#include <commctrl.h>

#include "ModuleInstance.h"

HWND AddButtonTooltip(HWND dialog, int controlId, const CKString& text) {
    HWND control = dialog ? GetDlgItem(dialog, controlId) : nullptr;
    if (!control) return nullptr;
    HWND tooltip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                                   CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, control, nullptr,
                                   GetModuleInstance(), nullptr);
    if (!tooltip) return nullptr;
    SetWindowPos(tooltip, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

    wchar_t copy[260];
    lstrcpynW(copy, text.GetString(), 260);  // at most 259 characters and the terminator
    TOOLINFOW tool = {};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;  // understood by every version of the common controls
    tool.uFlags = TTF_SUBCLASS;
    tool.hwnd = control;
    tool.uId = 1;
    // The flags lack TTF_IDISHWND, so the tool is this rectangle in the control's client area, not
    // the whole control. The right and bottom edges are exclusive: the tip reacts from pixel 1 to
    // 24.
    tool.rect = {1, 1, 25, 25};
    tool.hinst = GetModuleInstance();
    tool.lpszText = copy;
    if (!SendMessageW(tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool))) {
        DestroyWindow(tooltip);
        return nullptr;
    }
    return tooltip;
}
