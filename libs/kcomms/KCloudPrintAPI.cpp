/*
 * Runs a print job against a cloud service whose address comes from the registry. A token must be
 * restored first, then CreateJob announces the file and SendJob uploads it; m_tokenRestored and
 * m_jobCreated enforce that order. Requests go through Exchange, which adds the bearer token and
 * the timeout and leaves the outcome in m_httpStatus and m_lastResponse. Those three steps turn
 * failures and exceptions into the failed state and false. The MIME type list is fetched when a
 * support query first needs it, and CreateJob consults whatever list is there.
 */
#include "KCloudPrintAPI.h"

#include <windows.h>

#include "CloudHttp.h"
#include "CloudJson.h"
#include "CloudTokenData.h"
#include "OperatingSystem.h"
#include "RegistryKey.h"
#include "SecretText.h"
#include "ServiceText.h"

namespace {

constexpr DWORD kDefaultTimeoutSeconds = 120;
// A writer that holds the job's file this long without adding to it has given up on it.
constexpr ULONGLONG kWriterStallMs = 10 * 60 * 1000;
constexpr DWORD kWriterPollMs = 20;

// Accepts both separators and cuts after the later one: in C:\out/a.ps they stand at 2 and 6, so
// the text from 7 on, a.ps, is returned. Without a separator the path is already the name.
CKString FileNamePart(const CKString& path) {
    int slash = path.ReverseFind(L'\\');
    int forward = path.ReverseFind(L'/');
    if (forward > slash) slash = forward;
    return slash >= 0 ? path.Mid(slash + 1) : path;
}

// Expects a bare file name, since a dot in a folder name would be taken for the extension. Only
// the last dot counts: a.tar.gz gives gz, and a name without a dot gives an empty text.
CKString ExtensionOf(const CKString& fileName) {
    int dot = fileName.ReverseFind(L'.');
    return dot >= 0 ? fileName.Mid(dot + 1) : CKString();
}

CKString WithoutLeadingDot(CKString extension) {
    while (!extension.IsEmpty() && extension.GetAt(0) == L'.') extension = extension.Mid(1);
    return extension;
}

// Reads the setting anew for each exchange, so a changed value applies from the next request on. A
// missing key or value, zero or a negative number gives 120 seconds, that is 120000 ms.
DWORD TimeoutMs() {
    RegistryKey key;
    LONG seconds = kDefaultTimeoutSeconds;
    if (RegistryKey::OpenRegistryKey(key, HKEY_LOCAL_MACHINE, KCloudPrintAPI::SettingsKeyPath(), KEY_READ))
        seconds = key.GetLongValue(L"TimeoutSeconds", kDefaultTimeoutSeconds);
    if (seconds <= 0) seconds = kDefaultTimeoutSeconds;
    return static_cast<DWORD>(seconds) * 1000;
}

// A null module means the running executable, even if this code sits in a DLL. The name keeps its
// extension, and a failed call leaves the zeroed buffer and so an empty name.
CKString ProgramName() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return FileNamePart(CKString(path));
}

// Waits while another process still writes the file; false when the writer stalls.
bool WaitForWriter(const CKString& path) {
    OperatingSystem files;
    // No file has size -1, so the first size read counts as growth and starts the stall clock
    // afresh.
    LONGLONG lastSize = -1;
    ULONGLONG lastGrowth = GetTickCount64();
    while (files.IsFileInUse(path)) {
        WIN32_FILE_ATTRIBUTE_DATA facts{};
        // When the attributes cannot be read the clock simply runs on, so a file that stays
        // unreadable still ends the wait.
        if (GetFileAttributesExW(path.GetString(), GetFileExInfoStandard, &facts)) {
            LONGLONG size = (static_cast<LONGLONG>(facts.nFileSizeHigh) << 32) | facts.nFileSizeLow;
            if (size != lastSize) lastGrowth = GetTickCount64();
            lastSize = size;
        }
        // The limit is measured from the last change in size, not from the start: a slow writer
        // may take hours as long as the size changes at least once within ten minutes.
        if (GetTickCount64() - lastGrowth >= kWriterStallMs) return false;
        Sleep(kWriterPollMs);
    }
    return true;
}

// Empty or absent members leave the job's present values alone. CreateJob relies on this to keep
// the caller's names, and SendJob to merge a second answer into the job it already has.
void ReadJob(const JsonValue& job, KCloudAPIJob& into) {
    CKString id = job.Text("id"), name = job.Text("name"), fileName = job.Text("fileName"),
             client = job.Text("client"), pin = job.Text("confirmationPin"),
             submitted = job.Text("submitted");
    if (!id.IsEmpty()) into.SetJobId(id);
    if (!name.IsEmpty()) into.SetJobName(name);
    if (!fileName.IsEmpty()) into.SetFileName(fileName);
    if (!client.IsEmpty()) into.SetJobClient(client);
    if (!pin.IsEmpty()) into.SetConfirmationPin(pin);
    if (!submitted.IsEmpty()) into.SetSubmissionDate(submitted);
}

