#pragma once
#include "CKString.h"
#include "KcommsInline.h"

class KCloudAPIResponse;
class KCloudPrintAPI;

// The alert a cloud print service sends with a failed answer.
class KCOMMS_API KCloudAPIMessage {
public:
    KCloudAPIMessage();
    ~KCloudAPIMessage();
    KCOMMS_INLINE KCloudAPIMessage(const KCloudAPIMessage& other)
        : m_alertMessage(other.m_alertMessage),
          m_alertTitle(other.m_alertTitle),
          m_errorCode(other.m_errorCode) {}
    KCOMMS_INLINE KCloudAPIMessage& operator=(const KCloudAPIMessage& other) {
        m_alertMessage = other.m_alertMessage;
        m_alertTitle = other.m_alertTitle;
        m_errorCode = other.m_errorCode;
        return *this;
    }

    KCOMMS_INLINE void SetAlertMessage(CKString& value) { m_alertMessage = value; }
    KCOMMS_INLINE void SetAlertTitle(CKString& value) { m_alertTitle = value; }
    KCOMMS_INLINE CKString GetAlertTitle() const { return m_alertTitle; }
    KCOMMS_INLINE void SetErrorCode(CKString& value) { m_errorCode = value; }
    KCOMMS_INLINE bool HaveAlertMessage() const {
        return !m_alertMessage.IsEmpty() && !m_alertTitle.IsEmpty();
    }

    // The alert message ready to show: without control characters or surrounding blanks, and cut
    // to a length that fits a message box.
    CKString GetFormattedAlertMessage() const;
    // Clears the alert: message, title and code.
    void Invalidate();

private:
    friend class KCloudAPIResponse;
    friend class KCloudPrintAPI;
    KCOMMS_INLINE CKString GetRawErrorMessage() const { return m_alertMessage; }
    KCOMMS_INLINE CKString GetErrorCode() const { return m_errorCode; }

    CKString m_alertMessage;
    CKString m_alertTitle;
    CKString m_errorCode;
};
