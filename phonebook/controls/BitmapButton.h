#pragma once
#include <windows.h>

#include <initializer_list>

#include <memory>

#include "GdiOwners.h"
#include "OperatingSystem.h"
#include "WindowSubclasser.h"

// Visual-styles drawing of a push button's background. The program binds UxTheme.dll at run
// time; a test gives its own to see the states a themed button asks for.
class ButtonTheme {
public:
    virtual ~ButtonTheme() = default;
    // Draws the push-button part of the window's "BUTTON" theme over rect in the state
    // (1 normal, 2 hot, 3 pressed, 4 disabled, 5 default). Nothing when no theme can be used.
    virtual void DrawPushButton(HWND button, HDC dc, const RECT& rect, int state) = 0;
};

// Whether the system shows its high-contrast colours. The program asks the system; a test gives
// its own.
class ContrastSetting {
public:
    virtual ~ContrastSetting() = default;
    virtual bool IsHighContrast() const = 0;
};

// An owner-drawn push button that shows a bitmap (normal or disabled), drawn with the themed
// push-button look when visual styles are on and with a classic bevel otherwise, highlighted
// while the mouse is over it (themed only). Pixels of the transparent colour let the button
// show through. The dialog calls Draw from its WM_DRAWITEM.
class BitmapButton : private WindowSubclasser {
public:
    static constexpr COLORREF kTransparentColor = RGB(0, 128, 0);

    // Themed when the system's visual styles are on for this program; UxTheme.dll is then
    // loaded for the life of the object.
    BitmapButton();
    // Themed through the given theme (not owned, must outlive the button), or classic when it
    // is null, whatever the system's setting.
    explicit BitmapButton(ButtonTheme* theme);
    ~BitmapButton() override;

    // Loads the images from the program's resources (disabledId 0: no disabled image), with
    // their double-size sets (id + IDB_DOUBLE_SIZE) where the program has them. False when the
    // normal image cannot be loaded (nothing changes then) or the disabled one cannot.
    bool SetImages(UINT normalId, UINT disabledId);
    // Takes ownership of the two bitmaps (disabled may be null) in place of loaded ones.
    bool AdoptImages(HBITMAP normal, HBITMAP disabled);

    // Hooks the button, sizes it from dialog units and draws its pictures for that size.
    void Attach(HWND dialog, HWND button);
    // The dialog's units or the button's size changed (another screen scale): the image box
    // and the pictures follow the button as it is now.
    void Rescale();
    void Draw(const DRAWITEMSTRUCT& item);
    // A dialog's WM_DRAWITEM: draws the item with the one of the buttons that is its window;
    // false when none is.
    static bool DrawOneOf(const DRAWITEMSTRUCT& item, std::initializer_list<BitmapButton*> buttons);

    // Geometry, set before Attach when other than the defaults: the button in dialog units (0:
    // the size its template gives it), the image box in dialog units plus 4. The picture keeps
    // its own proportions inside the image box and never reaches into the button's bevel.
    int buttonWidth = 0, buttonHeight = 0, imageBoxWidth = 14, imageBoxHeight = 13;

    // Where the button learns of high contrast (not owned, must outlive the button); null: the
    // system's setting.
    void SetContrastSetting(const ContrastSetting* setting) { m_contrast = setting; }

    // The object attached to a button window, or null (for whoever lays out or checks a
    // dialog's buttons without holding their objects).
    static const BitmapButton* FromButton(HWND button);

    HWND Button() const { return m_button; }
    bool IsThemed() const { return m_themed; }
    bool IsHot() const { return m_hot; }
    // Computed by Attach: the image's size and its offset inside the button, in pixels.
    SIZE ImageSize() const { return {m_imageWidth, m_imageHeight}; }
    POINT ImageOffset() const { return {m_imageX, m_imageY}; }

private:
    LRESULT HandleWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    void Invalidate() const;
    void DrawClassicFrame(HDC dc, const RECT& rect, bool pressed, bool disabled, bool focused) const;
    void DrawImage(HDC dc, HBITMAP face, int x, int y) const;
    // The image box and the two pictures for the button's current size and colours.
    void Layout();
    void MakeFaces();
    bool AdoptImagesKeepingLarge(HBITMAP normal, HBITMAP disabled);

    UniqueGdiObject m_normalImage;
    UniqueGdiObject m_disabledImage;
    // Double-size sets of the two images, drawn for screens of 150 % and more; may be none.
    // They are loaded when a picture is first drawn larger than the small set (their resource
    // ids wait here until then; 0 once tried or when there is none).
    UniqueGdiObject m_normalLarge;
    UniqueGdiObject m_disabledLarge;
    UINT m_normalLargeId = 0;
    UINT m_disabledLargeId = 0;
    // The pictures as drawn: image width by image height, 32-bit with premultiplied alpha.
    UniqueGdiObject m_normalFace;
    UniqueGdiObject m_disabledFace;
    bool m_facesHighContrast = false;
    const ContrastSetting* m_contrast = nullptr;
    bool HighContrast() const;
    HWND m_button = nullptr;
    HWND m_dialog = nullptr;
    int m_imageWidth = 0, m_imageHeight = 0;
    int m_imageX = 0, m_imageY = 0;
    bool m_hot = false;
    bool m_themed = false;
    std::unique_ptr<ButtonTheme> m_ownTheme;  // the UxTheme.dll binding, when themed by the system
    ButtonTheme* m_theme = nullptr;
};
