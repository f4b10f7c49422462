// Whole-device jobs as nandjob runs them (job file, image file, four sockets,
// Skip Bad Blocks, two bad blocks on socket 2, erase, blank check, program,
// verify, the dumps and report written and swapped in), phase by phase, on
// each controller and on 1/8, 1/4, 1/2 and all of the device. Each figure is
// the median of several runs. Beside the whole job: the time memcpy takes
// for the bytes the job moves (image read, bus words, dumps) in the same run,
// and the bus cycles per programmed page against the least a page needs.
//   bench_job_bench [BLOCKS] [RUNS]   (default: the whole device and its
//   fractions, 3 runs; BLOCKS runs that size alone)
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sim/host/ImageBytes.h"
#include "sim/host/Job.h"
#include "sim/host/Report.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// One command, five address cycles, the page's data, the confirm, and one
// status read (its command and its status word).
constexpr double kLeastCyclesPerPage(std::uint32_t pageWords) { return 1 + 5 + pageWords + 1 + 2; }

// The position of a name is its index in RunFigures::phase. PhaseOf and RunJob use these indexes
// as plain numbers, and "whole job" must stay last because it is addressed as kPhaseCount - 1.
const char* const kPhases[] = {"image load", "erase", "blank check", "program", "verify", "dump writing", "teardown",
                               "whole job"};
constexpr std::size_t kPhaseCount = std::size(kPhases);

struct RunFigures {
    // Seconds per phase. The parts need not add up to the whole job, which also covers building
    // the job and the time between operations.
    double phase[kPhaseCount] = {};
    double copy = 0;          // memcpy of the bytes the job moved
    double cyclesPerPage = 0;  // busiest socket, program
    bool passed = false;
};

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

double PeakResidentMb() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    // Linux reports ru_maxrss in kilobytes, hence the division by 1024.
    return double(ru.ru_maxrss) / 1024.0;
}

// The generator starts from a fixed seed and runs on from block to block, so contents repeat
// between runs and a smaller image equals the start of a larger one.
void WriteImage(const fs::path& file, const sim::NandGeometry& g, std::uint32_t blocks) {
    std::vector<std::uint8_t> block(g.BlockBytes());
    std::uint64_t s = 0x9E3779B97F4A7C15ull;
    std::ofstream os(file, std::ios::binary | std::ios::trunc);
    for (std::uint32_t b = 0; b < blocks; ++b) {
        for (std::size_t i = 0; i + 8 <= block.size(); i += 8) {
            // A xorshift step: from a nonzero seed the state never becomes zero, so the data does
            // not die out into zeros.
            s ^= s << 13, s ^= s >> 7, s ^= s << 17;
            std::memcpy(&block[i], &s, 8);
        }
        // Keep the bad block mark word of every page erased so no block looks bad.
        for (std::uint32_t p = 0; p < g.pagesPerBlock; ++p) {
            std::uint8_t* spare = &block[std::size_t(p) * g.PageBytes() + g.mainWords * 2];
            spare[0] = spare[1] = 0xFF;
        }
        os.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size()));
    }
}

fs::path WriteJobFile(const fs::path& dir, sim::Controller c, std::uint32_t blocks, std::uint32_t deviceBlocks) {
    const char* name = c == sim::Controller::Standard ? "standard" : "accelerated";
    const fs::path file = dir / (std::string(name) + "-" + std::to_string(blocks) + ".toml");
    std::ofstream os(file);
    // This name has to match the one main gives to WriteImage, which puts the image in the same
    // folder.
    os << "image = \"image-" << blocks << ".bin\"\n"
       << "operations = [\"erase\", \"blank_check\", \"program\", \"verify\"]\n"
       << "sockets = [1, 2, 3, 4]\ncontroller = \"" << name << "\"\n";
    // A partial run erases only the blocks its image covers: 256 blocks give "0-255". main rejects
    // a count of zero, so the subtraction cannot wrap.
    if (blocks < deviceBlocks) os << "erase_blocks = \"0-" << blocks - 1 << "\"\n";
    // For 256 blocks the bad blocks are 5 and 128. The minimum keeps the first one inside the
    // range on very small runs.
    os << "\n[settings]\n\"Bad block handling type\" = 1\n\n[socket.2]\nbad_blocks = [" << std::min(5u, blocks - 1)
       << ", " << blocks / 2 << "]\n";
    return file;
}

