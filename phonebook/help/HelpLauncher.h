#pragma once
#include <windows.h>

#include "CKString.h"

// Opens help topics through the help location template (one per process, set at start-up): a
// URL or a file path with "%s" where the topic goes.
void SetHelpTemplate(const CKString& helpTemplate);
const CKString& HelpTemplate();
// The template is not blank.
bool HelpAvailable();
// Opens the topic: the template with its first "%s" replaced by the topic, through the shell.
// Web help ("http:" in the template) without internet access shows a warning instead.
// Nothing happens while the template is blank.
void OpenHelpTopic(const wchar_t* topic);

// What the launcher asks of the system; replaced by tests so nothing is really opened.
class HelpShell {
public:
    virtual ~HelpShell() = default;
    virtual bool CanUserAccessInternet() = 0;
    virtual void Open(const CKString& target) = 0;  // the shell's "open" verb
};
// null puts back the system's shell.
void SetHelpShell(HelpShell* shell);

// The target for a topic: the first "%s" of the template replaced by the topic, every other
// character kept as it is.
CKString HelpTarget(const CKString& helpTemplate, const wchar_t* topic);
