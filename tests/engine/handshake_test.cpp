// The host handshake through the kernel stand-in: signal 3 in and out,
// signal 4 destroys and is acknowledged, 252 unloads the module.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "FlashAlg.h"
#include "LM_Phapi.h"
#include "sim/host/SimHost.h"
#include "sim/ose/Console.h"
#include "sim/ose/Kernel.h"
#include "sim/ose/ModuleLoader.h"

using namespace sim::ose;

namespace {

// Expected() puts these two lines first, so every list built with it assumes the algorithm was
// constructed once, in this order.
constexpr const char* kCtorLines[] = {"TWAlgorithm Constructed", "StdNand CtorInit"};
constexpr const char* kReceived = "LmAlgInit():  Received ptr to ProgAPI";
constexpr const char* kSent = "LmAlgInit():  Sent ptr to TWAlgorithm.";
constexpr const char* kUnknown = "LmAlgInit(): Received unknown signal";
constexpr const char* kDestruct = "TWAlg Destruct: manual delete from LM_Phapi buffer";
constexpr const char* kDtor = "StdNand dtor";

// The host port is a member, so it is already constructed when SetUp takes the signal and process
// counts; the module is loaded later, inside the test. Whatever is left over at TearDown therefore
// came from the test or its module.
class HandshakeTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim::console::Clear();
        signals = LiveSignals();
        processes = LiveProcesses();
    }
    void TearDown() override {
        // The module has to go before the counts are compared, since its processes would still be
        // alive. A test that already killed it skips this step.
        if (module.Loaded()) {
            EXPECT_TRUE(module.Kill());
        }
        EXPECT_EQ(LiveSignals(), signals) << "signals leaked";
        EXPECT_EQ(LiveProcesses(), processes) << "module processes left behind";
    }
    // Signal 4 is answered only after everything queued before it was handled.
    void Destroy() {
        host.Send(module.AlgProcess(), 4);
        auto ack = host.Receive(4);
        // ASSERT leaves only this helper. The calling test records the failure and carries on with
        // its next line.
        ASSERT_TRUE(ack);
        // Four bytes are the signal number alone; the answer to signal 3 is 12 because an 8-byte
        // pointer follows it.
        EXPECT_EQ(ack->bytes.size(), 4u);
        EXPECT_EQ(ack->from, module.AlgProcess());
    }
    std::vector<std::string> Expected(std::initializer_list<const char*> after) {
        std::vector<std::string> lines(std::begin(kCtorLines), std::end(kCtorLines));
        lines.insert(lines.end(), after.begin(), after.end());
        return lines;
    }

    std::size_t signals = 0, processes = 0;
    HostPort host;
    sim::SimHost api;
    LoadedModule module;
};

TEST_F(HandshakeTest, AlgorithmComesBackToTheSenderAndIsDestroyedOnce) {
    module = LoadModule();
    host.Send(module.AlgProcess(), 3, &api);
    auto answer = host.Receive(3);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->from, module.AlgProcess());
    EXPECT_EQ(answer->bytes.size(), 12u) << "signal number and a 64-bit pointer";
    auto* alg = static_cast<TWAlgorithm*>(answer->Pointer());
    ASSERT_NE(alg, nullptr);
    EXPECT_EQ(alg->AlgoTypeGet(), 5u);
    EXPECT_EQ(LM_Phapi::API(), &api) << "a flash algorithm registers the host interface";
    // The living algorithm holds one aligned buffer, so the count doubles as a check that it was
    // really destroyed: 1 here, 0 after signal 4.
    EXPECT_EQ(LM_Phapi::AlignedBufLive(), 1u);

    Destroy();
    EXPECT_EQ(LM_Phapi::AlignedBufLive(), 0u);
    Destroy();  // nothing left to destroy: still acknowledged

    // Both destruction lines appear once although Destroy() ran twice, so the second signal 4
    // found no algorithm to delete.
    EXPECT_EQ(sim::console::Lines(), Expected({kReceived, kSent, kDestruct, kDtor}));
}

