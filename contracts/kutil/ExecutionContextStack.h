#pragma once
#include <vector>
#include "CKString.h"
#include "KutilApi.h"

// The names of the operations a thread is inside, innermost last. Failure reports show it.
class KUTIL_API ExecutionContextStack {
public:
    ExecutionContextStack();
    ExecutionContextStack(const ExecutionContextStack& other);
    ExecutionContextStack& operator=(const ExecutionContextStack& other);
    ~ExecutionContextStack();

    void Push(const CKString& context);
    void Pop();
    int GetDepth() const;
    CKString GetAt(int index) const;  // 0 is the outermost
    CKString Describe() const;         // "outer > inner"

private:
    std::vector<CKString> m_contexts;
};

// Pushes a context for the life of a scope.
class KUTIL_API ExecutionContextScope {
public:
    explicit ExecutionContextScope(const CKString& context);
    ~ExecutionContextScope();
    ExecutionContextScope(const ExecutionContextScope&) = delete;
    ExecutionContextScope& operator=(const ExecutionContextScope&) = delete;
};
