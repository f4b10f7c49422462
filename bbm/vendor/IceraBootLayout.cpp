/*
 * Lays out an ICERA boot image on the device and reads its bad block bitmap back. Initialize turns
 * the settings into header, boot and partition areas, on which the selection, the socket checks
 * and the block mapping rely, so it has to run before them. BadBlocksReadNotify tests the bad
 * block lists against those areas, PageDataGet replaces pages 0 and 1 of the header blocks with
 * pages built per socket, and BlockNumTranslate supplies the physical blocks. In the other
 * direction the BB_ methods run from BB_InitialHandleBBMark through the table pages to
 * BB_GetBadBlockInfo, sharing m_BadBlockInfo_p and m_last_table_page.
 */
#include "vendor/IceraBootLayout.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "LM_Phapi.h"
#include "byte_order.h"
#include "codes/IceraPageCodes.h"
#include "console.h"

namespace {
// Byte offsets in the header page before any exchange for the bus. The checksum word at 0 covers
// bytes 4 to 59, which include the three patched fields; the boot copy table takes bytes 24 to 39.
constexpr u32 kHeaderChecksumFrom = 4;
constexpr u32 kHeaderChecksumBytes = 56;
constexpr u32 kDevBlocksAt = 16;
constexpr u32 kCopyIndexAt = 20;
constexpr u32 kBootCopiesAt = 24;
}  // namespace

// The index is the partition number. Entry 0 is read in ReadSettings, because the boot area ends
// where the first partition starts; PartitionsSet reads the others.
const char* const IceraBootLayout::SPNAMEs_FILESYSTEMPRTs_START_BLK[kPartitions] = {
    "ICERA: Filesystem Start Block", "ICERA: Filesystem 2nd Partition Start Block",
    "ICERA: Filesystem 3rd Partition Start Block", "ICERA: Filesystem 4th Partition Start Block",
    "ICERA: Filesystem 5th Partition Start Block"};
const char* const IceraBootLayout::SPNAMEs_FILESYSTEMPRTs_DATABLKs[kPartitions] = {
    "ICERA: Filesystem 1st Partition Blocks", "ICERA: Filesystem 2nd Partition Blocks",
    "ICERA: Filesystem 3rd Partition Blocks", "ICERA: Filesystem 4th Partition Blocks",
    "ICERA: Filesystem 5th Partition Blocks"};

IceraBootLayout::IceraBootLayout(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                                 u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start,
                                 u32 die_end, u32 die_img_end, u32 dev_user_max, u32 bb_mark_offset, Names names)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api, dev_width, die_start,
                  die_img_start, die_end, die_img_end, dev_user_max, bb_mark_offset),
      m_names(names) {}

IceraBootLayout::~IceraBootLayout() {
    port::dbgprintf("%s: dtor\n", m_names.className);
    m_header_page.Release(m_api_p);
    m_bitmap_page.Release(m_api_p);
    m_output_page.Release(m_api_p);
    if (m_BadBlockInfo_p) m_api_p->MemFree(m_BadBlockInfo_p);
    m_BadBlockInfo_p = nullptr;
}

void IceraBootLayout::Initialize() {
    port::dbgprintf("%s::Initialize ()\n", m_names.className);
    port::dbgprintf("m_mainarea_sz_bytes = #%d, m_spare_sz_bytes = #%d, m_page_sz_bytes = #%d\n",
                    int(m_mainarea_sz_bytes), int(m_spare_sz_bytes), int(m_page_sz_bytes));
    BadBlockMgr::Initialize();
    ReadSettings();
    // At least two header copies must stay good: with 4 copies an allowance of 2 passes and 3 is
    // refused. The sum is taken in 64 bits so that a setting of 0xFFFFFFFF cannot wrap to 0 and
    // pass.
    if (u64{m_dwMaxBBallowedWithinHeaderArea} + 1 >= m_dwNumHeaderCpy) {
        m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, m_names.file, "Too many BB allowed in header area!");
        return;
    }
    PartitionsSet();
    // First block behind the boot code copies, with the product in 64 bits against overflow. The
    // presets give 4 + 1 * 4 = 8, which leaves blocks 8 to 15 as spares before the file system at
    // 16.
    const u64 boot_end = m_dwNumHeaderCpy + u64{m_dwBootCodeBlocks} * m_dwBootCodeCopies;
    if (m_dwImageFSStartBlock < boot_end) {
        m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, m_names.file, "Filesystem start block error");
        return;
    }
    m_boot_spare = u32(m_dwImageFSStartBlock - boot_end);

    for (SocketPageBuffers* b : {&m_header_page, &m_bitmap_page, &m_output_page})
        b->Allocate(m_api_p, m_page_sz_bytes, "Not enough memory for the ICERA page buffers", __LINE__, m_names.file);
    SelectionsSet();
    AreaChecks();
    m_api_p->SectorSelectionUpdate();
    // One byte per device block with one bit per socket. It is kept over a repeated Initialize and
    // not cleared here; BB_InitialHandleBBMark does that before a new read.
    if (!m_BadBlockInfo_p) {
        m_BadBlockInfo_p = static_cast<u8*>(m_api_p->MemAlloc(m_dev_blocks));
        if (!m_BadBlockInfo_p) {
            ExcErrorMsg(ERR_ASSERT, __LINE__, m_names.file, "assert failed: m_BadBlockInfo_p");
            return;
        }
    }
    Trace();
}

