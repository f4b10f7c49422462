// Scheme "Datalight FlashFX Pro 3.3": the image one to one below a reserve
// at the device end, each bad image block replaced by a good reserved
// block, and per socket a "dBBM5.00" header with a CRC-32 over page 0 of a
// reserved block, naming the next header block and every reserved block's
// use.
#pragma once
#include <memory>

#include "BadBlockMgr.h"

class BBMgrDatalight_v33 : public BadBlockMgr {
public:
    BBMgrDatalight_v33(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                       u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start, u32 die_end,
                       u32 die_img_end, u32 dev_user_max, u32 bb_mark_offset);
    ~BBMgrDatalight_v33() override;

    void Initialize() override;
    void BlockNumTranslate(u32 log, u32 phys[4]) override;
    u32 NumBlocksProgGet() override { return m_img_blocks; }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    // The image's pages; the header pages of the header block carry the
    // socket's header over the image page's main area.
    u32 PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    u32 BadBlocksReadNotify() override;
    void NewImageDataNotify() override {}

    // The four headers; 15 when a header buffer is missing.
    virtual u32 BMPBufferGenerate();

    u32 HeaderBlock(int dut) const { return m_HeaderPhyBlock[dut]; }
    u32 HeaderBlockNext(int dut) const { return m_HeaderPhyBlockNext[dut]; }
    const u8* Header(int dut) const { return m_HeaderBuf[dut].get(); }
    u32 HeaderBytes() const { return m_HeaderBytes; }

protected:
    u32 HeaderLogBlk() const { return m_img_blocks - 2; }
    bool IsHeaderPage(u32 blk, u32 page) const {
        return blk == HeaderLogBlk() && page <= m_HeaderBytes / m_mainarea_sz_bytes;
    }
    // Of socket dut: the header blocks and the replacements; false when the
    // socket was refused (stop set when that left no socket).
    bool SocketAllocate(int dut, bool& stop);
    // Steps blk down past every listed block until it stops moving.
    u32 BelowListed(int dut, u32 blk, bool& moved) const;
    void Refuse(int dut, const char* format, bool& stop);
    void HeaderBuild(int dut);

    u32 m_HeaderBytes = 0;
    std::unique_ptr<u8[]> m_HeaderBuf[4];  // module heap, H + page bytes
    std::unique_ptr<u8[]> m_PageBuf[4];    // module heap, page bytes
    u32 m_ReservedAreaBlocks = 0;
    u32 m_SerialNumber = 0;
    u32 m_HeaderPhyBlock[4];
    u32 m_HeaderPhyBlockNext[4];
    bool m_refused[4] = {};
};
