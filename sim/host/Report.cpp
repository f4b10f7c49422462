#include "sim/host/Report.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <unistd.h>

namespace sim {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

json OrNull(const std::optional<std::uint32_t>& v) { return v ? json(*v) : json(nullptr); }

json FailureJson(const SocketFailure& f) {
    return {{"operation", u32(f.op)}, {"operation_name", DevOpName(f.op)}, {"during", f.during},
            {"address", f.address},   {"expected", f.expected},            {"block", OrNull(f.block)},
            {"page", OrNull(f.page)}};
}

json SocketJson(const SocketOutcome& s) {
    json failures = json::array();
    for (const SocketFailure& f : s.failures) failures.push_back(FailureJson(f));
    return {{"socket", s.socket},       {"in_use", s.inUse},        {"verdict", s.Verdict()},
            {"bad_blocks", s.badBlocks}, {"failures", failures},     {"bus_cycles", s.busCycles},
            {"device_time_us", s.deviceTimeUs}};
}

// Writes one output file; a short write is an error, not a truncated file.
template <class F>
void WriteFile(const fs::path& p, F&& fill) {
    std::ofstream os(p, std::ios::binary | std::ios::trunc);
    if (os) fill(os);
    os.close();
    if (!os) throw std::runtime_error(p.string() + ": cannot write");
}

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

}  // namespace

json ReportJson(const JobOutcome& out) {
    json ops = json::array();
    for (const OperationOutcome& o : out.operations)
        ops.push_back({{"name", JobOpName(o.op)}, {"result", o.result}, {"passed", o.passed}});
    json sockets = json::array();
    for (const SocketOutcome& s : out.sockets) sockets.push_back(SocketJson(s));
    json hostError = nullptr;
    if (out.hostError) {
        const HostError& e = *out.hostError;
        hostError = {{"code", e.code}, {"file", e.file}, {"line", e.line}, {"message", e.message}};
    }
    return {{"scheme", {{"id", out.schemeId}, {"name", out.schemeName}}},
            {"power_up", out.powerUpResult},
            {"operations", ops},
            {"power_down", out.powerDownResult},
            {"host_error", hostError},
            {"sockets", sockets},
            {"bus_cycles", out.busCycles},
            {"device_time_us", out.deviceTimeUs},
            {"passed", out.AllPassed()}};
}

void WriteDump(const NandDevice& dev, DumpRange range, std::ostream& os) {
    const NandGeometry& g = dev.Geometry();
    std::uint32_t blocks = g.blocks;
    if (range == DumpRange::Written)
        while (blocks > 0 && dev.BlockErased(blocks - 1)) --blocks;
    const std::vector<char> erased(g.BlockBytes(), char(0xFF));
    for (std::uint32_t b = 0; b < blocks; ++b) {
        if (dev.BlockErased(b)) {
            os.write(erased.data(), std::streamsize(erased.size()));
            continue;
        }
        for (std::uint32_t p = 0; p < g.pagesPerBlock; ++p) {
            const std::vector<std::uint8_t> page = dev.ReadPageRaw(b, p);
            os.write(reinterpret_cast<const char*>(page.data()), std::streamsize(page.size()));
        }
    }
}

void WriteEventLog(const std::vector<std::string>& lines, std::ostream& os) {
    for (const std::string& line : lines) {
        os << line;
        if (line.empty() || line.back() != '\n') os << '\n';
    }
}

bool ReplaceableOutputFolder(const fs::path& dir) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(dir, ec))) return true;
    if (!fs::is_directory(fs::symlink_status(dir, ec))) return false;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        static const char* const kOutputs[] = {"report.json",  "event.log",    "console.log",  "readback.bin",
                                               "socket-1.bin", "socket-2.bin", "socket-3.bin", "socket-4.bin"};
        const std::string name = e.path().filename().string();
        if (std::find(std::begin(kOutputs), std::end(kOutputs), name) == std::end(kOutputs) ||
            !e.is_regular_file(ec))
            return false;
    }
    return !ec;
}

