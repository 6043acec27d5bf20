/*
 * Hooks a list box, paints each row as a check box followed by the item's text, and keeps the
 * check state in a heap record whose pointer is the item data. Drawing and deletion messages reach
 * the owner first; ForwardFromOwner sends them back to the list, where HandleWindowMessage paints
 * the row or frees the record. A space or a click runs Toggle, which stores through SetCheck, and
 * then NotifyParent; a direct call of SetCheck does not notify the parent. Painting tries the
 * visual style first and falls back to a bitmap strip shared by all lists.
 */
#include "FieldCheckList.h"

#include <uxtheme.h>

#include <algorithm>
#include <string>

#include "ModuleInstance.h"
#include "resources/resource.h"

namespace {

constexpr int kCheckBoxPart = 3;      // BP_CHECKBOX
constexpr int kCheckedState = 5;      // CBS_CHECKEDNORMAL
constexpr int kUncheckedState = 1;    // CBS_UNCHECKEDNORMAL
constexpr int kDefaultCellSize = 11;  // the strip's cells
// One pixel on each side of the strip's box, which is drawn from the row's left edge plus 1. With
// 11-pixel cells the area is 13 wide and the box covers pixels 1 to 11.
constexpr int kCheckAreaMargin = 2;
constexpr int kThemedTextGap = 3;
constexpr COLORREF kDisabledText = RGB(128, 128, 128);

// The check box strip of the program's resources: three cells side by side, unchecked first,
// then checked. Shared by every check list; deleted when the process ends.
class CheckStrip {
public:
    CheckStrip() {
        m_bitmap = static_cast<HBITMAP>(
            LoadImageW(GetModuleInstance(), MAKEINTRESOURCEW(IDB_CHECK_STRIP), IMAGE_BITMAP, 0, 0, 0));
        BITMAP info = {};
        // A strip 33 pixels wide gives cells of 11. Without a usable bitmap the default size
        // stays, so the check area keeps a width for layout and clicks. The minimum of 3 keeps the
        // division from giving a zero width.
        if (m_bitmap && GetObjectW(m_bitmap, sizeof info, &info) == sizeof info && info.bmWidth >= 3) {
            m_cellWidth = info.bmWidth / 3;
            m_cellHeight = info.bmHeight;
        }
    }
    ~CheckStrip() {
        if (m_bitmap) DeleteObject(m_bitmap);
    }
    CheckStrip(const CheckStrip&) = delete;
    CheckStrip& operator=(const CheckStrip&) = delete;

    static const CheckStrip& Get() {
        static const CheckStrip strip;
        return strip;
    }
    int CellWidth() const { return m_cellWidth; }
    int CellHeight() const { return m_cellHeight; }

    // Copies cell `index` with its top-left corner at (x, y), never mirrored.
    void Draw(HDC dc, int x, int y, int index) const {
        if (!m_bitmap) return;
        HDC memory = CreateCompatibleDC(dc);
        if (!memory) return;
        HGDIOBJ old = SelectObject(memory, m_bitmap);
        BitBlt(dc, x, y, m_cellWidth, m_cellHeight, memory, index * m_cellWidth, 0, SRCCOPY | NOMIRRORBITMAP);
        // A bitmap can be selected into only one device context at a time, so the shared strip is
        // taken out before the context is deleted.
        SelectObject(memory, old);
        DeleteDC(memory);
    }

private:
    HBITMAP m_bitmap = nullptr;
    int m_cellWidth = kDefaultCellSize;
    int m_cellHeight = kDefaultCellSize;
};

// The visual-style functions, looked up in UxTheme.dll on first use; where the library or a
// function is missing, a stand-in answers as an unthemed system would.
class ThemeFunctions {
public:
    using IsAppThemedFn = BOOL(WINAPI*)();
    using OpenThemeDataFn = HTHEME(WINAPI*)(HWND, LPCWSTR);
    using GetThemePartSizeFn = HRESULT(WINAPI*)(HTHEME, HDC, int, int, LPCRECT, THEMESIZE, SIZE*);
    using DrawThemeBackgroundFn = HRESULT(WINAPI*)(HTHEME, HDC, int, int, LPCRECT, LPCRECT);
    using CloseThemeDataFn = HRESULT(WINAPI*)(HTHEME);

    static const ThemeFunctions& Get() {
        static const ThemeFunctions functions;
        return functions;
    }

