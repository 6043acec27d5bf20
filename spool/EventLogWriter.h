#pragma once
#include <windows.h>

// Where the service's records for administrators go in the Windows event log. The service writes
// through this interface, so that tests can read the records that a system without an event log
// (Wine) does not keep.
class EventLogWriter {
public:
    virtual ~EventLogWriter() = default;
    // One record in the Application log under source, of the given type (EVENTLOG_ERROR_TYPE...)
    // and event id, with text as its one string; false when it could not be written.
    virtual bool Report(const wchar_t* source, WORD type, DWORD eventId, const wchar_t* text) = 0;
};
