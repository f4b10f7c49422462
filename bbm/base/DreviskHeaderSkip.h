// The header-page skip shared by the Drevisk layouts: the plain skip with
// each socket's first good block kept for a header page that names the
// layout and lists the socket's bad blocks, the image from the second good
// block on. An optional block offset moves the image further up and leaves
// the header out.
#pragma once
#include <memory>

#include "BBMgr_Skip.h"

// What tells the layouts apart: the 13-character name at byte 0 and the
// width of the count field at byte 16 (the list follows two zero bytes later).
struct DreviskHeaderLayout {
    const char* unit;  // source unit named by errors
    const char* name;
    u32 countBytes;
};

class DreviskHeaderSkip : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;

    void Initialize() override;
    using BBMgr_Skip::BlockNumTranslate;
    void BlockNumTranslate(u32 log, u32 phys[4]) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    u32 PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    u32 BadBlocksReadNotify() override;

    // Socket i's header page (main and spare bytes); null before Initialize.
    const u8* HeaderPage(int dut) const { return m_hdr_page[dut].get(); }

protected:
    virtual const DreviskHeaderLayout& Layout() const = 0;
    // Logical block that carries the header when there is one.
    u32 HeaderBlock() { return NumBlocksProgGet() - 1; }
    bool HasHeader() const { return m_dev_blk_offset == 0; }

    std::unique_ptr<u8[]> m_hdr_page[4];
    u32 m_dev_blk_offset = 0;

private:
    void HeaderBuild(int dut);
};
