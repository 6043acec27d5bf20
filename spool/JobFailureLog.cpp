#include "JobFailureLog.h"

#include <sddl.h>
#include <shlobj.h>

#include <cwchar>
#include <string>
#include <vector>

#include "EventLogWriter.h"
#include "TextResourceLoader.h"
#include "UniqueHandle.h"
#include "ktext/TextFormats.h"
#include "ktext/TextIds.h"

namespace {

constexpr wchar_t kEventSource[] = L"kspool";
constexpr wchar_t kLogFolder[] = L"Korvia";
constexpr wchar_t kLogName[] = L"kspool.log";
constexpr wchar_t kOlderLogName[] = L"kspool.1.log";
constexpr char kUtf8Mark[] = "\xEF\xBB\xBF";
// Another service appends a line in a moment; a reader that holds the file without sharing it is
// waited for this long before the line is given up (the event log record is written all the same).
constexpr DWORD kLogBusyWaitMs = 3000;
constexpr DWORD kLogBusyPollMs = 10;

// Who may do what with the log folder and files. Every service writes there, in the name of whichever
// user printed: every local user may read the log and append to it, and nothing else. Only the
// system and the administrators may make, move aside (the rotation) or delete anything, so only
// their services make a missing log. The owner is the Administrators group, whichever of them made
// it, so that every service trusts it; the owner-rights entry takes away an owner's implicit right
// to change the permissions. Nothing is inherited from the common application data folder, where
// every user may add files.
// The folder: SYSTEM and Administrators full control, inherited; users list and read the folder,
// and read and append to the files in it (an inherit-only entry, for files an administrator puts
// there; the service makes its files with their own descriptor).
constexpr wchar_t kFolderSecurity[] =
    L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;;0x1200A9;;;BU)(A;OIIO;0x12008D;;;BU)(A;OICI;RC;;;S-1-3-4)";
// A log file: the same rights for a file of its own.
constexpr wchar_t kFileSecurity[] = L"O:BAD:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;0x12008D;;;BU)(A;;RC;;;S-1-3-4)";
// Inserted before a file's extension, or after a folder's name, when it is renamed aside.
constexpr wchar_t kAsideMark[] = L".untrusted-";
// A folder or file renamed aside is made anew; when another is in its place again at once, the
// line is given up and a later one looks again.
constexpr int kSetAsideAttempts = 2;

// Security attributes built from a descriptor in the system's text form; none when it cannot be
// built (then the defaults of the place apply).
class LogSecurity {
public:
    explicit LogSecurity(const wchar_t* text) {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        if (ConvertStringSecurityDescriptorToSecurityDescriptorW(text, SDDL_REVISION_1, &descriptor, nullptr))
            m_descriptor.reset(descriptor);
        m_attributes = {sizeof(m_attributes), m_descriptor.get(), FALSE};
    }
    SECURITY_ATTRIBUTES* Attributes() { return m_descriptor ? &m_attributes : nullptr; }

private:
    UniqueDescriptor m_descriptor;
    SECURITY_ATTRIBUTES m_attributes{};
};

UINT ReasonTextId(DeliveryFailure reason) {
    switch (reason) {
        case DeliveryFailure::NoDestination: return TextId::UndeliveredNoDestination;
        case DeliveryFailure::BadAddress: return TextId::UndeliveredBadAddress;
        case DeliveryFailure::NetworkUnavailable: return TextId::UndeliveredNetworkUnavailable;
        case DeliveryFailure::PrinterUnreachable: return TextId::UndeliveredPrinterUnreachable;
        case DeliveryFailure::ConnectionBroken: return TextId::UndeliveredConnectionBroken;
        case DeliveryFailure::PrinterStalled: return TextId::UndeliveredPrinterStalled;
        case DeliveryFailure::UsbPortNotFound: return TextId::UndeliveredUsbPortNotFound;
        case DeliveryFailure::UsbPortUnavailable: return TextId::UndeliveredUsbPortUnavailable;
        case DeliveryFailure::UsbWriteFailed: return TextId::UndeliveredUsbWriteFailed;
        case DeliveryFailure::CloudFailed: return TextId::UndeliveredCloudFailed;
        case DeliveryFailure::DataUnreadable: return TextId::UndeliveredDataUnreadable;
        case DeliveryFailure::DataStalled: return TextId::UndeliveredDataStalled;
        case DeliveryFailure::DataNeverComplete: return TextId::UndeliveredDataNeverComplete;
        case DeliveryFailure::PausedTooLong: return TextId::UndeliveredPausedTooLong;
        case DeliveryFailure::TicketUnreadable:
        case DeliveryFailure::None: break;
    }
    return 0;
}