// Extensions are stored without leading dots, the form in which IsMimeTypeSupported and
// MimeTypeOfFile compare them. A type that does not say it is supported counts as unsupported.
void ReadMimeType(const JsonValue& type, KCloudAPIMimeType& into) {
    CKString id = type.Text("id"), value = type.Text("value"),
             extension = WithoutLeadingDot(type.Text("extension"));
    into.SetMimeTypeId(id);
    into.SetMimeTypeValue(value);
    into.SetFileExtension(extension);
    into.SetSupportedType(type.Flag("supported", false));
}

KCloudAPIJobPart ReadJobPart(const JsonValue& part) {
    KCloudAPIJobPart into;
    CKString id = part.Text("id"), number = part.Text("number"), fileName = part.Text("fileName"),
             blob = part.Text("conversionBlobId"), size = part.Text("originalFileSize");
    into.SetJobPartId(id);
    into.SetJobPartNumber(number);
    into.SetFileName(fileName);
    into.SetConversionBlobId(blob);
    into.SetOriginalFileSize(size);
    into.SetIsAdvertisement(part.Flag("advertisement", false));
    // Without this member the part keeps the MIME fields it was constructed with.
    if (const JsonValue* type = part.Member("mimeType")) {
        KCloudAPIMimeType mime;
        ReadMimeType(*type, mime);
        CKString extension = mime.GetFileExtension(), typeId = mime.GetMimeTypeId(),
                 value = mime.GetMimeTypeValue();
        into.SetMimeFileExtension(extension);
        into.SetMimeTypeId(typeId);
        into.SetMimeTypeValue(value);
        into.SetMimeSupportedType(mime.GetSupportedType());
    }
    return into;
}

}  // namespace

KCloudPrintAPI::KCloudPrintAPI(CKString& printerName, LONG serviceNumber)
    : m_currentState(STATE_NEW),
      m_tokenRestored(false),
      m_mimeTypesKnown(false),
      m_jobCreated(false),
      m_jobSent(false),
      m_printerName(printerName),
      m_serviceNumber(serviceNumber),
      m_httpStatus(0) {
    // Nothing is sent here and no error is reported: an absent or unusable address shows up later,
    // when Exchange or the token restore fails to parse it.
    try {
        m_clientName = ProgramName();
        RegistryKey services;
        if (RegistryKey::OpenRegistryKey(services, HKEY_LOCAL_MACHINE, ServicesKeyPath(), KEY_READ)) {
            CKString name;
            // The service number in decimal is the name of the registry value: service 7 is looked
            // up as "7".
            name.Format(L"%ld", serviceNumber);
            m_serviceAddress = services.GetStringValue(name, L"");
            m_serviceAddress.Trim();
        }
    } catch (...) {
        m_serviceAddress.Empty();  // no service: every call fails
    }
}

// The user token's text is wiped by the token object itself.
KCloudPrintAPI::~KCloudPrintAPI() = default;

const wchar_t* KCloudPrintAPI::SettingsKeyPath() { return L"Software\\Korvia\\CloudPrint"; }
const wchar_t* KCloudPrintAPI::ServicesKeyPath() { return L"Software\\Korvia\\CloudPrint\\Services"; }

// Leaves the object's state alone; on an exception the buffer is emptied so that no partial data
// is handed out.
bool KCloudPrintAPI::CreateEncryptedUserTokenData(KCloudUserToken& token, bool machineScope,
                                                  ByteBuffer& data) {
    try {
        return ProtectCloudTokenData(token, machineScope, data);
    } catch (...) {
        data.clear();
        return false;
    }
}

// Returns false so that callers can end with it in one statement. It leaves m_httpStatus and
// m_lastResponse as they are, so the last recorded answer can still be read.
bool KCloudPrintAPI::Fail() {
    SetCurrentState(STATE_FAILED);
    return false;
}

