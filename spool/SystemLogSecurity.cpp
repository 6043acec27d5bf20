#include "SystemLogSecurity.h"

#include <aclapi.h>
#include <sddl.h>

namespace {

constexpr wchar_t kSystem[] = L"S-1-5-18";

}  // namespace

SystemLogSecurity::SystemLogSecurity() {
    UniqueHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put())) return;
    BYTE buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE] = {};
    DWORD length = 0;
    if (GetTokenInformation(token.get(), TokenUser, buffer, sizeof(buffer), &length)) {
        wchar_t* text = nullptr;
        if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text)) {
            m_caller.sid = text;
            LocalFree(text);
        }
    }
    // An administrator only while the group is enabled: a user's token without elevation holds the
    // group for denying only.
    BYTE administrators[SECURITY_MAX_SID_SIZE] = {};
    DWORD size = sizeof(administrators);
    BOOL member = FALSE;
    if (CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size) &&
        !CheckTokenMembership(nullptr, administrators, &member))
        member = FALSE;
    m_caller.administrator = member || m_caller.sid == kSystem;
}

DWORD SystemLogSecurity::Read(HANDLE object, UniqueDescriptor& descriptor) {
    PSECURITY_DESCRIPTOR read = nullptr;
    DWORD error =
        GetSecurityInfo(object, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                        nullptr, nullptr, nullptr, nullptr, &read);
    descriptor.reset(read);
    return error;
}
