// Real-time kernel calls used by the module's entry and handshake.
#pragma once
#include <cstdint>

namespace port::kernel {

using PROCESS = std::uint32_t;
using SIGSELECT = std::uint32_t;

// A signal buffer: the first 32-bit word (big-endian) is the signal number.
struct Signal;

// Allocates a signal buffer of size bytes carrying signo.
Signal* alloc(std::uint32_t size, SIGSELECT signo);
// Sends and gives up the buffer (*sig becomes null).
void send(Signal** sig, PROCESS to);
// Waits for the first queued signal whose number is in sel = {count, numbers...};
// a count of 0 takes any signal (the oldest).
Signal* receive(const SIGSELECT* sel);
PROCESS sender(Signal** sig);
void free_buf(Signal** sig);
// Buffer contents: data()[0..3] is the signal number.
std::uint8_t* data(Signal* sig);
std::uint32_t size(Signal* sig);

PROCESS current_process();
PROCESS get_bid(PROCESS pid);
void kill_proc(PROCESS pid);
void stop(PROCESS pid);
void delay(std::uint32_t ms);

}  // namespace port::kernel
