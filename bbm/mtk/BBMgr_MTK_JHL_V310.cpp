/*
 * Spreads the images of an IM file over a device's good blocks, separately for four sockets.
 * Initialize reads the header, the boot and image lists and the placement list m_phyBlkIdx from
 * the host's image, checks the header against the device, then allocates the socket tables and
 * selects the blocks to program. BadBlocksReadNotify flags bad blocks in m_used and runs the table
 * steps in a fixed order, because they build on the blocks and region ends recorded by earlier
 * steps. BlockNumTranslate then just looks up m_map, so NewDevicesNotify clears the tables before
 * other devices are mapped.
 */
#include "mtk/BBMgr_MTK_JHL_V310.h"

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "byte_order.h"
#include "console.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"MTK JHL/RK7/VN3 Style V310", 0xe8, "BBMgr_MTK_JHL_V310"};
constexpr const char* kFile = "BBMgr_MTK_JHL_V310";

// Initialize stops on a header whose versions differ from these three or whose feature set is not
// 0.
constexpr u16 kFdmVersion = 0x500;
constexpr u16 kEccVersion = 3;
constexpr u32 kImexVersion = 1;

// Indicators of a usable block at byte 512 of page 0: unmarked, and the
// dummy block's re-mark.
constexpr u16 GOOD_BI[2] = {0xFFFF, 0x1234};
// Byte offsets, turned into bus word indexes by dividing by the word size: 512 on an 8-bit bus,
// 256 on a 16-bit one. Both checks read the same place and differ in the expected value.
constexpr u32 BI_OFFSET[2] = {512, 512};
constexpr u32 kMarkChecks = 2;
}  // namespace

BB_REGISTER_SCHEME(BBMgr_MTK_JHL_V310, kSchemeInfo)

BBMgr_MTK_JHL_V310::BBMgr_MTK_JHL_V310(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max,
                                       u32 page_size, u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start,
                                       u32 die_img_start, u32 die_end, u32 die_img_end, u32 dev_user_max,
                                       u32 bb_mark_offset)
    : BBMgr_Qualcomm(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api, dev_width,
                     die_start, die_img_start, die_end, die_img_end, dev_user_max, bb_mark_offset) {}

BBMgr_MTK_JHL_V310::~BBMgr_MTK_JHL_V310() { ReleaseBuffers(); }

// Clearing a pointer after its free keeps a second call from freeing it twice. The destructor
// comes through here, so m_api_p must still be alive then.
void BBMgr_MTK_JHL_V310::ReleaseBuffers() {
    auto release = [&](auto*& p) {
        if (p) m_api_p->MemFree(p);
        p = nullptr;
    };
    for (auto*& p : m_mark) release(p);
    for (int i = 0; i < 4; ++i) {
        release(m_map[i]);
        release(m_pos[i]);
        release(m_used[i]);
        release(m_page_buf[i]);
        release(m_fs_bytes[i]);
    }
    release(m_work);
}

// ------------------------------------------------------------------ image reads

void BBMgr_MTK_JHL_V310::SwapPairs(u8* buf, u32 bytes) const {
    // An 8-bit device keeps the buffer as it is; on a 16-bit one an odd last byte has no partner
    // and stays.
    if (m_dev_word_size != 2) return;
    for (u32 k = 0; k + 1 < bytes; k += 2) std::swap(buf[k], buf[k + 1]);
}

