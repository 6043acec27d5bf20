#pragma once
#include "CPrintClass.h"
#include "CKString.h"

class KCloudPrintAPI;

// Delivers a job through the cloud print service: restores the user's token from the ticket,
// packs the data into a one-entry ZIP archive when the service takes that type, creates the
// cloud job, uploads the file, removes the archive and tells the user the outcome in a box.
class KorviaCloudPrint : public CPrintClass {
public:
    explicit KorviaCloudPrint(const DeliveryLimits& limits = DeliveryLimits());
    ~KorviaCloudPrint() override;

    // 0 after a successful upload, E_FAIL otherwise. Holds the device lock throughout, boxes
    // included.
    HRESULT PrintJob(const JobTicket* ticket, const wchar_t* dataFilePath, HANDLE deviceLock) override;

    // Shows a failure box: the service's explanation when the client has one (or the text for a
    // refused sign-in on HTTP status 401), else the code text. client may be null.
    static void ShowCloudError(KCloudPrintAPI* client, const CKString& codeText);

    // The archive's entry name for a document: what of its name stays inside the archive
    // (ZipArchiveWriter::InsideName; "document" when nothing does), its extension replaced by
    // ".ps" (report.pdf gives report.ps, .profile gives .profile.ps, C:\a\..\b.pdf gives a\b.ps).
    static CKString EntryNameOf(const CKString& documentName);

protected:
    // Writes the one-entry archive; 0 when it was written. Tests replace it to fail.
    virtual int WriteArchive(const wchar_t* archivePath, const wchar_t* dataFilePath,
                             const CKString& entryName);
    virtual void DeleteArchive(const wchar_t* archivePath);

private:
    HRESULT Deliver(const JobTicket* ticket, const wchar_t* dataFilePath, const CKString& printerName);
};
