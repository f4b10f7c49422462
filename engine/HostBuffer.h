// A buffer from the host's MemAlloc, released with MemFree when it goes out of
// scope (also when an ErrorThrow unwinds through its owner).
#pragma once
#include <cstring>

#include "ProgAPI.h"

class HostBuffer {
public:
    HostBuffer(FlashProgAPI* api, u32 bytes) : m_api(api), m_p(api->MemAlloc(bytes)), m_bytes(bytes) {}
    ~HostBuffer() {
        if (m_p) m_api->MemFree(m_p);
    }
    HostBuffer(const HostBuffer&) = delete;
    HostBuffer& operator=(const HostBuffer&) = delete;

    u8* get() const { return static_cast<u8*>(m_p); }
    // Typed view of the allocation (the host's memory is suitably aligned).
    template <class T>
    T* as() const {
        return static_cast<T*>(m_p);
    }
    explicit operator bool() const { return m_p != nullptr; }
    void Fill(u8 v) { std::memset(m_p, v, m_bytes); }

private:
    FlashProgAPI* m_api;
    void* m_p;
    u32 m_bytes;
};
