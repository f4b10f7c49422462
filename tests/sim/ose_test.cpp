// The kernel stand-in: selection lists, sender, kill and stop.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "byte_order.h"
#include "sim/ose/Kernel.h"
#include "sim/ose/ModuleLoader.h"

namespace k = port::kernel;
using namespace sim::ose;

namespace {

// The buffer is handed over with the send, and nothing here frees it. It belongs to the receiver
// afterwards, or to the kernel if it cannot be delivered.
void SendSignal(PROCESS to, std::uint32_t signo) {
    k::Signal* s = k::alloc(4, signo);
    k::send(&s, to);
}

// The signal number is the first four bytes of the buffer, in big-endian order.
std::uint32_t SigNo(k::Signal* s) { return load_be32(k::data(s)); }

// Receives one signal and frees it, answering its number.
std::uint32_t Take(const k::SIGSELECT* sel) {
    // A timeout answers 0, so tests must not use 0 as a real signal number with Take.
    k::Signal* s = ReceiveFor(sel, kDefaultWait);
    if (!s) return 0;
    std::uint32_t n = SigNo(s);
    k::free_buf(&s);
    return n;
}

// Answers every signal n with n + 100 to its sender.
void Echo() {
    // The first element of a selection list is the count of numbers that follow; a count of zero
    // accepts any signal.
    static const k::SIGSELECT any[] = {0};
    for (;;) {
        k::Signal* s = k::receive(any);
        k::Signal* answer = k::alloc(4, SigNo(s) + 100);
        // The sender and the number are both read from the received buffer, so it may only be
        // freed after the answer has gone out.
        k::send(&answer, k::sender(&s));
        k::free_buf(&s);
    }
}

// Checks every test for leaks by comparing the live signals and processes before and after. The
// host member is built before SetUp and destroyed after TearDown, so it is in both counts. A test
// must therefore free what it receives and reap what it creates before it returns.
class OseTest : public ::testing::Test {
protected:
    void SetUp() override {
        signals = LiveSignals();
        processes = LiveProcesses();
    }
    void TearDown() override {
        EXPECT_EQ(LiveSignals(), signals);
        EXPECT_EQ(LiveProcesses(), processes);
    }
    std::size_t signals = 0, processes = 0;
    HostPort host;  // the test thread as a kernel process
};

TEST_F(OseTest, SelectionTakesFirstQueuedMatchAndLeavesOthers) {
    for (std::uint32_t n : {5u, 7u, 3u, 9u}) SendSignal(host.Pid(), n);

    static const k::SIGSELECT only3[] = {1, 3};
    static const k::SIGSELECT nineOrSeven[] = {2, 9, 7};
    static const k::SIGSELECT any[] = {0};
    EXPECT_EQ(Take(only3), 3u);
    // The queue is now 5, 7, 9. The list names 9 first, but 7 is older and wins.
    EXPECT_EQ(Take(nineOrSeven), 7u) << "queue order, not list order";
    EXPECT_EQ(QueuedSignals(host.Pid()), 2u);
    EXPECT_EQ(Take(any), 5u) << "any takes the oldest";
    EXPECT_EQ(Take(any), 9u);
    // With a zero wait an empty queue answers null at once.
    EXPECT_EQ(ReceiveFor(any, std::chrono::milliseconds(0)), nullptr);
}

TEST_F(OseTest, AnswerGoesToEachSender) {
    PROCESS block = CreateBlock("echo");
    PROCESS echo = CreateProcess({"echo", 10, 1024, block}, Echo);
    Start(echo);

    std::atomic<std::uint32_t> otherGot{0};
    std::thread other([&] {
        // The second thread needs a port of its own, so that the echo process sees a different
        // sender and the answer 102 cannot land in the queue of the test thread.
        HostPort port("other");
        port.Send(echo, 2);
        auto m = port.Receive();
        otherGot = m ? m->signo : 0;
    });
    host.Send(echo, 1);
    auto m = host.Receive();
    // The join comes before the assertions: a failed ASSERT returns from the test, and destroying
    // a thread that is still joinable would terminate the program.
    other.join();

    ASSERT_TRUE(m);
    EXPECT_EQ(m->signo, 101u);
    EXPECT_EQ(m->from, echo);
    EXPECT_EQ(otherGot.load(), 102u);
    // Echo loops forever, so killing its block is the only way it ends here. Reap waits for that
    // end before TearDown counts the processes.
    k::kill_proc(block);
    EXPECT_TRUE(Reap(block, kDefaultWait));
}

TEST_F(OseTest, KillingABlockEndsEveryMemberAndFreesItsSignals) {
    PROCESS block = CreateBlock("pair");
    PROCESS a = CreateProcess({"a", 1, 0, block}, [] {
        static const k::SIGSELECT none[] = {1, 99};
        k::receive(none);
    });
    PROCESS b = CreateProcess({"b", 1, 0, block}, [] { k::stop(k::current_process()); });
    Start(block);
    SendSignal(a, 5);  // stays queued: a waits for 99 only
    // This signal goes to b, which stops itself and takes nothing from its queue. Both queued
    // signals must be freed with the block, which TearDown checks.
    k::Signal* held = k::alloc(4, 6);
    k::send(&held, b);
    EXPECT_EQ(k::get_bid(a), block);
    EXPECT_EQ(k::get_bid(b), block);

    k::kill_proc(block);
    EXPECT_TRUE(Reap(block, kDefaultWait));
    EXPECT_EQ(FindProcess("a"), 0u);
    EXPECT_EQ(FindProcess("b"), 0u);
}

TEST_F(OseTest, AProcessKillingItsOwnBlockEndsItself) {
    PROCESS block = CreateBlock("self");
    PROCESS killer = CreateProcess({"killer", 1, 0, block}, [] {
        static const k::SIGSELECT any[] = {0};
        k::Signal* s = k::receive(any);
        k::free_buf(&s);
        // The calling process belongs to the block it kills, so the call must not come back; the
        // line after it reports a failure if it does.
        k::kill_proc(k::get_bid(k::current_process()));
        ADD_FAILURE() << "kill_proc of its own block returned";
    });
    // A stopped member that was not the caller has to end with the block too, or Reap would time
    // out.
    CreateProcess({"peer", 1, 0, block}, [] { k::stop(k::current_process()); });
    Start(block);
    SendSignal(killer, 252);
    EXPECT_TRUE(Reap(block, kDefaultWait));
}

TEST_F(OseTest, SendToAnUnknownProcessDropsTheBuffer) {
    // The check is in TearDown: an undelivered buffer that was not freed would raise the live
    // signal count.
    SendSignal(0x7FFFFFFF, 1);
}

TEST_F(OseTest, DelayIsCountedNotSlept) {
    // The counters may already hold delays from elsewhere, so only the differences are compared.
    auto calls = DelayCalls();
    auto ms = DelayedMs();
    k::delay(10);
    k::delay(250);
    EXPECT_EQ(DelayCalls() - calls, 2u);
    EXPECT_EQ(DelayedMs() - ms, 260u);
}

TEST_F(OseTest, LoadedModuleHasItsTwoProcessesAndKillJoinsThem) {
    // Loading without starting lets the process descriptions be read before either process runs.
    LoadedModule m = LoadModule({.start = false});
    ProcessInfo mainInfo{}, algInfo{};
    ASSERT_TRUE(Describe(m.MainProcess(), &mainInfo));
    ASSERT_TRUE(Describe(m.AlgProcess(), &algInfo));
    EXPECT_EQ(mainInfo.name, "7305962K");
    EXPECT_EQ(mainInfo.priority, 20u);
    EXPECT_EQ(mainInfo.stackBytes, 0x1000u);
    EXPECT_EQ(algInfo.name, "lm_alg_main");
    EXPECT_EQ(algInfo.priority, 13u);
    EXPECT_EQ(algInfo.stackBytes, 4000u);
    EXPECT_EQ(mainInfo.block, m.Block());
    EXPECT_EQ(algInfo.block, m.Block());
    EXPECT_FALSE(algInfo.started);

    m.Start();
    // TearDown finds a leaked signal if the main process does not free this one.
    host.Send(m.MainProcess(), 9);  // the main process frees anything but 252
    EXPECT_TRUE(m.Kill());
    EXPECT_FALSE(m.Loaded());
    EXPECT_EQ(FindProcess("lm_alg_main"), 0u);
}

}  // namespace
