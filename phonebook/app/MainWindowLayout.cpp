#include "MainWindowLayout.h"

#include <algorithm>

#include "BitmapButton.h"
#include "GdiOwners.h"
#include "ListViewUIControl.h"
#include "MonitorQuery.h"
#include "RegistryKey.h"
#include "Startup.h"
#include "resources/resource.h"

namespace {

// Which edges each control follows when the window is sized; the others keep their distance
// from the top-left corner (the top-right one in the mirrored dialog, whose coordinates run
// from the right).
enum Follow : unsigned { kFollowLeftAndRight = 1, kFollowTopAndBottom = 2, kFollowRight = 4, kFollowBottom = 8 };
struct ControlFollows {
    int id;
    unsigned follow;
};
constexpr ControlFollows kControlFollows[] = {
    {IDC_MAIN_SEARCH_LABEL, 0},
    {IDC_MAIN_SEARCH, kFollowLeftAndRight},
    {IDC_MAIN_FILE_COMMANDS, kFollowRight},
    {IDC_MAIN_LIST, kFollowLeftAndRight | kFollowTopAndBottom},
    {IDC_MAIN_START_TEXT, kFollowLeftAndRight},
    {IDC_MAIN_START_DEFAULT, 0},
    {IDC_MAIN_START_OPEN, 0},
    {IDC_MAIN_START_NEW, 0},
    {IDC_HELP_BUTTON, kFollowBottom},
    {IDC_MAIN_NEW_ENTRY, kFollowBottom},
    {IDC_MAIN_NEW_GROUP, kFollowBottom},
    {IDC_MAIN_EDIT, kFollowBottom},
    {IDC_MAIN_DELETE, kFollowBottom},
    {IDC_MAIN_ADD_TO_PERSONAL, kFollowBottom},
    {IDC_MAIN_CLOSE, kFollowRight | kFollowBottom},
};

// The window's size, which holds the controls with the usual dialog font: the template's width
// and its controls down to the row of buttons with a margin below, in dialog units.
constexpr int kWindowWidth = 364;
constexpr int kWindowHeight = 268;
constexpr int kControlsWidthUnits = 238;
constexpr int kControlsHeightUnits = 150;
constexpr wchar_t kKeyBase[] = L"Software\\Korvia\\";

// The saved values: the outer size of the normal window (the names other programs of the
// driver read), its top-left corner in screen coordinates, and whether it was maximized.
constexpr wchar_t kWidthValue[] = L"InitSize_X";
constexpr wchar_t kHeightValue[] = L"InitSize_Y";
constexpr wchar_t kLeftValue[] = L"InitPos_X";
constexpr wchar_t kTopValue[] = L"InitPos_Y";
constexpr wchar_t kMaximizedValue[] = L"InitMaximized";

// A REG_DWORD under HKEY_CURRENT_USER, read as a signed number (positions left of or above the
// primary screen are negative); false when it is not there.
bool ReadUserLong(const CKString& keyPath, const wchar_t* name, LONG& value) {
    DWORD data = 0, size = sizeof data;
    if (RegGetValueW(HKEY_CURRENT_USER, keyPath.GetString(), name, RRF_RT_REG_DWORD, nullptr, &data, &size) !=
        ERROR_SUCCESS)
        return false;
    value = static_cast<LONG>(data);
    return true;
}

// A control's rectangle in the dialog's client coordinates (mirrored ones in a mirrored dialog).
RECT ClientRectOf(HWND dialog, HWND control) {
    RECT rect = {};
    GetWindowRect(control, &rect);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    if (rect.left > rect.right) std::swap(rect.left, rect.right);
    return rect;
}

// The scale of the screen the window is on: GetDpiForWindow where the system has it (a
// per-monitor aware program gets the screen's own), else the system's.
int DpiOf(HWND window) {
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    static const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (getDpiForWindow) {
        const UINT dpi = getDpiForWindow(window);
        if (dpi > 0) return static_cast<int>(dpi);
    }
    WindowDc dc(window);
    const int dpi = dc ? GetDeviceCaps(dc.get(), LOGPIXELSX) : 96;
    return dpi > 0 ? dpi : 96;
}

class SystemMonitorQuery : public MonitorQuery {
public:
    bool WorkAreaHolding(const RECT& rect, RECT& workArea) override {
        HMONITOR monitor = MonitorFromRect(&rect, MONITOR_DEFAULTTONULL);
        return monitor && WorkAreaOf(monitor, workArea);
    }
    RECT NearestWorkArea(const RECT& rect) override {
        RECT work = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        WorkAreaOf(MonitorFromRect(&rect, MONITOR_DEFAULTTONEAREST), work);
        return work;
    }
    POINT WorkspaceOffset() override {
        MONITORINFO info = {};
        info.cbSize = sizeof info;
        if (!GetMonitorInfoW(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), &info)) return {0, 0};
        return {info.rcWork.left - info.rcMonitor.left, info.rcWork.top - info.rcMonitor.top};
    }

private:
    static bool WorkAreaOf(HMONITOR monitor, RECT& work) {
        MONITORINFO info = {};
        info.cbSize = sizeof info;
        if (!monitor || !GetMonitorInfoW(monitor, &info)) return false;
        work = info.rcWork;
        return true;
    }
};

}  // namespace

