// Hostile input to nandjob, as a new user would try it: each case gets one
// line "<file>: <key>: <problem>", exit status 2, and leaves the folder as it
// found it (an earlier job's outputs untouched).
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <functional>

#include "TestFiles.h"
#include "nandjob_run.h"

namespace fs = std::filesystem;

namespace {

using nandjobtest::Listing;
using nandjobtest::Ran;
using nandjobtest::RunCommand;

const std::string kImage = "image = \"img.bin\"\n";
// Leaves the [settings] table open, so top-level keys such as kImage must be placed before it, and
// whatever follows is a setting until another table starts.
const std::string kScheme = "[settings]\n\"Bad block handling type\" = 1\n";

// Holds a job's lock on an output folder, as a running job does.
class HeldLock {
public:
    // Creates the lock file if there is none, as a finished job leaves none behind.
    explicit HeldLock(const fs::path& file) : m_fd(open(file.c_str(), O_RDWR | O_CREAT, 0644)) {
        // Exclusive, so another process asking for a lock on the same file is turned away while
        // this object lives.
        if (m_fd >= 0) flock(m_fd, LOCK_EX);
    }
    ~HeldLock() {
        // Closing the descriptor gives up the flock; the file itself stays on disk.
        if (m_fd >= 0) close(m_fd);
    }

private:
    int m_fd;
};

struct Case {
    const char* name;
    // A case that leaves this empty must create job.toml in setup, for example as a fifo or a
    // link.
    std::string job;                     // job.toml; empty: the case makes it
    std::vector<std::string> extraArgs;  // after "run job.toml --quiet"
    std::string line;                    // the whole of stderr but its newline
    // Runs after job.toml is written and before the folder is listed, so what it creates is not
    // counted as the command's doing.
    std::function<void(const fs::path&)> setup = {};
};

// Joins the given number of parts with dots: 3 gives "a.a.a", and 50000 gives a key of 99999
// characters.
std::string DottedKey(size_t parts) {
    std::string key = "a";
    for (size_t i = 1; i < parts; ++i) key += ".a";
    return key;
}

TEST(NandjobHostile, EachMistakeIsOneLineExitTwoAndNothingTouched) {
    const fs::path dir = testsupport::FreshTestDir("nandjob-hostile");
    nandjobtest::WritePatternImage(dir / "img.bin", 3);
    std::ofstream(dir / "empty.bin").close();
    // An earlier job's outputs, which no refused job may touch.
    std::ofstream(dir / "job.toml") << kImage + "operations = [\"erase\", \"program\"]\n" + kScheme;
    ASSERT_EQ(RunCommand(dir, {"run", "job.toml", "--quiet", "--out", "out"}).status, 0);
    // Kept as text, so that later comparisons notice a rewritten report and not just a missing
    // one.
    const std::string earlierReport = testsupport::FileText(dir / "out" / "report.json");
    // Shared by two cases: key names are case-sensitive, so "Bad Block handling type" counts as
    // the setting being absent.
    const std::string missing =
        "job.toml: settings.\"Bad block handling type\": missing (the scheme's ID is required; nandjob schemes lists "
        "them)";

    const Case cases[] = {
        {"no scheme", kImage, {}, missing},
        {"misspelt scheme setting", kImage + "[settings]\n\"Bad Block handling type\" = 1\n", {}, missing},
        {"scheme as text",
         kImage + "[settings]\n\"Bad block handling type\" = \"1\"\n",
         {},
         "job.toml: settings.\"Bad block handling type\": expected a scheme's ID, an integer"},
        {"scheme no one has",
         kImage + "[settings]\n\"Bad block handling type\" = 123456\n",
         {},
         "job.toml: settings.\"Bad block handling type\": no scheme has ID 0x1E240 (nandjob schemes lists them)"},
        {"image named empty", "image = \"\"\n" + kScheme, {}, "job.toml: image: names no file"},
        {"image name with a NUL", "image = \"img.bin\\u0000.old\"\n" + kScheme, {},
         "job.toml: image: a file name holds no NUL character"},
        {"image a fifo", "image = \"fifo.bin\"\n" + kScheme, {}, "job.toml: image: cannot read fifo.bin",
         [](const fs::path& d) { mkfifo((d / "fifo.bin").c_str(), 0644); }},
        {"image a device", "image = \"zero.bin\"\n" + kScheme, {}, "job.toml: image: cannot read zero.bin",
         [](const fs::path& d) { fs::create_symlink("/dev/zero", d / "zero.bin"); }},
        {"empty image",
         "image = \"empty.bin\"\n" + kScheme,
         {},
         "job.toml: image: empty.bin is empty: nothing to program"},
        {"deeply dotted key",
         kImage + DottedKey(50000) + " = 1\n",
         {},
         "job.toml:2: a key of more than 32 dotted parts"},
        {"deeply dotted table",
         kImage + "[" + DottedKey(50000) + "]\n",
         {},
         "job.toml:2: a key of more than 32 dotted parts"},
        {"job file over 1 MiB",
         kImage + kScheme + "# " + std::string(1u << 20, 'x') + "\n",
         {},
         "job.toml: the job file holds 1048638 bytes, more than a job file's 1 MiB"},
        {"job file a fifo",
         "",
         {},
         "job.toml: cannot read the job file: not a regular file",
         [](const fs::path& d) { mkfifo((d / "job.toml").c_str(), 0644); }},
        {"job file a device",
         "",
         {},
         "job.toml: cannot read the job file: not a regular file",
         [](const fs::path& d) { fs::create_symlink("/dev/zero", d / "job.toml"); }},
        {"--out a file",
         kImage + kScheme,
         {"--out", "img.bin"},
         "job.toml: --out: img.bin is a file; give an empty or new folder"},
        {"--out a symbolic link",
         kImage + kScheme,
         {"--out", "link"},
         "job.toml: --out: link is a symbolic link; name the folder itself",
         [](const fs::path& d) { fs::create_directory_symlink("out", d / "link"); }},
        {"--out the root",
         kImage + kScheme,
         {"--out", "/"},
         "job.toml: --out: / is not a folder a job's outputs can replace"},
        {"--out holding more",
         kImage + kScheme,
         {"--out", "."},
         "job.toml: --out: . holds more than a job's outputs; give an empty or new folder"},
        {"image inside the output folder",
         "image = \"out/socket-1.bin\"\n" + kScheme,
         {"--out", "out/"},
         "job.toml: image: out/socket-1.bin lies inside the output folder out, which the job replaces"},
        {"load inside the output folder",
         kImage + kScheme + "[socket.2]\nload = \"out/socket-2.bin\"\n",
         {"--out", "./out"},
         "job.toml: socket.2.load: out/socket-2.bin lies inside the output folder out, which the job replaces"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous job.toml may be a fifo or a link to a device. Writing through it would
        // block or reach the device, and mkfifo fails on an existing name, so the entry is removed
        // first; removing a link leaves its target alone.
        fs::remove(dir / "job.toml");
        if (!c.job.empty()) std::ofstream(dir / "job.toml") << c.job;
        if (c.setup) c.setup(dir);
        // Must follow setup, otherwise the fifo or link a case makes would look like something the
        // command left.
        const std::vector<std::string> before = Listing(dir);
        std::vector<std::string> args{"run", "job.toml", "--quiet"};
        args.insert(args.end(), c.extraArgs.begin(), c.extraArgs.end());
        const Ran r = RunCommand(dir, args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, c.line + "\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(Listing(dir), before);
        // Listing shows only the names directly in the folder, so a change inside out is caught by
        // comparing the report's text.
        EXPECT_EQ(testsupport::FileText(dir / "out" / "report.json"), earlierReport);
        // Clears what setup made, along with the default output folder. Removing a name that does
        // not exist is not an error, and removing the link does not touch out.
        for (const char* other : {"link", "job", "fifo.bin", "zero.bin"}) fs::remove(dir / other);
    }

    // A job running into the folder holds it: a second one is refused.
    {
        // The lock lies beside the output folder and is named after it: out gives .out.lock. The
        // enclosing block ends the hold before the folder is deleted.
        HeldLock running(dir / ".out.lock");
        // Overwrites job.toml without removing it first, which relies on the last case in the
        // table leaving a regular file there.
        std::ofstream(dir / "job.toml") << kImage + kScheme;
        const Ran r = RunCommand(dir, {"run", "job.toml", "--quiet", "--out", "out"});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "job.toml: --out: out is in use by another job\n");
        EXPECT_EQ(testsupport::FileText(dir / "out" / "report.json"), earlierReport);
    }
    fs::remove_all(dir);
}

}  // namespace
