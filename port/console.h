// The programmer's debug console (trace text).
#pragma once

namespace port {
void dbgprintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
}
