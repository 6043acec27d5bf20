#pragma once
#include <windows.h>

#include <cstdint>

#include "WindowSubclasser.h"

// Turns an owner-drawn list box (fixed item height, with strings, notify) into a list whose items
// each carry a check box. The owner adds, moves and removes items with the list box's own
// messages; this object draws them, keeps their check states and lets the user toggle them with
// the space bar or a click in the check box strip at the items' left edge.
//
// The owner dialog forwards its WM_DRAWITEM and WM_DELETEITEM for the list to the list window
// (ForwardFromOwner does it), and learns of every toggle by the user through WM_COMMAND with
// kToggled in the high word. Each item's check state is a small record in its item data, made by
// the first SetCheck and freed when the list box deletes the item. User-interface thread only.
class FieldCheckList : public WindowSubclasser {
public:
    static constexpr WORD kToggled = 40;

    FieldCheckList() = default;
    ~FieldCheckList() override;

    // Takes over the list box. False when it cannot be hooked.
    bool Attach(HWND list);
    // Gives the list box its previous window procedure back (also done on destruction).
    void Detach();
    HWND Window() const { return m_list; }

    // Stores the state (1 checked, 0 not) of an existing item, redraws its check box and tells
    // accessibility tools; nothing for an item that does not exist.
    void SetCheck(int index, int state);
    // 0 for an item without a state or one that does not exist.
    int GetCheck(int index) const;

    // For the owner dialog's procedure: hands WM_DRAWITEM and WM_DELETEITEM that concern this
    // list to the list window. True when the message was this list's.
    bool ForwardFromOwner(UINT message, WPARAM wParam, LPARAM lParam);

    // Width in pixels of the strip at each item's left edge that toggles the item.
    static int CheckAreaWidth();

protected:
    LRESULT HandleWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    struct CheckRecord {
        int32_t state;
    };

    CheckRecord* RecordOf(int index) const;
    void FreeAllRecords();
    void Toggle(int index);
    void NotifyParent();
    void InvalidateCheckArea(int index);
    int HitTest(int x, int y) const;  // the item clicked inside its check area, else -1
    void DrawItem(const DRAWITEMSTRUCT& item);

    HWND m_list = nullptr;
    int m_textHeight = 0;
    int m_focusOffset = 0;  // how far the focus rectangle starts right of the item's left edge
};
