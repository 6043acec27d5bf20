#include "BookHeaderBytes.h"

#include <windows.h>

#include <array>

namespace testcommon {

uint32_t Crc32(const uint8_t* p, size_t n) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t c = ~0u;
    while (n--) c = table[(c ^ *p++) & 0xFF] ^ (c >> 8);
    return ~c;
}

void SetSlotVersions(std::vector<uint8_t>& bytes, uint16_t readVersion, uint16_t writeVersion) {
    if (bytes.size() < 64) return;
    const bool names = readVersion != 0 || writeVersion != 0;
    bytes[14] = 64;
    bytes[15] = names ? 0x80 : 0;
    const uint16_t versions[2] = {readVersion, writeVersion};
    for (int i = 0; i < 2; ++i) {
        bytes[44 + 2 * i] = uint8_t(versions[i]);
        bytes[45 + 2 * i] = uint8_t(versions[i] >> 8);
    }
    const uint32_t crc = Crc32(bytes.data(), 60);
    for (int i = 0; i < 4; ++i) bytes[60 + i] = uint8_t(crc >> (8 * i));
}

bool SetSlotVersions(const std::wstring& path, uint16_t readVersion, uint16_t writeVersion) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    std::vector<uint8_t> slot(64);
    DWORD n = 0;
    bool ok = ReadFile(file, slot.data(), 64, &n, nullptr) && n == 64;
    if (ok) {
        SetSlotVersions(slot, readVersion, writeVersion);
        ok = SetFilePointer(file, 0, nullptr, FILE_BEGIN) == 0 && WriteFile(file, slot.data(), 64, &n, nullptr) &&
             n == 64;
    }
    CloseHandle(file);
    return ok;
}

}  // namespace testcommon
