#include "BitmapButton.h"

#include <uxtheme.h>
#include <commctrl.h>

#include "ModuleInstance.h"

namespace {

// Push-button part and states of the "BUTTON" theme class.
constexpr int kPushButtonPart = 1;
constexpr int kStateNormal = 1, kStateHot = 2, kStatePressed = 3, kStateDisabled = 4, kStateDefault = 5;

// The visual-styles functions, bound at run time: a system without them draws classically.
class UxThemeButtonTheme : public ButtonTheme {
public:
    UxThemeButtonTheme() : m_library(m_system.LoadModule(L"UxTheme.dll", false)) {}
    ~UxThemeButtonTheme() override {
        if (m_library) m_system.UnloadModule(m_library);
    }
    UxThemeButtonTheme(const UxThemeButtonTheme&) = delete;
    UxThemeButtonTheme& operator=(const UxThemeButtonTheme&) = delete;

    // The library is there with the two functions that draw: else the button looks classic.
    bool IsUsable() const { return Function<FARPROC>("OpenThemeData") && Function<FARPROC>("DrawThemeBackground"); }

    void DrawPushButton(HWND button, HDC dc, const RECT& rect, int state) override {
        using OpenFn = HTHEME(WINAPI*)(HWND, LPCWSTR);
        using DrawFn = HRESULT(WINAPI*)(HTHEME, HDC, int, int, const RECT*, const RECT*);
        using CloseFn = HRESULT(WINAPI*)(HTHEME);
        auto open = Function<OpenFn>("OpenThemeData");
        if (!open) return;
        HTHEME theme = open(button, L"BUTTON");
        if (!theme) return;
        if (auto draw = Function<DrawFn>("DrawThemeBackground")) draw(theme, dc, kPushButtonPart, state, &rect, nullptr);
        if (auto close = Function<CloseFn>("CloseThemeData")) close(theme);
    }

private:
    template <typename Fn>
    Fn Function(const char* name) const {
        if (!m_library) return nullptr;
        return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(m_library, name)));
    }

    OperatingSystem m_system;
    HMODULE m_library;
};

// _TrackMouseEvent of the common controls library, looked up at first use; the library stays
// loaded and the function is remembered once found.
BOOL TrackMouseLeave(HWND window) {
    using TrackFn = BOOL(WINAPI*)(LPTRACKMOUSEEVENT);
    static TrackFn track = nullptr;
    static HMODULE library = nullptr;
    if (!track) {
        if (!library) library = OperatingSystem().LoadModule(L"Comctl32.dll", false);
        if (library) track = reinterpret_cast<TrackFn>(reinterpret_cast<void*>(GetProcAddress(library, "_TrackMouseEvent")));
        if (!track) return FALSE;
    }
    TRACKMOUSEEVENT request = {sizeof(request), TME_LEAVE, window, HOVER_DEFAULT};
    return track(&request);
}

// Draws a line from one point up to, not including, the other with the pen selected.
void Line(HDC dc, int x1, int y1, int x2, int y2) {
    MoveToEx(dc, x1, y1, nullptr);
    LineTo(dc, x2, y2);
}

}  // namespace

BitmapButton::BitmapButton() {
    OperatingSystem system;
    m_themed = system.IsUiThemeEnabled();
    if (m_themed) {
        auto theme = std::make_unique<UxThemeButtonTheme>();
        if (theme->IsUsable()) {
            m_theme = theme.get();
            m_ownTheme = std::move(theme);
        } else {
            m_themed = false;  // unloads the library again
        }
    }
}

BitmapButton::BitmapButton(ButtonTheme* theme) : m_themed(theme != nullptr), m_theme(theme) {}

BitmapButton::~BitmapButton() {
    m_theme = nullptr;
    m_ownTheme.reset();  // unloads the theme library
    Unhook();            // the button's own procedure again, when it is still ours to give back
    m_normalImage.reset();
    m_disabledImage.reset();
}

bool BitmapButton::SetImages(UINT normalId, UINT disabledId) {
    auto load = [](UINT id) {
        return static_cast<HBITMAP>(LoadImageW(GetModuleInstance(), MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, 0));
    };
    HBITMAP normal = load(normalId);
    if (!normal) return false;
    HBITMAP disabled = disabledId ? load(disabledId) : nullptr;
    AdoptImages(normal, disabled);
    return disabledId == 0 || disabled != nullptr;
}

