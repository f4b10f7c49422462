/*
 * Turns a job's outcome into the files of its output folder. WriteJobOutputs writes the report,
 * the device dumps and the two logs; ReportJson assembles the report from small helpers and takes
 * its warnings from JobWarnings. The readback file goes another way: ReadbackFile opens it and
 * fills it through a sink set on the Job, and Close then brings out any error. Failed writes end
 * in OutputFolder::WriteFailed, which throws.
 */
#include "sim/host/Report.h"

#include <algorithm>
#include <cerrno>
#include <fstream>

namespace sim {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

// An absent value becomes null, since 0 is itself a valid block or page number.
json OrNull(const std::optional<std::uint32_t>& v) { return v ? json(*v) : json(nullptr); }

json FailureJson(const SocketFailure& f) {
    return {{"operation", u32(f.op)}, {"operation_name", DevOpName(f.op)}, {"during", f.during},
            {"address", f.address},   {"expected", f.expected},            {"block", OrNull(f.block)},
            {"page", OrNull(f.page)}};
}

json BlocksJson(const std::vector<bool>& blocks) {
    // Blocks 0, 1, 2 and 5 give count 4 and blocks "0-2,5". The library makes an object of a list
    // whose items are all pairs starting with a string.
    return {{"count", BlockCount(blocks)}, {"blocks", BlockRanges(blocks)}};
}

json SocketJson(const SocketOutcome& s) {
    // Started as an array so that a socket without failures reports [] and not null.
    json failures = json::array();
    for (const SocketFailure& f : s.failures) failures.push_back(FailureJson(f));
    json twice = json::array();
    for (const auto& [block, page] : s.programmedTwice) twice.push_back({{"block", block}, {"page", page}});
    return {{"socket", s.socket},
            {"in_use", s.inUse},
            {"verdict", s.Verdict()},
            {"bad_blocks", s.badBlocks},
            {"failures", failures},
            {"programmed_image_blocks", BlocksJson(s.programmed)},
            {"unprogrammed_image_data", BlocksJson(s.unprogrammedData)},
            {"programmed_twice", twice},
            {"bus_cycles", s.busCycles},
            {"device_time_us", s.deviceTimeUs}};
}

json ReadbackJson(const std::vector<ReadbackSegment>& segments) {
    // front() below needs at least one segment; without any, the report shows null.
    if (segments.empty()) return nullptr;
    json from = json::array();
    for (const ReadbackSegment& r : segments) from.push_back({{"first_block", r.firstBlock}, {"socket", r.socket}});
    // "socket" is the source of the first segment only; "from" tells where each later segment
    // begins and which socket it came from.
    return {{"file", "readback.bin"}, {"socket", segments.front().socket}, {"from", from}};
}

std::string SocketList(const std::vector<int>& sockets) {
    std::string out;
    // {1} gives "socket 1", {1, 3} gives "sockets 1, 3".
    for (int s : sockets) out += (out.empty() ? "" : ", ") + std::to_string(s);
    return (sockets.size() == 1 ? "socket " : "sockets ") + out;
}

}  // namespace

json ReportJson(const JobOutcome& out) {
    json ops = json::array();
    for (const OperationOutcome& o : out.operations)
        ops.push_back({{"name", JobOpName(o.op)}, {"result", o.result}, {"passed", o.passed}});
    json sockets = json::array();
    for (const SocketOutcome& s : out.sockets) sockets.push_back(SocketJson(s));
    // Stays null without a host error, so the key is in the report either way.
    json hostError = nullptr;
    if (out.hostError) {
        const HostError& e = *out.hostError;
        hostError = {{"code", e.code}, {"file", e.file}, {"line", e.line}, {"message", e.message}};
    }
    // ordered_json keeps keys in insertion order, so the order here is the order in the file.
    return {{"scheme", {{"id", out.schemeId}, {"name", out.schemeName}}},
            {"image", {{"blocks", out.imageData.size()}, {"blocks_with_data", BlockCount(out.imageData)}}},
            {"power_up", out.powerUpResult},
            {"operations", ops},
            {"power_down", out.powerDownResult},
            {"host_error", hostError},
            {"stopped_by_host_error", out.StoppedByHost()},
            {"sockets", sockets},
            {"readback", ReadbackJson(out.readback)},
            {"unread_settings", out.unreadSettings},
            {"warnings", JobWarnings(out)},
            {"bus_cycles", out.busCycles},
            {"device_time_us", out.deviceTimeUs},
            {"passed", out.AllPassed()}};
}

