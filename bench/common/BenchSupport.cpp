/*
 * Times pieces of work, hosts a list view in a bare dialog and composes phone book listings as
 * text, which MakeBook hands to kpbtool to become a file. EntryName and EntryFax derive an entry's
 * name and number from its index alone. FullBookListing and GroupLine therefore write group
 * members exactly as the entries with those indexes, with no state shared between them.
 */
#include "BenchSupport.h"

#include <commctrl.h>

#include <cstdio>

#include "DialogTemplateBuilder.h"
#include "Listing.h"

namespace bench {

// The count becomes a double before the division, so fractions of a millisecond survive.
double Now() {
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return double(counter.QuadPart) * 1000.0 / double(frequency.QuadPart);
}

std::vector<double> Measure(int runs, const std::function<void()>& body) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const double start = Now();
        body();
        // The clock is read before push_back runs, so growing the vector is not part of the time.
        times.push_back(Now() - start);
    }
    return times;
}

void Report(const char* what, const std::vector<double>& runs) {
    // best starts above any real time, so the first run replaces it.
    double total = 0, worst = 0, best = 1e12;
    for (double d : runs) {
        total += d;
        worst = d > worst ? d : worst;
        best = d < best ? d : best;
    }
    std::printf("%-52s %9.2f ms average, %9.2f fastest, %9.2f slowest (%zu runs)\n", what,
                runs.empty() ? 0.0 : total / runs.size(), best, worst, runs.size());
}

HWND MakeListHost(int listId) {
    DialogTemplateBuilder t(WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 10, 10, 238, 185, L"Bench");
    t.Add(WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_SHOWSELALWAYS, WS_EX_CLIENTEDGE, listId, 7, 28, 224, 98,
          WC_LISTVIEWW);
    // The list view class must be registered before this call. The procedure handles nothing but
    // WM_INITDIALOG, and the caller owns the window that comes back.
    return CreateDialogIndirectParamW(
        GetModuleHandleW(nullptr), t.Get(), nullptr,
        [](HWND, UINT message, WPARAM, LPARAM) -> INT_PTR { return message == WM_INITDIALOG; }, 0);
}

bool MakeBook(const std::wstring& path, const std::string& listing, const char* format) {
    std::wstring error;
    if (kpbtool::CreateBook(path.c_str(), format, listing, error)) return true;
    std::fprintf(stderr, "cannot make %ls: %ls\n", path.c_str(), error.c_str());
    return false;
}

namespace {

std::string Utf8(const std::wstring& text) {
    // The first call only measures. The length is passed explicitly, so no terminator is counted
    // and the string gets exactly the bytes of the text.
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

std::string EntryName(int i) {
    static const wchar_t* first[] = {L"Anna",  L"Bernd", L"Clara", L"Dieter",      L"Eva",   L"Frank",
                                     L"Greta", L"Hans",  L"Ines",  L"J\u00FCrgen", L"Karin", L"Lars",
                                     L"Mia",   L"Nils",  L"Olga",  L"Paul"};
    static const wchar_t* last[] = {L"M\u00FCller", L"Schmidt",  L"Schneider", L"Fischer",
                                    L"Weber",       L"Meyer",    L"Wagner",    L"Becker",
                                    L"Schulz",      L"Hoffmann", L"Koch",      L"Richter"};
    // First names repeat every 16 entries and last names change every 16, while the number keeps
    // each name unique: 20 gives "Eva Schmidt 20".
    return Utf8(std::wstring(first[i % 16]) + L" " + last[(i / 16) % 12] + L" " + std::to_wstring(i));
}

std::string EntryFax(int i) { return "+49 30 " + std::to_string(1000000 + i * 37); }

}  // namespace

std::string FullBookListing(int entries, int groups) {
    std::string listing;
    // The empty field before 007 keeps the later fields in their places.
    for (int i = 0; i < entries; ++i)
        listing += "E\t" + EntryName(i) + "\t" + EntryFax(i) + "\tFirma " + std::to_string(i % 40) +
                   " GmbH\t\t007\t+49 30 " + std::to_string(2000000 + i) + "\tperson" + std::to_string(i) +
                   "@example.com\n";
    for (int g = 0; g < groups; ++g) {
        listing += "G\tGroup " + std::to_string(g);
        for (int m = 0; m < 10; ++m) {
            // Groups start 24 entries apart and wrap at the end of a small book. With 2400 entries
            // group 99 holds 2376 to 2385, so 100 groups share no member. entries must be above 0
            // if there are groups.
            const int i = (g * 24 + m) % entries;
            listing.append("\t").append(EntryName(i)).append("\t").append(EntryFax(i));
        }
        listing += "\n";
    }
    return listing;
}

std::string GroupLine(const std::string& name, int first, int members) {
    std::string line = "G\t" + name;
    // Nothing wraps here: the range has to lie within the book for the members to match its
    // entries.
    for (int i = first; i < first + members; ++i) line.append("\t").append(EntryName(i)).append("\t").append(EntryFax(i));
    return line + "\n";
}

std::wstring ProgramDirectory() {
    wchar_t path[MAX_PATH];
    std::wstring directory(path, GetModuleFileNameW(nullptr, path, MAX_PATH));
    // Without a backslash the search result plus one is 0, which gives an empty string.
    return directory.substr(0, directory.find_last_of(L'\\') + 1);
}

uint64_t BookWrites(const std::wstring& path) { return kpbtool::CountWrites(path.c_str()); }

}  // namespace bench