MonitorQuery& SystemMonitors() {
    static SystemMonitorQuery monitors;
    return monitors;
}

MainWindowLayout::MainWindowLayout() : m_monitors(&SystemMonitors()) {}

void MainWindowLayout::SetMonitors(MonitorQuery* monitors) { m_monitors = monitors ? monitors : &SystemMonitors(); }

void MainWindowLayout::SetButtons(BitmapButton* buttons, int count) {
    m_buttons = buttons;
    m_buttonCount = count;
}

CKString MainWindowLayout::KeyPath() { return CKString(kKeyBase) + WindowClassName(); }

void MainWindowLayout::Initialize(HWND window) {
    m_window = window;
    const SIZE size = FirstSize();
    SetWindowPos(window, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    m_baseDpi = m_dpi = DpiOf(window);
    m_font.reset();
    m_haveBaseFont = false;
    if (HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageW(window, WM_GETFONT, 0, 0)))
        m_haveBaseFont = GetObjectW(font, sizeof m_baseFont, &m_baseFont) == sizeof m_baseFont;
    RecordLayout();
}

void MainWindowLayout::Release() {
    m_list = nullptr;
    m_buttons = nullptr;
    m_buttonCount = 0;
    m_window = nullptr;
}

// The first size: 364 by 268 pixels, or larger where the dialog's units come out larger (a
// screen of more than 100 %, another font standing in for "MS Shell Dlg"): it always holds every
// control, and the window is never made smaller than this.
SIZE MainWindowLayout::FirstSize() const {
    RECT controls = {0, 0, kControlsWidthUnits, kControlsHeightUnits};
    MapDialogRect(m_window, &controls);
    AdjustWindowRectEx(&controls, static_cast<DWORD>(GetWindowLongPtrW(m_window, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(m_window, GWL_EXSTYLE)));
    const LONG width = controls.right - controls.left;
    const LONG height = controls.bottom - controls.top;
    return {std::max<LONG>(width, kWindowWidth), std::max<LONG>(height, kWindowHeight)};
}

SIZE MainWindowLayout::MinimumSize() const { return {AtDpi(m_baseMinSize.cx), AtDpi(m_baseMinSize.cy)}; }

void MainWindowLayout::RecordLayout() {
    RECT frame = {}, client = {};
    GetWindowRect(m_window, &frame);
    GetClientRect(m_window, &client);
    m_baseMinSize = {frame.right - frame.left, frame.bottom - frame.top};
    m_placements.clear();
    for (const ControlFollows& control : kControlFollows) {
        HWND item = GetDlgItem(m_window, control.id);
        if (!item) continue;
        const RECT r = ClientRectOf(m_window, item);
        m_placements.push_back({control.id, control.follow,
                                {r.left, r.top, client.right - r.right, client.bottom - r.bottom},
                                {r.right - r.left, r.bottom - r.top}});
    }
}

// Each control keeps its distance from the edges it follows; a control that follows both
// edges of a direction stretches between them.
void MainWindowLayout::LayOutControls() {
    RECT client = {};
    if (!m_window || m_placements.empty() || !GetClientRect(m_window, &client)) return;
    HDWP positions = BeginDeferWindowPos(static_cast<int>(m_placements.size()));
    for (const Placement& placement : m_placements) {
        HWND item = GetDlgItem(m_window, placement.id);
        if (!item) continue;
        const RECT m = {AtDpi(placement.margins.left), AtDpi(placement.margins.top),
                        AtDpi(placement.margins.right), AtDpi(placement.margins.bottom)};
        LONG x = m.left, width = AtDpi(placement.size.cx);
        if (placement.follow & kFollowLeftAndRight) width = std::max(1L, client.right - m.right - m.left);
        else if (placement.follow & kFollowRight) x = client.right - m.right - width;
        LONG y = m.top, height = AtDpi(placement.size.cy);
        if (placement.follow & kFollowTopAndBottom) height = std::max(1L, client.bottom - m.bottom - m.top);
        else if (placement.follow & kFollowBottom) y = client.bottom - m.bottom - height;
        if (positions)
            positions = DeferWindowPos(positions, item, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (positions) EndDeferWindowPos(positions);
    InvalidateRect(m_window, nullptr, TRUE);
    FitListColumns();
}

void MainWindowLayout::OnSize(WPARAM kind) {
    if (kind != SIZE_MINIMIZED) LayOutControls();
}

void MainWindowLayout::OnGetMinMaxInfo(MINMAXINFO& limits) const {
    if (m_baseMinSize.cx <= 0) return;
    const SIZE minimum = MinimumSize();
    limits.ptMinTrackSize = {minimum.cx, minimum.cy};
}

void MainWindowLayout::FitListColumns() {
    if (m_list) m_list->FitColumnsToWidth();
}

RECT MainWindowLayout::PlaceOnScreen(const RECT& saved, SIZE minimum, MonitorQuery& monitors) {
    RECT work = {};
    if (!monitors.WorkAreaHolding(saved, work)) work = monitors.NearestWorkArea(saved);
    const LONG width = std::max(minimum.cx, std::min(saved.right - saved.left, work.right - work.left));
    const LONG height = std::max(minimum.cy, std::min(saved.bottom - saved.top, work.bottom - work.top));
    // Moved onto the work area where the window would leave it.
    const LONG x = std::max(work.left, std::min(saved.left, work.right - width));
    const LONG y = std::max(work.top, std::min(saved.top, work.bottom - height));
    return {x, y, x + width, y + height};
}

void MainWindowLayout::RestorePlacement() {
    m_startMaximized = false;
    const CKString keyPath = KeyPath();
    LONG width = 0, height = 0;
    if (!ReadUserLong(keyPath, kWidthValue, width) || !ReadUserLong(keyPath, kHeightValue, height) || width <= 0 ||
        height <= 0)
        return;
    // Without a saved corner (a size written by an older version) the window keeps its own.
    RECT frame = {};
    GetWindowRect(m_window, &frame);
    LONG left = frame.left, top = frame.top;
    LONG savedLeft = 0, savedTop = 0;
    if (ReadUserLong(keyPath, kLeftValue, savedLeft) && ReadUserLong(keyPath, kTopValue, savedTop)) {
        left = savedLeft;
        top = savedTop;
    }
    const RECT place = PlaceOnScreen({left, top, left + width, top + height}, MinimumSize(), *m_monitors);
    const POINT offset = m_monitors->WorkspaceOffset();
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof placement;
    placement.showCmd = IsWindowVisible(m_window) ? SW_SHOWNOACTIVATE : SW_HIDE;
    placement.rcNormalPosition = {place.left - offset.x, place.top - offset.y, place.right - offset.x,
                                  place.bottom - offset.y};
    SetWindowPlacement(m_window, &placement);
    LONG maximized = 0;
    m_startMaximized = ReadUserLong(keyPath, kMaximizedValue, maximized) && maximized != 0;
}

void MainWindowLayout::SavePlacement() const {
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof placement;
    if (!m_window || !GetWindowPlacement(m_window, &placement)) return;
    const POINT offset = m_monitors->WorkspaceOffset();
    const RECT& normal = placement.rcNormalPosition;
    // A window minimized from the maximized state comes back maximized.
    const bool maximized = IsZoomed(m_window) ||
                           (IsIconic(m_window) && (placement.flags & WPF_RESTORETOMAXIMIZED) != 0);
    // The key is made when it does not exist.
    RegistryKey key;
    if (!RegistryKey::CreateRegistryKey(key, HKEY_CURRENT_USER, KeyPath(), KEY_READ | KEY_SET_VALUE)) return;
    key.SetLongValue(kWidthValue, normal.right - normal.left);
    key.SetLongValue(kHeightValue, normal.bottom - normal.top);
    key.SetLongValue(kLeftValue, normal.left + offset.x);
    key.SetLongValue(kTopValue, normal.top + offset.y);
    key.SetLongValue(kMaximizedValue, maximized ? 1 : 0);
}

// Another screen scale. The window takes the rectangle the system suggests; the controls get
// the dialog's font made for the new scale (the dialog manager is told nothing of the change:
// the message is handled here, so it neither re-fonts nor moves the controls itself); the
// places and the first size scale from those of the first scale; the image buttons draw their
// pictures anew for their new size.
void MainWindowLayout::OnDpiChanged(int dpi, const RECT& suggested) {
    if (!m_window || dpi <= 0) return;
    m_dpi = dpi;
    SetFontForDpi();
    SetWindowPos(m_window, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    LayOutControls();
    for (int i = 0; i < m_buttonCount; ++i) m_buttons[i].Rescale();
}

// Every control gets the font of the scale: the dialog's own at the first scale, else one made
// from it for this one. The old font is let go only after no control uses it.
void MainWindowLayout::SetFontForDpi() {
    if (!m_haveBaseFont) return;
    UniqueGdiObject font;
    HGDIOBJ use = reinterpret_cast<HGDIOBJ>(SendMessageW(m_window, WM_GETFONT, 0, 0));
    if (m_dpi != m_baseDpi) {
        LOGFONTW scaled = m_baseFont;
        scaled.lfHeight = MulDiv(m_baseFont.lfHeight, m_dpi, m_baseDpi);
        font.reset(CreateFontIndirectW(&scaled));
        if (!font) return;
        use = font.get();
    }
    for (HWND child = GetWindow(m_window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(use), TRUE);
    m_font = std::move(font);
}
