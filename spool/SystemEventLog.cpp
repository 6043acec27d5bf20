/*
 * Writes one record to the Windows event log per call, holding the source handle only for that
 * call.
 */
#include "SystemEventLog.h"

#include "UniqueHandle.h"

namespace {

// RegisterEventSourceW returns null on failure, so null is the empty value Report tests for.
struct EventSourceTraits {
    static HANDLE Empty() { return nullptr; }
    static void Close(HANDLE h) { ::DeregisterEventSource(h); }
};
using UniqueEventSource = UniqueResource<HANDLE, EventSourceTraits>;

}  // namespace

bool SystemEventLog::Report(const wchar_t* source, WORD type, DWORD eventId, const wchar_t* text) {
    UniqueEventSource log(RegisterEventSourceW(nullptr, source));
    if (!log) return false;
    const wchar_t* strings[] = {text};
    return ReportEventW(log.get(), type, 0, eventId, nullptr, 1, 0, strings, nullptr) != FALSE;
}
