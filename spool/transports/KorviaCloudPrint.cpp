#include "KorviaCloudPrint.h"

#include <cwchar>
#include <exception>
#include <new>

#include "ByteBuffer.h"
#include "DeviceLockHolder.h"
#include "DeviceSettingsManager.h"
#include "KCloudPrintAPI.h"
#include "KorviaException.h"
#include "Printer.h"
#include "ktext/TextFormats.h"
#include "ktext/TextIds.h"
#include "TextResourceLoader.h"
#include "UtilitiesDllPerThreadStorage.h"
#include "ZipArchiveWriter.h"

namespace {

// The device setting that picks the printer's cloud print service.
constexpr DWORD kCloudServiceFeature = 1049;
constexpr DWORD kUnauthorized = 401;
// Source name and places of the failure guards, as failure reports show them.
constexpr char kSourceName[] = "korviacloudprint";
constexpr int kArchiveGuardLine = 107;
constexpr int kDeliveryGuardLine = 176;
constexpr wchar_t kContext[] = L"KorviaCloudPrint::PrintJob";

// An out-of-memory failure as the report shows it.
class OutOfMemory : public std::bad_alloc {
public:
    const char* what() const noexcept override { return "bad allocation"; }
};

void ReportFailure(const std::exception* exception, int line) {
    KorviaException::DisplayExceptionMessage(false, false, exception, kSourceName, line, kContext,
                                             UtilitiesDllPerThreadStorage::GetExecutionContextStack(),
                                             nullptr, CKString(), CKString());
}

// Reports the exception in flight; call only inside a catch block.
void ReportCurrentException(int line) {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        OutOfMemory fresh;
        ReportFailure(&fresh, line);
    } catch (const std::exception& exception) {
        ReportFailure(&exception, line);
    } catch (...) {
        ReportFailure(nullptr, line);
    }
}

UINT BoxFlags() { return TextResourceLoader::IsRightToLeftLanguage() ? MB_RTLREADING : 0; }

void ShowBox(const CKString& text, const CKString& caption) {
    MessageBoxW(nullptr, text.GetString(), caption.GetString(), BoxFlags());
}

}  // namespace

KorviaCloudPrint::KorviaCloudPrint(const DeliveryLimits& limits) : CPrintClass(limits) {}

KorviaCloudPrint::~KorviaCloudPrint() = default;

CKString KorviaCloudPrint::EntryNameOf(const CKString& documentName) {
    // The document name is the driver's and may be a path: only what stays inside the archive is
    // taken, and a name that leaves nothing gets a fixed one.
    CKString name = ZipArchiveWriter::InsideName(documentName);
    if (name.IsEmpty()) name = kFallbackEntryName;
    int dot = name.ReverseFind(L'.');
    if (dot > 0) name = name.Left(dot);
    return name + L".ps";
}

int KorviaCloudPrint::WriteArchive(const wchar_t* archivePath, const wchar_t* dataFilePath,
                                   const CKString& entryName) {
    ZipArchiveWriter archive;
    int result = archive.Create(archivePath);
    if (result == kZipOk) result = archive.AddFile(dataFilePath, entryName);
    // An archive whose directory could not be written is no archive: the job then goes out
    // unpacked rather than as a file nobody can open.
    if (result == kZipOk) result = archive.Close();
    return result;
}

void KorviaCloudPrint::DeleteArchive(const wchar_t* archivePath) { DeleteFileW(archivePath); }

void KorviaCloudPrint::ShowCloudError(KCloudPrintAPI* client, const CKString& codeText) {
    CKString serviceName = TextResourceLoader::LoadStringW(TextId::CloudPrintName);
    if (client) {
        KCloudAPIResponse response = client->GetKCloudAPIResponse();
        if (client->GetHttpStatus() == kUnauthorized) {
            CKString title = response.GetAlertTitle();
            // A refusal without a title still needs a caption.
            ShowBox(FormatText<TextId::CloudExplainedFailure>(
                        serviceName, TextResourceLoader::LoadStringW(TextId::CloudNotAuthorized)),
                    title.IsEmpty() ? serviceName : title);
            return;
        }
        if (response.HaveAlertMessage()) {
            ShowBox(FormatText<TextId::CloudExplainedFailure>(serviceName, response.GetAlertMessage()),
                    response.GetAlertTitle());
            return;
        }
    }
    ShowBox(FormatText<TextId::CloudCodedFailure>(serviceName, codeText), serviceName);
}

