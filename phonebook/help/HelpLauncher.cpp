#include "HelpLauncher.h"

#include <shellapi.h>

#include "NetworkInterfaces.h"
#include "TextResourceLoader.h"
#include "ktext/TextIds.h"

namespace {

// The help location template of the process: set at start-up, read by every help button.
CKString& Template() {
    static CKString helpTemplate;
    return helpTemplate;
}

class SystemHelpShell : public HelpShell {
public:
    bool CanUserAccessInternet() override { return NetworkInterfaces::CanUserAccessInternet(); }
    void Open(const CKString& target) override {
        // What the shell does with a target it cannot open is its own business.
        ShellExecuteW(nullptr, L"open", target.GetString(), nullptr, nullptr, SW_SHOWNORMAL);
    }
};

HelpShell& SystemShell() {
    static SystemHelpShell system;
    return system;
}

// The shell the launcher asks; tests put their own in.
HelpShell*& Shell() {
    static HelpShell* shell = &SystemShell();
    return shell;
}

}  // namespace

void SetHelpTemplate(const CKString& helpTemplate) { Template() = helpTemplate; }

const CKString& HelpTemplate() { return Template(); }

bool HelpAvailable() { return !Template().IsBlank(); }

void SetHelpShell(HelpShell* shell) { Shell() = shell ? shell : &SystemShell(); }

CKString HelpTarget(const CKString& helpTemplate, const wchar_t* topic) {
    // The topic goes in as it is: the template is never used as a format, so other "%"
    // characters (escapes in a web address) stay untouched and cannot be misread.
    const int at = helpTemplate.Find(L"%s");
    if (at < 0) return helpTemplate;
    return helpTemplate.Left(at) + CKString(topic ? topic : L"") + helpTemplate.Mid(at + 2);
}

void OpenHelpTopic(const wchar_t* topic) {
    const CKString& helpTemplate = Template();
    // Without a help location there is nothing to open; asking the shell to open "" would
    // open whatever it makes of an empty name.
    if (helpTemplate.IsBlank()) return;
    HelpShell* shell = Shell();
    if (helpTemplate.Find(L"http:") >= 0 && !shell->CanUserAccessInternet()) {
        const CKString text = TextResourceLoader::LoadStringW(TextId::HelpOfflineMessage);
        const CKString caption = TextResourceLoader::LoadStringW(TextId::Help);
        MessageBoxW(nullptr, text.GetString(), caption.GetString(),
                    MB_OK | MB_ICONWARNING |
                        (TextResourceLoader::IsRightToLeftLanguage() ? MB_RTLREADING : 0));
        return;
    }
    shell->Open(HelpTarget(helpTemplate, topic));
}
