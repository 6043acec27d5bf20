#pragma once
#include <windows.h>

#include "CKString.h"
#include "FixedPath.h"
#include "JobTicket.h"
#include "KspoolMessages.h"
#include "transports/DeliveryFailure.h"

class EventLogWriter;

// What an administrator finds about a job that was not delivered: one record in the Application
// event log (source "kspool") and one line in a bounded log file, kspool.log in the Korvia folder of
// the common application data. Each names the time, the printer, the document, the destination and
// the reason; never the print data or a token. Delivered jobs write nothing.
//
// Several spool services (one per printer) may write at once: a writer holds the log file alone
// while it appends, and moves it aside to kspool.1.log (replacing the one before) when the line
// would take it beyond the rotation size; while that cannot be done the file grows on. The folder
// and the files are made so that every local user may append and only administrators may change
// or delete. Safe to call from several job threads.
class JobFailureLog {
public:
    static constexpr ULONGLONG kRotationBytes = 1024 * 1024;
    // Every record uses the one message of kspool.exe's message table, whose text is the record's own.
    static constexpr DWORD kJobNotDeliveredEvent = KSPOOL_EVENT_RECORD;

    // folder: where the log files live, made when missing. Tests inject their own folder and a
    // smaller rotation size.
    JobFailureLog(EventLogWriter& eventLog, const wchar_t* folder, ULONGLONG rotationBytes = kRotationBytes);
    JobFailureLog(const JobFailureLog&) = delete;
    JobFailureLog& operator=(const JobFailureLog&) = delete;

    // <common application data>\Korvia; empty when the system names no such folder.
    static void DefaultFolder(FixedPath& folder);
    static const wchar_t* EventSource();

    // Records a job that was not delivered, with the texts of the text library loaded for its
    // printer. ticketPath names a ticket that could not be read.
    void Record(const JobTicket& ticket, DeliveryFailure reason, const wchar_t* ticketPath);

    // Records a job sent again from the start because a service ended during its delivery.
    void RecordSentAgain(const JobTicket& ticket);

    // Appends one line (no line break of its own) to the log file; false when the file could not
    // be written.
    bool AppendLine(const CKString& line);
    // The permissions given to the folder and to the log files when they are made, in the
    // system's text form.
    static const wchar_t* FolderSecurity();
    static const wchar_t* FileSecurity();

    const wchar_t* LogPath() const { return m_logPath; }
    const wchar_t* OlderLogPath() const { return m_olderLogPath; }

    // A text made fit for one line of a log: control and line-breaking characters become spaces.
    static CKString OneLine(const CKString& text);
    // The reason in the words of the text library.
    static CKString ReasonText(DeliveryFailure reason, const wchar_t* ticketPath);

private:
    void MakeFolder() const;
    // Appends a line with the time, telling the event log when it cannot.
    void WriteLine(const CKString& line);
    // ERROR_SUCCESS, or why the line could not be written.
    DWORD Append(const CKString& line);

    EventLogWriter& m_eventLog;
    FixedPath m_folder;
    FixedPath m_logPath;
    FixedPath m_olderLogPath;
    ULONGLONG m_rotationBytes;
};