// offset counts raw image bytes, main and spare areas together. With main_only the loop copies
// what is left of a page's main area and jumps to the next page. With 2048 main and 64 spare
// bytes, 100 bytes from offset 2000 come as 48 from there and 52 from offset 2112. An offset
// inside the spare area, say 2060, gives n = -12, copies nothing and moves on by 52 to 2112.
bool BBMgr_MTK_JHL_V310::GetImageData(u64 offset, u8* dest, u32 size, bool main_only, bool swap_pairs) {
    const u64 limit = u64(m_dev_blocks) * m_pages_per_blk * m_page_sz_bytes;
    if (offset >= limit || dest == nullptr || size == 0) {
        port::dbgprintf("offset %d pbuf 0x%X size %d\n", int(offset), unsigned(reinterpret_cast<uintptr_t>(dest)),
                        int(size));
        m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, "Invalid parameter for GetImageData.\n");
        return false;
    }
    auto fetch = [&](u64 at, u8* to, u32 n) {
        ImagePageInfo record;
        record.pBuf = to;
        // The range test comes first, so the cast to u32 cannot cut off a larger offset; a short
        // read from the host stops here too.
        if (at > 0xFFFFFFFFull || m_api_p->ImageBufGet(u32(at), record, n) < n)
            m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, "Size unmatch.\n");
    };
    if (main_only) {
        u32 done = 0;
        while (done < size) {
            const std::int64_t n = std::int64_t(m_mainarea_sz_bytes) - std::int64_t(offset % m_page_sz_bytes);
            if (n > 0) {
                const u32 take = std::min(u32(n), size - done);
                fetch(offset, dest + done, take);
                done += take;
            }
            offset += u64(n + m_spare_sz_bytes);
        }
    } else {
        fetch(offset, dest, size);
    }
    if (swap_pairs) SwapPairs(dest, size);
    return true;
}

std::vector<u32> BBMgr_MTK_JHL_V310::ReadWords(u64 offset, u32 count, bool main_only) {
    std::vector<u8> bytes(4 * size_t(count));
    std::vector<u32> words(count);
    // GetImageData refuses a size of 0, so an empty list has to return before that call.
    if (count == 0) return words;
    GetImageData(offset, bytes.data(), u32(bytes.size()), main_only, true);
    for (u32 k = 0; k < count; ++k) words[k] = load_le32(&bytes[4 * size_t(k)]);
    return words;
}

void BBMgr_MTK_JHL_V310::EnableBlocks(u32 from, u32 to) {
    for (u32 b = from; b < to; ++b) m_api_p->SectorSelectedSet(SECTOR_LIST_PROGRAM, b, 1);
}
void BBMgr_MTK_JHL_V310::DisableBlocks(u32 from, u32 to) {
    for (u32 b = from; b < to; ++b) m_api_p->SectorSelectedSet(SECTOR_LIST_PROGRAM, b, 0);
}

// ------------------------------------------------------------------ Initialize

void BBMgr_MTK_JHL_V310::InitCodeData() {
    m_uimage = -1;
    // Needs at least one code image, which Initialize checks before the call. A B-Image may stand
    // only in the last place, and a U-Image is accepted only when that last image is a B-Image.
    const bool last_b = m_images[m_codeImageCnt - 1].flags & kFlagBImage;
    for (u32 k = 0; k < m_codeImageCnt; ++k) {
        const u32 flags = m_images[k].flags;
        if ((flags & kFlagBImage) && k + 1 < m_codeImageCnt)
            m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, "B-Image is not the last code image");
        if (flags & kFlagUImage) {
            if (!last_b) m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, "U-Image is not the last code image");
            m_uimage = int(k);
        }
    }
}

void BBMgr_MTK_JHL_V310::AllocateSocketTables() {
    auto take = [&](auto*& p, u32 bytes, const char* what) {
        using T = std::remove_reference_t<decltype(*p)>;
        // An existing table is kept, so a repeated Initialize does not leak it; a size of 0
        // becomes one byte.
        if (!p) p = static_cast<T*>(MemAllocOrStop(bytes ? bytes : 1, what, __LINE__, kFile));
    };
    for (int i = 0; i < 4; ++i) {
        take(m_map[i], 4 * m_dev_blocks, "the block map");
        take(m_pos[i], 4 * m_dev_blocks, "the position table");
        take(m_used[i], m_dev_blocks, "the used flags");
        take(m_page_buf[i], m_page_sz_bytes, "the page buffer");
        take(m_fs_bytes[i], 4 * m_dev_blocks, "the file-system byte counts");
        m_boot_rec[i].assign(m_boot.size(), Record{});
        m_code_rec[i].assign(m_codeImageCnt, Record{});
    }
    take(m_work, m_page_sz_bytes, "the work page");
    std::memset(m_work, 0xFF, m_page_sz_bytes);
    ResetSocketTables();
}

