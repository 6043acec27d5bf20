/*
 * Paints an owner-drawn push button as a frame with a scaled picture blended over it. Source
 * bitmaps come from SetImages or AdoptImages; once a button is attached, Layout works out the
 * picture's rectangle and MakeFaces then renders the bitmaps at that size, so the two run in that
 * order. Draw uses the finished faces and renders them anew when the high-contrast state has
 * changed. The hooked window procedure tracks whether the mouse is over a themed button and
 * invalidates it, which leads back to Draw through the dialog's WM_DRAWITEM.
 */
#include "BitmapButton.h"

#include <uxtheme.h>
#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "ModuleInstance.h"
#include "resources/resource.h"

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

    // The theme is opened and closed again for one drawing, so no handle is kept that a change of
    // theme could make stale. A missing function or theme leaves the background undrawn.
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
    // Looks the export up by name on each call; null when the library or the export is missing,
    // which callers test before use.
    template <typename Fn>
    Fn Function(const char* name) const {
        if (!m_library) return nullptr;
        return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(m_library, name)));
    }

    // Must stay declared before m_library, whose initializer loads the library through it.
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
        // Both statics are shared by all buttons. A failed load leaves them null, so the next call
        // tries again.
        if (!library) library = OperatingSystem().LoadModule(L"Comctl32.dll", false);
        if (library) track = reinterpret_cast<TrackFn>(reinterpret_cast<void*>(GetProcAddress(library, "_TrackMouseEvent")));
        if (!track) return FALSE;
    }
    TRACKMOUSEEVENT request = {sizeof(request), TME_LEAVE, window, HOVER_DEFAULT};
    return track(&request);
}

// The window property that names a button's object.
constexpr wchar_t kObjectProperty[] = L"Korvia.BitmapButton";

// Pixels a button face keeps clear on each side: its bevel (or the theme's edge).
constexpr int kBevel = 3;

bool SystemHighContrast() {
    HIGHCONTRASTW contrast = {};
    contrast.cbSize = sizeof contrast;
    return SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof contrast, &contrast, 0) &&
           (contrast.dwFlags & HCF_HIGHCONTRASTON) != 0;
}

// A null handle or one that is not a bitmap gives 0 by 0, which callers treat as having no
// picture.
SIZE BitmapSize(HGDIOBJ bitmap) {
    BITMAP info = {};
    if (!bitmap || !GetObjectW(bitmap, sizeof info, &info)) return {0, 0};
    return {info.bmWidth, info.bmHeight};
}

// The negative height makes the rows run from the top down. At 32 bits a row has no padding, so
// pixel (x, y) is at index y * width + x.
BITMAPINFO TopDown32(int width, int height) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

// The source pixels that make up each target pixel along one axis, with the share of each:
// every target pixel is the average of the source area it covers.
struct Share {
    int source;
    double weight;
};
// Both sizes must be positive; MakeFace checks that. From 3 pixels to 2 the step is 1.5: target 0
// takes source 0 with 1 / 1.5 = 0.667 and source 1 with 0.5 / 1.5 = 0.333, and target 1 takes
// 0.333 of source 1 and 0.667 of source 2. The weights of one target add up to 1, apart from
// rounding. A target larger than the source works too, with source pixels then used repeatedly.
std::vector<std::vector<Share>> Shares(int sourceSize, int targetSize) {
    std::vector<std::vector<Share>> shares(static_cast<size_t>(targetSize));
    const double step = static_cast<double>(sourceSize) / targetSize;
    for (int t = 0; t < targetSize; ++t) {
        const double begin = t * step, end = (t + 1) * step;
        // The check against sourceSize keeps a rounding error in end from reaching past the last
        // pixel.
        for (int s = static_cast<int>(begin); s < sourceSize && s < end; ++s) {
            const double covered = std::min(end, s + 1.0) - std::max(begin, static_cast<double>(s));
            if (covered > 0) shares[static_cast<size_t>(t)].push_back({s, covered / step});
        }
    }
    return shares;
}

