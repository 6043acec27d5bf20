/*
 * Loads the engine DLL at run time, hands out its functions as typed tables, and gives the tests
 * temporary folders, file access and the arithmetic of a book's journal. A table is resolved on
 * its first request and the answer kept, a null one included. A damage test makes a book with
 * MakeBook, reads it with ReadBytes, finds its records with JournalRecords, alters them and writes
 * the result with WriteBytes. FixJournalChecksum comes last among the changes to a record, since
 * the CRC depends on them.
 */
#include "KpbdbTestSupport.h"

#include <cstring>

namespace kpbdbtest {
namespace {

HMODULE Engine() {
    static HMODULE module = LoadLibraryW(EnginePath().c_str());
    return module;
}

// The static table exists once per instantiation, so the table types don't share storage. One
// missing name returns null before the copy, so no caller gets a half-filled table.
template <class Api, int kCount = kEngineSlotCount>
const Api* Resolve(const char* const* names) {
    // Slots are filled by position: names[i] must be the function of the i-th field. The size
    // check catches a missing field but not two swapped ones.
    static_assert(sizeof(Api) == kCount * sizeof(void*));
    HMODULE module = Engine();
    if (!module) return nullptr;
    static Api api;
    void* slots[kCount];
    for (int i = 0; i < kCount; ++i) {
        slots[i] = reinterpret_cast<void*>(GetProcAddress(module, names[i]));
        if (!slots[i]) return nullptr;
    }
    std::memcpy(&api, slots, sizeof api);
    return &api;
}

}  // namespace

const WideApi* Wide() {
    static const WideApi* api = Resolve<WideApi>(kWideEntryPointNames);
    return api;
}

const NarrowApi* Narrow() {
    static const NarrowApi* api = Resolve<NarrowApi>(kNarrowEntryPointNames);
    return api;
}

const WideBatchApi* WideBatches() {
    static const WideBatchApi* api = Resolve<WideBatchApi, kEngineBatchSlotCount>(kWideBatchEntryPointNames);
    return api;
}

const NarrowBatchApi* NarrowBatches() {
    static const NarrowBatchApi* api =
        Resolve<NarrowBatchApi, kEngineBatchSlotCount>(kNarrowBatchEntryPointNames);
    return api;
}

std::wstring ExeDir() {
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring p(path, n);
    return p.substr(0, p.find_last_of(L'\\') + 1);
}

// Tests live in build/tests, the shipped files in build/out, the tools in build/tools.
std::wstring EnginePath() { return ExeDir() + L"..\\out\\kpbdb.dll"; }
std::wstring ToolPath() { return ExeDir() + L"..\\tools\\kpbtool.exe"; }
std::wstring PeerPath() { return ExeDir() + L"kpbdb_peer.exe"; }

std::string Ansi(const std::wstring& text) {
    if (text.empty()) return {};
    // The first call only measures. Passing the length keeps the terminator out of the count, and
    // a length of 0 would make the call fail, hence the early return above.
    int n = WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string s(n, '\0');
    WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), s.data(), n, nullptr, nullptr);
    return s;
}

std::wstring FromAnsi(const std::string& text) {
    if (text.empty()) return {};
    int n = MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring w(n, L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), w.data(), n);
    return w;
}

TempDir::TempDir() {
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    static int counter = 0;
    // The process id keeps programs running side by side apart; the counter moves past a name that
    // already exists, such as a folder left by an earlier process with the same id.
    for (;;) {
        m_path = std::wstring(base) + L"kpbdbtest" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                 std::to_wstring(++counter) + L"\\";
        if (CreateDirectoryW(m_path.c_str(), nullptr)) break;
    }
}

TempDir::~TempDir() {
    WIN32_FIND_DATAW fd;
    HANDLE find = FindFirstFileW((m_path + L"*").c_str(), &fd);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::wstring p = m_path + fd.cFileName;
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            // DeleteFileW refuses a read-only file.
            SetFileAttributesW(p.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(p.c_str());
        } while (FindNextFileW(find, &fd));
        FindClose(find);
    }
    RemoveDirectoryW(m_path.c_str());
}

std::vector<uint8_t> ReadBytes(const std::wstring& path) {
    std::vector<uint8_t> bytes;
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return bytes;
    LARGE_INTEGER size;
    GetFileSizeEx(f, &size);
    bytes.resize(size_t(size.QuadPart));
    DWORD n = 0;
    if (!bytes.empty()) ReadFile(f, bytes.data(), DWORD(bytes.size()), &n, nullptr);
    bytes.resize(n);
    CloseHandle(f);
    return bytes;
}

bool WriteBytes(const std::wstring& path, const std::vector<uint8_t>& bytes) {
    // Rewriting in place is several times faster under Wine than replacing the file.
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    DWORD n = 0;
    BOOL ok = bytes.empty() || WriteFile(f, bytes.data(), DWORD(bytes.size()), &n, nullptr);
    // OPEN_ALWAYS keeps old content, so a 300-byte file rewritten with 100 bytes needs its last
    // 200 cut off here.
    ok = SetEndOfFile(f) && ok;
    CloseHandle(f);
    return ok && n == bytes.size();
}

bool MakeBook(const std::wstring& path, const char* format, const std::string& listing) {
    const std::wstring listingPath = path + L".txt";
    if (!WriteBytes(listingPath, std::vector<uint8_t>(listing.begin(), listing.end()))) return false;
    std::wstring cmd = L"\"" + ToolPath() + L"\" create " +
                       std::wstring(format, format + std::strlen(format)) + L" \"" + path + L"\" \"" +
                       listingPath + L"\"";
    std::string output;
    bool ok = RunProcess(cmd, &output) == 0;
    DeleteFileW(listingPath.c_str());
    return ok;
}

uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

std::vector<size_t> JournalRecords(const std::vector<uint8_t>& b) {
    std::vector<size_t> starts;
    // The journal starts at the sum of the fields at 24 and 32. With 8192 and 300 the first record
    // is at 8492, and a 40-byte payload puts the next at 8492 + 24 + 40 = 8556.
    size_t at = size_t(Get32(b, 24)) + Get32(b, 32);
    // Stops at the first spot without a full header and the magic, so take the offsets before
    // damaging the bytes. A record whose payload is cut short is still listed.
    while (at + 24 <= b.size() && std::memcmp(b.data() + at, "KPBJ", 4) == 0) {
        starts.push_back(at);
        at += 24 + size_t(Get32(b, at + 4));
    }
    return starts;
}

void FixJournalChecksum(std::vector<uint8_t>& b, size_t at) {
    const size_t length = Get32(b, at + 4);
    if (at + 24 + length > b.size()) return;
    // Skips the CRC's own four bytes at 20 to 23: a 40-byte payload gives 60 covered bytes.
    std::vector<uint8_t> covered(b.begin() + ptrdiff_t(at), b.begin() + ptrdiff_t(at + 20));
    covered.insert(covered.end(), b.begin() + ptrdiff_t(at + 24), b.begin() + ptrdiff_t(at + 24 + length));
    Put32(b, at + 20, Crc32(covered.data(), covered.size()));
}

}  // namespace kpbdbtest
