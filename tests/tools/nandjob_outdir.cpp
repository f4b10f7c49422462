// The output folder through nandjob: a path as tab completion writes it, a
// job killed at any point (the folder holds the earlier outputs or the new
// ones, whole, and the next job clears what the killed one left), files
// arriving while a job runs, a second job into the same folder, a full disk.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "TestFiles.h"
#include "nandjob_run.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

using nandjobtest::FinishCommand;
using nandjobtest::Listing;
using nandjobtest::Ran;
using nandjobtest::RunCommand;
using nandjobtest::StartCommand;
using testsupport::FileText;

const std::vector<std::string> kAllOutputs{"console.log",  "event.log",    "readback.bin", "report.json",
                                           "socket-1.bin", "socket-2.bin", "socket-3.bin", "socket-4.bin"};

class NandjobOutDir : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testsupport::FreshTestDir("nandjob-outdir");
        nandjobtest::WritePatternImage(dir / "img.bin", 3);
        const std::string settings = "[settings]\n\"Bad block handling type\" = 1\n";
        std::ofstream(dir / "small.toml")
            << "image = \"img.bin\"\nsockets = [1]\noperations = [\"program\"]\n" + settings;
        std::ofstream(dir / "job.toml") << "image = \"img.bin\"\noperations = [\"erase\", \"program\", \"read\"]\n" +
                                               settings;
    }
    void TearDown() override { fs::remove_all(dir); }

    // Names in the test folder that a job keeps beside its output folder.
    std::vector<std::string> Leftovers() const {
        std::vector<std::string> names;
        for (const std::string& n : Listing(dir))
            if (n.rfind(".out.", 0) == 0) names.push_back(n);
        return names;
    }

    // Until a running job has taken its lock and made its temporary folder.
    bool AwaitRunningJob() const {
        for (int i = 0; i < 5000; ++i) {
            if (Leftovers().size() >= 2) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    fs::path dir;
};

TEST_F(NandjobOutDir, TrailingSlashOrDotNamesTheSameFolder) {
    for (const char* out : {"out/", "out/.", "./out//", "sub/../out"}) {
        SCOPED_TRACE(out);
        fs::create_directories(dir / "sub");
        ASSERT_EQ(RunCommand(dir, {"run", "small.toml", "--quiet", "--out", "out"}).status, 0);
        const Ran r = RunCommand(dir, {"run", "job.toml", "--quiet", "--out", out});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(Listing(dir / "out"), kAllOutputs);  // the earlier outputs replaced
        EXPECT_EQ(Leftovers(), std::vector<std::string>{});
    }
}

// Killed anywhere, the job leaves the earlier outputs or the new ones whole;
// the next job clears the temporary folder a killed one left.
TEST_F(NandjobOutDir, KilledJobLeavesTheOldFolderOrTheNewOneWhole) {
    nandjobtest::WritePatternImage(dir / "big.bin", 300);
    std::ofstream(dir / "big.toml") << "image = \"big.bin\"\noperations = [\"erase\", \"program\", \"verify\", "
                                       "\"read\"]\n[settings]\n\"Bad block handling type\" = 1\n";
    ASSERT_EQ(RunCommand(dir, {"run", "small.toml", "--quiet", "--out", "out"}).status, 0);
    const std::vector<std::string> oldListing = Listing(dir / "out");
    const std::string oldReport = FileText(dir / "out" / "report.json");
    ASSERT_EQ(oldListing, (std::vector<std::string>{"console.log", "event.log", "report.json", "socket-1.bin"}));

    int sawOld = 0, sawNew = 0;
    // Killed after so many milliseconds; -1: left to its end.
    for (const int ms : {0, 2, 10, 40, 150, 400, 800, 1200, 1600, 2000, 2500, -1}) {
        SCOPED_TRACE(ms);
        const nandjobtest::Started st = StartCommand(dir, {"run", "big.toml", "--quiet", "--out", "out"}, false, [] {});
        if (ms >= 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            kill(st.pid, SIGKILL);
        }
        FinishCommand(st);
        ASSERT_TRUE(fs::is_directory(dir / "out"));
        if (Listing(dir / "out") == oldListing) {
            EXPECT_EQ(FileText(dir / "out" / "report.json"), oldReport);
            ++sawOld;
        } else {
            // The new outputs, every file complete.
            EXPECT_EQ(Listing(dir / "out"), kAllOutputs);
            const json report = json::parse(FileText(dir / "out" / "report.json"));
            EXPECT_EQ(report["passed"], true);
            EXPECT_EQ(fs::file_size(dir / "out" / "readback.bin"), fs::file_size(dir / "big.bin"));
            ++sawNew;
            // Back to the old outputs for the next kill.
            ASSERT_EQ(RunCommand(dir, {"run", "small.toml", "--quiet", "--out", "out"}).status, 0);
            ASSERT_EQ(Listing(dir / "out"), oldListing);
        }
    }
    EXPECT_GT(sawOld, 0);
    EXPECT_GT(sawNew, 0);
    // A killed job's temporary folder stays until the next job into the folder.
    const nandjobtest::Started st = StartCommand(dir, {"run", "big.toml", "--quiet", "--out", "out"}, false, [] {});
    ASSERT_TRUE(AwaitRunningJob());
    kill(st.pid, SIGKILL);
    FinishCommand(st);
    EXPECT_FALSE(Leftovers().empty());
    ASSERT_EQ(RunCommand(dir, {"run", "small.toml", "--quiet", "--out", "out"}).status, 0);
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

// Files put into the folder while a job runs are kept: the job's outputs do
// not replace it. A second job into the folder meanwhile is refused.
TEST_F(NandjobOutDir, FolderInUseOrChangedMeanwhileIsLeftAlone) {
    nandjobtest::WritePatternImage(dir / "big.bin", 300);
    std::ofstream(dir / "big.toml") << "image = \"big.bin\"\noperations = [\"erase\", \"program\", \"verify\"]\n"
                                       "[settings]\n\"Bad block handling type\" = 1\n";
    ASSERT_EQ(RunCommand(dir, {"run", "small.toml", "--quiet", "--out", "out"}).status, 0);
    const nandjobtest::Started st = StartCommand(dir, {"run", "big.toml", "--quiet", "--out", "out"}, false, [] {});
    ASSERT_TRUE(AwaitRunningJob());

    const Ran second = RunCommand(dir, {"run", "job.toml", "--quiet", "--out", "out/"});
    EXPECT_EQ(second.status, 2);
    EXPECT_EQ(second.err, "job.toml: --out: out is in use by another job\n");
    std::ofstream(dir / "out" / "notes.txt") << "keep";

    const Ran first = FinishCommand(st);
    EXPECT_EQ(first.status, 2);
    EXPECT_EQ(first.err, "big.toml: --out: out: other files arrived while the job ran; not replaced\n");
    EXPECT_EQ(first.out, "");
    EXPECT_EQ(FileText(dir / "out" / "notes.txt"), "keep");
    EXPECT_EQ(Listing(dir / "out"),
              (std::vector<std::string>{"console.log", "event.log", "notes.txt", "report.json", "socket-1.bin"}));
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

// A full disk names the output folder and says why, and leaves nothing of
// the job behind. The small disk is a tmpfs in the command's own mount
// namespace (needs the rights to make one).
TEST_F(NandjobOutDir, FullDiskNamesTheFolder) {
    fs::create_directories(dir / "small");
    const fs::path mountPoint = dir / "small";
    const nandjobtest::Started st = StartCommand(dir, {"run", "job.toml", "--quiet", "--out", "small/out"}, false, [&] {
        if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=512k") != 0)
            _exit(99);
    });
    const Ran r = FinishCommand(st);
    if (r.status == 99) GTEST_SKIP() << "no rights to mount a small disk";
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "job.toml: --out: small/out: cannot write the outputs: no space left on device\n");
    EXPECT_EQ(r.out, "");
}

}  // namespace
