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

int CPrintClass::ReadMoreData(void* buffer, unsigned size) {
    if (!m_dataFile) return -1;
    __int64 position = _telli64(m_dataFile.get());
    // Closed while we look, so that our own handle never counts as the writer's.
    m_dataFile.reset();
    if (position < 0) return -1;

    bool measured = false;
    LONGLONG fileSize = 0;
    ULONGLONG lastGrowth = GetTickCount64();
    while (m_fileUtility.IsFileInUse(m_dataFilePath) && fileSize <= position) {
        Sleep(kGrowPollMs);
        LONGLONG now = MeasureDataFileSize();
        if (now != fileSize) lastGrowth = GetTickCount64();
        fileSize = now;
        measured = true;
        // A writer that holds the file without writing for this long is not coming back.
        if (GetTickCount64() - lastGrowth >= m_limits.dataStallMs) return -1;
    }
    if (!measured) fileSize = MeasureDataFileSize();

    if (OpenDataFile(m_dataFilePath) < 0) return -1;
    if (_lseeki64(m_dataFile.get(), position, SEEK_SET) != position) return -1;
    if (fileSize > position) return _read(m_dataFile.get(), buffer, size);
    Sleep(kEndOfDataPauseMs);
    return 0;
}

int CPrintClass::ReadData(void* buffer, unsigned size) {
    if (!m_dataFile) return -1;
    int count = _read(m_dataFile.get(), buffer, size);
    if (count == 0) count = ReadMoreData(buffer, size);
    return count;
}

HRESULT CPrintClass::PrintJob(const JobTicket*, const wchar_t* dataFilePath, HANDLE) {
    if (OpenDataFile(dataFilePath) < 0) return S_OK;
    char chunk[kDrainChunk];
    while (ReadData(chunk, sizeof(chunk)) > 0) {
    }
    CloseDataFile();
    return S_OK;
}
