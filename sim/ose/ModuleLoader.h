// What the kernel's start-up does for the algorithm module: its static
// initialisers have run before main(); LoadModule creates its block, the main
// process named in the header's configuration text and lm_alg_main, and
// starts them. HostPort makes the calling thread a kernel process that talks
// to the module with signals.
#pragma once
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "Kernel.h"
#include "ProgAPI.h"

class TWAlgorithm;

namespace sim::ose {

inline constexpr std::chrono::milliseconds kDefaultWait{10000};

struct LoadOptions {
    bool start = true;  // false: created only; Start() later (signals sent meanwhile stay queued)
};

class LoadedModule {
public:
    LoadedModule() = default;
    LoadedModule(PROCESS block, PROCESS main, PROCESS alg, bool started)
        : m_block(block), m_main(main), m_alg(alg), m_started(started) {}
    LoadedModule(LoadedModule&& o) noexcept { *this = std::move(o); }
    LoadedModule& operator=(LoadedModule&& o) noexcept;
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;
    ~LoadedModule() { Kill(); }

    PROCESS MainProcess() const { return m_main; }
    PROCESS AlgProcess() const { return m_alg; }
    PROCESS Block() const { return m_block; }
    bool Loaded() const { return m_block != 0; }

    void Start();
    // Sends signal 252 to the main process and waits until both processes
    // have ended and are gone. Idempotent. False when the module had to be
    // killed from outside because it did not end by itself within timeout.
    bool Kill(std::chrono::milliseconds timeout = kDefaultWait);

private:
    PROCESS m_block = 0, m_main = 0, m_alg = 0;
    bool m_started = false;
};

LoadedModule LoadModule(const LoadOptions& options = {});

// Reads key=value from the header's configuration text ("" when absent).
std::string LmConfigValue(const std::string& key);

class HostPort {
public:
    struct Message {
        std::uint32_t signo = 0;
        PROCESS from = 0;
        std::vector<std::uint8_t> bytes;
        void* Pointer() const;  // the pointer after the signal number, null when none
    };

    explicit HostPort(const std::string& name = "host");
    ~HostPort();
    HostPort(const HostPort&) = delete;
    HostPort& operator=(const HostPort&) = delete;

    PROCESS Pid() const { return m_pid; }

    void Send(PROCESS to, std::uint32_t signo);                       // 4 bytes
    void Send(PROCESS to, std::uint32_t signo, const void* pointer);  // 12 bytes
    void Send(PROCESS to, std::uint32_t signo, ProgAPI* api) { Send(to, signo, static_cast<const void*>(api)); }

    // The first queued signal among signos (all when empty); nullopt on timeout.
    std::optional<Message> Receive(std::initializer_list<std::uint32_t> signos = {},
                                   std::chrono::milliseconds timeout = kDefaultWait);
    std::optional<Message> Receive(std::uint32_t signo, std::chrono::milliseconds timeout = kDefaultWait) {
        return Receive({signo}, timeout);
    }
    // Signal 3's algorithm pointer; null on timeout.
    TWAlgorithm* ReceiveAlgorithm(std::chrono::milliseconds timeout = kDefaultWait);

private:
    PROCESS m_pid;
};

}  // namespace sim::ose
