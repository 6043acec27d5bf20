#pragma once
#include "KcommsApi.h"

// Marker of the inline members of the library's value classes (copy operations, accessors).
// They are compiled into every program that uses the classes, and each program exports its own
// copy beside the members that the library supplies (constructors, destructors, the client's
// calls); the library itself keeps them inline.
#ifdef KCOMMS_BUILD
#define KCOMMS_INLINE
#else
#define KCOMMS_INLINE __declspec(dllexport)
#endif
