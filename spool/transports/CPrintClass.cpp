#include "CPrintClass.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

namespace {

constexpr unsigned kDrainChunk = 4096;
constexpr DWORD kGrowPollMs = 5;
// The end of a complete file: the writer may have closed it a moment before its last bytes show.
constexpr DWORD kEndOfDataPauseMs = 1000;

}  // namespace

CPrintClass::CPrintClass(const DeliveryLimits& limits) : m_dataFilePath{}, m_limits(limits) {}

CPrintClass::~CPrintClass() = default;

int CPrintClass::OpenDataFile(const wchar_t* path) {
    if (path != m_dataFilePath) FixedPathCopy(m_dataFilePath, path);  // ReadMoreData reopens the kept path
    m_dataFile.reset(_wopen(m_dataFilePath, _O_RDONLY | _O_BINARY | _O_SEQUENTIAL, _S_IREAD | _S_IWRITE));
    return m_dataFile.get();
}

void CPrintClass::CloseDataFile() { m_dataFile.reset(); }

LONGLONG CPrintClass::MeasureDataFileSize() const {
    UniqueFile file(CreateFileW(m_dataFilePath, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    if (!file || !GetFileSizeEx(file.get(), &size)) return -1;
    return size.QuadPart;
}

void CPrintClass::NoteFailure(DeliveryFailure reason) {
    if (m_failure == DeliveryFailure::None) m_failure = reason;
}

bool CPrintClass::WaitWhileWriterHolds(__int64 position, LONGLONG& fileSize) {
    bool measured = false;
    fileSize = 0;
    ULONGLONG lastGrowth = GetTickCount64();
    while (m_fileUtility.IsFileInUse(m_dataFilePath) && fileSize <= position) {
        Sleep(kGrowPollMs);
        LONGLONG now = MeasureDataFileSize();
        if (now != fileSize) lastGrowth = GetTickCount64();
        fileSize = now;
        measured = true;
        // A writer that holds the file without writing for this long is not coming back.
        if (GetTickCount64() - lastGrowth >= m_limits.dataStallMs) return false;
    }
    if (!measured) fileSize = MeasureDataFileSize();
    return true;
}

int CPrintClass::ReadMoreData(void* buffer, unsigned size) {
    if (!m_dataFile) return -1;
    __int64 position = _telli64(m_dataFile.get());
    if (position < 0) return -1;

    for (bool lookedAgain = false;; lookedAgain = true) {
        // Closed while we look, so that our own handle never counts as the writer's.
        m_dataFile.reset();
        LONGLONG fileSize = 0;
        if (!WaitWhileWriterHolds(position, fileSize)) {
            NoteFailure(DeliveryFailure::DataStalled);
            return -1;
        }
        // A file cut below what was read, or gone, was withdrawn by its writer: what went out is
        // not the job, and ending it as complete would print a part of it.
        if (fileSize < position) return -1;
        if (OpenDataFile(m_dataFilePath) < 0) return -1;
        if (_lseeki64(m_dataFile.get(), position, SEEK_SET) != position) return -1;
        if (fileSize > position) return _read(m_dataFile.get(), buffer, size);
        if (lookedAgain) return 0;  // a writer held it again and let go without writing

        Sleep(kEndOfDataPauseMs);
        // A driver may close the data file and open it again to append: a file that grew during
        // the pause is read on, one that a writer holds again is followed as before; only a file
        // that neither grew nor is held is complete. (Our own reading handle shares reading and
        // writing with everyone, so it does not count as a writer's.)
        fileSize = MeasureDataFileSize();
        if (fileSize < position) return -1;
        if (fileSize > position) return _read(m_dataFile.get(), buffer, size);
        if (!m_fileUtility.IsFileInUse(m_dataFilePath)) return 0;
    }
}

int CPrintClass::ReadData(void* buffer, unsigned size) {
    int count = m_dataFile ? _read(m_dataFile.get(), buffer, size) : -1;
    if (count == 0) count = ReadMoreData(buffer, size);
    if (count < 0) NoteFailure(DeliveryFailure::DataUnreadable);
    return count;
}

HRESULT CPrintClass::PrintJob(const JobTicket*, const wchar_t* dataFilePath, HANDLE) {
    ClearFailure();
    if (OpenDataFile(dataFilePath) < 0) return S_OK;
    char chunk[kDrainChunk];
    while (ReadData(chunk, sizeof(chunk)) > 0) {
    }
    CloseDataFile();
    return S_OK;
}
