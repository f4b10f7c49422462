// The MX boot layout schemes and the i.MX51 table scheme through the nandjob
// command on this device (16-bit bus, 4096 + 128-byte pages), which each of
// them refuses at initialisation: the job stops with its error and no device
// is touched.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "nandjob_run.h"
#include "sim/host/Report.h"

namespace fs = std::filesystem;
using testsupport::FileText;
using testsupport::FreshTestDir;

namespace {

// The dump of a fresh device of this type, with a factory bad block unless bad < 0.
std::string FreshDump(int bad) {
    sim::NandDevice dev{sim::NandGeometry{}};
    if (bad >= 0) {
        dev.Faults().factoryBad.insert(std::uint32_t(bad));
        dev.ApplyFactoryMarks();
    }
    std::ostringstream os;
    sim::WriteDump(dev, sim::DumpRange::Written, os);
    return os.str();
}

struct Refusal {
    unsigned id;
    const char* name;
    const char* file;
    int code;
    const char* message;
    const char* console;  // a line on the debug console, or null
    const char* settings = "";  // beyond the scheme's ID
};

TEST(MxBootJobs, EachSchemeStopsTheJobAtInitialisationAndLeavesTheDevicesErased) {
    const Refusal cases[] = {
        {0x86, "Skip_MX31", "BBMgr_Skip_MX31", 40, "",
         "BBM Skip_MX31 only support device with 2048 + 64 bytes page size.\n"},
        {0x54, "Skip with KVT", "BBMgr_Skip_KVT", 553, "device data width specified niether 16 nor 8!?", nullptr},
        {0xb1, "Skip_MX51", "BBMgr_Skip_MX51", 40, "",
         "BBM Skip_MX51 only support device with 4096 + 224 bytes page size.\n"},
        {0xc5, "Skip_iMX51_2Kpage", "BBMgr_Skip_iMX51_2Kpage", 40, "",
         "BBM Skip_iMX51_2Kpage only support device with 2048 bytes page size.\n", "\"SMP Partition Number\" = 0\n"},
    };
    const fs::path dir = FreshTestDir("mxbootjobs");
    nandjobtest::WritePatternImage(dir / "img.bin", 8);
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "mx" + std::to_string(c.id);
        std::ofstream(dir / (name + ".toml")) << "image = \"img.bin\"\n"
                                                 "operations = [\"erase\", \"program\", \"verify\"]\n"
                                                 "[settings]\n"
                                                 "\"Bad block handling type\" = "
                                              << c.id << "\n"
                                              << c.settings << "[socket.2]\nbad_blocks = [5]\n";
        const nandjobtest::Ran ran = nandjobtest::RunCommand(dir, {"run", name + ".toml", "--out", name, "--quiet"});
        ASSERT_EQ(ran.status, sim::kExitStopped) << ran.err;
        const nlohmann::json r = nlohmann::json::parse(std::ifstream(dir / name / "report.json"));
        EXPECT_EQ(r["scheme"]["id"], c.id);
        ASSERT_TRUE(r["host_error"].is_object());
        EXPECT_EQ(r["host_error"]["code"], c.code);
        EXPECT_EQ(r["host_error"]["file"], c.file);
        EXPECT_EQ(r["host_error"]["message"], c.message);
        EXPECT_TRUE(r["operations"].empty());
        if (c.console) {
            EXPECT_NE(FileText(dir / name / "console.log").find(c.console), std::string::npos);
        }
        // Erased devices: nothing but socket 2's factory mark.
        for (int s = 1; s <= 4; ++s)
            EXPECT_TRUE(FileText(dir / name / ("socket-" + std::to_string(s) + ".bin")) == FreshDump(s == 2 ? 5 : -1))
                << "socket " << s;
    }
    fs::remove_all(dir);
}

}  // namespace