void IceraBootLayout::ReadSettings() {
    // Each Initialize starts again from the presets.
    m_dwNumHeaderCpy = 4;
    m_dwMaxBBallowedWithinHeaderArea = 0;
    m_dwBootCodeBlocks = 1;
    m_dwBootCodeCopies = 4;
    m_dwImageFSStartBlock = 16;
    m_api_p->SFValueGet("ICERA: Header Copies", &m_dwNumHeaderCpy);
    m_api_p->SFValueGet("ICERA: Max BB in Header Area", &m_dwMaxBBallowedWithinHeaderArea);
    m_api_p->SFValueGet("ICERA: Boot Code Blocks", &m_dwBootCodeBlocks);
    m_api_p->SFValueGet("ICERA: Boot Code Copies", &m_dwBootCodeCopies);
    m_api_p->SFValueGet(SPNAMEs_FILESYSTEMPRTs_START_BLK[0], &m_dwImageFSStartBlock);
}

// Runs in three passes that build on one another: starts, then data blocks, then the spare blocks
// between neighbours. A start at or above N marks a partition as unused.
void IceraBootLayout::PartitionsSet() {
    const u32 N = NumBlocksProgGet();
    m_start[0] = m_dwImageFSStartBlock;
    for (u32 i = 1; i < kPartitions; ++i) {
        m_start[i] = N;
        u32 v = 0;
        // A start counts only above its predecessor and below N, so used starts ascend. After an
        // unused partition the predecessor is N, no value can satisfy both tests, and the later
        // partitions stay unused too.
        if (m_api_p->SFValueGet(SPNAMEs_FILESYSTEMPRTs_START_BLK[i], &v) && m_start[i - 1] < v && v < N)
            m_start[i] = v;
    }
    for (u32 i = 0; i < kPartitions; ++i) {
        const u32 room = N > m_start[i] ? N - m_start[i] : 0;
        m_blocks[i] = room;
        u32 v = 0;
        // Zero, or a count that does not fit below N, falls back to everything up to N. A first
        // partition followed by a second therefore needs its own smaller count, or the overlap
        // test below refuses the settings.
        if (m_api_p->SFValueGet(SPNAMEs_FILESYSTEMPRTs_DATABLKs[i], &v) && v != 0 && v < room) m_blocks[i] = v;
    }
    for (u32 i = 0; i < kPartitions; ++i) {
        // Holds for the last used partition, which has no successor to limit its spares.
        m_bbMax[i] = m_blk_bad_max;
        if (m_start[i] >= N || m_blocks[i] == 0) continue;
        for (u32 k = 0; k < kPartitions; ++k) {
            if (m_start[k] >= N || m_start[k] <= m_start[i]) continue;
            // Starts ascend, so the first higher one is the direct neighbour. With starts 16 and
            // 500 and 400 data blocks the room is 500 - 416 = 84 spares; the signed 64-bit type
            // lets an overlap show as a negative number.
            const std::int64_t room = std::int64_t{m_start[k]} - (std::int64_t{m_start[i]} + m_blocks[i]);
            if (room < 0) {
                port::dbgprintf("ERROR, current FS partition[#%d], start blok = #%d, used data blocks = #%d, bb max = "
                                "#%d\n",
                                int(i), int(m_start[i]), int(m_blocks[i]), int(room));
                port::dbgprintf("ERROR, next FS partition[#%d], start blok = #%d\n", int(k), int(m_start[k]));
                m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, m_names.file, "FS partition settings overlapped!");
                return;
            }
            m_bbMax[i] = u32(room);
            break;
        }
    }
}

