// nandjob: runs one job on the simulated four-socket programmer.
//   nandjob run JOB.toml [--out DIR] [--quiet]
//   nandjob schemes
#include <iostream>
#include <unistd.h>

#include <CLI/CLI.hpp>

#include "sim/host/Job.h"
#include "sim/host/JobFile.h"
#include "sim/host/Report.h"

namespace {

// One tab-separated line per scheme, in registry order; an empty registry prints nothing and still
// returns 0.
int ListSchemes() {
    for (const sim::SchemeEntry& e : sim::RegisteredSchemes()) std::cout << e.id << "\t" << e.name << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Runs NAND programming jobs on the simulated four-socket programmer"};
    app.require_subcommand(1);

    // Stays empty when --out is absent, and is passed on that way.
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
        // CLI11 also throws for --help, where exit() prints the text and returns 0; its various
        // nonzero parse codes all collapse into kExitStopped.
        const int status = app.exit(e);
        return status == 0 ? 0 : sim::kExitStopped;
    }
    if (*schemes) return ListSchemes();
    // Reached only for "run". Progress needs stderr to be a terminal, so redirecting stderr turns
    // it off even without --quiet, while piping stdout does not.
    return sim::RunJobFile(jobFile, outDir, !quiet && isatty(STDERR_FILENO), std::cout, std::cerr);
}
