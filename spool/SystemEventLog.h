#pragma once
#include "EventLogWriter.h"

// The system's event log: ReportEventW under a source registered for the one record.
class SystemEventLog : public EventLogWriter {
public:
    bool Report(const wchar_t* source, WORD type, DWORD eventId, const wchar_t* text) override;
};
