// Test bench for bad block handling schemes: creates a registered scheme by
// its ID through the registry on a simulated host and board of any geometry,
// replays a power-up's reports in the engine's order from per-socket bad
// block lists, and asks translations and page data.
#pragma once
#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BadBlockMgr.h"
#include "HostErrors.h"
#include "sim/board/Board.h"
#include "sim/host/SimHost.h"

namespace schemebench {

struct Geometry {
    u32 devBlocks = 2048;
    u32 imgBlocks = 2048;
    u32 pagesPerBlock = 64;
    u32 blkBadMax = 40;
    u32 mainWords = 2048;  // bus words
    u32 spareWords = 64;   // bus words
    u8 width = 16;         // bits
    u32 dieStart = 0, dieImgStart = 0, dieEnd = 0, dieImgEnd = 0, devUserMax = 0;

    // A small 16-bit device: blocks of 4 pages of 256 + 8 words.
    static Geometry Small(u32 blocks = 64, u32 badMax = 40) {
        Geometry g;
        g.devBlocks = g.imgBlocks = blocks;
        g.pagesPerBlock = 4;
        g.mainWords = 256;
        g.spareWords = 8;
        g.blkBadMax = badMax;
        return g;
    }

    // The 8-bit device of 2048 blocks of 64 pages of 2048 + 64 bytes.
    static Geometry Large8(u32 badMax = 40) {
        Geometry g;
        g.width = 8;
        g.blkBadMax = badMax;
        return g;
    }

    u32 WordBytes() const { return width / 8u; }
    u32 PageBytes() const { return (mainWords + spareWords) * WordBytes(); }
    u32 BlockBytes() const { return PageBytes() * pagesPerBlock; }
};

// Bad blocks per DUT index (any order; reported in ascending block order).
using BadLists = std::array<std::vector<u32>, 4>;

struct PowerUpAnswers {
    // A non-zero answer of ReportBadBlock ends the replay there, as the
    // engine's power-up stops on it (error 553); the later steps do not run.
    u32 reportBadBlock = 0;
    u32 reportBack = 0;       // ReportBackBadBlock
    u32 badBlocksRead = 0;    // BadBlocksReadNotify
    std::vector<u8> badBlockInfo;  // one byte per device block, bit i = bad on DUT index i
};

// A scheme's listed bad blocks of one DUT index, in list order.
inline std::vector<u32> Listed(const BadBlockMgr& s, int dut) {
    std::vector<u32> out;
    for (u32 k = 0; k < s.BadBlocksListed(dut); ++k) out.push_back(s.BadBlockList(dut)[k].bad_blk);
    return out;
}

// What the registry answers for a unique ID: display name and source file
// name (empty when no scheme carries the ID).
struct Registration {
    std::string name, file;
};
inline Registration RegisteredAs(u32 id) {
    BBSchemeQueryFn fn = nullptr;
    void* name = nullptr;
    void* file = nullptr;
    if (!BadBlockMgr::GetBBSchemeCallBack(int(id), &fn) || !fn(BB_QUERY_NAME, &name) || !fn(BB_QUERY_FILENAME, &file))
        return {};
    return {static_cast<const char*>(name), static_cast<const char*>(file)};
}

struct PageAnswer {
    DATA_MODE_E mode = DATA_MODE_IMAGE;
    std::array<u8*, 4> data{};
};

class SchemeBench {
public:
    explicit SchemeBench(Geometry geometry = {}, u8 dutsInUse = 0xF);
    ~SchemeBench();
    SchemeBench(const SchemeBench&) = delete;
    SchemeBench& operator=(const SchemeBench&) = delete;

    sim::SimHost& Host() { return m_host; }
    const sim::SimHost& Host() const { return m_host; }
    sim::Board& Board() { return m_board; }
    const Geometry& Geo() const { return m_geo; }
    BB_SCHEME_PARAMS Params();

    // The engine's creation: the setting "Bad block handling type" = id, then
    // BadBlockMgr::Construct. Host errors propagate as sim::HostError.
    BadBlockMgr& Construct(u32 id);
    // Construct, GetBadBlockMarkOffset, Initialize, NewImageDataNotify.
    BadBlockMgr& Create(u32 id);
    BadBlockMgr& Scheme();
    template <class T>
    T& SchemeAs() {
        return dynamic_cast<T&>(Scheme());
    }
    bool HasScheme() const { return m_scheme != nullptr; }
    void Destroy();  // DeleteObj, as the engine's destructor does
    u32 MarkOffset() const { return m_mark_offset; }

    // NewDevicesNotify, ReportBadBlock per bad block in ascending order with
    // its DUT mask, ReportBackBadBlock, PostBadBlockInfo, BadBlocksReadNotify.
    PowerUpAnswers PowerUp(const BadLists& bad);

    // The event-log lines that contain text, in order.
    std::vector<std::string> LogLines(const std::string& containing) const;
    // The event-log lines written from index first on (see Host().EventLog()).
    std::vector<std::string> LogSince(size_t first) const;

    std::array<u32, 4> Translate(u32 log);

    // The image: a pattern unique per byte position (see PatternByte).
    void SetPatternImage(u32 blocks);
    void SetImage(std::vector<u8> image);  // also the host's (user data size)
    std::vector<u8>& Image() { return m_image; }
    u8* ImagePage(u32 blk, u32 page) { return m_image.data() + ImageOffset(blk, page); }
    size_t ImageOffset(u32 blk, u32 page) const { return (size_t(blk) * m_geo.pagesPerBlock + page) * m_geo.PageBytes(); }
    static u8 PatternByte(size_t offset) { return u8((offset * 7 + (offset >> 12)) & 0xFF); }

    // A window over logical blocks [first, first + count) of the image.
    ImagePageInfo Window(u32 firstBlock, u32 numBlocks);
    ImagePageInfo WholeWindow() { return Window(0, u32(m_image.size() / m_geo.BlockBytes())); }

    PageAnswer PageData(u32 blk, u32 page);  // through the whole-image window
    PageAnswer PageData(u32 blk, u32 page, ImagePageInfo& window);
    u8* PageDataRead(u32 blk, u32 page);

private:
    Geometry m_geo;
    sim::Board m_board;
    sim::SimHost m_host;
    BadBlockMgr* m_scheme = nullptr;
    u32 m_mark_offset = 0;
    std::vector<u8> m_image;
};

}  // namespace schemebench

namespace schemebench {
using testsupport::CaughtHostError;
}  // namespace schemebench