bool IsLineBreaking(wchar_t ch) {
    return ch < 0x20 || ch == 0x7F || (ch >= 0x80 && ch <= 0x9F) || ch == 0x2028 || ch == 0x2029;
}

CKString LocalTimeText() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    CKString text;
    text.Format(L"%04u-%02u-%02u %02u:%02u:%02u", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
                now.wSecond);
    return text;
}

// The log file held for one append: writers exclude each other (no write sharing), readers may
// look on, and the file may be renamed while held (delete sharing) for the rotation. Appending is
// all that every user may do to it; mayMake: a missing file is made, with the log's own
// permissions. created tells whether this call made it.
UniqueFile OpenLogForAppend(const wchar_t* path, bool mayMake, bool& created) {
    ULONGLONG started = GetTickCount64();
    LogSecurity security(kFileSecurity);
    for (;;) {
        UniqueFile file(CreateFileW(path,
                                    FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | READ_CONTROL | SYNCHRONIZE,
                                    FILE_SHARE_READ | FILE_SHARE_DELETE, security.Attributes(),
                                    mayMake ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file) {
            created = mayMake && GetLastError() != ERROR_ALREADY_EXISTS;
            return file;
        }
        DWORD error = GetLastError();
        if ((error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION) ||
            GetTickCount64() - started >= kLogBusyWaitMs) {
            SetLastError(error);
            return UniqueFile();
        }
        Sleep(kLogBusyPollMs);
    }
}

bool IsMissing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// A name beside path that says what it is: kspool.untrusted-<yyyymmdd-hhmmss>.log for a file,
// Korvia.untrusted-<yyyymmdd-hhmmss> for a folder, with -2, -3... when that name is taken. The
// handle is renamed, not the path, so that a proper log that another service made at path
// meanwhile is never the one moved. ERROR_SUCCESS with the new path in aside, or why not.
DWORD RenameAside(HANDLE object, const wchar_t* path, LogTrust::Kind kind, FixedPath& aside) {
    std::wstring base(path), extension;
    size_t dot = base.rfind(L'.'), slash = base.rfind(L'\\');
    if (kind == LogTrust::Kind::File && dot != std::wstring::npos &&
        (slash == std::wstring::npos || dot > slash)) {
        extension = base.substr(dot);
        base.resize(dot);
    }
    SYSTEMTIME now;
    GetLocalTime(&now);
    CKString stamp;
    stamp.Format(L"%ls%04u%02u%02u-%02u%02u%02u", kAsideMark, now.wYear, now.wMonth, now.wDay, now.wHour,
                 now.wMinute, now.wSecond);
    base += stamp.Std();
    DWORD error = ERROR_ALREADY_EXISTS;
    for (int number = 1; number <= 9 && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS);
         ++number) {
        std::wstring name = base + (number > 1 ? L"-" + std::to_wstring(number) : std::wstring()) + extension;
        if (name.size() >= kPathUnits) return ERROR_FILENAME_EXCED_RANGE;
        std::vector<BYTE> buffer(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t));
        auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
        rename->ReplaceIfExists = FALSE;
        rename->RootDirectory = nullptr;
        rename->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
        wmemcpy(rename->FileName, name.c_str(), name.size() + 1);
        if (SetFileInformationByHandle(object, FileRenameInfo, rename, static_cast<DWORD>(buffer.size()))) {
            FixedPathCopy(aside, name.c_str());
            return ERROR_SUCCESS;
        }
        error = GetLastError();
    }
    return error;
}

