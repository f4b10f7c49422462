// Reading and checking job files: defaults, every key, and the one-line
// complaint that names the file and the key for each kind of bad input.
#include <gtest/gtest.h>

#include <fstream>

#include "TestFiles.h"
#include "sim/host/JobFile.h"

namespace fs = std::filesystem;
using sim::JobFileError;
using sim::JobOp;
using sim::ParseJobText;
using testsupport::FreshTestDir;

namespace {

// Feeds job texts to the parser and checks either the resulting JobSpec or the message of the
// JobFileError it throws. SetUp() puts two small files in a fresh directory before each test, and
// TearDown() removes the directory with them. Most tests go through Parse(), which hands the text
// over in memory with the path of a job file; Complaint() wraps it for texts that must be refused.
// The last two tests call the library directly, one to pass its own geometry and one to load from
// disk.
class JobFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = FreshTestDir("jobfile");
        // The temporary stream closes at the end of the statement, so the bytes are on disk before
        // a test parses. The sizes matter: 1000 is expected back as imageBytes and must exceed the
        // 40-byte device further down.
        std::ofstream(dir / "img.bin", std::ios::binary) << std::string(1000, 'x');
        std::ofstream(dir / "old.bin", std::ios::binary) << std::string(10, 'y');
        // No test writes this file. Its path supplies the prefix of each complaint, and its
        // directory is where relative names such as img.bin are looked up.
        job = dir / "job.toml";
    }
    void TearDown() override { fs::remove_all(dir); }

    sim::JobSpec Parse(const std::string& text) { return ParseJobText(text, job); }
    // The complaint, which must be one line.
    std::string Complaint(const std::string& text) {
        // Only JobFileError is caught; another exception type leaves the helper and fails the
        // calling test.
        try {
            Parse(text);
        } catch (const JobFileError& e) {
            const std::string what = e.what();
            EXPECT_EQ(what.find('\n'), std::string::npos) << what;
            return what;
        }
        // Reached only when the text parsed. ADD_FAILURE does not stop the test, so the empty
        // string goes back to the caller, whose prefix check then fails too.
        ADD_FAILURE() << "accepted:\n" << text;
        return {};
    }

    fs::path dir, job;
};

TEST_F(JobFileTest, DefaultsLeaveOnlyTheImageToName) {
    const sim::JobSpec s = Parse("image = \"img.bin\"\n");
    EXPECT_EQ(s.image, dir / "img.bin");
    EXPECT_EQ(s.imageBytes, 1000u);
    EXPECT_EQ(s.operations, (std::vector<JobOp>{JobOp::Erase, JobOp::BlankCheck, JobOp::Program, JobOp::Verify}));
    EXPECT_EQ(s.sockets, (std::vector<int>{1, 2, 3, 4}));
    // Sockets 1 to 4 are DUTs 3 to 0, so all four low bits are set.
    EXPECT_EQ(s.DutMask(), 0xF);
    EXPECT_EQ(s.controller, sim::Controller::Standard);
    EXPECT_EQ(s.windowBlocks, 16u);
    EXPECT_FALSE(s.programBlocksGiven);
    EXPECT_TRUE(s.eraseBlocks.all);
    EXPECT_FALSE(s.byteSwap);
    EXPECT_FALSE(s.workspaceBytes);
    EXPECT_EQ(s.dump, sim::DumpRange::Written);
    EXPECT_TRUE(s.settings.empty());
}

