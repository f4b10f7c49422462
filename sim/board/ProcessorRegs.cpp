// Processor registers: chip-select base/option registers set up for the
// selected board kind, a timer that ticks once per read of its counter.
#include "sim/board/ProcessorRegs.h"

#include "sim/board/AddressMap.h"
#include "sim/board/Board.h"

namespace sim {

namespace {
constexpr std::uint32_t kBrValid = 0x00000001;
constexpr std::uint32_t kBootRomBase = 0xFF000000;
constexpr std::uint32_t kOrAddressMask = 0xFFFE0000;  // a 128 KiB window
constexpr std::uint32_t kOrPatchBit = 0x00008000;
// Meaningful for addresses that Owns accepts; one below the base wraps to a huge offset.
constexpr std::uint32_t Off(std::uint32_t addr) { return addr - addr::kImmrBase; }

// True when the access overlaps the two-byte register at reg, even partly: a 4-byte access at reg
// - 2 counts.
bool Covers(std::uint32_t off, unsigned bytes, std::uint32_t reg) {
    return off <= reg + 1 && reg < off + bytes;
}
}  // namespace

// Kind 1 puts the FPGA on chip select 3 beside the boot ROM on 0. Kind 2 puts it on chip select 0
// and leaves 3 zero, hence not valid. Other kinds show only the ROM.
ProcessorRegs::ProcessorRegs(const BoardConfig& cfg) : m_mem(addr::kImmrSize, 0) {
    const std::uint32_t fpgaBr = addr::kFpgaBase | kBrValid;
    // Wait states go to bits 4-7: 5 with the patch bit gives 0xFFFE8050.
    const std::uint32_t fpgaOr = kOrAddressMask | ((cfg.waitStates & 0xF) << 4) |
                                 (cfg.memCtrlPatchBit ? kOrPatchBit : 0);
    const std::uint32_t romBr = kBootRomBase | kBrValid, romOr = 0xFF000000 | (0xF << 4);
    std::uint32_t br0 = romBr, or0 = romOr, br3 = 0, or3 = 0;
    if (cfg.kind == 1) {
        br3 = fpgaBr;
        or3 = fpgaOr;
    } else if (cfg.kind == 2) {
        br0 = fpgaBr;
        or0 = fpgaOr;
    }
    Store(Off(addr::kMemCtrlBR0), br0, 4);
    Store(Off(addr::kMemCtrlOR0), or0, 4);
    Store(Off(addr::kMemCtrlBR3), br3, 4);
    Store(Off(addr::kMemCtrlOR3), or3, 4);
}

bool ProcessorRegs::Owns(std::uint32_t a) {
    // The first test keeps the subtraction from wrapping.
    return a >= addr::kImmrBase && a - addr::kImmrBase < addr::kImmrSize;
}

std::uint32_t ProcessorRegs::Load(std::uint32_t off, unsigned bytes) const {
    std::uint32_t v = 0;
    for (unsigned i = 0; i < bytes && off + i < m_mem.size(); ++i) v = (v << 8) | m_mem[off + i];
    return v;
}

// Stores high byte first and drops bytes past the end.
void ProcessorRegs::Store(std::uint32_t off, std::uint32_t v, unsigned bytes) {
    for (unsigned i = 0; i < bytes; ++i)
        if (off + i < m_mem.size()) m_mem[off + i] = static_cast<std::uint8_t>(v >> (8 * (bytes - 1 - i)));
}

// m_timer holds the count; the copy in m_mem is refreshed just before a read that covers it. The
// read answers the value before the tick, and 65535 wraps to 0.
std::uint32_t ProcessorRegs::Read(std::uint32_t a, unsigned bytes) {
    const std::uint32_t off = Off(a), timer = Off(addr::kTimer1Counter);
    if (!Covers(off, bytes, timer)) return Load(off, bytes);
    // The counter advances one tick per read, so a wait for the next tick ends.
    Store(timer, m_timer, 2);
    const std::uint32_t v = Load(off, bytes);
    ++m_timer;
    return v;
}

void ProcessorRegs::Write(std::uint32_t a, std::uint32_t v, unsigned bytes) {
    const std::uint32_t off = Off(a), timer = Off(addr::kTimer1Counter);
    Store(off, v, bytes);
    // Reloading both bytes lets a one-byte write set half the counter; the other half is what
    // m_mem last held.
    if (Covers(off, bytes, timer)) m_timer = static_cast<std::uint16_t>(Load(timer, 2));
}

std::uint32_t ProcessorRegs::SpecialReg(std::uint32_t spr) const {
    return spr == addr::kImmrSpr ? addr::kImmrBase : 0;
}

// Answers the previous state for InterruptsRestore, so pairs nest: an inner pair gets 0 and leaves
// interrupts off.
std::uint32_t ProcessorRegs::InterruptsDisable() {
    const std::uint32_t prev = m_irq_enabled ? 1 : 0;
    m_irq_enabled = false;
    ++m_irq_disables;
    return prev;
}

void ProcessorRegs::InterruptsRestore(std::uint32_t state) { m_irq_enabled = state != 0; }

}  // namespace sim