CKString SystemMessage(DWORD error) {
    wchar_t* text = nullptr;
    DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                      FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    CKString message = length ? CKString(text) : CKString();
    if (text) LocalFree(text);
    message.Trim();
    CKString code;
    code.Format(L"%lu", error);
    return message.IsEmpty() ? code : message + L" (" + code + L")";
}

bool WriteAll(HANDLE file, const std::string& bytes) {
    DWORD written = 0;
    return WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

// A text of the text library; without its text library the service still names what it knows.
template <UINT Id, typename... Args>
CKString LogText(const Args&... args) {
    CKString text = FormatText<Id>(args...);
    if (text.IsEmpty()) ((text += text.IsEmpty() ? L"" : L": ", text += CKString(args)), ...);
    return text;
}

// An account by its name (DOMAIN\name) where the system knows one, else by its SID.
CKString AccountName(const std::wstring& sidText) {
    CKString name(sidText);
    PSID sid = nullptr;
    if (!ConvertStringSidToSidW(sidText.c_str(), &sid)) return name;
    wchar_t account[256] = {}, domain[256] = {};
    DWORD accountLength = 256, domainLength = 256;
    SID_NAME_USE use;
    if (LookupAccountSidW(nullptr, sid, account, &accountLength, domain, &domainLength, &use) && account[0])
        name = domain[0] ? CKString(domain) + L"\\" + account : CKString(account);
    LocalFree(sid);
    return name;
}

CKString AccountNames(const std::vector<std::wstring>& sids) {
    CKString names;
    for (const std::wstring& sid : sids)
        names += (names.IsEmpty() ? CKString() : CKString(L", ")) + AccountName(sid);
    return names;
}

// What makes a file or folder untrusted, in words: the texts that apply, joined.
CKString WhatIsWrong(const LogTrust::Verdict& verdict, DWORD unreadable) {
    CKString wrong;
    auto add = [&wrong](const CKString& words) {
        wrong += (wrong.IsEmpty() ? CKString() : CKString(L"; ")) + words;
    };
    if (unreadable != ERROR_SUCCESS) {
        add(LogText<TextId::LogPermissionsUnreadable>(SystemMessage(unreadable)));
        return wrong;
    }
    if (!verdict.ownerTrusted) add(LogText<TextId::LogOwnerNotTrusted>(AccountName(verdict.owner)));
    if (!verdict.mayWrite.empty()) add(LogText<TextId::LogOthersMayWrite>(AccountNames(verdict.mayWrite)));
    if (!verdict.mayDelete.empty()) add(LogText<TextId::LogOthersMayDelete>(AccountNames(verdict.mayDelete)));
    if (!verdict.mayTakeOver.empty())
        add(LogText<TextId::LogOthersMayTakeOver>(AccountNames(verdict.mayTakeOver)));
    return wrong;
}

}  // namespace

JobFailureLog::JobFailureLog(EventLogWriter& eventLog, const wchar_t* folder, ULONGLONG rotationBytes)
    : JobFailureLog(eventLog, folder, rotationBytes, m_systemSecurity) {}

JobFailureLog::JobFailureLog(EventLogWriter& eventLog, const wchar_t* folder, ULONGLONG rotationBytes,
                             LogSecuritySource& security)
    : m_eventLog(eventLog),
      m_security(security),
      m_folder{},
      m_logPath{},
      m_olderLogPath{},
      m_rotationBytes(rotationBytes) {
    FixedPathCopy(m_folder, folder ? folder : L"");
    size_t length = wcslen(m_folder);
    if (length == 0) return;  // no folder: event log records only
    if (m_folder[length - 1] == L'\\') m_folder[length - 1] = L'\0';
    FixedPath path;
    FixedPathCopy(path, m_folder);
    FixedPathAppend(path, L"\\");
    FixedPathAppend(path, kLogName);
    // A path cut to fit could name another file: then no log file.
    if (FixedPathEndsWith(path, L".log") && wcslen(path) + 2 < kPathUnits) {
        FixedPathCopy(m_logPath, path);
        FixedPathCopy(m_olderLogPath, m_folder);
        FixedPathAppend(m_olderLogPath, L"\\");
        FixedPathAppend(m_olderLogPath, kOlderLogName);
    }
}