bool KCloudPrintAPI::RestoreEncryptedUserTokenData(ByteBuffer& data, bool checkExpiry) {
    try {
        m_tokenRestored = false;
        // A token restored before is gone from now on, whatever this call's outcome.
        WipeStorage(m_userToken.m_userToken);
        KCloudUserToken token;
        SecretText bearer;
        if (!UnprotectCloudTokenData(data, token, bearer)) return Fail();
        // The token goes only to the service that issued it.
        CloudServiceAddress service, issuer;
        // An address that does not parse on either side refuses the token, so two unusable
        // addresses never count as a match.
        if (!service.Parse(m_serviceAddress) || !issuer.Parse(token.GetPrimaryURL())) return Fail();
        if (service.Origin().Compare(issuer.Origin()) != 0) return Fail();
        if (checkExpiry) {
            UtcTime expires = token.GetExpirationTime();
            // A token without an expiry time passes the check; one that ends exactly now is
            // already refused.
            if (expires.IsSet()) {
                FILETIME end = expires.GetFileTime(), now = UtcTime::Now().GetFileTime();
                if (CompareFileTime(&end, &now) <= 0) return Fail();
            }
        }
        // This assignment must come first: token carries an empty token text, so the append below
        // yields exactly the bearer token, while the reverse order would erase it.
        m_userToken = token;
        // Straight from the secret text into the token's own storage, which wipes it on release.
        m_userToken.m_userToken += bearer.Data();
        m_tokenRestored = true;
        SetCurrentState(STATE_TOKEN_RESTORED);
        return true;
    } catch (...) {
        return Fail();
    }
}

// Callers fill in verb, path and body or upload file. True needs both a completed exchange and a
// 2xx status, so 204 passes while 302 and 404 fail; the answer is parsed in either case because an
// error document explains the failure.
bool KCloudPrintAPI::Exchange(CloudHttpExchange& exchange) {
    CloudServiceAddress service;
    if (!service.Parse(m_serviceAddress)) {
        // Records this unsent exchange, so that the outcome of an earlier request is not mistaken
        // for this one's.
        TakeAnswer(exchange);
        return false;
    }
    const CKString& token = m_userToken.m_userToken;
    exchange.bearerToken = SecretText(token.GetString(), static_cast<size_t>(token.GetLength()));
    exchange.timeoutMs = TimeoutMs();
    bool complete = RunCloudHttpExchange(service, exchange);
    exchange.bearerToken.Clear();
    // The answer is read once, here; every later use takes the document.
    if (exchange.answered) JsonValue::Parse(exchange.answer, exchange.document);
    TakeAnswer(exchange);
    return complete && exchange.status >= 200 && exchange.status < 300;
}

// Builds a fresh response and replaces the old one whole, so alert texts and codes from an earlier
// request cannot linger.
void KCloudPrintAPI::TakeAnswer(const CloudHttpExchange& exchange) {
    m_httpStatus = exchange.status;
    KCloudAPIResponse response;
    response.m_statusText = exchange.statusText;
    response.m_answered = exchange.answered;
    response.m_succeeded = exchange.answered && exchange.status >= 200 && exchange.status < 300;
    response.m_requestId = exchange.requestId;
    response.m_contentType = exchange.answerContentType;
    response.m_retryAfter = exchange.retryAfter;
    if (exchange.answered) {
        if (const JsonValue* error = exchange.document.Member("error")) {
            // The title becomes a caption: kept only as it may be shown. The message is kept as
            // sent and made ready to show when it is asked for; one with nothing to show is none.
            CKString title = FormatServiceText(error->Text("title"), false), message = error->Text("message"),
                     code = error->Text("code");
            if (FormatServiceText(message, true).IsEmpty()) message.Empty();
            response.SetAlertTitle(title);
            response.SetAlertMessage(message);
            response.SetErrorCode(code);
        }
    }
    m_lastResponse = response;
}

bool KCloudPrintAPI::LoadMimeTypes() {
    CloudHttpExchange exchange;
    exchange.verb = L"GET";
    exchange.path = L"/mimetypes";
    if (!Exchange(exchange)) return false;
    const JsonValue* types = exchange.document.Member("mimeTypes");
    if (!types || !types->IsArray()) return false;
    // Collected aside and stored only when complete: a failed request leaves the flag unset and
    // the next query asks again, whereas an empty array counts as known.
    std::vector<KCloudAPIMimeType> known;
    for (const JsonValue& type : types->Items()) {
        KCloudAPIMimeType mime;
        ReadMimeType(type, mime);
        known.push_back(mime);
    }
    m_mimeTypes = known;
    m_mimeTypesKnown = true;
    return true;
}

// Unlike the job steps, a failure here returns false without entering the failed state, so false
// can mean unsupported, unknown or not reachable.
bool KCloudPrintAPI::IsMimeTypeSupported(CKString& fileExtension) {
    try {
        if (!m_tokenRestored) return false;
        if (!m_mimeTypesKnown && !LoadMimeTypes()) return false;
        // Dots and case do not matter: ".PDF" finds an entry "pdf". The first matching entry
        // decides, even when it says unsupported.
        CKString wanted = WithoutLeadingDot(fileExtension);
        for (const KCloudAPIMimeType& type : m_mimeTypes)
            if (type.GetFileExtension().CompareNoCase(wanted) == 0) return type.GetSupportedType();
        return false;
    } catch (...) {
        return false;
    }
}

