// Throughput of the simulated bus: gang data cycles and compares on the
// standard path (one port call per word, four sockets), page-engine pages,
// and memcpy of the same bytes as the yardstick. Counters: "words" are bus
// words per socket, bytes_per_second counts the bytes of all four sockets.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "byte_order.h"
#include "port.h"
#include "sim/board/AddressMap.h"
#include "sim/board/Board.h"

namespace {

namespace addr = sim::addr;
// A page is 2112 16-bit words, so 4224 bytes; the byte rates multiply that by four because one
// gang write serves all four sockets.
constexpr std::uint32_t kWords = 2112, kPageBytes = 2 * kWords, kSockets = 4;
constexpr std::uint32_t kCle = 0x20000000, kAle = 0x10000000;
// 2048 blocks of 64 pages give 131072 rows. The program loops wrap from there to row 0, which
// starts a block and so is erased again before it is rewritten.
constexpr std::uint32_t kRows = 2048 * 64;

struct Rig {
    // The port calls take no board argument, so the board has to be current before the first of
    // them. The defaults serve the gang path; the engine benchmarks pass another version and
    // revision.
    explicit Rig(std::uint16_t version = 8, std::uint8_t revision = 0) : board(Config(version, revision)) {
        board.MakeCurrent();
        // No loop here polls for ready after a confirm command, so simulated busy reads are set to
        // zero before power goes on.
        for (int k = 0; k < 4; ++k) board.Device(k).Faults().busyStatusReads = 0;
        board.SetPowered(true);
        page.resize(kPageBytes);
        for (std::uint32_t i = 0; i < kPageBytes; ++i) page[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    static sim::BoardConfig Config(std::uint16_t version, std::uint8_t revision) {
        sim::BoardConfig c;
        c.fpgaVersion = version;
        c.fpgaRevision = revision;
        return c;
    }
    // The control bit marks the byte on the data port as a command or an address. It must be
    // cleared again at the end, because the plain kGangData writes that follow are page data.
    void Latch(std::uint32_t bit, std::uint8_t v) {
        port::Write32(addr::kNandCtrl, bit);
        port::Write16(addr::kGangData, v);
        port::Write32(addr::kNandCtrl, 0);
    }
    // Sends two zero column cycles, then the row low byte first: row 0x1FFFF goes out as 0xFF,
    // 0xFF, 0x01. An erase addresses a whole block and leaves the column cycles out.
    void Address(std::uint32_t row, bool column = true) {
        if (column) {
            Latch(kAle, 0);
            Latch(kAle, 0);
        }
        for (int b = 0; b < 3; ++b) Latch(kAle, static_cast<std::uint8_t>(row >> (8 * b)));
    }
    // Erases a block when the row starts one, so storage stays bounded.
    void EraseIfFirstPage(std::uint32_t row) {
        // This runs inside the timed loops, so each measured page carries 1/64 of a block erase.
        if (row % 64) return;
        Latch(kCle, 0x60);
        Address(row, false);
        Latch(kCle, 0xD0);
    }
    sim::Board board;
    std::vector<std::uint8_t> page;
};

void BM_GangProgramWords(benchmark::State& state) {
    Rig rig;
    std::uint32_t row = 0;
    for (auto _ : state) {
        rig.EraseIfFirstPage(row);
        rig.Latch(kCle, 0x80);
        rig.Address(row);
        // Words are taken high byte first: the pattern starts with bytes 3 and 10, so the first
        // word is 0x030A.
        for (std::uint32_t w = 0; w < kWords; ++w) port::Write16(addr::kGangData, load_be16(&rig.page[2 * w]));
        rig.Latch(kCle, 0x10);
        row = (row + 1) % kRows;
    }
    state.counters["words"] = benchmark::Counter(double(state.iterations()) * kWords, benchmark::Counter::kIsRate);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kPageBytes * kSockets);
}
BENCHMARK(BM_GangProgramWords);

void BM_GangCompareWords(benchmark::State& state) {
    Rig rig;
    // The pattern is put straight into each device before timing starts, so the loop measures only
    // the read command and the compares.
    for (int k = 0; k < 4; ++k) rig.board.Device(k).WritePageRaw(0, 0, rig.page.data());
    std::uint16_t any = 0;
    for (auto _ : state) {
        rig.Latch(kCle, 0x00);
        rig.Address(0);
        rig.Latch(kCle, 0x30);
        rig.Latch(kCle, 0x00);
        for (std::uint32_t w = 0; w < kWords; ++w) {
            // The expected word has to be in the compare register before the read. A nonzero
            // result counts as a difference, and collecting the results in one variable leaves a
            // single test after the loop.
            port::Write16(addr::kCompareReg, load_be16(&rig.page[2 * w]));
            any |= port::Read16(addr::kGangData);
        }
    }
    if (any) state.SkipWithError("compare found a difference");
    state.counters["words"] = benchmark::Counter(double(state.iterations()) * kWords, benchmark::Counter::kIsRate);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kPageBytes * kSockets);
}
BENCHMARK(BM_GangCompareWords);

void LoadBuffer(const std::vector<std::uint8_t>& page) {
    // One 32-bit write carries four page bytes, first byte highest, so the pattern begins with
    // 0x030A1118. The page size is a multiple of 4, which keeps the last load inside the vector.
    for (std::uint32_t i = 0; i < kPageBytes; i += 4) port::Write32(addr::kSmDataBuf1 + i, load_be32(&page[i]));
}

// Registers 0 and 1 get column zero, 2 to 4 the row bytes, low first. The multiplication copies a
// byte into all four lanes: row 0x12345 gives 0x45454545, 0x23232323 and 0x01010101. The control
// register comes last, because the command must find address and count already set.
void StartEngine(std::uint32_t row, std::uint32_t cmd) {
    for (int c = 0; c < 5; ++c) {
        const std::uint32_t byte = c < 2 ? 0 : (row >> (8 * (c - 2)) & 0xFF);
        port::Write32(addr::kSmAddrBlock + 4 * c, byte * 0x01010101u);
    }
    port::Write32(addr::kSmCount, 5 | 0x10 | 0x400);
    port::Write32(addr::kSmStartAddr, kWords);
    port::Write32(addr::kSmCtrl, cmd);
}

void BM_EngineProgramPages(benchmark::State& state) {
    Rig rig(0xF110, 6);
    std::uint32_t row = 0;
    for (auto _ : state) {
        rig.EraseIfFirstPage(row);
        // The buffer is refilled for every page, so its 1056 writes are part of the measured time;
        // the engine compare loads it once, before timing.
        LoadBuffer(rig.page);
        StartEngine(row, 0x100);
        if (port::Read32(addr::kSmCtrl) & 0xFF) state.SkipWithError("engine reported a failure");
        row = (row + 1) % kRows;
    }
    state.counters["pages"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kPageBytes * kSockets);
}
BENCHMARK(BM_EngineProgramPages);

void BM_EngineComparePages(benchmark::State& state) {
    Rig rig(0xF110, 6);
    for (int k = 0; k < 4; ++k) rig.board.Device(k).WritePageRaw(0, 0, rig.page.data());
    LoadBuffer(rig.page);
    for (auto _ : state) {
        StartEngine(0, 0x200);
        if (port::Read32(addr::kSmCompQ)) state.SkipWithError("compare found a difference");
    }
    state.counters["pages"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kPageBytes * kSockets);
}
BENCHMARK(BM_EngineComparePages);

// The yardstick: copying the same bytes (one page to each of four sockets).
void BM_MemcpyPages(benchmark::State& state) {
    std::vector<std::uint8_t> src(kPageBytes, 0x5A), dst(kPageBytes * kSockets);
    for (auto _ : state) {
        for (std::uint32_t k = 0; k < kSockets; ++k) std::memcpy(&dst[k * kPageBytes], src.data(), kPageBytes);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.counters["pages"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kPageBytes * kSockets);
}
BENCHMARK(BM_MemcpyPages);

// Page-engine buffer accesses, as the buffer self-test makes them.
void BM_EngineBufferWords(benchmark::State& state) {
    Rig rig(0xF110, 6);
    std::uint32_t sum = 0;
    for (auto _ : state) {
        // A word here is one 32-bit buffer access: 2048 writes and 2048 reads make the 4096
        // counted below. The sum keeps the reads from being optimized away, and its wraparound
        // does no harm.
        for (std::uint32_t i = 0; i < 2048; ++i) port::Write32(addr::kSmDataBuf1 + 4 * i, i);
        for (std::uint32_t i = 0; i < 2048; ++i) sum += port::Read32(addr::kSmDataBuf1 + 4 * i);
    }
    benchmark::DoNotOptimize(sum);
    state.counters["words"] = benchmark::Counter(double(state.iterations()) * 4096, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EngineBufferWords);

}  // namespace

BENCHMARK_MAIN();