OutputFolder::OutputFolder(const fs::path& dir) {
    if (!ReplaceableOutputFolder(dir))
        throw std::runtime_error(dir.string() + " holds more than a job's outputs; not replaced");
    m_target = fs::absolute(dir);
    if (m_target.has_parent_path()) fs::create_directories(m_target.parent_path());
    m_tmp = m_target.parent_path() / ("." + m_target.filename().string() + ".tmp-" + std::to_string(getpid()));
    fs::remove_all(m_tmp);
    fs::create_directory(m_tmp);
}

OutputFolder::~OutputFolder() {
    std::error_code ec;
    if (!m_committed) fs::remove_all(m_tmp, ec);
}

void OutputFolder::Commit() {
    fs::remove_all(m_target);
    fs::rename(m_tmp, m_target);
    m_committed = true;
}

ReadbackFile::ReadbackFile(Job& job, const OutputFolder& folder)
    : m_job(job), m_path(folder.File("readback.bin")), m_os(m_path, std::ios::binary | std::ios::trunc) {
    if (!m_os) throw std::runtime_error(m_path.string() + ": cannot write");
    m_job.SetReadbackSink([this](std::uint64_t offset, const std::uint8_t* data, size_t bytes) {
        m_os.seekp(std::streamoff(offset));
        m_os.write(reinterpret_cast<const char*>(data), std::streamsize(bytes));
    });
}

void ReadbackFile::Close() {
    m_os.close();
    if (!m_os) throw std::runtime_error(m_path.string() + ": cannot write");
}

void WriteJobOutputs(Job& job, const JobOutcome& out, const OutputFolder& folder) {
    WriteFile(folder.File("report.json"), [&](std::ostream& os) { os << ReportJson(out).dump(2) << "\n"; });
    for (int s : job.Spec().sockets)
        WriteFile(folder.File("socket-" + std::to_string(s) + ".bin"),
                  [&](std::ostream& os) { WriteDump(job.Device(s), job.Spec().dump, os); });
    WriteFile(folder.File("event.log"), [&](std::ostream& os) { WriteEventLog(job.Host().EventLog(), os); });
    WriteFile(folder.File("console.log"), [&](std::ostream& os) { os << job.Console(); });
}

int RunJobFile(const fs::path& jobFile, fs::path outDir, bool progress, std::ostream& out, std::ostream& err) {
    JobSpec spec;
    std::vector<std::uint8_t> image;
    try {
        spec = LoadJobFile(jobFile);
    } catch (const std::exception& e) {
        err << e.what() << "\n";
        return kExitStopped;
    }
    try {
        image = ReadBinaryFile(spec.image);
    } catch (const std::exception& e) {
        err << jobFile.string() << ": image: " << e.what() << "\n";
        return kExitStopped;
    }
    const char* outKey = outDir.empty() ? "output folder" : "--out";
    if (outDir.empty()) outDir = jobFile.parent_path() / jobFile.stem();
    if (!ReplaceableOutputFolder(outDir)) {
        err << jobFile.string() << ": " << outKey << ": " << outDir.string()
            << " holds more than a job's outputs; give an empty or new folder\n";
        return kExitStopped;
    }

    Job job(std::move(spec), std::move(image));
    JobOutcome result;
    try {
        OutputFolder folder(outDir);
        std::optional<ReadbackFile> readback;
        if (job.Spec().Has(JobOp::Read)) readback.emplace(job, folder);
        result = job.Run(progress ? JobProgress(ShowProgress) : JobProgress());
        EndProgressLine();
        if (readback) readback->Close();
        WriteJobOutputs(job, result, folder);
        folder.Commit();
    } catch (const std::exception& e) {
        err << jobFile.string() << ": " << e.what() << "\n";
        return kExitStopped;
    }

    out << "scheme " << result.schemeId << " (" << result.schemeName << ")\n";
    for (const SocketOutcome& s : result.sockets)
        if (s.inUse) out << "socket " << s.socket << ": " << s.Verdict() << "\n";
    if (result.hostError) out << "host error: " << result.hostError->what() << "\n";
    out << "outputs in " << outDir.string() << "\n";
    if (result.hostError) return kExitStopped;
    return result.AllPassed() ? kExitPass : kExitSocketFailed;
}

}  // namespace sim
