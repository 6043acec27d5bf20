// Times the delimited text reader and writer through the real functions: import of a file of 2500
// records into an empty current book (which it fills), and export of that full book, in UTF-8
// and in the ANSI code page; the same for 2500 vCards and an export as vCard. Run by hand through the build's Wine runner, which finds kutil.dll:
//   build/wine-run.sh build/bench/kpbook_textio_bench.exe
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "CKString.h"
#include "ContactHeader.h"
#include "ContactLayouts.h"
#include "CPhonebook.h"
#include "DelimitedTextTransfer.h"
#include "ListViewUIControl.h"
#include "TextResourceLoader.h"
#include "UniqueHandle.h"
#include "VCardContacts.h"
#include "VCardReader.h"

namespace {

using bench::Now;
using bench::Report;

constexpr int kListId = 1045;
constexpr int kRecords = 2500;
constexpr int kRuns = 5;

// A spreadsheet's file: byte-order mark, CR LF, some values quoted.
std::string MakeFile() {
    static const char* first[] = {"Anna",  "Bernd", "Clara", "Dieter",        "Eva",   "Frank",
                                  "Greta", "Hans",  "Ines",  "J\xC3\xBCrgen", "Karin", "Lars",
                                  "Mia",   "Nils",  "Olga",  "Paul"};
    static const char* last[] = {"M\xC3\xBCller", "Schmidt", "Schneider", "Fischer",  "Weber", "Meyer",
                                 "Wagner",        "Becker",  "Schulz",    "Hoffmann", "Koch",  "Richter"};
    std::string text = "\xEF\xBB\xBF";
    for (int i = 0; i < kRecords; ++i) {
        text +=
            std::string("\"") + last[(i / 16) % 12] + ", " + first[i % 16] + " " + std::to_string(i) + "\",";
        text += "+49 30 " + std::to_string(1000000 + i * 37) + ",";
        text += "\"Firma " + std::to_string(i % 40) + " GmbH, Berlin\",";
        text += "030 " + std::to_string(2000000 + i) + ",";
        text += "person" + std::to_string(i) + "@example.com,";
        text += std::to_string(1 + i % 999) + "\r\n";
    }
    return text;
}

// The mail program's export of 92 named columns, in the ANSI code page: the same people with a
// title, accents, a quoted company, two phone numbers, an address and notes.
std::string MakeNamedColumnsFile() {
    std::vector<std::map<std::string, std::string>> records;
    for (int i = 0; i < kRecords; ++i)
        records.push_back({{"Title", i % 3 ? "" : "Dr."},
                           {"First Name", "Ren\xC3\xA9" + std::to_string(i)},
                           {"Last Name", "M\xC3\xBCller"},
                           {"Company", "\"Firma " + std::to_string(i % 40) + " GmbH, Berlin\""},
                           {"Business Street",
                            "Hauptstra\xC3\x9F"
                            "e " +
                                std::to_string(i)},
                           {"Business City", "Berlin"},
                           {"Business Fax", "+49 30 " + std::to_string(1000000 + i * 37)},
                           {"Business Phone", "030 " + std::to_string(2000000 + i)},
                           {"Mobile Phone", "0170 " + std::to_string(3000000 + i)},
                           {"E-mail Address", "person" + std::to_string(i) + "@example.com"},
                           {"Categories", "Kunden;Berlin"},
                           {"Notes", "\"Line one\r\nline \"\"two\"\"\""}});
    return CKString::FromUtf8(textio::Layout(textio::OutlookColumns(), records).c_str())
        .GetAsMultiByte(CP_ACP);
}

// Cards as address books write them (vCard 3.0): a folded note, a picture, escaped values, a fax,
// a voice and a mobile number, an e-mail address.
std::string MakeCardsFile() {
    static const char* first[] = {"Anna", "Bernd", "Clara", "Dieter", "Eva", "Frank", "Greta", "Hans",
                                  "Ines", "J\xC3\xBCrgen", "Karin", "Lars", "Mia", "Nils", "Olga", "Paul"};
    static const char* last[] = {"M\xC3\xBCller", "Schmidt", "Schneider", "Fischer", "Weber", "Meyer",
                                 "Wagner", "Becker", "Schulz", "Hoffmann", "Koch", "Richter"};
    std::string text = "\xEF\xBB\xBF";
    for (int i = 0; i < kRecords; ++i) {
        const std::string given = first[i % 16], family = last[(i / 16) % 12];
        const std::string number = std::to_string(i);
        text += "BEGIN:VCARD\r\nVERSION:3.0\r\n";
        text += "N:" + family + ";" + given + " " + number + ";;;\r\n";
        text += "FN:" + given + " " + number + " " + family + "\r\n";
        text += "ORG:Firma " + std::to_string(i % 40) + " GmbH\\, Berlin;Vertrieb\r\n";
        text += "TEL;TYPE=work,voice:030 " + std::to_string(2000000 + i) + "\r\n";
        text += "TEL;TYPE=work,fax:+49 30 " + std::to_string(1000000 + i * 37) + "\r\n";
        text += "TEL;TYPE=cell:0170 " + std::to_string(3000000 + i) + "\r\n";
        text += "EMAIL;TYPE=internet,pref:person" + number + "@example.com\r\n";
        text += "ADR;TYPE=work:;;Hauptstra\xC3\x9F" "e " + number + ";Berlin;;10115;Germany\r\n";
        text += "NOTE:Kunde seit 2019\\, betreut von Frau Koch. Bitte Faxe vor 10 Uhr senden\\; danach\r\n"
                " nur nach Absprache.\r\n";
        text += "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQEASABIAAD/2wBDAAMCAgMCAgMDAwMEAwMEBQgFBQQEBQoHBwYI\r\n"
                " DAoMDAsKCwsNDhIQDQ4RDgsLEBYQERMUFRUVDA8XGBYUGBIUFRT/2wBDAQMEBAUEBQkFBQkU\r\n";
        text += "UID:urn:uuid:" + std::to_string(10000000 + i) + "-0000-4000-8000-000000000000\r\n";
        text += "END:VCARD\r\n";
    }
    return text;
}

bool WriteBytes(const std::wstring& path, const std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok =
        WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr) && written == bytes.size();
    CloseHandle(file);
    return ok;
}

