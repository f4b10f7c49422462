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

}  // namespace
