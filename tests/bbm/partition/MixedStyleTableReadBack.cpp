// Scheme "Mixed style Multiple Partition" (ID 0x9c) through the engine on
// this device and on an 8-bit 2048 + 64 device: the table pages one job programs, read back by the next with
// "bad block detection" 1 in place of the factory marks; a damaged table and
// a partition over its maxBB after the read-back.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "BadBlockMgr.h"
#include "EngineRig.h"
#include "HostErrors.h"
#include "MixedStyleTableModel.h"

using testsupport::MixedTablePage;
using testsupport::MixedTablePageSpec;

namespace {
constexpr u32 kMixed = 0x9c;
constexpr u32 kImageBlocks = 16;
constexpr u32 kTableEnd = 15;  // style 2 partition [10, 15], its data at the top

using BadSets = std::array<std::set<u32>, 4>;

std::string Name(u32 slot, const char* field) { return "QMP Partition " + std::to_string(slot + 1) + " " + field; }

// Slot 1 [0, 9] of 8 blocks skipped upward, slot 2 [10, 15] of tableLength
// blocks skipped downward with the tables.
void SetPartitions(sim::SimHost& host, u32 tableLength) {
    host.SetSetting("Bad block handling type", kMixed);
    host.SetSetting(Name(0, "Start"), 0);
    host.SetSetting(Name(0, "End"), 9);
    host.SetSetting(Name(0, "Length"), 8);
    host.SetSetting(Name(1, "Start"), 10);
    host.SetSetting(Name(1, "End"), kTableEnd);
    host.SetSetting(Name(1, "Length"), tableLength);
    host.SetSetting(Name(1, "Style"), 2);
}

// Where image block b of the table partition lands: counted down from its End over good blocks.
u32 DownFromEnd(const std::set<u32>& bad, u32 b) {
    return testsupport::CountedDownFromEnd(kTableEnd, b, [&](u32 x) { return bad.count(x) != 0; });
}

std::vector<u32> Listed(const BadBlockMgr& s, int dut) {
    std::vector<u32> v;
    for (u32 k = 0; k < s.BadBlocksListed(dut); ++k) v.push_back(s.BadBlockList(dut)[k].bad_blk);
    return v;
}

struct Device {
    const char* name;
    rig::DeviceSpec (*spec)();
};

class MixedStyleEngine : public ::testing::TestWithParam<Device> {
protected:
    // The first job: programs and verifies the image with the factory marks found by the engine.
    void ProgramFirstJob(u32 tableLength, const BadSets& bad) {
        SetPartitions(r.host, tableLength);
        for (int i = 0; i < 4; ++i) r.SetFactoryBad(i, bad[i]);
        const u32 main = r.spec.geometry.mainWords * r.spec.geometry.WordBytes();
        image = r.MakeImage(kImageBlocks, [&](u32 b, u32 p, u32 x) { return x >= main ? u8(0xFF) : u8(b * 13 + p * 5 + x * 3); });
        r.host.SetImage(image);
        StdNand* e = r.StartPowered();
        ASSERT_NE(e, nullptr);
        ImagePageInfo w = rig::EngineRig::Window(image, 0, 0, kImageBlocks);
        r.host.SetCurrentOperation(HOST_OP_PROGRAM);
        ASSERT_EQ(e->Program(w), 0u);
        r.host.SetCurrentOperation(HOST_OP_VERIFY);
        ASSERT_EQ(e->Verify(w), 0u);
        ASSERT_TRUE(r.host.DutFails().empty());
        r.Destroy();
    }
    // The next job's power-up, reading the tables.
    StdNand* PowerUpWithDetection(u32 detection) {
        r.host.SetSetting("bad block detection", detection);
        return r.StartPowered();
    }
    const u8* ImagePage(u32 blk, u32 page) const {
        return image.data() + (size_t(blk) * r.spec.geometry.pagesPerBlock + page) * r.PageBytes();
    }

    rig::EngineRig r{GetParam().spec()};
    std::vector<u8> image;
};
}  // namespace

