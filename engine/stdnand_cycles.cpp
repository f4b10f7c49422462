// Bus cycles, status polls and page read set-up shared by the data operations.

#include "BadBlockMgr.h"
#include "byte_order.h"
#include "port.h"
#include "stdnand.h"
#include "stdnand_steps.h"

bool StdNand::StdPath() const { return (m_parms_p->AlgFlags & (1u << 2)) || !m_nand_api_p->SpeedUpInstalled(); }

void StdNand::CmdCycle(u8 cmd) { m_nand_api_p->CommandWrite(cmd); }

void StdNand::CeSet(u32 level) { m_nand_api_p->PinSet(m_pinCE, level); }

void StdNand::CompareSet(u16 expected, u16 mask) {
    port::Write16(m_compare_mask_addr, mask);
    port::Write16(m_nand_api_p->CompareRegAddr(), expected);
}

u16 StdNand::CompareReadBack() { return port::Read16(m_nand_api_p->CompareRegAddr()); }

u16 StdNand::GangRead() { return port::Read16(m_nand_api_p->DataPortAddr()); }

u16 StdNand::StatusPoll(u32 polls) {
    u16 mask = 0;
    for (u32 n = 0; n < polls; ++n) {
        if (n && (m_parms_p->AlgFlags & (1u << 1))) CmdCycle(0x70);
        mask = GangRead();
        if (!mask) return 0;
        port::IdlePass(10);
    }
    return mask;
}

u32 StdNand::PageReadSetup(u32 block, u32* dieBlocks, u32 page, bool secondConfirm) {
    if (!(m_parms_p->BusFlags & 0x11)) return BlkAddSet(0x00, true, block, dieBlocks, page, m_read_timeout, false);
    if (BlkAddSet(0x00, false, block, dieBlocks, page, m_read_timeout, false)) return 1;
    CmdCycle(0x30);
    if (BusyWait(static_cast<int>(m_read_timeout), READ, static_cast<int>(DeviceAddrCompute(block, page)), true))
        return 1;
    CmdCycle(0x00);
    if (secondConfirm && (m_parms_p->BusFlags & (1u << 4))) CmdCycle(0x30);
    port::IdlePass(10);
    return 0;
}

static u16 WordOf(const u8* buf, u32 w, bool byteBus) { return byteBus ? buf[w] : load_be16(buf + 2 * w); }

// The per-socket value registers and their enable register come from the host,
// as the bus driver's own copies are private to it.
static void FetchSocketRegs(FlashProgAPI* api, u32 regs[4], u32* enable) {
    if (*enable) return;
    for (int k = 0; k < 4; ++k) regs[k] = api->RegAddrGet(static_cast<HW_REG_E>(HW_REG_SKT_ADDR0 + k));
    *enable = api->RegAddrGet(HW_REG_SKT_ADDR_EN);
}

// Loads each socket's register with its word w (0 for a socket without data),
// runs one gang cycle with every socket's register enabled, then puts the
// enable back and clears the registers; answers what the cycle answered.
template <class Cycle>
static u16 WithSocketWords(const u32 regs[4], u32 enableAddr, u8* const* data, u32 w, bool byteBus, Cycle cycle) {
    for (int k = 0; k < 4; ++k) port::Write16(regs[k], data[k] ? WordOf(data[k], w, byteBus) : 0);
    const u16 enable = port::Read16(enableAddr);
    port::Write16(enableAddr, 0xFFFF);
    const u16 result = cycle();
    port::Write16(enableAddr, enable);
    for (int k = 0; k < 4; ++k) port::Write16(regs[k], 0);
    return result;
}

void StdNand::PerSocketDataCycle(u8* const* data, u32 w) {
    FetchSocketRegs(m_flash_api_p, m_SktRegAddr, &m_SktEnableAddr);
    WithSocketWords(m_SktRegAddr, m_SktEnableAddr, data, w, m_DataWidth == 8, [this] {
        port::Write16(m_nand_api_p->DataPortAddr(), 0);
        return u16{0};
    });
}

u16 StdNand::PerSocketCompareRead(u8* const* data, u32 w) {
    FetchSocketRegs(m_flash_api_p, m_SktRegAddr, &m_SktEnableAddr);
    // With the enable set, one gang read compares each socket with its own register.
    return WithSocketWords(m_SktRegAddr, m_SktEnableAddr, data, w, m_DataWidth == 8, [this] { return GangRead(); });
}

u32 StdNand::BitErrorCounts() {
    // The page engine's bit-error result register sits at B + 0xA4, B being the
    // NAND control register's address with its low 16 bits cleared.
    const u32 base = m_flash_api_p->RegAddrGet(HW_REG_NAND_CTRL) & 0xFFFF0000u;
    return port::Read32(base + 0xA4) & 0xFFFF;
}

u32 StdNand::CheckDutlife(DATA_MODE_E mode, u8* const* data) {
    if (mode == DATA_MODE_IMAGE) return data[0] ? 0xFF : 0;
    u32 nulls = 0;
    for (int i = 0; i < 4; ++i)
        if (!data[i]) nulls |= 1u << i;
    if (nulls == 0xF) return 0;
    if (nulls == 0) return 0xFF;
    const u32 active = theLM_Phapi.ActiveDUTMaskGet();
    const u32 m = active & ~nulls;
    return m == active ? 0xFF : m;
}

bool StdNand::PageBegin(ImagePageInfo& info, u32 block, u32 page, bool program, StdNandPage& pg,
                        DutsRestore& restore) {
    if (program && !PageSelected(block, page)) return false;
    pg = StdNandPage{};
    pg.words = m_bb_mgr_p->NumWordsProgPerPageGet(block, page);
    m_bb_mgr_p->PageDataGet(block, page, pg.mode, pg.data, info);
    pg.sockets = CheckDutlife(pg.mode, pg.data) & 0xF;
    if (!pg.sockets || !KeepSocketsWithData(*this, pg.sockets, restore)) return false;
    if (program) ImageMarkCheck(block, page, pg);
    return true;
}
