// Archives a large print file with the cloud transport's ZIP writer and deflates the same bytes
// with zlib alone at the same level, in the same run, and compares time and size.
//   cloud_zip_bench [folder] [MiB]     (default: the temporary folder, 256 MiB)
// Leaves bench.PRN and bench.PRN.zip in the folder for the independent tools (run-zip-bench.sh).
#include <windows.h>

#include <zlib.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "transports/ZipArchiveWriter.h"

namespace {

// The difference is divided by the counter's ticks per second, so from has to be the earlier
// reading or the result is negative.
double Seconds(LARGE_INTEGER from, LARGE_INTEGER to) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

LARGE_INTEGER Now() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now;
}

// PostScript-like text: page after page of moveto/show lines with varying numbers and words.
bool WritePrintFile(const std::wstring& path, unsigned long long size) {
    // CREATE_ALWAYS empties a file left by an earlier run, so its bytes cannot mix with the new
    // ones.
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    static const char* const kWords[] = {"invoice",  "total",    "amount", "customer", "address", "order",
                                         "delivery", "quantity", "price",  "tax",      "page",    "date"};
    // The fixed seed makes one build write the same bytes for the same size, so runs can be
    // compared with each other.
    std::mt19937 random(42);
    std::string chunk = "%!PS-Adobe-3.0\n%%Creator: Korvia bench\n%%Pages: (atend)\n";
    unsigned long long written = 0;
    bool ok = true;
    for (int page = 1; ok && written < size; ++page) {
        chunk += "%%Page: " + std::to_string(page) + " " + std::to_string(page) +
                 "\n/Helvetica findfont 10 scalefont setfont\n";
        for (int line = 0; line < 60; ++line) {
            chunk +=
                std::to_string(50 + random() % 500) + " " + std::to_string(40 + random() % 720) + " moveto (";
            for (int w = 0; w < 6; ++w)
                chunk += std::string(kWords[random() % 12]) + " " + std::to_string(random() % 10000) + " ";
            chunk += ") show\n";
        }
        chunk += "showpage\n";
        // Pages are added whole, so a chunk goes out once it reaches 1 MiB or once it covers what
        // is left of the file. The last write is cut to the bytes left, so the file has exactly
        // the asked size and may end in the middle of a page. A size of 0 never enters the loop
        // and leaves an empty file.
        if (chunk.size() >= (1 << 20) || written + chunk.size() >= size) {
            DWORD count = static_cast<DWORD>(std::min<unsigned long long>(chunk.size(), size - written)),
                  done = 0;
            // A short write counts as a failure too and ends the loop.
            ok = WriteFile(file, chunk.data(), count, &done, nullptr) && done == count;
            written += done;
            chunk.clear();
        }
    }
    CloseHandle(file);
    return ok;
}

// zlib's own deflate at level 8 over the file, read in the same chunks; the compressed size.
long long ZlibDeflate(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return -1;
    z_stream stream{};
    // The negative window bits ask for raw deflate without zlib's header and trailer, the form a
    // ZIP entry holds. The first 8 is the level, the second the memory level.
    deflateInit2(&stream, 8, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::vector<unsigned char> in(1 << 20), out(1 << 20);
    long long total = 0;
    for (bool end = false; !end;) {
        DWORD got = 0;
        if (!ReadFile(file, in.data(), static_cast<DWORD>(in.size()), &got, nullptr)) break;
        // The end shows only as a read of 0 bytes, so the last pass brings no input and just
        // finishes the stream.
        end = got == 0;
        stream.next_in = in.data();
        stream.avail_in = got;
        int result;
        // A full output buffer means deflate may hold more, so it is called again until room is
        // left over. After the last read it must also report Z_STREAM_END, or the tail of the
        // stream would be missing from the total.
        do {
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            result = deflate(&stream, end ? Z_FINISH : Z_NO_FLUSH);
            // Only the size is kept: the next call overwrites the output, so this time holds no
            // file writing.
            total += static_cast<long long>(out.size() - stream.avail_out);
        } while (stream.avail_out == 0 || (end && result != Z_STREAM_END));
    }
    deflateEnd(&stream);
    CloseHandle(file);
    return total;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring folder = argc > 1 ? argv[1] : temp;
    if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
    unsigned long long mebibytes = argc > 2 ? _wtoi64(argv[2]) : 256;
    std::wstring data = folder + L"bench.PRN", archive = data + L".zip";

    std::printf("writing a %llu MiB print file\n", mebibytes);
    // The shift turns MiB into bytes: 256 becomes 268,435,456.
    if (!WritePrintFile(data, mebibytes << 20)) return 2;

    // zlib first, so that both read a file that is already in the system's cache.
    LARGE_INTEGER start = Now();
    long long zlibSize = ZlibDeflate(data);
    double zlibSeconds = Seconds(start, Now());

    start = Now();
    ZipArchiveWriter writer;
    // Each step runs only if the one before gave kZipOk, so result keeps the first failure. Close
    // is inside the timed span, as the archive is complete only after it.
    int result = writer.Create(archive.c_str());
    if (result == kZipOk) result = writer.AddFile(data.c_str(), L"bench.ps");
    if (result == kZipOk) result = writer.Close();
    double zipSeconds = Seconds(start, Now());
    if (result != kZipOk) {
        std::printf("archive failed: %d\n", result);
        return 2;
    }
    WIN32_FILE_ATTRIBUTE_DATA facts{};
    GetFileAttributesExW(archive.c_str(), GetFileExInfoStandard, &facts);
    // The size comes in two 32-bit halves. The high one is widened before the shift, so archives
    // of 4 GiB and more are counted right.
    long long zipSize = (static_cast<long long>(facts.nFileSizeHigh) << 32) | facts.nFileSizeLow;

    double timeRatio = zipSeconds / zlibSeconds,
           sizeRatio = static_cast<double>(zipSize) / static_cast<double>(zlibSize);
    std::printf("zlib deflate level 8: %.2f s, %lld bytes\n", zlibSeconds, zlibSize);
    std::printf("ZIP archive:          %.2f s, %lld bytes (archive file, headers included)\n", zipSeconds,
                zipSize);
    std::printf("archive / zlib:       time %.3f, size %.5f\n", timeRatio, sizeRatio);
    // Both ratios must hold: 10.9 s against 10 s passes at 1.09, 11.5 s fails whatever the size.
    // The exit code is 0 for a pass, 1 for a miss and 2 when the file or archive could not be
    // made.
    bool within = timeRatio <= 1.10 && sizeRatio <= 1.10;
    std::printf("%s: within 10 %% of zlib's time and size\n", within ? "PASS" : "FAIL");
    return within ? 0 : 1;
}
