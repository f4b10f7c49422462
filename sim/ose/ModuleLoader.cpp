/*
 * Builds a module out of kernel processes and lets a host thread talk to it. LoadModule reads the
 * main process's name, priority and stack size from the header text, creates that process and the
 * algorithm process in one block, and hands their pids to a LoadedModule, which starts them and
 * ends them again. HostPort attaches the calling thread to the kernel and wraps signal exchange,
 * copying each received buffer into a Message before freeing it.
 */
#include "ModuleLoader.h"

#include <cstdlib>

#include "FlashAlg.h"
#include "LM_Phapi.h"
#include "byte_order.h"
#include "lm_main.h"

namespace sim::ose {

namespace k = port::kernel;

// The text's length is the big-endian word at header offset 8. The first matching line wins, a
// last line without LF counts, and only the first '=' splits: "A=B=C" gives "B=C" for key A.
std::string LmConfigValue(const std::string& key) {
    const u8* h = ose_lm_header.data();
    std::string text(reinterpret_cast<const char*>(h + kLmConfigTextOffset), load_be32(h + 0x08));
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t lf = text.find('\n', at);
        if (lf == std::string::npos) lf = text.size();
        std::string line = text.substr(at, lf - at);
        std::size_t eq = line.find('=');
        if (eq != std::string::npos && line.compare(0, eq, key) == 0 && eq == key.size())
            return line.substr(eq + 1);
        at = lf + 1;
    }
    return "";
}

namespace {

// Base 0 accepts prefixes: "0x20" reads as 32 and "010" as 8.
std::uint32_t ConfigNumber(const char* key) {
    return static_cast<std::uint32_t>(std::strtoul(LmConfigValue(key).c_str(), nullptr, 0));
}

}  // namespace

LoadedModule LoadModule(const LoadOptions& options) {
    // A load starts from the programmer services' load-time state (their
    // static initialiser), not from what an earlier load in this process left.
    LM_Phapi::ResetForTest();
    std::string identity = LmConfigValue("OSE_LM_IDENTITY");
    // The block comes first because both process specs carry its pid.
    PROCESS block = CreateBlock(identity);
    PROCESS main = CreateProcess(
        {LmConfigValue("OSE_LM_MAIN_NAME"), ConfigNumber("OSE_LM_MAIN_PRIORITY"), ConfigNumber("OSE_LM_MAIN_STACK_SIZE"), block},
        LmMain);
    const LmProcessDescriptor& d = lm_alg_main_descriptor;
    PROCESS alg = CreateProcess({d.name, d.priority, d.stackBytes, block}, d.entry);
    LoadedModule m(block, main, alg, false);
    if (options.start) m.Start();
    return m;
}

LoadedModule& LoadedModule::operator=(LoadedModule&& o) noexcept {
    if (this != &o) {
        // The module held so far is ended before its pids are overwritten. Zeroing the source's
        // pids then makes its destructor's Kill a no-op.
        Kill();
        m_block = o.m_block;
        m_main = o.m_main;
        m_alg = o.m_alg;
        m_started = o.m_started;
        o.m_block = o.m_main = o.m_alg = 0;
    }
    return *this;
}

void LoadedModule::Start() {
    if (!m_block || m_started) return;
    sim::ose::Start(m_main);
    sim::ose::Start(m_alg);
    m_started = true;
}

// A module that was never started can't answer a signal, so it is killed directly and still counts
// as clean. After a timeout Reap waits a second time, so the call can take up to twice the
// timeout.
bool LoadedModule::Kill(std::chrono::milliseconds timeout) {
    if (!m_block) return true;
    bool clean = true;
    if (m_started) {
        k::Signal* sig = k::alloc(4, kSigKillModule);
        k::send(&sig, m_main);
        clean = Reap(m_block, timeout);
    }
    if (!clean || !m_started) {
        k::kill_proc(m_block);
        Reap(m_block, timeout);
    }
    m_block = m_main = m_alg = 0;
    return clean;
}

void* HostPort::Message::Pointer() const {
    return bytes.size() >= 4 + kPtrBytes ? load_be_ptr(bytes.data() + 4) : nullptr;
}

HostPort::HostPort(const std::string& name) : m_pid(Attach(name)) {}

// The binding is per thread, so a HostPort must be destroyed on the thread that created it.
HostPort::~HostPort() { Detach(); }

void HostPort::Send(PROCESS to, std::uint32_t signo) {
    k::Signal* sig = k::alloc(4, signo);
    k::send(&sig, to);
}

void HostPort::Send(PROCESS to, std::uint32_t signo, const void* pointer) {
    k::Signal* sig = k::alloc(4 + kPtrBytes, signo);
    store_be_ptr(k::data(sig) + 4, pointer);
    k::send(&sig, to);
}

std::optional<HostPort::Message> HostPort::Receive(std::initializer_list<std::uint32_t> signos,
                                                   std::chrono::milliseconds timeout) {
    // Count first, then the numbers: signo 3 becomes {1, 3}, and an empty list becomes {0}, which
    // selects everything.
    std::vector<SIGSELECT> sel{static_cast<SIGSELECT>(signos.size())};
    sel.insert(sel.end(), signos.begin(), signos.end());
    k::Signal* sig = ReceiveFor(sel.data(), timeout);
    if (!sig) return std::nullopt;
    Message m;
    m.from = k::sender(&sig);
    m.bytes.assign(k::data(sig), k::data(sig) + k::size(sig));
    m.signo = load_be32(m.bytes.data());
    k::free_buf(&sig);
    return m;
}

// Null also when the signal came but was too short to carry a pointer.
TWAlgorithm* HostPort::ReceiveAlgorithm(std::chrono::milliseconds timeout) {
    auto m = Receive(kSigProgApi, timeout);
    return m ? static_cast<TWAlgorithm*>(m->Pointer()) : nullptr;
}

}  // namespace sim::ose
