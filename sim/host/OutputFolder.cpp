/*
 * Builds a job's outputs in a hidden folder beside the destination and moves them in with one
 * rename. The constructor checks the destination, takes a flock on a lock file, clears leftovers
 * and makes the temporary folder, in that order, because leftovers can only be told from a live
 * job's folder under the lock. Commit renames the folder in or exchanges it with the earlier
 * outputs. An empty m_tmp tells the destructor that there is nothing to remove, and the lock stays
 * held until then.
 */
#include "sim/host/OutputFolder.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace sim {

namespace fs = std::filesystem;

namespace {

// An entry with a name outside this list keeps a folder from being replaced. A new output file has
// to be added here too, or the next job refuses the folder the last one wrote.
constexpr const char* kOutputs[] = {"report.json",  "event.log",    "console.log",  "readback.bin",
                                    "socket-1.bin", "socket-2.bin", "socket-3.bin", "socket-4.bin"};

// The system's reason as a phrase: "no space left on device".
std::string Reason(int error) {
    std::string text = std::strerror(error);
    if (!text.empty()) text[0] = char(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

// ".<name>.tmp-<digits>": a job's temporary folder for the destination name.
bool IsTemporaryOf(const std::string& entry, const std::string& name) {
    // For the name "out" the prefix is ".out.tmp-": ".out.tmp-4711" matches, ".out.tmp-" and
    // ".out.tmp-4x" do not. The test is strict because matches are deleted with all they hold.
    const std::string prefix = "." + name + ".tmp-";
    if (entry.size() <= prefix.size() || entry.compare(0, prefix.size(), prefix) != 0) return false;
    return std::all_of(entry.begin() + std::ptrdiff_t(prefix.size()), entry.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

fs::path NormalOutputPath(const fs::path& dir) {
    // "out/." becomes "out/", whose filename part is empty, and the loop then steps up to "out".
    fs::path p = dir.lexically_normal();
    while (!p.empty() && !p.has_filename() && p.has_relative_path()) p = p.parent_path();
    // An empty path and a root such as "/" end here: neither has a name from which the lock file
    // and temporary folder beside it could be named.
    if (p.empty() || !p.has_relative_path())
        throw OutputFolderError(dir.string() + " is not a folder a job's outputs can replace");
    return p;
}

bool ReplaceableOutputFolder(const fs::path& dir) {
    std::error_code ec;
    // symlink_status does not follow links, so even a link to a folder is refused below as not
    // being a folder.
    const fs::file_status st = fs::symlink_status(dir, ec);
    if (!fs::exists(st)) return true;
    if (!fs::is_directory(st)) return false;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        const std::string name = e.path().filename().string();
        // The name alone is not enough: a subfolder called "report.json" also blocks the
        // replacement.
        if (std::find(std::begin(kOutputs), std::end(kOutputs), name) == std::end(kOutputs) || !e.is_regular_file(ec))
            return false;
    }
    // A folder that cannot be opened gives the loop no entries and would look empty; the error
    // code turns that into a refusal.
    return !ec;
}

void CheckOutputFolder(const fs::path& dir) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(dir, ec);
    // Links and plain files are tested first to get messages of their own; ReplaceableOutputFolder
    // refuses them too, but cannot say why.
    if (fs::is_symlink(st)) throw OutputFolderError(dir.string() + " is a symbolic link; name the folder itself");
    if (fs::exists(st) && !fs::is_directory(st))
        throw OutputFolderError(dir.string() + (fs::is_regular_file(st) ? " is a file" : " is not a folder") +
                                "; give an empty or new folder");
    if (!ReplaceableOutputFolder(dir))
        throw OutputFolderError(dir.string() + " holds more than a job's outputs; give an empty or new folder");
}

bool LiesInside(const fs::path& path, const fs::path& dir) {
    std::error_code ec;
    const fs::path p = fs::weakly_canonical(fs::absolute(path), ec);
    const fs::path d = fs::weakly_canonical(fs::absolute(dir), ec);
    if (ec) return false;
    auto pi = p.begin(), di = d.begin();
    // Compares whole path components, not characters: "/a/b/c" lies inside "/a/b", but "/a/bc"
    // does not. The folder itself counts as inside.
    for (; di != d.end(); ++di, ++pi) {
        if (di->empty()) continue;  // a trailing separator
        if (pi == p.end() || *pi != *di) return false;
    }
    return true;
}

OutputFolder::OutputFolder(const fs::path& dir) : m_shown(NormalOutputPath(dir)) {
    CheckOutputFolder(m_shown);
    // Normalised again because "." made absolute is "/work/.", which must become "/work" before
    // its parent and name are taken.
    m_target = NormalOutputPath(fs::absolute(m_shown));
    const fs::path parent = m_target.parent_path();
    const std::string name = m_target.filename().string();
    std::error_code ec;
    // The lock file and the temporary folder both live in the parent, so it must exist before
    // Lock().
    fs::create_directories(parent, ec);
    if (ec) Fail("cannot make its parent folder: " + Reason(ec.value()));
    m_lock = parent / ("." + name + ".lock");
    Lock();
    ClearStaleTemporaries();
    // The process id supplies the digits IsTemporaryOf looks for, so the next job recognises the
    // folder if this process is killed.
    const fs::path tmp = parent / ("." + name + ".tmp-" + std::to_string(getpid()));
    if (!fs::create_directory(tmp, ec) || ec) {
        // The destructor does not run for a constructor that throws, so the lock is released by
        // hand.
        Unlock();
        Fail("cannot make a folder beside it: " + Reason(ec.value()));
    }
    m_tmp = tmp;
}

OutputFolder::~OutputFolder() {
    std::error_code ec;
    // Reached with a path still set when Commit did not succeed: the new outputs are dropped,
    // while the lock still keeps other jobs out.
    if (!m_tmp.empty()) fs::remove_all(m_tmp, ec);
    Unlock();
}

void OutputFolder::Unlock() {
    if (m_lockFd < 0) return;
    // Unlinked while still held: a job that opened this lock file meanwhile
    // sees it replaced and takes a fresh one.
    unlink(m_lock.c_str());
    close(m_lockFd);
    m_lockFd = -1;
}

void OutputFolder::Fail(const std::string& problem) const {
    throw OutputFolderError(m_shown.string() + ": " + problem);
}

void OutputFolder::WriteFailed(int error) const {
    // Zero means that no reason is known; strerror(0) would wrongly add a phrase for success.
    Fail(error ? "cannot write the outputs: " + Reason(error) : std::string("cannot write the outputs"));
}

void OutputFolder::Lock() {
    for (;;) {
        // O_CLOEXEC keeps the descriptor out of programs started by exec, which could otherwise
        // hold the lock after this job ends.
        const int fd = open(m_lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) Fail("cannot make its lock file: " + Reason(errno));
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            // Saved first, since close may overwrite errno.
            const int e = errno;
            close(fd);
            if (e == EWOULDBLOCK) throw OutputFolderError(m_shown.string() + " is in use by another job");
            Fail("cannot lock it: " + Reason(e));
        }
        // The holder before us may have removed the file after we opened it.
        struct stat held {
        }, named{};
        // The same inode and device show that the locked file is still the one under that name. A
        // lock on an unlinked file would keep nobody out, so the loop opens the name afresh.
        if (fstat(fd, &held) == 0 && stat(m_lock.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
            held.st_dev == named.st_dev) {
            m_lockFd = fd;
            return;
        }
        close(fd);
    }
}

void OutputFolder::ClearStaleTemporaries() const {
    // Only the lock holder makes temporary folders: any other one is a dead job's.
    std::error_code ec;
    const std::string name = m_target.filename().string();
    for (const auto& e : fs::directory_iterator(m_target.parent_path(), ec)) {
        if (!IsTemporaryOf(e.path().filename().string(), name)) continue;
        std::error_code rm;
        fs::remove_all(e.path(), rm);
    }
}

void OutputFolder::Commit() {
    // The constructor's check is as old as the job, so the folder is checked again here.
    if (!ReplaceableOutputFolder(m_target))
        Fail("other files arrived while the job ran; not replaced");
    // RENAME_NOREPLACE succeeds only while the destination is absent; a folder that appears at the
    // last moment gives EEXIST instead of being overwritten.
    if (renameat2(AT_FDCWD, m_tmp.c_str(), AT_FDCWD, m_target.c_str(), RENAME_NOREPLACE) == 0) {
        m_tmp.clear();
        return;
    }
    if (errno != EEXIST) Fail("cannot move the outputs in: " + Reason(errno));
    // One atomic exchange; the earlier outputs are then at the temporary name.
    if (renameat2(AT_FDCWD, m_tmp.c_str(), AT_FDCWD, m_target.c_str(), RENAME_EXCHANGE) != 0)
        Fail("cannot swap the outputs in: " + Reason(errno));
    // A file added between the first check and the exchange now sits under m_tmp and would be
    // deleted below, so the check is made once more on what was swapped out.
    if (!ReplaceableOutputFolder(m_tmp)) {
        // Something else arrived just before the swap: put it all back.
        renameat2(AT_FDCWD, m_tmp.c_str(), AT_FDCWD, m_target.c_str(), RENAME_EXCHANGE);
        Fail("other files arrived while the job ran; not replaced");
    }
    std::error_code ec;
    fs::remove_all(m_tmp, ec);
    m_tmp.clear();
}

}  // namespace sim