void BBMgr_MTK_JHL_V310::ResetSocketTables() {
    for (int i = 0; i < 4; ++i) {
        // A socket without tables is skipped; m_map is allocated first and stands for the others.
        if (!m_map[i]) continue;
        std::fill_n(m_map[i], m_dev_blocks, kUnmapped);
        std::fill_n(m_pos[i], m_dev_blocks, kUnmapped);
        std::memset(m_page_buf[i], 0xFF, m_page_sz_bytes);
        std::memset(m_used[i], 0, m_dev_blocks);
        std::fill_n(m_fs_bytes[i], m_dev_blocks, 0u);
    }
}

void BBMgr_MTK_JHL_V310::Initialize() {
    BadBlockMgr::Initialize();
    for (u8*& m : m_mark)
        if (!m) m = static_cast<u8*>(MemAllocOrStop(m_dev_blocks ? m_dev_blocks : 1, "the mark arrays", __LINE__, kFile));
    // Clears the selection first, so blocks outside the ranges enabled later stay out of
    // programming.
    DisableBlocks(0, NumBlocksProgGet());

    u8 h[kImHeaderBytes];
    GetImageData(0, h, sizeof h, true, true);
    m_hdr.pageSize = load_le16(h + 0);
    m_hdr.blockSize = load_le16(h + 2);
    m_hdr.ioWidth = h[8];
    // The width is the low byte of this word and the feature set its upper three, so bytes 08 00
    // 00 00 give width 8 and feature set 0.
    m_hdr.featureSet = load_le32(h + 8) >> 8;
    m_hdr.fdmVer = load_le16(h + 12);
    m_hdr.eccVer = load_le16(h + 14);
    m_hdr.imexVer = load_le32(h + 16);
    m_hdr.bootListOffset = load_le32(h + 32);
    m_hdr.imageListOffset = load_le32(h + 36);
    m_hdr.ctrlInfoOffset = load_le32(h + 40);
    m_hdr.bootCount = load_le16(h + 44);
    m_hdr.imageCount = load_le16(h + 46);
    port::dbgprintf("BBMgr_MTK_JHL_V310::Initialize() pageSize %d fdmVer %d \n", m_hdr.pageSize, m_hdr.fdmVer);
    if (m_hdr.featureSet != 0 || m_hdr.fdmVer != kFdmVersion || m_hdr.eccVer != kEccVersion ||
        m_hdr.imexVer != kImexVersion) {
        port::dbgprintf("IM File is not supported. FeatureSet 0x%X FDMVer 0x%X ECCVer 0x%X IMEXVer 0x%X\n",
                        m_hdr.featureSet, m_hdr.fdmVer, m_hdr.eccVer, m_hdr.imexVer);
        m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, "IM File is not supported");
    }
    // blockSize is in KiB of main area: 64 pages of 2048 bytes must read 128. pageSize is in bytes
    // and leaves out the spare area.
    if (m_hdr.blockSize != m_pages_per_blk * m_mainarea_sz_bytes / 1024 || m_hdr.pageSize != m_mainarea_sz_bytes ||
        m_hdr.ioWidth != m_dev_width) {
        port::dbgprintf("IM File is unmatch with device. blockSize 0x%X pageSize 0x%X ioWidth 0x%X\n", m_hdr.blockSize,
                        m_hdr.pageSize, m_hdr.ioWidth);
        m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, "IM File is unmatch with device");
    }

    auto read_list = [&](u32 offset, u16 count) {
        std::vector<tImage> list(count);
        const std::vector<u32> w = ReadWords(offset, 4u * count, true);
        for (u32 k = 0; k < count; ++k) list[k] = {w[4 * k], w[4 * k + 1], w[4 * k + 2], w[4 * k + 3]};
        return list;
    };
    m_boot = read_list(m_hdr.bootListOffset, m_hdr.bootCount);
    m_images = read_list(m_hdr.imageListOffset, m_hdr.imageCount);
    m_codeImageCnt = m_hdr.imageCount;
    for (u32 k = 0; k < m_images.size(); ++k)
        if (m_images[k].flags & kFlagFileSystem) {
            // The first file-system image ends the code images, and whatever follows it counts as
            // file system: if the third of five images is the first with the flag, the split is 2
            // and 3.
            m_codeImageCnt = k;
            break;
        }
    m_fsImageCnt = m_hdr.imageCount - m_codeImageCnt;
    port::dbgprintf("BBMgr_MTK_JHL_V310::Initialize() m_codeImageCnt %d m_fsImageCnt %d \n", m_codeImageCnt,
                    m_fsImageCnt);

    const u32 size = ReadWords(m_hdr.ctrlInfoOffset, 1, true)[0];
    port::dbgprintf("BBMgr_MTK_JHL_V310::Initialize() m_ctrlInfo.size %d \n", size);
    // The list names device blocks: longer than the device it cannot be.
    m_phyBlkIdx = ReadWords(u64(m_hdr.ctrlInfoOffset) + 4, std::min(size, m_dev_blocks), true);

    if (m_codeImageCnt) InitCodeData();
    if (m_fsImageCnt) InitFSData(m_fsImageCnt);
    AllocateSocketTables();

    // The sum is taken in 64 bits so that a large start and count cannot wrap, then cut to the
    // device size.
    for (const tImage& e : m_boot) EnableBlocks(e.start, u32(std::min<u64>(u64(e.start) + e.count, m_dev_blocks)));
    for (u32 k = 0; k < m_codeImageCnt; ++k)
        EnableBlocks(m_images[k].start, u32(std::min<u64>(u64(m_images[k].start) + m_images[k].count, m_dev_blocks)));
    // Logical block 0 is kept for the dummy block, which MakeLastGoodBlockTable puts on the last
    // good block. An image range covering it would claim the same map entry, so this test must
    // come before block 0 is enabled below.
    if (m_api_p->SectorSelectedGet(SECTOR_LIST_PROGRAM, 0))
        m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, "DummyBlk shouldn't be programmed!");
    EnableBlocks(0, 1);
    m_api_p->SectorSelectionUpdate();
}

