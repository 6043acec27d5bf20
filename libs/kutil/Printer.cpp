#include "Printer.h"

#include <winspool.h>

#include <utility>

namespace {

// The system's print spooler loads its back end on its first use. Wine's does so without minding
// a second thread that comes at the same time, which loads it again and clears the table of
// functions the first thread is already calling through. The first call is made once here,
// before any printer is opened, whichever thread comes first; the others wait for it.
INIT_ONCE g_spoolerLoaded = INIT_ONCE_STATIC_INIT;

BOOL CALLBACK LoadSpooler(PINIT_ONCE, PVOID, PVOID*) {
    HANDLE server = nullptr;
    if (OpenPrinterW(nullptr, &server, nullptr) && server) ClosePrinter(server);
    return TRUE;
}

}  // namespace

Printer::Printer() : m_handle(nullptr) {}

Printer::Printer(const CKString& name, bool adminAccess) : m_handle(nullptr) { Open(name, adminAccess); }

Printer::~Printer() {
    if (m_handle) ClosePrinter(m_handle);
}

bool Printer::CreateHandle(const CKString& name) { return Open(name, false); }

bool Printer::Open(const CKString& name, bool adminAccess) {
    InitOnceExecuteOnce(&g_spoolerLoaded, &LoadSpooler, nullptr, nullptr);
    if (m_handle) ClosePrinter(std::exchange(m_handle, nullptr));
    m_name = name;
    if (name.IsBlank()) return false;
    PRINTER_DEFAULTSW defaults = {nullptr, nullptr,
                                 static_cast<ACCESS_MASK>(adminAccess ? PRINTER_ACCESS_ADMINISTER : PRINTER_ACCESS_USE)};
    HANDLE handle = nullptr;
    if (!OpenPrinterW(const_cast<wchar_t*>(name.GetString()), &handle, &defaults)) return false;
    m_handle = handle;
    return true;
}

// With detach the caller takes over the handle and must close it; this object then counts as
// closed.
HANDLE Printer::GetPrinterHandle(bool detach) { return detach ? std::exchange(m_handle, nullptr) : m_handle; }

CKString Printer::GetName() const { return m_name; }