// The image drawn at width by height as a 32-bit picture with premultiplied alpha, ready for
// AlphaBlend: pixels of the transparent colour become clear, edges are averaged smoothly. In
// high-contrast mode the subject takes the given system colour whole.
HBITMAP MakeFace(HBITMAP image, int width, int height, bool highContrast, COLORREF contrastColour) {
    const SIZE source = BitmapSize(image);
    if (source.cx <= 0 || source.cy <= 0 || width <= 0 || height <= 0) return nullptr;
    std::vector<uint32_t> pixels(static_cast<size_t>(source.cx) * source.cy);
    BITMAPINFO sourceInfo = TopDown32(source.cx, source.cy);
    WindowDc screen(nullptr);
    // GetDIBits returns the number of rows copied, so anything short of the full height counts as
    // failure. The image must not be selected into a DC at this point.
    if (!screen || GetDIBits(screen.get(), image, 0, static_cast<UINT>(source.cy), pixels.data(), &sourceInfo,
                             DIB_RGB_COLORS) != source.cy)
        return nullptr;

    BITMAPINFO faceInfo = TopDown32(width, height);
    void* bits = nullptr;
    HBITMAP face = CreateDIBSection(screen.get(), &faceInfo, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!face || !bits) return face;
    auto* out = static_cast<uint32_t*>(bits);
    const auto across = Shares(source.cx, width), down = Shares(source.cy, height);
    // The same colour as kTransparentColor. A COLORREF and a DIB pixel hold red and blue in
    // opposite places, but green is the middle byte in both, so the value is the same here. The
    // match is exact: a slightly different green stays visible.
    constexpr uint32_t kKey = 0x008000;  // RGB(0,128,0) as it lies in a 32-bit DIB
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            double a = 0, r = 0, g = 0, b = 0;
            for (const Share& row : down[static_cast<size_t>(y)]) {
                for (const Share& column : across[static_cast<size_t>(x)]) {
                    const uint32_t p = pixels[static_cast<size_t>(row.source) * source.cx + column.source];
                    // Transparent pixels add neither colour nor coverage, so a ends up as the
                    // opaque share and the green does not bleed into the edges. The colour sums
                    // are thereby already premultiplied: half white and half transparent gives a =
                    // 0.5 and r = 127.5, stored as 128 for alpha and for red.
                    if ((p & 0xFFFFFF) == kKey) continue;
                    const double w = row.weight * column.weight;
                    a += w;
                    r += w * ((p >> 16) & 0xFF);
                    g += w * ((p >> 8) & 0xFF);
                    b += w * (p & 0xFF);
                }
            }
            // Multiplying by a keeps the replaced colour premultiplied, so the smooth edges
            // survive.
            if (highContrast) {
                r = a * GetRValue(contrastColour);
                g = a * GetGValue(contrastColour);
                b = a * GetBValue(contrastColour);
            }
            // Rounding in the weights can push a sum slightly past 255, and without the limit it
            // would spill into the neighbouring channel when shifted.
            auto byte = [](double v) { return static_cast<uint32_t>(std::lround(std::min(255.0, std::max(0.0, v)))); };
            out[static_cast<size_t>(y) * width + x] = (byte(a * 255) << 24) | (byte(r) << 16) | (byte(g) << 8) | byte(b);
        }
    }
    GdiFlush();
    return face;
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
            // Draw goes through m_theme whether the theme is owned or was passed in; m_ownTheme
            // just keeps the owned one alive.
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
    // The window may be gone already, or its property may name another object attached later; that
    // entry must stay.
    if (m_button && IsWindow(m_button) && GetPropW(m_button, kObjectProperty) == this)
        RemovePropW(m_button, kObjectProperty);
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
    // Named before the small images are adopted, which draws the pictures (and loads the
    // double-size sets the first time a picture needs them).
    m_normalLarge.reset();
    m_disabledLarge.reset();
    m_normalLargeId = normalId + IDB_DOUBLE_SIZE;
    // Without a small disabled image there is no disabled picture at all, so its double-size set
    // is not asked for either.
    m_disabledLargeId = disabled ? disabledId + IDB_DOUBLE_SIZE : 0;
    AdoptImagesKeepingLarge(normal, disabled);
    return disabledId == 0 || disabled != nullptr;
}

