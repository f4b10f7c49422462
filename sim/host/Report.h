// The outputs of one job: report.json, the socket dumps, the event log, the
// debug console text and the read-back image, written into an OutputFolder;
// and the job runner that checks a job file, runs it and writes them.
#pragma once
#include <filesystem>
#include <fstream>
#include <ostream>

#include <nlohmann/json.hpp>

#include "sim/host/DumpFile.h"
#include "sim/host/Job.h"
#include "sim/host/OutputFolder.h"

namespace sim {

nlohmann::ordered_json ReportJson(const JobOutcome& out);

// What a job did that its verdicts do not show, one line each: image data
// that a passing socket never got, settings the module never read.
std::vector<std::string> JobWarnings(const JobOutcome& out);

// The event-log lines as the module wrote them, one per line: a line that
// ends with its own newline gets no second one.
void WriteEventLog(const std::vector<std::string>& lines, std::ostream& os);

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
    const OutputFolder& m_folder;
    std::ofstream m_os;
    int m_error = 0;  // errno of the first failed write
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
