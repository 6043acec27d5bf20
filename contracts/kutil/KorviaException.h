#pragma once
#include <windows.h>
#include <exception>
#include <string>
#include "CKString.h"
#include "ExecutionContextStack.h"
#include "KutilApi.h"

// A failure with its text and the place in the source that raised it.
class KUTIL_API KorviaException : public std::exception {
public:
    KorviaException(const CKString& text, const char* sourceName, int line);
    KorviaException(const KorviaException& other);
    KorviaException& operator=(const KorviaException& other);
    ~KorviaException() override;

    const char* what() const noexcept override;  // UTF-8
    CKString GetText() const;
    const char* GetSourceName() const;
    int GetLine() const;

    // Shows a failure to the user: the exception's text (or a general one when there is none),
    // where it happened (context, source name and line) and the thread's context stack.
    // caption replaces the standard caption when not empty; detail is added as a last
    // paragraph when not empty. silent shows nothing; terminate ends the process afterwards.
    // Returns the text it showed (or would have shown).
    static CKString DisplayExceptionMessage(bool silent, bool terminate, const std::exception* exception,
                                            const char* sourceName, int line, const wchar_t* context,
                                            const ExecutionContextStack& contextStack, HWND owner,
                                            const CKString& caption, const CKString& detail);

private:
    CKString m_text;
    std::string m_what;
    std::string m_sourceName;
    int m_line;
};
