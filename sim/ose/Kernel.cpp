// Processes as std::threads with signal queues. One kernel-wide mutex keeps
// the tables simple; each process waits on its own condition variable.
#include "Kernel.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_set>
#include <vector>

#include "byte_order.h"
#include "port/console.h"

namespace port::kernel {
// A buffer's signal number sits big-endian in its first four bytes, so a payload begins at offset
// 4. The owner is the pid whose end frees the buffer: first the allocating process, and from send
// onwards the addressee.
struct Signal {
    std::vector<std::uint8_t> bytes;
    PROCESS sender = 0;
    PROCESS owner = 0;
};
}  // namespace port::kernel

namespace sim::ose {
namespace {

// Unwinds a killed process's thread back to its start routine.
struct ProcessKilled {};

// Held through shared_ptr by the table, by its own thread and by whoever is waiting on it, so it
// stays valid after its entry leaves procs. The state flags change under Kernel::mu.
struct Process {
    PROCESS pid = 0;
    ProcessSpec spec;
    // A block lives in the same table and has a pid, but no body and no thread. Its members refer
    // to it through spec.block.
    bool isBlock = false;
    // Marks a thread that came in through Attach. Its creator joins it, so Reap neither waits for
    // it nor removes it.
    bool attached = false;
    std::function<void()> body;
    std::thread thread;
    std::deque<Signal*> queue;
    std::condition_variable cv;
    bool started = false, killed = false, stopped = false, ended = false;
};

struct Kernel {
    std::mutex mu;
    std::condition_variable endedCv;
    // Pids grow with creation, so walking this map goes from oldest to newest, and FindProcess
    // returns the oldest of several processes with the same name.
    std::map<PROCESS, std::shared_ptr<Process>> procs;
    // Signals allocated and not yet freed, whether queued or held by a process. A held buffer is
    // in no queue, so this set is how ReleaseSignalsLocked finds it.
    std::unordered_set<Signal*> live;
    PROCESS next = 0x00010001;
    std::uint64_t delayCalls = 0, delayedMs = 0;
};

// Never destroyed: a process thread may still run while statics are torn down.
Kernel& K() {
    static Kernel* k = new Kernel;
    return *k;
}

void DetachCurrent();

// Ties a thread to its process. A thread that Self attached on its own has nobody to call Detach
// for it, so the destructor does that at thread exit; an explicit Attach is left to its caller.
struct Binding {
    std::shared_ptr<Process> self;
    bool autoAttached = false;
    ~Binding() {
        if (self && autoAttached) DetachCurrent();
    }
};
thread_local Binding tl;

std::uint32_t SigNo(const Signal* s) { return load_be32(s->bytes.data()); }

// The first element of sel is a count and the numbers follow: {2, 3, 252} accepts signals 3 and
// 252. A null list or a count of 0 accepts every signal.
bool Selected(const SIGSELECT* sel, std::uint32_t signo) {
    if (!sel || sel[0] == 0) return true;
    return std::find(sel + 1, sel + 1 + sel[0], signo) != sel + 1 + sel[0];
}

// The suffix Locked means that the caller already holds Kernel::mu. The mutex is not recursive, so
// such a function must not call one that locks it again.
void FreeLocked(Signal* s) {
    K().live.erase(s);
    delete s;
}

// Frees what a vanishing process queued or held.
void ReleaseSignalsLocked(Process& p) {
    for (Signal* s : p.queue) FreeLocked(s);
    p.queue.clear();
    // Collected first and freed afterwards, because FreeLocked erases from the set this loop walks
    // and would invalidate its iterator.
    std::vector<Signal*> held;
    for (Signal* s : K().live)
        if (s->owner == p.pid) held.push_back(s);
    for (Signal* s : held) FreeLocked(s);
}

std::shared_ptr<Process> NewProcessLocked(const ProcessSpec& spec) {
    auto p = std::make_shared<Process>();
    p->pid = K().next++;
    p->spec = spec;
    K().procs[p->pid] = p;
    return p;
}

PROCESS AttachLocked(const std::string& name) {
    auto p = NewProcessLocked(ProcessSpec{name, 0, 0, 0});
    p->attached = true;
    p->started = true;
    tl.self = p;
    return p->pid;
}

// Frees the thread's queued and held signals along with its table entry, so buffers must be sent
// on or copied before detaching. Does nothing on a thread without a process.
void DetachCurrent() {
    std::lock_guard lk(K().mu);
    if (!tl.self) return;
    ReleaseSignalsLocked(*tl.self);
    K().procs.erase(tl.self->pid);
    tl.self.reset();
    tl.autoAttached = false;
}

// The calling thread's process; a thread that never attached becomes one.
Process& Self() {
    if (!tl.self) {
        std::lock_guard lk(K().mu);
        AttachLocked("thread");
        tl.autoAttached = true;
    }
    return *tl.self;
}

void ThrowIfKilled(const Process& p) {
    if (p.killed) throw ProcessKilled{};
}

// Thread routine of a created process: waits for Start, runs the body, then marks the end and
// frees what is left. No exception leaves it, since one escaping a std::thread would terminate the
// program.
void Run(std::shared_ptr<Process> p) {
    tl.self = p;
    bool run;
    {
        std::unique_lock lk(K().mu);
        // A process may be killed before it was started. The body is then skipped, but ended is
        // still set below, so Reap gets its answer.
        p->cv.wait(lk, [&] { return p->started || p->killed; });
        run = !p->killed;
    }
    try {
        if (run) p->body();
    } catch (ProcessKilled&) {
    } catch (std::exception& e) {
        port::dbgprintf("process %s ended by exception: %s\n", p->spec.name.c_str(), e.what());
    } catch (...) {
        port::dbgprintf("process %s ended by exception\n", p->spec.name.c_str());
    }
    {
        // Setting ended and freeing the signals under one lock means send can't queue anything to
        // this process in between; later sends see ended and drop their buffer.
        std::lock_guard lk(K().mu);
        p->ended = true;
        ReleaseSignalsLocked(*p);
        K().endedCv.notify_all();
    }
    tl.self.reset();
}

std::shared_ptr<Process> FindLocked(PROCESS pid) {
    auto it = K().procs.find(pid);
    return it == K().procs.end() ? nullptr : it->second;
}

// The process itself, or every process of the block.
std::vector<std::shared_ptr<Process>> MembersLocked(PROCESS pidOrBlock) {
    std::vector<std::shared_ptr<Process>> out;
    auto p = FindLocked(pidOrBlock);
    if (!p) return out;
    if (!p->isBlock) {
        out.push_back(p);
        return out;
    }
    // The block's own entry is left out, as it has no thread to wake or wait for.
    for (auto& [pid, q] : K().procs)
        if (!q->isBlock && q->spec.block == pidOrBlock) out.push_back(q);
    return out;
}

// Takes the oldest queued signal that sel accepts and leaves the others in order, so unselected
// signals wait for a later call. A kill is checked before the queue on each pass, and a stopped
// process takes nothing although its queue keeps filling.
Signal* ReceiveImpl(const SIGSELECT* sel, std::optional<std::chrono::steady_clock::time_point> deadline) {
    Process& self = Self();
    std::unique_lock lk(K().mu);
    bool timedOut = false;
    for (;;) {
        ThrowIfKilled(self);
        if (!self.stopped) {
            for (auto it = self.queue.begin(); it != self.queue.end(); ++it) {
                if (Selected(sel, SigNo(*it))) {
                    Signal* s = *it;
                    self.queue.erase(it);
                    s->owner = self.pid;
                    return s;
                }
            }
        }
        // Tested only after another look at the queue, so a signal that arrived just as the
        // deadline passed is still delivered.
        if (timedOut) return nullptr;
        if (deadline) {
            timedOut = self.cv.wait_until(lk, *deadline) == std::cv_status::timeout;
        } else {
            self.cv.wait(lk);
        }
    }
}

}  // namespace

PROCESS CreateBlock(const std::string& name) {
    std::lock_guard lk(K().mu);
    auto b = NewProcessLocked(ProcessSpec{name, 0, 0, 0});
    b->isBlock = true;
    return b->pid;
}

PROCESS CreateProcess(const ProcessSpec& spec, std::function<void()> body) {
    std::lock_guard lk(K().mu);
    auto p = NewProcessLocked(spec);
    p->body = std::move(body);
    // The new thread may run at once, but it needs the mutex held here, so it can't see a
    // half-filled Process; after that it waits for Start.
    p->thread = std::thread(Run, p);
    return p->pid;
}

// Also resumes a stopped process. Given a block, it starts each member.
void Start(PROCESS pid) {
    std::lock_guard lk(K().mu);
    for (auto& p : MembersLocked(pid)) {
        p->started = true;
        p->stopped = false;
        p->cv.notify_all();
    }
}

// An unknown pid has no members, so the wait ends at once with true. On timeout nothing has been
// removed, and the call can be repeated.
bool Reap(PROCESS pidOrBlock, std::chrono::milliseconds timeout) {
    std::vector<std::thread> threads;
    {
        std::unique_lock lk(K().mu);
        auto members = MembersLocked(pidOrBlock);
        auto allEnded = [&] {
            return std::all_of(members.begin(), members.end(),
                               [](const auto& p) { return p->ended || p->attached; });
        };
        if (!K().endedCv.wait_for(lk, timeout, allEnded)) return false;
        for (auto& p : members) {
            if (p->attached) continue;
            // The thread object is moved out because a Process destroyed while still holding a
            // joinable std::thread would terminate the program.
            threads.push_back(std::move(p->thread));
            K().procs.erase(p->pid);
        }
        auto self = FindLocked(pidOrBlock);
        if (self && self->isBlock) K().procs.erase(pidOrBlock);
    }
    // Joined after the lock is released, so that other processes can go on using the kernel
    // meanwhile.
    for (auto& t : threads)
        if (t.joinable()) t.join();
    return true;
}

PROCESS Attach(const std::string& name) {
    // An automatic attachment gives way to the named one, with a new pid. It has to happen before
    // the lock, since DetachCurrent takes the same mutex.
    if (tl.self && tl.autoAttached) DetachCurrent();
    std::lock_guard lk(K().mu);
    if (tl.self) throw std::logic_error("this thread is already a kernel process");
    return AttachLocked(name);
}

void Detach() { DetachCurrent(); }

Signal* ReceiveFor(const SIGSELECT* sel, std::chrono::milliseconds timeout) {
    // The deadline is fixed once, so wake-ups by unselected signals don't prolong the wait.
    return ReceiveImpl(sel, std::chrono::steady_clock::now() + timeout);
}

bool Describe(PROCESS pid, ProcessInfo* out) {
    std::lock_guard lk(K().mu);
    auto p = FindLocked(pid);
    if (!p || p->isBlock) return false;
    *out = ProcessInfo{p->spec.name, p->spec.priority, p->spec.stackBytes, p->spec.block ? p->spec.block : pid,
                       p->started, p->ended};
    return true;
}

PROCESS FindProcess(const std::string& name) {
    std::lock_guard lk(K().mu);
    for (auto& [pid, p] : K().procs)
        if (!p->isBlock && p->spec.name == name) return pid;
    return 0;
}

std::size_t LiveSignals() {
    std::lock_guard lk(K().mu);
    return K().live.size();
}

std::size_t LiveProcesses() {
    std::lock_guard lk(K().mu);
    return static_cast<std::size_t>(
        std::count_if(K().procs.begin(), K().procs.end(), [](const auto& e) { return !e.second->isBlock; }));
}

std::size_t QueuedSignals(PROCESS pid) {
    std::lock_guard lk(K().mu);
    auto p = FindLocked(pid);
    return p ? p->queue.size() : 0;
}

std::uint64_t DelayCalls() {
    std::lock_guard lk(K().mu);
    return K().delayCalls;
}

std::uint64_t DelayedMs() {
    std::lock_guard lk(K().mu);
    return K().delayedMs;
}

}  // namespace sim::ose

