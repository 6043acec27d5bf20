#pragma once
#include "CKString.h"

// The longest text from the cloud print service that is shown: a message box has to fit on the
// screen.
constexpr int kLongestServiceText = 2048;

// A text from the cloud print service made ready to show in a window. Every such text (the
// alert's title and message, the job's name) goes through here: control characters and the
// characters that override or embed a writing direction (which could make a text read as
// something else) are dropped, surrounding blanks trimmed, and the rest cut to
// kLongestServiceText units, never inside a surrogate pair. multiLine keeps line breaks and tabs
// (a message text); otherwise they become spaces (a caption, a name).
CKString FormatServiceText(const CKString& text, bool multiLine);
