// The NAND device model on its own: cells, commands, busy, faults, detectors,
// power, byte swap, save and load.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "byte_order.h"
#include "sim/nand/NandDevice.h"

namespace {

using sim::NandDevice;

// At the default bus width a page is 512 + 16 = 528 words. Tests index words with these figures
// directly, so changing them here means changing columns and expected values below.
sim::NandGeometry Small() {
    sim::NandGeometry g;
    g.blocks = 16;
    g.pagesPerBlock = 8;
    g.mainWords = 512;  // 1 KiB main area: two column cycles as on the real device
    g.spareWords = 16;
    return g;
}

class Device : public ::testing::Test {
protected:
    // With no busy reads configured, the first status read after an operation answers ready. Tests
    // about busy behaviour set their own count.
    Device() : dev(Small()) {
        dev.SetPowered(true);
        dev.Faults().busyStatusReads = 0;
    }
    // Sends five cycles, lowest byte first: two for the column, then three for the row. Block 3,
    // page 2 is row 26, so the cycles are 0, 0, 26, 0, 0.
    void Address(std::uint32_t row, std::uint32_t col = 0) {
        dev.Address(static_cast<std::uint8_t>(col));
        dev.Address(static_cast<std::uint8_t>(col >> 8));
        for (int i = 0; i < 3; ++i) dev.Address(static_cast<std::uint8_t>(row >> (8 * i)));
    }
    // The 8 is the pagesPerBlock of Small() and has to stay equal to it.
    std::uint32_t Row(std::uint32_t block, std::uint32_t page) const { return block * 8 + page; }
    // Answers the status after the program: 0xC0 for success, 0xC1 when the device reports a
    // failure in bit 0.
    std::uint8_t Program(std::uint32_t block, std::uint32_t page, const std::vector<std::uint16_t>& words) {
        dev.Command(0x80);
        Address(Row(block, page));
        for (std::uint16_t w : words) dev.DataIn(w);
        dev.Command(0x10);
        return ReadyStatus();
    }
    std::uint8_t Erase(std::uint32_t block) {
        dev.Command(0x60);
        // An erase takes the three row cycles only, so the Address helper, which sends column
        // cycles first, cannot be used here.
        for (int i = 0; i < 3; ++i) dev.Address(static_cast<std::uint8_t>(Row(block, 0) >> (8 * i)));
        dev.Command(0xD0);
        return ReadyStatus();
    }
    // WaitReady issues a status command of its own, which the command counts in
    // CountersAndNominalTime include. It also leaves the device answering status, so a reader has
    // to send 0x00 before fetching data.
    std::uint8_t ReadyStatus() {
        bool ready = false;
        return dev.WaitReady(1000, ready);
    }
    std::vector<std::uint16_t> Read(std::uint32_t block, std::uint32_t page, std::uint32_t words,
                                    std::uint32_t col = 0) {
        dev.Command(0x00);
        Address(Row(block, page), col);
        dev.Command(0x30);
        ReadyStatus();
        // Without this second 0x00 the DataOut calls below would deliver status instead of the
        // page's words.
        dev.Command(0x00);
        std::vector<std::uint16_t> out(words);
        for (auto& w : out) w = dev.DataOut();
        return out;
    }
    std::vector<std::uint16_t> ReadId() {
        dev.Command(0x90);
        dev.Address(0);
        // A braced list is evaluated from left to right, so the two bus reads keep their order and
        // the first ID word comes first.
        return {dev.DataOut(), dev.DataOut()};
    }

