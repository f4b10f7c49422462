// The job runner: every check of the job that can be made before it runs,
// then the run, its outputs swapped in whole, and the verdict lines.
#include <algorithm>
#include <cstdio>
#include <iomanip>
#include <optional>
#include <sstream>

#include "sim/host/Report.h"

namespace sim {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSchemeSetting = "Bad block handling type";

// One status line per operation, redrawn in place; an operation that stops
// early leaves its line open until the next one starts or the job ends.
bool g_progressOpen = false;

void EndProgressLine() {
    if (g_progressOpen) std::fputc('\n', stderr);
    g_progressOpen = false;
}

void ShowProgress(JobOp op, std::uint32_t done, std::uint32_t total) {
    if (done == 0) EndProgressLine();
    std::fprintf(stderr, "\r%-12s %3u%%", JobOpName(op), total ? unsigned(u64(done) * 100 / total) : 100u);
    g_progressOpen = true;
    if (done == total) EndProgressLine();
    std::fflush(stderr);
}

std::string Hex(std::uint32_t v) {
    std::ostringstream s;
    s << "0x" << std::uppercase << std::hex << std::setw(2) << std::setfill('0') << v;
    return s.str();
}

// The scheme is the one setting every job needs; a job naming none, or one
// that no registered scheme has, would stop in the module with every socket
// failed.
void CheckScheme(const JobSpec& spec) {
    const std::string key = spec.jobFile.string() + ": settings.\"" + kSchemeSetting + "\": ";
    const auto it = std::find_if(spec.settings.begin(), spec.settings.end(),
                                 [](const JobSetting& s) { return s.name == kSchemeSetting; });
    if (it == spec.settings.end())
        throw JobFileError(key + "missing (the scheme's ID is required; nandjob schemes lists them)");
    const auto* id = std::get_if<std::uint32_t>(&it->value);
    if (!id) throw JobFileError(key + "expected a scheme's ID, an integer");
    if (SchemeName(*id).empty())
        throw JobFileError(key + "no scheme has ID " + Hex(*id) + " (nandjob schemes lists them)");
}

// Files the job reads must not lie in the folder its outputs replace.
void CheckInputsOutside(const JobSpec& spec, const fs::path& outDir) {
    const auto check = [&](const fs::path& file, const std::string& key) {
        if (!file.empty() && LiesInside(file, outDir))
            throw JobFileError(spec.jobFile.string() + ": " + key + ": " + file.string() +
                               " lies inside the output folder " + outDir.string() + ", which the job replaces");
    };
    check(spec.image, "image");
    for (int s = 1; s <= 4; ++s) check(spec.socket[size_t(s - 1)].load, "socket." + std::to_string(s) + ".load");
}

}  // namespace

int RunJobFile(const fs::path& jobFile, fs::path outDir, bool progress, std::ostream& out, std::ostream& err) {
    const std::string outKey = outDir.empty() ? "output folder" : "--out";
    const auto complain = [&](const std::string& key, const std::string& problem) {
        err << jobFile.string() << ": " << key << ": " << problem << "\n";
        return kExitStopped;
    };
    JobSpec spec;
    std::optional<OutputFolder> folder;
    ImageBytes image;
    try {
        spec = LoadJobFile(jobFile);
        CheckScheme(spec);
        try {
            outDir = NormalOutputPath(outDir.empty() ? jobFile.parent_path() / jobFile.stem() : outDir);
            CheckOutputFolder(outDir);
        } catch (const OutputFolderError& e) {
            return complain(outKey, e.what());
        }
        CheckInputsOutside(spec, outDir);
    } catch (const std::exception& e) {
        err << e.what() << "\n";
        return kExitStopped;
    }
    try {
        folder.emplace(outDir);
    } catch (const OutputFolderError& e) {
        return complain(outKey, e.what());
    }
    try {
        image = ImageBytes::MapFile(spec.image);
    } catch (const std::exception& e) {
        return complain("image", e.what());
    }

    Job job(std::move(spec), std::move(image));
    JobOutcome result;
    try {
        std::optional<ReadbackFile> readback;
        if (job.Spec().Has(JobOp::Read)) readback.emplace(job, *folder);
        result = job.Run(progress ? JobProgress(ShowProgress) : JobProgress());
        EndProgressLine();
        if (readback) readback->Close();
        WriteJobOutputs(job, result, *folder);
        folder->Commit();
    } catch (const OutputFolderError& e) {
        EndProgressLine();
        return complain(outKey, e.what());
    } catch (const std::exception& e) {
        EndProgressLine();
        err << jobFile.string() << ": " << e.what() << "\n";
        return kExitStopped;
    }

    out << "scheme " << result.schemeId << " (" << result.schemeName << ")\n";
    for (const SocketOutcome& s : result.sockets)
        if (s.inUse) out << "socket " << s.socket << ": " << s.Verdict() << "\n";
    if (result.hostError)
        out << (result.StoppedByHost() ? "host error: " : "host error after every socket failed: ")
            << result.hostError->what() << "\n";
    if (!result.readback.empty() && result.readback.front().socket)
        out << "read back from socket " << result.readback.front().socket << " into readback.bin\n";
    out << "outputs in " << outDir.string() << "\n";
    for (const std::string& w : JobWarnings(result)) err << jobFile.string() << ": warning: " << w << "\n";
    if (result.StoppedByHost()) return kExitStopped;
    return result.AllPassed() ? kExitPass : kExitSocketFailed;
}

}  // namespace sim