// Both buffers are filled before the clock starts, so first-touch page faults are not counted. The
// bytes go through in 64 MiB chunks with a shorter last one: 150 MiB is copied as 64, 64 and 22.
double MemcpySeconds(std::uint64_t bytes) {
    if (bytes == 0) return 0;
    constexpr std::size_t kChunk = 64u << 20;
    std::vector<std::uint8_t> a(kChunk, 0x5A), b(kChunk);
    const auto t0 = Clock::now();
    for (std::uint64_t done = 0; done < bytes; done += kChunk)
        std::memcpy(b.data(), a.data(), std::size_t(std::min<std::uint64_t>(kChunk, bytes - done)));
    const double s = Seconds(t0, Clock::now());
    std::printf("%s", b[12345] == 0x5A ? "" : "?");  // keep the copies
    return s;
}

std::size_t PhaseOf(sim::JobOp op) {
    switch (op) {
    case sim::JobOp::Erase: return 1;
    case sim::JobOp::BlankCheck: return 2;
    case sim::JobOp::Program: return 3;
    case sim::JobOp::Verify: return 4;
    // An operation without its own row lands in the whole-job slot, which RunJob overwrites at the
    // end with the full time.
    default: return kPhaseCount - 1;
    }
}

// Times one complete job, from reading the job file to destroying the job. The memcpy yardstick
// runs after the last clock reading, so it does not add to the job's time.
RunFigures RunJob(const fs::path& jobFile, const fs::path& outDir) {
    RunFigures f;
    const sim::NandGeometry geo{};
    const auto t0 = Clock::now();
    sim::JobSpec spec = sim::LoadJobFile(jobFile);
    sim::OutputFolder folder(outDir);
    sim::ImageBytes image = sim::ImageBytes::MapFile(spec.image);
    // The size is taken now because the image is moved into the job below.
    const std::uint64_t imageBytes = image.size();
    const auto loaded = Clock::now();
    f.phase[0] = Seconds(t0, loaded);

    // Held in an optional so that the destructor can be run, and timed, by reset() below.
    std::optional<sim::Job> job(std::in_place, std::move(spec), std::move(image));
    std::uint64_t words = 0, dumpBytes = 0;
    Clock::time_point opStart;
    sim::NandCounters before[4];
    // A call with done == 0 opens an operation and takes the counter snapshot; the call with done
    // == all closes it. Calls in between are ignored.
    auto progress = [&](sim::JobOp op, std::uint32_t done, std::uint32_t all) {
        if (done == 0) {
            opStart = Clock::now();
            for (int i = 0; i < 4; ++i) before[i] = job->GetBoard().Device(i).Counters();
            return;
        }
        if (done != all) return;
        f.phase[PhaseOf(op)] += Seconds(opStart, Clock::now());
        std::uint64_t cycles = 0, pages = 0;
        for (int i = 0; i < 4; ++i) {
            const sim::NandCounters &a = before[i], &b = job->GetBoard().Device(i).Counters();
            // Data words of both directions, summed over all operations and sockets; they become
            // bytes for the memcpy comparison.
            words += (b.dataInCycles - a.dataInCycles) + (b.dataOutCycles - a.dataOutCycles);
            // Cycles and pages are taken from the same socket, the one with the most cycles, so
            // that their quotient describes one real device.
            if (b.BusCycles() - a.BusCycles() > cycles) {
                cycles = b.BusCycles() - a.BusCycles();
                pages = b.pagesProgrammed - a.pagesProgrammed;
            }
        }
        // With no page programmed the figure stays 0 instead of dividing by zero.
        if (op == sim::JobOp::Program && pages) f.cyclesPerPage = double(cycles) / double(pages);
    };
    const sim::JobOutcome out = job->Run(progress);
    f.passed = out.AllPassed();
    const auto ran = Clock::now();
    sim::WriteJobOutputs(*job, out, folder);
    folder.Commit();
    // Sizes are read only after Commit, once the dumps are in the output folder. file_size throws
    // if one is absent.
    for (int s : job->Spec().sockets) dumpBytes += fs::file_size(outDir / ("socket-" + std::to_string(s) + ".bin"));
    const auto written = Clock::now();
    f.phase[5] = Seconds(ran, written);
    job.reset();
    const auto done = Clock::now();
    f.phase[6] = Seconds(written, done);
    f.phase[kPhaseCount - 1] = Seconds(t0, done);
    (void)geo;
    // Each bus word counts as two bytes.
    f.copy = MemcpySeconds(imageBytes + words * 2 + dumpBytes);
    return f;
}

// Takes a copy because it sorts. An even count averages the middle two: 1, 2, 3, 10 gives 2.5; an
// empty list gives 0.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct SizeResult {
    std::uint32_t blocks;
    RunFigures median;
};

