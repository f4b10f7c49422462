// Whole jobs through the nandjob command with a scheme that writes bad block
// table copies into the top of every device: each dump compared byte for
// byte with a device built by hand from the scheme's rules.
#include "codes/NAND_m_Ecc1Calculate.h"
#include "scheme_job.h"

using namespace schemejob;

namespace {

const std::uint32_t kTop = kGeo.blocks - 1;

// Page k of a socket's two copies (0 header 1, 1 table 1, 2 header 2, 3 table 2).
std::vector<std::uint8_t> CopyPage(const std::vector<std::uint32_t>& bad, std::uint32_t k) {
    std::vector<std::uint8_t> page(kPageBytes, 0xFF);
    if (k % 2 == 0) {
        std::fill(page.begin(), page.begin() + 64, 0x00);
        page[0] = 'B';
        page[1] = 'B';
        page[2] = 'T';
        page[8] = std::uint8_t(k / 2);
        page[13] = 2;
        page[16] = std::uint8_t(bad.size());
    } else {
        auto put = [&](std::uint32_t b, unsigned pair) {
            page[b / 4] = std::uint8_t((page[b / 4] & ~(3u << (2 * (b % 4)))) | pair << (2 * (b % 4)));
        };
        for (std::uint32_t b : bad) put(b, 0);
        put(kTop, 2);
        put(kTop - 1, 2);
    }
    for (std::uint32_t m = 0; m < 8; ++m) {
        const std::uint16_t v = NAND_m_Ecc1Calculate(page.data() + m * (kMainBytes / 8));
        page[kMainBytes + 2 * m] = std::uint8_t(v);
        page[kMainBytes + 2 * m + 1] = std::uint8_t(v >> 8);
    }
    return page;
}

}  // namespace

// Skip_JX_BBT on this device: the image where the skip map puts it, copy 1
// in pages 0-1 of each socket's highest good block and copy 2 in the next
// one (socket 4's last block is bad), everything else erased.
TEST_F(NandjobRun, JxCopiesInTheTwoHighestGoodBlocks) {
    constexpr std::uint32_t kBlocks = 6;
    const std::vector<std::uint8_t> image = MakeImage(kBlocks, 15);
    WriteFile(dir / "img.bin", image);
    const std::vector<std::uint32_t> bad[4] = {{2}, {5, 6}, {}, {1, kTop}};  // sockets 1-4
    const int status = Run("jx", R"(
image = "img.bin"
operations = ["program", "verify"]
[settings]
"Bad block handling type" = 0xe3
)" + SocketBadBlocksToml(bad));
    ASSERT_EQ(status, sim::kExitPass) << FileText(dir / "stderr.txt");
    const nlohmann::json r = Report("jx");
    EXPECT_EQ(r["scheme"]["name"], "Skip_JX_BBT");
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        EXPECT_EQ(r["sockets"][size_t(s - 1)]["verdict"], "pass");
        RefDevice ref(bad[s - 1]);
        for (std::uint32_t log = 0; log < kBlocks; ++log)
            for (std::uint32_t p = 0; p < kGeo.pagesPerBlock; ++p)
                ref.dev.WritePageRaw(ref.GoodBlock(log), p, image.data() + size_t(log) * kBlockBytes + size_t(p) * kPageBytes);
        for (std::uint32_t copy = 0; copy < 2; ++copy)
            for (std::uint32_t p = 0; p < 2; ++p)
                ref.dev.WritePageRaw(ref.GoodFromTop(copy), p, CopyPage(bad[s - 1], 2 * copy + p).data());
        EXPECT_TRUE(DumpMatches(SocketDumpFile("jx", s), ref.dev));
    }
}
