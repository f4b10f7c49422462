// Device storage: memory only for the runs of blocks written, and a block
// written again after its erase holds nothing of its earlier data.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <vector>

#include "sim/nand/NandDevice.h"

namespace {

std::size_t ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * std::size_t(::sysconf(_SC_PAGESIZE));
}

TEST(DeviceStorage, SmallWritesOnAWholeDeviceTakeLittleMemory) {
    const std::size_t before = ResidentBytes();
    sim::NandDevice dev{sim::NandGeometry{}};  // 2048 blocks: 553 MB of cells
    const std::vector<std::uint8_t> page(dev.Geometry().PageBytes(), 0x00);
    for (std::uint32_t b : {0u, 5u, 23u, 2047u}) dev.WritePageRaw(b, 0, page.data());
    EXPECT_EQ(dev.BlocksAllocated(), 4u);
    // Two runs of 32 blocks (17 MB) at most, whatever else the process does.
    EXPECT_LT(ResidentBytes() - before, std::size_t(64) << 20);
}

TEST(DeviceStorage, BlockWrittenAfterItsEraseHoldsOnlyTheNewPage) {
    sim::NandGeometry g;
    g.blocks = 40;
    sim::NandDevice dev(g);
    dev.SetPowered(true);
    dev.Faults().busyStatusReads = 0;
    const std::vector<std::uint8_t> old(g.PageBytes(), 0x00), fresh(g.PageBytes(), 0x5A);
    for (std::uint32_t p = 0; p < g.pagesPerBlock; ++p) dev.WritePageRaw(3, p, old.data());
    dev.Command(0x60);
    for (std::uint8_t a : {std::uint8_t(3 * g.pagesPerBlock), std::uint8_t(0), std::uint8_t(0)}) dev.Address(a);
    dev.Command(0xD0);
    ASSERT_TRUE(dev.BlockErased(3));
    dev.WritePageRaw(3, 1, fresh.data());
    for (std::uint32_t p = 0; p < g.pagesPerBlock; ++p) {
        const std::vector<std::uint8_t> got = dev.ReadPageRaw(3, p);
        if (p == 1)
            EXPECT_EQ(got, fresh);
        else
            EXPECT_TRUE(std::all_of(got.begin(), got.end(), [](std::uint8_t v) { return v == 0xFF; })) << p;
    }
}

}  // namespace
