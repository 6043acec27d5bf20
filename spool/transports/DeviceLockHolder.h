#pragma once
#include <windows.h>

// Holds the process-wide device lock for one delivery and gives it up on every way out.
class DeviceLockHolder {
public:
    explicit DeviceLockHolder(HANDLE deviceLock);
    ~DeviceLockHolder();
    DeviceLockHolder(const DeviceLockHolder&) = delete;
    DeviceLockHolder& operator=(const DeviceLockHolder&) = delete;

private:
    HANDLE m_lock;
    bool m_held;
};
