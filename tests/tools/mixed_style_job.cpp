// Whole jobs through the nandjob command with the scheme Mixed style Multiple
// Partition: four sockets with different bad blocks, a style 1 partition
// below a style 2 table partition. Each socket's dump is compared byte for
// byte with a device written by an independent model (the skip placement,
// the table partition counted down from its End, each table page); a
// program failure at block 0 comes after the table blocks; a second job on
// the first one's dumps finds the bad blocks through the tables.
#include <algorithm>
#include <array>

#include "MixedStyleTableModel.h"
#include "scheme_job.h"

using namespace schemejob;

namespace {

constexpr std::uint32_t kImageBlocks = 40;
constexpr std::uint32_t kTableEnd = 39, kTableLength = 6;

using BadBlocks = std::array<std::vector<std::uint32_t>, 4>;  // [socket - 1], ascending

const BadBlocks kBad = {{{5, 36}, {}, {2, 17, 38, 39}, {12, 31, 35}}};

std::string JobText(const std::string& extraSettings, const std::array<std::string, 4>& socketKeys) {
    std::ostringstream t;
    t << "image = \"img.bin\"\noperations = [\"erase\", \"blank_check\", \"program\", \"verify\"]\n"
      << "erase_blocks = \"0-63\"\nwindow_blocks = 8\n[settings]\n\"Bad block handling type\" = 156\n"
      << "\"QMP Partition 1 Start\" = 0\n\"QMP Partition 1 End\" = 29\n\"QMP Partition 1 Length\" = 24\n"
      << "\"QMP Partition 2 Start\" = 30\n\"QMP Partition 2 End\" = " << kTableEnd << "\n"
      << "\"QMP Partition 2 Length\" = " << kTableLength << "\n\"QMP Partition 2 Style\" = 2\n"
      << extraSettings;
    for (int s = 1; s <= 4; ++s) t << "[socket." << s << "]\n" << socketKeys[s - 1];
    return t.str();
}

std::string BadBlocksKey(const std::vector<std::uint32_t>& bad) {
    std::ostringstream t;
    t << "bad_blocks = [";
    for (size_t i = 0; i < bad.size(); ++i) t << (i ? ", " : "") << bad[i];
    t << "]\n";
    return t.str();
}

// The table partition's image block b: counted down from End over the good blocks.
std::uint32_t DownFromEnd(const RefDevice& ref, std::uint32_t b) {
    return testsupport::CountedDownFromEnd(kTableEnd, b, [&](std::uint32_t x) { return ref.badSet.count(x) != 0; });
}

// The first partition's image blocks on the good blocks from 0; the table
// partition's from its End down, page 0 of each the socket's table.
void Expect(RefDevice& ref, const std::vector<std::uint8_t>& image, const std::vector<std::uint32_t>& bad) {
    for (std::uint32_t n = 0; n < 24; ++n)
        ref.WriteBlock(ref.GoodBlock(n), image.data() + size_t(n) * kBlockBytes, kPageBytes);
    const testsupport::MixedTablePageSpec spec{kPageBytes, kMainBytes, 2, kGeo.blocks, 0, false};
    for (std::uint32_t b = kTableEnd - kTableLength + 1; b <= kTableEnd; ++b) {
        const std::uint8_t* block = image.data() + size_t(b) * kBlockBytes;
        std::vector<std::uint8_t> pages(block, block + kBlockBytes);
        const std::vector<std::uint8_t> table = testsupport::MixedTablePage(spec, block, bad);
        std::copy(table.begin(), table.end(), pages.begin());
        ref.WriteBlock(DownFromEnd(ref, b), pages.data(), kPageBytes);
    }
}

class MixedStyleJob : public NandjobRun {
protected:
    void SetUp() override {
        NandjobRun::SetUp();
        image = MakeImage(kImageBlocks, 27);
        WriteFile(dir / "img.bin", image);
    }
    std::array<std::string, 4> FactoryBad() const {
        std::array<std::string, 4> keys;
        for (int s = 0; s < 4; ++s) keys[s] = BadBlocksKey(kBad[s]);
        return keys;
    }
    std::vector<std::uint8_t> image;
};

}  // namespace

