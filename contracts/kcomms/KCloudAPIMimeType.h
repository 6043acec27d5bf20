/*
 * Ties a file extension to a mime type and to a flag for whether the service accepts it. The
 * values are independent, and nothing here checks that they agree. KCloudPrintAPI keeps a list of
 * these, and a KCloudAPIJobPart embeds one.
 */
#pragma once
#include "CKString.h"
#include "KcommsInline.h"

// A file type that the cloud print service knows, and whether it accepts it.
class KCOMMS_API KCloudAPIMimeType {
public:
    KCloudAPIMimeType();
    ~KCloudAPIMimeType();
    KCOMMS_INLINE KCloudAPIMimeType(const KCloudAPIMimeType& other)
        : m_fileExtension(other.m_fileExtension),
          m_mimeTypeId(other.m_mimeTypeId),
          m_mimeTypeValue(other.m_mimeTypeValue),
          m_supported(other.m_supported) {}
    KCOMMS_INLINE KCloudAPIMimeType& operator=(const KCloudAPIMimeType& other) {
        m_fileExtension = other.m_fileExtension;
        m_mimeTypeId = other.m_mimeTypeId;
        m_mimeTypeValue = other.m_mimeTypeValue;
        m_supported = other.m_supported;
        return *this;
    }

    // Stored without normalising: ".zip" would keep its dot, so the caller strips it beforehand.
    KCOMMS_INLINE void SetFileExtension(CKString& value) { m_fileExtension = value; }
    KCOMMS_INLINE CKString GetFileExtension() const { return m_fileExtension; }
    KCOMMS_INLINE void SetMimeTypeId(CKString& value) { m_mimeTypeId = value; }
    KCOMMS_INLINE CKString GetMimeTypeId() const { return m_mimeTypeId; }
    KCOMMS_INLINE void SetMimeTypeValue(CKString& value) { m_mimeTypeValue = value; }
    KCOMMS_INLINE CKString GetMimeTypeValue() const { return m_mimeTypeValue; }
    // Changing the extension or the type leaves this flag as it was, so set it again when an
    // object is reused.
    KCOMMS_INLINE void SetSupportedType(bool value) { m_supported = value; }
    KCOMMS_INLINE bool GetSupportedType() const { return m_supported; }

private:
    CKString m_fileExtension;  // "zip", without the dot
    CKString m_mimeTypeId;     // the service's id of the type
    CKString m_mimeTypeValue;  // "application/zip"
    // Has no initialiser here, so any constructor added must set it.
    bool m_supported;
};
