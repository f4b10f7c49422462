// A job's output folder, made whole before it is seen. The outputs go to a
// fresh hidden folder beside the destination, which takes the destination's
// place in one atomic swap on Commit: at every instant the destination holds
// either the earlier outputs or the new ones, whole. A lock beside the
// destination keeps a second job out while one runs; temporary folders that
// killed jobs left are cleared when the next job takes the lock.
#pragma once
#include <filesystem>
#include <stdexcept>
#include <string>

namespace sim {

// A complaint about the output folder; the text names it as the user gave it.
struct OutputFolderError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The folder as given, with a trailing "/" or "/." removed (what tab
// completion writes); throws OutputFolderError for a path that names no folder
// a job could replace (a root).
std::filesystem::path NormalOutputPath(const std::filesystem::path& dir);

// True when dir is absent, or a folder holding nothing but job outputs: the
// only folders a job's outputs replace.
bool ReplaceableOutputFolder(const std::filesystem::path& dir);

// Throws OutputFolderError saying why dir cannot take a job's outputs
// (a file, a symbolic link, a folder holding more than outputs).
void CheckOutputFolder(const std::filesystem::path& dir);

// True when path lies inside dir (both resolved as far as they exist).
bool LiesInside(const std::filesystem::path& path, const std::filesystem::path& dir);

class OutputFolder {
public:
    // Checks dir, takes its lock (refusing it while another job holds it),
    // clears stale temporary folders and makes a fresh one.
    explicit OutputFolder(const std::filesystem::path& dir);
    ~OutputFolder();
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;
    std::filesystem::path File(const std::string& name) const { return m_tmp / name; }
    // Throws OutputFolderError naming the folder (not the temporary one) with
    // the system's reason, e.g. "no space left on device".
    [[noreturn]] void WriteFailed(int error) const;
    // Swaps the new outputs in; throws when dir has meanwhile come to hold
    // more than a job's outputs (it is then left as it is).
    void Commit();

private:
    void Lock();
    void Unlock();
    void ClearStaleTemporaries() const;
    [[noreturn]] void Fail(const std::string& problem) const;

    std::filesystem::path m_shown;   // as given, for messages
    std::filesystem::path m_target;  // absolute
    std::filesystem::path m_tmp, m_lock;
    int m_lockFd = -1;
};

}  // namespace sim
