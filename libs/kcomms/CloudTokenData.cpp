/*
 * Turns a user token into protected bytes and back. Protecting checks the bearer text, writes the
 * token's fields as one JSON object and encrypts it with a fixed entropy string. Unprotecting
 * decrypts with the same entropy, parses the result, checks the format number and the bearer text
 * again, and fills its outputs last. The two directions share the entropy, the member names and
 * the character check, so a change on one side must be matched on the other.
 */
#include "CloudTokenData.h"

#include <windows.h>
#include <dpapi.h>

#include <string>

#include "CloudJson.h"
#include "KCloudPrintAPI.h"

namespace {

// The writer stores this number, but the reader compares with the literal text "1": raising it
// here alone would make newly written documents fail to restore.
constexpr int kTokenDataFormat = 1;

// Not a secret: it ties the protected data to this use, so that no other program's data protected
// for the same user restores as a token.
const char kEntropy[] = "Korvia cloud print user token data";

DATA_BLOB EntropyBlob() {
    DATA_BLOB blob;
    blob.pbData = reinterpret_cast<BYTE*>(const_cast<char*>(kEntropy));
    // Leaves out the terminating zero, so 34 bytes go in. Data already protected decrypts only
    // with exactly these bytes.
    blob.cbData = sizeof(kEntropy) - 1;
    return blob;
}

// Plain token data on the signing-in side is wiped before its memory goes back.
class WipedText {
public:
    WipedText() = default;
    ~WipedText() { WipeStorage(m_text); }
    WipedText(const WipedText&) = delete;
    WipedText& operator=(const WipedText&) = delete;
    std::string& Get() { return m_text; }

private:
    std::string m_text;
};

class LocalMemory {
public:
    // Keeps a reference, so the blob must outlive this object; both users declare it after the
    // blob, and only once the API call has filled it.
    explicit LocalMemory(DATA_BLOB& blob) : m_blob(blob) {}
    ~LocalMemory() {
        if (m_blob.pbData) {
            SecureZeroMemory(m_blob.pbData, m_blob.cbData);
            LocalFree(m_blob.pbData);
        }
    }
    LocalMemory(const LocalMemory&) = delete;
    LocalMemory& operator=(const LocalMemory&) = delete;

private:
    DATA_BLOB& m_blob;
};

// An unset time is written as an empty text, which the reader takes as no time and leaves unset.
CKString IsoText(const UtcTime& time) { return time.IsSet() ? time.ToIso8601String() : CKString(); }

// A bearer token is a b64token (RFC 6750): nothing that could end or add a header line.
bool IsBearerTokenUnit(wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || c == L'-' ||
           c == L'.' || c == L'_' || c == L'~' || c == L'+' || c == L'/' || c == L'=';
}

bool IsBearerToken(const CKString& token) {
    // The loop below would accept an empty token, so it is refused here.
    if (token.IsEmpty()) return false;
    for (int i = 0; i < token.GetLength(); ++i)
        if (!IsBearerTokenUnit(token.GetAt(i))) return false;
    return true;
}

bool IsBearerToken(const SecretText& token) {
    if (token.IsEmpty()) return false;
    for (size_t i = 0; i < token.Length(); ++i)
        if (!IsBearerTokenUnit(token.At(i))) return false;
    return true;
}

}  // namespace

bool ProtectCloudTokenData(const KCloudUserToken& token, bool machineScope, ByteBuffer& data) {
    data.clear();
    if (!IsBearerToken(token.GetUserTokenData())) return false;
    WipedText plain;
    plain.Get() = JsonObjectWriter()
                      .Add("format", static_cast<int64_t>(kTokenDataFormat))
                      .Add("primaryUrl", token.GetPrimaryURL())
                      .Add("secondaryUrl", token.GetSecondaryURL())
                      .Add("created", IsoText(token.GetCreationTime()))
                      .Add("expires", IsoText(token.GetExpirationTime()))
                      .Add("token", token.GetUserTokenData())
                      .Text();
    DATA_BLOB in{static_cast<DWORD>(plain.Get().size()), reinterpret_cast<BYTE*>(plain.Get().data())};
    DATA_BLOB entropy = EntropyBlob();
    DATA_BLOB out{};
    // With UI forbidden the call fails instead of showing a prompt. Machine scope lets any user of
    // this computer decrypt the data.
    DWORD flags = CRYPTPROTECT_UI_FORBIDDEN | (machineScope ? CRYPTPROTECT_LOCAL_MACHINE : 0);
    if (!CryptProtectData(&in, KCloudPrintAPI::GetPersistedDataName(), &entropy, nullptr, nullptr, flags,
                          &out))
        return false;
    LocalMemory release(out);
    data.setWithLpbyte(out.pbData, out.cbData);
    return true;
}

bool UnprotectCloudTokenData(const ByteBuffer& data, KCloudUserToken& token, SecretText& bearer) {
    bearer.Clear();
    if (data.getDword() == 0) return false;
    DATA_BLOB in{data.getDword(), const_cast<BYTE*>(data.getLpbyte())};
    DATA_BLOB entropy = EntropyBlob();
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return false;
    // The plain document is read where it was decrypted, and wiped there; the parsed document
    // wipes its own texts.
    LocalMemory release(out);
    JsonValue document;
    if (!JsonValue::Parse(reinterpret_cast<const char*>(out.pbData), out.cbData, document) ||
        !document.IsObject())
        return false;
    // Text gives a number as it was written, so 1 passes, while 1.0 or an absent member does not.
    if (document.Text("format") != CKString(L"1")) return false;
    SecretText userToken;
    if (!document.SecretMember("token", userToken) || !IsBearerToken(userToken)) return false;

    KCloudUserToken restored;
    CKString primary = document.Text("primaryUrl"), secondary = document.Text("secondaryUrl");
    CKString created = document.Text("created"), expires = document.Text("expires");
    restored.SetPrimaryURL(primary);
    restored.SetSecondaryURL(secondary);
    if (!created.IsEmpty()) restored.SetCreationTime(created);
    if (!expires.IsEmpty()) restored.SetExpirationTime(expires);
    // The outputs are assigned only after the last check, so a refused document leaves token as
    // the caller passed it and bearer empty.
    token = restored;
    bearer = std::move(userToken);
    return true;
}
