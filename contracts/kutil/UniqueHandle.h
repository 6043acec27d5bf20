/*
 * Ties a raw handle's lifetime to an object, so leaving a scope closes it. The template holds one
 * value and takes the closing call and the empty value from a traits type at compile time. The
 * destructor, move assignment and put() go through reset(), which skips the close for an empty
 * value, and moving empties the source through release(), so two owners do not close the same
 * handle.
 */
#pragma once
#include <winsock2.h>
#include <windows.h>
#include <io.h>
#include <utility>

// One owner per handle kind: non-copyable, movable, with the kind's own "empty" value.
//   UniqueHandle   - events, mutexes, threads, completion ports, tokens (NULL)
//   UniqueFile     - CreateFileW results (INVALID_HANDLE_VALUE)
//   UniqueRegKey, UniqueModule, UniqueGdiObject, UniqueFindHandle, UniqueSocket, UniqueCrtFile
template <typename T, typename Traits>
class UniqueResource {
public:
    UniqueResource() : m_value(Traits::Empty()) {}
    explicit UniqueResource(T value) : m_value(value) {}
    ~UniqueResource() { reset(); }
    UniqueResource(const UniqueResource&) = delete;
    UniqueResource& operator=(const UniqueResource&) = delete;
    UniqueResource(UniqueResource&& other) noexcept : m_value(other.release()) {}
    UniqueResource& operator=(UniqueResource&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }

    T get() const { return m_value; }
    explicit operator bool() const { return m_value != Traits::Empty(); }
    // Closes the old value before storing the new one, so value must not be the handle already
    // held: it would be closed and then kept.
    void reset(T value = Traits::Empty()) {
        if (m_value != Traits::Empty()) Traits::Close(m_value);
        m_value = value;
    }
    T release() { return std::exchange(m_value, Traits::Empty()); }
    // Closes what is held first, since the callee overwrites the member directly and the old
    // handle would otherwise leak.
    T* put() { reset(); return &m_value; }  // for out-parameters

private:
    T m_value;
};

struct HandleTraits {
    static HANDLE Empty() { return nullptr; }
    static void Close(HANDLE h) { ::CloseHandle(h); }
};
// CreateFileW reports failure as INVALID_HANDLE_VALUE, not null, so a null stored here would count
// as held.
struct FileHandleTraits {
    static HANDLE Empty() { return INVALID_HANDLE_VALUE; }
    static void Close(HANDLE h) { ::CloseHandle(h); }
};
struct FindHandleTraits {
    static HANDLE Empty() { return INVALID_HANDLE_VALUE; }
    static void Close(HANDLE h) { ::FindClose(h); }
};
struct RegKeyTraits {
    static HKEY Empty() { return nullptr; }
    static void Close(HKEY h) { ::RegCloseKey(h); }
};
struct ModuleTraits {
    static HMODULE Empty() { return nullptr; }
    static void Close(HMODULE h) { ::FreeLibrary(h); }
};
struct GdiObjectTraits {
    static HGDIOBJ Empty() { return nullptr; }
    static void Close(HGDIOBJ h) { ::DeleteObject(h); }
};
struct SocketTraits {
    static SOCKET Empty() { return INVALID_SOCKET; }
    static void Close(SOCKET s) { ::closesocket(s); }
};
// Descriptor 0 is a valid file, so -1 marks empty.
struct CrtFileTraits {
    static int Empty() { return -1; }
    static void Close(int fd) { ::_close(fd); }
};

using UniqueHandle = UniqueResource<HANDLE, HandleTraits>;
using UniqueFile = UniqueResource<HANDLE, FileHandleTraits>;
using UniqueFindHandle = UniqueResource<HANDLE, FindHandleTraits>;
using UniqueRegKey = UniqueResource<HKEY, RegKeyTraits>;
using UniqueModule = UniqueResource<HMODULE, ModuleTraits>;
using UniqueGdiObject = UniqueResource<HGDIOBJ, GdiObjectTraits>;
using UniqueSocket = UniqueResource<SOCKET, SocketTraits>;
using UniqueCrtFile = UniqueResource<int, CrtFileTraits>;
