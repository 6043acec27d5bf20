#pragma once
#include <windows.h>

#include <mutex>
#include <string>
#include <vector>

#include "EventLogWriter.h"

// An event log that keeps the records given to it, for tests (Wine's event log keeps none).
class RecordingEventLog : public EventLogWriter {
public:
    struct Record {
        std::wstring source;
        WORD type;
        DWORD eventId;
        std::wstring text;
    };

    bool Report(const wchar_t* source, WORD type, DWORD eventId, const wchar_t* text) override {
        std::lock_guard<std::mutex> lock(m_lock);
        m_records.push_back({source ? source : L"", type, eventId, text ? text : L""});
        return true;
    }
    std::vector<Record> Records() const {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_records;
    }

private:
    mutable std::mutex m_lock;
    std::vector<Record> m_records;
};