    NandDevice dev;
};

TEST_F(Device, ErasedReadsAllOnesAndProgramOnlyClearsBits) {
    EXPECT_EQ(Read(3, 2, 4), (std::vector<std::uint16_t>{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}));
    EXPECT_EQ(Program(3, 2, {0xF0F0, 0x1234}), 0xC0);
    EXPECT_EQ(Read(3, 2, 3), (std::vector<std::uint16_t>{0xF0F0, 0x1234, 0xFFFF}));
    // A second program of the same page ANDs into the cells and is reported.
    EXPECT_TRUE(dev.DoublePrograms().empty());
    Program(3, 2, {0x0FFF, 0xFFFF});
    // The cells hold the AND of both programs: 0xF0F0 & 0x0FFF = 0x00F0, and 0x1234 & 0xFFFF stays
    // 0x1234.
    EXPECT_EQ(Read(3, 2, 2), (std::vector<std::uint16_t>{0x00F0, 0x1234}));
    ASSERT_EQ(dev.DoublePrograms().size(), 1u);
    EXPECT_EQ(dev.DoublePrograms()[0], std::make_pair(3u, 2u));
    // Erase brings the ones back and frees the block; a program after it is no double.
    EXPECT_EQ(Erase(3), 0xC0);
    EXPECT_TRUE(dev.BlockErased(3));
    EXPECT_EQ(dev.BlocksAllocated(), 0u);
    Program(3, 2, {0});
    // The count is still one, from before the erase: the list keeps its history, and the new
    // program added nothing.
    EXPECT_EQ(dev.DoublePrograms().size(), 1u);
}

TEST_F(Device, ReadStartsAtItsColumnAndAnswersOnesPastTheSpareArea) {
    std::vector<std::uint16_t> page(528);
    // Each word holds its own column number, so a value read back tells which column it came from.
    for (std::uint32_t i = 0; i < page.size(); ++i) page[i] = static_cast<std::uint16_t>(i);
    Program(1, 0, page);
    // The last columns of a 528-word page are 526 and 527; the third word lies past the end and
    // reads as ones.
    EXPECT_EQ(Read(1, 0, 3, 526), (std::vector<std::uint16_t>{526, 527, 0xFFFF}));
    // Spare read 0x50: the column counts from the spare area.
    dev.Command(0x50);
    Address(Row(1, 0), 2);
    // The spare area begins at word 512, so spare column 2 is word 512 + 2 = 514.
    EXPECT_EQ(dev.DataOut(), 514);
    // Command 0x00 after status reads returns to the column of the read address.
    Read(1, 0, 5, 100);
    dev.Command(0x70);
    dev.DataOut();
    dev.Command(0x00);
    // Five words had been read from column 100, so simply carrying on would answer 105.
    EXPECT_EQ(dev.DataOut(), 100);
}

TEST_F(Device, IdAndWrongId) {
    EXPECT_EQ(ReadId(), (std::vector<std::uint16_t>{0x00EC, 0x00BC}));
    dev.Faults().wrongId = true;
    // The fault inverts the low byte of the second word only, giving 0x0043; the first word stays
    // right.
    EXPECT_EQ(ReadId(), (std::vector<std::uint16_t>{0x00EC, 0x00BC ^ 0x00FF}));
}

TEST_F(Device, BusyForTheConfiguredStatusReadsOrForever) {
    dev.Faults().busyStatusReads = 3;
    // The reset starts a busy period that takes up the configured count. The status command after
    // it uses up none of the three busy answers, as the expected list shows.
    dev.Command(0xFF);
    dev.Command(0x70);
    std::vector<std::uint16_t> s;
    for (int i = 0; i < 5; ++i) s.push_back(dev.DataOut());
    EXPECT_EQ(s, (std::vector<std::uint16_t>{0x80, 0x80, 0x80, 0xC0, 0xC0}));
    EXPECT_EQ(dev.Counters().statusReads, 5u);
    dev.Faults().neverReady = true;
    // Starts as true so that the check below passes only if WaitReady itself writes false when it
    // gives up.
    bool ready = true;
    EXPECT_EQ(dev.WaitReady(100, ready), 0x80);
    EXPECT_FALSE(ready);
}

TEST_F(Device, ProgramAndEraseFailuresLeaveTheCells) {
    // Program faults are keyed by block and page, erase faults by block alone.
    dev.Faults().programFail.insert({2, 5});
    dev.Faults().eraseFail.insert(4);
    EXPECT_EQ(Program(2, 5, {0x0000}), 0xC1);
    EXPECT_EQ(Read(2, 5, 1)[0], 0xFFFF);
    EXPECT_FALSE(dev.PageProgrammed(2, 5));
    Program(4, 0, {0x1111});
    // The block holds 0x1111 before the failing erase, so the next read can tell an untouched
    // block from an erased one.
    EXPECT_EQ(Erase(4), 0xC1);
    EXPECT_EQ(Read(4, 0, 1)[0], 0x1111);
    // The next operation reports its own status.
    EXPECT_EQ(Program(2, 6, {0x0000}), 0xC0);
}

TEST_F(Device, FactoryBadBlocksCarryMarksAndWritesToThemAreReported) {
    dev.Faults().factoryBad = {5, 9};
    dev.ApplyFactoryMarks();
    for (std::uint32_t page : {0u, 1u}) EXPECT_EQ(Read(5, page, 1, 512)[0], 0x0000) << page;
    // Column 512 is the first spare word. Pages 0 and 1 of a bad block carry the mark there, while
    // page 2 and the good block 6 read as erased.
    EXPECT_EQ(Read(5, 2, 1, 512)[0], 0xFFFF);
    EXPECT_EQ(Read(6, 0, 1, 512)[0], 0xFFFF);
    // Applying the marks does not count as writing to a bad block; only the bus operations that
    // follow are reported.
    EXPECT_TRUE(dev.BadBlockWrites().empty());
    Program(9, 3, {0});
    Erase(5);
    ASSERT_EQ(dev.BadBlockWrites().size(), 2u);
    EXPECT_EQ(dev.BadBlockWrites()[0], std::make_pair(9u, 3u));
    // An erase has no page, so kErasePage stands in the page half of the pair.
    EXPECT_EQ(dev.BadBlockWrites()[1], std::make_pair(5u, NandDevice::kErasePage));
}

TEST_F(Device, FactoryMarksZeroEverySpareWordOfPagesZeroAndOne) {
    for (std::uint32_t width : {16u, 8u}) {
        sim::NandGeometry g = Small();
        g.busWidth = width;
        NandDevice d(g);
        d.Faults().factoryBad = {2};
        d.ApplyFactoryMarks();
        // The main area is counted in words, so its byte length depends on the bus: 1024 bytes at
        // 16 bits, 512 at 8 bits.
        const std::size_t mainBytes = std::size_t(g.mainWords) * g.WordBytes();
        for (std::uint32_t page : {0u, 1u}) {
            const auto raw = d.ReadPageRaw(2, page);
            EXPECT_TRUE(std::all_of(raw.begin(), raw.begin() + mainBytes, [](std::uint8_t b) { return b == 0xFF; }))
                << width << "-bit page " << page << " main area";
            EXPECT_TRUE(std::all_of(raw.begin() + mainBytes, raw.end(), [](std::uint8_t b) { return b == 0x00; }))
                << width << "-bit page " << page << " spare area";
        }
        const auto page2 = d.ReadPageRaw(2, 2);
        EXPECT_TRUE(std::all_of(page2.begin(), page2.end(), [](std::uint8_t b) { return b == 0xFF; })) << width;
    }
}

TEST_F(Device, BitErrorsAndStuckBitsOnEveryRead) {
    dev.Faults().bitErrors[{1, 1}] = 18;  // all 16 bits of word 0, the two lowest of word 1
    // The key is the word's column and applies to every page. The pair is a mask and the values of
    // the masked bits: bits 0 and 8 are stuck, bit 0 at one and bit 8 at zero, so 0xFFFF reads as
    // 0xFEFF.
    dev.Faults().stuckBits[3] = {0x0101, 0x0001};
    EXPECT_EQ(Read(1, 1, 4), (std::vector<std::uint16_t>{0x0000, 0xFFFC, 0xFFFF, 0xFEFF}));
    // The same page is read again to show that the errors stay on the same bits and do not add up
    // from read to read.
    EXPECT_EQ(Read(1, 1, 2), (std::vector<std::uint16_t>{0x0000, 0xFFFC}));
    EXPECT_EQ(Read(1, 2, 4), (std::vector<std::uint16_t>{0xFFFF, 0xFFFF, 0xFFFF, 0xFEFF}));
    // The cells themselves are untouched.
    EXPECT_EQ(load_be16(&dev.ReadPageRaw(1, 1)[0]), 0xFFFF);
}

TEST_F(Device, ByteSwapSwapsDataWordsBetweenBusAndCells) {
    dev.SetByteSwap(true);
    Program(0, 0, {0x1234});
    const auto raw = dev.ReadPageRaw(0, 0);
    // The raw read bypasses the bus, so it shows the swapped word in the cells; the bus read below
    // swaps it back.
    EXPECT_EQ(load_be16(&raw[0]), 0x3412);
    EXPECT_EQ(Read(0, 0, 1)[0], 0x1234);
    // Status and ID are not data words.
    EXPECT_EQ(ReadyStatus(), 0xC0);
    EXPECT_EQ(ReadId()[0], 0x00EC);
}

TEST_F(Device, AnswersOnlyWhilePowered) {
    dev.SetPowered(false);
    dev.Command(0x80);
    Address(0);
    dev.DataIn(0);
    dev.Command(0x10);
    EXPECT_EQ(dev.DataOut(), 0);
    // Cycles sent to an unpowered device are not counted either, although the calls were made.
    EXPECT_EQ(dev.Counters().BusCycles(), 0u);
    dev.SetPowered(true);
    // The program sequence sent while the power was off left no trace: the block is still erased
    // and no operation is pending.
    EXPECT_TRUE(dev.BlockErased(0));
    EXPECT_EQ(ReadyStatus(), 0xC0);
}

TEST_F(Device, CountersAndNominalTime) {
    Program(0, 0, {1, 2, 3});
    Read(0, 0, 2);
    Erase(0);
    const auto& c = dev.Counters();
    EXPECT_EQ(c.pagesProgrammed, 1u);
    EXPECT_EQ(c.pagesRead, 1u);
    EXPECT_EQ(c.blocksErased, 1u);
    EXPECT_EQ(c.dataInCycles, 3u);
    // Program and read take five address cycles each, the erase its three row cycles.
    EXPECT_EQ(c.addressCycles, 5u + 5u + 3u);
    EXPECT_EQ(c.commandCycles, 3u + 4u + 3u);  // each with its status command
    // One program, one read and one erase take 200, 25 and 2000 microseconds, and every bus cycle
    // adds 25 ns.
    EXPECT_DOUBLE_EQ(c.deviceTimeUs, 200 + 25 + 2000 + c.BusCycles() * 0.025);

    // Every figure of the nominal time is settable; a reset starts the count afresh.
    dev.ResetCounters();
    EXPECT_EQ(dev.Counters().BusCycles(), 0u);
    EXPECT_DOUBLE_EQ(dev.Counters().deviceTimeUs, 0);
    // The cycle time is given in nanoseconds and the others in microseconds, so 50 becomes the
    // factor 0.05 below.
    dev.Timing() = {.tR_us = 60, .tPROG_us = 700, .tBERS_us = 5000, .cycle_ns = 50};
    Program(0, 1, {1});
    Read(0, 1, 1);
    Erase(0);
    const auto& d = dev.Counters();
    EXPECT_DOUBLE_EQ(d.deviceTimeUs, 700 + 60 + 5000 + d.BusCycles() * 0.05);
}

TEST_F(Device, SaveAndLoadCarryContentsAndProgrammedPages) {
    Program(2, 3, {0xABCD});
    std::vector<std::uint8_t> image;
    dev.Save(image, 16);
    // The image is exactly the cell bytes of 16 blocks, with no room for page flags, so Load has
    // to find the programmed pages from the contents.
    ASSERT_EQ(image.size(), 16u * Small().BlockBytes());
    NandDevice other(Small());
    other.SetPowered(true);
    other.Load(image);
    EXPECT_EQ(load_be16(&other.ReadPageRaw(2, 3)[0]), 0xABCD);
    EXPECT_TRUE(other.PageProgrammed(2, 3));
    EXPECT_FALSE(other.PageProgrammed(2, 4));
    // Only block 2 takes storage after the load; the erased blocks of the image get none.
    EXPECT_EQ(other.BlocksAllocated(), 1u);
}

TEST_F(Device, BlockFastPathsMatchTheCycles) {
    std::vector<std::uint8_t> be(2 * 528);
    for (std::size_t i = 0; i < be.size(); ++i) be[i] = static_cast<std::uint8_t>(i * 13);
    dev.Command(0x80);
    Address(Row(7, 7));
    // The count is in words while the buffer holds big-endian bytes, two for each word.
    dev.DataInBlock(be.data(), 528);
    dev.Command(0x10);
    EXPECT_EQ(dev.ReadPageRaw(7, 7), be);
    dev.Command(0x00);
    Address(Row(7, 7));
    dev.Command(0x30);
    ReadyStatus();
    dev.Command(0x00);
    std::vector<std::uint8_t> out(2 * 530);
    dev.DataOutBlock(out.data(), 530);
    EXPECT_TRUE(std::equal(be.begin(), be.end(), out.begin()));
    // Two words more than the page holds are requested, and the last of them, word 529, reads as
    // ones just as on the single-cycle path.
    EXPECT_EQ(load_be16(&out[2 * 529]), 0xFFFF);
}

TEST(Device8Bit, UnitsAreBytes) {
    sim::NandGeometry g = Small();
    g.busWidth = 8;
    g.id1 = 0xEC;
    NandDevice dev(g);
    dev.SetPowered(true);
    dev.Command(0x80);
    // The row is 9, which is block 1, page 1 at eight pages a block.
    for (std::uint8_t a : {0, 9, 0, 0}) dev.Address(a);  // one column cycle: 512-byte main area
    // On an 8-bit bus only the low byte reaches the cells, so 0x1A5 is stored as 0xA5.
    dev.DataIn(0x1A5);
    dev.Command(0x10);
    // Reading the cells directly needs no wait for ready, which is why this test leaves the busy
    // setting alone.
    EXPECT_EQ(dev.ReadPageRaw(1, 1)[0], 0xA5);
    EXPECT_EQ(dev.ReadPageRaw(1, 1).size(), 528u);
}

}  // namespace
