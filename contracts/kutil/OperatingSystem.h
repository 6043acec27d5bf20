#pragma once
#include <windows.h>
#include "CKString.h"
#include "KutilApi.h"

// File and module helpers.
class KUTIL_API OperatingSystem {
public:
    OperatingSystem();
    ~OperatingSystem();

    // True while another handle on the file has write access or refuses read sharing.
    bool IsFileInUse(const CKString& path) const;
    // Deletes the files in dir (not its subfolders) whose names match pattern ("*.TKT").
    // True when every matching file was deleted.
    bool DeleteDirectory(const CKString& dir, const CKString& pattern) const;
    bool FileExists(const CKString& path) const;  // a file, not a folder
    // A full path loads that file (its own folder first for its dependencies); a bare name
    // loads the system's library of that name. asDataFile maps it for its resources only.
    HMODULE LoadModule(const CKString& path, bool asDataFile) const;
    bool UnloadModule(HMODULE module) const;
    bool IsUiThemeEnabled() const;  // visual styles are active for this program
};

class KUTIL_API SimpleFile {
public:
    static bool DoesFileExist(const CKString& path);  // a file or a folder
};
