#pragma once
#include <windows.h>

#include <string>
#include <vector>

// Whether a file or folder of the failure log is one that only the system and the administrators
// control, judged from its owner and its DACL and from who asks, without touching any file. Every
// other account may read it, list it (a folder) and append to it (a file), and nothing else: a log
// that someone else owns, or that others may write to, add to, delete or take over, is not trusted.
class LogTrust {
public:
    enum class Kind { File, Folder };

    // The account a service runs as, and whether it acts as an administrator (its Administrators
    // group is enabled, or it is the system). What an administrator's service owns itself is trusted:
    // a system that keeps no owner of its own (Wine) names the creator.
    struct Caller {
        std::wstring sid;  // text form; empty when not known
        bool administrator = false;
    };

    // Accounts in text form, each named once, in the order of the DACL.
    struct Verdict {
        std::wstring owner;  // the null SID when the descriptor names no owner
        bool ownerTrusted = false;
        std::vector<std::wstring> mayWrite;     // write to it, or add files and folders to it
        std::vector<std::wstring> mayDelete;    // delete it, or what a folder holds
        std::vector<std::wstring> mayTakeOver;  // change its permissions or its owner

        bool Trusted() const {
            return ownerTrusted && mayWrite.empty() && mayDelete.empty() && mayTakeOver.empty();
        }
    };

    // dacl: nullptr for a descriptor without one or with a NULL DACL, which lets everyone do anything.
    static Verdict Judge(PSID owner, const ACL* dacl, const Caller& caller, Kind kind);
    static Verdict Judge(PSECURITY_DESCRIPTOR descriptor, const Caller& caller, Kind kind);
};