// ------------------------------------------------------------------ power-up

void BBMgr_MTK_JHL_V310::NewDevicesNotify() {
    BadBlockMgr::NewDevicesNotify();
    ResetSocketTables();
}

u32 BBMgr_MTK_JHL_V310::Reject(int dut) { return m_api_p->DutFail(READ, u8(1u << dut), 0, 1); }

u32 BBMgr_MTK_JHL_V310::NotEnoughBlocks(int dut) {
    char line[48];
    // Socket numbers run against the index: dut 0 is SKT 4 and dut 3 is SKT 1.
    std::snprintf(line, sizeof line, "Not enough blocks on SKT %d \n", 4 - dut);
    m_api_p->EvtLogWrite(line);
    return Reject(dut);
}

void BBMgr_MTK_JHL_V310::MapTo(int dut, u32 log, u32 phys, u32 position) {
    // The tables have m_dev_blocks entries, so a logical block past the device is dropped without
    // an error. The caller still uses up a position for it.
    if (log >= m_dev_blocks) return;
    m_map[dut][log] = phys;
    m_pos[dut][log] = position;
}

// True means the image may be placed. It counts the used blocks among physical blocks start to
// start + count - 1 and gives up once they exceed size: with size 10, the eleventh used block
// returns false. Size 0 sets no limit.
bool BBMgr_MTK_JHL_V310::BadBlockOverNum(int dut, const tImage& image) {
    if (image.size == 0) return true;
    u32 used = 0;
    for (u64 b = image.start; b < u64(image.start) + image.count && b < m_dev_blocks; ++b) {
        if (m_used[dut][b] && ++used > image.size) return false;
    }
    return true;
}

