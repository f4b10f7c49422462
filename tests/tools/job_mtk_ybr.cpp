// Whole jobs through the nandjob command with the YBR NAND Training scheme
// on this device, four sockets with different bad blocks (none, two below
// the reserved area, some in it and the last block, the second highest
// block): each dump compared byte for byte with a device built from the
// replacement rule and the page model.
#include <map>

#include "YbrPageModel.h"
#include "byte_order.h"
#include "scheme_job.h"

using namespace schemejob;

TEST_F(NandjobRun, YbrReplacementsAndTablePagesOnFourSockets) {
    constexpr std::uint32_t kBlocks = 10, kTable = 20, kMask = 256, kRbaStart = 2048 - kTable - 2;
    const std::vector<std::uint8_t> image = MakeImage(kBlocks, 51);
    WriteFile(dir / "img.bin", image);
    const std::vector<std::uint32_t> bad[4] = {{}, {5, 9}, {5, 9, 30, 2027, 2047}, {3, 2030, 2046}};
    const std::string job =
        "image = \"img.bin\"\noperations = [\"program\", \"verify\"]\n[settings]\n"
        "\"Bad block handling type\" = 0x94\n\"Bad Block Table Size\" = 20\n"
        "\"Bit Mask Table Size\" = 256\n" +
        SocketBadBlocksToml(bad);
    ASSERT_EQ(Run("ybr", job), sim::kExitPass) << FileText(dir / "stderr.txt");
    const std::vector<std::uint8_t> erased(kPageBytes, 0xFF);
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        RefDevice ref(bad[s - 1]);
        std::map<std::uint32_t, std::uint32_t> repl;
        std::uint32_t next = kRbaStart;
        ybrmodel::Bytes mask(kMask, 0xFF), table(kTable, 0xFF);
        std::uint32_t at = 0;
        for (std::uint32_t b : bad[s - 1]) {
            if (b >= kRbaStart) continue;
            while (ref.badSet.count(next)) ++next;
            repl[b] = next++;
            mask[b / 8] &= std::uint8_t(~(1u << (b % 8)));
            store_le16(&table[at], std::uint16_t(b));
            at += 2;
        }
        for (std::uint32_t log = 0; log < kBlocks; ++log)
            ref.WriteBlock(repl.count(log) ? repl[log] : log, image.data() + size_t(log) * kBlockBytes, kPageBytes);
        ybrmodel::Bytes block(kBlockBytes, 0xFF);
        const ybrmodel::Bytes header = {std::uint8_t(next), std::uint8_t(next >> 8)};
        const std::pair<std::uint32_t, const ybrmodel::Bytes*> built[] = {{0, &header}, {3, &mask}, {4, &table}};
        for (const auto& [page, fields] : built) {
            const ybrmodel::Bytes p =
                ybrmodel::ModelPage(erased.data(), kPageBytes, kMainBytes, true, page == 0 ? 12 : 0, *fields);
            std::copy(p.begin(), p.end(), block.begin() + std::ptrdiff_t(page) * kPageBytes);
        }
        const std::uint32_t first = ref.GoodFromTop(0), second = ref.GoodFromTop(1);
        ref.WriteBlock(first, block.data(), kPageBytes);
        ref.WriteBlock(second, block.data(), kPageBytes);
        EXPECT_TRUE(DumpMatches(SocketDumpFile("ybr", s), ref.dev));
    }
}
