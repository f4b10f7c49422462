// One page buffer per socket from the host heap, for schemes that build a
// page of their own per socket.
#pragma once
#include "ProgAPI.h"

class SocketPageBuffers {
public:
    u8* operator[](int dut) const { return m_buf[dut]; }
    // Takes each buffer still missing; a failed allocation stops with 553
    // and message (the buffers taken so far stay for Release).
    void Allocate(FlashProgAPI* api, u32 bytes, const char* message, u16 line, const char* file);
    void Release(FlashProgAPI* api);

private:
    u8* m_buf[4] = {};
};