TEST_F(JobFileTest, EveryKeyIsRead) {
    const sim::JobSpec s = Parse(R"(
image = "img.bin"
operations = ["id_check", "read"]
sockets = [4, 2]
controller = "accelerated"
window_blocks = 4
program_blocks = "0-63,100"
erase_blocks = "5"
byte_swap = true
workspace_bytes = 118271
dump = "full"
[settings]
"Bad block handling type" = 1
"Partition start" = -1
"Name" = "text"
[socket.2]
bad_blocks = [7, 3, 7]
load = "old.bin"
program_fail = [[10, 2]]
erase_fail = [11]
bit_errors = [[12, 0, 3]]
wrong_id = true
never_ready = true
)");
    EXPECT_EQ(s.operations, (std::vector<JobOp>{JobOp::IdCheck, JobOp::Read}));
    // The file lists 4 before 2; the spec holds them ascending.
    EXPECT_EQ(s.sockets, (std::vector<int>{2, 4}));
    // Sockets 2 and 4 give bits 2 and 0: 0x4 + 0x1 = 0x5.
    EXPECT_EQ(s.DutMask(), 0x5);  // socket s is DUT 4-s
    EXPECT_EQ(s.controller, sim::Controller::Accelerated);
    EXPECT_EQ(s.windowBlocks, 4u);
    ASSERT_TRUE(s.programBlocksGiven);
    // Ranges include both ends: "0-63,100" holds 63 and 100 but not 64.
    EXPECT_TRUE(s.programBlocks.Contains(63));
    EXPECT_FALSE(s.programBlocks.Contains(64));
    EXPECT_TRUE(s.programBlocks.Contains(100));
    EXPECT_TRUE(s.eraseBlocks.Contains(5));
    EXPECT_FALSE(s.eraseBlocks.Contains(4));
    EXPECT_TRUE(s.byteSwap);
    EXPECT_EQ(s.workspaceBytes, 118271u);
    EXPECT_EQ(s.dump, sim::DumpRange::Full);
    // The file has "Partition start" before "Name", so indexes 1 and 2 are swapped against it. The
    // size is asserted because the lines below index the list.
    ASSERT_EQ(s.settings.size(), 3u);  // in name order
    EXPECT_EQ(s.settings[0].name, "Bad block handling type");
    EXPECT_EQ(std::get<std::uint32_t>(s.settings[0].value), 1u);
    EXPECT_EQ(std::get<std::string>(s.settings[1].value), "text");
    EXPECT_EQ(std::get<std::uint32_t>(s.settings[2].value), 0xFFFFFFFFu);  // -1 kept as its bit pattern
    // The array counts from 0, so [socket.2] is element 1.
    const sim::SocketSpec& k = s.socket[1];
    // Given as [7, 3, 7]: sorted, with the duplicate dropped.
    EXPECT_EQ(k.badBlocks, (std::vector<std::uint32_t>{3, 7}));
    EXPECT_EQ(k.load, dir / "old.bin");
    ASSERT_EQ(k.programFail.size(), 1u);
    EXPECT_EQ(k.programFail[0], std::make_pair(10u, 2u));
    EXPECT_EQ(k.eraseFail, (std::vector<std::uint32_t>{11}));
    ASSERT_EQ(k.bitErrors.size(), 1u);
    EXPECT_EQ(k.bitErrors[0].bits, 3u);
    EXPECT_TRUE(k.wrongId);
    EXPECT_TRUE(k.neverReady);
    // Socket 1 has no table in the text, so socket 2's keys must not reach it.
    EXPECT_TRUE(s.socket[0].badBlocks.empty());
}