bool BitmapButton::AdoptImages(HBITMAP normal, HBITMAP disabled) {
    if (!normal) {
        if (disabled) DeleteObject(disabled);
        return false;
    }
    m_normalImage.reset(normal);
    m_disabledImage.reset(disabled);
    if (HWND button = HookedWindow()) InvalidateRect(button, nullptr, TRUE);
    return true;
}

void BitmapButton::Attach(HWND dialog, HWND button) {
    m_dialog = dialog;
    m_button = button;
    Hook(button);
    RECT box = {0, 0, imageBoxWidth - 4, imageBoxHeight - 4};
    MapDialogRect(dialog, &box);
    m_imageWidth = box.right;
    m_imageHeight = box.bottom;
    m_imageX = (buttonWidth - m_imageWidth) / 2;
    m_imageY = (buttonHeight - m_imageHeight) / 2;
    SetWindowPos(button, nullptr, 0, 0, buttonWidth, buttonHeight,
                 SWP_NOMOVE | SWP_NOREDRAW | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool BitmapButton::DrawOneOf(const DRAWITEMSTRUCT& item, std::initializer_list<BitmapButton*> buttons) {
    for (BitmapButton* button : buttons) {
        if (button->m_button && button->m_button == item.hwndItem) {
            button->Draw(item);
            return true;
        }
    }
    return false;
}

void BitmapButton::Draw(const DRAWITEMSTRUCT& item) {
    HDC dc = item.hDC;
    const RECT r = item.rcItem;
    const bool focused = (item.itemState & ODS_FOCUS) != 0;
    const bool pressed = (item.itemState & ODS_SELECTED) != 0;
    const bool disabled = (item.itemState & ODS_DISABLED) != 0;

    if (m_themed) {
        if (m_theme) {
            int state = kStateNormal;
            if (focused) state = m_hot ? kStateHot : kStateDefault;
            else if (m_hot) state = kStateHot;
            else if (pressed) state = kStatePressed;
            else if (disabled) state = kStateDisabled;
            m_theme->DrawPushButton(item.hwndItem, dc, r, state);
        }
    } else {
        DrawClassicFrame(dc, r, pressed, disabled, focused);
    }

    HBITMAP image = disabled ? static_cast<HBITMAP>(m_disabledImage.get()) : static_cast<HBITMAP>(m_normalImage.get());
    if (image) DrawImage(dc, image, r.left + m_imageX, r.top + m_imageY + (pressed ? 1 : 0), pressed);

    if (focused) {
        RECT imageRect = {r.left + m_imageX, r.top + m_imageY, r.right - m_imageX, r.bottom - m_imageY};
        DrawFocusRect(dc, &imageRect);
    }
}

void BitmapButton::DrawClassicFrame(HDC dc, const RECT& rect, bool pressed, bool disabled, bool focused) const {
    FillRect(dc, &rect, GetSysColorBrush(COLOR_BTNFACE));
    UniqueGdiObject shadowPen(CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW)));
    if (pressed) {
        UniqueGdiObject faceBrush(CreateSolidBrush(GetSysColor(COLOR_BTNFACE)));
        {
            SelectedObject brush(dc, faceBrush.get());
            SelectedObject pen(dc, GetStockObject(BLACK_PEN));
            RoundRect(dc, rect.left, rect.top, rect.right, rect.bottom, 2, 2);
        }
        SelectedObject pen(dc, shadowPen.get());
        Line(dc, rect.left + 1, rect.top + 1, rect.right - 1, rect.top + 1);
        Line(dc, rect.left + 1, rect.top + 1, rect.left + 1, rect.bottom - 1);
        return;
    }
    if (disabled) {
        RECT edge = rect;
        DrawEdge(dc, &edge, EDGE_RAISED, BF_RECT);
        return;
    }
    RECT face = rect;
    {
        SelectedObject pen(dc, GetStockObject(BLACK_PEN));
        RoundRect(dc, face.left, face.top, face.right, face.bottom, 2, 2);
        if (focused) {
            InflateRect(&face, -1, -1);
            Rectangle(dc, face.left, face.top, face.right, face.bottom);
        }
    }
    UniqueGdiObject highlightPen(CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT)));
    {
        SelectedObject pen(dc, highlightPen.get());
        Line(dc, face.left + 1, face.top + 1, face.right - 2, face.top + 1);
        Line(dc, face.left + 1, face.top + 2, face.right - 3, face.top + 2);
        Line(dc, face.left + 1, face.top + 1, face.left + 1, face.bottom - 2);
        Line(dc, face.left + 2, face.top + 1, face.left + 2, face.bottom - 3);
    }
    SelectedObject pen(dc, shadowPen.get());
    Line(dc, face.left + 1, face.bottom - 2, face.right - 1, face.bottom - 2);
    Line(dc, face.left + 2, face.bottom - 3, face.right - 1, face.bottom - 3);
    Line(dc, face.right - 2, face.top + 1, face.right - 2, face.bottom - 1);
    Line(dc, face.right - 3, face.top + 2, face.right - 3, face.bottom - 1);
}