TEST_P(MixedStyleEngine, TablesOfOneJobGiveTheNextItsBadBlocks) {
    const BadSets bad = {{{3, 5, 14}, {}, {7}, {11, 13}}};
    ProgramFirstJob(4, bad);
    const auto& g = r.spec.geometry;
    const MixedTablePageSpec spec{g.PageBytes(), g.mainWords * g.WordBytes(), g.WordBytes(), g.blocks, 0, false};
    for (int i = 0; i < 4; ++i) {
        const std::vector<u32> list(bad[i].begin(), bad[i].end());
        for (u32 b = kTableEnd - 3; b <= kTableEnd; ++b) {
            const u32 phys = DownFromEnd(bad[i], b);
            EXPECT_EQ(r.ReadPage(i, phys, 0), MixedTablePage(spec, ImagePage(b, 0), list)) << "DUT " << i << " block " << b;
            EXPECT_EQ(r.ReadPage(i, phys, 1), std::vector<u8>(ImagePage(b, 1), ImagePage(b, 1) + r.PageBytes()));
        }
    }

    // A mark made after the first job is not in the tables: the tables, not the marks, are read.
    r.MarkSpareWord(1, 6, 0, 0, 0x0000);
    StdNand* e = PowerUpWithDetection(1);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(rig::LogHas(r.host, "BBM Use BBMARK_TABLE BB mark style"));
    EXPECT_TRUE(r.host.DutFails().empty());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Listed(*e->Scheme(), i), std::vector<u32>(bad[i].begin(), bad[i].end())) << "DUT " << i;
    r.Destroy();

    // Slot 1 allows one bad block now: DUT 0 has two there.
    r.host.SetSetting(Name(0, "maxBB"), 1);
    ASSERT_NE(PowerUpWithDetection(1), nullptr);
    EXPECT_EQ(r.host.DutFails(), (std::vector<sim::DutFailRecord>{{BB_CHECK, 0x1, 0, 1}}));
    EXPECT_TRUE(rig::LogHas(r.host, "There are too many bad blocks(2) in partition#0 on DUT0, only #1 BB allowed\n"));
}

// One table block per socket: one damaged code byte on DUT 2 leaves that
// socket's table unread.
TEST_P(MixedStyleEngine, ADamagedTableIsNotTaken) {
    const BadSets bad = {{{2}, {}, {4}, {8}}};
    ProgramFirstJob(1, bad);
    std::vector<u8> raw = r.ReadPage(2, kTableEnd, 0);
    raw[520] ^= 0x01;  // an ECC byte of sector 0
    r.Device(2).WritePageRaw(kTableEnd, 0, raw.data());

    {
        // Detection 2 falls back to the factory marks.
        StdNand* e = PowerUpWithDetection(2);
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(rig::LogHas(r.host, "Use BBMARK_DEFAULT BB mark style As error met"));
        EXPECT_TRUE(r.host.DutFails().empty());
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(Listed(*e->Scheme(), i), std::vector<u32>(bad[i].begin(), bad[i].end()))
                << "factory marks, DUT " << i;
        r.Destroy();
    }
    // Detection 1 takes the table or nothing: every socket is rejected and
    // the power-up stops.
    const auto err = testsupport::RaisedHostError([&] { PowerUpWithDetection(1); });
    ASSERT_TRUE(err.has_value());
    EXPECT_EQ(err->code, ERR_RUNTIME);
    EXPECT_TRUE(rig::LogHas(r.host, "BB mark style As error met"));
    ASSERT_FALSE(r.host.DutFails().empty());
    EXPECT_EQ(r.host.DutFails()[0].op, BB_CHECK);
    EXPECT_EQ(r.host.DutFails()[0].mask, 0xF) << "every socket rejected";
}

INSTANTIATE_TEST_SUITE_P(Devices, MixedStyleEngine,
                         ::testing::Values(Device{"ThisDevice", [] { return rig::ThisDevice(); }},
                                           Device{"Large8", [] { return rig::Large8(64, 8); }}),
                         [](const auto& info) { return std::string(info.param.name); });
