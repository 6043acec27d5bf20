#include "SpoolJobWriter.h"

#include "Console.h"
#include "PrintData.h"
#include "SpoolServiceStarter.h"

namespace {

// The service keeps paths in 260 units with the terminator: a longer ticket path is cut and the
// ticket is never recognised.
constexpr size_t kServicePathMax = 259;
constexpr int kMadeUpNameAttempts = 100;
constexpr DWORD kGonePollMs = 20;
// How long a withdrawn job's data file is tried to be deleted while the service looks at it.
constexpr DWORD kWithdrawMs = 5000;

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool WriteAll(HANDLE file, const BYTE* data, size_t size) {
    while (size > 0) {
        DWORD written = 0;
        DWORD chunk = size > (1u << 20) ? (1u << 20) : static_cast<DWORD>(size);
        if (!WriteFile(file, data, chunk, &written, nullptr) || written == 0) return false;
        data += written;
        size -= written;
    }
    return true;
}

}  // namespace

SpoolJobWriter::SpoolJobWriter(std::wstring directory) : m_directory(std::move(directory)) {}

bool SpoolJobWriter::CheckName(const std::wstring& name, std::wstring& error) {
    if (name.empty() || name.find_first_of(L"\\/:*?\"<>|") != std::wstring::npos || name.back() == L'.' ||
        name.back() == L' ') {
        error = L"--name \"" + name + L"\" cannot name a file in the spool directory";
        return false;
    }
    for (wchar_t c : name) {
        if (c < 32) {
            error = L"--name cannot hold control characters";
            return false;
        }
    }
    return true;
}

SpoolJobWriter::ClaimResult SpoolJobWriter::Claim(const std::wstring& name, UniqueFile& ticket,
                                                  std::wstring& error) {
    std::wstring base = m_directory + (m_directory.back() == L'\\' ? L"" : L"\\") + name;
    std::wstring ticketPath = base + L".TKT";
    std::wstring dataPath = base + L".PRN";
    if (ticketPath.size() > kServicePathMax) {
        error = L"the path " + ticketPath + L" is longer than the service takes (" +
                std::to_wstring(kServicePathMax) + L" characters): use a shorter directory or --name";
        return ClaimResult::Failed;
    }
    const std::wstring taken = L"a job named " + name + L" is already in the spool directory";
    if (Exists(dataPath)) {
        error = taken;
        return ClaimResult::Taken;
    }
    // The driver's way: written whole, shared only for reading while it is written.
    ticket.reset(CreateFileW(ticketPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!ticket) {
        DWORD code = GetLastError();
        if (code == ERROR_FILE_EXISTS) {
            error = taken;
            return ClaimResult::Taken;
        }
        error = L"cannot write " + ticketPath + L": " + SystemMessage(code);
        return ClaimResult::Failed;
    }
    m_name = name;
    m_ticketPath = ticketPath;
    m_dataPath = dataPath;
    return ClaimResult::Claimed;
}

bool SpoolJobWriter::WriteTicket(const std::wstring& requestedName, const std::vector<BYTE>& ticket,
                                 std::wstring& error) {
    UniqueFile file;
    if (!requestedName.empty()) {
        if (Claim(requestedName, file, error) != ClaimResult::Claimed) return false;
    } else {
        // Milliseconds since 1601: a new number for every run of this process.
        FILETIME now;
        GetSystemTimeAsFileTime(&now);
        ULONGLONG number = ((static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime) / 10000;
        ClaimResult claimed = ClaimResult::Taken;
        for (int attempt = 0; attempt < kMadeUpNameAttempts && claimed == ClaimResult::Taken; ++attempt) {
            std::wstring name = L"KPRINT_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                                std::to_wstring(number + static_cast<ULONGLONG>(attempt));
            claimed = Claim(name, file, error);
        }
        if (claimed != ClaimResult::Claimed) return false;
    }
    if (!WriteAll(file.get(), ticket.data(), ticket.size())) {
        error = L"cannot write " + m_ticketPath + L": " + SystemMessage(GetLastError());
        file.reset();
        DeleteFileW(m_ticketPath.c_str());
        return false;
    }
    return true;
}

bool SpoolJobWriter::WriteData(PrintData& data, ULONGLONG& bytes, std::wstring& error) {
    bytes = 0;
    UniqueFile file(CreateFileW(m_dataPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        error = L"cannot write " + m_dataPath + L": " + SystemMessage(GetLastError());
        Withdraw(file, error);
        return false;
    }
    std::vector<BYTE> piece;
    for (;;) {
        if (!data.Read(piece, error)) {
            Withdraw(file, error);
            return false;
        }
        if (piece.empty()) return true;
        if (!WriteAll(file.get(), piece.data(), piece.size())) {
            error = L"cannot write " + m_dataPath + L": " + SystemMessage(GetLastError());
            Withdraw(file, error);
            return false;
        }
        bytes += piece.size();
    }
}

void SpoolJobWriter::Withdraw(UniqueFile& dataFile, std::wstring& error) const {
    // The service may be sending the data already, following the file while we hold it. Cut to
    // nothing while still held, the file can no longer pass for a whole job: the service sees it
    // shrink below what it read and abandons the delivery (the printer sees the connection reset,
    // not a finished job), and a job that had not started finds no data. The ticket goes first so
    // that a job thread that has not read it yet delivers nothing.
    auto remove = [](const std::wstring& path) {
        return DeleteFileW(path.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND;
    };
    remove(m_ticketPath);
    if (dataFile) {
        FILE_END_OF_FILE_INFO empty{};
        SetFileInformationByHandle(dataFile.get(), FileEndOfFileInfo, &empty, sizeof(empty));
        dataFile.reset();
    }
    // The service may hold either file for a moment while it looks at it.
    bool gone = false;
    for (ULONGLONG start = GetTickCount64(); !gone && GetTickCount64() - start < kWithdrawMs;) {
        gone = remove(m_ticketPath) && remove(m_dataPath);
        if (!gone) Sleep(kGonePollMs);
    }
    error += gone ? L"; the job " + m_name + L" was withdrawn: its ticket and data were deleted"
                  : L"; the job " + m_name + L" was withdrawn, but its files could not all be deleted from " +
                        m_directory + L" (the service drops the emptied job)";
}

bool SpoolJobWriter::WaitUntilDone(const SpoolServiceStarter& service, DWORD timeoutMs, std::wstring& error) const {
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        if (!Exists(m_ticketPath) && !Exists(m_dataPath)) return true;
        if (!service.IsServed()) {
            // The service may have taken the files just before it ended.
            if (!Exists(m_ticketPath) && !Exists(m_dataPath)) return true;
            error = L"the spool service ended and left the job " + m_name + L" in " + m_directory;
            return false;
        }
        if (GetTickCount64() - start >= timeoutMs) {
            std::wstring left = Exists(m_ticketPath) && Exists(m_dataPath) ? L"its ticket and data are"
                                : Exists(m_ticketPath)                     ? L"its ticket is"
                                                                           : L"its data is";
            error = L"gave up waiting after " + std::to_wstring(timeoutMs / 1000) +
                    L" s for the spool service to finish the job " + m_name + L": " + left + L" still in " +
                    m_directory + L" (the printer may be slow, refusing connections or not reading, or the "
                    L"spooler job paused); the service goes on with it";
            return false;
        }
        Sleep(kGonePollMs);
    }
}
