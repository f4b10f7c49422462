// The pages of an IM file as the device stores them: sectors of 512 main and
// 16 spare bytes. Pages the scheme rewrites per socket (boot region layout,
// CBR, list, space and mapping-table pages, the file-system mapping tables)
// get the sector code; the dummy block carries the re-mark page.
#include <algorithm>
#include <cstring>

#include "byte_order.h"
#include "codes/MtkBch4Sector.h"
#include "mtk/BBMgr_MTK_JHL_V310.h"

namespace {
constexpr u32 kSectorMain = 512, kSectorSpare = 16;
constexpr char REMARK_PATTERN[] = "REMAKRED BLOCK";  // with its zero: 15 bytes
constexpr u16 kRemark = 0x1234;
constexpr u32 kRemarkAt = 512;
constexpr u32 kSpaceSlots = 20;
constexpr u32 kSpaceSum = 67;
}  // namespace

void BBMgr_MTK_JHL_V310::ConvertFormat(u8* dst, const u8* src) const {
    const u32 sectors = m_page_sz_bytes / kMtkBchSectorBytes;
    for (u32 s = 0; s < sectors; ++s) {
        std::memcpy(dst + kMtkBchSectorBytes * s, src + kSectorMain * s, kSectorMain);
        std::memcpy(dst + kMtkBchSectorBytes * s + kSectorMain, src + m_mainarea_sz_bytes + kSectorSpare * s,
                    kSectorSpare);
    }
    const u32 rest = sectors * kMtkBchSectorBytes;
    if (rest < m_page_sz_bytes) std::memcpy(dst + rest, src + rest, m_page_sz_bytes - rest);
}

void BBMgr_MTK_JHL_V310::SectorCodes(u8* page) const {
    for (u32 at = 0; at + kMtkBchSectorBytes <= m_page_sz_bytes; at += kMtkBchSectorBytes)
        make_ecc_512_4bit_v31(page + at);
}

// A little-endian u32 of the target into a page held in the host's order:
// on a 16-bit bus its two halves each stand high byte first.
void BBMgr_MTK_JHL_V310::PutValue(u8* page, u32 at, u32 v) const {
    if (at + 4 > m_mainarea_sz_bytes) return;
    if (m_dev_word_size == 2) {
        store_be16(page + at, u16(v));
        store_be16(page + at + 2, u16(v >> 16));
    } else {
        store_le32(page + at, v);
    }
}

static u32 GetValue(const u8* page, u32 at, u32 word_size) {
    if (word_size == 2) return u32(load_be16(page + at)) | u32(load_be16(page + at + 2)) << 16;
    return load_le32(page + at);
}

void BBMgr_MTK_JHL_V310::MakeBRLYTPage(u8* page, int dut) {
    PutValue(page, 12, m_boot_region_start[dut]);
    PutValue(page, 16, m_boot_region_end[dut]);
    for (u32 e = 1; e < m_boot.size(); ++e) {
        PutValue(page, 20 * e + 8, m_boot_rec[dut][e].start);
        PutValue(page, 20 * e + 12, m_boot_rec[dut][e].end);
    }
}

void BBMgr_MTK_JHL_V310::MakeCBRPage(u8* page, int dut) { PutValue(page, 64, m_first_code_block[dut]); }

void BBMgr_MTK_JHL_V310::MakeListPage(u8* page, int dut) {
    PutValue(page, 20, m_last_boot_block[dut]);
    PutValue(page, 24, m_first_code_block[dut]);
    PutValue(page, 28, m_first_code_end[dut]);
    u32 n = m_codeImageCnt;
    if (n && (m_images[n - 1].flags & kFlagBImage)) --n;  // the B-Image gets no record
    for (u32 e = 1; e < n; ++e) {
        if (m_images[e].flags & kFlagUImage) continue;
        PutValue(page, 36 + 16 * e, m_code_rec[dut][e].start);
        PutValue(page, 40 + 16 * e, m_code_rec[dut][e].end);
    }
}