void JobFailureLog::DefaultFolder(FixedPath& folder) {
    folder[0] = L'\0';
    wchar_t common[MAX_PATH] = {};
    if (SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, common) != S_OK) return;
    FixedPathCopy(folder, common);
    size_t length = wcslen(folder);
    if (length > 0 && folder[length - 1] != L'\\') FixedPathAppend(folder, L"\\");
    FixedPathAppend(folder, kLogFolder);
}

const wchar_t* JobFailureLog::EventSource() { return kEventSource; }

const wchar_t* JobFailureLog::FolderSecurity() { return kFolderSecurity; }

const wchar_t* JobFailureLog::FileSecurity() { return kFileSecurity; }

CKString JobFailureLog::OneLine(const CKString& text) {
    std::wstring line = text.Std();
    for (wchar_t& ch : line)
        if (IsLineBreaking(ch)) ch = L' ';
    return CKString(line);
}

CKString JobFailureLog::ReasonText(DeliveryFailure reason, const wchar_t* ticketPath) {
    CKString text;
    if (reason == DeliveryFailure::TicketUnreadable)
        text = FormatText<TextId::UndeliveredTicketUnreadable>(OneLine(ticketPath ? ticketPath : L""));
    else if (UINT id = ReasonTextId(reason))
        text = TextResourceLoader::LoadStringW(id);
    // Without its text library the service still says which reason it was.
    if (text.IsEmpty()) text.Format(L"#%d", static_cast<int>(reason));
    return text;
}

void JobFailureLog::Record(const JobTicket& ticket, DeliveryFailure reason, const wchar_t* ticketPath) {
    CKString printer = OneLine(ticket.PrinterName());
    CKString document = OneLine(ticket.DocumentName());
    CKString destination = OneLine(ticket.Destination());
    CKString why = ReasonText(reason, ticketPath);

    CKString record = FormatText<TextId::UndeliveredRecord>(printer, document, destination, why);
    if (record.IsEmpty()) record = printer + L"\r\n" + document + L"\r\n" + destination + L"\r\n" + why;
    m_eventLog.Report(kEventSource, EVENTLOG_ERROR_TYPE, kJobNotDeliveredEvent, record.GetString());

    CKString line = FormatText<TextId::UndeliveredLine>(printer, document, destination, why);
    if (line.IsEmpty()) line = printer + L"\t" + document + L"\t" + destination + L"\t" + why;
    WriteLine(line);
}

void JobFailureLog::WriteLine(const CKString& line) {
    // A line that cannot be written is not dropped unsaid: Append tells the event log why.
    Append(LocalTimeText() + L"  " + OneLine(line));
}

bool JobFailureLog::AppendLine(const CKString& line) { return Append(line) == ERROR_SUCCESS; }

DWORD JobFailureLog::Warn(const CKString& text, DWORD error) {
    {
        std::lock_guard<std::mutex> lock(m_warningLock);
        if (m_lastWarning == text) return error;
        m_lastWarning = text;
    }
    Report(text);
    return error;
}

DWORD JobFailureLog::WarnNotWritten(const wchar_t* path, DWORD error) {
    return Warn(LogText<TextId::LogNotWritten>(path, SystemMessage(error)), error);
}

void JobFailureLog::Report(const CKString& text) {
    m_eventLog.Report(kEventSource, EVENTLOG_WARNING_TYPE, kJobNotDeliveredEvent, text.GetString());
}

void JobFailureLog::JudgeHeld(HANDLE object, LogTrust::Kind kind, Judged& judged) {
    UniqueDescriptor descriptor;
    judged.unreadable = m_security.Read(object, descriptor);
    if (judged.unreadable == ERROR_SUCCESS)
        judged.verdict = LogTrust::Judge(descriptor.get(), m_security.Caller(), kind);
}