SizeResult Measure(const fs::path& dir, sim::Controller c, std::uint32_t blocks, int runs, bool& ok) {
    const fs::path job = WriteJobFile(dir, c, blocks, sim::NandGeometry{}.blocks);
    std::vector<RunFigures> all;
    for (int r = 0; r < runs; ++r) {
        // The job runs whatever ok holds, so one failed run does not cut the measurements short,
        // and a later pass cannot set ok back to true.
        all.push_back(RunJob(job, dir / "out"));
        ok = ok && all.back().passed;
    }
    SizeResult res{blocks, {}};
    // The median is taken per figure, so the values in one column may come from different runs.
    auto med = [&](auto get) {
        std::vector<double> v;
        for (const RunFigures& f : all) v.push_back(get(f));
        return Median(v);
    };
    for (std::size_t p = 0; p < kPhaseCount; ++p) res.median.phase[p] = med([p](const RunFigures& f) { return f.phase[p]; });
    res.median.copy = med([](const RunFigures& f) { return f.copy; });
    // This counts simulated cycles, not time, so the first run stands for all. main guarantees at
    // least one run.
    res.median.cyclesPerPage = all.front().cyclesPerPage;
    return res;
}

}  // namespace

int main(int argc, char** argv) {
    const sim::NandGeometry geo{};
    // Base 0 also accepts hexadecimal, so 0x100 means 256. Text that is not a number gives 0,
    // which the check below rejects.
    const std::uint32_t only = argc > 1 ? std::uint32_t(std::strtoul(argv[1], nullptr, 0)) : 0;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    if ((argc > 1 && (only == 0 || only > geo.blocks)) || runs < 1) {
        std::fprintf(stderr, "usage: bench_job_bench [BLOCKS 1-%u] [RUNS]\n", geo.blocks);
        return 2;
    }
    std::vector<std::uint32_t> sizes;
    if (only)
        sizes = {only};
    else
        sizes = {geo.blocks / 8, geo.blocks / 4, geo.blocks / 2, geo.blocks};

    // The process id keeps simultaneous runs in separate folders. The images are written once and
    // serve both controllers.
    const fs::path dir = fs::temp_directory_path() / ("job_bench." + std::to_string(::getpid()));
    fs::create_directories(dir);
    for (std::uint32_t b : sizes) WriteImage(dir / ("image-" + std::to_string(b) + ".bin"), geo, b);

    bool ok = true;
    for (sim::Controller c : {sim::Controller::Accelerated, sim::Controller::Standard}) {
        std::vector<SizeResult> results;
        for (std::uint32_t b : sizes) results.push_back(Measure(dir, c, b, runs, ok));
        std::printf("\n%s controller, four sockets, %u pages x %u bytes a block, median of %d runs (s)\n",
                    c == sim::Controller::Standard ? "standard" : "accelerated", geo.pagesPerBlock, geo.PageBytes(),
                    runs);
        std::printf("  %-14s", "blocks");
        for (const SizeResult& r : results) std::printf(" %9u", r.blocks);
        std::printf("\n");
        for (std::size_t p = 0; p < kPhaseCount; ++p) {
            std::printf("  %-14s", kPhases[p]);
            for (const SizeResult& r : results) std::printf(" %9.3f", r.median.phase[p]);
            std::printf("\n");
        }
        std::printf("  %-14s", "memcpy");
        for (const SizeResult& r : results) std::printf(" %9.3f", r.median.copy);
        std::printf("\n  %-14s", "x memcpy");
        for (const SizeResult& r : results)
            std::printf(" %9.1f", r.median.copy > 0 ? r.median.phase[kPhaseCount - 1] / r.median.copy : 0.0);
        // The smallest size is the base and reads 1.00; with the default sizes, time growing
        // linearly with blocks would read 2.00, 4.00 and 8.00. This relies on sizes being in
        // ascending order.
        std::printf("\n  %-14s", "x smallest");
        for (const SizeResult& r : results)
            std::printf(" %9.2f", r.median.phase[kPhaseCount - 1] / results.front().median.phase[kPhaseCount - 1]);
        std::printf("\n  %-14s", "cycles/page");
        for (const SizeResult& r : results) std::printf(" %9.1f", r.median.cyclesPerPage);
        std::printf("   (least %.0f)\n", kLeastCyclesPerPage(geo.PageWords()));
    }
    // The peak is that of the whole process, over both controllers and all sizes.
    std::printf("\npeak resident memory: %.0f MB%s\n", PeakResidentMb(), ok ? "" : "; a job did NOT PASS");
    fs::remove_all(dir);
    return ok ? 0 : 1;
}
