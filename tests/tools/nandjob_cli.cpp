// The nandjob command itself, run as a user runs it: exit statuses, the one
// line on stderr for bad input with nothing written, the scheme list, and
// the progress display on a terminal that --quiet turns off.
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "TestFiles.h"
#include "nandjob_run.h"
#include "sim/host/Job.h"

namespace fs = std::filesystem;

namespace {

using testsupport::FileText;
using testsupport::FreshTestDir;
using nandjobtest::Listing;
using nandjobtest::Ran;
using nandjobtest::RunCommand;


// Gives each test a fresh folder holding a three-block pattern image. Tests write job files into
// it with WriteJob, run the command with RunCommand on that folder, and compare the returned
// streams, status and folder listings. Relative names in jobs and arguments resolve in this
// folder, so nothing carries over between tests.
class NandjobCommand : public ::testing::Test {
protected:
    void SetUp() override {
        dir = FreshTestDir("nandjob-cli");
        nandjobtest::WritePatternImage(dir / "img.bin", 3);
    }
    void TearDown() override { fs::remove_all(dir); }

    void WriteJob(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }

    fs::path dir;
};

// Ends inside the [socket.2] table, so a line appended to this text becomes a key of socket 2.
// With block 1 bad on that socket and scheme 1 skipping it, image blocks 0, 1, 2 go to device
// blocks 0, 2, 3 there.
const std::string kJob = R"(image = "img.bin"
operations = ["erase", "program", "verify", "read"]
erase_blocks = "0-7"
[settings]
"Bad block handling type" = 1
[socket.2]
bad_blocks = [1]
)";