HRESULT KorviaCloudPrint::PrintJob(const JobTicket* ticket, const wchar_t* dataFilePath, HANDLE deviceLock) {
    DeviceLockHolder lock(deviceLock);
    CKString printerName;
    try {
        if (ticket) printerName = ticket->PrinterName();
        return Deliver(ticket, dataFilePath, printerName);
    } catch (...) {
        try {
            ReportCurrentException(kDeliveryGuardLine);
        } catch (...) {
            // The report itself failed; the box below still tells the user.
        }
    }
    try {
        ShowCloudError(nullptr, FormatText<TextId::CloudUnexpectedFailureCode>(printerName));
    } catch (...) {
        // Nothing more can be shown.
    }
    return E_FAIL;
}

HRESULT KorviaCloudPrint::Deliver(const JobTicket* ticket, const wchar_t* dataFilePath,
                                  const CKString& printer) {
    CKString printerName = printer;
    CKString documentName = ticket ? ticket->DocumentName() : CKString();
    CKString entryName = EntryNameOf(documentName);
    CKString dataPath = dataFilePath ? dataFilePath : L"";

    Printer device(printerName, false);
    DeviceSettingsManager settings(device);
    LONG serviceNumber = settings.GetAttributeBytesIndexedListRef().GetIntegerValue(
        AttributeBytesFeatureId(kCloudServiceFeature), nullptr);
    KCloudPrintAPI client(printerName, serviceNumber);

    ByteBuffer token;
    if (ticket) token.setWithLpbyte(ticket->TokenData(), ticket->tokenDataLength);
    if (!client.RestoreEncryptedUserTokenData(token, false)) {
        ShowCloudError(&client, L"0003");
        return E_FAIL;
    }

    int archiveResult = kZipNoArchive;
    FixedPath archivePath{};
    bool archivePathFormed = false;
    bool sent = false;
    try {
        CKString zip = L"zip";
        if (client.IsMimeTypeSupported(zip)) {
            // A path cut to fit could name another file, the data file itself even: then no archive.
            int length = _snwprintf(archivePath, kPathUnits - 1, L"%s.zip", dataPath.GetString());
            archivePathFormed = length > 0 && static_cast<size_t>(length) < kPathUnits;
            if (archivePathFormed) {
                try {
                    archiveResult = WriteArchive(archivePath, dataPath.GetString(), entryName);
                } catch (...) {
                    ReportCurrentException(kArchiveGuardLine);
                    archiveResult = kZipNoArchive;
                }
            }
        }
        bool packed = archiveResult == kZipOk;

        CKString uploadName = packed ? CKString(archivePath) : entryName;
        NoteDeliveryBegins();
        if (!client.CreateJob(uploadName, documentName)) {
            // The archive holds the user's document: it never stays behind.
            if (archivePathFormed) DeleteArchive(archivePath);
            ShowCloudError(&client, L"0001");
            return E_FAIL;
        }
        CKString uploadPath = packed ? CKString(archivePath) : dataPath;
        sent = client.SendJob(uploadPath);
        if (archivePathFormed) DeleteArchive(archivePath);
    } catch (...) {
        if (archivePathFormed) DeleteFileW(archivePath);
        throw;
    }
    if (!sent) {
        ShowCloudError(&client, L"0002");
        return E_FAIL;
    }

    CKString caption =
        FormatText<TextId::CloudSuccessCaption>(TextResourceLoader::LoadStringW(TextId::CloudPrintName));
    ShowBox(FormatText<TextId::CloudSuccessMessage>(client.GetJobName(), client.GetJobSubmissionTime()),
            caption);
    return S_OK;
}
