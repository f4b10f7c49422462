#include "base/SocketPageBuffers.h"

void SocketPageBuffers::Allocate(FlashProgAPI* api, u32 bytes, const char* message, u16 line, const char* file) {
    for (u8*& buf : m_buf) {
        if (buf) continue;
        buf = static_cast<u8*>(api->MemAlloc(bytes));
        if (!buf) api->ErrorThrow(ERR_RUNTIME, line, file, message);
    }
}

void SocketPageBuffers::Release(FlashProgAPI* api) {
    for (u8*& buf : m_buf) {
        if (buf) api->MemFree(buf);
        buf = nullptr;
    }
}