namespace port::kernel {

using sim::ose::K;

Signal* alloc(std::uint32_t size, SIGSELECT signo) {
    // Asked for before locking, because it may attach the calling thread and takes the mutex
    // itself. send does the same.
    PROCESS owner = current_process();
    auto* s = new Signal;
    // At least four bytes, so the signal number fits even when size is 0.
    s->bytes.assign(std::max<std::uint32_t>(size, 4), 0);
    store_be32(s->bytes.data(), signo);
    s->owner = owner;
    std::lock_guard lk(K().mu);
    K().live.insert(s);
    return s;
}

// Ownership passes to the kernel: the caller's pointer becomes null whether or not the signal can
// be delivered.
void send(Signal** sig, PROCESS to) {
    if (!sig || !*sig) return;
    PROCESS from = current_process();
    std::lock_guard lk(K().mu);
    Signal* s = *sig;
    *sig = nullptr;
    auto p = sim::ose::FindLocked(to);
    // An ended process stays in the table until Reap, so being found is not enough to receive.
    if (!p || p->isBlock || p->ended) {
        // Nobody to deliver to: the buffer is gone, as the sender gave it up.
        sim::ose::FreeLocked(s);
        return;
    }
    s->sender = from;
    s->owner = to;
    p->queue.push_back(s);
    p->cv.notify_all();
}

Signal* receive(const SIGSELECT* sel) { return sim::ose::ReceiveImpl(sel, std::nullopt); }

PROCESS sender(Signal** sig) { return sig && *sig ? (*sig)->sender : 0; }

void free_buf(Signal** sig) {
    if (!sig || !*sig) return;
    std::lock_guard lk(K().mu);
    sim::ose::FreeLocked(*sig);
    *sig = nullptr;
}

std::uint8_t* data(Signal* sig) { return sig->bytes.data(); }
std::uint32_t size(Signal* sig) { return static_cast<std::uint32_t>(sig->bytes.size()); }

PROCESS current_process() { return sim::ose::Self().pid; }

// A process without a block answers with its own pid, as a block does; an unknown pid gives 0.
PROCESS get_bid(PROCESS pid) {
    std::lock_guard lk(K().mu);
    auto p = sim::ose::FindLocked(pid);
    if (!p) return 0;
    return p->spec.block ? p->spec.block : pid;
}

void kill_proc(PROCESS pid) {
    // A thread that is no process cannot be among the killed.
    const sim::ose::Process* self = sim::ose::tl.self.get();
    bool me = false;
    {
        std::lock_guard lk(K().mu);
        auto target = sim::ose::FindLocked(pid);
        if (!target) return;
        if (target->isBlock) target->killed = true;
        for (auto& p : sim::ose::MembersLocked(pid)) {
            p->killed = true;
            p->cv.notify_all();
            me = me || p.get() == self;
        }
    }
    // Thrown after the loop and outside the lock, so when a process kills its own block the other
    // members are already marked and woken.
    if (me) throw sim::ose::ProcessKilled{};
}

void stop(PROCESS pid) {
    auto& self = sim::ose::Self();
    std::unique_lock lk(K().mu);
    auto target = sim::ose::FindLocked(pid);
    if (!target || target->isBlock) return;
    // Another process is not interrupted; it notices the flag at its next look into its queue. The
    // caller itself blocks right here.
    target->stopped = true;
    if (target.get() != &self) return;
    // Stopped until started again or killed.
    self.cv.wait(lk, [&] { return !self.stopped || self.killed; });
    sim::ose::ThrowIfKilled(self);
}

// Returns without sleeping and only adds to the counters, so delays cost tests no real time. It is
// also a point where a killed process unwinds.
void delay(std::uint32_t ms) {
    auto& self = sim::ose::Self();
    std::lock_guard lk(K().mu);
    sim::ose::ThrowIfKilled(self);
    ++K().delayCalls;
    K().delayedMs += ms;
}

}  // namespace port::kernel
