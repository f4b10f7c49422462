// What report.json and the warning lines of nandjob tell about a job:
// failures by operation name and device place, image blocks that were or
// were never programmed, the socket read back, settings nothing read.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "TestFiles.h"
#include "nandjob_run.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

using nandjobtest::Ran;
using nandjobtest::RunCommand;

class NandjobReport : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testsupport::FreshTestDir("nandjob-report");
        nandjobtest::WritePatternImage(dir / "img6.bin", 6);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs text as job.toml; the report of the run.
    json Run(const std::string& text, Ran* ran = nullptr) {
        std::ofstream(dir / "job.toml") << text;
        const Ran r = RunCommand(dir, {"run", "job.toml", "--quiet"});
        if (ran) *ran = r;
        std::ifstream in(dir / "job" / "report.json");
        return in ? json::parse(in) : json();
    }

    fs::path dir;
};

const std::string kSkip = "[settings]\n\"Bad block handling type\" = 1\n";

// A failure names its operation and the failing device's own block and page,
// also where the module passes no address (the last page's status is read
// after the block) or its logical block; failures that are not at a place
// have none.
TEST_F(NandjobReport, FailuresNameTheOperationAndTheDevicePlace) {
    const struct {
        const char* name;
        std::string socketTables;
        int socket;
        json expected;  // the first failure of that socket, all but address and expected
    } cases[] = {
        {"last page of the image",
         "[socket.2]\nprogram_fail = [[5, 63]]\n",
         2,
         {{"operation", 3}, {"operation_name", "program"}, {"during", "program"}, {"block", 5}, {"page", 63}}},
        {"page inside a block",
         "[socket.3]\nprogram_fail = [[5, 3]]\n",
         3,
         {{"operation", 3}, {"operation_name", "program"}, {"during", "program"}, {"block", 5}, {"page", 3}}},
        // Bad block 1 moves logical block 4 to device block 5 on this socket.
        {"skipped to another block",
         "[socket.1]\nbad_blocks = [1]\nprogram_fail = [[5, 0]]\n",
         1,
         {{"operation", 3}, {"operation_name", "program"}, {"during", "program"}, {"block", 5}, {"page", 0}}},
        {"erase",
         "[socket.4]\nerase_fail = [5]\n",
         4,
         {{"operation", 2}, {"operation_name", "erase"}, {"during", "erase"}, {"block", 5}, {"page", nullptr}}},
        {"verify",
         "[socket.2]\nbit_errors = [[4, 2, 3]]\n",
         2,
         {{"operation", 5}, {"operation_name", "verify"}, {"during", "verify"}, {"block", 4}, {"page", 2}}},
        {"never ready",
         "[socket.1]\nnever_ready = true\n",
         1,
         {{"operation", 6}, {"operation_name", "read"}, {"during", "power_up"}, {"block", nullptr}, {"page", nullptr}}},
        {"wrong ID",
         "[socket.3]\nwrong_id = true\n",
         3,
         {{"operation", 0},
          {"operation_name", "id_check"},
          {"during", "power_up"},
          {"block", nullptr},
          {"page", nullptr}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Ran r;
        const json report = Run(
            "image = \"img6.bin\"\noperations = [\"erase\", \"program\", \"verify\"]\n" + kSkip + c.socketTables, &r);
        ASSERT_EQ(r.status, 1) << r.err << r.out;
        const json& failures = report["sockets"][c.socket - 1]["failures"];
        ASSERT_FALSE(failures.empty());
        json got = failures[0];
        got.erase("address");
        got.erase("expected");
        EXPECT_EQ(got, c.expected);
    }
}

// Image blocks holding data that a passing socket never got: one warning
// line (also with --quiet) and the report's per-socket fields; the job still
// passes.
TEST_F(NandjobReport, ImageDataNeverProgrammedIsWarnedAndReported) {
    nandjobtest::WritePatternImage(dir / "img24.bin", 24);
    nandjobtest::WritePatternImage(dir / "gaps.bin", 6, {3});
    const struct {
        const char* name;
        std::string job;
        std::string programmed, unprogrammed;  // socket 1's fields
        std::string warning;                   // the whole of stderr
    } cases[] = {
        {"whole image programmed", "image = \"img6.bin\"\n", "0-5", "", ""},
        {"program list past the image", "image = \"img24.bin\"\nprogram_blocks = \"100-200\"\n", "", "0-23",
         "job.toml: warning: 24 image blocks holding data were never programmed on sockets 1, 2, 3, 4: 0-23\n"},
        {"program list inside the image", "image = \"img24.bin\"\nprogram_blocks = \"0-9,12\"\n", "0-9,12",
         "10-11,13-23",
         "job.toml: warning: 13 image blocks holding data were never programmed on sockets 1, 2, 3, 4: "
         "10-11,13-23\n"},
        {"no program", "image = \"img6.bin\"\noperations = []\n", "", "0-5",
         "job.toml: warning: 6 image blocks holding data were never programmed on sockets 1, 2, 3, 4: 0-5\n"},
        {"an erased block left out", "image = \"gaps.bin\"\nprogram_blocks = \"0-2,4-5\"\n", "0-2,4-5", "", ""},
        {"two sockets in use", "image = \"img6.bin\"\nsockets = [2, 3]\noperations = []\n", "", "",
         "job.toml: warning: 6 image blocks holding data were never programmed on sockets 2, 3: 0-5\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Ran r;
        const json report = Run(c.job + kSkip, &r);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, c.warning);
        const json& s1 = report["sockets"][0];
        if (s1["in_use"] == true) {
            EXPECT_EQ(s1["programmed_image_blocks"]["blocks"], c.programmed);
            EXPECT_EQ(s1["unprogrammed_image_data"]["blocks"], c.unprogrammed);
        }
        EXPECT_EQ(report["warnings"].size(), c.warning.empty() ? 0u : 1u);
    }
}

// A whole-device image with Skip Bad Blocks: the blocks past what the scheme
// maps (device blocks minus "BB: max allowed") are never programmed.
TEST_F(NandjobReport, WholeDeviceImageWithSkipWarnsOfTheBlocksPastTheMap) {
    nandjobtest::WritePatternImage(dir / "full.bin", 2048);
    Ran r;
    const json report = Run("image = \"full.bin\"\noperations = [\"program\"]\nsockets = [1, 3]\n" + kSkip, &r);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err,
              "job.toml: warning: 40 image blocks holding data were never programmed on sockets 1, 3: 2008-2047\n");
    EXPECT_EQ(report["image"], json({{"blocks", 2048}, {"blocks_with_data", 2048}}));
    for (int s : {1, 3}) {
        EXPECT_EQ(report["sockets"][s - 1]["programmed_image_blocks"], json({{"count", 2008}, {"blocks", "0-2007"}}));
        EXPECT_EQ(report["sockets"][s - 1]["unprogrammed_image_data"], json({{"count", 40}, {"blocks", "2008-2047"}}));
        EXPECT_EQ(report["sockets"][s - 1]["verdict"], "pass");
    }
}

// readback.bin is one socket's content: the highest-numbered one still active.
TEST_F(NandjobReport, ReadBackNamesItsSocket) {
    const struct {
        const char* name;
        std::string job;
        int socket;
    } cases[] = {
        {"all four", "", 4},
        {"two in use", "sockets = [1, 2]\n", 2},
        {"socket 4 dropped at power-up", "", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool dropFour = c.socket == 3;
        Ran r;
        const json report = Run("image = \"img6.bin\"\noperations = [\"erase\", \"program\", \"read\"]\n" + c.job +
                                    kSkip + (dropFour ? "[socket.4]\nwrong_id = true\n" : ""),
                                &r);
        EXPECT_EQ(r.status, dropFour ? 1 : 0) << r.err;
        EXPECT_EQ(report["readback"]["file"], "readback.bin");
        EXPECT_EQ(report["readback"]["socket"], c.socket);
        EXPECT_NE(r.out.find("read back from socket " + std::to_string(c.socket) + " into readback.bin\n"),
                  std::string::npos)
            << r.out;
    }
    EXPECT_TRUE(Run("image = \"img6.bin\"\n" + kSkip)["readback"].is_null());  // no read
}

// A setting no part of the module asked for (a misspelt name) is named.
TEST_F(NandjobReport, SettingsNeverReadAreNamed) {
    Ran r;
    json report =
        Run("image = \"img6.bin\"\noperations = [\"program\"]\n" + kSkip +
                "\"Bad Block Marker Offst\" = 1\n\"Required good block area: Start block\" = 0\n\"zz\" = \"text\"\n",
            &r);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "job.toml: warning: settings the module never read: \"Bad Block Marker Offst\", \"zz\"\n");
    EXPECT_EQ(report["unread_settings"], json({"Bad Block Marker Offst", "zz"}));
    report = Run("image = \"img6.bin\"\noperations = [\"program\"]\n" + kSkip, &r);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(report["unread_settings"], json::array());
}

// One fault, one exit status, whether or not a healthy socket stands beside
// it: when every socket in use has failed through DutFail, the host error
// the module raises next is their failure (exit 1), not a stopped job.
TEST_F(NandjobReport, SameFaultSameExitStatus) {
    const struct {
        const char* name;
        std::string socketKey;
        bool besideHealthy;
    } cases[] = {
        {"bad block 0", "bad_blocks = [0]\n", false},   {"bad block 0", "bad_blocks = [0]\n", true},
        {"never ready", "never_ready = true\n", false}, {"never ready", "never_ready = true\n", true},
        {"wrong ID", "wrong_id = true\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.besideHealthy ? " beside a healthy socket" : " everywhere"));
        std::string job = "image = \"img6.bin\"\noperations = [\"erase\", \"program\", \"verify\"]\n" + kSkip;
        for (int s = 1; s <= (c.besideHealthy ? 3 : 4); ++s)
            job += "[socket." + std::to_string(s) + "]\n" + c.socketKey;
        Ran r;
        const json report = Run(job, &r);
        EXPECT_EQ(r.status, 1) << r.out;
        for (int s = 1; s <= 4; ++s)
            EXPECT_EQ(report["sockets"][s - 1]["verdict"], c.besideHealthy && s == 4 ? "pass" : "fail") << s;
        EXPECT_EQ(report["stopped_by_host_error"], false);
    }
    // A host error while sockets stand is the job's stop.
    Ran r;
    const json report = Run("image = \"img6.bin\"\n" + kSkip +
                                "\"Required good block area: Start block\" = 2040\n"
                                "\"Required good block area: Number of blocks\" = 10\n",
                            &r);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(report["stopped_by_host_error"], true);
    EXPECT_NE(r.out.find("host error: "), std::string::npos) << r.out;
}

// Every device page programmed again without an erase between is named per
// socket: none in an ordinary job, each page of the image in a second program.
TEST_F(NandjobReport, PagesProgrammedTwiceAreNamedPerSocket) {
    const json once = Run("image = \"img6.bin\"\noperations = [\"erase\", \"program\"]\n" + kSkip +
                          "[socket.2]\nbad_blocks = [1]\n");
    for (int s = 1; s <= 4; ++s) EXPECT_EQ(once["sockets"][s - 1]["programmed_twice"], json::array()) << s;

    const json twice = Run("image = \"img6.bin\"\noperations = [\"program\", \"program\"]\n" + kSkip);
    const json& pages = twice["sockets"][0]["programmed_twice"];
    ASSERT_EQ(pages.size(), 6u * 64u);
    EXPECT_EQ(pages[0], json({{"block", 0}, {"page", 0}}));
    EXPECT_EQ(pages[6 * 64 - 1], json({{"block", 5}, {"page", 63}}));
}

}  // namespace
