#pragma once
#include "CKString.h"
#include "KcommsInline.h"
#include "UtcTime.h"

// The user's sign-in with the cloud print service. The user token is a bearer secret: it goes
// into the Authorization header of requests to the service that issued it, and nowhere else.
class KCOMMS_API KCloudUserToken {
public:
    KCloudUserToken();
    ~KCloudUserToken();
    KCOMMS_INLINE KCloudUserToken(const KCloudUserToken& other)
        : m_primaryURL(other.m_primaryURL),
          m_secondaryURL(other.m_secondaryURL),
          m_creationTime(other.m_creationTime),
          m_expirationTime(other.m_expirationTime),
          m_userToken(other.m_userToken) {}
    KCOMMS_INLINE KCloudUserToken& operator=(const KCloudUserToken& other) {
        m_primaryURL = other.m_primaryURL;
        m_secondaryURL = other.m_secondaryURL;
        m_creationTime = other.m_creationTime;
        m_expirationTime = other.m_expirationTime;
        m_userToken = other.m_userToken;
        return *this;
    }

    // The address of the service that issued the token.
    KCOMMS_INLINE void SetPrimaryURL(CKString& value) { m_primaryURL = value; }
    KCOMMS_INLINE CKString GetPrimaryURL() const { return m_primaryURL; }
    // The service's sign-in page, where the user renews the token.
    KCOMMS_INLINE void SetSecondaryURL(CKString& value) { m_secondaryURL = value; }
    KCOMMS_INLINE CKString GetSecondaryURL() const { return m_secondaryURL; }
    KCOMMS_INLINE void SetCreationTime(CKString& iso8601) {
        m_creationTime.SetWithIso8601String(iso8601, true);
    }
    KCOMMS_INLINE UtcTime GetCreationTime() const { return m_creationTime; }
    KCOMMS_INLINE CKString GetFriendlyCreationTime() const {
        return m_creationTime.FormatTimeInCurrentTimeZone(L"%#Y-%#m-%#d %#I:%M:%S %p");
    }
    KCOMMS_INLINE void SetExpirationTime(CKString& iso8601) {
        m_expirationTime.SetWithIso8601String(iso8601, true);
    }
    KCOMMS_INLINE UtcTime GetExpirationTime() const { return m_expirationTime; }
    KCOMMS_INLINE CKString GetFriendlyExpirationTime() const {
        return m_expirationTime.FormatTimeInCurrentTimeZone(L"%#Y-%#m-%#d %#I:%M:%S %p");
    }
    KCOMMS_INLINE void SetUserToken(CKString& value) { m_userToken = value; }
    KCOMMS_INLINE CKString GetUserTokenData() const { return m_userToken; }

private:
    // The client reads the token text in place, so that no copy of it is left behind.
    friend class KCloudPrintAPI;

    CKString m_primaryURL;
    CKString m_secondaryURL;
    UtcTime m_creationTime;
    UtcTime m_expirationTime;
    CKString m_userToken;
};