bool BitmapButton::AdoptImages(HBITMAP normal, HBITMAP disabled) {
    if (!normal) {
        // Ownership passed to this call even though it fails, so the disabled bitmap is freed
        // here.
        if (disabled) DeleteObject(disabled);
        return false;
    }
    m_normalLarge.reset();
    m_disabledLarge.reset();
    // Zero ids keep MakeFaces from loading resource pictures that belong to the replaced images.
    m_normalLargeId = m_disabledLargeId = 0;
    return AdoptImagesKeepingLarge(normal, disabled);
}

bool BitmapButton::AdoptImagesKeepingLarge(HBITMAP normal, HBITMAP disabled) {
    m_normalImage.reset(normal);
    m_disabledImage.reset(disabled);
    // Before Attach there is no size to draw for; the images are just stored, and Attach renders
    // them through Rescale.
    if (m_button) {
        Layout();
        MakeFaces();
    }
    // InvalidateRect with a null window would repaint all windows on the screen, hence the test.
    if (HWND button = HookedWindow()) InvalidateRect(button, nullptr, TRUE);
    return true;
}

void BitmapButton::Attach(HWND dialog, HWND button) {
    m_dialog = dialog;
    m_button = button;
    Hook(button);
    // FromButton reads this pointer back, so the destructor has to remove it.
    if (button) SetPropW(button, kObjectProperty, this);
    Rescale();
}

bool BitmapButton::HighContrast() const { return m_contrast ? m_contrast->IsHighContrast() : SystemHighContrast(); }

const BitmapButton* BitmapButton::FromButton(HWND button) {
    return button ? static_cast<const BitmapButton*>(GetPropW(button, kObjectProperty)) : nullptr;
}

