/*
 * Builds real dialogs from in-memory templates and makes bitmaps whose pixels can be checked one
 * by one. Get creates a host on first use and resets it on every call, so tests share windows but
 * start from the same control state. Painting runs from the message pump through DialogProc to the
 * button object registered for the control's window handle; that registry and the draw counter are
 * shared by all the dialogs. Windows belong to the thread that created them, so creating and
 * pumping must happen on one thread. Images are written straight into DIB memory, and Canvas reads
 * results back through GDI.
 */
#include "ControlsHost.h"

#include <commctrl.h>

#include <vector>

#include "BitmapButton.h"
#include "DialogTemplateBuilder.h"

namespace ctltest {

// Runs on across all dialogs, and Reset leaves it alone, so compare values from before and after
// an action.
int ControlsHost::drawCount = 0;

namespace {

std::map<HWND, BitmapButton*>& Registry() {
    static std::map<HWND, BitmapButton*> registry;
    return registry;
}

DialogTemplateBuilder Template(bool rightToLeft, short x, short y, bool visible) {
    DialogTemplateBuilder t(DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | (visible ? WS_VISIBLE : 0),
                            rightToLeft ? WS_EX_LAYOUTRTL : 0, x, y, 200, 100,
                            rightToLeft ? L"Controls host (mirrored)" : L"Controls host");
    const DWORD button = WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW;
    t.Add(button, 0, kButtonA, 7, 7, 15, 14, L"Button", L"A");
    t.Add(button, 0, kButtonB, 30, 7, 15, 14, L"Button", L"B");
    t.Add(button, 0, kButtonC, 53, 7, 15, 14, L"Button", L"C");
    const DWORD edit = WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
    t.Add(edit, 0, kEdit, 7, 28, 110, 12, L"Edit");
    t.Add(edit, 0, kOtherEdit, 7, 44, 110, 12, L"Edit");
    t.Add(edit | ES_MULTILINE | ES_WANTRETURN, 0, kMultiLineEdit, 7, 60, 110, 30, L"Edit");
    t.Add(SS_BLACKRECT, 0, kPlaceholder, 130, 28, 40, 40, L"Static");  // hidden
    return t;
}

}  // namespace

ControlsHost::ControlsHost(bool rightToLeft) {
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    // The mirrored dialog starts at y = 140, below the other's 10 + 100 dialog units. Both are
    // created hidden so that the show command below decides about activation.
    const DialogTemplateBuilder t = Template(rightToLeft, 10, rightToLeft ? 140 : 10, false);
    m_window =
        CreateDialogIndirectParamW(GetModuleHandleW(nullptr), t.Get(), nullptr, &ControlsHost::DialogProc, 0);
    // Shown without taking the focus from whatever else runs on the display.
    if (m_window) ShowWindow(m_window, SW_SHOWNOACTIVATE);
    UpdateWindow(m_window);
    Pump();
}

HWND ControlsHost::CreateHidden() {
    const DialogTemplateBuilder t = Template(false, 10, 10, false);
    return CreateDialogIndirectParamW(GetModuleHandleW(nullptr), t.Get(), nullptr, &ControlsHost::DialogProc,
                                      0);
}

ControlsHost& ControlsHost::Get(bool rightToLeft) {
    // Even when the first call asks for the mirrored host, the left-to-right one is created too.
    static ControlsHost* host = new ControlsHost(false);
    static ControlsHost* mirrored = nullptr;
    if (rightToLeft && !mirrored) mirrored = new ControlsHost(true);
    ControlsHost& chosen = rightToLeft ? *mirrored : *host;
    chosen.Reset();
    return chosen;
}

// Registrations survive this call. The final Pump delivers the repaints caused here, so they don't
// count towards the next test's draws.
void ControlsHost::Reset() {
    for (int id : {kButtonA, kButtonB, kButtonC}) {
        EnableWindow(Item(id), TRUE);
        SendMessageW(Item(id), BM_SETSTATE, FALSE, 0);
    }
    for (int id : {kEdit, kOtherEdit, kMultiLineEdit}) SetWindowTextW(Item(id), L"");
    Pump();
}

// Only the raw pointer is kept, so a button must be unregistered with null before its object is
// destroyed, or the next paint would use a dead object.
void ControlsHost::Register(HWND button, BitmapButton* object) {
    if (object)
        Registry()[button] = object;
    else
        Registry().erase(button);
}

void ControlsHost::Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

bool ControlsHost::PumpUntil(const std::function<bool()>& condition, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    for (;;) {
        Pump();
        // Tested before the clock, so even a timeout of 0 gives one pump and one check.
        if (condition()) return true;
        // Unsigned subtraction survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
        if (GetTickCount() - start > timeoutMs) return false;
        // Wakes early for new messages, but after 20 ms at the latest, so conditions that change
        // without a message are noticed too.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
}

INT_PTR CALLBACK ControlsHost::DialogProc(HWND window, UINT message, WPARAM, LPARAM lParam) {
    // FALSE keeps the dialog manager from setting the default focus.
    if (message == WM_INITDIALOG) return FALSE;
    if (message == WM_DRAWITEM) {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        auto found = Registry().find(item->hwndItem);
        if (found == Registry().end()) return FALSE;
        ++drawCount;
        found->second->Draw(*item);
        return TRUE;
    }
    (void)window;
    return FALSE;
}

namespace {

HBITMAP MakeDib(int w, int h, WORD bits, const std::function<COLORREF(int, int)>& paint) {
    // BITMAPINFO declares a single colour entry, so this layout makes room for a full 8-bit
    // palette.
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colors[256];
    } info = {};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = w;
    info.header.biHeight = -h;  // top-down
    info.header.biPlanes = 1;
    info.header.biBitCount = bits;
    info.header.biCompression = BI_RGB;
    const COLORREF palette[] = {kGreen, kRed, kGrey, kBlue, RGB(255, 255, 255), RGB(0, 0, 0)};
    if (bits == 8) {
        info.header.biClrUsed = 256;
        for (int i = 0; i < 6; ++i)
            info.colors[i] = {GetBValue(palette[i]), GetGValue(palette[i]), GetRValue(palette[i]), 0};
    }
    void* pixels = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &pixels, nullptr, 0);
    if (!bitmap) return nullptr;
    // GDI may batch drawing calls; they must finish before the pixel memory is touched directly.
    GdiFlush();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const COLORREF c = paint(x, y);
            if (bits == 32) {
                // COLORREF keeps red in the low byte, the DIB keeps blue there: kRed goes from
                // 0x0000FF to 0xFF0000.
                static_cast<DWORD*>(pixels)[y * w + x] = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
            } else {
                // Rows of 8-bit pixels are padded to four bytes: a width of 15 gives a stride of
                // 16. 32-bit rows need no padding.
                const int stride = (w + 3) & ~3;
                // Colours outside the palette become black, entry 5.
                BYTE index = 5;
                for (BYTE i = 0; i < 6; ++i)
                    if (palette[i] == c) index = i;
                static_cast<BYTE*>(pixels)[y * stride + x] = index;
            }
        }
    }
    return bitmap;
}

}  // namespace

