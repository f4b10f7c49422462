// The outputs of one job: report.json, the socket dumps, the event log, the
// debug console text and the read-back image. They are written to a fresh
// folder beside the destination and moved into place whole.
#pragma once
#include <filesystem>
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

// Writes every output of the job under dir, replacing an earlier job's
// outputs; refuses any other existing dir.
void WriteJobOutputs(Job& job, const JobOutcome& out, const std::filesystem::path& dir);

// Exit statuses of a job run.
inline constexpr int kExitPass = 0, kExitSocketFailed = 1, kExitStopped = 2;

// Reads, checks and runs a job file and writes its outputs under outDir
// (empty: beside the job file, named after it). Prints each socket's verdict
// to out, complaints to err, and a progress line per operation to err when
// progress is set. Bad input writes nothing.
int RunJobFile(const std::filesystem::path& jobFile, std::filesystem::path outDir, bool progress, std::ostream& out,
               std::ostream& err);

}  // namespace sim
