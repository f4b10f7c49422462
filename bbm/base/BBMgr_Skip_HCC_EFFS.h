// Scheme "Skip HCC EFFS": Skip Bad Blocks, and in the last page of each
// socket's first good block an information page for the HCC EFFS file
// system: two signatures, the socket's bad block list, a CRC of the list area
// and a bit-position check word in the spare area. The fields sit at fixed
// offsets made for a 2048-byte main area, on every geometry.
#pragma once
#include "BBMgr_Skip.h"

class BBMgr_Skip_HCC_EFFS : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;

    void Initialize() override;
    u32 PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    u32 BadBlocksReadNotify() override;
    ~BBMgr_Skip_HCC_EFFS() override;

    const u8* InfoPage(int dut) const { return m_info_page[dut]; }

private:
    u32 InfoBufferBytes() const;
    void InfoPageBuild(int dut);

    u32 m_page_total_bytes = m_dev_word_size * (m_page_size + m_spare_sz);
    u8* m_info_page[4] = {};
};