// Matches data blocks only: a spare block between two partitions answers -1, as does a block of
// the header or boot area. Subtracting the start after the comparison avoids an overflowing sum.
int IceraBootLayout::FindFSPartition(u32 blk) const {
    const u32 N = SkipBlocksProgGet();
    for (u32 i = 0; i < kPartitions; ++i)
        if (m_start[i] < N && m_blocks[i] != 0 && blk >= m_start[i] && blk - m_start[i] < m_blocks[i]) return int(i);
    return -1;
}

// Takes the spares out of the program list, since they carry no logical data of their own. With
// the presets these are blocks 8 to 15, and behind F whatever no partition claims as data.
void IceraBootLayout::SelectionsSet() {
    const u32 F = m_dwImageFSStartBlock;
    for (u32 b = F - m_boot_spare; b < F; ++b) m_api_p->SectorSelectedSet(SECTOR_LIST_PROGRAM, b, 0);
    const u32 N = NumBlocksProgGet();
    for (u32 b = F; b < N; ++b)
        if (FindFSPartition(b) < 0) m_api_p->SectorSelectedSet(SECTOR_LIST_PROGRAM, b, 0);
}

void IceraBootLayout::AreaChecks() {
    // The reserve is the last m_blk_bad_max blocks, the user area starts at
    // block 0; in 64 bits a reserve above the device cannot wrap past a check.
    const u32 reserve_start = m_dev_blocks - m_blk_bad_max;
    const u64 R = reserve_start, S = m_blk_bad_max, D = m_dev_blocks, U = 0;
    const struct {
        bool fails;
        const char* message;
    } checks[] = {
        {m_img_blocks > m_dev_blocks, "Image blks exceed device blks"},
        {U >= D, "UBA area exceeds device size."},
        {R + S > D, "RBA area exceeds device size."},
        {U >= R && U <= R + S, "UBA start block is in RBA area."},
    };
    // Only the first failing check is reported, so their order decides the message.
    for (const auto& c : checks)
        if (c.fails) {
            m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, m_names.file, c.message);
            return;
        }
}

void IceraBootLayout::Trace() const {
    port::dbgprintf("%s:\n", m_names.className);
    port::dbgprintf("m_dwNumHeaderCpy = #%d, m_dwMaxBBallowedWithinHeaderArea = #%d\n", int(m_dwNumHeaderCpy),
                    int(m_dwMaxBBallowedWithinHeaderArea));
    port::dbgprintf("m_dwBootCodeBlocks = #%d, m_dwBootCodeCopies = #%d, m_dwImageFSStartBlock = #%d\n",
                    int(m_dwBootCodeBlocks), int(m_dwBootCodeCopies), int(m_dwImageFSStartBlock));
    const u32 N = SkipBlocksProgGet();
    for (u32 i = 0; i < kPartitions; ++i)
        if (m_start[i] < N && m_blocks[i] != 0)
            port::dbgprintf("FS partition[#%d], start blok = #%d, used data blocks = #%d, bb max = #%d\n", int(i),
                            int(m_start[i]), int(m_blocks[i]), int(m_bbMax[i]));
}

bool IceraBootLayout::Listed(int dut, u32 blk) const {
    const BadBlkTable* list = m_bad_blk_list[dut];
    for (u32 j = 0; list && j < m_bad_blk_listed[dut]; ++j)
        if (list[j].bad_blk == blk) return true;
    return false;
}

bool IceraBootLayout::Reject(int dut, const char* line) {
    MgrLogMsg(line, int(std::strlen(line)));
    return m_api_p->DutFail(READ, u8(1u << dut), 0, 1) != 0;
}

