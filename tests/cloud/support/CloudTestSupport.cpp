/*
 * Writes the cloud client's settings into the registry for a test and builds the token data and
 * text library that tests need. The setters share one RegistrySwitches member, while tokens are
 * built and encrypted through KCloudPrintAPI and then copied into plain vectors.
 */
#include "CloudTestSupport.h"

#include "KCloudPrintAPI.h"
#include "TestPaths.h"
#include "TextResourceLoader.h"

void CloudSettings::SetService(LONG number, const std::wstring& url) {
    m_registry.SetString(std::to_wstring(number), url, L"CloudPrint\\Services");
}

void CloudSettings::RemoveService(LONG number) {
    m_registry.Delete(std::to_wstring(number), L"CloudPrint\\Services");
}

void CloudSettings::SetTimeoutSeconds(DWORD seconds) {
    m_registry.SetDword(L"TimeoutSeconds", seconds, L"CloudPrint");
}

void CloudSettings::SetServiceNumber(const std::wstring& printerName, DWORD number) {
    m_registry.SetDword(L"1049", number, L"DeviceSettings\\" + printerName);
}

std::vector<BYTE> PersistedToken(const TokenSpec& spec) {
    KCloudUserToken token;
    CKString issuer = spec.issuer, signIn = spec.issuer + L"/signin", secret = spec.token,
             created = L"2015-03-07T16:05:09Z", expires = spec.expires;
    token.SetPrimaryURL(issuer);
    token.SetSecondaryURL(signIn);
    token.SetCreationTime(created);
    // An empty expires leaves the token without an expiration time.
    if (!spec.expires.empty()) token.SetExpirationTime(expires);
    token.SetUserToken(secret);
    ByteBuffer data;
    // A failed encryption shows as an empty vector, so callers can test for that.
    if (!KCloudPrintAPI::CreateEncryptedUserTokenData(token, spec.machineScope, data)) return {};
    return std::vector<BYTE>(data.getLpbyte(), data.getLpbyte() + data.getDword());
}

ByteBuffer AsByteBuffer(const std::vector<BYTE>& bytes) {
    ByteBuffer buffer;
    // An empty vector is passed as null with length 0, because its data() may return either.
    buffer.setWithLpbyte(bytes.empty() ? nullptr : bytes.data(), static_cast<DWORD>(bytes.size()));
    return buffer;
}

bool LoadTexts(const wchar_t* language) {
    std::wstring path = OutDirectory() + L"Korvia\\Language Data\\V5.0\\" + language + L"\\ktext.dll";
    return TextResourceLoader::Initialize(CKString(path), true);
}
