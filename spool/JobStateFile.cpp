#include "JobStateFile.h"

#include <zlib.h>

#include <cstring>
#include <cwchar>

#include "UniqueHandle.h"

namespace {

constexpr wchar_t kStateSuffix[] = L".KSJ";
constexpr DWORD kStateMark = 0x314A534B;  // "KSJ1"

// The file's whole content, little-endian as the machine is. The ticket it was made for is known
// by its size and last write time: a later ticket of the same name differs in either.
#pragma pack(push, 1)
struct StateRecord {
    DWORD mark;
    DWORD state;
    DWORD deliveries;
    DWORD reserved;
    ULONGLONG ticketSize;
    ULONGLONG ticketWritten;
    DWORD checksum;  // CRC-32 of everything before it
};
#pragma pack(pop)
static_assert(sizeof(StateRecord) == 36, "the state file's layout is fixed");

bool TicketIdentity(const wchar_t* ticketPath, ULONGLONG& size, ULONGLONG& written) {
    WIN32_FILE_ATTRIBUTE_DATA attributes;
    if (!GetFileAttributesExW(ticketPath, GetFileExInfoStandard, &attributes)) return false;
    size = (static_cast<ULONGLONG>(attributes.nFileSizeHigh) << 32) | attributes.nFileSizeLow;
    written = (static_cast<ULONGLONG>(attributes.ftLastWriteTime.dwHighDateTime) << 32) |
              attributes.ftLastWriteTime.dwLowDateTime;
    return true;
}

DWORD Checksum(const StateRecord& record) {
    return static_cast<DWORD>(
        crc32(0, reinterpret_cast<const Bytef*>(&record), static_cast<uInt>(offsetof(StateRecord, checksum))));
}

}  // namespace

JobStateFile::JobStateFile(const wchar_t* ticketPath) : m_ticketPath{}, m_path{} {
    FixedPathCopy(m_ticketPath, ticketPath);
    PathOf(ticketPath, m_path);
}

const wchar_t* JobStateFile::Suffix() { return kStateSuffix; }

void JobStateFile::PathOf(const wchar_t* ticketPath, FixedPath& statePath) {
    FixedPathWithSuffix(ticketPath, kStateSuffix, statePath);
}

JobStateFile::State JobStateFile::Read(DWORD& deliveries) const {
    deliveries = 0;
    UniqueFile file(CreateFileW(m_path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        DWORD error = GetLastError();
        // Gone is nothing known; there but closed to us may still be a delivery begun.
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? State::None : State::Sending;
    }
    StateRecord record{};
    DWORD read = 0;
    BYTE extra = 0;
    DWORD extraRead = 0;
    if (!ReadFile(file.get(), &record, sizeof(record), &read, nullptr) || read != sizeof(record) ||
        record.mark != kStateMark || record.checksum != Checksum(record) ||
        (record.state != static_cast<DWORD>(State::Sending) && record.state != static_cast<DWORD>(State::Finished)) ||
        !ReadFile(file.get(), &extra, 1, &extraRead, nullptr) || extraRead != 0)
        return State::Sending;
    ULONGLONG size = 0, written = 0;
    if (!TicketIdentity(m_ticketPath, size, written) || size != record.ticketSize || written != record.ticketWritten)
        return State::None;
    deliveries = record.deliveries;
    return static_cast<State>(record.state);
}

bool JobStateFile::Write(State state, DWORD deliveries) const {
    StateRecord record{};
    record.mark = kStateMark;
    record.state = static_cast<DWORD>(state);
    record.deliveries = deliveries;
    if (!TicketIdentity(m_ticketPath, record.ticketSize, record.ticketWritten)) return false;
    record.checksum = Checksum(record);
    UniqueFile file(CreateFileW(m_path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    DWORD written = 0;
    if (!WriteFile(file.get(), &record, sizeof(record), &written, nullptr) || written != sizeof(record)) return false;
    // A delivery is begun only once its mark would outlive a power cut; a finish mark that is lost
    // costs at worst a delivery again that the log tells of.
    return state != State::Sending || FlushFileBuffers(file.get());
}

bool JobStateFile::Remove() const { return DeleteFileW(m_path) || GetLastError() == ERROR_FILE_NOT_FOUND; }
