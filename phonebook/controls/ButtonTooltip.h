#pragma once
#include <windows.h>

#include "CKString.h"

// Gives one control of a dialog a tooltip with the text (cut to 259 characters). The tooltip
// watches the control's mouse messages itself and goes with the control's top-level window.
// The tooltip window, or null when the control or the tooltip could not be made.
HWND AddButtonTooltip(HWND dialog, int controlId, const CKString& text);