std::vector<std::string> JobWarnings(const JobOutcome& out) {
    std::vector<std::string> warnings;
    // Failed sockets have their failures; a socket that passed without all of
    // its image is the loss nothing else shows.
    std::vector<std::pair<std::vector<bool>, std::vector<int>>> groups;  // unprogrammed blocks, sockets
    for (const SocketOutcome& s : out.sockets) {
        if (!s.passed || BlockCount(s.unprogrammedData) == 0) continue;
        // Sockets missing exactly the same blocks share a group, so their block list is written
        // once. If sockets 1 and 2 miss blocks 8-9 and socket 3 misses only 9, there are two
        // groups, joined by "; " in a single warning.
        auto it = std::find_if(groups.begin(), groups.end(),
                               [&](const auto& g) { return g.first == s.unprogrammedData; });
        if (it == groups.end())
            groups.push_back({s.unprogrammedData, {s.socket}});
        else
            it->second.push_back(s.socket);
    }
    if (!groups.empty()) {
        std::string text;
        for (const auto& [blocks, sockets] : groups)
            text += (text.empty() ? "" : "; ") + std::to_string(BlockCount(blocks)) +
                    " image blocks holding data were never programmed on " + SocketList(sockets) + ": " +
                    BlockRanges(blocks);
        warnings.push_back(text);
    }
    if (!out.unreadSettings.empty()) {
        std::string names;
        // The opening quote comes with the separator: the names a and b give "a", "b".
        for (const std::string& n : out.unreadSettings) names += (names.empty() ? "\"" : ", \"") + n + "\"";
        warnings.push_back("settings the module never read: " + names);
    }
    return warnings;
}

void WriteEventLog(const std::vector<std::string>& lines, std::ostream& os) {
    for (const std::string& line : lines) {
        os << line;
        // Adds a newline only where one is lacking. The empty test must come first, because back()
        // on an empty string is undefined.
        if (line.empty() || line.back() != '\n') os << '\n';
    }
}

namespace {

// Writes one output file; a short write is an error, not a truncated file.
template <class F>
void WriteFile(const OutputFolder& folder, const std::string& name, F&& fill) {
    std::ofstream os(folder.File(name), std::ios::binary | std::ios::trunc);
    // A file that did not open skips fill and is reported by the next check.
    if (os) fill(os);
    if (!os) folder.WriteFailed(errno);
    // Buffered data may reach the disk only on close, so a full disk can first show here; hence
    // the second check.
    os.close();
    if (!os) folder.WriteFailed(errno);
}

}  // namespace

ReadbackFile::ReadbackFile(Job& job, const OutputFolder& folder)
    : m_job(job), m_folder(folder), m_os(folder.File("readback.bin"), std::ios::binary | std::ios::trunc) {
    if (!m_os) folder.WriteFailed(errno);
    // The sink captures this, so the object must outlive the job's last call to it.
    m_job.SetReadbackSink([this](std::uint64_t offset, const std::uint8_t* data, size_t bytes) {
        // After a failure later data is dropped, which leaves m_error with the reason of the first
        // failed write.
        if (!m_os) return;
        // Data goes to its own offset, not to the end, so calls need not come in file order.
        m_os.seekp(std::streamoff(offset));
        m_os.write(reinterpret_cast<const char*>(data), std::streamsize(bytes));
        if (!m_os) m_error = errno;
    });
}

void ReadbackFile::Close() {
    // Uses the error the sink saved, because errno may have changed since that write.
    if (!m_os) m_folder.WriteFailed(m_error);
    // Closing here rather than leaving it to the stream's destructor matters: the destructor would
    // swallow an error from the last flush.
    m_os.close();
    if (!m_os) m_folder.WriteFailed(errno);
}

void WriteJobOutputs(Job& job, const JobOutcome& out, const OutputFolder& folder) {
    WriteFile(folder, "report.json", [&](std::ostream& os) { os << ReportJson(out).dump(2) << "\n"; });
    // devs and dumps run in parallel, entry i of one belonging to entry i of the other. Only the
    // job's own sockets get a dump, and the pointers refer to devices the job provides.
    std::vector<const NandDevice*> devs;
    std::vector<std::filesystem::path> dumps;
    for (int s : job.Spec().sockets) {
        devs.push_back(&job.Device(s));
        dumps.push_back(folder.File("socket-" + std::to_string(s) + ".bin"));
    }
    if (const int error = WriteDumpFiles(devs, job.Spec().dump, dumps)) folder.WriteFailed(error);
    WriteFile(folder, "event.log", [&](std::ostream& os) { WriteEventLog(job.Host().EventLog(), os); });
    WriteFile(folder, "console.log", [&](std::ostream& os) { os << job.Console(); });
}

}  // namespace sim
