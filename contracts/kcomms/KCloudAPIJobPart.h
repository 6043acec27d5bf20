/*
 * Describes one file of a print job, with its type held in an embedded KCloudAPIMimeType. The mime
 * accessors forward to that member, so the type is stored in one place and the part adds no checks
 * of its own. KCloudPrintAPI keeps parts in a vector, which copies elements as it grows and so
 * depends on complete copy operations.
 */
#pragma once
#include "CKString.h"
#include "KCloudAPIMimeType.h"
#include "KcommsInline.h"

// One file of a cloud print job.
class KCOMMS_API KCloudAPIJobPart {
public:
    KCloudAPIJobPart();
    ~KCloudAPIJobPart();
    // A bool left out of this list would hold an indeterminate value in the copy, not false.
    KCOMMS_INLINE KCloudAPIJobPart(const KCloudAPIJobPart& other)
        : m_conversionBlobId(other.m_conversionBlobId),
          m_fileName(other.m_fileName),
          m_isAdvertisement(other.m_isAdvertisement),
          m_jobPartId(other.m_jobPartId),
          m_jobPartNumber(other.m_jobPartNumber),
          m_originalFileSize(other.m_originalFileSize),
          m_mimeType(other.m_mimeType) {}
    // Fields are assigned one after another; one left out would silently keep the target's old
    // value.
    KCOMMS_INLINE KCloudAPIJobPart& operator=(const KCloudAPIJobPart& other) {
        m_conversionBlobId = other.m_conversionBlobId;
        m_fileName = other.m_fileName;
        m_isAdvertisement = other.m_isAdvertisement;
        m_jobPartId = other.m_jobPartId;
        m_jobPartNumber = other.m_jobPartNumber;
        m_originalFileSize = other.m_originalFileSize;
        m_mimeType = other.m_mimeType;
        return *this;
    }

    KCOMMS_INLINE void SetConversionBlobId(CKString& value) { m_conversionBlobId = value; }
    KCOMMS_INLINE void SetFileName(CKString& value) { m_fileName = value; }
    KCOMMS_INLINE void SetIsAdvertisement(bool value) { m_isAdvertisement = value; }
    KCOMMS_INLINE void SetJobPartId(CKString& value) { m_jobPartId = value; }
    // The number is kept as text, and text order is not number order: "10" sorts before "9", so
    // code that orders parts must convert first.
    KCOMMS_INLINE void SetJobPartNumber(CKString& value) { m_jobPartNumber = value; }
    KCOMMS_INLINE void SetOriginalFileSize(CKString& value) { m_originalFileSize = value; }

    // Independent of SetFileName: setting a name such as "a.zip" does not fill in the extension,
    // and neither setter updates the other.
    KCOMMS_INLINE void SetMimeFileExtension(CKString& value) { m_mimeType.SetFileExtension(value); }
    KCOMMS_INLINE CKString GetFileExtension() const { return m_mimeType.GetFileExtension(); }
    KCOMMS_INLINE void SetMimeTypeId(CKString& value) { m_mimeType.SetMimeTypeId(value); }
    KCOMMS_INLINE CKString GetMimeTypeId() const { return m_mimeType.GetMimeTypeId(); }
    KCOMMS_INLINE void SetMimeTypeValue(CKString& value) { m_mimeType.SetMimeTypeValue(value); }
    KCOMMS_INLINE CKString GetMimeTypeValue() const { return m_mimeType.GetMimeTypeValue(); }
    KCOMMS_INLINE void SetMimeSupportedType(bool value) { m_mimeType.SetSupportedType(value); }
    KCOMMS_INLINE bool GetSupportedType() const { return m_mimeType.GetSupportedType(); }

private:
    CKString m_conversionBlobId;
    CKString m_fileName;
    bool m_isAdvertisement;
    CKString m_jobPartId;
    CKString m_jobPartNumber;
    CKString m_originalFileSize;
    KCloudAPIMimeType m_mimeType;
};
