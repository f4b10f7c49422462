// The bench of the MTK FDM 4 schemes: a device of 1024 small-page blocks,
// the partition table in the host's settings, the pattern image with the
// file system's sequence table, and each socket's pages against the model.
#pragma once
#include <gtest/gtest.h>

#include "MtkFdmModel.h"
#include "SchemeBench.h"
#include "mtk/MtkFdmScheme.h"

namespace mtkbench {

using namespace mtkmodel;
using schemebench::BadLists;
using schemebench::Geometry;
using schemebench::PageAnswer;
using schemebench::SchemeBench;

// 1024 blocks of 4 pages of 256 + 8 16-bit words: 64 map entries a page.
inline Geometry Device() { return Geometry::Small(1024); }
inline Geo ModelGeo(const Geometry& g) {
    return {g.devBlocks, g.pagesPerBlock, g.mainWords, g.mainWords * g.WordBytes(), g.spareWords * g.WordBytes()};
}

template <u32 Id>
struct MtkBench {
    MtkBench(Table t, std::vector<u32> seq, BadLists badLists = {})
        : table(std::move(t)), sequence(std::move(seq)), bad(std::move(badLists)) {
        const bool fs = table.Fs() < table.parts.size();
        const u32 seqBlock = fs ? table.F() + table.L() + table.R() : 200;
        bench.SetPatternImage(seqBlock + 1);
        u8* at = bench.ImagePage(seqBlock, 0);
        for (size_t k = 0; k < sequence.size(); ++k) store_le32(at + 4 * k, sequence[k]);
        bench.SetImage(bench.Image());  // the host reads the table from its own copy
        table.Apply(bench.Host());
    }
    MtkFdmScheme& Create() { return dynamic_cast<MtkFdmScheme&>(bench.Create(Id)); }
    MtkFdmScheme& Powered() {
        MtkFdmScheme& s = Create();
        EXPECT_EQ(bench.PowerUp(bad).badBlocksRead, 0u);
        return s;
    }
    SocketMap Model(int dut) const { return SocketMap(table, ModelGeo(bench.Geo()), bad[size_t(dut)], sequence); }
    // Every page of the block range as the model builds them, socket by socket.
    void ExpectPages(u32 firstBlock, u32 endBlock) {
        const Geo g = ModelGeo(bench.Geo());
        for (int i = 0; i < 4; ++i) {
            const SocketMap m = Model(i);
            for (u32 b = firstBlock; b < endBlock; ++b)
                for (u32 p = 0; p < g.pagesPerBlock; ++p) {
                    const PageAnswer a = bench.PageData(b, p);
                    Bytes expected(bench.ImagePage(b, p), bench.ImagePage(b, p) + g.PageBytes());
                    const bool built = BuiltPage(table, g, m, b, p, expected.data());
                    ASSERT_EQ(a.mode, built ? DATA_MODE_BUFFERS : DATA_MODE_IMAGE) << "block " << b << " page " << p;
                    ASSERT_TRUE(Bytes(a.data[size_t(i)], a.data[size_t(i)] + g.PageBytes()) == expected)
                        << "socket " << i << " block " << b << " page " << p;
                }
        }
    }
    Table table;
    std::vector<u32> sequence;
    BadLists bad;  // per DUT index, the power-up's bad blocks
    SchemeBench bench{Device()};
};

}  // namespace mtkbench
