#pragma once
#include <windows.h>
#include "CKString.h"
#include "KutilApi.h"

// A moment in UTC, to the 100-nanosecond tick.
class KUTIL_API UtcTime {
public:
    UtcTime();  // not set
    UtcTime(const UtcTime& other);
    UtcTime& operator=(const UtcTime& other);
    ~UtcTime();

    static UtcTime Now();
    static UtcTime FromFileTime(const FILETIME& utc);

    // Parses "2015-03-07T16:05:09Z" and the other ISO 8601 forms of a calendar date with
    // an optional time (hh:mm[:ss[.fff]]), in the extended or the basic format, with "Z" or
    // an offset (+hh, +hh:mm, +hhmm). A text without a zone is UTC when assumeUtc is set, else
    // local time. On failure the time is left unset and false comes back.
    bool SetWithIso8601String(const CKString& text, bool assumeUtc);

    // strftime-style: %a %A %b %B %d %H %I %j %m %M %p %S %y %Y %z %%; "%#" before a code drops
    // its leading zeros. English month and day names, "AM"/"PM". Empty when not set.
    CKString FormatTimeInCurrentTimeZone(const CKString& format) const;
    CKString FormatTimeUtc(const CKString& format) const;
    CKString ToIso8601String() const;  // "2015-03-07T16:05:09Z"

    bool IsSet() const;
    FILETIME GetFileTime() const;
    bool operator==(const UtcTime& other) const;

private:
    ULONGLONG m_ticks;  // since 1601-01-01 UTC
    bool m_set;
};
