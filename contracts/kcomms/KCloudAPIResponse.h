#pragma once
#include <vector>

#include "CKString.h"
#include "KCloudAPIMessage.h"
#include "KcommsInline.h"
#include "UIParamGroup.h"

class KCloudPrintAPI;

// What the cloud print service answered last: its alert, and the facts of the answer that the
// client keeps for itself.
class KCOMMS_API KCloudAPIResponse {
public:
    KCloudAPIResponse();
    ~KCloudAPIResponse();
    KCOMMS_INLINE KCloudAPIResponse(const KCloudAPIResponse& other)
        : m_message(other.m_message),
          m_statusText(other.m_statusText),
          m_answered(other.m_answered),
          m_succeeded(other.m_succeeded),
          m_requestId(other.m_requestId),
          m_contentType(other.m_contentType),
          m_retryAfter(other.m_retryAfter),
          m_paramGroups(other.m_paramGroups) {}
    KCOMMS_INLINE KCloudAPIResponse& operator=(const KCloudAPIResponse& other) {
        m_message = other.m_message;
        m_statusText = other.m_statusText;
        m_answered = other.m_answered;
        m_succeeded = other.m_succeeded;
        m_requestId = other.m_requestId;
        m_contentType = other.m_contentType;
        m_retryAfter = other.m_retryAfter;
        m_paramGroups = other.m_paramGroups;
        return *this;
    }

    KCOMMS_INLINE void SetAlertMessage(CKString& value) { m_message.SetAlertMessage(value); }
    KCOMMS_INLINE void SetAlertTitle(CKString& value) { m_message.SetAlertTitle(value); }
    KCOMMS_INLINE void SetErrorCode(CKString& value) { m_message.SetErrorCode(value); }
    KCOMMS_INLINE CKString GetAlertTitle() const { return m_message.GetAlertTitle(); }
    KCOMMS_INLINE CKString GetAlertMessage() const { return m_message.GetFormattedAlertMessage(); }
    KCOMMS_INLINE bool HaveAlertMessage() const { return m_message.HaveAlertMessage(); }
    KCOMMS_INLINE void InvalidateAlertMessage() { m_message.Invalidate(); }

private:
    friend class KCloudPrintAPI;

    KCloudAPIMessage m_message;
    CKString m_statusText;  // the HTTP reason phrase
    bool m_answered;        // an HTTP answer arrived
    bool m_succeeded;       // with a success status
    CKString m_requestId;   // the service's id of the request, for its support staff
    CKString m_contentType;
    CKString m_retryAfter;  // the service's Retry-After, when it is busy
    std::vector<UIParamGroup> m_paramGroups;
};
