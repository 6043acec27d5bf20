#pragma once
// Export marker of the utility library kutil.dll.
#ifdef KUTIL_BUILD
#define KUTIL_API __declspec(dllexport)
#else
#define KUTIL_API __declspec(dllimport)
#endif
