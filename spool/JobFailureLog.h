#pragma once
#include <windows.h>

#include <mutex>

#include "CKString.h"
#include "FixedPath.h"
#include "JobTicket.h"
#include "KspoolMessages.h"
#include "LogTrust.h"
#include "SystemLogSecurity.h"
#include "UniqueHandle.h"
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
// and the files are made so that every local user may read and append and nothing else: only the
// system and the administrators make, move aside or delete, so a missing log is made only by a
// service that runs as one of them. A folder or file that someone else made in the log's place
// (see LogTrust) gets no line: an administrator's service renames it to a name that says so and
// makes a new one. Until there is a log the lines go nowhere but the event log records, and the
// event log learns why, once for each cause. Safe to call from several job threads.
class JobFailureLog {
public:
    static constexpr ULONGLONG kRotationBytes = 1024 * 1024;
    // Every record uses the one message of kspool.exe's message table, whose text is the record's own.
    static constexpr DWORD kJobNotDeliveredEvent = KSPOOL_EVENT_RECORD;

    // folder: where the log files live, made when missing. Tests inject their own folder and a
    // smaller rotation size.
    JobFailureLog(EventLogWriter& eventLog, const wchar_t* folder, ULONGLONG rotationBytes = kRotationBytes);
    // Tests answer the questions about permissions themselves.
    JobFailureLog(EventLogWriter& eventLog, const wchar_t* folder, ULONGLONG rotationBytes,
                  LogSecuritySource& security);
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
    // be written (the event log learns why).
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
    // Appends a line with the time; Append tells the event log when it cannot.
    void WriteLine(const CKString& line);
    // A file or folder in the log's place, judged from a handle to it.
    struct Judged {
        UniqueFile object;                 // held with the right to rename it, when asked for
        DWORD openError = ERROR_SUCCESS;   // why it could not be held at all
        DWORD unreadable = ERROR_SUCCESS;  // why its permissions could not be read
        LogTrust::Verdict verdict;
        bool Trusted() const {
            return openError == ERROR_SUCCESS && unreadable == ERROR_SUCCESS && verdict.Trusted();
        }
    };

    // ERROR_SUCCESS, or why the line could not be written (reported).
    DWORD Append(const CKString& line);
    // ERROR_SUCCESS when the folder is there and trusted; made when missing by a service that may.
    DWORD UseFolder(const LogTrust::Caller& caller);
    // ERROR_SUCCESS with the log file held for appending; made when missing by a service that may.
    DWORD OpenLog(const LogTrust::Caller& caller, UniqueFile& file);
    void JudgeHeld(HANDLE object, LogTrust::Kind kind, Judged& judged);
    // Holds what is at path to judge it, with the right to rename it when forRenaming.
    Judged JudgeAt(const wchar_t* path, LogTrust::Kind kind, bool forRenaming);
    // What is not trusted at path: renamed aside by an administrator's service, left by any other;
    // ERROR_SUCCESS when it was renamed. Reported either way.
    DWORD SetAside(const wchar_t* path, LogTrust::Kind kind, Judged& judged, const LogTrust::Caller& caller);
    // Reports a warning unless it is the one reported last; the first line written again clears it.
    DWORD Warn(const CKString& text, DWORD error);
    DWORD WarnNotWritten(const wchar_t* path, DWORD error);
    void Report(const CKString& text);

    EventLogWriter& m_eventLog;
    SystemLogSecurity m_systemSecurity;
    LogSecuritySource& m_security;
    FixedPath m_folder;
    FixedPath m_logPath;
    FixedPath m_olderLogPath;
    ULONGLONG m_rotationBytes;
    std::mutex m_warningLock;
    CKString m_lastWarning;
};
