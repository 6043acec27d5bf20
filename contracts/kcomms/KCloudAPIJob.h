/*
 * Carries the texts and the submission time of one cloud print job as a plain value. Setters store
 * a text as given, and only the date goes through a parser; getters return by value, so a caller
 * that changes the result does not change the job. KCloudPrintAPI keeps one job and copies it
 * along with itself, so a new field has to join both copy operations here.
 */
#pragma once
#include "CKString.h"
#include "KcommsInline.h"
#include "UtcTime.h"

// A print job as the cloud print service knows it.
class KCOMMS_API KCloudAPIJob {
public:
    KCloudAPIJob();
    ~KCloudAPIJob();
    // Written out by hand: a field missing from this list would still compile, but would start
    // default constructed in the copy.
    KCOMMS_INLINE KCloudAPIJob(const KCloudAPIJob& other)
        : m_confirmationPin(other.m_confirmationPin),
          m_jobClient(other.m_jobClient),
          m_jobId(other.m_jobId),
          m_jobName(other.m_jobName),
          m_fileName(other.m_fileName),
          m_submissionDate(other.m_submissionDate) {}
    KCOMMS_INLINE KCloudAPIJob& operator=(const KCloudAPIJob& other) {
        m_confirmationPin = other.m_confirmationPin;
        m_jobClient = other.m_jobClient;
        m_jobId = other.m_jobId;
        m_jobName = other.m_jobName;
        m_fileName = other.m_fileName;
        m_submissionDate = other.m_submissionDate;
        return *this;
    }

    // The reference is not const, so a caller holding a const CKString must copy it into a
    // variable first.
    KCOMMS_INLINE void SetConfirmationPin(CKString& value) { m_confirmationPin = value; }
    KCOMMS_INLINE CKString GetConfirmationPin() const { return m_confirmationPin; }
    KCOMMS_INLINE void SetJobClient(CKString& value) { m_jobClient = value; }
    KCOMMS_INLINE CKString GetJobClient() const { return m_jobClient; }
    KCOMMS_INLINE void SetJobId(CKString& value) { m_jobId = value; }
    KCOMMS_INLINE CKString GetJobId() const { return m_jobId; }
    KCOMMS_INLINE void SetJobName(CKString& value) { m_jobName = value; }
    KCOMMS_INLINE CKString GetJobName() const { return m_jobName; }
    KCOMMS_INLINE void SetFileName(CKString& value) { m_fileName = value; }
    KCOMMS_INLINE CKString GetFileName() const { return m_fileName; }
    // An ISO 8601 text; one that does not parse leaves the date unset.
    KCOMMS_INLINE void SetSubmissionDate(CKString& iso8601) {
        m_submissionDate.SetWithIso8601String(iso8601, true);
    }
    KCOMMS_INLINE UtcTime GetSubmissionDate() const { return m_submissionDate; }
    // "2015-3-7 4:05:09 PM" in the local time zone.
    KCOMMS_INLINE CKString GetFriendlySubmissionDate() const {
        // The # flag drops leading zeros from month, day and hour, while minutes and seconds keep
        // two digits: 16:05:09 becomes 4:05:09 PM.
        return m_submissionDate.FormatTimeInCurrentTimeZone(L"%#Y-%#m-%#d %#I:%M:%S %p");
    }

private:
    // Inline members are compiled into each program that uses them, so a change of field order or
    // type means rebuilding the library and those programs together.
    CKString m_confirmationPin;
    CKString m_jobClient;
    CKString m_jobId;
    CKString m_jobName;
    CKString m_fileName;
    UtcTime m_submissionDate;
};
