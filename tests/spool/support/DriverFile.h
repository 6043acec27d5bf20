#pragma once
#include <windows.h>

#include <string>
#include <memory>
#include <thread>

#include "UniqueHandle.h"

// A file as the print driver writes it: held open for writing (shared for reading only) until
// Close, so that the service sees it in use.
class DriverFile {
public:
    enum Mode { Create, Append };
    // Create makes the file anew; Append opens it again and writes after its end.
    explicit DriverFile(const std::wstring& path, Mode mode = Create);
    bool IsOpen() const { return static_cast<bool>(m_file); }
    bool Write(const void* data, size_t size);
    bool Write(const std::string& data) { return Write(data.data(), data.size()); }
    void Close() { m_file.reset(); }

    // Writes data in chunks with a pause after each one on a thread of its own, holding the file
    // until the last chunk is written.
    static std::thread WriteSlowly(const std::wstring& path, std::string data, size_t chunk, DWORD pauseMs);

private:
    UniqueFile m_file;
};