TEST_F(NandjobCommand, SchemesListsTheRegistryOneALine) {
    const Ran r = RunCommand(dir, {"schemes"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    std::string expected;
    // Expected rows come from the registry itself, so registering another scheme needs no edit
    // here.
    for (const sim::SchemeEntry& e : sim::RegisteredSchemes())
        expected += std::to_string(e.id) + "\t" + e.name + "\n";
    EXPECT_EQ(r.out, expected);
    // Pins the first two rows literally, since the jobs in these tests rely on ID 1 being the
    // skipping scheme. Calling rfind with position 0 matches only at the start, which makes it a
    // prefix test.
    EXPECT_EQ(r.out.rfind("0\tNone\n1\tSkip Bad Blocks\n", 0), 0u) << r.out;
}

TEST_F(NandjobCommand, ExitStatusPerOutcome) {
    // Status 0 means every socket passed, 1 that a socket failed, 2 that the job was stopped. The
    // failing case appends program_fail to kJob's open socket 2 table, so only the second verdict
    // changes. In the stopped case the area starts at 2040 and takes 10 blocks, reaching 2049 on a
    // device whose last block is 2047.
    const struct {
        const char* name;
        std::string text;
        int status;
        std::vector<std::string> verdicts;  // sockets 1-4
    } cases[] = {
        {"pass", kJob, 0, {"pass", "pass", "pass", "pass"}},
        {"fail", kJob + "program_fail = [[0, 3]]\n", 1, {"pass", "fail", "pass", "pass"}},
        // A required good block area beyond the device: the scheme raises a host error in Initialize.
        {"stopped",
         "image = \"img.bin\"\n[settings]\n\"Bad block handling type\" = 1\n"
         "\"Required good block area: Start block\" = 2040\n\"Required good block area: Number of blocks\" = 10\n",
         2, {"fail", "fail", "fail", "fail"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case name serves as the job file's stem and therefore as the default output folder,
        // so names must be unique and must not match one another's outputs.
        WriteJob(std::string(c.name) + ".toml", c.text);
        const Ran r = RunCommand(dir, {"run", std::string(c.name) + ".toml", "--quiet"});
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.err, "");
        // Sockets count from 1 in the printed text, but from 0 in the verdict list and in the
        // report's array.
        for (int s = 1; s <= 4; ++s)
            EXPECT_NE(r.out.find("socket " + std::to_string(s) + ": " + c.verdicts[size_t(s - 1)] + "\n"),
                      std::string::npos)
                << r.out;
        // Outputs beside the job file, named after it.
        const nlohmann::json report = nlohmann::json::parse(std::ifstream(dir / c.name / "report.json"));
        for (int s = 1; s <= 4; ++s) EXPECT_EQ(report["sockets"][s - 1]["verdict"], c.verdicts[size_t(s - 1)]);
        // A failed socket alone leaves host_error null; only a stopped job fills it.
        EXPECT_EQ(report["host_error"].is_null(), c.status != 2);
    }
    // The readback file is present because kJob ends with a read, and there is one socket file for
    // each of the four sockets in use.
    EXPECT_EQ(Listing(dir / "pass"), (std::vector<std::string>{"console.log", "event.log", "readback.bin",
                                                                "report.json", "socket-1.bin", "socket-2.bin",
                                                                "socket-3.bin", "socket-4.bin"}));
}

TEST_F(NandjobCommand, OutOptionPlacesTheOutputs) {
    WriteJob("job.toml", kJob);
    const Ran r = RunCommand(dir, {"run", "job.toml", "--out", "elsewhere/result", "--quiet"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(dir / "elsewhere" / "result" / "report.json"));
    // With --out given, the default folder named after the job file must not appear as well.
    EXPECT_FALSE(fs::exists(dir / "job"));
    EXPECT_EQ(Listing(dir / "elsewhere"), (std::vector<std::string>{"result"}));  // no temporary left behind
    // An earlier job's outputs are replaced; a folder holding anything else is not touched.
    ASSERT_EQ(RunCommand(dir, {"run", "job.toml", "--out", "elsewhere/result", "--quiet"}).status, 0);
    std::ofstream(dir / "elsewhere" / "notes.txt") << "keep";
    // Taken after notes.txt is added, so the refused runs are compared with a folder that already
    // holds it.
    const std::vector<std::string> before = Listing(dir / "elsewhere");
    // Both runs aim at the same folder: the first names it with --out, the second reaches it by
    // default because its job file is elsewhere.toml. The message has to say which way the folder
    // was chosen, "--out" or "output folder".
    for (const std::vector<std::string>& args : {std::vector<std::string>{"run", "job.toml", "--out", "elsewhere"},
                                                 std::vector<std::string>{"run", "elsewhere.toml"}}) {
        WriteJob("elsewhere.toml", kJob);
        const Ran refused = RunCommand(dir, args);
        EXPECT_EQ(refused.status, 2);
        EXPECT_EQ(refused.err.rfind(args[1] + ": " + (args.size() > 2 ? "--out" : "output folder") +
                                        ": elsewhere holds more than a job's outputs",
                                    0),
                  0u)
            << refused.err;
        // The prefix test above leaves the rest of stderr unchecked; counting newlines rules out
        // further lines.
        EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
        EXPECT_EQ(Listing(dir / "elsewhere"), before);
    }
}

TEST_F(NandjobCommand, BadInputIsOneLineAndWritesNothing) {
    // A directory with an image's name exists but is no readable file, so it must give "cannot
    // read" and not "no such file".
    fs::create_directory(dir / "folder.bin");
    // Comes first in each text because a top-level key has to precede any TOML table. These jobs
    // name no scheme either, so the mistake listed must be reported ahead of the missing scheme.
    const std::string img = "image = \"img.bin\"\n";
    const struct {
        std::string text;
        // List positions in a key count from 0 while sockets count from 1: in sockets = [2, 5] the
        // wrong entry is sockets[1], with value 5.
        std::string start;  // stderr starts with "<job file>: " and this
    } cases[] = {
        {"operations = [\"erase\"]\n", "image: missing"},
        {"image = \"absent.bin\"\n", "image: no such file"},
        {"image = \"folder.bin\"\n", "image: cannot read"},
        {img + "speed = 3\n", "speed: unknown key"},
        {img + "[socket.1]\nspeed = 3\n", "socket.1.speed: unknown key"},
        {img + "window_blocks = \"8\"\n", "window_blocks: expected an integer"},
        {img + "byte_swap = \"yes\"\n", "byte_swap: expected true or false"},
        {img + "sockets = [2, 5]\n", "sockets[1]: 5 is outside 1-4"},
        {img + "sockets = [0]\n", "sockets[0]: 0 is outside 1-4"},
        {img + "[socket.5]\nwrong_id = true\n", "socket.5: a socket is numbered 1 to 4"},
        {img + "program_blocks = \"0-2048\"\n", "program_blocks: block 2048 is outside the device"},
        {img + "erase_blocks = \"4000\"\n", "erase_blocks: block 4000 is outside the device"},
        {img + "[socket.3]\nbad_blocks = [2048]\n", "socket.3.bad_blocks[0]: 2048 is outside"},
        {img + "[socket.3]\nerase_fail = [9999]\n", "socket.3.erase_fail[0]: 9999 is outside"},
        {img + "[socket.4]\nload = \"absent.bin\"\n", "socket.4.load: no such file"},
        {img + "[socket.4]\nload = \"folder.bin\"\n", "socket.4.load: cannot read"},
    };
    // Taken before bad.toml exists, which is why that name is removed from the later listing
    // before the two are compared.
    const std::vector<std::string> before = Listing(dir);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        WriteJob("bad.toml", c.text);
        // Run once with the default output folder and once with --out, since neither "bad" nor
        // "given" may be created for a refused job.
        for (const bool out : {false, true}) {
            std::vector<std::string> args{"run", "bad.toml", "--quiet"};
            if (out) args.insert(args.end(), {"--out", "given"});
            const Ran r = RunCommand(dir, args);
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.err.rfind("bad.toml: " + c.start, 0), 0u) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            EXPECT_EQ(r.err.back(), '\n');
            EXPECT_EQ(r.out, "");
            std::vector<std::string> after = Listing(dir);
            after.erase(std::remove(after.begin(), after.end(), "bad.toml"), after.end());
            EXPECT_EQ(after, before);
        }
    }
}

TEST_F(NandjobCommand, UnreadableJobFileOrCommandLineStopsWithTwo) {
    fs::create_directory(dir / "dir.toml");
    const struct {
        std::vector<std::string> args;
        std::string err;  // the whole of stderr; empty: anything
    } cases[] = {
        {{"run", "absent.toml"}, "absent.toml: cannot read the job file\n"},
        {{"run", "dir.toml"}, "dir.toml: cannot read the job file: not a regular file\n"},
        {{}, ""},
        {{"run"}, ""},
        {{"frobnicate"}, ""},
        {{"run", "absent.toml", "--loud"}, ""},
    };
    const std::vector<std::string> before = Listing(dir);
    for (const auto& c : cases) {
        // Calling back() on an empty vector is undefined, so the case without arguments gets its
        // own label.
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args.back());
        const Ran r = RunCommand(dir, c.args);
        EXPECT_EQ(r.status, 2);
        // For command line mistakes the wording is left open; only status 2, some output on either
        // stream and an unchanged folder are required.
        if (!c.err.empty()) {
            EXPECT_EQ(r.err, c.err);
        }
        EXPECT_FALSE(r.err.empty() && r.out.empty());
        EXPECT_EQ(Listing(dir), before);
    }
}

TEST_F(NandjobCommand, SyntaxErrorNamesTheLine) {
    WriteJob("bad.toml", "image = \"img.bin\"\nwindow_blocks = = 3\n");
    const Ran r = RunCommand(dir, {"run", "bad.toml"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("bad.toml:2: ", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_FALSE(fs::exists(dir / "bad"));
}

// On a terminal each operation gets one progress line; --quiet and a
// redirected stderr get none.
TEST_F(NandjobCommand, ProgressLinePerOperationOnATerminal) {
    WriteJob("job.toml", kJob);
    // The last argument runs the command on a terminal, whose output is then read from the
    // terminal field.
    const Ran shown = RunCommand(dir, {"run", "job.toml"}, true);
    ASSERT_EQ(shown.status, 0) << shown.terminal;
    // One newline for each of kJob's four operations; redrawing within a line adds none.
    EXPECT_EQ(std::count(shown.terminal.begin(), shown.terminal.end(), '\n'), 4) << shown.terminal;
    size_t at = 0;
    // Each search starts at the end of the previous operation's line, so the lines must come in
    // job order, and 100% has to stand on the operation's own line.
    for (const char* op : {"erase", "program", "verify", "read"}) {
        const size_t found = shown.terminal.find(op, at);
        ASSERT_NE(found, std::string::npos) << op << " in " << shown.terminal;
        const size_t eol = shown.terminal.find('\n', found);
        EXPECT_NE(shown.terminal.substr(found, eol - found).find("100%"), std::string::npos) << op;
        at = eol;
    }
    EXPECT_NE(shown.out.find("socket 4: pass\n"), std::string::npos);

    const Ran quiet = RunCommand(dir, {"run", "job.toml", "--quiet"}, true);
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.terminal, "");
    // Turning progress off must not change the results on stdout.
    EXPECT_EQ(quiet.out, shown.out);

    const Ran redirected = RunCommand(dir, {"run", "job.toml"});
    EXPECT_EQ(redirected.status, 0);
    EXPECT_EQ(redirected.err, "");
}

}  // namespace
