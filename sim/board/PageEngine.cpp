// The page engine's operations on the devices: program (with the optional
// interleaved verify) and compare of one page per enabled socket.
#include "sim/board/PageEngine.h"

#include <algorithm>

#include "byte_order.h"

namespace sim {

PageEngine::PageEngine(NandBus& bus, FpgaRegisters& regs, Board::Faults& faults)
    : m_bus(bus), m_regs(regs), m_faults(faults), m_mem(sm::kMemBytes, 0) {}

// Converts once per width: the first socket of a width fills the vector, and later sockets of that
// width reuse it until Start clears the valid flags. This relies on buf and units being the same
// for sockets of one width within an operation.
const std::uint16_t* PageEngine::Units(std::uint32_t buf, bool wide, std::uint32_t units) {
    std::vector<std::uint16_t>& u = m_units[wide];
    if (!m_units_valid[wide]) {
        u.resize(units);
        const std::uint8_t* p = &m_mem[buf];
        // A 16-bit unit takes two bytes, high byte first: 12 34 becomes 0x1234. An 8-bit unit is
        // one byte with a zero upper half.
        for (std::uint32_t i = 0; i < units; ++i) u[i] = wide ? load_be16(p + 2 * i) : p[i];
        m_units_valid[wide] = true;
    }
    return u.data();
}

std::uint32_t PageEngine::ReadReg(std::uint32_t off) const {
    // The Reg enum follows the register layout: offset 0x8C gives (0x8C - 0x80) / 4 = 3, kCompQ.
    const std::uint32_t i = (off - sm::kRegFirst) / 4;
    // Control answers the status, not the command last written.
    if (i == kCtrl) return m_status;
    return i < m_r.size() ? m_r[i] : 0;
}

void PageEngine::WriteReg(std::uint32_t off, std::uint32_t v) {
    const std::uint32_t i = (off - sm::kRegFirst) / 4;
    if (i >= m_r.size() || i == kCompQ || i == kBitErr) return;  // results are read-only
    m_r[i] = v;
    if (i != kCtrl) return;
    // Reset wins when a start bit is set in the same write. A value with none of these bits, such
    // as 0, is stored and leaves status and results alone.
    if (v & sm::kCmdReset)
        Reset();
    else if (v & (sm::kCmdProgram | sm::kCmdCompareCount | sm::kCmdCompare))
        Start(v);
}

// Builds the value high byte first; bytes beyond the buffers read as zero.
std::uint32_t PageEngine::ReadMem(std::uint32_t off, unsigned bytes) const {
    const std::uint32_t o = off - sm::kMemFirst;
    std::uint32_t v = 0;
    for (unsigned i = 0; i < bytes; ++i) v = (v << 8) | (o + i < m_mem.size() ? m_mem[o + i] : 0);
    return v;
}

void PageEngine::WriteMem(std::uint32_t off, std::uint32_t v, unsigned bytes) {
    const std::uint32_t o = off - sm::kMemFirst;
    if (bytes == 4 && o + 4 <= m_mem.size())
        store_be32(&m_mem[o], v);
    else
        for (unsigned i = 0; i < bytes; ++i)
            if (o + i < m_mem.size()) m_mem[o + i] = static_cast<std::uint8_t>(v >> (8 * (bytes - 1 - i)));
    // Must follow the store, since it patches the bytes just written.
    ApplyStuckBufferWord(o, bytes);
}

// Forces the masked bits of one buffer word after a write that touches it: with mask 0xFF and
// value 0x12, a stored 0xABCD becomes 0xAB12.
void PageEngine::ApplyStuckBufferWord(std::uint32_t o, unsigned bytes) {
    if (m_faults.stuckBufMask == 0) return;
    using Region = Board::Faults::BufRegion;
    const std::uint32_t base = m_faults.stuckBufRegion == Region::AddressBlock  ? sm::kAddrBlock
                               : m_faults.stuckBufRegion == Region::DataBuffer2 ? sm::kBuf2
                                                                                : sm::kBuf1;
    // A region has 0x2000 / 4 = 2048 words; a larger index would land in the next region or past
    // the memory.
    if (m_faults.stuckBufWordIndex >= sm::kRegionBytes / 4) return;
    const std::uint32_t word = base + 4 * m_faults.stuckBufWordIndex;
    if (o >= word + 4 || o + bytes <= word) return;
    const std::uint32_t cur = load_be32(&m_mem[word]);
    store_be32(&m_mem[word], (cur & ~m_faults.stuckBufMask) | (m_faults.stuckBufValue & m_faults.stuckBufMask));
}

// Clears status and results only. Configuration, transfer, switches and buffers survive, as Start
// calls this before it reads them.
void PageEngine::Reset() {
    m_status = 0;
    m_r[kCompQ] = 0;
    m_r[kBitErr] = 0;
}

// Each address cycle is one 32-bit word holding a byte per DUT, DUT 0 lowest: 0x44332211 sends
// 0x33 to DUT 2. At most 7 cycles, 28 bytes, stay below the second set at byte 32.
void PageEngine::SendAddress(NandDevice& dev, int dut, std::uint32_t set) const {
    const std::uint32_t cycles = m_r[kConfig] & sm::kCfgAddrCycles;
    for (std::uint32_t c = 0; c < cycles; ++c)
        dev.Address(static_cast<std::uint8_t>(load_be32(&m_mem[set + 4 * c]) >> (8 * dut)));
}

long PageEngine::ComparePage(NandDevice& dev, int dut, std::uint32_t set, const std::uint16_t* data,
                             std::uint32_t units) {
    dev.Command(0x00);
    SendAddress(dev, dut, set);
    if (m_r[kConfig] & sm::kCfgTwoByteRead) dev.Command(0x30);
    bool ready = false;
    dev.WaitReady(sm::kReadyPolls, ready);
    if (!ready) return -1;
    // Waiting polls the status, so the read command is repeated to bring the device back to data
    // output.
    dev.Command(0x00);
    ++m_pages_compared;
    const std::uint16_t width = dev.Geometry().busWidth > 8 ? 0xFFFF : 0x00FF;
    std::uint16_t data_mask = static_cast<std::uint16_t>(m_r[kSwitch0] & width);
    // No selected bit within the bus width means compare them all: on an 8-bit device, 0xFF00 is
    // cut to 0 and becomes 0xFF. The bus compare mask is taken out afterwards, so it can still
    // exclude bits.
    if (data_mask == 0) data_mask = width;
    return dev.CompareUnits(data, units, static_cast<std::uint16_t>(data_mask & ~m_bus.CompareMask()));
}

// Serves the enabled sockets one after another and gathers their result bits in locals, which
// reach the registers after the last socket.
void PageEngine::Start(std::uint32_t cmd) {
    // Data cycles held back by the bus must reach the devices before the commands sent here.
    m_bus.FlushData();
    Reset();
    const std::uint32_t xfer = m_r[kTransfer];
    const bool second = (xfer & sm::kXferSecond) != 0;
    const std::uint32_t buf = !second ? sm::kBuf1 : (m_regs.Revision() >= 4 ? sm::kBuf2 : sm::kBuf1 + 0x1000);
    const std::uint32_t set = sm::kAddrBlock + (second ? sm::kAddrSet2 : 0);
    // The buffer may have been rewritten since the last operation.
    m_units_valid[0] = m_units_valid[1] = false;
    std::uint8_t failed = 0, differs = 0, hopeless = 0;
    std::uint32_t bitErr = 0;
    for (int i = 0; i < m_bus.EnabledCount(); ++i) {
        NandDevice& dev = *m_bus.EnabledDevice(i);
        const int k = m_bus.EnabledDut(i);
        const std::uint8_t bit = static_cast<std::uint8_t>(1u << k);
        const bool wide = dev.Geometry().busWidth > 8;
        // The count is in bus units, not bytes, and is cut to what lies between buf and the end of
        // memory: from 0x4000, 0x2000 bytes or 0x1000 wide units.
        const std::uint32_t units = std::min(xfer & sm::kXferCount, (sm::kMemBytes - buf) / (wide ? 2 : 1));
        const std::uint16_t* data = Units(buf, wide, units);
        if (cmd & sm::kCmdProgram) {
            dev.Command(0x80);
            SendAddress(dev, k, set);
            dev.DataInUnits(data, units);
            dev.Command(0x10);
            bool ready = false;
            const std::uint8_t s = dev.WaitReady(sm::kReadyPolls, ready);
            ++m_pages_programmed;
            // The verify runs only after a program that passed; its nonzero answer covers both a
            // mismatch and a time-out (-1).
            if (!ready || (s & NandDevice::kStatusFail) ||
                ((m_r[kConfig] & sm::kCfgInterleavedVerify) && ComparePage(dev, k, set, data, units) != 0))
                failed |= bit;
        } else {
            const long bits = ComparePage(dev, k, set, data, units);
            // A time-out appears in the status alone, not as a difference.
            if (bits < 0) {
                failed |= bit;
            } else if (bits > 0) {
                differs |= bit;
                if (cmd & sm::kCmdCompareCount) {
                    // With 20 bit errors on DUT 2, the count saturates at 15 (0xF00) and the
                    // compare result becomes 0x44: bit 2 differs, bit 6 is beyond counting.
                    if (bits > 15) hopeless |= bit;
                    bitErr |= std::uint32_t(std::min(bits, 15L)) << (4 * k);
                }
            }
        }
    }
    m_r[kCompQ] = differs | static_cast<std::uint32_t>(hopeless << 4);
    m_r[kBitErr] = bitErr;
    m_status = static_cast<std::uint8_t>(failed << 4);
    // Replaces the status, failed DUT bits included, but keeps the results; it lasts until the
    // next reset or start.
    if (m_faults.engineNeverIdle) m_status = m_faults.engineStatus ? m_faults.engineStatus : 0x01;
}

}  // namespace sim
