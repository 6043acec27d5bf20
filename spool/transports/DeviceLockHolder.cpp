#include "DeviceLockHolder.h"

DeviceLockHolder::DeviceLockHolder(HANDLE deviceLock) : m_lock(deviceLock), m_held(false) {
    if (!m_lock) return;
    // An abandoned lock (a thread ended while holding it) is ours all the same.
    DWORD wait = WaitForSingleObject(m_lock, INFINITE);
    m_held = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
}

DeviceLockHolder::~DeviceLockHolder() {
    if (m_held) ReleaseMutex(m_lock);
}
