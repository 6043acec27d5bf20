/*
 * Keeps a stack of context texts that tells what the code is currently doing, outermost first.
 * ExecutionContextScope pushes a text on construction and pops on destruction, so the stack
 * follows the nesting of blocks even when an exception leaves them.
 */
#include "ExecutionContextStack.h"

#include "UtilitiesDllPerThreadStorage.h"

ExecutionContextStack::ExecutionContextStack() = default;
ExecutionContextStack::ExecutionContextStack(const ExecutionContextStack& other) = default;
ExecutionContextStack& ExecutionContextStack::operator=(const ExecutionContextStack& other) = default;
ExecutionContextStack::~ExecutionContextStack() = default;

void ExecutionContextStack::Push(const CKString& context) { m_contexts.push_back(context); }

// Popping an empty stack does nothing.
void ExecutionContextStack::Pop() {
    if (!m_contexts.empty()) m_contexts.pop_back();
}

int ExecutionContextStack::GetDepth() const { return static_cast<int>(m_contexts.size()); }

CKString ExecutionContextStack::GetAt(int index) const {
    return index >= 0 && index < GetDepth() ? m_contexts[static_cast<size_t>(index)] : CKString();
}

// Pushing "Open" and then "Read" gives "Open > Read".
CKString ExecutionContextStack::Describe() const {
    CKString text;
    for (const CKString& context : m_contexts) {
        if (!text.IsEmpty()) text += L" > ";
        text += context;
    }
    return text;
}

ExecutionContextScope::ExecutionContextScope(const CKString& context) {
    UtilitiesDllPerThreadStorage::GetExecutionContextStack().Push(context);
}

// Pop removes whatever is on top, so scopes must end in the reverse order of their start, as local
// variables do.
ExecutionContextScope::~ExecutionContextScope() { UtilitiesDllPerThreadStorage::GetExecutionContextStack().Pop(); }
