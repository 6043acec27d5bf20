#pragma once
#include <atomic>

namespace kpbdb {

// The one object of a kind that the engine keeps for the whole process: made on first use, and
// freed only when the library is unloaded (FreeInstance, from DllMain). Never a static object
// with a destructor: at process exit that destructor would run after the other threads were
// stopped wherever they were, in the middle of using the object.
template <class T>
class ProcessObject {
public:
    static T& Instance() {
        T* object = s_object.load(std::memory_order_acquire);
        if (object) return *object;
        T* made = new T();
        if (s_object.compare_exchange_strong(object, made, std::memory_order_acq_rel)) return *made;
        delete made;  // another thread made it first
        return *object;
    }
    // Only while no other thread uses the engine: the library is being unloaded.
    static void FreeInstance() { delete s_object.exchange(nullptr, std::memory_order_acq_rel); }

private:
    static inline std::atomic<T*> s_object{nullptr};
};

}  // namespace kpbdb
