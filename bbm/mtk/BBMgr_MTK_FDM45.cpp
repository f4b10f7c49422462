// Scheme "MTK NAND FDM 4.5" (0x9d): the File Trans format layout with a
// fixed physical extent per code partition, spare layout 2 on "Version" 2,
// and on "Feature set" bit 0 clear the FOTA layout: the second partition's
// first block carries the FOTA super block header, the space page and the
// FOTA list page, and the code partitions after the first with an extent
// follow each other's extents.
#include <cstring>

#include "byte_order.h"
#include "console.h"
#include "mtk/MtkFdmScheme.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"MTK NAND FDM 4.5", 0x9d, "..\\BBMgr_MTK_FDM45.cpp"};
constexpr const char* kFile = "BBMgr_MTK_FDM45";
constexpr MtkFdmScheme::Options kOptions{kFile, "MRFlag", true, false, true, 4};

constexpr char kFotaHeader[] = "MTK_FOTA_SUPER_BLOCK_HEADER_V01";
constexpr u32 kFotaPages = 3;  // header, space, list
constexpr u32 kFirstFotaPartition = 2;
constexpr u32 kSpaceEntryBytes = 12;
constexpr u32 kSpaceEntriesAt = 8, kSpaceFirstEntries = 10;
constexpr u32 kSpaceGapAt = 128, kSpaceGapBytes = 16;
constexpr u32 kSpaceLaterEntriesAt = 144;
constexpr u32 kSpaceZeroEnd = 268;  // the checksum follows
constexpr u32 kListCountAt = 160;
}  // namespace

class BBMgr_MTK_FDM45 : public MtkFdmScheme {
public:
    template <class... Args>
    explicit BBMgr_MTK_FDM45(Args... args) : MtkFdmScheme(kOptions, args...) {
        port::dbgprintf("BBMgr_MTK_FDM45: ctor\n");
    }
    ~BBMgr_MTK_FDM45() override { port::dbgprintf("BBMgr_MTK_FDM45: dtor\n"); }

protected:
    void SettingsRead() override {
        MtkFdmScheme::SettingsRead();
        SFValueGetPrivate("Version", &m_version, __LINE__, kFile);
        SFValueGetPrivate("Feature set", &m_feature, __LINE__, kFile);
        m_spare_layout = m_version == 2 ? 2 : 1;
    }

    void CodeAreaMap(int dut) override {
        if (ListLayout()) return MtkFdmScheme::CodeAreaMap(dut);
        u32 end = kFirstFotaPartition;  // E: the first partition from the third on that is not code
        while (end < kPartitions && m_part[end].code == 1) ++end;
        u32 h = kFirstFotaPartition;  // the first of them with an extent
        while (h < end && m_part[h].max == 0) ++h;
        SkipMap(dut, h == end ? m_FS_Start : m_part[h].start);
        for (u32 p = h; p < end; ++p) ExtentMap(dut, p);
    }

    void CodePageServe(u32 blk, u32 page, const u8* image, DATA_MODE_E& mode, u8* data[4]) override {
        if (ListLayout()) return MtkFdmScheme::CodePageServe(blk, page, image, mode, data);
        if (blk == m_part[1].start && page < kFotaPages) {
            if (page == 0)
                Serve(
                    image, mode, data, [](u8* buf, int) { std::memcpy(buf, kFotaHeader, sizeof kFotaHeader - 1); },
                    false);
            else if (page == 1)
                Serve(image, mode, data, [&](u8* buf, int dut) { SpacePagePut(buf, dut); });
            else
                Serve(image, mode, data, [&](u8* buf, int dut) {
                    ListRecordsPut(buf, dut, kFirstFotaPartition);
                    store_le32(buf + kListCountAt, m_Codepart_num - 2);
                });
            return;
        }
        MapPageServe(blk, page, image, mode, data);
    }

private:
    bool ListLayout() const { return (m_feature & 1) != 0; }

    // Partition p follows the extent of p - 1 (or its last mapped block);
    // its blocks take the good blocks from there on, without a bound.
    void ExtentMap(int dut, u32 p) {
        const Partition& prev = m_part[p - 1];
        const Partition& part = m_part[p];
        u64 c =
            prev.max ? u64{MapAt(dut, prev.start)} + prev.max : u64{MapAt(dut, u64{prev.start} + prev.size - 1)} + 1;
        const BadBlkTable* list = m_bad_blk_list[dut];
        u32 k = 0;
        for (u64 l = part.start; l < u64{part.start} + part.size && l < m_dev_blocks; ++l, ++c) {
            while (k < m_bad_blk_listed[dut] && list[k].bad_blk < c) ++k;
            for (; k < m_bad_blk_listed[dut] && list[k].bad_blk == c; ++k) ++c;
            MapSet(dut, l, u32(c));
        }
    }

    void SpacePagePut(u8* buf, int dut) const {
        store_le32(buf + 4, m_Codepart_num - 2);
        std::memset(buf + kSpaceEntriesAt, 0, kSpaceZeroEnd - kSpaceEntriesAt);
        std::memset(buf + kSpaceGapAt, 0xFF, kSpaceGapBytes);
        for (u32 p = kFirstFotaPartition; p < m_Codepart_num && p < kPartitions; ++p) {
            const u32 slot = p - kFirstFotaPartition;
            u8* e = buf + (slot < kSpaceFirstEntries
                               ? kSpaceEntriesAt + kSpaceEntryBytes * slot
                               : kSpaceLaterEntriesAt + kSpaceEntryBytes * (slot - kSpaceFirstEntries));
            const Partition& part = m_part[p];
            const u32 first = MapAt(dut, part.start);
            const u32 last = MapAt(dut, u64{part.start} + part.size - 1);
            store_le32(e, first);
            store_le32(e + 4, last);
            store_le32(e + 8, part.max ? first + part.max - 1 : last);
        }
        u32 sum = 0;
        for (u32 at = 0; at < kSpaceZeroEnd; at += 4) sum += load_le32(buf + at);
        store_le32(buf + kSpaceZeroEnd, sum);
    }

    u32 m_version = 0;
    u32 m_feature = 0;
};

BB_REGISTER_SCHEME(BBMgr_MTK_FDM45, kSchemeInfo)
