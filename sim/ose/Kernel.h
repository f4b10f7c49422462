// The kernel stand-in behind port/kernel.h: processes are threads with signal
// queues. These are the calls that the start-up code, the host and the tests
// use in addition to the module's port::kernel calls.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "port/kernel.h"

namespace sim::ose {

using port::kernel::PROCESS;
using port::kernel::SIGSELECT;
using port::kernel::Signal;

struct ProcessSpec {
    std::string name;
    std::uint32_t priority = 0;
    std::uint32_t stackBytes = 0;
    PROCESS block = 0;  // 0: the process forms a block of its own
};

// A block groups processes so that one kill_proc ends all of them.
PROCESS CreateBlock(const std::string& name);
// Creates a process that runs body on its own thread once started.
PROCESS CreateProcess(const ProcessSpec& spec, std::function<void()> body);
void Start(PROCESS pid);
// Waits until every process of the block (or the process) has ended, then
// removes them and frees the signals they held. False on timeout.
bool Reap(PROCESS pidOrBlock, std::chrono::milliseconds timeout);

// Makes the calling thread a process (a host or test thread); undone by Detach.
PROCESS Attach(const std::string& name);
void Detach();

// receive with a time limit: null when nothing selected arrived in time.
Signal* ReceiveFor(const SIGSELECT* sel, std::chrono::milliseconds timeout);

struct ProcessInfo {
    std::string name;
    std::uint32_t priority;
    std::uint32_t stackBytes;
    PROCESS block;
    bool started;
    bool ended;
};
bool Describe(PROCESS pid, ProcessInfo* out);
PROCESS FindProcess(const std::string& name);  // 0 when none

// Accounting for tests.
std::size_t LiveSignals();
std::size_t LiveProcesses();
std::size_t QueuedSignals(PROCESS pid);
std::uint64_t DelayCalls();
std::uint64_t DelayedMs();

}  // namespace sim::ose