// Runs before the other steps and marks its block used, so they skip it. If block 1023 of 1024 is
// bad and 1022 is good, logical block 0 goes to 1022. A device with no good block is rejected.
u32 BBMgr_MTK_JHL_V310::MakeLastGoodBlockTable(int dut, u32* map) {
    for (u32 b = m_dev_blocks; b-- > 0;) {
        if (m_used[dut][b]) continue;
        m_used[dut][b] = 1;
        map[0] = b;
        return 1;
    }
    return Reject(dut);
}

// The cursor j changes meaning after the first image. Image 0 takes good physical blocks upward
// from 0, so there j is a block number; for later images j is an index into m_phyBlkIdx, and
// entries naming used blocks are skipped.
u32 BBMgr_MTK_JHL_V310::MakeBootRemapTable(int dut, u32* map) {
    const u32 ppb = m_pages_per_blk;
    u32 j = 0;
    std::vector<Record>& rec = m_boot_rec[dut];
    for (u32 e = 0; e < m_boot.size(); ++e) {
        const tImage& img = m_boot[e];
        if (!BadBlockOverNum(dut, img)) return NotEnoughBlocks(dut);
        for (u32 k = img.start; k < img.start + img.count; ++k) {
            if (e == 0) {
                while (j < m_dev_blocks && m_used[dut][j]) ++j;
                if (j >= m_dev_blocks) return NotEnoughBlocks(dut);
                MapTo(dut, k, j, j);
            } else {
                while (j < m_phyBlkIdx.size() && Used(dut, Phy(j))) ++j;
                if (j >= m_phyBlkIdx.size()) return NotEnoughBlocks(dut);  // past the placement list
                MapTo(dut, k, Phy(j), j);
            }
            ++j;
        }
        if (e == 0 && !m_phyBlkIdx.empty() && img.count && img.start + img.count - 1 < m_dev_blocks) {
            // Moves j from block numbers to list positions by finding image 0's last block in the
            // list. If that block is 2 and stands at index 5, the search sets j to 6. If it is not
            // listed, j keeps its value.
            const u32 last = map[img.start + img.count - 1];
            for (u32 l = 0; l < m_phyBlkIdx.size(); ++l)
                if (m_phyBlkIdx[l] == last) {
                    j = l + 1;
                    break;
                }
        }
        Record& r = rec[e];
        // Records count pages, and end is exclusive here. With 64 pages per block, a later image
        // at position 10 with 3 blocks, none skipped, and size 5 gets start 640, last 831 and end
        // 960. The next image then starts at position 15, which leaves the unused part of the
        // extent free.
        r.start = e == 0 ? img.start * ppb : (img.start < m_dev_blocks ? m_pos[dut][img.start] : 0) * ppb;
        r.last = j * ppb - 1;
        r.end = img.size ? r.start + img.size * ppb : j * ppb;
        j = r.end / ppb;
    }
    // With a single boot image there is no region of further images: it starts where the first ends.
    m_boot_region_start[dut] = rec.size() > 1 ? rec[1].start : (rec.empty() ? 0 : rec[0].end);
    m_boot_region_end[dut] = rec.empty() ? 0 : rec.back().end;
    return 1;
}