// Sorts each socket's listed blocks into the areas and rejects the socket when one area holds more
// than its spares can take. The total is tested first; a socket rejected there gets no area
// checks.
u32 IceraBootLayout::BadBlocksReadNotify() {
    if (u32 r = BadBlockMgr::BadBlocksReadNotify()) return r;
    const u32 H = m_dwNumHeaderCpy, F = m_dwImageFSStartBlock;
    bool none_left = false;
    char line[160];
    for (int i = 0; i < 4; ++i) {
        // Messages count sockets the other way round: index 0 is reported as DUT4, index 3 as
        // DUT1.
        const int skt = 4 - i;
        const u32 listed = m_bad_blk_listed[i];
        if (listed > m_blk_bad_max) {
            std::snprintf(line, sizeof line, "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n",
                          int(listed), skt, int(m_blk_bad_max));
            if (!Reject(i, line)) none_left = true;
            continue;
        }
        u32 header = 0, boot = 0, part[kPartitions] = {};
        for (u32 j = 0; j < listed; ++j) {
            const u32 b = m_bad_blk_list[i][j].bad_blk;
            if (b < H) ++header;
            else if (b < F) ++boot;
            // The range takes in the spares behind the data blocks, because a bad spare uses up
            // room just as a bad data block does. The sum is in 64 bits so that a large bad block
            // limit cannot wrap it.
            for (u32 p = 0; p < kPartitions; ++p)
                if (b >= m_start[p] && u64{b} < u64{m_start[p]} + m_blocks[p] + m_bbMax[p]) ++part[p];
        }
        if (none_left) continue;
        // An empty line means that no area overflowed; the test after the branches relies on it.
        line[0] = '\0';
        if (header > m_dwMaxBBallowedWithinHeaderArea) {
            std::snprintf(line, sizeof line,
                          "There are too many bad blocks(%d) within header copy area on DUT%d, only #%d BB allowed\n",
                          int(header), skt, int(m_dwMaxBBallowedWithinHeaderArea));
        } else if (boot > m_boot_spare) {
            std::snprintf(line, sizeof line,
                          "There are too many bad blocks(%d) within boot code copy area on DUT%d, only #%d BB "
                          "allowed\n",
                          int(boot), skt, int(m_boot_spare));
        } else {
            const u32 N = NumBlocksProgGet();
            for (u32 p = 0; p < kPartitions; ++p) {
                // The last used partition cannot fail here: its limit is m_blk_bad_max, and the
                // total was already held to that.
                if (m_start[p] >= N || m_blocks[p] == 0 || part[p] <= m_bbMax[p]) continue;
                // One rejection per socket: the first partition that overflows.
                std::snprintf(line, sizeof line,
                              "There are too many bad blocks(%d) within FS partition(%d) on DUT%d, only #%d BB "
                              "allowed\n",
                              int(part[p]), int(p), skt, int(m_bbMax[p]));
                break;
            }
        }
        if (line[0] && !Reject(i, line)) none_left = true;
    }
    return none_left ? 1 : 0;
}

// Header copies stay at their fixed blocks even when bad, since the read-back looks for copy n in
// block n. The other areas skip from their own start, so a bad block shifts data only within its
// area. A block outside the partitions' data falls back to the first file-system start.
void IceraBootLayout::BlockNumTranslate(u32 log, u32 phys[4]) {
    for (int i = 0; i < 4; ++i) phys[i] = log;
    if (log < m_dwNumHeaderCpy) return;
    if (log < m_dwImageFSStartBlock) {
        BlockNumTranslate_Skip(log, phys, m_dwNumHeaderCpy);
        return;
    }
    const int p = FindFSPartition(log);
    BlockNumTranslate_Skip(log, phys, p >= 0 ? m_start[p] : m_dwImageFSStartBlock);
}

// Exchanging twice restores the page, so the same call serves both directions; on other bus widths
// the page stays as it is.
void IceraBootLayout::DeviceOrder(u8* page) {
    if (m_dev_width == 16) BBMgr_SwapEndian(page, m_page_sz_bytes, page, 16);
}

// Copies the image's header page and patches it for this socket. Device widths other than 8 and 16
// get the plain copy.
void IceraBootLayout::BuildHeaderPage(int dut, u32 blk, const u8* image) {
    u8* p = m_header_page[dut];
    std::memcpy(p, image, m_page_sz_bytes);
    if (m_dev_width != 8 && m_dev_width != 16) return;
    // The fields are stored little-endian, so the page has to leave bus order before the patching
    // and return to it after the checksum.
    DeviceOrder(p);
    store_le32(p + kDevBlocksAt, m_dev_blocks);
    store_le32(p + kCopyIndexAt, blk & 0xFF);
    u32 phys[4];
    for (u32 j = 0; j < kBootCopyEntries; ++j) {
        // Logical starts of the boot copies, 4, 5, 6 and 7 with the presets, become this socket's
        // physical blocks; the results for the other sockets are ignored.
        BlockNumTranslate_Skip(m_dwNumHeaderCpy + j * m_dwBootCodeBlocks, phys, m_dwNumHeaderCpy);
        store_le32(p + kBootCopiesAt + 4 * j, phys[dut]);
    }
    // Has to come after the patches above, as the summed bytes contain them.
    store_le32(p, CalculateChecksumI4(p + kHeaderChecksumFrom, kHeaderChecksumBytes));
    DeviceOrder(p);
}

