#include "JobFailureLog.h"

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
// look on, and the file may be renamed while held (delete sharing) for the rotation.
UniqueFile OpenLogForAppend(const wchar_t* path) {
    ULONGLONG started = GetTickCount64();
    for (;;) {
        UniqueFile file(CreateFileW(path, FILE_WRITE_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                    FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file) return file;
        DWORD error = GetLastError();
        if ((error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION) ||
            GetTickCount64() - started >= kLogBusyWaitMs)
            return UniqueFile();
        Sleep(kLogBusyPollMs);
    }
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
    AppendLine(LocalTimeText() + L"  " + OneLine(line));
}

bool JobFailureLog::AppendLine(const CKString& line) {
    if (m_logPath[0] == L'\0') return false;
    CreateDirectoryW(m_folder, nullptr);  // present already, or made now
    std::string bytes = line.GetAsUtf8() + "\r\n";

    UniqueFile file = OpenLogForAppend(m_logPath);
    if (!file) return false;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size)) return false;
    if (size.QuadPart > 0 && static_cast<ULONGLONG>(size.QuadPart) + bytes.size() > m_rotationBytes) {
        // Full: moved aside while still held, so that no other writer appends to it meanwhile.
        // Writers waiting for it then start the new file.
        if (MoveFileExW(m_logPath, m_olderLogPath, MOVEFILE_REPLACE_EXISTING)) {
            file = OpenLogForAppend(m_logPath);
            if (!file || !GetFileSizeEx(file.get(), &size)) return false;
        } else {
            // The older file is held by a reader: the bound holds all the same, at the cost of
            // the older lines.
            FILE_END_OF_FILE_INFO empty{};
            if (!SetFileInformationByHandle(file.get(), FileEndOfFileInfo, &empty, sizeof(empty))) return false;
            size.QuadPart = 0;
        }
    }
    // Held alone for writing: the end found now stays the end.
    if (!SetFilePointerEx(file.get(), size, nullptr, FILE_BEGIN)) return false;
    if (size.QuadPart == 0 && !WriteAll(file.get(), kUtf8Mark)) return false;
    return WriteAll(file.get(), bytes);
}