    IsAppThemedFn isAppThemed = []() -> BOOL { return FALSE; };
    OpenThemeDataFn openThemeData = [](HWND, LPCWSTR) -> HTHEME { return nullptr; };
    GetThemePartSizeFn getThemePartSize = [](HTHEME, HDC, int, int, LPCRECT, THEMESIZE, SIZE*) -> HRESULT {
        return E_FAIL;
    };
    DrawThemeBackgroundFn drawThemeBackground = [](HTHEME, HDC, int, int, LPCRECT, LPCRECT) -> HRESULT {
        return E_FAIL;
    };
    CloseThemeDataFn closeThemeData = [](HTHEME) -> HRESULT { return E_FAIL; };

private:
    ThemeFunctions() {
        // Loaded once and kept for the life of the process.
        HMODULE module = LoadLibraryW(L"UxTheme.dll");
        if (!module) return;
        Resolve(module, "IsAppThemed", isAppThemed);
        Resolve(module, "OpenThemeData", openThemeData);
        Resolve(module, "GetThemePartSize", getThemePartSize);
        Resolve(module, "DrawThemeBackground", drawThemeBackground);
        Resolve(module, "CloseThemeData", closeThemeData);
    }
    template <typename Fn>
    static void Resolve(HMODULE module, const char* name, Fn& slot) {
        if (FARPROC found = GetProcAddress(module, name))
            slot = reinterpret_cast<Fn>(reinterpret_cast<void*>(found));
    }
};

// Selects colours into a device context and puts the old ones back.
class TextColours {
public:
    // SetTextColor and SetBkColor return the previous colours, so the initialisers both apply the
    // new values and save the old ones for the destructor.
    TextColours(HDC dc, COLORREF text, COLORREF background)
        : m_dc(dc), m_text(SetTextColor(dc, text)), m_background(SetBkColor(dc, background)) {}
    ~TextColours() {
        SetTextColor(m_dc, m_text);
        SetBkColor(m_dc, m_background);
    }
    TextColours(const TextColours&) = delete;
    TextColours& operator=(const TextColours&) = delete;

private:
    HDC m_dc;
    COLORREF m_text;
    COLORREF m_background;
};

}  // namespace

// Unhooks while this class's HandleWindowMessage can still be reached; once the base destructor
// runs, virtual calls no longer arrive here.
FieldCheckList::~FieldCheckList() { Detach(); }

bool FieldCheckList::Attach(HWND list) {
    if (!Hook(list)) return false;
    m_list = list;
    return true;
}

void FieldCheckList::Detach() {
    Unhook();
    m_list = nullptr;
}

int FieldCheckList::CheckAreaWidth() { return CheckStrip::Get().CellWidth() + kCheckAreaMargin; }

// Null stands both for an item without a record yet and for an index the list does not have. A
// caller that must tell them apart, as SetCheck does, compares the index with the count first.
FieldCheckList::CheckRecord* FieldCheckList::RecordOf(int index) const {
    if (!m_list || index < 0) return nullptr;
    const LRESULT data = SendMessageW(m_list, LB_GETITEMDATA, static_cast<WPARAM>(index), 0);
    if (data == LB_ERR || data == 0) return nullptr;
    return reinterpret_cast<CheckRecord*>(data);
}

void FieldCheckList::SetCheck(int index, int state) {
    if (!m_list || index < 0) return;
    const LRESULT count = SendMessageW(m_list, LB_GETCOUNT, 0, 0);
    // With three items, index 3 stops here, while index 2 without a record goes on and gets one.
    if (count == LB_ERR || index >= count) return;
    CheckRecord* record = RecordOf(index);
    if (!record) {
        record = new CheckRecord{0};
        // From here the list's item data owns the record. If the list refuses it, nothing else
        // points to it, so it is deleted at once.
        if (SendMessageW(m_list, LB_SETITEMDATA, static_cast<WPARAM>(index),
                         reinterpret_cast<LPARAM>(record)) == LB_ERR) {
            delete record;
            return;
        }
    }
    record->state = state;
    InvalidateCheckArea(index);
    // Child ids count from 1, because 0 (CHILDID_SELF) means the list itself: item 0 is reported
    // as 1.
    NotifyWinEvent(EVENT_OBJECT_STATECHANGE, m_list, OBJID_CLIENT, index + 1);
}

int FieldCheckList::GetCheck(int index) const {
    const CheckRecord* record = RecordOf(index);
    return record ? record->state : 0;
}

// The owner may have other owner-drawn controls, so the window named in the structure decides
// whether the message is taken. It is sent on unchanged and arrives in HandleWindowMessage through
// the hook.
bool FieldCheckList::ForwardFromOwner(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!m_list || !lParam) return false;
    if (message == WM_DRAWITEM) {
        if (reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)->hwndItem != m_list) return false;
    } else if (message == WM_DELETEITEM) {
        if (reinterpret_cast<const DELETEITEMSTRUCT*>(lParam)->hwndItem != m_list) return false;
    } else {
        return false;
    }
    SendMessageW(m_list, message, wParam, lParam);
    return true;
}

