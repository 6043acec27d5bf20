#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "ByteBuffer.h"
#include "CKString.h"
#include "KCloudAPIJob.h"
#include "KCloudAPIJobPart.h"
#include "KCloudAPIMimeType.h"
#include "KCloudAPIResponse.h"
#include "KCloudUserToken.h"
#include "KcommsInline.h"

class CloudServiceAddress;
struct CloudHttpExchange;

// The client of the cloud print service: a JSON REST service over HTTPS (plain HTTP only on the
// loopback network, for tests), with the user's bearer token. The protocol is described in
// libs/kcomms/CLOUD.md.
//
// The service's address is a setting, not a part of the program: the text value named by the
// printer's service number (device setting 1049, "0" for the first service) under
//   HKEY_LOCAL_MACHINE\Software\Korvia\CloudPrint\Services
// The same key's parent may hold "TimeoutSeconds" (REG_DWORD): how long one request may wait for
// the service to connect, take data or answer (default 120).
//
// Each call that talks to the service returns false on failure and leaves the service's answer in
// GetHttpStatus() (0 when none arrived) and GetKCloudAPIResponse().
class KCOMMS_API KCloudPrintAPI {
public:
    enum E_STATE : int {
        STATE_NEW = 0,             // constructed
        STATE_TOKEN_RESTORED = 1,  // the user's token is in place
        STATE_JOB_CREATED = 2,     // the service made a job
        STATE_JOB_SENT = 3,        // the job's file was uploaded
        STATE_FAILED = 4,          // the last call failed
    };

    // serviceNumber: the printer's device setting 1049, which picks the service's address.
    KCloudPrintAPI(CKString& printerName, LONG serviceNumber);
    ~KCloudPrintAPI();
    KCOMMS_INLINE KCloudPrintAPI(const KCloudPrintAPI& other)
        : m_userToken(other.m_userToken),
          m_lastResponse(other.m_lastResponse),
          m_job(other.m_job),
          m_jobParts(other.m_jobParts),
          m_mimeTypes(other.m_mimeTypes),
          m_currentState(other.m_currentState),
          m_tokenRestored(other.m_tokenRestored),
          m_mimeTypesKnown(other.m_mimeTypesKnown),
          m_jobCreated(other.m_jobCreated),
          m_jobSent(other.m_jobSent),
          m_printerName(other.m_printerName),
          m_serviceAddress(other.m_serviceAddress),
          m_fileName(other.m_fileName),
          m_fileMimeType(other.m_fileMimeType),
          m_clientName(other.m_clientName),
          m_serviceNumber(other.m_serviceNumber),
          m_httpStatus(other.m_httpStatus) {}
    KCOMMS_INLINE KCloudPrintAPI& operator=(const KCloudPrintAPI& other) {
        m_userToken = other.m_userToken;
        m_lastResponse = other.m_lastResponse;
        m_job = other.m_job;
        m_jobParts = other.m_jobParts;
        m_mimeTypes = other.m_mimeTypes;
        m_currentState = other.m_currentState;
        m_tokenRestored = other.m_tokenRestored;
        m_mimeTypesKnown = other.m_mimeTypesKnown;
        m_jobCreated = other.m_jobCreated;
        m_jobSent = other.m_jobSent;
        m_printerName = other.m_printerName;
        m_serviceAddress = other.m_serviceAddress;
        m_fileName = other.m_fileName;
        m_fileMimeType = other.m_fileMimeType;
        m_clientName = other.m_clientName;
        m_serviceNumber = other.m_serviceNumber;
        m_httpStatus = other.m_httpStatus;
        return *this;
    }

    // Decrypts the persisted token data (CreateEncryptedUserTokenData) and takes the token. False
    // when the data is empty, does not decrypt here, is malformed, or was issued by another service
    // than the one configured for the printer. checkExpiry also refuses a token past its expiration
    // time (for the sign-in side, to know when to sign in again); otherwise the service decides,
    // and answers 401 to an expired one.
    bool RestoreEncryptedUserTokenData(ByteBuffer& data, bool checkExpiry);
    // True when the service accepts files with this extension ("zip"). Asks the service once.
    bool IsMimeTypeSupported(CKString& fileExtension);
    // Creates a job for a file: fileName may be a path, only its last part is sent.
    bool CreateJob(CKString& fileName, CKString& jobName);
    // Uploads the file of the job created last, streamed. A file that another process still
    // writes is uploaded once the writer has finished with it.
    bool SendJob(CKString& filePath);
    CKString GetJobName();
    // When the service took the job, in local time ("2015-3-7 4:05:09 PM").
    CKString GetJobSubmissionTime();
    KCloudAPIResponse& GetKCloudAPIResponse();
    KCOMMS_INLINE DWORD GetHttpStatus() const { return m_httpStatus; }

    // The name under which the sign-in side persists the user's token data.
    KCOMMS_INLINE static const wchar_t* GetPersistedDataName() { return L"CloudUserTokenData"; }
    // The persisted form of a token, as RestoreEncryptedUserTokenData reads it: protected with the
    // Windows data protection API for the current user (machineScope: for this machine).
    static bool CreateEncryptedUserTokenData(KCloudUserToken& token, bool machineScope, ByteBuffer& data);

    static const wchar_t* SettingsKeyPath();  // below HKEY_LOCAL_MACHINE
    static const wchar_t* ServicesKeyPath();  // below HKEY_LOCAL_MACHINE

private:
    KCOMMS_INLINE void SetCurrentState(E_STATE state) { m_currentState = state; }
    KCOMMS_INLINE E_STATE GetCurrentState() const { return m_currentState; }

    bool Exchange(CloudHttpExchange& exchange);
    void TakeAnswer(const CloudHttpExchange& exchange);
    bool Fail();
    bool LoadMimeTypes();
    CKString MimeTypeOfFile(const CKString& fileName) const;

    KCloudUserToken m_userToken;
    KCloudAPIResponse m_lastResponse;
    KCloudAPIJob m_job;
    std::vector<KCloudAPIJobPart> m_jobParts;
    std::vector<KCloudAPIMimeType> m_mimeTypes;
    E_STATE m_currentState;
    bool m_tokenRestored;
    bool m_mimeTypesKnown;
    bool m_jobCreated;
    bool m_jobSent;
    CKString m_printerName;
    CKString m_serviceAddress;  // the base address of the service's interface
    CKString m_fileName;        // the name of the job's file as the service knows it
    CKString m_fileMimeType;
    CKString m_clientName;  // how the client names itself to the service
    LONG m_serviceNumber;
    DWORD m_httpStatus;
};
