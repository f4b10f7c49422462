// nandjob: runs one job on the simulated four-socket programmer.
//   nandjob run JOB.toml [--out DIR] [--quiet]
//   nandjob schemes
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <unistd.h>

#include <CLI/CLI.hpp>

#include "sim/host/Job.h"
#include "sim/host/JobFile.h"
#include "sim/host/Report.h"

namespace fs = std::filesystem;

namespace {

constexpr int kExitPass = 0, kExitSocketFailed = 1, kExitStopped = 2;

// One status line per operation, redrawn in place.
void ShowProgress(sim::JobOp op, std::uint32_t done, std::uint32_t total) {
    std::fprintf(stderr, "\r%-12s %3u%%", sim::JobOpName(op), total ? unsigned(done * 100 / total) : 100u);
    if (done == total) std::fputc('\n', stderr);
    std::fflush(stderr);
}

int RunJob(const fs::path& jobFile, fs::path outDir, bool quiet) {
    sim::JobSpec spec;
    std::vector<std::uint8_t> image;
    try {
        spec = sim::LoadJobFile(jobFile);
        image = sim::ReadBinaryFile(spec.image);
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return kExitStopped;
    }
    if (outDir.empty()) outDir = jobFile.parent_path() / jobFile.stem();

    sim::Job job(std::move(spec), std::move(image));
    sim::JobOutcome out;
    try {
        const bool show = !quiet && isatty(STDERR_FILENO);
        out = job.Run(show ? sim::JobProgress(ShowProgress) : sim::JobProgress());
        sim::WriteJobOutputs(job, out, outDir);
    } catch (const std::exception& e) {
        std::cerr << jobFile.string() << ": " << e.what() << "\n";
        return kExitStopped;
    }

    std::cout << "scheme " << out.schemeId << " (" << out.schemeName << ")\n";
    for (const sim::SocketOutcome& s : out.sockets)
        if (s.inUse) std::cout << "socket " << s.socket << ": " << s.Verdict() << "\n";
    if (out.hostError) std::cout << "host error: " << out.hostError->what() << "\n";
    std::cout << "outputs in " << outDir.string() << "\n";
    if (out.hostError) return kExitStopped;
    return out.AllPassed() ? kExitPass : kExitSocketFailed;
}

int ListSchemes() {
    for (const sim::SchemeEntry& e : sim::RegisteredSchemes()) std::cout << e.id << "\t" << e.name << "\n";
    return kExitPass;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Runs NAND programming jobs on the simulated four-socket programmer"};
    app.require_subcommand(1);

    std::string jobFile, outDir;
    bool quiet = false;
    CLI::App* run = app.add_subcommand("run", "Run one job file");
    run->add_option("job", jobFile, "The job file (TOML)")->required();
    run->add_option("--out", outDir, "Output folder (default: beside the job file, named after it)");
    run->add_flag("--quiet", quiet, "No progress display");
    CLI::App* schemes = app.add_subcommand("schemes", "List the registered bad block handling schemes");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return e.get_exit_code() == 0 ? app.exit(e) : (app.exit(e), kExitStopped);
    }
    if (*schemes) return ListSchemes();
    return RunJob(jobFile, outDir, quiet);
}