void BitmapButton::DrawImage(HDC dc, HBITMAP image, int x, int y, bool pressed) const {
    BITMAP info = {};
    if (!GetObjectW(image, sizeof(info), &info) || info.bmWidth <= 0 || info.bmHeight <= 0) return;
    const int w = info.bmWidth, h = info.bmHeight;

    UniqueMemoryDc imageDc(CreateCompatibleDC(dc));
    UniqueMemoryDc maskDc(CreateCompatibleDC(dc));
    UniqueGdiObject mask(CreateBitmap(w, h, 1, 1, nullptr));
    if (!imageDc || !maskDc || !mask) return;
    SelectedObject imageSelection(imageDc.get(), image);
    SelectedObject maskSelection(maskDc.get(), mask.get());
    if (!imageSelection.ok() || !maskSelection.ok()) return;

    // The mask: white where the image has the transparent colour, black elsewhere.
    const COLORREF imageBack = SetBkColor(imageDc.get(), kTransparentColor);
    BitBlt(maskDc.get(), 0, 0, w, h, imageDc.get(), 0, 0, SRCCOPY);
    SetBkColor(imageDc.get(), imageBack);

    // Image XOR background, AND mask (keeps the background where the mask is white, clears it
    // elsewhere), XOR image again: the background under the transparent colour, the image
    // everywhere else. A monochrome source takes the target's background colour for white.
    // In a mirrored dialog the button's DC is right-to-left: keep the picture the right way round.
    const DWORD oldLayout = GetLayout(dc);
    const bool mirrored = oldLayout != GDI_ERROR && (oldLayout & LAYOUT_RTL) != 0;
    if (mirrored) SetLayout(dc, oldLayout | LAYOUT_BITMAPORIENTATIONPRESERVED);
    const COLORREF oldBack = SetBkColor(dc, pressed ? GetSysColor(COLOR_BTNHIGHLIGHT) : RGB(255, 255, 255));
    const COLORREF oldText = SetTextColor(dc, RGB(0, 0, 0));
    const int oldMode = SetStretchBltMode(dc, COLORONCOLOR);
    StretchBlt(dc, x, y, m_imageWidth, m_imageHeight, imageDc.get(), 0, 0, w, h, SRCINVERT);
    StretchBlt(dc, x, y, m_imageWidth, m_imageHeight, maskDc.get(), 0, 0, w, h, SRCAND);
    StretchBlt(dc, x, y, m_imageWidth, m_imageHeight, imageDc.get(), 0, 0, w, h, SRCINVERT);
    SetStretchBltMode(dc, oldMode);
    SetTextColor(dc, oldText);
    SetBkColor(dc, oldBack);
    if (mirrored) SetLayout(dc, oldLayout);
}

void BitmapButton::Invalidate() const {
    HWND button = HookedWindow();
    RECT client;
    if (!button || !GetClientRect(button, &client)) return;
    InflateRect(&client, 1, 1);
    InvalidateRect(button, &client, TRUE);
}

LRESULT BitmapButton::HandleWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_KILLFOCUS:
    case WM_MOUSELEAVE:
        m_hot = false;
        Invalidate();
        break;
    case WM_ENABLE:
        Invalidate();
        break;
    case WM_MOUSEMOVE:
        if (!m_themed) break;
        if (GetActiveWindow()) {
            if ((wParam & MK_LBUTTON) || m_hot) break;
            m_hot = true;
            Invalidate();
            TrackMouseLeave(window);
            return 0;
        }
        if (m_hot) {
            m_hot = false;
            Invalidate();
            return 0;
        }
        break;
    default:
        break;
    }
    return CallPrevious(window, message, wParam, lParam);
}