void IceraBootLayout::BuildBitmapPage(int dut) {
    u8* p = m_bitmap_page[dut];
    std::memset(p, 0, m_mainarea_sz_bytes);
    std::memset(p + m_mainarea_sz_bytes, 0xFF, m_spare_sz_bytes);
    const BadBlkTable* list = m_bad_blk_list[dut];
    for (u32 j = 0; list && j < m_bad_blk_listed[dut]; ++j) {
        const u32 b = list[j].bad_blk;
        // A set bit means bad: block 19 sets bit 3 of byte 2. Blocks whose byte would lie beyond
        // the main area are left out, which keeps the write out of the spare.
        if (b / 8 < m_mainarea_sz_bytes) p[b / 8] |= u8(1u << (b % 8));
    }
    DeviceOrder(p);
}

u32 IceraBootLayout::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    ImagePageDataGet(blk, page, mode, data, info, m_names.file);
    if (blk >= m_dwNumHeaderCpy) return 0;
    if (page <= 1) {
        // Saved before the loop, because its first round overwrites data[0] while later sockets
        // still need the image.
        const u8* image = data[0];
        for (int i = 0; i < 4; ++i) {
            u8* src = m_bitmap_page[i];
            if (page == 0) {
                BuildHeaderPage(i, blk, image);
                src = m_header_page[i];
            } else {
                BuildBitmapPage(i);
            }
            u8* out = m_output_page[i];
            // CodePage changes the page it gets, so it works on a copy. The output buffers are
            // shared with BB_TableAnalyzeResult, hence the pointers handed out hold their content
            // only until the next use of either method.
            std::memcpy(out, src, m_page_sz_bytes);
            CodePage(out);
            data[i] = out;
        }
        mode = DATA_MODE_BUFFERS;
    }
    // A socket whose copy of this block is bad gets no data for any of its pages. With an
    // allowance of 0 the test is not needed, since BadBlocksReadNotify rejects a socket with a
    // listed header block.
    if (m_dwMaxBBallowedWithinHeaderArea != 0)
        for (int i = 0; i < 4; ++i)
            if (Listed(i, blk)) {
                data[i] = nullptr;
                mode = DATA_MODE_BUFFERS;
            }
    return 0;
}

// Starts a new read-back. The analysis only adds bits, so marks of an earlier device would remain
// without this clearing.
u32 IceraBootLayout::BB_InitialHandleBBMark() {
    m_last_table_page = -1;
    if (m_BadBlockInfo_p) std::memset(m_BadBlockInfo_p, 0, m_dev_blocks);
    return 1;
}

u32 IceraBootLayout::BB_TableQueryPage(int n, int& blk, int& page) {
    if (n < 0 || u32(n) >= m_dwNumHeaderCpy) return 0;
    blk = n;
    page = 1;
    return 1;
}

// Adds the bad blocks of one bitmap copy to the map, for active sockets with data. A code mismatch
// on one socket ends the call with 0 and leaves m_last_table_page unchanged, though sockets
// handled before it have already added their bits.
u32 IceraBootLayout::BB_TableAnalyzeResult(int n, u16** data) {
    if (n < 0 || u32(n) >= m_dwNumHeaderCpy || !m_BadBlockInfo_p) return 0;
    const u8 active = u8(theLM_Phapi.ActiveDUTMaskGet());
    for (int i = 0; i < 4; ++i) {
        if (!(active & (1u << i)) || !data[i]) continue;
        u8* out = m_output_page[i];
        const u8* read = reinterpret_cast<const u8*>(data[i]);
        std::memset(out, 0xFF, m_page_sz_bytes);
        BBTable_Flexmemcpy(out, read, 0, 0);
        if (!PageCodeMatches(i, n, out)) {
            m_api_p->EvtLogWrite("BB_TableAnalyzeResult ECC mismatch!\n");
            return 0;
        }
        // PageCodeMatches may change the buffer, so the bits are taken from a fresh copy of the
        // data read.
        std::memset(out, 0xFF, m_page_sz_bytes);
        BBTable_Flexmemcpy(out, read, 0, 0);
        DeviceOrder(out);
        // Bitmap bytes for blocks past the device are not taken.
        for (u32 k = 0; k < m_mainarea_sz_bytes && 8 * k < m_dev_blocks; ++k)
            for (u32 l = 0; l < 8 && 8 * k + l < m_dev_blocks; ++l)
                if (out[k] >> l & 1) m_BadBlockInfo_p[8 * k + l] |= u8(1u << i);
    }
    m_last_table_page = n;
    return 1;
}

u32 IceraBootLayout::BB_GetBadBlockInfo(u8* info) {
    // The map is released once the page accepted last is that of the last header copy, n = 3 with
    // four copies. The caller's buffer must hold one byte per device block.
    if (!info || !m_BadBlockInfo_p || m_last_table_page != int(m_dwNumHeaderCpy) - 1) return 0;
    std::memcpy(info, m_BadBlockInfo_p, m_dev_blocks);
    return 1;
}
