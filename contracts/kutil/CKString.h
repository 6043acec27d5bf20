#pragma once
#include <windows.h>
#include <cstdarg>
#include <string>
#include "KutilApi.h"

// UTF-16 text. Narrow text given to the constructor is read in the ANSI code page.
class KUTIL_API CKString {
public:
    CKString();
    CKString(const wchar_t* text);
    CKString(const wchar_t* text, int length);
    CKString(const std::wstring& text);
    explicit CKString(const char* narrowText);  // ANSI code page
    CKString(const CKString& other);
    CKString(CKString&& other) noexcept;
    ~CKString();
    CKString& operator=(const CKString& other);
    CKString& operator=(CKString&& other) noexcept;
    CKString& operator=(const wchar_t* text);

    static CKString FromMultiByte(const char* text, int length, UINT codePage);  // length -1: up to NUL
    static CKString FromUtf8(const char* text, int length = -1);

    int GetLength() const;
    bool IsEmpty() const;
    bool IsBlank() const;  // empty, or white space only
    void Empty();
    const wchar_t* GetString() const;
    operator const wchar_t*() const { return GetString(); }
    wchar_t GetAt(int index) const;  // 0 past the end
    const std::wstring& Std() const;

    // printf-style with the Windows rules: %s takes a wide text, %S a narrow one.
    void Format(const wchar_t* format, ...);
    void FormatV(const wchar_t* format, va_list args);
    void AppendFormat(const wchar_t* format, ...);

    int Find(wchar_t ch, int start = 0) const;          // -1 when absent
    int Find(const wchar_t* text, int start = 0) const;  // -1 when absent
    int ReverseFind(wchar_t ch) const;                   // -1 when absent
    CKString Left(int count) const;
    CKString Mid(int first) const;
    CKString Mid(int first, int count) const;
    CKString Right(int count) const;

    CKString& Trim();
    CKString& TrimLeft();
    CKString& TrimRight();
    int Replace(const wchar_t* oldText, const wchar_t* newText);  // count replaced
    int Replace(wchar_t oldChar, wchar_t newChar);
    int Remove(wchar_t ch);
    CKString& MakeLower();
    CKString& MakeUpper();
    CKString& Truncate(int length);

    int Compare(const wchar_t* text) const;        // ordinal; <0, 0, >0
    int CompareNoCase(const wchar_t* text) const;  // ordinal, case folded; <0, 0, >0

    std::string GetAsMultiByte(UINT codePage = CP_ACP) const;  // no trailing NUL in the result
    std::string GetAsUtf8() const;

    CKString& operator+=(const CKString& text);
    CKString& operator+=(const wchar_t* text);
    CKString& operator+=(wchar_t ch);
    friend KUTIL_API CKString operator+(const CKString& a, const CKString& b);
    friend KUTIL_API CKString operator+(const CKString& a, const wchar_t* b);
    friend KUTIL_API CKString operator+(const wchar_t* a, const CKString& b);
    bool operator==(const CKString& other) const;
    bool operator==(const wchar_t* other) const;
    bool operator<(const CKString& other) const;

private:
    std::wstring m_text;
};
