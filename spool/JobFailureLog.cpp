#include "JobFailureLog.h"

#include <sddl.h>
#include <shlobj.h>

#include <cwchar>
#include <string>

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
// user printed: every local user may create the log and append to it and read it, only
// administrators and the system may change or delete anything (so the rotation is theirs), and the
// owner gets no more than the others (the owner-rights entry takes away its implicit right to
// change the permissions). Nothing is inherited from the common application data folder.
// The folder: SYSTEM and Administrators full control, inherited; users list, read and add files
// here, and read and append to the files (an inherit-only entry).
constexpr wchar_t kFolderSecurity[] =
    L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;;0x1200AB;;;BU)(A;OIIO;0x12008D;;;BU)(A;OICI;RC;;;S-1-3-4)";
// A log file: the same rights for a file of its own.
constexpr wchar_t kFileSecurity[] = L"D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;0x12008D;;;BU)(A;;RC;;;S-1-3-4)";

struct LocalMemoryTraits {
    static PSECURITY_DESCRIPTOR Empty() { return nullptr; }
    static void Close(PSECURITY_DESCRIPTOR memory) { LocalFree(memory); }
};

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
    UniqueResource<PSECURITY_DESCRIPTOR, LocalMemoryTraits> m_descriptor;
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
// all that every user may do to it; a new file gets the log's own permissions.
UniqueFile OpenLogForAppend(const wchar_t* path) {
    ULONGLONG started = GetTickCount64();
    LogSecurity security(kFileSecurity);
    for (;;) {
        UniqueFile file(CreateFileW(path, FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                    FILE_SHARE_READ | FILE_SHARE_DELETE, security.Attributes(), OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file) return file;
        DWORD error = GetLastError();
        if ((error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION) ||
            GetTickCount64() - started >= kLogBusyWaitMs)
            return UniqueFile();
        Sleep(kLogBusyPollMs);
    }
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

}  // namespace

JobFailureLog::JobFailureLog(EventLogWriter& eventLog, const wchar_t* folder, ULONGLONG rotationBytes)
    : m_eventLog(eventLog), m_folder{}, m_logPath{}, m_olderLogPath{}, m_rotationBytes(rotationBytes) {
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
    DWORD error = Append(LocalTimeText() + L"  " + OneLine(line));
    // A line that could not be written is not dropped unsaid (a folder made by someone else with
    // narrower rights, a full disk): the event log learns which file and why.
    if (error != ERROR_SUCCESS && m_logPath[0] != L'\0')
        m_eventLog.Report(kEventSource, EVENTLOG_WARNING_TYPE, kJobNotDeliveredEvent,
                          (CKString(m_logPath) + L": " + SystemMessage(error)).GetString());
}

bool JobFailureLog::AppendLine(const CKString& line) { return Append(line) == ERROR_SUCCESS; }

void JobFailureLog::MakeFolder() const {
    // An existing folder is used as it is, whatever its permissions.
    LogSecurity security(kFolderSecurity);
    CreateDirectoryW(m_folder, security.Attributes());
}

DWORD JobFailureLog::Append(const CKString& line) {
    auto failure = [] {
        DWORD error = GetLastError();
        return error == ERROR_SUCCESS ? ERROR_WRITE_FAULT : error;
    };
    if (m_logPath[0] == L'\0') return ERROR_PATH_NOT_FOUND;
    MakeFolder();
    std::string bytes = line.GetAsUtf8() + "\r\n";

    UniqueFile file = OpenLogForAppend(m_logPath);
    if (!file) return failure();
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
        file = OpenLogForAppend(m_logPath);
        if (!file || !GetFileSizeEx(file.get(), &size)) return failure();
    }
    // Held alone for writing: the end found now stays the end.
    if (!SetFilePointerEx(file.get(), size, nullptr, FILE_BEGIN)) return failure();
    if (size.QuadPart == 0 && !WriteAll(file.get(), kUtf8Mark)) return failure();
    return WriteAll(file.get(), bytes) ? ERROR_SUCCESS : failure();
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