void FieldCheckList::FreeAllRecords() {
    const LRESULT count = SendMessageW(m_list, LB_GETCOUNT, 0, 0);
    for (LRESULT index = 0; index < count; ++index) {
        delete RecordOf(static_cast<int>(index));
        // Cleared so that a later WM_DELETEITEM for the item carries 0 instead of a pointer to
        // freed memory. If the count fails, LB_ERR is negative and the loop does not run.
        SendMessageW(m_list, LB_SETITEMDATA, static_cast<WPARAM>(index), 0);
    }
}

// Any state other than 0 counts as checked here and toggles to 0.
void FieldCheckList::Toggle(int index) { SetCheck(index, GetCheck(index) == 0 ? 1 : 0); }

// Called after the new state is stored, so the parent can read it with GetCheck while handling the
// command. The message is sent, not posted: the parent has finished when this returns.
void FieldCheckList::NotifyParent() {
    HWND parent = GetParent(m_list);
    if (!parent) return;
    const int id = GetDlgCtrlID(m_list);
    SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, kToggled), reinterpret_cast<LPARAM>(m_list));
}

void FieldCheckList::InvalidateCheckArea(int index) {
    RECT area = {};
    if (SendMessageW(m_list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&area)) ==
        LB_ERR)
        return;
    area.right = std::min<LONG>(area.right, area.left + CheckAreaWidth());
    // No background erase is asked for, since DrawItem fills the area itself.
    InvalidateRect(m_list, &area, FALSE);
}

// Turns client coordinates into an item index, relying on all rows having the same height. With
// rows of 16 pixels, top index 5 and 8 items, y = 35 gives 5 + 35 / 16 = 7, and y = 48 is past the
// last row and gives -1.
int FieldCheckList::HitTest(int x, int y) const {
    const LRESULT height = SendMessageW(m_list, LB_GETITEMHEIGHT, 0, 0);
    const LRESULT count = SendMessageW(m_list, LB_GETCOUNT, 0, 0);
    const LRESULT top = SendMessageW(m_list, LB_GETTOPINDEX, 0, 0);
    if (height <= 0 || count == LB_ERR || top == LB_ERR || y < 0) return -1;
    // Only the rows that hold items: a click below the last one hits nothing.
    if (y >= (count - top) * height) return -1;
    if (x < 0 || x >= CheckAreaWidth()) return -1;
    return static_cast<int>(top + y / height);
}

// Does the check list's own work, then passes every message on to the previous procedure, so the
// list box keeps its normal selection, scrolling and keyboard behaviour.
LRESULT FieldCheckList::HandleWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_DRAWITEM:
            if (lParam) DrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
            break;
        case WM_DELETEITEM:
            // Item data is either a record or 0, and deleting a null pointer does nothing, so
            // items that were never given a state need no test.
            if (lParam)
                delete reinterpret_cast<CheckRecord*>(
                    reinterpret_cast<const DELETEITEMSTRUCT*>(lParam)->itemData);
            break;
        case WM_DESTROY:
            // The list box deletes its items after this; what it tells the owner then carries no
            // records, whether the owner forwards it or not.
            FreeAllRecords();
            break;
        case WM_KEYDOWN:
            if (wParam == VK_SPACE) {
                const LRESULT current = SendMessageW(window, LB_GETCURSEL, 0, 0);
                // Without a current item LB_GETCURSEL gives LB_ERR, and the space bar neither
                // toggles nor notifies.
                if (current != LB_ERR) {
                    Toggle(static_cast<int>(current));
                    NotifyParent();
                }
            }
            break;
        // The toggle and the notification come before the list box handles the click, so a parent
        // asking for the selection during kToggled still gets the one from before it.
        case WM_LBUTTONDOWN: {
            SetFocus(window);
            // LOWORD and HIWORD are unsigned; the cast to short turns 0xFFFF back into -1, which
            // HitTest rejects.
            const int index = HitTest(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
            if (index >= 0) {
                Toggle(index);
                InvalidateCheckArea(index);
                NotifyParent();
            }
            break;
        }
        default:
            break;
    }
    return CallPrevious(window, message, wParam, lParam);
}

