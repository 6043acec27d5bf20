#pragma once
// Resource ids of kpbook, grouped by dialog. Every dialog has a left-to-right template and a
// right-to-left twin with the same controls.

// --- Message dialog ---
#define IDD_MESSAGE 187
#define IDD_MESSAGE_RTL 32803
#define IDC_MESSAGE_BUTTON 1257
#define IDC_MESSAGE_TEXT 1258
#define IDC_MESSAGE_ICON 1260

// --- Activity (progress) dialog ---
// With a message above the bar.
#define IDD_ACTIVITY 173
#define IDD_ACTIVITY_RTL 32804
// The bar alone.
#define IDD_ACTIVITY_BAR 174
#define IDD_ACTIVITY_BAR_RTL 32805
#define IDC_ACTIVITY_PROGRESS 1228
#define IDC_ACTIVITY_TEXT 1229
