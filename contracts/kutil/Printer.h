#pragma once
#include <windows.h>
#include "CKString.h"
#include "KutilApi.h"

// A spooler printer handle, closed with the object.
class KUTIL_API Printer {
public:
    Printer();
    // adminAccess asks for PRINTER_ACCESS_ADMINISTER, else PRINTER_ACCESS_USE.
    Printer(const CKString& name, bool adminAccess);
    ~Printer();
    Printer(const Printer&) = delete;
    Printer& operator=(const Printer&) = delete;

    bool CreateHandle(const CKString& name);  // opens for use; replaces an earlier handle
    // The open handle, or null. detach true hands ownership to the caller (ClosePrinter).
    HANDLE GetPrinterHandle(bool detach);
    CKString GetName() const;

private:
    bool Open(const CKString& name, bool adminAccess);
    HANDLE m_handle;
    CKString m_name;
};
