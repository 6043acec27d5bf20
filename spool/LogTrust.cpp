/*
 * Works out from an owner and a DACL which accounts, beyond the system, the administrators and a
 * caller acting as administrator, hold more rights over a log file or folder than others may have.
 * The descriptor overload of Judge extracts both parts and passes them to the other overload,
 * which walks the entries, while Grant sorts the surplus rights of allowing entries into the
 * verdict's lists. A missing DACL, or an entry of unknown kind or without a readable account,
 * counts as a grant to everyone.
 */
#include "LogTrust.h"

#include <sddl.h>

#include <algorithm>
#include <cstddef>
#include <cwchar>

namespace {

constexpr wchar_t kSystem[] = L"S-1-5-18";
constexpr wchar_t kAdministrators[] = L"S-1-5-32-544";
constexpr wchar_t kEveryone[] = L"S-1-1-0";
constexpr wchar_t kNobody[] = L"S-1-0-0";

constexpr ACCESS_MASK kDeleting = DELETE | FILE_DELETE_CHILD;
constexpr ACCESS_MASK kTakingOver = WRITE_DAC | WRITE_OWNER;

std::wstring SidText(PSID sid) {
    wchar_t* text = nullptr;
    if (!sid || !IsValidSid(sid) || !ConvertSidToStringSidW(sid, &text)) return std::wstring();
    std::wstring result(text);
    LocalFree(text);
    return result;
}

// The caller's own SID counts only while it acts as an administrator, so a log owned by an
// ordinary user's service is not trusted even by that service.
bool IsTrusted(const std::wstring& sid, const LogTrust::Caller& caller) {
    if (sid == kSystem || sid == kAdministrators) return true;
    return caller.administrator && !caller.sid.empty() && _wcsicmp(sid.c_str(), caller.sid.c_str()) == 0;
}

// What every other account may hold: reading, listing and traversing, and for a file appending.
ACCESS_MASK AllowedToOthers(LogTrust::Kind kind) {
    ACCESS_MASK allowed = FILE_GENERIC_READ | FILE_GENERIC_EXECUTE;
    if (kind == LogTrust::Kind::File) allowed |= FILE_APPEND_DATA;
    return allowed;
}

void AddOnce(std::vector<std::wstring>& accounts, const std::wstring& sid) {
    if (std::find(accounts.begin(), accounts.end(), sid) == accounts.end()) accounts.push_back(sid);
}

// Generic rights are mapped to file rights first, since the allowed mask holds only specific bits.
// GENERIC_WRITE on a file becomes 0x120116; without the allowed 0x1200AD, 0x112 is left and the
// account goes into mayWrite.
void Grant(LogTrust::Verdict& verdict, const std::wstring& sid, ACCESS_MASK mask,
           const LogTrust::Caller& caller, LogTrust::Kind kind) {
    if (IsTrusted(sid, caller)) return;
    GENERIC_MAPPING mapping = {FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
    MapGenericMask(&mask, &mapping);
    ACCESS_MASK beyond = mask & ~AllowedToOthers(kind);
    // Whatever is neither deleting nor taking over counts as writing, so an unfamiliar bit still
    // costs the trust. One entry can put its account in several lists.
    if (beyond & ~(kDeleting | kTakingOver)) AddOnce(verdict.mayWrite, sid);
    if (beyond & kDeleting) AddOnce(verdict.mayDelete, sid);
    if (beyond & kTakingOver) AddOnce(verdict.mayTakeOver, sid);
}

// The account an allowing entry names, or nullptr when the entry is malformed.
PSID AllowedSid(const ACE_HEADER* header) {
    size_t offset = offsetof(ACCESS_ALLOWED_ACE, SidStart);
    if (header->AceType == ACCESS_ALLOWED_OBJECT_ACE_TYPE ||
        header->AceType == ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE) {
        // Flags may be read only once the entry is known to reach past it. The GUIDs it announces
        // push the SID from offset 12 to 28 or 44.
        if (header->AceSize < offsetof(ACCESS_ALLOWED_OBJECT_ACE, ObjectType)) return nullptr;
        DWORD flags = reinterpret_cast<const ACCESS_ALLOWED_OBJECT_ACE*>(header)->Flags;
        offset = offsetof(ACCESS_ALLOWED_OBJECT_ACE, ObjectType);
        if (flags & ACE_OBJECT_TYPE_PRESENT) offset += sizeof(GUID);
        if (flags & ACE_INHERITED_OBJECT_TYPE_PRESENT) offset += sizeof(GUID);
    }
    // The SID's fixed 8 bytes must lie inside the entry before IsValidSid reads them; its full
    // length, which depends on its own count, is checked afterwards.
    if (header->AceSize < offset + offsetof(SID, SubAuthority)) return nullptr;
    PSID sid = const_cast<BYTE*>(reinterpret_cast<const BYTE*>(header) + offset);
    if (!IsValidSid(sid) || GetLengthSid(sid) > header->AceSize - offset) return nullptr;
    return sid;
}

}  // namespace

LogTrust::Verdict LogTrust::Judge(PSID owner, const ACL* dacl, const Caller& caller, Kind kind) {
    Verdict verdict;
    verdict.owner = SidText(owner);
    if (verdict.owner.empty()) verdict.owner = kNobody;
    verdict.ownerTrusted = owner && IsTrusted(verdict.owner, caller);
    // No DACL grants everything, whereas an empty one grants nothing: the loop then finds no entry
    // and the verdict rests on the owner.
    if (!dacl) {
        Grant(verdict, kEveryone, GENERIC_ALL, caller, kind);
        return verdict;
    }
    // Denials are not offset against grants, so an account is named even if an earlier entry
    // denies it the same right.
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* entry = nullptr;
        if (!GetAce(const_cast<ACL*>(dacl), i, &entry)) continue;
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        // An inherit-only entry is for what the folder will hold, not for the folder itself.
        if (header->AceFlags & INHERIT_ONLY_ACE) continue;
        switch (header->AceType) {
            case ACCESS_DENIED_ACE_TYPE:
            case ACCESS_DENIED_CALLBACK_ACE_TYPE:
            case ACCESS_DENIED_OBJECT_ACE_TYPE:
            case ACCESS_DENIED_CALLBACK_OBJECT_ACE_TYPE:
                break;  // takes rights away only
            case ACCESS_ALLOWED_ACE_TYPE:
            case ACCESS_ALLOWED_CALLBACK_ACE_TYPE:
            case ACCESS_ALLOWED_OBJECT_ACE_TYPE:
            case ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE: {
                // Mask is at the same place in every allowing entry.
                ACCESS_MASK mask = header->AceSize >= offsetof(ACCESS_ALLOWED_ACE, SidStart)
                                       ? static_cast<const ACCESS_ALLOWED_ACE*>(entry)->Mask
                                       : GENERIC_ALL;
                PSID sid = AllowedSid(header);
                Grant(verdict, sid ? SidText(sid) : std::wstring(kEveryone), mask, caller, kind);
                break;
            }
            default:
                // An entry of a kind not known here may grant anything to anyone.
                Grant(verdict, kEveryone, GENERIC_ALL, caller, kind);
                break;
        }
    }
    return verdict;
}

// Owner and DACL point into the descriptor, which must stay alive during the call; the verdict
// holds only copied texts.
LogTrust::Verdict LogTrust::Judge(PSECURITY_DESCRIPTOR descriptor, const Caller& caller, Kind kind) {
    PSID owner = nullptr;
    BOOL ownerDefaulted = FALSE, present = FALSE, daclDefaulted = FALSE;
    PACL dacl = nullptr;
    if (!descriptor || !GetSecurityDescriptorOwner(descriptor, &owner, &ownerDefaulted)) owner = nullptr;
    if (!descriptor || !GetSecurityDescriptorDacl(descriptor, &present, &dacl, &daclDefaulted) || !present)
        dacl = nullptr;
    return Judge(owner, dacl, caller, kind);
}
