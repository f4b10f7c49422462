// A whole-device job on four sockets (erase, blank check, program of a full
// image, verify) on each controller. Per operation: wall time, bus words
// moved per second, bus cycles per programmed page against the least a page
// needs, nominal device time, and the time memcpy takes for the same bytes
// (the ratio to beat), and the peak resident memory of the process so far.
//   bench_job_bench [BLOCKS]   (default: every block of the device)
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sim/host/Job.h"

namespace {

using Clock = std::chrono::steady_clock;

// One command, five address cycles, the page's data, the confirm, and one
// status read (its command and its status word).
constexpr double kLeastCyclesPerPage(std::uint32_t pageWords) { return 1 + 5 + pageWords + 1 + 2; }

struct Snapshot {
    Clock::time_point at;
    sim::NandCounters dev[4];
};

struct OpFigures {
    sim::JobOp op;
    double seconds = 0;
    std::uint64_t words = 0;       // data words over the bus, all sockets
    std::uint64_t cycles = 0;      // busiest socket
    std::uint64_t pages = 0;       // pages programmed on the busiest socket
    double deviceUs = 0;           // busiest socket
    double peakMb = 0;             // peak resident memory of the process when it ended
};

double PeakResidentMb() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_maxrss) / 1024.0;
}

std::vector<std::uint8_t> FullImage(const sim::NandGeometry& g, std::uint32_t blocks) {
    std::vector<std::uint8_t> img(size_t(blocks) * g.BlockBytes());
    std::uint64_t s = 0x9E3779B97F4A7C15ull;
    for (size_t i = 0; i + 8 <= img.size(); i += 8) {
        s ^= s << 13, s ^= s >> 7, s ^= s << 17;
        std::memcpy(&img[i], &s, 8);
    }
    // Keep the bad block mark word of every page erased so no block looks bad.
    for (size_t page = 0; page < img.size() / g.PageBytes(); ++page) {
        std::uint8_t* spare = &img[page * g.PageBytes() + g.mainWords * 2];
        spare[0] = spare[1] = 0xFF;
    }
    return img;
}

double MemcpySeconds(std::uint64_t bytes) {
    if (bytes == 0) return 0;
    constexpr size_t kChunk = 64u << 20;
    std::vector<std::uint8_t> a(kChunk, 0x5A), b(kChunk);
    const auto t0 = Clock::now();
    for (std::uint64_t done = 0; done < bytes; done += kChunk)
        std::memcpy(b.data(), a.data(), size_t(std::min<std::uint64_t>(kChunk, bytes - done)));
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    std::printf("%s", b[12345] == 0x5A ? "" : "?");  // keep the copies
    return s;
}

bool RunOne(sim::Controller controller, std::uint32_t blocks) {
    const sim::NandGeometry geo{};
    sim::JobSpec spec;
    spec.controller = controller;
    spec.operations = {sim::JobOp::Erase, sim::JobOp::BlankCheck, sim::JobOp::Program, sim::JobOp::Verify};
    if (blocks < geo.blocks) spec.eraseBlocks = sim::ParseBlockSelection("0-" + std::to_string(blocks - 1), geo.blocks);
    spec.settings.push_back({"Bad block handling type", 1u});

    std::vector<OpFigures> figures;
    double total = 0;
    bool passed = false;
    {
        sim::Job job(spec, FullImage(geo, blocks));
        Snapshot start;
        auto snap = [&](Snapshot& s) {
            s.at = Clock::now();
            for (int i = 0; i < 4; ++i) s.dev[i] = job.GetBoard().Device(i).Counters();
        };
        auto progress = [&](sim::JobOp op, std::uint32_t done, std::uint32_t all) {
            if (done == 0) {
                snap(start);
                return;
            }
            if (done != all) return;
            Snapshot end;
            snap(end);
            OpFigures f{op};
            f.seconds = std::chrono::duration<double>(end.at - start.at).count();
            for (int i = 0; i < 4; ++i) {
                const auto &a = start.dev[i], &b = end.dev[i];
                f.words += (b.dataInCycles - a.dataInCycles) + (b.dataOutCycles - a.dataOutCycles);
                if (b.BusCycles() - a.BusCycles() > f.cycles) {
                    f.cycles = b.BusCycles() - a.BusCycles();
                    f.pages = b.pagesProgrammed - a.pagesProgrammed;
                }
                f.deviceUs = std::max(f.deviceUs, b.deviceTimeUs - a.deviceTimeUs);
            }
            f.peakMb = PeakResidentMb();
            figures.push_back(f);
        };
        const auto t0 = Clock::now();
        const sim::JobOutcome out = job.Run(progress);
        total = std::chrono::duration<double>(Clock::now() - t0).count();
        passed = out.AllPassed();
        if (out.hostError) std::printf("host error: %s\n", out.hostError->what());
    }

    const char* name = controller == sim::Controller::Standard ? "standard" : "accelerated";
    std::printf("\n%s controller, %u blocks x %u pages x %u bytes, four sockets: %.2f s, %s\n", name, blocks,
                geo.pagesPerBlock, geo.PageBytes(), total, passed ? "all sockets passed" : "NOT PASSED");
    std::printf("  least bus cycles of a programmed page: %.0f (command, 5 address cycles, %u data cycles, confirm,\n"
                "  status command and status word)\n",
                kLeastCyclesPerPage(geo.PageWords()), geo.PageWords());
    std::printf("  %-12s %9s %12s %14s %12s %12s %9s %9s\n", "operation", "wall s", "Mwords/s", "cycles/page",
                "device s", "memcpy s", "x memcpy", "peak MB");
    for (const OpFigures& f : figures) {
        const double mc = MemcpySeconds(f.words * 2);
        char perPage[32] = "-";
        if (f.pages)
            std::snprintf(perPage, sizeof perPage, "%.1f/%.0f", double(f.cycles) / double(f.pages),
                          kLeastCyclesPerPage(geo.PageWords()));
        std::printf("  %-12s %9.3f %12.1f %14s %12.2f %12.4f %9.1f %9.0f\n", sim::JobOpName(f.op), f.seconds,
                    f.seconds > 0 ? double(f.words) / f.seconds / 1e6 : 0.0, perPage, f.deviceUs / 1e6, mc,
                    mc > 0 ? f.seconds / mc : 0.0, f.peakMb);
    }
    return passed;
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint32_t blocks = argc > 1 ? std::uint32_t(std::strtoul(argv[1], nullptr, 0)) : sim::NandGeometry{}.blocks;
    if (blocks == 0 || blocks > sim::NandGeometry{}.blocks) {
        std::fprintf(stderr, "usage: bench_job_bench [BLOCKS 1-%u]\n", sim::NandGeometry{}.blocks);
        return 2;
    }
    bool ok = RunOne(sim::Controller::Standard, blocks);
    ok = RunOne(sim::Controller::Accelerated, blocks) && ok;
    std::printf("\npeak resident memory: %.0f MB\n", PeakResidentMb());
    return ok ? 0 : 1;
}
