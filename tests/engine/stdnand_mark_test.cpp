// Writes the engine makes besides the image: new bad blocks named by the
// scheme, marker pages on initial bad blocks, pre-programmed blocks; and the
// errors of the power-up's closing steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "EngineTestScheme.h"
#include "HostErrors.h"

namespace {

using testscheme::g_rec;
using testscheme::g_test;
using rig::LogHas;
using testsupport::CaughtHostError;

// A patterned image whose mark word (spare word 0) stays erased.
std::vector<u8> Image(const rig::EngineRig& r, u32 blocks) {
    // Byte offset of the first spare word. The marks in the new-bad-block test lie at bytes 512
    // and 513 of a small page, which is this word, so the image must keep it at 0xFF or its blocks
    // would look marked.
    const u32 mark = r.spec.geometry.mainWords * r.spec.geometry.WordBytes();
    const u32 markEnd = mark + r.spec.geometry.WordBytes();
    // The pattern changes with block, page and byte, so a page written to the wrong place shows
    // up. It is cut to 8 bits: block 1, page 2, byte 3 gives 31 + 14 + 3 + 1 = 49.
    return r.MakeImage(blocks, [=](u32 b, u32 p, u32 i) {
        return i >= mark && i < markEnd ? u8{0xFF} : static_cast<u8>(b * 31 + p * 7 + i + 1);
    });
}

std::vector<u8> ImagePage(const rig::EngineRig& r, const std::vector<u8>& img, u32 block, u32 page) {
    // Pages follow each other block by block, spare bytes included. With 32 pages per block, block
    // 1 page 2 would be page 34 of the image. The cast widens the product before it can overflow
    // 32 bits.
    const size_t at = (static_cast<size_t>(block) * r.spec.geometry.pagesPerBlock + page) * r.PageBytes();
    return {img.begin() + at, img.begin() + at + r.PageBytes()};
}

// Programs the first `blocks` image blocks through one window.
u32 ProgramImage(rig::EngineRig& r, std::vector<u8>& img, u32 blocks) {
    // The host and the window are given the same buffer, so the caller has to keep it alive
    // through the call. The result is the engine's own, and the tests take 0 as success.
    r.host.SetImage(img);
    ImagePageInfo w = rig::EngineRig::Window(img, 0, 0, blocks);
    return r.engine->Program(w);
}

// What the scheme answers about its new bad blocks and what must follow: 0 counts and writes them,
// 1 counts them without writing, 2 does neither.
struct NewBadCase {
    const char* name;
    int answer;
    bool counted;  // the listed blocks are bad in the primary info
    bool written;  // and get their mark pages at the first Program
};

class NewBadBlocks : public ::testing::TestWithParam<NewBadCase> {};

// Power-up collects the scheme's blocks and the first Program writes their marks, so the info
// bytes are checked before programming and the pages after it.
TEST_P(NewBadBlocks, AreCountedAndWrittenAsTheSchemeAnswers) {
    const NewBadCase& c = GetParam();
    rig::EngineRig r(rig::Small16());
    testscheme::Select(r);
    g_test.markAnswer = c.answer;
    // The index is the socket, and the info byte holds one bit per socket: block 40 on socket 1
    // gives 0x2, block 41 on socket 3 gives 0x8.
    g_test.newBad[1] = {40};
    g_test.newBad[3] = {41, 6};  // 6 was bad at power-up already
    g_test.markPages = 2;
    // Pairs of byte offset and value. The main byte at 20 shows that the whole pattern is written,
    // not the mark word alone.
    g_test.markPattern = {{512, 0x00}, {513, 0x00}, {20, 0x12}};  // the mark word and one main byte
    r.SetFactoryBad(3, {6});
    r.StartPowered();
    const u8* info = r.engine->PrimaryBadBlockInfo();
    EXPECT_EQ(info[40], c.counted ? 0x2 : 0x0);
    EXPECT_EQ(info[41], c.counted ? 0x8 : 0x0);
    // Holds for all three answers, because this bit comes from the power-up scan and not from the
    // scheme.
    EXPECT_EQ(info[6], 0x8);

    // The image covers blocks 0 and 1, so whatever appears in blocks 40 and 41 comes from the
    // marking.
    std::vector<u8> img = Image(r, 2);
    ASSERT_EQ(ProgramImage(r, img, 2), 0u);
    std::vector<u8> marked(r.PageBytes(), 0xFF);
    marked[512] = marked[513] = 0x00;
    marked[20] = 0x12;
    for (u32 p = 0; p < 2; ++p) {
        // Comparing the equality with the flag tests both outcomes: the page must match the
        // pattern when written and must differ from it otherwise.
        EXPECT_EQ(r.ReadPage(1, 40, p) == marked, c.written) << p;
        EXPECT_EQ(r.ReadPage(3, 41, p) == marked, c.written) << p;
    }
    // Two mark pages were asked for, so page 2 is the first that must stay untouched.
    EXPECT_FALSE(r.Device(1).PageProgrammed(40, 2));
    // Socket 3 is included although it has a new bad block of its own: that one is 41, and its
    // marking must not spill into block 40.
    for (int other : {0, 2, 3}) EXPECT_TRUE(r.Device(other).BlockErased(40));
    EXPECT_TRUE(r.Device(3).BadBlockWrites().empty());  // block 6 is not written again

    r.engine->PowerDown();
    // The bad blocks found at power-down must agree with those recorded, also for blocks that were
    // counted without being written.
    EXPECT_FALSE(LogHas(r.host, "Inconsistent Bad Block Info"));
    EXPECT_EQ(g_rec.cleanUps, 1);
    EXPECT_TRUE(r.host.DutFails().empty());
    EXPECT_TRUE(r.DevicesClean());
}

INSTANTIATE_TEST_SUITE_P(Table, NewBadBlocks,
                         ::testing::Values(NewBadCase{"Written", 0, true, true},
                                           NewBadCase{"CountedOnly", 1, true, false},
                                           NewBadCase{"Nothing", 2, false, false}),
                         [](const auto& p) { return std::string(p.param.name); });

// A large-page device record of the given bus width (2048 main units).
rig::DeviceSpec LargePage(u8 width) {
    // For 8 bits the width is changed twice, in the record given to the engine and in the
    // simulated geometry that sizes the pages. Changing one alone would leave the two in
    // disagreement.
    rig::DeviceSpec s = rig::ThisDevice();
    if (width == 8) {
        s.parms.DataWidth = 8;
        s.geometry.busWidth = 8;
    }
    return s;
}

// The marker lies 5 bytes into the spare area: 0x805 is 2048 + 5 and 0x1005 is 4096 + 5. The four
// zero bytes for an 8-bit bus are thus at 0x805, 0x815, 0x825 and 0x835.
struct MarkerCase {
    const char* name;
    u8 width;
    u32 markerAt;  // first of the four zero bytes, then every 16 bytes
};

class MarkerPages : public ::testing::TestWithParam<MarkerCase> {};

TEST_P(MarkerPages, EveryPageOfAnInitialBadBlockGetsFourZeroBytesInTheSpareArea) {
    const MarkerCase& c = GetParam();
    rig::EngineRig r(LargePage(c.width));
    testscheme::Select(r);
    r.host.SetSetting("Bad block handling type", 0x58);
    // Block 7 is bad on two sockets and block 30 on one, so the test tells apart marking by socket
    // from marking a block on all of them.
    r.SetFactoryBad(0, {7});
    r.SetFactoryBad(2, {7, 30});
    r.StartPowered();
    // One image block is enough to set off the marking; blocks 7 and 30 lie outside it.
    std::vector<u8> img = Image(r, 1);
    ASSERT_EQ(ProgramImage(r, img, 1), 0u);

    const u32 pages = r.spec.geometry.pagesPerBlock;
    const u32 mainBytes = r.spec.geometry.mainWords * r.spec.geometry.WordBytes();
    for (auto [dut, block] : {std::pair{0, 7u}, std::pair{2, 7u}, std::pair{2, 30u}}) {
        for (u32 p = 0; p < pages; ++p) {
            // Builds the whole expected page, so a stray byte anywhere in the main or spare area
            // fails. On pages 0 and 1 the marker bytes vanish among the zeros of the factory
            // marks.
            std::vector<u8> expect(r.PageBytes(), 0xFF);
            for (u32 q = 0; q < 4; ++q) expect[c.markerAt + 16 * q] = 0x00;
            if (p < 2)  // the factory marks: the whole spare area
                std::fill(expect.begin() + mainBytes, expect.end(), 0x00);
            ASSERT_EQ(r.ReadPage(dut, block, p), expect) << "dut " << dut << " block " << block << " page " << p;
        }
        // Counts the writes themselves. Page contents alone would not show a page that was written
        // twice or, on pages 0 and 1, a marker that added nothing visible.
        EXPECT_EQ(std::count_if(r.Device(dut).BadBlockWrites().begin(), r.Device(dut).BadBlockWrites().end(),
                                [&](const auto& w) { return w.first == block; }),
                  static_cast<long>(pages));
    }
    // Each of these blocks is bad on another socket and good here, so it has to stay erased.
    EXPECT_TRUE(r.Device(1).BlockErased(7));
    EXPECT_TRUE(r.Device(0).BlockErased(30));
    EXPECT_EQ(r.Device(1).BadBlockWrites().size() + r.Device(3).BadBlockWrites().size(), 0u);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(r.Device(i).DoublePrograms().empty());
    EXPECT_TRUE(r.host.DutFails().empty());
}

// On a 16-bit bus the main area is 4096 bytes: the marker goes right after it.
INSTANTIATE_TEST_SUITE_P(Table, MarkerPages,
                         ::testing::Values(MarkerCase{"Bus8", 8, 0x805}, MarkerCase{"Bus16", 16, 0x1005}),
                         [](const auto& p) { return std::string(p.param.name); });

// No factory bad block is set up, so the handling type and the page size alone are enough to stop
// the program. Power-up runs outside the lambda and must succeed; the error belongs to Program.
TEST(MarkerPagesSmall, SmallPageDeviceStopsTheProgram) {
    rig::EngineRig r(rig::Small16());
    testscheme::Select(r);
    r.host.SetSetting("Bad block handling type", 0x58);
    r.StartPowered();
    std::vector<u8> img = Image(r, 1);
    const sim::HostError e = CaughtHostError([&] { ProgramImage(r, img, 1); });
    EXPECT_EQ(e.code, ERR_CONFIG);
    EXPECT_EQ(e.file, "stdnand");
    EXPECT_EQ(e.message, "MarkBadBlock() can only run with large page device!");
}

TEST(PreProgrammed, BlocksGoFirstAreDeselectedAndComeBackAtTheNextPowerUp) {
    rig::DeviceSpec s = rig::Small16();
    s.params.Blocks = 16;  // image area; the device has 64 blocks
    rig::EngineRig r(s);
    testscheme::Select(r);
    // Each entry pairs an image block with one target block per socket: image block 1 goes to 5,
    // 6, 7 and 8 on sockets 0 to 3. Entry 2 is for the deselected block, and entry 100 lies beyond
    // the image.
    g_test.preProg = {{1, {5, 6, 7, 8}}, {2, {9, 9, 9, 9}}, {100, {60, 61, 62, 63}}};
    r.StartPowered();
    r.host.SectorSelectedSet(SECTOR_LIST_PROGRAM, 2, 0);  // the host leaves block 2 out
    std::vector<u8> img = Image(r, 4);
    ASSERT_EQ(ProgramImage(r, img, 4), 0u);
    EXPECT_TRUE(r.host.DutFails().empty());

    // Page data asked for: the pre-programmed block, the one beyond the image
    // (as the last device block), then the image.
    ASSERT_GE(g_rec.dataBlocks.size(), 4u);
    EXPECT_EQ(g_rec.dataBlocks[0], 1u);
    // Block number 100 does not exist on a device of 64 blocks, so its data is requested as block
    // 63, the last one.
    EXPECT_EQ(g_rec.dataBlocks[1], 63u);
    EXPECT_EQ(g_rec.dataBlocks[2], 0u);
    // One request for block 1 means the image pass skipped it after the pre-programming. Block 2
    // must not be requested by either pass.
    EXPECT_EQ(std::count(g_rec.dataBlocks.begin(), g_rec.dataBlocks.end(), 1u), 1);
    EXPECT_EQ(std::count(g_rec.dataBlocks.begin(), g_rec.dataBlocks.end(), 2u), 0);

    const u32 pages = r.spec.geometry.pagesPerBlock;
    const std::vector<u8> erased(r.PageBytes(), 0xFF);
    for (int dut = 0; dut < 4; ++dut) {
        for (u32 p = 0; p < pages; ++p) {
            ASSERT_EQ(r.ReadPage(dut, 5 + dut, p), ImagePage(r, img, 1, p)) << dut << " " << p;
            EXPECT_EQ(r.ReadPage(dut, 60 + dut, p), erased);
            // Data beyond the image reads as 0xFF, just like an erased page. The device's own
            // record is what proves that these pages were programmed.
            EXPECT_TRUE(r.Device(dut).PageProgrammed(60 + dut, p));
            EXPECT_EQ(r.ReadPage(dut, 3, p), ImagePage(r, img, 3, p));
        }
        EXPECT_TRUE(r.Device(dut).BlockErased(1));  // not programmed again by the image pass
        EXPECT_TRUE(r.Device(dut).BlockErased(9));  // not selected: left alone
    }
    // The engine removes the block from the program list itself, which keeps the image pass from
    // writing it to its normal place.
    EXPECT_FALSE(r.host.Selected(SECTOR_LIST_PROGRAM, 1));

    // Power-down leaves the selection alone and the next power-up restores it. Just the engine's
    // own removal is undone: block 2, left out by the host, stays out.
    r.engine->PowerDown();
    EXPECT_FALSE(r.host.Selected(SECTOR_LIST_PROGRAM, 1));
    r.engine->PowerUp();
    EXPECT_TRUE(r.host.Selected(SECTOR_LIST_PROGRAM, 1));
    EXPECT_FALSE(r.host.Selected(SECTOR_LIST_PROGRAM, 2));
    EXPECT_TRUE(r.DevicesClean());
}

struct PowerUpErrorCase {
    const char* name;
    std::function<void(rig::EngineRig&)> arrange;
    const char* message;
};

class PowerUpErrors : public ::testing::TestWithParam<PowerUpErrorCase> {};

// Initialization runs outside the lambda and must succeed, so the error is one that power-up
// raises.
TEST_P(PowerUpErrors, ReachTheHostWithTheirMessages) {
    const PowerUpErrorCase& c = GetParam();
    rig::EngineRig r(rig::Small16());
    testscheme::Select(r);
    r.SetFactoryBad(2, {11});
    c.arrange(r);
    r.Start();
    const sim::HostError e = CaughtHostError([&] {
        r.engine->PowerUp();
        // Serves the row that sets the answer to 0: its error needs a second power-up while the
        // new bad blocks of the first are still held.
        if (g_test.markAnswer == 0) r.engine->PowerUp();  // again without a power-down
    });
    EXPECT_EQ(e.code, ERR_RUNTIME);
    EXPECT_EQ(e.file, "stdnand");
    EXPECT_EQ(e.message, c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PowerUpErrors,
    ::testing::Values(
        PowerUpErrorCase{"ReportBadBlock", [](rig::EngineRig&) { g_test.reportBadBlockAnswer = 1; },
                         "Unknown error calling ReportBadBlock"},
        PowerUpErrorCase{"BadBlocksReadNotify", [](rig::EngineRig&) { g_test.readNotifyAnswer = 1; },
                         "unexpected number or position of bad blocks see eventlog"},
        PowerUpErrorCase{"NewBadBlocksTwice",
                         [](rig::EngineRig&) {
                             g_test.markAnswer = 0;
                             g_test.newBad[0] = {20};
                         },
                         "Memory Leak Detected"},
        PowerUpErrorCase{"NoDeviceReady",
                         [](rig::EngineRig& r) {
                             // All four sockets are made unready, so no device is left that could
                             // complete the reset.
                             for (int i = 0; i < 4; ++i) r.Device(i).Faults().neverReady = true;
                         },
                         "Unknown error calling ResetDie"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