// Never fetches the list itself: unless a support query has loaded it, only the built-in types
// below apply.
CKString KCloudPrintAPI::MimeTypeOfFile(const CKString& fileName) const {
    CKString extension = ExtensionOf(fileName);
    // The service's value goes into the upload's Content-Type header: only a well-formed media
    // type is taken, anything else leaves the built-in type.
    for (const KCloudAPIMimeType& type : m_mimeTypes)
        if (!extension.IsEmpty() && type.GetFileExtension().CompareNoCase(extension) == 0 &&
            IsUsableMediaType(type.GetMimeTypeValue()))
            return type.GetMimeTypeValue();
    if (extension.CompareNoCase(L"zip") == 0) return L"application/zip";
    if (extension.CompareNoCase(L"ps") == 0) return L"application/postscript";
    return L"application/octet-stream";
}

bool KCloudPrintAPI::CreateJob(CKString& fileName, CKString& jobName) {
    try {
        // Cleared before anything can fail, so that SendJob cannot upload to a previous job after
        // a failed creation.
        m_jobCreated = false;
        m_jobSent = false;
        if (!m_tokenRestored) return Fail();
        CKString name = FileNamePart(fileName);
        CKString mimeType = MimeTypeOfFile(name);
        CloudHttpExchange exchange;
        exchange.verb = L"POST";
        exchange.path = L"/jobs";
        exchange.contentType = L"application/json; charset=utf-8";
        exchange.body = JsonObjectWriter()
                            .Add("fileName", name)
                            .Add("jobName", jobName)
                            .Add("mimeType", mimeType)
                            .Add("printer", m_printerName)
                            .Add("client", m_clientName)
                            .Text();
        if (!Exchange(exchange)) return Fail();
        const JsonValue* job = exchange.document.Member("job");
        if (!job || !job->IsObject()) return Fail();
        KCloudAPIJob created;
        // The caller's names go in first and give way only to non-empty ones from the service.
        created.SetJobName(jobName);
        created.SetFileName(name);
        ReadJob(*job, created);
        // SendJob builds its path from the id, so a job without one is useless.
        if (created.GetJobId().IsEmpty()) return Fail();
        std::vector<KCloudAPIJobPart> parts;
        if (const JsonValue* list = job->Member("parts"))
            for (const JsonValue& part : list->Items()) parts.push_back(ReadJobPart(part));
        // Members change only once the whole answer has been read. The type announced here is kept
        // because SendJob sends it as the upload's content type.
        m_job = created;
        m_jobParts = parts;
        m_fileName = name;
        m_fileMimeType = mimeType;
        m_jobCreated = true;
        SetCurrentState(STATE_JOB_CREATED);
        return true;
    } catch (...) {
        return Fail();
    }
}

bool KCloudPrintAPI::SendJob(CKString& filePath) {
    try {
        m_jobSent = false;
        // The flags decide, not the current state: m_jobCreated survives a failed upload, so the
        // same job can be sent again.
        if (!m_tokenRestored || !m_jobCreated) return Fail();
        // Must precede opening the file, since the size read below becomes the upload size and
        // should be that of the finished file.
        if (!WaitForWriter(filePath)) return Fail();
        UniqueFile file(CreateFileW(filePath.GetString(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
        LARGE_INTEGER size{};
        if (!file || !GetFileSizeEx(file.get(), &size)) {
            // No request was made, so the answer to an earlier one must not pass for the reason of
            // this failure.
            m_httpStatus = 0;
            m_lastResponse = KCloudAPIResponse();
            return Fail();
        }
        CloudHttpExchange exchange;
        exchange.verb = L"PUT";
        exchange.path = L"/jobs/" + EncodePathSegment(m_job.GetJobId()) + L"/content";
        exchange.contentType = m_fileMimeType;
        // The exchange only borrows the handle; file has to stay in scope until Exchange returns.
        exchange.uploadFile = file.get();
        exchange.uploadSize = static_cast<ULONGLONG>(size.QuadPart);
        if (!Exchange(exchange)) return Fail();
        if (const JsonValue* job = exchange.document.Member("job")) ReadJob(*job, m_job);
        if (!m_job.GetSubmissionDate().IsSet()) {
            // The service did not say when: the moment it confirmed the upload.
            CKString now = UtcTime::Now().ToIso8601String();
            m_job.SetSubmissionDate(now);
        }
        m_jobSent = true;
        SetCurrentState(STATE_JOB_SENT);
        return true;
    } catch (...) {
        return Fail();
    }
}

// The service may have named the job: the name is shown.
CKString KCloudPrintAPI::GetJobName() { return FormatServiceText(m_job.GetJobName(), false); }

CKString KCloudPrintAPI::GetJobSubmissionTime() { return m_job.GetFriendlySubmissionDate(); }

// Returns the member itself, which the next request overwrites; copy it to keep an answer.
KCloudAPIResponse& KCloudPrintAPI::GetKCloudAPIResponse() { return m_lastResponse; }
