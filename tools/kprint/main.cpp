// kprint: prints a file the way the print driver does, through the spool service kspool.exe.
//   kprint --dir <spool directory> (--ip <address> | --usb <port> | --cloud <printer>)
//          [--printer <name>] [--document <name>] [--job-id <n>] [--token-file <file>]
//          [--end-byte] [--name <name>] [--wait[=<seconds>]] [<data file> | -]
// kprint --help tells the whole story.
#include <winsock2.h>
#include <windows.h>

#include <string>
#include <vector>

#include "CIPAddress.h"
#include "CKString.h"
#include "Console.h"
#include "DeviceSettingsManager.h"
#include "DriverTicket.h"
#include "KCloudPrintAPI.h"
#include "KprintOptions.h"
#include "PrintData.h"
#include "RegistryKey.h"
#include "SpoolJobWriter.h"
#include "SpoolServiceStarter.h"
#include "UniqueHandle.h"

namespace {

// One budget for the whole of EnsureRunning: time spent on the process start is taken off the wait
// for the ready event.
constexpr DWORD kReadyTimeoutMs = 30000;
// 1,048,576 bytes. The limit also keeps the size within the DWORD that ReadFile takes.
constexpr LONGLONG kTokenFileMax = 1 << 20;
// The device setting that picks a printer's cloud print service.
constexpr DWORD kCloudServiceFeature = 1049;

// The directory as the service is given it: full, spelled as on disk, without a trailing
// separator (a drive root keeps its own), so that it meets the instance mutex of a service that
// already serves it.
bool ResolveSpoolDirectory(const std::wstring& given, std::wstring& directory, std::wstring& error) {
    // With no buffer the call returns the size needed including the terminator; with a large
    // enough buffer it returns the length without it. For C:\spool that is 9, then 8, so a length
    // below size means success and 0 or a length of size or more means failure.
    DWORD size = GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
    std::wstring full(size, L'\0');
    DWORD length = size ? GetFullPathNameW(given.c_str(), size, full.data(), nullptr) : 0;
    if (length == 0 || length >= size) {
        error = L"\"" + given + L"\" is not a directory path";
        return false;
    }
    full.resize(length);
    DWORD attributes = GetFileAttributesW(full.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        DWORD code = GetLastError();
        error = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND
                    ? L"the spool directory " + full + L" does not exist"
                    : L"cannot use the spool directory " + full + L": " + SystemMessage(code);
        return false;
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error = full + L" is a file, not a spool directory";
        return false;
    }
    // Short 8.3 names are expanded, because the mutex name is made from the text of the path and
    // another spelling would not match. If the expansion fails, the full path found above stays in
    // use.
    size = GetLongPathNameW(full.c_str(), nullptr, 0);
    std::wstring onDisk(size, L'\0');
    length = size ? GetLongPathNameW(full.c_str(), onDisk.data(), size) : 0;
    if (length > 0 && length < size) full.assign(onDisk.c_str(), length);
    while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
    // The drive letter is made upper case, so that c:\spool and C:\spool lead to the same mutex
    // name; the names of kernel objects are case-sensitive.
    if (full.size() >= 2 && full[1] == L':') full[0] = static_cast<wchar_t>(towupper(full[0]));
    directory = full;
    return true;
}

// Length is counted in wchar_t units, and a text of exactly maxLength passes. The what text opens
// the message, so callers pass a phrase such as "the port name".
bool CheckText(const wchar_t* what, const std::wstring& text, size_t maxLength, std::wstring& error) {
    if (text.size() > maxLength) {
        error = std::wstring(what) + L" is longer than the ticket holds (" + std::to_wstring(maxLength) +
                L" characters)";
        return false;
    }
    return true;
}

// The length is checked before the address is resolved. The resolved form is used for this test
// alone: the ticket gets the text as the user gave it.
bool CheckAddress(const std::wstring& address, std::wstring& error) {
    if (!CheckText(L"the address", address, kTicketDestinationMax, error)) return false;
    CIPAddress resolved(CKString(address), false);
    if (!resolved.IsValid()) {
        error = L"\"" + address +
                L"\" is not a printer address: give an IPv4 or IPv6 address or a host name that resolves "
                L"(the port is always 9100)";
        return false;
    }
    return true;
}

// Follows the printer's setting to a registry value: the setting's number, written in decimal, is
// the name of the value that holds the service address. A setting of 3 looks up the value named
// "3".
bool CheckCloudService(const std::wstring& printer, std::wstring& error) {
    DeviceSettingsManager settings{CKString(printer)};
    LONG service = settings.GetAttributeBytesIndexedListRef().GetIntegerValue(
        AttributeBytesFeatureId(kCloudServiceFeature), nullptr);
    CKString number;
    number.Format(L"%ld", service);
    CKString address;
    // A key that cannot be opened leaves address empty, so it ends in the same message as a
    // missing or blank value.
    RegistryKey services;
    if (RegistryKey::OpenRegistryKey(services, HKEY_LOCAL_MACHINE, KCloudPrintAPI::ServicesKeyPath(),
                                     KEY_READ))
        address = services.GetStringValue(number, L"");
    address.Trim();
    if (address.IsEmpty()) {
        error = L"no cloud print service is set up for the printer \"" + printer +
                L"\": HKEY_LOCAL_MACHINE\\" + KCloudPrintAPI::ServicesKeyPath() +
                L" has no address named \"" + number.Std() + L"\"";
        return false;
    }
    return true;
}

// Reads the file in one call, which the size limit makes possible. The buffer gets the exact file
// size first, and a read that returns fewer bytes counts as a failure, so a cut token never
// reaches the ticket.
bool ReadTokenFile(const std::wstring& path, std::vector<BYTE>& data, std::wstring& error) {
    UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    if (!file || !GetFileSizeEx(file.get(), &size)) {
        error = L"cannot read the token file " + path + L": " + SystemMessage(GetLastError());
        return false;
    }
    if (size.QuadPart == 0 || size.QuadPart > kTokenFileMax) {
        error = L"the token file " + path + L" holds no token data";
        return false;
    }
    data.resize(static_cast<size_t>(size.QuadPart));
    DWORD got = 0;
    if (!ReadFile(file.get(), data.data(), static_cast<DWORD>(data.size()), &got, nullptr) ||
        got != data.size()) {
        error = L"cannot read the token file " + path + L": " + SystemMessage(GetLastError());
        return false;
    }
    return true;
}

// Hundredths are cut, not rounded, and padded to two digits: 1999 ms gives 1.99 s, and 1050 ms
// gives 1.05 s rather than 1.5 s.
std::wstring Seconds(ULONGLONG milliseconds) {
    std::wstring hundredths = std::to_wstring(milliseconds % 1000 / 10);
    if (hundredths.size() < 2) hundredths.insert(0, 1, L'0');
    return std::to_wstring(milliseconds / 1000) + L"." + hundredths + L" s";
}

// Text for the closing message. Run has turned down a job without a transport before it gets here,
// so the empty default is not reached from there.
std::wstring Destination(const KprintOptions& options) {
    switch (options.transport) {
        case KprintTransport::RawTcp:
            return options.destination + L" (raw TCP/IP, port 9100)";
        case KprintTransport::Usb:
            return L"USB port " + options.destination;
        case KprintTransport::Cloud:
            return L"the cloud print service of " + options.destination;
        default:
            return L"";
    }
}

// Exit status 1 stands for a job that failed; wmain returns 2 for a command line that could not be
// read.
int Fail(const std::wstring& error) {
    PrintError(error);
    return 1;
}

int Run(const KprintOptions& options) {
    std::wstring error;
    std::wstring directory;
    if (!ResolveSpoolDirectory(options.spoolDirectory, directory, error)) return Fail(error);

    DriverTicket ticket;
    switch (options.transport) {
        case KprintTransport::RawTcp:
            ticket.transportKind = kTicketRawTcp;
            if (!CheckAddress(options.destination, error)) return Fail(error);
            break;
        case KprintTransport::Usb:
            ticket.transportKind = kTicketUsb;
            if (options.destination.empty()) return Fail(L"--usb needs a port name, such as USB001");
            if (!CheckText(L"the port name", options.destination, kTicketDestinationMax, error))
                return Fail(error);
            break;
        case KprintTransport::Cloud:
            ticket.transportKind = kTicketCloud;
            if (!CheckCloudService(options.destination, error)) return Fail(error);
            break;
        default:
            return Fail(L"no transport");
    }
    ticket.destination = options.transport == KprintTransport::Cloud ? std::wstring() : options.destination;
    ticket.endOfJobByte = options.endOfJobByte;
    ticket.printerName = options.printerName;
    ticket.jobId = options.jobId;
    if (!CheckText(L"the printer name", ticket.printerName, kTicketPrinterNameMax, error)) return Fail(error);
    if (!options.jobName.empty() && !SpoolJobWriter::CheckName(options.jobName, error)) return Fail(error);
    if (!options.tokenFile.empty()) {
        if (!ReadTokenFile(options.tokenFile, ticket.tokenData, error)) return Fail(error);
        ticket.secondLayout = true;
    }

    PrintData data;
    if (!data.Open(options.dataFile, error)) return Fail(error);
    ticket.documentName = options.documentGiven ? options.documentName : data.Name();
    if (!CheckText(L"the document name", ticket.documentName, kTicketDocumentNameMax, error))
        return Fail(error);

    // As the driver: the service first, then the job, so that the service sees the ticket arrive.
    SpoolServiceStarter service(directory);
    bool started = false;
    if (!service.EnsureRunning(kReadyTimeoutMs, started, error)) return Fail(error);
    PrintLine(started ? L"started kspool.exe for " + directory : L"kspool.exe already serves " + directory);

    SpoolJobWriter writer(directory);
    std::vector<BYTE> ticketBytes = ticket.Bytes();
    bool written = writer.WriteTicket(options.jobName, ticketBytes, error);
    SecureZeroMemory(ticketBytes.data(), ticketBytes.size());
    SecureZeroMemory(ticket.tokenData.data(), ticket.tokenData.size());
    if (!written) return Fail(error);
    const ULONGLONG ticketWritten = GetTickCount64();
    // The service may have let the directory go between the look above and the ticket: one started
    // now takes every ticket that is not finished.
    if (!service.IsServed()) {
        if (!service.EnsureRunning(kReadyTimeoutMs, started, error)) return Fail(error);
        if (started) PrintLine(L"started kspool.exe again for " + directory);
    }
    ULONGLONG bytes = 0;
    if (!writer.WriteData(data, bytes, error)) return Fail(error);
    PrintLine(L"job " + writer.Name() + L": " + std::to_wstring(bytes) + L" bytes from " + data.Name() +
              L" to " + Destination(options));

    if (!options.wait) return 0;
    if (!writer.WaitUntilDone(service, options.waitSeconds * 1000, error)) return Fail(error);
    PrintLine(L"job " + writer.Name() + L" done: its files left the spool directory " +
              Seconds(GetTickCount64() - ticketWritten) + L" after its ticket was written");
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    KprintOptions options;
    std::wstring error;
    // The program name is skipped here, as the parser expects the arguments alone.
    if (!ParseKprintOptions(argc - 1, argv + 1, options, error)) {
        PrintError(error);
        PrintError(L"kprint --help tells how to use it");
        return 2;
    }
    if (options.help) {
        std::wstring usage = KprintUsage();
        // Drops the last character of the usage text, which therefore must not be empty.
        usage.pop_back();
        PrintLine(usage);
        return 0;
    }
    // Exceptions, such as a failed allocation, end here with a message and status 1. Catching them
    // also makes the stack unwind, so the handle objects inside Run close their files.
    try {
        return Run(options);
    } catch (...) {
        return Fail(L"an unexpected failure stopped the job");
    }
}
