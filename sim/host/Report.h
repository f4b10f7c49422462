// The outputs of one job: report.json, the socket dumps, the event log, the
// debug console text and the read-back image. They are written to a fresh
// folder beside the destination and moved into place whole.
#pragma once
#include <filesystem>
#include <fstream>
#include <ostream>

#include <nlohmann/json.hpp>

#include "sim/host/Job.h"

namespace sim {

nlohmann::ordered_json ReportJson(const JobOutcome& out);

// A socket's storage in the image layout: blocks 0 to the highest block that
// is not erased ("written"), or every block ("full").
void WriteDump(const NandDevice& dev, DumpRange range, std::ostream& os);

// The event-log lines as the module wrote them, one per line: a line that
// ends with its own newline gets no second one.
void WriteEventLog(const std::vector<std::string>& lines, std::ostream& os);

// True when dir is absent, or a folder holding nothing but job outputs: the
// only folders a job's outputs replace.
bool ReplaceableOutputFolder(const std::filesystem::path& dir);

// A job's output folder, made whole before it is seen: the outputs go to a
// fresh folder beside dir, which replaces dir on Commit and is removed when
// the folder is dropped uncommitted. Refuses a dir that is not replaceable.
class OutputFolder {
public:
    explicit OutputFolder(const std::filesystem::path& dir);
    ~OutputFolder();
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;
    std::filesystem::path File(const std::string& name) const { return m_tmp / name; }
    void Commit();

private:
    std::filesystem::path m_target, m_tmp;
    bool m_committed = false;
};

// Streams the job's reads into the folder's readback.bin as they run (the
// file is there, empty, when the job reads nothing).
class ReadbackFile {
public:
    ReadbackFile(Job& job, const OutputFolder& folder);
    ~ReadbackFile() { m_job.SetReadbackSink({}); }
    ReadbackFile(const ReadbackFile&) = delete;
    ReadbackFile& operator=(const ReadbackFile&) = delete;
    // Throws when a write failed.
    void Close();

private:
    Job& m_job;
    std::filesystem::path m_path;
    std::ofstream m_os;
};

// Writes the job's outputs but a streamed read-back into the folder.
void WriteJobOutputs(Job& job, const JobOutcome& out, const OutputFolder& folder);

// Exit statuses of a job run.
inline constexpr int kExitPass = 0, kExitSocketFailed = 1, kExitStopped = 2;

// Reads, checks and runs a job file and writes its outputs under outDir
// (empty: beside the job file, named after it). Prints each socket's verdict
// to out, complaints to err, and a progress line per operation to err when
// progress is set. Bad input writes nothing.
int RunJobFile(const std::filesystem::path& jobFile, std::filesystem::path outDir, bool progress, std::ostream& out,
               std::ostream& err);

}  // namespace sim
