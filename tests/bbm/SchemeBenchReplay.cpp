// The scheme bench replays creation and power-up in the engine's order; a
// recording scheme shows the calls it receives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BBMgr_Skip.h"
#include "SchemeBench.h"

using schemebench::BadLists;
using schemebench::SchemeBench;

namespace {
std::vector<std::string> g_calls;
u32 g_refuse_block = ~0u;  // ReportBadBlock answers 1 for this block

struct RecordingScheme : BBMgr_Skip {
    using BBMgr_Skip::BBMgr_Skip;
    void Initialize() override {
        g_calls.push_back("Initialize");
        BBMgr_Skip::Initialize();
    }
    u32 GetBadBlockMarkOffset() override {
        g_calls.push_back("GetBadBlockMarkOffset");
        return 7;
    }
    void NewImageDataNotify() override { g_calls.push_back("NewImageDataNotify"); }
    void NewDevicesNotify() override {
        g_calls.push_back("NewDevicesNotify");
        BBMgr_Skip::NewDevicesNotify();
    }
    u32 ReportBadBlock(u16 mask, u32 blk) override {
        g_calls.push_back("ReportBadBlock " + std::to_string(blk) + " mask " + std::to_string(mask));
        BBMgr_Skip::ReportBadBlock(mask, blk);
        return blk == g_refuse_block ? 1 : 0;
    }
    u32 ReportBackBadBlock(u8* info) override {
        std::string line = "ReportBackBadBlock";
        for (u32 b = 0; b < 8; ++b) line += " " + std::to_string(info[b]);
        g_calls.push_back(line);
        return 3;
    }
    void PostBadBlockInfo() override { g_calls.push_back("PostBadBlockInfo"); }
    u32 BadBlocksReadNotify() override {
        g_calls.push_back("BadBlocksReadNotify");
        return 5;
    }
};
constexpr u32 kRecordingId = 0xFFFF0201;
constexpr SchemeInfo kRecording{"Recording (test)", kRecordingId, "Recording.cpp"};
}  // namespace
BB_REGISTER_SCHEME(RecordingScheme, kRecording)

TEST(SchemeBenchReplay, CreationAndPowerUpInTheEnginesOrder) {
    g_calls.clear();
    g_refuse_block = ~0u;
    SchemeBench bench(schemebench::Geometry::Small(8, 4));
    bench.Create(kRecordingId);
    EXPECT_EQ(bench.MarkOffset(), 7u);
    // Lists in any order; each block reported once, ascending, with all its DUTs.
    const auto answers = bench.PowerUp(BadLists{{{5, 2}, {2}, {}, {7, 2}}});
    const std::vector<std::string> expected = {
        "GetBadBlockMarkOffset", "Initialize", "NewImageDataNotify", "NewDevicesNotify",
        "ReportBadBlock 2 mask 11", "ReportBadBlock 5 mask 1", "ReportBadBlock 7 mask 8",
        "ReportBackBadBlock 0 0 11 0 0 1 0 8", "PostBadBlockInfo", "BadBlocksReadNotify",
    };
    EXPECT_EQ(g_calls, expected);
    EXPECT_EQ(answers.reportBadBlock, 0u);
    EXPECT_EQ(answers.reportBack, 3u);
    EXPECT_EQ(answers.badBlocksRead, 5u);
    EXPECT_EQ(answers.badBlockInfo, (std::vector<u8>{0, 0, 11, 0, 0, 1, 0, 8}));
}

TEST(SchemeBenchReplay, ARefusedReportEndsThePowerUpThere) {
    SchemeBench bench(schemebench::Geometry::Small(8, 4));
    bench.Create(kRecordingId);
    g_calls.clear();
    g_refuse_block = 5;
    const auto answers = bench.PowerUp(BadLists{{{2, 5, 6}, {}, {}, {}}});
    g_refuse_block = ~0u;
    EXPECT_EQ(answers.reportBadBlock, 1u);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"NewDevicesNotify", "ReportBadBlock 2 mask 1",
                                                 "ReportBadBlock 5 mask 1"}));
}

TEST(SchemeBenchReplay, EventLogAccess) {
    SchemeBench bench(schemebench::Geometry::Small(8, 4));
    const size_t before = bench.Host().EventLog().size();
    bench.Create(0x01);
    EXPECT_EQ(bench.LogSince(before), (std::vector<std::string>{"Bad blocking scheme = Skip Bad Blocks"}));
    bench.PowerUp(BadLists{{{3}, {}, {}, {}}});
    EXPECT_EQ(bench.LogLines("bad blocks= "),
              (std::vector<std::string>{"Skt4 bad blocks= < 1> 3,", "Skt3 bad blocks= < 0>", "Skt2 bad blocks= < 0>",
                                        "Skt1 bad blocks= < 0>"}));
    EXPECT_TRUE(bench.LogSince(bench.Host().EventLog().size()).empty());
}

TEST(SchemeBenchReplay, HostSelectionListsSpanTheDevice) {
    schemebench::Geometry g = schemebench::Geometry::Small(16, 2);
    g.imgBlocks = 8;  // schemes also select device blocks beyond the image
    SchemeBench bench(g);
    bench.Host().SectorSelectedSet(SECTOR_LIST_PROGRAM, 15, 0);
    EXPECT_TRUE(bench.Host().OutOfRangeSectors().empty());
    EXPECT_EQ(bench.Host().SectorSelectedGet(SECTOR_LIST_PROGRAM, 15), 0u);
    EXPECT_EQ(bench.Host().SectorSelectedGet(SECTOR_LIST_ERASE, 15), 1u);
}