// Closes the summary an import shows as soon as it is up.
LRESULT CALLBACK CloseSummary(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE) PostMessageW(reinterpret_cast<HWND>(wParam), WM_CLOSE, 0, 0);
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

bool Open(CPhonebook& model, const std::wstring& path, bool readOnly = false) {
    model.CloseBook();
    model.DB().PrepareOpen();
    if (!model.DB().Open(path.c_str(), 0, readOnly)) return false;
    model.Reload(true);
    return true;
}

}  // namespace

int main() {
    if (!bench::StartEnglishUi()) return 1;

    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring input = std::wstring(temp) + L"kpbook_textio_bench_in.csv";
    const std::wstring book = std::wstring(temp) + L"kpbook_textio_bench.kpb2";
    const std::wstring output = std::wstring(temp) + L"kpbook_textio_bench_out.csv";
    const std::string file = MakeFile();
    if (!WriteBytes(input, file)) return std::printf("cannot write %ls\n", input.c_str()), 1;
    std::printf("file: %d records, %zu bytes, UTF-8 with byte-order mark, six fields\n", kRecords,
                file.size());

    HWND host = bench::MakeListHost(kListId);
    if (!host) return std::printf("no window\n"), 1;
    ListViewUIControl list(kListId);
    list.Attach(host);
    CPhonebook model(host);
    model.AttachMainList(&list);
    // An import of contacts always ends with its summary, and the read-only import below with
    // one of what was refused: each is closed as soon as it is up.
    HHOOK hook = SetWindowsHookExW(WH_CBT, CloseSummary, nullptr, GetCurrentThreadId());

    // Imports of a file into an empty current book, each run on a new book.
    const auto timeImports = [&](const std::wstring& path, const char* what) {
        std::vector<double> imports;
        for (int run = 0; run < kRuns; ++run) {
            model.CloseBook();  // an open book is not replaced
            if (!bench::MakeBook(book, ""))
                return std::printf("kpbtool could not make %ls\n", book.c_str()), false;
            if (!Open(model, book)) return std::printf("cannot open the book\n"), false;
            DelimitedTextTransfer transfer(model, host);
            transfer.SetFields(DelimitedTextTransfer::DefaultFields(false));
            // The book holds 2500 records: groups of the file's categories would leave no room
            // for its last entries, so they are not made here.
            transfer.SetImportGroups(false);
            const double start = Now();
            const bool ok = transfer.ImportFile(path.c_str());
            imports.push_back(Now() - start);
            if (!ok || transfer.ImportCounters().importedCount != kRecords)
                return std::printf("import: %u of %d imported\n", transfer.ImportCounters().importedCount,
                                   kRecords),
                       false;
        }
        Report(what, imports);
        return true;
    };
    const std::wstring named = std::wstring(temp) + L"kpbook_textio_bench_named.csv";
    const std::string namedFile = MakeNamedColumnsFile();
    if (!WriteBytes(named, namedFile)) return std::printf("cannot write %ls\n", named.c_str()), 1;
    std::printf("file: %d contacts, %zu bytes, 92 named columns, ANSI code page\n", kRecords,
                namedFile.size());
    if (!timeImports(named,
                     "ImportFile, 2500 contacts of 92 named columns into an empty book (target 250 ms)"))
        return 1;
    // The last import leaves the book the export runs below read.
    if (!timeImports(input, "ImportFile, 2500 records into an empty book")) return 1;

    if (!Open(model, book)) return 1;
    std::printf("  the book now lists %d entries (capacity %d)\n", list.ItemCount(), model.DB().Capacity());
    for (bool utf8 : {true, false}) {
        std::vector<double> exports;
        for (int run = 0; run < kRuns; ++run) {
            DeleteFileW(output.c_str());
            DelimitedTextTransfer transfer(model, host);
            transfer.SetFields(DelimitedTextTransfer::DefaultFields(false));
            transfer.SetUseUtf8(utf8);
            const double start = Now();
            const bool ok = transfer.ExportFile(output.c_str());
            exports.push_back(Now() - start);
            if (!ok) return std::printf("export failed\n"), 1;
        }
        Report(utf8 ? "ExportFile, the full book, UTF-8" : "ExportFile, the full book, ANSI", exports);
    }

    // Where an export spends its time: one engine read per row for the fields the list lacks.
    std::vector<double> reads;
    for (int run = 0; run < kRuns; ++run) {
        auto record = model.DB().NewRecord();
        const double start = Now();
        for (int i = 0; i < model.ItemCount(); ++i) {
            record->Reset();
            model.GetRecordForItem(*record, i);
        }
        reads.push_back(Now() - start);
    }
    Report("  of which reading each row's record (GetRecordForItem)", reads);

    // vCard: the same import of 2500 cards, the reader and mapping alone, and the export of the
    // full book as vCard.
    const std::wstring cards = std::wstring(temp) + L"kpbook_textio_bench_cards.vcf";
    const std::wstring cardsOut = std::wstring(temp) + L"kpbook_textio_bench_out.vcf";
    const std::string cardsFile = MakeCardsFile();
    if (!WriteBytes(cards, cardsFile)) return std::printf("cannot write %ls\n", cards.c_str()), 1;
    std::printf("file: %d cards of vCard 3.0, %zu bytes\n", kRecords, cardsFile.size());
    if (!timeImports(cards, "ImportFile, 2500 vCards into an empty book, summary included (target 250 ms)"))
        return 1;
    Report("  of which reading and mapping the cards", bench::Measure(kRuns, [&] {
               UniqueFile in(CreateFileW(cards.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                         nullptr));
               VCardReader reader(in.get());
               VCardContacts contacts(ContactHeader::ProgramLabels());
               VCardReader::Card card;
               size_t faxes = 0;
               if (reader.Begin())
                   while (reader.Next(card) == VCardReader::Result::Card)
                       faxes += contacts.Map(card).contact.faxes.size();
               if (faxes != kRecords) std::printf("read %zu faxes\n", faxes);
           }));
    if (!Open(model, book)) return 1;
    std::vector<double> cardExports;
    for (int run = 0; run < kRuns; ++run) {
        DeleteFileW(cardsOut.c_str());
        DelimitedTextTransfer transfer(model, host);
        const double start = Now();
        const bool ok = transfer.ExportFile(cardsOut.c_str());
        cardExports.push_back(Now() - start);
        if (!ok) return std::printf("vCard export failed\n"), 1;
    }
    Report("ExportFile to .vcf, the full book", cardExports);

    // Where an import spends its time: the engine stores each entry (a committed write of the
    // whole book) one by one. The same entries added straight through the engine binding:
    {
        model.CloseBook();
        if (!bench::MakeBook(book, "") || !Open(model, book)) return 1;
        std::vector<double> tenths;
        auto record = model.DB().NewRecord();
        const double start = Now();
        for (int i = 0; i < kRecords; i += kRecords / 10) {
            const double tenth = Now();
            for (int j = i; j < i + kRecords / 10; ++j) {
                record->Reset();
                record->SetName((L"Schmidt, Name " + std::to_wstring(j)).c_str(), 31);
                record->SetFaxNumber((L"+49 30 " + std::to_wstring(1000000 + j * 37)).c_str(), 46);
                record->SetExtra(0, (L"Firma " + std::to_wstring(j % 40) + L" GmbH, Berlin").c_str(), 59);
                record->SetExtra(3, (L"030 " + std::to_wstring(2000000 + j)).c_str(), 46);
                record->SetExtra(4, (L"person" + std::to_wstring(j) + L"@example.com").c_str(), 59);
                record->SetExtra(2, std::to_wstring(1 + j % 999).c_str(), 3);
                if (model.DB().AddRecord(*record, false) != 0)
                    return std::printf("engine refused %d\n", j), 1;
            }
            tenths.push_back((Now() - tenth) / (kRecords / 10));
        }
        std::printf(
            "  the engine's AddEntry alone for the same 2500 entries: %.0f ms (%.3f ms a record in the "
            "first tenth, %.3f ms in the last)\n",
            Now() - start, tenths.front(), tenths.back());
    }

    // The reader's own share: the same import into the book opened read-only, where the engine
    // refuses each entry at once without writing anything (the summary is closed when it shows).
    {
        if (!Open(model, book, true)) return 1;
        std::vector<double> reads;
        for (int run = 0; run < kRuns; ++run) {
            DelimitedTextTransfer transfer(model, host);
            transfer.SetFields(DelimitedTextTransfer::DefaultFields(false));
            const double start = Now();
            transfer.ImportFile(input.c_str());
            reads.push_back(Now() - start);
            if (transfer.ImportCounters().failedCount != kRecords)
                return std::printf("read-only import?\n"), 1;
        }
        Report("  ImportFile into the book opened read-only", reads);
    }

    UnhookWindowsHookEx(hook);

    model.CloseBook();
    DeleteFileW(book.c_str());
    DeleteFileW(input.c_str());
    DeleteFileW(named.c_str());
    DeleteFileW(output.c_str());
    DeleteFileW(cards.c_str());
    DeleteFileW(cardsOut.c_str());
    return 0;
}
