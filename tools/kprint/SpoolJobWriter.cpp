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
        return false;
    }
    std::vector<BYTE> piece;
    for (;;) {
        if (!data.Read(piece, error)) return false;
        if (piece.empty()) return true;
        if (!WriteAll(file.get(), piece.data(), piece.size())) {
            error = L"cannot write " + m_dataPath + L": " + SystemMessage(GetLastError());
            return false;
        }
        bytes += piece.size();
    }
}

bool SpoolJobWriter::WaitUntilDone(const SpoolServiceStarter& service, std::wstring& error) const {
    for (;;) {
        if (!Exists(m_ticketPath) && !Exists(m_dataPath)) return true;
        if (!service.IsServed()) {
            // The service may have taken the files just before it ended.
            if (!Exists(m_ticketPath) && !Exists(m_dataPath)) return true;
            error = L"the spool service ended and left the job " + m_name + L" in " + m_directory;
            return false;
        }
        Sleep(kGonePollMs);
    }
}
