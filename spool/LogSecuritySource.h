#pragma once
#include <windows.h>

#include "LogTrust.h"
#include "UniqueHandle.h"

struct LocalDescriptorTraits {
    static PSECURITY_DESCRIPTOR Empty() { return nullptr; }
    static void Close(PSECURITY_DESCRIPTOR descriptor) { LocalFree(descriptor); }
};
// A security descriptor that the system handed out (LocalFree).
using UniqueDescriptor = UniqueResource<PSECURITY_DESCRIPTOR, LocalDescriptorTraits>;

// What the failure log asks the system about permissions: who the service runs as, and the owner
// and DACL of a file or folder it holds. The service asks through this interface, so that tests can
// answer for a system that keeps no descriptor of a file (Wine).
class LogSecuritySource {
public:
    virtual ~LogSecuritySource() = default;
    virtual LogTrust::Caller Caller() const = 0;
    // The owner and the DACL of an open file or folder (held with READ_CONTROL); ERROR_SUCCESS or
    // why they could not be read.
    virtual DWORD Read(HANDLE object, UniqueDescriptor& descriptor) = 0;
};
