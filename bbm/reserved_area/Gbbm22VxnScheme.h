// What the GBBM v2.2 schemes of the VXN image format share: the partition
// sets as a counted list ("NumOfPartEntry"), the EULQ page, seven page kinds
// per socket in the host's work space (K5 a second "ULOCKPCH" header naming
// the UPCB, K6 the EULQ page), maps of four sectors for up to 254 bad blocks,
// and large pages composed of four sectors, each with its inverted EccGen3
// in its spare group. Reads cover the data blocks only.
#pragma once
#include "reserved_area/EulqPage.h"
#include "reserved_area/FourSectorPage.h"
#include "reserved_area/Gbbm22Scheme.h"

class Gbbm22VxnScheme : public Gbbm22Scheme {
public:
    static constexpr u32 kKinds = 7;
    static constexpr u8 kKindUpcbPartnerHeader = 5;
    static constexpr u8 kKindEulq = 6;
    static constexpr u32 kMapLimit = 254;

    Gbbm22VxnScheme(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                    u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start, u32 die_end,
                    u32 die_img_end, u32 dev_user_max, u32 bb_mark_offset, const char* file);

    u32 NumBlocksReadGet() override { return m_DataBlkAmount; }
    const gbbm::EulqInfo& Eulq() const { return m_eulq; }

protected:
    void InitializePartInfo() override;
    void ReadOwnSettings() override { m_eulq.Read(*this, m_api_p, m_file); }
    u32 LockedHeaderPartner(const gbbm::ControlBlocks& c) const override { return c.second_lpcb_blk; }
    u32 MapTableLimit() const override { return kMapLimit; }
    u32 MapSectors() const override { return gbbm::kSectorsPerLargePage; }
    void BuildOwnKind(int dut, u8 kind, u8* page) override;
    void ClearOwnKinds(int dut) override;
    void LargeSpareWrite(u8* page, u8* spare, u8 kind) override;
    void LargeControlPageGet(u32 d, u32 page, DATA_MODE_E& mode, u8* data[4]) override;

private:
    // The four sectors of control block d's page 0 or 1 for one socket.
    gbbm::FourSectors LargeSectors(u32 d, u32 page, int dut);

    gbbm::EulqInfo m_eulq;
};
