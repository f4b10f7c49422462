#include "port/kernel.h"
#include "port/console.h"

namespace port::kernel {
struct Signal {};
Signal* alloc(std::uint32_t, SIGSELECT) { return nullptr; }
void send(Signal** sig, PROCESS) { *sig = nullptr; }
Signal* receive(const SIGSELECT*) { return nullptr; }
PROCESS sender(Signal**) { return 0; }
void free_buf(Signal** sig) { *sig = nullptr; }
std::uint8_t* data(Signal*) { return nullptr; }
std::uint32_t size(Signal*) { return 0; }
PROCESS current_process() { return 0; }
PROCESS get_bid(PROCESS pid) { return pid; }
void kill_proc(PROCESS) {}
void stop(PROCESS) {}
void delay(std::uint32_t) {}
}  // namespace port::kernel

namespace port {
void dbgprintf(const char*, ...) {}
}
