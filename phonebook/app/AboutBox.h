#pragma once
#include <windows.h>

#include "DialogBase.h"

// The about box: the program's picture with its name, version, copyright and notice in white
// over it. It has no buttons; the close box (or the system menu) ends it with IDOK.
class AboutBox : public DialogBase {
public:
    AboutBox() = default;
    ~AboutBox() override;

    // Template 32795 when rightToLeft, else 100; modal, owned by owner.
    INT_PTR Run(HWND owner, bool rightToLeft);

    // The picture and the three fonts, in the window's user data slots while it is shown.
    struct Slots {
        HBITMAP picture = nullptr;
        HFONT titleFont = nullptr;    // 135: 24 point bold
        HFONT versionFont = nullptr;  // 1286: 10 point bold
        HFONT textFont = nullptr;     // others: 9 point normal
    };
    // Points at the slots while the box is shown, else null (for tests).
    const Slots* CurrentSlots() const { return m_slots; }

protected:
    INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void OnInitDialog();
    HBRUSH OnCtlColorStatic(HDC dc, HWND control);
    void FitTitle();
    void FreeSlots();

    Slots* m_slots = nullptr;
};
