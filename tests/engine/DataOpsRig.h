// Fixture of the engine's data operations (program, verify, read, blank check,
// erase): the engine rig on either controller path, with a configurable test
// scheme beside Skip Bad Blocks. Include from one source per test program.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>

#include "BBMgr_Skip.h"
#include "EngineRig.h"
#include "sim/host/SimHost.h"

namespace dataops {

constexpr u32 kSkipScheme = 0x01;
constexpr u32 kNoneScheme = 0x00;
constexpr u32 kTestScheme = 0xE6;

// What the test scheme does differently from Skip Bad Blocks.
struct TestSchemeConfig {
    std::set<std::pair<u32, u32>> nullPages;  // {block, page}: no data for any socket
    bool perSocket = false;                   // DATA_MODE_BUFFERS, each socket the image page
    int nullDut = -1;                         // with perSocket: this DUT index gets no buffer
    bool readNull = false;                    // PageDataGetRead gives no destination
    u32 readBlocks = 0;                       // non-zero: NumBlocksReadGet
    bool disturb = false;                     // BBMDisturbBlankCheck
    u32 onChipEcc = 0;                        // QueryExpOnChipECCState for every block
    std::set<std::pair<u32, int>> noBlock = {};  // {block, DUT index}: translated to all ones
    std::set<std::pair<u32, u32>> pagesWithoutBlock = {};  // {block, page}: data even where noBlock
};
inline TestSchemeConfig g_scheme;

class BBMgr_Test : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    using BBMgr_Skip::BlockNumTranslate;
    void BlockNumTranslate(u32 log, u32 phys[4]) override {
        BBMgr_Skip::BlockNumTranslate(log, phys);
        for (int i = 0; i < 4; ++i)
            if (g_scheme.noBlock.count({log, i})) phys[i] = 0xFFFFFFFFu;
    }
    u32 NumBlocksReadGet() override { return g_scheme.readBlocks ? g_scheme.readBlocks : NumBlocksProgGet(); }
    u32 PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override {
        if (g_scheme.disturb && info.numBlocks == 1 && info.hostFields[0] == 0xFFFFFFFFu) {
            // The blank check's dummy window: data only where the test says so.
            mode = DATA_MODE_IMAGE;
            for (int i = 0; i < 4; ++i) data[i] = g_scheme.nullPages.count({blk, page}) ? nullptr : info.pBuf;
            return 0;
        }
        if (g_scheme.nullPages.count({blk, page})) {
            mode = DATA_MODE_IMAGE;
            for (int i = 0; i < 4; ++i) data[i] = nullptr;
            return 0;
        }
        BadBlockMgr::PageDataGet(blk, page, mode, data, info);
        if (g_scheme.perSocket) {
            mode = DATA_MODE_BUFFERS;
            if (g_scheme.nullDut >= 0) data[g_scheme.nullDut] = nullptr;
        }
        // No data for a socket without a device block, but for the pages placed at the block's own number.
        if (g_scheme.pagesWithoutBlock.count({blk, page})) return 0;
        for (int i = 0; i < 4; ++i)
            if (g_scheme.noBlock.count({blk, i})) {
                if (mode == DATA_MODE_IMAGE)
                    for (int k = 1; k < 4; ++k) data[k] = data[0];
                mode = DATA_MODE_BUFFERS;
                data[i] = nullptr;
            }
        return 0;
    }
    u32 PageDataGetRead(u32 blk, u32 page, u8*& dst, ImagePageInfo& info) override {
        if (g_scheme.readNull) {
            dst = nullptr;
            return 0;
        }
        return BadBlockMgr::PageDataGetRead(blk, page, dst, info);
    }
    u32 BBMDisturbBlankCheck() override { return g_scheme.disturb ? 1 : 0; }
    u8 QueryExpOnChipECCState(int) override { return static_cast<u8>(g_scheme.onChipEcc); }
};
inline const SchemeInfo kTestSchemeInfo{"Engine data-op test scheme", kTestScheme, "..\\BBMgr_Test"};
BB_REGISTER_SCHEME(BBMgr_Test, kTestSchemeInfo)

struct PathCase {
    const char* name;
    sim::BoardConfig board;
};
inline const PathCase kPaths[] = {
    {"Standard", {1, 3, 8, 0, 0xF}},
    {"PageEngine", {1, 3, 0xF111, 6, 0xF}},
};
inline std::string PathName(const ::testing::TestParamInfo<PathCase>& p) { return p.param.name; }

// Image byte: a pattern per block, page and byte, with spare word 0 (the mark word) left erased.
inline u8 Pattern(u32 block, u32 page, u32 byte, u32 mainBytes) {
    if (byte == mainBytes || byte == mainBytes + 1) return 0xFF;
    return static_cast<u8>(block * 37 + page * 11 + byte * 3 + 1);
}

class DataOps : public ::testing::TestWithParam<PathCase> {
protected:
    void SetUp() override { g_scheme = {}; }
    void TearDown() override { g_scheme = {}; }

    bool PageEngine() const { return GetParam().board.fpgaVersion >= 0xF000; }

    // Makes the rig (Small16 unless given), the scheme and the factory bad blocks.
    rig::EngineRig& Make(u32 scheme = kSkipScheme, rig::DeviceSpec spec = rig::Small16()) {
        r = std::make_unique<rig::EngineRig>(std::move(spec), GetParam().board);
        r->host.SetSetting("Bad block handling type", scheme);
        return *r;
    }
    StdNand& Power(const std::set<u32> bad[4] = nullptr) {
        if (bad)
            for (int i = 0; i < 4; ++i) r->SetFactoryBad(i, bad[i]);
        StdNand* e = r->StartPowered();
        EXPECT_NE(e, nullptr);
        return *e;
    }
    std::vector<u8> Image(u32 blocks) {
        const u32 mainBytes = r->spec.geometry.mainWords * r->spec.geometry.WordBytes();
        return r->MakeImage(blocks, [=](u32 b, u32 p, u32 i) { return Pattern(b, p, i, mainBytes); });
    }
    // Powers up, programs `blocks` blocks of the pattern image into img and returns its window.
    ImagePageInfo Programmed(u32 blocks) {
        StdNand& e = Power();
        img = Image(blocks);
        ImagePageInfo w = rig::EngineRig::Window(img, 0, 0, blocks);
        EXPECT_EQ(e.Program(w), 0u);
        return w;
    }
    std::vector<u8> ImagePage(const std::vector<u8>& img, u32 block, u32 page) const {
        const size_t at = (static_cast<size_t>(block) * r->spec.geometry.pagesPerBlock + page) * r->PageBytes();
        return {img.begin() + at, img.begin() + at + r->PageBytes()};
    }
    // The n-th good physical block of a socket.
    static u32 NthGood(const std::set<u32>& bad, u32 n) {
        u32 b = 0;
        for (;; ++b)
            if (!bad.count(b) && n-- == 0) return b;
    }
    bool HasFail(DEV_OP_E op, u8 mask, u32 address) const {
        for (const sim::DutFailRecord& f : r->host.DutFails())
            if (f.op == op && f.mask == mask && f.address == address) return true;
        return false;
    }
    bool LogHas(const std::string& text) const {
        const auto& log = r->host.EventLog();
        return std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }

    std::unique_ptr<rig::EngineRig> r;
    std::vector<u8> img;  // the image Programmed wrote
};

}  // namespace dataops
