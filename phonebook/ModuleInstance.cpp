/*
 * Holds one module handle in an atomic, so no lock is needed; storing null restores the fallback.
 */
#include "ModuleInstance.h"

#include <atomic>

namespace {
std::atomic<HINSTANCE> g_instance{nullptr};
}

HINSTANCE GetModuleInstance() {
    HINSTANCE instance = g_instance.load();
    return instance ? instance : GetModuleHandleW(nullptr);
}

void SetModuleInstance(HINSTANCE instance) { g_instance.store(instance); }
