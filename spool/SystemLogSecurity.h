#pragma once
#include "LogSecuritySource.h"

// The system's answers: the account of the process's token, and the descriptors the file system
// keeps.
class SystemLogSecurity : public LogSecuritySource {
public:
    SystemLogSecurity();
    LogTrust::Caller Caller() const override { return m_caller; }
    DWORD Read(HANDLE object, UniqueDescriptor& descriptor) override;

private:
    LogTrust::Caller m_caller;
};