TEST_F(HandshakeTest, SignalsQueuedBeforeTheHandshakeAreHandledAfterIt) {
    // The process is held back so that all three signals are waiting before it runs. Signal 3 is
    // sent last but must be taken first; 7 and 4 then follow in their sending order, which gives
    // the unknown line before the destruct line.
    module = LoadModule({.start = false});
    host.Send(module.AlgProcess(), 7);
    host.Send(module.AlgProcess(), 4);
    host.Send(module.AlgProcess(), 3, &api);
    module.Start();

    ASSERT_NE(host.ReceiveAlgorithm(), nullptr);
    auto ack = host.Receive(4);
    ASSERT_TRUE(ack) << "the queued signal 4 destroys at once";
    EXPECT_EQ(LM_Phapi::AlignedBufLive(), 0u);
    EXPECT_EQ(sim::console::Lines(), Expected({kReceived, kSent, kUnknown, kDestruct, kDtor}));
}

TEST_F(HandshakeTest, SignalThreeAfterTheHandshakeIsUnknownAndUnanswered) {
    module = LoadModule();
    host.Send(module.AlgProcess(), 3, &api);
    ASSERT_NE(host.ReceiveAlgorithm(), nullptr);
    host.Send(module.AlgProcess(), 3, &api);
    // This also works as a barrier: once signal 4 is answered, the second signal 3 has been dealt
    // with, so the queue count below is final.
    Destroy();
    EXPECT_EQ(QueuedSignals(host.Pid()), 0u) << "only the signal 4 answer came back";
    EXPECT_EQ(sim::console::Lines(), Expected({kReceived, kSent, kUnknown, kDestruct, kDtor}));
}

TEST_F(HandshakeTest, AnswerGoesToWhicheverProcessSentSignalThree) {
    module = LoadModule();
    std::atomic<TWAlgorithm*> got{nullptr};
    std::thread other([&] {
        HostPort port("other host");
        port.Send(module.AlgProcess(), 3, &api);
        got = port.ReceiveAlgorithm();
    });
    // The join makes the stored pointer ready to read and ensures the other port has finished
    // before the module is told to destroy the algorithm.
    other.join();
    EXPECT_NE(got.load(), nullptr);
    EXPECT_EQ(QueuedSignals(host.Pid()), 0u);
    Destroy();
}

TEST_F(HandshakeTest, FailedCreationLeavesSignalThreeUnansweredButAcknowledgesFour) {
    module = LoadModule({.start = false});  // the load resets the arena: fill it after
    while (LM_Phapi::AlignedBufLive() < LM_Phapi::kArenaBoundaries - 1) LM_Phapi::AlignedBufGet(4);
    // Only now may the algorithm be created: the loop above has left the arena full enough for its
    // buffer request to fail.
    module.Start();
    host.Send(module.AlgProcess(), 3, &api);
    Destroy();
    EXPECT_EQ(QueuedSignals(host.Pid()), 0u);
    // The list is written out because Expected() would demand the constructor lines, and none are
    // printed when creation fails.
    EXPECT_EQ(sim::console::Lines(),
              (std::vector<std::string>{"Error at LM_Phapi line 214: too many elements allocated",
                                        "LmAlgInit():  Unable to create algorithm.", kUnknown}));
}

TEST_F(HandshakeTest, KillSignalUnloadsTheModule) {
    module = LoadModule();
    // The id is taken while the module is loaded, so that it can be looked up again after the
    // unload.
    PROCESS alg = module.AlgProcess();
    host.Send(module.MainProcess(), 5);  // not a kill: freed
    EXPECT_TRUE(module.Kill());
    EXPECT_EQ(FindProcess("lm_alg_main"), 0u);
    ProcessInfo info{};
    EXPECT_FALSE(Describe(alg, &info));
}

}  // namespace