void BitmapButton::Rescale() {
    if (!m_button) return;
    // With either size at 0 the button keeps its present size, and just the picture is fitted
    // again.
    if (buttonWidth > 0 && buttonHeight > 0) {
        RECT size = {0, 0, buttonWidth, buttonHeight};
        MapDialogRect(m_dialog, &size);
        SetWindowPos(m_button, nullptr, 0, 0, size.right, size.bottom,
                     SWP_NOMOVE | SWP_NOREDRAW | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    Layout();
    MakeFaces();
    InvalidateRect(m_button, nullptr, TRUE);
}

// The image box of the dialog units, kept inside the face, with the picture's proportions,
// centred on the button.
void BitmapButton::Layout() {
    RECT client = {};
    GetClientRect(m_button, &client);
    // The box members hold 4 units more than the box: the defaults give 10 by 9 dialog units. With
    // a dialog font of base units 6 by 13 that maps to 15 by 15 pixels.
    RECT box = {0, 0, imageBoxWidth - 4, imageBoxHeight - 4};
    MapDialogRect(m_dialog, &box);
    // Leaves the bevel free on both sides: a button 20 pixels wide allows at most 14. A tiny
    // button would give zero or less, so 1 is the minimum and MakeFace still gets a usable size.
    const int width = std::max(1L, std::min(box.right, client.right - 2 * kBevel));
    const int height = std::max(1L, std::min(box.bottom, client.bottom - 2 * kBevel));
    // The normal image alone sets the proportions; the disabled one is rendered at the same size.
    const SIZE source = BitmapSize(m_normalImage.get());
    m_imageWidth = width;
    m_imageHeight = height;
    if (source.cx > 0 && source.cy > 0) {
        // Compares the proportions by cross-multiplying, in 64 bits. If the box is relatively
        // wider than the picture, the height limits it and the width follows; otherwise the
        // reverse. A 16 by 8 picture in a 15 by 15 box compares 120 with 240, keeps the width of
        // 15 and gets a height of 7.5, rounded to 8.
        if (static_cast<long long>(width) * source.cy > static_cast<long long>(height) * source.cx)
            m_imageWidth = std::max(1, static_cast<int>(std::lround(static_cast<double>(height) * source.cx / source.cy)));
        else
            m_imageHeight = std::max(1, static_cast<int>(std::lround(static_cast<double>(width) * source.cy / source.cx)));
    }
    m_imageX = (client.right - m_imageWidth) / 2;
    m_imageY = (client.bottom - m_imageHeight) / 2;
}

// Each picture from the nearest set at least as large as the image box (the small set when
// it is large enough, else the double-size one), scaled down smoothly.
void BitmapButton::MakeFaces() {
    // Remembered so that Draw can tell when the faces no longer match the system's colours.
    m_facesHighContrast = HighContrast();
    auto make = [this](const UniqueGdiObject& small, UniqueGdiObject& large, UINT& largeId, int colour) -> HBITMAP {
        HGDIOBJ image = small.get();
        const SIZE size = BitmapSize(image);
        const bool larger = m_imageWidth > size.cx || m_imageHeight > size.cy;
        // The id is cleared whether or not the load works, so a missing set is looked for once and
        // the small image is enlarged from then on.
        if (larger && !large && largeId != 0) {
            large.reset(LoadImageW(GetModuleInstance(), MAKEINTRESOURCEW(largeId), IMAGE_BITMAP, 0, 0, 0));
            largeId = 0;
        }
        // Being loaded is not enough: after a return to a smaller scale the small set is used
        // again.
        if (large && larger) image = large.get();
        return image ? MakeFace(static_cast<HBITMAP>(image), m_imageWidth, m_imageHeight, m_facesHighContrast,
                                GetSysColor(colour))
                     : nullptr;
    };
    // The new face is made before reset replaces the old one. With no image the face is null, and
    // Draw then shows the frame alone.
    m_normalFace.reset(make(m_normalImage, m_normalLarge, m_normalLargeId, COLOR_BTNTEXT));
    m_disabledFace.reset(make(m_disabledImage, m_disabledLarge, m_disabledLargeId, COLOR_GRAYTEXT));
}

bool BitmapButton::DrawOneOf(const DRAWITEMSTRUCT& item, std::initializer_list<BitmapButton*> buttons) {
    for (BitmapButton* button : buttons) {
        // An object that was not attached has a null m_button and must not match an item.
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

    // The system's colours changed to or from high contrast since the pictures were drawn.
    if (m_button && HighContrast() != m_facesHighContrast) MakeFaces();
    HBITMAP face = static_cast<HBITMAP>(disabled ? m_disabledFace.get() : m_normalFace.get());
    // While pressed, the picture moves down by one pixel.
    if (face) DrawImage(dc, face, r.left + m_imageX, r.top + m_imageY + (pressed ? 1 : 0));

    if (focused) {
        // Takes the same margin off both sides. An odd remainder makes the rectangle one pixel
        // larger than the picture: for a 75 pixel button and a 16 pixel picture the margin is 29,
        // which leaves 17.
        RECT imageRect = {r.left + m_imageX, r.top + m_imageY, r.right - m_imageX, r.bottom - m_imageY};
        DrawFocusRect(dc, &imageRect);
    }
}

// Pressed wins over disabled, and disabled over focused. Line leaves out its end point, which the
// coordinates below rely on.
void BitmapButton::DrawClassicFrame(HDC dc, const RECT& rect, bool pressed, bool disabled, bool focused) const {
    FillRect(dc, &rect, GetSysColorBrush(COLOR_BTNFACE));
    // Declared ahead of the selections that use it, so it is destroyed after them; GDI does not
    // delete a pen that is still selected.
    UniqueGdiObject shadowPen(CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW)));
    if (pressed) {
        UniqueGdiObject faceBrush(CreateSolidBrush(GetSysColor(COLOR_BTNFACE)));
        {
            SelectedObject brush(dc, faceBrush.get());
            SelectedObject pen(dc, GetStockObject(BLACK_PEN));
            RoundRect(dc, rect.left, rect.top, rect.right, rect.bottom, 2, 2);
        }
        SelectedObject pen(dc, shadowPen.get());
        // Shadow along the top and left makes the face look sunken.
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
            // The bevel below is drawn from the shrunken face, so it moves in by one pixel to make
            // room for the second black outline.
            InflateRect(&face, -1, -1);
            Rectangle(dc, face.left, face.top, face.right, face.bottom);
        }
    }
    UniqueGdiObject highlightPen(CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT)));
    {
        SelectedObject pen(dc, highlightPen.get());
        // The highlight is two pixels wide, with its ends stepped to meet the shadow diagonally.
        // For a face from 0 to 20, row 1 is light from 1 to 17 and row 2 from 1 to 16, while the
        // shadow columns are 18 from row 1 and 17 from row 2. Together with the black outline this
        // takes up the 3 pixels of kBevel.
        Line(dc, face.left + 1, face.top + 1, face.right - 2, face.top + 1);
        Line(dc, face.left + 1, face.top + 2, face.right - 3, face.top + 2);
        Line(dc, face.left + 1, face.top + 1, face.left + 1, face.bottom - 2);
        Line(dc, face.left + 2, face.top + 1, face.left + 2, face.bottom - 3);
    }
    SelectedObject pen(dc, shadowPen.get());
    // Drawn after the highlight, so the shadow wins where the two overlap at the lower left.
    Line(dc, face.left + 1, face.bottom - 2, face.right - 1, face.bottom - 2);
    Line(dc, face.left + 2, face.bottom - 3, face.right - 1, face.bottom - 3);
    Line(dc, face.right - 2, face.top + 1, face.right - 2, face.bottom - 1);
    Line(dc, face.right - 3, face.top + 2, face.right - 3, face.bottom - 1);
}

