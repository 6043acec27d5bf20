#pragma once
#include <windows.h>
#include <commctrl.h>

#include <cstdint>

#include "CKString.h"
#include "ObserverSubject.h"
#include "WindowSubclasser.h"

// One report-view list control of a dialog, observable: the dialog that owns it registers as an
// observer and learns of double-clicks, selection changes and header clicks through Notify,
// reading the flags below while it is being told.
class ListViewUIControl : public ObserverSubject, public WindowSubclasser {
public:
    // Item data of an item that does not exist.
    static constexpr LPARAM kNoItemData = 0xFFFF;

    explicit ListViewUIControl(uint16_t controlId);
    ~ListViewUIControl() override;

    // Finds the control in the dialog, sets full-row select and grid lines, empties it, and
    // takes the width of a one-item view as the 100 % of column widths.
    void Attach(HWND dialog);
    HWND Window() const { return m_list; }
    HWND DialogWindow() const { return m_dialog; }
    uint16_t ControlId() const { return m_controlId; }
    int BaseWidth() const { return m_baseWidth; }

    // percent 0 leaves the column as wide as its header.
    void AddColumn(int column, const CKString& header, int percent);
    bool DeleteColumn(int column);
    int ColumnCount() const;  // -1 when not attached
    // The columns share the list's client width in their present proportions, with room left
    // for a vertical scroll bar, so no horizontal scroll bar is needed while the texts fit.
    void FitColumnsToWidth();

    int ItemCount() const;
    int SelectedCount() const;
    int AppendItem(LPARAM itemData, bool update);  // the new index, -1 on failure
    // The same with the text of column 0 set in the same step.
    int AppendItem(LPARAM itemData, const CKString& text, bool update);
    // Inserts an item with its item data and the text of column 0 at that index, without
    // redrawing it: a bulk fill that knows where its items go. The new index, -1 on failure.
    int InsertItem(int index, LPARAM itemData, const CKString& text);
    // Makes room for that many items before a bulk fill.
    void ReserveItems(int count);
    void SetItemText(int index, int column, const CKString& text, bool update);
    CKString GetItemText(int index, int column, int size) const;  // at most size - 1 characters
    LPARAM GetItemData(int index) const;                          // kNoItemData when absent
    void UpdateItem(int index);

    int NextSelected(int start) const;  // -1 when none; a start of -1 counts as 0
    void ClearSelection();              // selection and focus marks of every item
    void SelectItem(int index);         // adds the selected mark to one item
    bool IsSelected(int index) const;
    void DeleteItem(int index);
    void DeleteSelectedItems();
    void DeleteAllItems();
    int CopyItemTo(int index, ListViewUIControl& target) const;  // new index in target, or -1

    // Case-insensitive by the column's text (first 49 characters), square brackets ignored.
    void SortItems(int column, bool descending);
    // What the sort compares of a text: its first 49 characters without square brackets; and
    // the comparison itself (ascending, as CompareNoCase).
    static CKString SortKey(const CKString& text);
    static int CompareSortKeys(const CKString& a, const CKString& b);
    void SetRedraw(bool on);

    // Interprets a WM_NOTIFY of this list and tells the observers.
    bool HandleNotify(UINT message, const NMHDR* header);
    bool WasActivated() const { return m_activated; }
    bool SelectionChanged() const { return m_selectionChanged; }
    bool ColumnClicked() const { return m_columnClicked; }
    int ClickedColumn() const { return m_clickedColumn; }

private:
    void ReadItem(int index, LPARAM& itemData, CKString& text) const;

    uint16_t m_controlId;
    HWND m_list = nullptr;
    HWND m_dialog = nullptr;
    int m_baseWidth = 0;
    bool m_activated = false;
    bool m_selectionChanged = false;
    bool m_columnClicked = false;
    int m_clickedColumn = 0;
};
