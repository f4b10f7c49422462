// Whole jobs through the nandjob command with the Monahans schemes: each is
// made for 64-byte spare areas (the composite with a FlashFX part for
// 2048-byte main areas), so on this device every one stops the job at
// initialisation with its own unit named, before anything is written.
#include "scheme_job.h"

using namespace schemejob;

namespace {
class MonahansJob : public NandjobRun {
protected:
    // Runs the job of this scheme and settings on sockets with these bad
    // blocks; it must stop with 553 from unit and leave every device as it was.
    void ExpectRefused(const std::string& name, const std::string& settings, const char* unit, const char* message,
                       const std::vector<std::uint32_t> (&bad)[4]) {
        const int status = Run(name, R"(
image = "img.bin"
operations = ["erase", "program", "verify"]
[settings]
)" + settings + SocketBadBlocksToml(bad));
        EXPECT_EQ(status, sim::kExitStopped);
        const nlohmann::json r = Report(name);
        ASSERT_TRUE(r["host_error"].is_object()) << r.dump();
        EXPECT_EQ(r["host_error"]["code"], 553);
        EXPECT_EQ(r["host_error"]["file"], unit);
        EXPECT_EQ(r["host_error"]["message"], message);
        for (int s = 1; s <= 4; ++s) {
            RefDevice untouched(bad[s - 1]);
            EXPECT_TRUE(DumpMatches(SocketDumpFile(name, s), untouched.dev)) << "socket " << s;
        }
    }
};
}  // namespace

TEST_F(MonahansJob, MonahansSchemesRefuseThisDeviceBeforeWriting) {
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
        ExpectRefused(std::string("mon") + id,
                      std::string("\"Bad block handling type\" = ") + id +
                          "\n\"MON: Number of Reserved blocks\" = 16\n\"Spare area\" = 1\n",
                      unit, "Only Large page devices supportted by this BBM now", bad);
    }
}

// The composite's 2048-byte main areas: this device's 4096 stop the job
// before either part is made.
TEST_F(MonahansJob, MonahansFx41MixRefusesThisDeviceBeforeWriting) {
    WriteFile(dir / "img.bin", MakeImage(4, 32));
    const std::vector<std::uint32_t> bad[4] = {{}, {9}, {}, {3}};
    ExpectRefused("mix", "\"Bad block handling type\" = 0xec\n\"MON: Number of Reserved blocks\" = 5\n",
                  "BBMgr_Monahans_FX41_MIX", "Only 2048 page devices supportted by this BBM now", bad);
}
