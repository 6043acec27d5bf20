#include "ListViewUIControl.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kCopyTextSize = 260;  // buffer of CopyItemTo, in characters
constexpr int kSortTextSize = 50;   // buffer of the sort comparison, in characters
constexpr int kCopiedColumns = 6;

struct SortContext {
    std::unordered_map<LPARAM, CKString> keys;
    bool descending;
};

const CKString& KeyOf(const SortContext& sort, LPARAM data) {
    static const CKString none;
    auto found = sort.keys.find(data);
    return found == sort.keys.end() ? none : found->second;
}

int CALLBACK CompareItems(LPARAM a, LPARAM b, LPARAM context) {
    const auto* sort = reinterpret_cast<const SortContext*>(context);
    const CKString& first = KeyOf(*sort, a);
    const CKString& second = KeyOf(*sort, b);
    return sort->descending ? ListViewUIControl::CompareSortKeys(second, first)
                            : ListViewUIControl::CompareSortKeys(first, second);
}

}  // namespace

ListViewUIControl::ListViewUIControl(uint16_t controlId) : m_controlId(controlId) {}

ListViewUIControl::~ListViewUIControl() = default;

void ListViewUIControl::Attach(HWND dialog) {
    m_dialog = dialog;
    m_list = GetDlgItem(dialog, m_controlId);
    if (!m_list) return;
    ListView_SetExtendedListViewStyleEx(m_list, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES,
                                        LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    ListView_DeleteAllItems(m_list);
    DWORD size = ListView_ApproximateViewRect(m_list, -1, -1, 1);
    m_baseWidth = LOWORD(size);
}

void ListViewUIControl::AddColumn(int column, const CKString& header, int percent) {
    if (!m_list) return;
    LVCOLUMNW lvc = {};
    lvc.mask = LVCF_FMT | LVCF_TEXT | LVCF_SUBITEM;
    lvc.fmt = LVCFMT_LEFT;
    lvc.pszText = const_cast<wchar_t*>(header.GetString());
    lvc.iSubItem = column;
    int at = ListView_InsertColumn(m_list, column, &lvc);
    if (at < 0) return;
    ListView_SetColumnWidth(m_list, at, LVSCW_AUTOSIZE_USEHEADER);
    if (m_baseWidth == 0) m_baseWidth = ListView_GetColumnWidth(m_list, at);
    if (percent != 0)
        ListView_SetColumnWidth(m_list, at, static_cast<int16_t>(percent * m_baseWidth / 100));
    else
        ListView_SetColumnWidth(m_list, at, LVSCW_AUTOSIZE_USEHEADER);
}

void ListViewUIControl::FitColumnsToWidth() {
    const int count = ColumnCount();
    RECT client = {};
    if (count <= 0 || !GetClientRect(m_list, &client)) return;
    int available = client.right - client.left;
    // The room of a vertical scroll bar is kept free while there is none: rows loaded later
    // bring one in without pushing the columns past the edge.
    if (!(GetWindowLongPtrW(m_list, GWL_STYLE) & WS_VSCROLL)) available -= GetSystemMetrics(SM_CXVSCROLL);
    if (available < count) return;
    std::vector<int> widths(static_cast<size_t>(count));
    long long total = 0;
    for (int i = 0; i < count; ++i) total += widths[static_cast<size_t>(i)] = std::max(0, ListView_GetColumnWidth(m_list, i));
    int given = 0;
    for (int i = 0; i < count; ++i) {
        const int width = i == count - 1 ? available - given
                          : total > 0    ? static_cast<int>(widths[static_cast<size_t>(i)] * available / total)
                                         : available / count;
        ListView_SetColumnWidth(m_list, i, width);
        given += width;
    }
}

bool ListViewUIControl::DeleteColumn(int column) { return m_list && ListView_DeleteColumn(m_list, column); }

int ListViewUIControl::ColumnCount() const {
    if (!m_list) return -1;
    int count = 0;
    LVCOLUMNW lvc = {};
    lvc.mask = LVCF_FMT;
    while (ListView_GetColumn(m_list, count, &lvc)) ++count;
    return count;
}

int ListViewUIControl::ItemCount() const { return m_list ? ListView_GetItemCount(m_list) : 0; }

int ListViewUIControl::SelectedCount() const { return m_list ? int(ListView_GetSelectedCount(m_list)) : 0; }

int ListViewUIControl::AppendItem(LPARAM itemData, bool update) {
    if (!m_list) return -1;
    LVITEMW item = {};
    item.mask = LVIF_PARAM;
    item.iItem = ItemCount();
    item.lParam = itemData;
    int index = ListView_InsertItem(m_list, &item);
    if (index >= 0 && update) UpdateItem(index);
    return index;
}

int ListViewUIControl::AppendItem(LPARAM itemData, const CKString& text, bool update) {
    if (!m_list) return -1;
    const int index = InsertItem(ItemCount(), itemData, text);
    if (index >= 0 && update) UpdateItem(index);
    return index;
}

int ListViewUIControl::InsertItem(int index, LPARAM itemData, const CKString& text) {
    if (!m_list) return -1;
    LVITEMW item = {};
    item.mask = LVIF_PARAM | LVIF_TEXT;
    item.iItem = index;
    item.lParam = itemData;
    item.pszText = const_cast<wchar_t*>(text.GetString());
    return ListView_InsertItem(m_list, &item);
}

void ListViewUIControl::ReserveItems(int count) {
    if (m_list && count > 0) ListView_SetItemCountEx(m_list, count, LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
}

void ListViewUIControl::SetItemText(int index, int column, const CKString& text, bool update) {
    if (!m_list) return;
    ListView_SetItemText(m_list, index, column, const_cast<wchar_t*>(text.GetString()));
    if (update) UpdateItem(index);
}

CKString ListViewUIControl::GetItemText(int index, int column, int size) const {
    if (!m_list || size <= 0 || index < 0 || index >= ItemCount()) return CKString();
    std::vector<wchar_t> buffer(static_cast<size_t>(size), L'\0');
    LVITEMW item = {};
    item.iSubItem = column;
    item.pszText = buffer.data();
    item.cchTextMax = size;
    SendMessageW(m_list, LVM_GETITEMTEXTW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
    buffer.back() = L'\0';
    // The control may hand back its own buffer instead of filling ours.
    const wchar_t* text = item.pszText ? item.pszText : buffer.data();
    size_t length = 0;
    while (length + 1 < static_cast<size_t>(size) && text[length]) ++length;
    return CKString(text, static_cast<int>(length));
}

LPARAM ListViewUIControl::GetItemData(int index) const {
    if (!m_list || index < 0) return kNoItemData;
    LVITEMW item = {};
    item.mask = LVIF_PARAM;
    item.iItem = index;
    if (!ListView_GetItem(m_list, &item)) return kNoItemData;
    return item.lParam;
}

void ListViewUIControl::UpdateItem(int index) {
    if (m_list) ListView_Update(m_list, index);
}

int ListViewUIControl::NextSelected(int start) const {
    if (!m_list) return -1;
    return ListView_GetNextItem(m_list, start <= 0 ? -1 : start - 1, LVNI_SELECTED);
}

void ListViewUIControl::ClearSelection() {
    if (!m_list) return;
    // Only the marked items are touched: a change to every item costs notifications for each.
    // Looking for a selected item walks the whole list, so an empty selection is not searched.
    for (int index = SelectedCount() > 0 ? ListView_GetNextItem(m_list, -1, LVNI_SELECTED) : -1; index >= 0;
         index = ListView_GetNextItem(m_list, index, LVNI_SELECTED))
        ListView_SetItemState(m_list, index, 0, LVIS_SELECTED);
    const int focused = ListView_GetNextItem(m_list, -1, LVNI_FOCUSED);
    if (focused >= 0) ListView_SetItemState(m_list, focused, 0, LVIS_FOCUSED);
}

void ListViewUIControl::SelectItem(int index) {
    if (m_list) ListView_SetItemState(m_list, index, LVIS_SELECTED, LVIS_SELECTED);
}

bool ListViewUIControl::IsSelected(int index) const {
    return m_list && (ListView_GetItemState(m_list, index, LVIS_SELECTED) & LVIS_SELECTED) != 0;
}

void ListViewUIControl::DeleteItem(int index) {
    if (m_list) ListView_DeleteItem(m_list, index);
}

void ListViewUIControl::DeleteSelectedItems() {
    if (!m_list) return;
    for (int index = ItemCount() - 1; index >= 0; --index)
        if (IsSelected(index)) ListView_DeleteItem(m_list, index);
}

void ListViewUIControl::DeleteAllItems() {
    if (!m_list) return;
    EnableWindow(m_list, FALSE);
    ListView_DeleteAllItems(m_list);
    EnableWindow(m_list, TRUE);
}

int ListViewUIControl::CopyItemTo(int index, ListViewUIControl& target) const {
    if (!m_list || !target.m_list) return -1;
    CKString name = GetItemText(index, 0, kCopyTextSize);
    LVITEMW item = {};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = 0;
    item.pszText = const_cast<wchar_t*>(name.GetString());
    item.lParam = GetItemData(index);
    int copy = ListView_InsertItem(target.m_list, &item);
    if (copy < 0) return -1;
    for (int column = 1; column < kCopiedColumns; ++column)
        target.SetItemText(copy, column, GetItemText(index, column, kCopyTextSize), false);
    return copy;
}

void ListViewUIControl::SortItems(int column, bool descending) {
    if (!m_list) return;
    // Each item is found by its item data, the first item with that data wins; the keys are
    // read once up front so the comparison does not search the list each time.
    const int count = ItemCount();
    std::vector<LPARAM> order;
    std::vector<CKString> keys;
    order.reserve(static_cast<size_t>(count));
    keys.reserve(static_cast<size_t>(count));
    for (int index = 0; index < count; ++index) {
        LPARAM data = kNoItemData;
        CKString text;
        if (column == 0) {
            ReadItem(index, data, text);
        } else {
            data = GetItemData(index);
            text = GetItemText(index, column, kSortTextSize);
        }
        order.push_back(data);
        keys.push_back(SortKey(text));
    }
    // Items that share their item data all sort by the first one's text, as the comparison
    // finds them.
    std::vector<LPARAM> values(order);
    std::sort(values.begin(), values.end());
    if (std::adjacent_find(values.begin(), values.end()) != values.end()) {
        std::unordered_map<LPARAM, size_t> first;
        for (size_t i = 0; i < order.size(); ++i) {
            const auto found = first.emplace(order[i], i).first;
            if (found->second != i) keys[i] = keys[found->second];
        }
    }
    // The control's sort is stable: items already in order stay as they are, so it is left out.
    bool inOrder = true;
    for (size_t i = 1; i < keys.size() && inOrder; ++i)
        inOrder = (descending ? CompareSortKeys(keys[i], keys[i - 1]) : CompareSortKeys(keys[i - 1], keys[i])) <= 0;
    if (inOrder) return;
    SortContext context{{}, descending};
    context.keys.reserve(keys.size());
    for (size_t i = 0; i < order.size(); ++i) context.keys.emplace(order[i], std::move(keys[i]));
    ListView_SortItems(m_list, CompareItems, reinterpret_cast<LPARAM>(&context));
}

// Item data and the text of column 0 (with the sort's buffer) in one request.
void ListViewUIControl::ReadItem(int index, LPARAM& itemData, CKString& text) const {
    wchar_t buffer[kSortTextSize] = {};
    LVITEMW item = {};
    item.mask = LVIF_PARAM | LVIF_TEXT;
    item.iItem = index;
    item.pszText = buffer;
    item.cchTextMax = kSortTextSize;
    if (!ListView_GetItem(m_list, &item)) {
        itemData = kNoItemData;
        text.Empty();
        return;
    }
    itemData = item.lParam;
    // The control may hand back its own buffer instead of filling ours.
    const wchar_t* read = item.pszText ? item.pszText : buffer;
    int length = 0;
    while (length + 1 < kSortTextSize && read[length]) ++length;
    text = CKString(read, length);
}

// CompareNoCase, which folds case by the system's upper-case table and compares ordinally. For
// the letters, digits and signs of ASCII that table only maps a to z onto A to Z, so those
// texts are compared here without a call per pair; any other character (or a NUL inside a
// text) takes CompareNoCase itself.
int ListViewUIControl::CompareSortKeys(const CKString& a, const CKString& b) {
    const wchar_t* first = a.GetString();
    const wchar_t* second = b.GetString();
    const int firstLength = a.GetLength();
    const int secondLength = b.GetLength();
    auto upper = [](wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - (L'a' - L'A')) : c; };
    int i = 0;
    for (; i < firstLength && i < secondLength; ++i) {
        const wchar_t x = first[i];
        const wchar_t y = second[i];
        if (x == 0 || y == 0 || x > 0x7F || y > 0x7F) return a.CompareNoCase(second);
        if (upper(x) != upper(y)) return upper(x) < upper(y) ? -1 : 1;
    }
    // One text begins with the other: the shorter comes first. The second text is read up to
    // its first NUL by CompareNoCase, so one with a NUL in the rest goes there.
    for (int j = i; j < secondLength; ++j)
        if (second[j] == 0) return a.CompareNoCase(second);
    return firstLength == secondLength ? 0 : (firstLength < secondLength ? -1 : 1);
}

CKString ListViewUIControl::SortKey(const CKString& text) {
    CKString key = text.GetLength() < kSortTextSize ? text : text.Left(kSortTextSize - 1);
    key.Remove(L'[');
    key.Remove(L']');
    return key;
}

void ListViewUIControl::SetRedraw(bool on) {
    if (!m_list) return;
    SendMessageW(m_list, WM_SETREDRAW, on ? TRUE : FALSE, 0);
    if (on) InvalidateRect(m_list, nullptr, TRUE);
}

bool ListViewUIControl::HandleNotify(UINT message, const NMHDR* header) {
    if (message != WM_NOTIFY || !header) return false;
    bool handled = false;
    m_activated = false;
    m_selectionChanged = false;
    m_columnClicked = false;
    if (header->code == LVN_ITEMCHANGED) {
        const auto* change = reinterpret_cast<const NMLISTVIEW*>(header);
        if ((change->uChanged & LVIF_STATE) && ((change->uOldState ^ change->uNewState) & LVIS_SELECTED)) {
            m_selectionChanged = true;
            NotifyObservers();
            handled = true;
        }
    } else if (header->code == NM_DBLCLK) {
        m_activated = true;
        NotifyObservers();
        handled = true;
    } else if (header->code == LVN_COLUMNCLICK) {
        const auto* click = reinterpret_cast<const NMLISTVIEW*>(header);
        if (click->iItem == -1) {
            m_columnClicked = true;
            m_clickedColumn = click->iSubItem;
            NotifyObservers();
        }
    }
    return handled;
}