TEST_F(JobFileTest, BadInputNamesTheFileAndTheKey) {
    const std::string img = "image = \"img.bin\"\n";
    // Apart from the first three, each text starts with a valid image line, leaving a single fault
    // to report. Several sit just past a limit: block 2048, page 64, 268435457 bytes, 4294967296
    // (one more than 32 bits hold).
    const struct {
        std::string text;
        std::string key;  // expected after "<file>: "
    } cases[] = {
        {"operations = [\"erase\"]\n", "image: missing"},
        {"image = \"nothing.bin\"\n", "image: no such file"},
        {"image = 5\n", "image: expected a string"},
        {img + "colour = 1\n", "colour: unknown key"},
        {img + "window_blocks = \"16\"\n", "window_blocks: expected an integer"},
        {img + "window_blocks = 0\n", "window_blocks: 0 is outside"},
        {img + "operations = [\"erase\", \"format\"]\n", "operations[1]: unknown operation"},
        {img + "operations = \"erase\"\n", "operations: expected an array"},
        {img + "sockets = [0]\n", "sockets[0]: 0 is outside 1-4"},
        {img + "sockets = [5]\n", "sockets[0]: 5 is outside 1-4"},
        {img + "sockets = []\n", "sockets: no socket in use"},
        {img + "controller = \"fast\"\n", "controller: expected"},
        {img + "dump = \"some\"\n", "dump: expected"},
        {img + "byte_swap = 1\n", "byte_swap: expected true or false"},
        {img + "workspace_bytes = -1\n", "workspace_bytes: -1 is outside 0-268435456"},
        {img + "workspace_bytes = 268435457\n", "workspace_bytes: 268435457 is outside"},
        {img + "workspace_bytes = \"4k\"\n", "workspace_bytes: expected an integer"},
        {img + "program_blocks = \"0-2048\"\n", "program_blocks: block 2048 is outside the device"},
        {img + "erase_blocks = \"9-3\"\n", "erase_blocks: range 9-3 runs backwards"},
        {img + "erase_blocks = \"1,,2\"\n", "erase_blocks: \"\" is not a block"},
        {img + "program_blocks = 7\n", "program_blocks: expected a string"},
        {img + "[settings]\n\"Rate\" = 1.5\n", "settings.\"Rate\": expected an integer or a string"},
        {img + "[settings]\n\"Big\" = 4294967296\n", "settings.\"Big\": 4294967296 does not fit"},
        {img + "[socket.5]\nwrong_id = true\n", "socket.5: a socket is numbered 1 to 4"},
        {img + "[socket.0]\nwrong_id = true\n", "socket.0: a socket is numbered 1 to 4"},
        {img + "[socket.3]\nbadblocks = [1]\n", "socket.3.badblocks: unknown key"},
        {img + "[socket.1]\nbad_blocks = [2048]\n", "socket.1.bad_blocks[0]: 2048 is outside"},
        {img + "[socket.1]\nbad_blocks = [-1]\n", "socket.1.bad_blocks[0]: -1 is outside"},
        {img + "[socket.1]\nprogram_fail = [[1, 64]]\n", "socket.1.program_fail[0][1]: 64 is outside"},
        {img + "[socket.1]\nprogram_fail = [1, 2]\n", "socket.1.program_fail[0]: expected [block, page]"},
        {img + "[socket.2]\nbit_errors = [[1, 2]]\n", "socket.2.bit_errors[0]: expected [block, page, bits]"},
        {img + "[socket.2]\nload = \"gone.bin\"\n", "socket.2.load: no such file"},
        {img + "[socket.2]\nnever_ready = \"yes\"\n", "socket.2.never_ready: expected true or false"},
        {img + "socket = 3\n", "socket: expected [socket.N] tables"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string what = Complaint(c.text);
        // rfind from position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(what.rfind(job.string() + ": ", 0), 0u) << what;
        // The leading ": " makes the key match from its beginning, not as the tail of a longer
        // one. The entries may stop short of the full message, as "window_blocks: 0 is outside"
        // does.
        EXPECT_NE(what.find(": " + c.key), std::string::npos) << what;
    }
}

TEST_F(JobFileTest, SyntaxErrorGivesTheLine) {
    const std::string what = Complaint("image = \"img.bin\"\nwindow_blocks = = 3\n");
    // The doubled equals sign is on the second line of the text, so the line number 2 follows the
    // file name.
    EXPECT_EQ(what.rfind(job.string() + ":2: ", 0), 0u) << what;
}

TEST_F(JobFileTest, ImageLargerThanTheDeviceIsRefused) {
    // A page is 4 + 1 words of two bytes each, hence the 10 bytes below.
    const sim::NandGeometry tiny{.blocks = 2, .pagesPerBlock = 2, .mainWords = 4, .spareWords = 1};
    // 2 blocks x 2 pages x 10 bytes = 40 bytes; the image has 1000.
    try {
        ParseJobText("image = \"img.bin\"\n", job, tiny);
        // Runs only if nothing was thrown; FAIL() records the failure and returns from the test.
        FAIL();
    } catch (const JobFileError& e) {
        EXPECT_NE(std::string(e.what()).find("image: "), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("more than the device's 40"), std::string::npos) << e.what();
    }
}

TEST_F(JobFileTest, MissingJobFileIsOneLine) {
    try {
        sim::LoadJobFile(dir / "absent.toml");
        FAIL();
    } catch (const JobFileError& e) {
        // Compared whole, which also rules out a line break or a key in the message.
        EXPECT_EQ(std::string(e.what()), (dir / "absent.toml").string() + ": cannot read the job file");
    }
}

}  // namespace