TEST_F(MixedStyleJob, TablesSkipPlacementAndSecondJobFromTheTables) {
    ASSERT_EQ(Run("first", JobText("", FactoryBad())), sim::kExitPass) << FileText(dir / "stderr.txt");
    const nlohmann::json r = Report("first");
    EXPECT_EQ(r["scheme"]["id"], 0x9c);
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        EXPECT_EQ(r["sockets"][s - 1]["verdict"], "pass");
        EXPECT_EQ(r["sockets"][s - 1]["bad_blocks"], nlohmann::json(kBad[s - 1]));
        RefDevice ref(kBad[s - 1]);
        Expect(ref, image, kBad[s - 1]);
        EXPECT_TRUE(DumpMatches(SocketDumpFile("first", s), ref.dev));
    }

    // The devices as the first job left them, no factory bad blocks given:
    // the tables tell the bad blocks, and the image lands as before.
    std::array<std::string, 4> loads;
    for (int s = 1; s <= 4; ++s) {
        fs::copy_file(SocketDumpFile("first", s), dir / ("first-" + std::to_string(s) + ".bin"));
        loads[s - 1] = "load = \"first-" + std::to_string(s) + ".bin\"\n";
    }
    ASSERT_EQ(Run("again", JobText("\"bad block detection\" = 1\n", loads)), sim::kExitPass)
        << FileText(dir / "stderr.txt");
    const std::string console = FileText(dir / "again" / "console.log");
    EXPECT_NE(console.find("BBMgr_MixedStyleMPF::BB_TableQueryPage check blk#34, page#0(0 based)\n"),
              std::string::npos);
    EXPECT_NE(console.find("m_bb_mgr_p->BB_GetBadBlockInfo(BadBlockInfo_p) return TRUE\n"), std::string::npos);
    for (int s = 1; s <= 4; ++s)
        EXPECT_EQ(SocketDump("again", s), SocketDump("first", s)) << "socket " << s;
}

// Block 0 of socket 2 fails: it is programmed in the BB map block's turn,
// after every table block.
TEST_F(MixedStyleJob, ProgramFailureAtBlockZeroComesAfterTheTableBlocks) {
    std::array<std::string, 4> keys = FactoryBad();
    keys[1] += "program_fail = [[0, 3]]\n";
    ASSERT_EQ(Run("fail", JobText("", keys)), sim::kExitSocketFailed) << FileText(dir / "stderr.txt");
    const nlohmann::json r = Report("fail");
    EXPECT_EQ(r["sockets"][1]["verdict"], "fail");
    ASSERT_FALSE(r["sockets"][1]["failures"].empty());
    EXPECT_EQ(r["sockets"][1]["failures"][0]["operation"], int(PROGRAM));
    EXPECT_EQ(r["sockets"][1]["failures"][0]["block"], 0);

    RefDevice ref(kBad[1]);
    Expect(ref, image, kBad[1]);
    const std::string dump = SocketDump("fail", 2);
    for (std::uint32_t b = kTableEnd - kTableLength + 1; b <= kTableEnd; ++b) {
        const std::uint32_t phys = DownFromEnd(ref, b);
        for (std::uint32_t p = 0; p < kGeo.pagesPerBlock; ++p) {
            const std::vector<std::uint8_t> want = ref.dev.ReadPageRaw(phys, p);
            const size_t at = (size_t(phys) * kGeo.pagesPerBlock + p) * kPageBytes;
            ASSERT_EQ(dump.compare(at, kPageBytes, reinterpret_cast<const char*>(want.data()), kPageBytes), 0)
                << "table block " << phys << " page " << p;
        }
    }
    for (int s : {1, 3, 4}) EXPECT_EQ(r["sockets"][s - 1]["verdict"], "pass") << s;
}
