#pragma once
#include <windows.h>

#include <vector>

#include "CKString.h"
#include "UniqueHandle.h"

class BitmapButton;
class ListViewUIControl;
class MonitorQuery;

// The main window's size and scale: its first size (which is also its smallest), the places of
// its controls as the window is sized, the place and state the user left it in (kept under the
// user's key of the program and restored at the next start), and the screen scale it is laid out
// for. User-interface thread only.
class MainWindowLayout {
public:
    MainWindowLayout();
    MainWindowLayout(const MainWindowLayout&) = delete;
    MainWindowLayout& operator=(const MainWindowLayout&) = delete;

    // Tests stand in for the screens; null puts the system's back.
    void SetMonitors(MonitorQuery* monitors);

    // At WM_INITDIALOG, once the controls exist: the window takes its first size, and the places
    // of the controls and the screen scale are noted.
    void Initialize(HWND window);
    // The list whose columns are fitted to its width, and the image buttons drawn anew at
    // another scale.
    void SetList(ListViewUIControl* list) { m_list = list; }
    void SetButtons(BitmapButton* buttons, int count);
    void Release();

    // The place and size the window had at the last close, on the screen it was on when that
    // screen is still there, else within the nearest screen's work area; never below the first
    // size.
    void RestorePlacement();
    // How the window is first shown: maximized when it was closed maximized.
    int FirstShowCommand() const { return m_startMaximized ? SW_SHOWMAXIMIZED : SW_SHOW; }
    // The normal place and size (also while the window is minimized or maximized) and whether it
    // is maximized. Failures are not reported: the place is a convenience for the next start.
    void SavePlacement() const;

    // The window's messages about its size and scale.
    void OnSize(WPARAM kind);
    void OnGetMinMaxInfo(MINMAXINFO& limits) const;
    void OnDpiChanged(int dpi, const RECT& suggested);
    void FitListColumns();

    int Dpi() const { return m_dpi; }
    SIZE MinimumSize() const;

    // Where a saved window rectangle goes: on the screen that holds it when there is one, else
    // on the nearest, moved (and made smaller where needed) so it lies within that screen's work
    // area, but never below the minimum.
    static RECT PlaceOnScreen(const RECT& saved, SIZE minimum, MonitorQuery& monitors);

    // The registry key of the saved values under HKEY_CURRENT_USER.
    static CKString KeyPath();

private:
    SIZE FirstSize() const;
    void RecordLayout();
    void LayOutControls();
    void SetFontForDpi();
    LONG AtDpi(LONG value) const { return MulDiv(value, m_dpi, m_baseDpi); }

    struct Placement {
        int id;
        unsigned follow;
        RECT margins;  // left, top, right and bottom distances from the client area's edges
        SIZE size;
    };
    HWND m_window = nullptr;
    MonitorQuery* m_monitors;
    ListViewUIControl* m_list = nullptr;
    BitmapButton* m_buttons = nullptr;
    int m_buttonCount = 0;
    // The first size and the controls' places at the scale the window was made for; every other
    // scale is worked out from these, so going back to a scale gives back its layout exactly.
    SIZE m_baseMinSize = {0, 0};
    std::vector<Placement> m_placements;
    int m_baseDpi = 96;
    int m_dpi = 96;
    LOGFONTW m_baseFont = {};
    bool m_haveBaseFont = false;
    // The font made for a scale other than the first; the dialog's own serves the first.
    UniqueGdiObject m_font;
    bool m_startMaximized = false;
};
