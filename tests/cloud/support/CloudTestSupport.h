#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "ByteBuffer.h"
#include "support/RegistrySwitches.h"

// The cloud client's settings for one test, put back afterwards: the service addresses by
// service number, the request time limit, and printers' service numbers (device setting 1049).
// Tests that use it run under the CTest resource lock korvia_registry.
class CloudSettings {
public:
    void SetService(LONG number, const std::wstring& url);
    void RemoveService(LONG number);
    void SetTimeoutSeconds(DWORD seconds);
    void SetServiceNumber(const std::wstring& printerName, DWORD number);

private:
    RegistrySwitches m_registry;
};

struct TokenSpec {
    std::wstring issuer;  // the service address the token belongs to
    std::wstring token = L"c2VjcmV0LXRva2Vu";
    std::wstring expires = L"2099-01-01T00:00:00Z";
    bool machineScope = false;
};

// Token data as the sign-in side persists it, ready for a ticket.
std::vector<BYTE> PersistedToken(const TokenSpec& spec);
ByteBuffer AsByteBuffer(const std::vector<BYTE>& bytes);

// The text library of the build, by language folder ("en-US", "he-IL").
bool LoadTexts(const wchar_t* language);
