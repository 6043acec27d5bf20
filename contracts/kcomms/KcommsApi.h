#pragma once
// Export marker of the communications library kcomms.dll.
#ifdef KCOMMS_BUILD
#define KCOMMS_API __declspec(dllexport)
#else
#define KCOMMS_API __declspec(dllimport)
#endif
