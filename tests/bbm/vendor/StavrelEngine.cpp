// Scheme "Stavrel NAND" through the engine's power-up scan, on this device
// and on an 8-bit 2048 + 64 device: the scheme's mark table decides which
// spare words mark a block bad. Spare word 0 always; with "Special BB Mark
// Valid" the word at "Bad Block Marker Offset" too, and a block is bad only
// when every marked word differs from erased; on a 16-bit bus "Bad Block
// Mark Masks" chooses the byte compared.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "BadBlockMgr.h"
#include "EngineRig.h"

namespace {

constexpr u32 kStavrel = 0xae;

std::vector<u32> Listed(const BadBlockMgr& s, int dut) {
    std::vector<u32> v;
    for (u32 k = 0; k < s.BadBlocksListed(dut); ++k) v.push_back(s.BadBlockList(dut)[k].bad_blk);
    return v;
}

struct MarkCase {
    const char* name;
    bool wide;  // this device (16-bit) or the 8-bit device
    u32 valid, masks;
    std::vector<u32> words;  // spare words of block 6 on DUT 1 given the mark
    u16 mark;
    bool markedBad;  // whether block 6 is then listed
};

class StavrelScan : public ::testing::TestWithParam<MarkCase> {};

}  // namespace

TEST_P(StavrelScan, MarkTableDecides) {
    const MarkCase& c = GetParam();
    rig::EngineRig r(c.wide ? rig::ThisDevice() : rig::Large8(64, 8));
    r.host.SetSetting("Bad block handling type", kStavrel);
    r.host.SetSetting("Special BB Mark Valid", c.valid);
    r.host.SetSetting("Bad Block Marker Offset", 3);
    r.host.SetSetting("Bad Block Mark Masks", c.masks);
    r.SetFactoryBad(2, {9});
    for (u32 page : {0u, 1u})
        for (u32 w : c.words) r.MarkSpareWord(1, 6, page, w, c.mark);
    StdNand* e = r.StartPowered();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(Listed(*e->Scheme(), 2), std::vector<u32>{9});
    EXPECT_EQ(Listed(*e->Scheme(), 1), c.markedBad ? std::vector<u32>{6} : std::vector<u32>{});
    EXPECT_TRUE(r.host.DutFails().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Marks, StavrelScan,
    ::testing::Values(MarkCase{"Wide_Word0", true, 0, 0, {0}, 0x0000, true},
                      MarkCase{"Wide_Word0WithOffsetValid", true, 1, 0, {0}, 0x0000, false},
                      MarkCase{"Wide_BothWords", true, 1, 0, {0, 3}, 0x0000, true},
                      MarkCase{"Wide_LowBytesMarked", true, 1, 1, {0, 3}, 0xFF00, true},
                      MarkCase{"Wide_LowBytesErased", true, 1, 1, {0, 3}, 0x00FF, false},
                      MarkCase{"Wide_HighBytesMarked", true, 1, 2, {0, 3}, 0x00FF, true},
                      MarkCase{"Wide_HighBytesErased", true, 1, 2, {0, 3}, 0xFF00, false},
                      MarkCase{"Narrow_Byte0", false, 0, 0, {0}, 0x00, true},
                      MarkCase{"Narrow_Byte0WithOffsetValid", false, 1, 0, {0}, 0x00, false},
                      MarkCase{"Narrow_BothBytes", false, 1, 0, {0, 3}, 0x00, true}),
    [](const auto& info) { return std::string(info.param.name); });
