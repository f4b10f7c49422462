// Runs the built nandjob command as a user runs it, for the job runner's
// command tests: exit status, stdout, stderr (or what a terminal saw).
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "sim/nand/NandDevice.h"

#ifndef NANDJOB_BIN
#error "NANDJOB_BIN must name the built nandjob command"
#endif

namespace nandjobtest {

namespace fs = std::filesystem;
using testsupport::FileText;

struct Ran {
    int status = -1;  // exit status; -1 when it did not exit normally
    std::string out, err;
    std::string terminal;  // what reached stderr when it was a terminal
};

// A nandjob started and not yet waited for.
struct Started {
    pid_t pid = -1;
    int terminal = -1;  // the pseudo-terminal's master side, or -1
    fs::path outFile, errFile;
};

// Starts nandjob with args in dir; stdout and stderr go to files, or stderr
// to a pseudo-terminal when onTerminal is set. inChild runs in the child
// before the command (limits, mounts).
template <class F>
Started StartCommand(const fs::path& dir, const std::vector<std::string>& args, bool onTerminal, F&& inChild) {
    static int runs = 0;
    const std::string tag = std::to_string(getpid()) + "-" + std::to_string(++runs);
    Started st{-1, -1, dir / (".stdout-" + tag), dir / (".stderr-" + tag)};
    std::string slaveName;
    if (onTerminal) {
        st.terminal = posix_openpt(O_RDWR | O_NOCTTY);
        if (st.terminal < 0 || grantpt(st.terminal) != 0 || unlockpt(st.terminal) != 0) return st;
        slaveName = ptsname(st.terminal);
    }
    std::vector<std::string> argv{NANDJOB_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    st.pid = fork();
    if (st.pid == 0) {
        std::vector<char*> cargv;
        for (std::string& a : argv) cargv.push_back(a.data());
        cargv.push_back(nullptr);
        const int out = open(st.outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = onTerminal ? open(slaveName.c_str(), O_RDWR | O_NOCTTY)
                                   : open(st.errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int in = open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || in < 0 || chdir(dir.c_str()) != 0) _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (st.terminal >= 0) close(st.terminal);
        inChild();
        execv(cargv[0], cargv.data());
        _exit(127);
    }
    return st;
}

// Waits for a started command and collects what it printed.
inline Ran FinishCommand(const Started& st) {
    Ran r;
    if (st.pid < 0) return r;
    if (st.terminal >= 0) {
        // Read until the command's end closes the terminal (EIO).
        char buf[4096];
        for (;;) {
            const ssize_t n = read(st.terminal, buf, sizeof buf);
            if (n > 0) {
                r.terminal.append(buf, size_t(n));
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                break;
            }
        }
        close(st.terminal);
    }
    int ws = 0;
    waitpid(st.pid, &ws, 0);
    r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
    r.out = FileText(st.outFile);
    if (st.terminal < 0) r.err = FileText(st.errFile);
    fs::remove(st.outFile);
    fs::remove(st.errFile);
    return r;
}

inline Ran RunCommand(const fs::path& dir, const std::vector<std::string>& args, bool onTerminal = false) {
    return FinishCommand(StartCommand(dir, args, onTerminal, [] {}));
}

// Output files other than the captured streams.
inline std::vector<std::string> Listing(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// An image of blocks of a pattern with erased spare areas (no page looks
// like a bad block mark); blocks listed in erased stay all 0xFF.
inline void WritePatternImage(const fs::path& file, std::uint32_t blocks,
                              const std::vector<std::uint32_t>& erased = {}) {
    const sim::NandGeometry geo{};
    std::vector<char> img(size_t(blocks) * geo.BlockBytes(), char(0xFF));
    for (size_t i = 0; i < img.size(); ++i) {
        const bool blank = std::find(erased.begin(), erased.end(), std::uint32_t(i / geo.BlockBytes())) != erased.end();
        if (!blank && i % geo.PageBytes() < geo.mainWords * 2u) img[i] = char(i * 7 + i / 4096);
    }
    std::ofstream(file, std::ios::binary).write(img.data(), std::streamsize(img.size()));
}

}  // namespace nandjobtest
