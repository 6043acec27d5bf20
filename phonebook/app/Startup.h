#pragma once
#include <windows.h>

#include "CKString.h"
#include "DialogBase.h"
#include "ResourceLoader.h"

// What start-up reads from the command line, and the process-wide state it sets for the rest of
// the program: the text library and the window class name.

// The value of a two-character option such as "-f": the first occurrence of the option anywhere
// in the command line (also inside another option's value) counts, and its value is the text
// between the next two double quotes after it, trimmed. Empty when the option or either quote is
// missing. The fax driver writes every value in quotes right after its option.
CKString GetOptionValue(const CKString& commandLine, const wchar_t* option);

// The options of one start. Only a non-empty book path makes the other four options count; the
// machine's help location (registry) is read either way, in the place of an empty -h.
struct StartupOptions {
    CKString bookPath;             // -f
    CKString personalBookPath;     // -p
    bool noFileCommands = false;   // -t
    bool readOnlyRequest = false;  // -^
    CKString printerName;          // -n
    CKString helpTemplate;         // -h, else the machine's help location (registry)
};
StartupOptions ReadStartupOptions(const CKString& commandLine);

// The folder of the module's file with its trailing backslash; empty when it has none.
CKString ProgramDirectory(HINSTANCE instance);

// Loads the text library into the program's loader and the process-wide text loader: the
// printer driver's library when a printer is named, else the one of the user's language below
// the program's folder. Nothing is reported when it is missing.
void LoadTextLibrary(ResourceLoader& loader, const CKString& printerName, HINSTANCE instance);

// The class name of the hidden main window, also the registry key name of the main dialog's
// size values. Start-up sets it from the text library; without a text for it (no library) the
// built-in name stands in, so the program still gets a window class and a key.
const CKString& WindowClassName();
void SetWindowClassName(const CKString& name);

// Serves every window of the thread until the quit message (or a failure of GetMessageW): each
// message goes first to the main dialog's accelerators, then to its keyboard navigation, and
// only a message that neither takes is translated and dispatched.
void RunMessageLoop(const DialogBase& mainDialog, HACCEL accelerators);