HBITMAP MakeImage(int w, int h, const std::function<COLORREF(int, int)>& paint) { return MakeDib(w, h, 32, paint); }
HBITMAP MakeImage256(int w, int h, const std::function<COLORREF(int, int)>& paint) { return MakeDib(w, h, 8, paint); }

Canvas::Canvas(int w, int h, COLORREF fill) : m_w(w), m_h(h) {
    m_dc = CreateCompatibleDC(nullptr);
    m_bitmap = MakeImage(w, h, [fill](int, int) { return fill; });
    m_previous = SelectObject(m_dc, m_bitmap);
}

Canvas::~Canvas() {
    // A bitmap can't be deleted properly while selected into a context, so the original one goes
    // back first.
    SelectObject(m_dc, m_previous);
    DeleteObject(m_bitmap);
    DeleteDC(m_dc);
}

RECT Canvas::Find(COLORREF color) const {
    // Starts inside out so that the first match sets all four edges. Right and bottom are
    // exclusive: a lone pixel at (3, 5) gives {3, 5, 4, 6}.
    RECT found = {m_w, m_h, 0, 0};
    for (int y = 0; y < m_h; ++y)
        for (int x = 0; x < m_w; ++x)
            if (At(x, y) == color) {
                found.left = std::min<LONG>(found.left, x);
                found.top = std::min<LONG>(found.top, y);
                found.right = std::max<LONG>(found.right, x + 1);
                found.bottom = std::max<LONG>(found.bottom, y + 1);
            }
    // Any match makes right at least 1, so 0 means the colour wasn't found.
    if (found.right == 0) return RECT{};
    return found;
}

bool Canvas::SameAs(const Canvas& other) const {
    if (m_w != other.m_w || m_h != other.m_h) return false;
    for (int y = 0; y < m_h; ++y)
        for (int x = 0; x < m_w; ++x)
            if (At(x, y) != other.At(x, y)) return false;
    return true;
}

}  // namespace ctltest