// Paints the check box area, then the text to its right, then the focus rectangle. m_focusOffset
// outlives the call, because a message about focus alone skips the painting and needs the offset
// from the last full drawing.
void FieldCheckList::DrawItem(const DRAWITEMSTRUCT& item) {
    if (item.hwndItem != m_list) return;
    HDC dc = item.hDC;
    RECT rect = item.rcItem;
    bool checkDrawn = false;
    // An empty list can still be asked to show focus, with an item id of -1. The cast makes that
    // negative, so only the focus part below runs.
    if (static_cast<int>(item.itemID) >= 0 && (item.itemAction & (ODA_DRAWENTIRE | ODA_SELECT))) {
        const int index = static_cast<int>(item.itemID);
        const int height = rect.bottom - rect.top;
        const bool enabled = IsWindowEnabled(m_list) != FALSE;
        // A disabled list shows no highlight; its rows get the window background and grey text.
        const bool selected = enabled && (item.itemState & ODS_SELECTED);
        const int state = GetCheck(index);
        const COLORREF background = GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW);

        const ThemeFunctions& theme = ThemeFunctions::Get();
        if (theme.isAppThemed()) {
            if (HTHEME data = theme.openThemeData(m_list, L"Button")) {
                const int partState = state == 1 ? kCheckedState : kUncheckedState;
                SIZE part = {};
                if (SUCCEEDED(theme.getThemePartSize(data, dc, kCheckBoxPart, partState, nullptr, TS_DRAW,
                                                     &part))) {
                    RECT area = {rect.left, rect.top, rect.left + part.cx + kThemedTextGap, rect.bottom};
                    TextColours colours(dc, GetTextColor(dc), background);
                    // With ETO_OPAQUE and no text this only fills the rectangle with the
                    // background colour. The current text colour is passed to TextColours
                    // unchanged.
                    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &area, nullptr, 0, nullptr);
                    // Centres the box and moves it down one pixel: a 13-pixel box in a 16-pixel
                    // row starts at 3 / 2 + 1 = 2. A box taller than the row starts at 1 instead
                    // of above the row.
                    const int top = rect.top + std::max<int>(0, (height - part.cy) / 2) + 1;
                    RECT box = {rect.left + 1, top, rect.left + 1 + part.cx, top + part.cy};
                    if (SUCCEEDED(
                            theme.drawThemeBackground(data, dc, kCheckBoxPart, partState, &box, nullptr))) {
                        m_focusOffset = part.cx + kThemedTextGap;
                        checkDrawn = true;
                    }
                }
                theme.closeThemeData(data);
            }
        }
        // Reached without a theme and also after any theme call failed, so the row gets a check
        // box either way.
        if (!checkDrawn) {
            const CheckStrip& strip = CheckStrip::Get();
            RECT area = {rect.left, rect.top, rect.left + strip.CellWidth() + kCheckAreaMargin, rect.bottom};
            {
                TextColours colours(dc, GetTextColor(dc), background);
                ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &area, nullptr, 0, nullptr);
            }
            strip.Draw(dc, rect.left + 1, rect.top + std::max(0, (height - strip.CellHeight()) / 2) + 1,
                       state == 1 ? 1 : 0);
            m_focusOffset = strip.CellWidth() + kCheckAreaMargin;
            checkDrawn = true;
        }
        // Moves the text's rectangle past the check box; otherwise the opaque fill behind the text
        // would paint over it.
        rect.left += m_focusOffset;

        // Zero means not measured yet. A failed measurement is tried again at the next drawing; a
        // successful one is kept, so the list's font should be set before the first drawing.
        if (m_textHeight == 0) {
            HDC listDc = GetDC(m_list);
            if (listDc) {
                HGDIOBJ oldFont = nullptr;
                if (HFONT font = reinterpret_cast<HFONT>(SendMessageW(m_list, WM_GETFONT, 0, 0)))
                    oldFont = SelectObject(listDc, font);
                TEXTMETRICW metrics = {};
                if (GetTextMetricsW(listDc, &metrics)) m_textHeight = metrics.tmHeight;
                if (oldFont) SelectObject(listDc, oldFont);
                ReleaseDC(m_list, listDc);
            }
        }
        const LRESULT length = SendMessageW(m_list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
        // LB_GETTEXTLEN leaves out the terminator that LB_GETTEXT writes: a text of 3 characters
        // needs a buffer of 4 and is then cut back to the 3 copied. An error or an empty item
        // gives an empty text, and the row is still filled.
        std::wstring text(length > 0 ? static_cast<size_t>(length) + 1 : 1, L'\0');
        if (length > 0) {
            const LRESULT copied = SendMessageW(m_list, LB_GETTEXT, static_cast<WPARAM>(index),
                                                reinterpret_cast<LPARAM>(text.data()));
            text.resize(copied > 0 ? static_cast<size_t>(copied) : 0);
        } else {
            text.clear();
        }
        const COLORREF textColour =
            !enabled ? kDisabledText : GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
        TextColours colours(dc, textColour, background);
        ExtTextOutW(dc, rect.left, rect.top + std::max(0, (height - m_textHeight) / 2), ETO_OPAQUE, &rect,
                    text.c_str(), static_cast<UINT>(text.size()), nullptr);
    }
    // DrawFocusRect inverts pixels, so a second call at the same place removes the rectangle. That
    // lets one branch serve both gaining and losing the focus.
    if (item.itemAction & ODA_FOCUS) {
        RECT focus = item.rcItem;
        focus.left += m_focusOffset;
        DrawFocusRect(dc, &focus);
    } else if (checkDrawn && (item.itemState & ODS_FOCUS)) {
        DrawFocusRect(dc, &rect);
    }
}