JobFailureLog::Judged JobFailureLog::JudgeAt(const wchar_t* path, LogTrust::Kind kind, bool forRenaming) {
    Judged judged;
    DWORD flags = kind == LogTrust::Kind::Folder ? FILE_FLAG_BACKUP_SEMANTICS : FILE_ATTRIBUTE_NORMAL;
    auto open = [&](ACCESS_MASK access) {
        return UniqueFile(CreateFileW(path, access | SYNCHRONIZE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, flags, nullptr));
    };
    judged.object = open(READ_CONTROL | (forRenaming ? DELETE : 0));
    if (judged.object) {
        JudgeHeld(judged.object.get(), kind, judged);
        return judged;
    }
    judged.openError = GetLastError();
    // Permissions that keep even the administrators from reading them are not the log's; the right
    // to rename it comes from the folder above all the same.
    if (forRenaming && judged.openError == ERROR_ACCESS_DENIED) {
        judged.object = open(DELETE);
        if (judged.object) {
            judged.openError = ERROR_SUCCESS;
            judged.unreadable = ERROR_ACCESS_DENIED;
        }
    }
    return judged;
}

DWORD JobFailureLog::SetAside(const wchar_t* path, LogTrust::Kind kind, Judged& judged,
                              const LogTrust::Caller& caller) {
    CKString wrong = WhatIsWrong(judged.verdict, judged.unreadable);
    // Only a service that may make the new one moves the old one away.
    if (!caller.administrator) return Warn(LogText<TextId::LogNotTrusted>(path, wrong), ERROR_ACCESS_DENIED);
    FixedPath aside = {};
    DWORD error = judged.object ? RenameAside(judged.object.get(), path, kind, aside) : judged.openError;
    judged.object.reset();
    if (error != ERROR_SUCCESS)
        return Warn(LogText<TextId::LogNotSetAside>(path, wrong, SystemMessage(error)), error);
    Report(LogText<TextId::LogSetAside>(path, wrong, aside));
    return ERROR_SUCCESS;
}

DWORD JobFailureLog::UseFolder(const LogTrust::Caller& caller) {
    for (int attempt = 0; attempt < kSetAsideAttempts; ++attempt) {
        DWORD error = ERROR_SUCCESS;
        if (caller.administrator) {
            LogSecurity security(kFolderSecurity);
            if (CreateDirectoryW(m_folder, security.Attributes())) return ERROR_SUCCESS;
            error = GetLastError();
            if (error != ERROR_ALREADY_EXISTS) return WarnNotWritten(m_folder, error);
        } else if (GetFileAttributesW(m_folder) == INVALID_FILE_ATTRIBUTES) {
            error = GetLastError();
            if (IsMissing(error)) return Warn(LogText<TextId::LogNotMade>(m_folder), error);
            return WarnNotWritten(m_folder, error);
        }
        Judged folder = JudgeAt(m_folder, LogTrust::Kind::Folder, caller.administrator);
        if (folder.openError != ERROR_SUCCESS) return WarnNotWritten(m_folder, folder.openError);
        if (folder.Trusted()) return ERROR_SUCCESS;
        error = SetAside(m_folder, LogTrust::Kind::Folder, folder, caller);
        if (error != ERROR_SUCCESS) return error;
    }
    return WarnNotWritten(m_folder, ERROR_ACCESS_DENIED);
}

