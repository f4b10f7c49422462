// Whole jobs through the nandjob command with the Monahans schemes: each is
// made for 64-byte spare areas, so on this device (128 bytes) every one
// stops the job at initialisation with its own unit named, before anything
// is written.
#include "scheme_job.h"

using namespace schemejob;

TEST_F(NandjobRun, MonahansSchemesRefuseThisDeviceBeforeWriting) {
    WriteFile(dir / "img.bin", MakeImage(4, 31));
    const std::pair<const char*, const char*> schemes[] = {
        {"0x6c", "BBMgr_Monahans"},
        {"0xc9", "BBMgr_Monahans_AtmelECC"},
        {"0xe6", "BBMgr_Monahans_InternalECC"},
        {"0xe9", "BBMgr_Monahans_InternalECC_V2"},
    };
    const std::vector<std::uint32_t> bad[4] = {{7}, {}, {2, 2047}, {}};
    for (const auto& [id, unit] : schemes) {
        SCOPED_TRACE(unit);
        const std::string name = std::string("mon") + id;
        const int status = Run(name, std::string(R"(
image = "img.bin"
operations = ["erase", "program", "verify"]
[settings]
"Bad block handling type" = )") + id + R"(
"MON: Number of Reserved blocks" = 16
"Spare area" = 1
)" + SocketBadBlocksToml(bad));
        EXPECT_EQ(status, sim::kExitStopped);
        const nlohmann::json r = Report(name);
        ASSERT_TRUE(r["host_error"].is_object()) << r.dump();
        EXPECT_EQ(r["host_error"]["code"], 553);
        EXPECT_EQ(r["host_error"]["file"], unit);
        EXPECT_EQ(r["host_error"]["message"], "Only Large page devices supportted by this BBM now");
        for (int s = 1; s <= 4; ++s) {
            RefDevice untouched(bad[s - 1]);
            EXPECT_TRUE(DumpMatches(SocketDumpFile(name, s), untouched.dev)) << "socket " << s;
        }
    }
}