u32 BBMgr_MTK_JHL_V310::MakeCodeRemapTable(int dut, u32* map) {
    const u32 ppb = m_pages_per_blk;
    // Boot ends are exclusive page numbers on a block boundary, so the division gives the first
    // position after the boot region.
    const u32 B = m_boot_region_end[dut] / ppb;
    m_last_boot_block[dut] = B - 1;
    m_first_code_block[dut] = B;
    u32 j = B;
    std::vector<Record>& rec = m_code_rec[dut];
    const size_t places = m_phyBlkIdx.size();
    for (u32 e = 0; e < m_codeImageCnt; ++e) {
        const tImage& img = m_images[e];
        if (!BadBlockOverNum(dut, img)) return NotEnoughBlocks(dut);
        // Image 0 keeps its fixed positions, and a used one is replaced from the reserve behind
        // them. With B = 10, count 4 and position 11 bad, the blocks come from positions 10, 14,
        // 12 and 13, and a ends at 15. m_pos still records 11 for the replaced block. Later images
        // simply skip used positions and do not need a.
        u32 a = j + m_images[0].count;  // image 0's replacements come after its own positions
        for (u32 k = img.start; k < img.start + img.count; ++k) {
            if (e == 0) {
                if (j < places && !Used(dut, Phy(j))) {
                    MapTo(dut, k, Phy(j), j);
                } else {
                    while (a < places && Used(dut, Phy(a))) ++a;
                    if (a >= places) return NotEnoughBlocks(dut);
                    MapTo(dut, k, Phy(a), j);
                    ++a;
                }
            } else {
                while (j < places && Used(dut, Phy(j))) ++j;
                if (j >= places) return NotEnoughBlocks(dut);
                MapTo(dut, k, Phy(j), j);
            }
            ++j;
            if ((img.flags & kFlagFirstLast) && k > img.start && k < m_dev_blocks) {
                // Swapping after each placed block rotates the image, so its last block lands on
                // the first logical number: positions 20, 21, 22 end as 22, 20, 21. m_pos takes
                // the same swaps to stay in step with m_map.
                std::swap(map[img.start], map[k]);
                std::swap(m_pos[dut][img.start], m_pos[dut][k]);
            }
        }
        Record& r = rec[e];
        if (e == 0) {
            r.start = B * ppb;
            // The next image must start behind the replacements already taken, not just behind
            // image 0's own positions.
            j = a;
        } else {
            r.start = rec[e - 1].end + 1;
        }
        r.last = j * ppb - 1;
        // Unlike the boot records, end is inclusive here, hence the + 1 when it becomes a position
        // again. With 64 pages per block, start 640 and size 8 give end 1151, and j becomes 18.
        r.end = img.size ? r.start + img.size * ppb - 1 : j * ppb - 1;
        j = (r.end + 1) / ppb;
    }
    if (m_codeImageCnt)
        m_first_code_end[dut] = m_images[0].size ? B + m_images[0].size - 1 : rec[0].end / ppb;
    return 1;
}

u32 BBMgr_MTK_JHL_V310::BadBlocksReadNotify() {
    const u32 base = BadBlockMgr::BadBlocksReadNotify();
    if (base != 0) return base;
    for (int i = 0; i < 4; ++i) {
        for (u32 k = 0; k < m_bad_blk_listed[i]; ++k) {
            const u32 b = m_bad_blk_list[i][k].bad_blk;
            // The bad blocks must be flagged before the steps below run, since those pick blocks
            // by m_used alone.
            if (b < m_dev_blocks) m_used[i][b] = 1;
        }
        u32* map = m_map[i];
        // The dummy block is claimed first, then boot, whose region end is where code starts, and
        // the file system last. A step that returns 0 ends the call with 1, and the remaining
        // sockets stay without a map.
        for (auto step : {&BBMgr_MTK_JHL_V310::MakeLastGoodBlockTable, &BBMgr_MTK_JHL_V310::MakeBootRemapTable,
                          &BBMgr_MTK_JHL_V310::MakeCodeRemapTable, &BBMgr_MTK_JHL_V310::MakeFSRemapTable})
            if ((this->*step)(i, map) == 0) return 1;
    }
    return 0;
}

void BBMgr_MTK_JHL_V310::BlockNumTranslate(u32 log, u32 phys[4]) {
    for (int i = 0; i < 4; ++i) {
        const u32 v = m_map[i] && log < m_dev_blocks ? m_map[i][log] : kUnmapped;
        if (v == kUnmapped) port::dbgprintf("unused %d blk has called\n", int(log));
        // An unmapped block goes to the device's last block, so the caller still gets a number
        // inside the device.
        phys[i] = v == kUnmapped ? m_dev_blocks - 1 : v;
    }
}