DWORD JobFailureLog::OpenLog(const LogTrust::Caller& caller, UniqueFile& file) {
    for (int attempt = 0; attempt < kSetAsideAttempts; ++attempt) {
        DWORD error = ERROR_SUCCESS;
        bool created = false;
        file = OpenLogForAppend(m_logPath, caller.administrator, created);
        if (file && created) return ERROR_SUCCESS;
        Judged log;
        if (file) {
            JudgeHeld(file.get(), LogTrust::Kind::File, log);
            if (log.Trusted()) return ERROR_SUCCESS;
            file.reset();
            // Held again, by the path, to be renamed: what is there now is judged anew.
            if (caller.administrator) {
                Judged held = JudgeAt(m_logPath, LogTrust::Kind::File, true);
                if (held.Trusted()) continue;  // another service replaced it meanwhile
                if (held.openError == ERROR_SUCCESS)
                    log = std::move(held);
                else
                    log.openError = held.openError;
            }
        } else {
            error = GetLastError();
            if (!caller.administrator && IsMissing(error))
                return Warn(LogText<TextId::LogNotMade>(m_logPath), error);
            // What keeps this service from appending: a file someone else made, or a reason of the
            // system's (another writer that holds it too long, a full disk...).
            log = JudgeAt(m_logPath, LogTrust::Kind::File, caller.administrator);
            if (log.openError != ERROR_SUCCESS || log.Trusted()) return WarnNotWritten(m_logPath, error);
        }
        error = SetAside(m_logPath, LogTrust::Kind::File, log, caller);
        if (error != ERROR_SUCCESS) return error;
    }
    return WarnNotWritten(m_logPath, ERROR_ACCESS_DENIED);
}

DWORD JobFailureLog::Append(const CKString& line) {
    if (m_logPath[0] == L'\0') return ERROR_PATH_NOT_FOUND;  // no log file: event log records only
    auto failure = [this] {
        DWORD error = GetLastError();
        if (error == ERROR_SUCCESS) error = ERROR_WRITE_FAULT;
        return WarnNotWritten(m_logPath, error);
    };
    const LogTrust::Caller caller = m_security.Caller();
    DWORD error = UseFolder(caller);
    if (error != ERROR_SUCCESS) return error;
    std::string bytes = line.GetAsUtf8() + "\r\n";

    UniqueFile file;
    if ((error = OpenLog(caller, file)) != ERROR_SUCCESS) return error;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size)) return failure();
    // Full: moved aside while still held, so that no other writer appends to it meanwhile; writers
    // waiting for it then start the new file. When it cannot be moved (a reader holds one of the
    // files without letting it be renamed, or this user may not), the line goes to the end of the
    // full file all the same and a later line tries again: a log is never cut short.
    if (size.QuadPart > 0 && static_cast<ULONGLONG>(size.QuadPart) + bytes.size() > m_rotationBytes &&
        MoveFileExW(m_logPath, m_olderLogPath, MOVEFILE_REPLACE_EXISTING)) {
        // Let go of the older file before waiting for the new one: an open file cannot be replaced,
        // so while this writer waits its turn every other writer's rotation would fail and the
        // current file would grow past its bound.
        file.reset();
        if ((error = OpenLog(caller, file)) != ERROR_SUCCESS) return error;
        if (!GetFileSizeEx(file.get(), &size)) return failure();
    }
    // Held alone for writing: the end found now stays the end.
    if (!SetFilePointerEx(file.get(), size, nullptr, FILE_BEGIN)) return failure();
    if (size.QuadPart == 0 && !WriteAll(file.get(), kUtf8Mark)) return failure();
    if (!WriteAll(file.get(), bytes)) return failure();
    std::lock_guard<std::mutex> lock(m_warningLock);
    m_lastWarning.Empty();
    return ERROR_SUCCESS;
}

void JobFailureLog::RecordSentAgain(const JobTicket& ticket) {
    CKString printer = OneLine(ticket.PrinterName());
    CKString document = OneLine(ticket.DocumentName());
    CKString destination = OneLine(ticket.Destination());
    CKString record = FormatText<TextId::SentAgainRecord>(printer, document, destination);
    if (record.IsEmpty()) record = L"#sent-again\r\n" + printer + L"\r\n" + document + L"\r\n" + destination;
    m_eventLog.Report(kEventSource, EVENTLOG_WARNING_TYPE, kJobNotDeliveredEvent, record.GetString());
    CKString line = FormatText<TextId::SentAgainLine>(printer, document, destination);
    if (line.IsEmpty()) line = L"#sent-again\t" + printer + L"\t" + document + L"\t" + destination;
    WriteLine(line);
}
