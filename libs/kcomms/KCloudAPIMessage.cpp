/*
 * Keeps an alert's texts as they were set, formats the message only when asked, and can empty all
 * three texts.
 */
#include "KCloudAPIMessage.h"

#include "ServiceText.h"

KCloudAPIMessage::KCloudAPIMessage() = default;
KCloudAPIMessage::~KCloudAPIMessage() = default;

CKString KCloudAPIMessage::GetFormattedAlertMessage() const { return FormatServiceText(m_alertMessage, true); }

void KCloudAPIMessage::Invalidate() {
    m_alertMessage.Empty();
    m_alertTitle.Empty();
    m_errorCode.Empty();
}