// Leaves room for the allowed number of bad blocks, and gives 0 instead of wrapping when that
// number is not below the device size.
u32 BBMgr_MTK_JHL_V310::NumBlocksProgGet() { return m_dev_blocks > m_blk_bad_max ? m_dev_blocks - m_blk_bad_max : 0; }

// ------------------------------------------------------------------ bad block marks

u32 BBMgr_MTK_JHL_V310::BB_QueryStyle() { return BBMARK_PAGECHECK; }
u32 BBMgr_MTK_JHL_V310::BB_MarkGetNumPages(int) { return kMarkChecks; }

u32 BBMgr_MTK_JHL_V310::BB_MarkQueryPage(int n, int, int& page, u16* expected, u16* mask) {
    // Checks 0 and 1 both fall on page 0; the remainder picks the indicator.
    page = n / 2;
    const u32 k = u32(n) % 2;
    const u32 w = BI_OFFSET[k] / m_dev_word_size;
    if (m_dev_width == 8) {
        // An 8-bit bus sees the indicator as two bytes, low one first: 0x1234 is expected as 0x34
        // at 512 and 0x12 at 513. The mask sets the upper bits that such a bus does not carry.
        expected[w] = GOOD_BI[k] & 0xFF;
        expected[w + 1] = GOOD_BI[k] >> 8;
        mask[w] = mask[w + 1] = 0xFF00;
    } else if (m_dev_width == 16) {
        expected[w] = GOOD_BI[k];
        mask[w] = 0;
    } else {
        m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, "Unsupported data width");
    }
    return 1;
}

u32 BBMgr_MTK_JHL_V310::BB_MarkAnalyzePageResult(int n, int blk, u16* result) {
    if (blk < 0 || u32(blk) >= m_dev_blocks) {
        m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, "Parament Error");
        return 0;
    }
    const u32 k = u32(n) % 2;
    const u32 w = BI_OFFSET[k] / m_dev_word_size;
    u16 r = 0;
    if (m_dev_width == 8)
        r = result[w] & result[w + 1];
    else if (m_dev_width == 16)
        r = result[w];
    else
        m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, "Unsupported data width");
    // Bit i belongs to socket index i, and a clear bit means the indicator was found.
    // BB_GetBadBlockInfo reads these arrays later, so both checks of a block must have run before
    // it.
    m_mark[k][blk] = u8(r);
    return r;
}

// Walks down from the last block on each active socket until an indicator decides. Return value 1
// means info holds one byte per block, so it needs m_dev_blocks bytes; on 0 it is left unwritten,
// even if just one socket caused that.
u32 BBMgr_MTK_JHL_V310::BB_GetBadBlockInfo(u8* info) {
    for (int i = 0; i < 4; ++i) {
        if (m_api_p->SktActiveGet(4 - i) != 1) {
            port::dbgprintf("Socket %d is not active !\n", 4 - i);
            continue;
        }
        const u8 bit = u8(1u << i);
        bool decided = false;
        for (u32 b = m_dev_blocks; b-- > 0 && !decided;) {
            if (!(m_mark[0][b] & bit)) return 0;  // an unmarked block above any re-mark
            if (m_mark[1][b] & bit) continue;     // neither indicator: bad
            // If block 1023 shows neither indicator and 1022 carries 0x1234, the bit of 1022 is
            // cleared, so info reports the old dummy block as good. Re-marked blocks further down
            // keep their bit.
            m_mark[0][b] &= u8(~bit);             // the re-marked dummy block is good
            decided = true;
        }
        if (!decided) {
            // Reached when the socket shows neither indicator on the whole device.
            char line[112];
            std::snprintf(line, sizeof line,
                          "BBMgr_MTK_JHL_V310::BB_GetBadBlockInfo BI != 0xFFFF && BI != 0x1234 on socket %d\n", 4 - i);
            m_api_p->EvtLogWrite(line);
            return 0;
        }
    }
    std::memcpy(info, m_mark[0], m_dev_blocks);
    return 1;
}