void BitmapButton::DrawImage(HDC dc, HBITMAP face, int x, int y) const {
    const SIZE size = BitmapSize(face);
    if (size.cx <= 0 || size.cy <= 0) return;
    UniqueMemoryDc faceDc(CreateCompatibleDC(dc));
    if (!faceDc) return;
    SelectedObject selection(faceDc.get(), face);
    if (!selection.ok()) return;
    // In a mirrored dialog the button's DC is right-to-left: keep the picture the right way round.
    const DWORD oldLayout = GetLayout(dc);
    const bool mirrored = oldLayout != GDI_ERROR && (oldLayout & LAYOUT_RTL) != 0;
    if (mirrored) SetLayout(dc, oldLayout | LAYOUT_BITMAPORIENTATIONPRESERVED);
    // A constant alpha of 255 leaves the blending to the picture's own alpha, and AC_SRC_ALPHA
    // expects the premultiplied colours that MakeFace produces.
    const BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    AlphaBlend(dc, x, y, size.cx, size.cy, faceDc.get(), 0, 0, size.cx, size.cy, blend);
    // The DC belongs to the caller, so its layout is put back for whatever is drawn next.
    if (mirrored) SetLayout(dc, oldLayout);
}

void BitmapButton::Invalidate() const {
    HWND button = HookedWindow();
    RECT client;
    // Without this test a null window would make InvalidateRect repaint all windows.
    if (!button || !GetClientRect(button, &client)) return;
    InflateRect(&client, 1, 1);
    InvalidateRect(button, &client, TRUE);
}

LRESULT BitmapButton::HandleWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    // Losing the focus also ends the highlight, even with the mouse still over the button; the
    // next mouse move can bring it back.
    case WM_KILLFOCUS:
    case WM_MOUSELEAVE:
        m_hot = false;
        Invalidate();
        break;
    case WM_ENABLE:
        Invalidate();
        break;
    case WM_MOUSEMOVE:
        // The classic look has no hot state, so there is nothing to track.
        if (!m_themed) break;
        // Null when this thread has no active window, so buttons do not light up while another
        // program is in use.
        if (GetActiveWindow()) {
            // A mouse dragged in with the left button held does not light the button, and one that
            // is already hot needs no second request.
            if ((wParam & MK_LBUTTON) || m_hot) break;
            m_hot = true;
            Invalidate();
            // A leave request is used up by the WM_MOUSELEAVE it causes, so it is made anew
            // whenever the button becomes hot.
            TrackMouseLeave(window);
            return 0;
        }
        // The program lost activation while the button was hot: the highlight goes at the next
        // mouse move.
        if (m_hot) {
            m_hot = false;
            Invalidate();
            return 0;
        }
        break;
    default:
        break;
    }
    // Reached by all messages except the mouse moves that changed the hot state, which return 0
    // above.
    return CallPrevious(window, message, wParam, lParam);
}
