#pragma once
#include <windows.h>

#include "CKString.h"

// The default phone book: the current user's profile folder + "\My Documents\default.pb".
// The caller loads "userenv.dll" and passes it in; the library is always freed before the
// function returns (also on failure). False when the profile folder cannot be found.
bool DefaultBookPath(CKString& path, HMODULE userEnvironmentLibrary);