void BBMgr_MTK_JHL_V310::MakeSpacePage(u8* page, int dut) {
    const u32 ppb = m_pages_per_blk;
    if ((kSpaceSum + 1) * 4 > m_mainarea_sz_bytes) return;
    u32 w[kSpaceSum + 1];
    for (u32 k = 0; k <= kSpaceSum; ++k) w[k] = GetValue(page, 4 * k, m_dev_word_size);
    for (u32 j = 0; j < kSpaceSlots; ++j) {
        const u32 img = j + 1;
        if (img >= m_codeImageCnt || (m_images[img].flags & (kFlagUImage | kFlagBImage))) continue;
        const Record& r = m_code_rec[dut][img];
        const u32 at = j < 10 ? 2 + 3 * j : 6 + 3 * j;
        w[at] = r.start / ppb;
        w[at + 1] = r.last / ppb;
        w[at + 2] = m_images[img].size ? r.start / ppb + m_images[img].size - 1 : r.last / ppb;
    }
    auto extent = [&](u32 at, int img) {
        w[at] = w[at + 1] = 0xFFFFFFFF;
        if (img < 0) return;
        w[at] = m_code_rec[dut][u32(img)].start / ppb;
        w[at + 1] = m_code_rec[dut][u32(img)].last / ppb;
    };
    extent(32, m_uimage);
    const bool b_image = m_codeImageCnt && (m_images[m_codeImageCnt - 1].flags & kFlagBImage);
    extent(34, b_image ? int(m_codeImageCnt - 1) : -1);
    u32 sum = 0;
    for (u32 k = 0; k < kSpaceSum; ++k) sum += w[k];
    w[kSpaceSum] = sum;
    for (u32 k = 0; k <= kSpaceSum; ++k) PutValue(page, 4 * k, w[k]);
}

int BBMgr_MTK_JHL_V310::MakeMappingTablePage(u8* page, int dut, u32 image, u32 pg) {
    const tImage& img = m_images[image];
    const u32 n = m_mainarea_sz_bytes / 4;
    const u32 q = (img.flags & kFlagMapFromPage1) ? pg - 1 : pg;
    const u64 first = u64(q) * n;
    if (first >= img.count) return 1;
    const u64 end = std::min<u64>(first + n, img.count);
    for (u64 k = first; k < end; ++k) {
        const u64 log = u64(img.start) + k + 1;
        PutValue(page, u32(4 * (k - first)), log < m_dev_blocks ? m_pos[dut][log] : kUnmapped);
    }
    return 0;
}

u32 BBMgr_MTK_JHL_V310::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    const u32 result = BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    const u8* image = data[0];
    if (!image) return result;
    bool any = false;
    for (int i = 0; i < 4; ++i) {
        std::memcpy(m_work, image, m_page_sz_bytes);
        const u8* source = m_work;
        bool generated = false;
        if (!m_boot.empty() && m_boot[0].count && blk == m_boot[0].start && page == 1) {
            MakeBRLYTPage(m_work, i);
            generated = true;
        } else if (!m_images.empty() && m_images[0].count && blk == m_images[0].start) {
            generated = page == 0 || page == 2 || page == 3;
            if (page == 0) MakeCBRPage(m_work, i);
            if (page == 2) MakeListPage(m_work, i);
            if (page == 3) MakeSpacePage(m_work, i);
        }
        for (u32 e = 1; e < m_codeImageCnt; ++e) {
            const tImage& img = m_images[e];
            if (!(img.flags & (kFlagMapPages | kFlagFirstLast)) || img.start != blk) continue;
            if ((img.flags & kFlagMapFromPage1) && page == 0) continue;
            if (MakeMappingTablePage(m_work, i, e, page) == 0) generated = true;
        }
        if (const u8* fs = FsPage(i, blk, page)) {
            source = fs;
            generated = true;
        }
        u8* buf = m_page_buf[i];
        ConvertFormat(buf, source);
        if (generated) {
            SwapPairs(buf, m_page_sz_bytes);
            SectorCodes(buf);
            SwapPairs(buf, m_page_sz_bytes);
            any = true;
        }
        data[i] = buf;
    }
    mode = any ? DATA_MODE_BUFFERS : DATA_MODE_IMAGE;
    if (blk == 0) {
        // The dummy block: erased but for the re-mark in page 0, the same on every socket.
        u8* buf = m_page_buf[0];
        std::memset(buf, 0xFF, m_page_sz_bytes);
        if (page == 0) {
            std::memcpy(buf, REMARK_PATTERN, sizeof REMARK_PATTERN);
            buf[kRemarkAt] = u8(kRemark & 0xFF);
            buf[kRemarkAt + 1] = u8(kRemark >> 8);
            SwapPairs(buf, m_page_sz_bytes);
        }
        mode = DATA_MODE_IMAGE;
        for (int i = 0; i < 4; ++i) data[i] = buf;
    }
    return result;
}
