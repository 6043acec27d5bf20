/*
 * Shows a modal box whose texts are drawn over a picture. WM_INITDIALOG loads the picture and
 * fills the controls; WM_CTLCOLORSTATIC then picks each control's font, creating it on first use.
 * Picture and fonts live in one heap block, m_slots, made at initialisation and released at
 * WM_NCDESTROY or, failing that, by the destructor.
 */
#include "AboutBox.h"

#include <string>

#include "ModuleInstance.h"
#include "TextResourceLoader.h"
#include "ktext/TextFormats.h"
#include "ktext/TextIds.h"
#include "resources/resource.h"

#if __has_include("BuildVersion.h")
#include "BuildVersion.h"
#endif
#ifndef KPBOOK_BUILD_VERSION_TEXT
// Builds without the generated version header (it comes with the resources).
#define KPBOOK_BUILD_VERSION_TEXT L"0.0.0.0 D 0000.00.00"
#endif

namespace {

constexpr int kTitlePoints = 24;
constexpr int kVersionPoints = 10;
constexpr int kTextPoints = 9;
constexpr wchar_t kFirstCopyrightYear[] = L"2000";

HFONT CreateArialFont(HDC dc, int points, int weight) {
    // A negative height asks for character height without internal leading: 24 points at 96 dpi
    // gives -(24 * 96 / 72) = -32.
    const int height = -MulDiv(points, GetDeviceCaps(dc, LOGPIXELSY), 72);
    return CreateFontW(height, 0, 0, 0, weight, 0, 0, 0, 0, 0, 0, 0, 0, L"Arial");
}

}  // namespace

INT_PTR AboutBox::Run(HWND owner, bool rightToLeft) {
    return RunModal(owner, rightToLeft ? IDD_ABOUT_RTL : IDD_ABOUT);
}

INT_PTR AboutBox::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            OnInitDialog();
            return TRUE;
        case WM_CTLCOLORSTATIC:
            // A dialog procedure returns this message's brush directly as its result; null means
            // default colours.
            return reinterpret_cast<INT_PTR>(
                OnCtlColorStatic(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam)));
        case WM_CLOSE:
            // The close box and the system menu are the only ways out; Esc and Enter do nothing.
            EndDialog(Window(), IDOK);
            return TRUE;
        case WM_NCDESTROY:
            // The controls that drew with the picture and the fonts are gone by now.
            FreeSlots();
            return FALSE;
        default:
            return FALSE;
    }
}

void AboutBox::OnInitDialog() {
    HWND window = Window();
    // Releases what an earlier initialisation left, so running the box again does not leak it.
    FreeSlots();
    m_slots = new Slots{};
    m_slots->picture = static_cast<HBITMAP>(
        LoadImageW(GetModuleInstance(), MAKEINTRESOURCEW(IDB_ABOUT_PICTURE), IMAGE_BITMAP, 0, 0, 0));
    if (m_slots->picture) {
        // A picture the control held before (one from the template) is ours to delete.
        HGDIOBJ previous = reinterpret_cast<HGDIOBJ>(SendDlgItemMessageW(
            window, IDC_ABOUT_PICTURE, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(m_slots->picture)));
        if (previous && previous != m_slots->picture) DeleteObject(previous);
    }
    SetWindowTextW(window, TextResourceLoader::LoadStringW(TextId::AboutTitle).GetString());
    SetDlgItemTextW(window, IDC_ABOUT_TITLE, TextResourceLoader::LoadStringW(TextId::AboutProductName).GetString());
    // Must follow the title's text, which it reads back from the control to measure.
    FitTitle();
    const CKString version =
        TextResourceLoader::LoadStringW(TextId::AboutVersionLabel) + L" " + KPBOOK_BUILD_VERSION_TEXT;
    SetDlgItemTextW(window, IDC_ABOUT_VERSION, version.GetString());
    SetDlgItemTextW(window, IDC_ABOUT_COPYRIGHT,
                    FormatText<TextId::AboutCopyright>(CKString(kFirstCopyrightYear)).GetString());
    SetDlgItemTextW(window, IDC_ABOUT_NOTICE, TextResourceLoader::LoadStringW(TextId::AboutNotice).GetString());
}

HBRUSH AboutBox::OnCtlColorStatic(HDC dc, HWND control) {
    // Without slots there is nowhere to keep a font, so the control gets default drawing.
    if (!m_slots) return nullptr;
    HFONT* slot = &m_slots->textFont;
    int points = kTextPoints;
    int weight = FW_NORMAL;
    switch (GetDlgCtrlID(control)) {
        case IDC_ABOUT_TITLE:
            slot = &m_slots->titleFont;
            points = kTitlePoints;
            weight = FW_BOLD;
            break;
        case IDC_ABOUT_VERSION:
            slot = &m_slots->versionFont;
            points = kVersionPoints;
            weight = FW_BOLD;
            break;
        default:
            break;
    }
    // Cached because this message comes with every repaint; if creation fails, the next repaint
    // tries again.
    if (!*slot) *slot = CreateArialFont(dc, points, weight);
    if (*slot) SelectObject(dc, *slot);
    // White text straight on the picture.
    SetTextColor(dc, RGB(255, 255, 255));
    SetBkMode(dc, TRANSPARENT);
    return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
}

void AboutBox::FitTitle() {
    HWND window = Window();
    HWND title = GetDlgItem(window, IDC_ABOUT_TITLE);
    if (!title) return;
    RECT place = {};
    GetWindowRect(title, &place);
    // MoveWindow needs parent client coordinates. Passing exactly two points makes the call treat
    // them as a rectangle, keeping left below right in a mirrored window.
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&place), 2);
    RECT client = {};
    GetClientRect(title, &client);
    const int length = GetWindowTextLengthW(title);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    GetWindowTextW(title, text.data(), length + 1);

    HDC dc = GetDC(window);
    if (!dc) return;
    // A temporary font with the same size and weight as OnCtlColorStatic gives the title; if the
    // two differ, the measured height no longer fits the drawn text.
    HFONT font = CreateArialFont(dc, kTitlePoints, FW_BOLD);
    HGDIOBJ previous = font ? SelectObject(dc, font) : nullptr;
    RECT measured = {0, 0, client.right - client.left, 0};
    // DT_CALCRECT draws nothing: it wraps at the given width and extends the bottom to fit the
    // lines.
    DrawTextW(dc, text.c_str(), -1, &measured, DT_CALCRECT | DT_WORDBREAK);
    // A font still selected into a DC must not be deleted, so the old one goes back first.
    if (previous) SelectObject(dc, previous);
    if (font) DeleteObject(font);
    ReleaseDC(window, dc);

    // The bottom edge and the width stay: the text grows upwards.
    const int height = measured.bottom - measured.top;
    // With a bottom edge at 100 and a measured height of 64, the top moves to 36.
    MoveWindow(title, place.left, place.bottom - height, place.right - place.left, height, TRUE);
}

void AboutBox::FreeSlots() {
    if (!m_slots) return;
    Slots* slots = m_slots;
    // Cleared before anything is deleted, so CurrentSlots and repeated calls see null rather than
    // freed memory.
    m_slots = nullptr;
    for (HGDIOBJ object : {static_cast<HGDIOBJ>(slots->picture), static_cast<HGDIOBJ>(slots->titleFont),
                           static_cast<HGDIOBJ>(slots->versionFont), static_cast<HGDIOBJ>(slots->textFont)})
        if (object) DeleteObject(object);
    delete slots;
}

AboutBox::~AboutBox() { FreeSlots(); }
