// The board's register bus: address decoding to the processor's registers,
// the FPGA register file, the NAND bus controller's ports and the page
// engine. The gang data and compare ports are decoded first: every page word
// of the standard path passes through them.
#include "sim/board/Board.h"

#include "sim/board/AddressMap.h"
#include "sim/board/FpgaRegisters.h"
#include "sim/board/NandBus.h"
#include "sim/board/PageEngine.h"
#include "sim/board/ProcessorRegs.h"

namespace sim {

namespace {
// Routes bus accesses through ReadSlow and WriteSlow to the processor registers or to ReadFpga and
// WriteFpga, with shortcuts for the busiest ports. The host-side setters change the same state
// from outside, and those that touch the devices first flush the bus's pending data cycles. The
// NAND bus works from a cached configuration, so a change to a register it depends on must be
// followed by Reconfigure. An access that matches nothing is only counted, and a read of it gives
// 0.
constexpr std::uint32_t kOffGang = addr::kGangData - addr::kFpgaBase;
constexpr std::uint32_t kOffCompare = addr::kCompareReg - addr::kFpgaBase;
constexpr std::uint32_t kOffMask = addr::kCompareMask - addr::kFpgaBase;
constexpr std::uint32_t kOffSingle = addr::kSingleData - addr::kFpgaBase;
constexpr std::uint32_t kOffRegBlock = addr::kRegBlock - addr::kFpgaBase;
// Exclusive end: 0x100 + 4 * 32 = 0x180.
constexpr std::uint32_t kOffRegBlockEnd = kOffRegBlock + 4 * reg::kCount;

// Names the registers whose new value NandBus must pick up at once. A register that Reconfigure
// starts to depend on has to be added here, or the bus keeps running on the old setting after a
// write.
bool ChangesBusConfig(unsigned index) {
    return index == reg::kNandCtrl || index == reg::kSktCtrl || index == reg::kAddrEnable ||
           index == reg::kIoCtrl || index == reg::kBusMode;
}
}  // namespace

// Members are constructed in the order declared, and the order matters: bus refers to regs, and
// engine refers to bus, regs and faults.
struct Board::Impl {
    explicit Impl(const BoardConfig& c)
        : cfg(c), cpu(c), regs(c.fpgaVersion, c.fpgaRevision), bus(regs), engine(bus, regs, faults) {}

    BoardConfig cfg;
    ProcessorRegs cpu;
    FpgaRegisters regs;
    Faults faults;
    NandBus bus;
    PageEngine engine;
    std::array<std::unique_ptr<NandDevice>, 4> dev;
    std::uint8_t host_disabled = 0;
    std::uint8_t in_use = 0;
    bool powered = false, swap = false;
    std::array<std::uint16_t, 4> supply{};
    std::uint32_t scratch_regs[2] = {};  // scope pin (B+0x0C) and base address (B+0x300)
    std::uint64_t idle = 0, accesses = 0, unmapped = 0;
};

// The in-use mask is set while the bus has no devices yet; each SetDevice then attaches one and
// reconfigures. All four slots must be filled, because SetPowered and SetByteSwap dereference each
// of them unchecked.
Board::Board(BoardConfig cfg) : m(std::make_unique<Impl>(cfg)) {
    SetDutsInUse(cfg.dutsInUse);
    for (int k = 0; k < 4; ++k) SetDevice(k, std::make_unique<NandDevice>());
}

// Clears the current-board pointer only if it is this board, so destroying another board leaves
// the current one in place.
Board::~Board() {
    if (s_current == this) s_current = nullptr;
}

void Board::MakeCurrent() { s_current = this; }

// Whoever looks at a device sees every data cycle written so far.
NandDevice& Board::Device(int dut) {
    m->bus.FlushData();
    // The index wraps, so 5 means socket 1. The reference lasts until SetDevice replaces that
    // device.
    return *m->dev[dut & 3];
}

// The flush must come first: the assignment destroys the old device while the bus still holds a
// raw pointer to it. The new device takes over the board's present power and swap state before the
// bus can reach it.
void Board::SetDevice(int dut, std::unique_ptr<NandDevice> dev) {
    m->bus.FlushData();  // to the device being replaced
    dev->SetPowered(m->powered);
    dev->SetByteSwap(m->swap);
    m->dev[dut & 3] = std::move(dev);
    m->bus.SetDevice(dut & 3, m->dev[dut & 3].get());
}

// The socket-control register shows the sockets the controller drives: those
// in use that the host has not dropped or disabled.
void Board::UpdateSocketControl() {
    // Replaces bits 12-15 and keeps the rest. With sockets 0xF in use and 0x2 disabled,
    // EnabledDuts gives 0xD and the field becomes 0xD000. The direct Set bypasses WriteFpga, hence
    // the explicit Reconfigure.
    const std::uint32_t ctrl = m->regs.Get(reg::kSktCtrl) & ~(0xFu << reg::kSktCtrlInUseShift);
    m->regs.Set(reg::kSktCtrl, ctrl | (std::uint32_t{EnabledDuts()} << reg::kSktCtrlInUseShift));
    m->bus.Reconfigure();
}

void Board::SetDutsInUse(std::uint8_t mask) {
    m->in_use = mask & 0xF;
    UpdateSocketControl();
}

std::uint8_t Board::DutsInUse() const { return m->in_use; }

// The bus gets the mask itself as well as the updated register, so a later register write that
// sets a disabled socket's in-use bit does not enable it on the bus.
void Board::SetHostDisabled(std::uint8_t mask) {
    m->host_disabled = mask & 0xF;
    m->bus.SetHostDisabled(m->host_disabled);
    UpdateSocketControl();
}

std::uint8_t Board::EnabledDuts() const {
    return static_cast<std::uint8_t>(m->in_use & ~m->host_disabled & 0xF);
}

std::uint8_t Board::EnabledDutsOnBus() const { return m->bus.EnabledMask(); }
void Board::SetReadSocket(int dut) { m->bus.SetReadSocket(dut); }

// Cycles written before the change must reach the devices under the old power state, so the flush
// precedes it. SetByteSwap follows the same order.
void Board::SetPowered(bool on) {
    m->bus.FlushData();
    m->powered = on;
    for (auto& d : m->dev) d->SetPowered(on);
}
bool Board::Powered() const { return m->powered; }

// A supply index outside 0-3 is ignored here, and Supply answers 0 for it.
void Board::SetSupply(int supply, std::uint16_t level) {
    if (supply >= 0 && supply < int(m->supply.size())) m->supply[supply] = level;
}
std::uint16_t Board::Supply(int supply) const {
    return supply >= 0 && supply < int(m->supply.size()) ? m->supply[supply] : 0;
}

void Board::SetByteSwap(bool on) {
    m->bus.FlushData();
    m->swap = on;
    for (auto& d : m->dev) d->SetByteSwap(on);
}

void Board::SetLatchBits(std::uint32_t cleBit, std::uint32_t aleBit) { m->bus.SetLatchBits(cleBit, aleBit); }
void Board::SetFpgaVersion(std::uint16_t version, std::uint8_t revision) { m->regs.SetVersion(version, revision); }

// ---- Register bus ----

std::uint8_t Board::Read8(std::uint32_t a) {
    ++m->accesses;
    return static_cast<std::uint8_t>(ReadSlow(a, 1));
}

std::uint16_t Board::Read16(std::uint32_t a) {
    ++m->accesses;
    // These ports return before ReadSlow, so the stuck-register fault does not apply to 16-bit
    // reads of them.
    if (a == addr::kGangData) return m->bus.GangRead();
    if (a == addr::kSingleData) return m->bus.SingleRead();
    return static_cast<std::uint16_t>(ReadSlow(a, 2));
}

std::uint32_t Board::Read32(std::uint32_t a) {
    ++m->accesses;
    // An address below the FPGA base wraps to a large offset: 0xFA200100 becomes 0xFFE00100, far
    // beyond the window.
    const std::uint32_t off = a - addr::kFpgaBase;
    if (PageEngine::OwnsMem(off)) return m->engine.ReadMem(off, 4);
    return ReadSlow(a, 4);
}

void Board::Write8(std::uint32_t a, std::uint8_t v) {
    ++m->accesses;
    WriteSlow(a, v, 1);
}

void Board::Write16(std::uint32_t a, std::uint16_t v) {
    ++m->accesses;
    if (a == addr::kGangData) return m->bus.GangWrite(v);
    if (a == addr::kCompareReg) return m->bus.CompareWrite(v);
    WriteSlow(a, v, 2);
}

void Board::Write32(std::uint32_t a, std::uint32_t v) {
    ++m->accesses;
    const std::uint32_t off = a - addr::kFpgaBase;
    if (PageEngine::OwnsMem(off)) return m->engine.WriteMem(off, v, 4);
    WriteSlow(a, v, 4);
}

std::uint32_t Board::ReadSlow(std::uint32_t a, unsigned bytes) {
    std::uint32_t v = 0;
    if (ProcessorRegs::Owns(a))
        v = m->cpu.Read(a, bytes);
    else if (a - addr::kFpgaBase < addr::kFpgaSize)
        v = ReadFpga(a - addr::kFpgaBase, bytes);
    else
        ++m->unmapped;
    const Faults& f = m->faults;
    // Only the masked bits are forced, and only at the exact address. A value of 0x1234 with mask
    // 0x00FF and stuck value 0x0055 reads as 0x1255; a mask of 0 turns the fault off.
    if (f.stuckRegMask && a == f.stuckRegAddr) v = (v & ~f.stuckRegMask) | (f.stuckRegValue & f.stuckRegMask);
    // Trims to the access width, 0xFFFF for two bytes. Four bytes are left out because a shift by
    // 32 is undefined.
    if (bytes < 4) v &= (1u << (8 * bytes)) - 1;
    return v;
}

void Board::WriteSlow(std::uint32_t a, std::uint32_t v, unsigned bytes) {
    if (ProcessorRegs::Owns(a))
        m->cpu.Write(a, v, bytes);
    else if (a - addr::kFpgaBase < addr::kFpgaSize)
        WriteFpga(a - addr::kFpgaBase, v, bytes);
    else
        ++m->unmapped;
}

std::uint32_t Board::ReadFpga(std::uint32_t off, unsigned bytes) {
    if (PageEngine::OwnsMem(off)) return m->engine.ReadMem(off, bytes);
    if (PageEngine::OwnsReg(off)) return m->engine.ReadReg(off);
    if (off >= kOffRegBlock && off < kOffRegBlockEnd) {
        const unsigned index = (off - kOffRegBlock) / 4;
        // Per-socket data comes live from the bus, not from the register file: offset 0x134 is
        // index 13, socket 0.
        if (index >= reg::kDut1Data && index < reg::kDut1Data + 4) return m->bus.DutData(int(index - reg::kDut1Data));
        return m->regs.Get(index);
    }
    // Offset 0 is the NAND control register, which RegAddr places outside the register block.
    // Reading the gang or single port here runs a bus read, not a plain register fetch.
    switch (off) {
    case 0: return m->regs.Get(reg::kNandCtrl);
    case kOffGang: return m->bus.GangRead();
    case kOffCompare: return m->bus.CompareValue();
    case kOffMask: return m->bus.CompareMask();
    case kOffSingle: return m->bus.SingleRead();
    case 0x0C: return m->scratch_regs[0];
    case 0x300: return m->scratch_regs[1];
    default: ++m->unmapped; return 0;
    }
}

void Board::WriteFpga(std::uint32_t off, std::uint32_t v, unsigned bytes) {
    if (PageEngine::OwnsMem(off)) return m->engine.WriteMem(off, v, bytes);
    if (PageEngine::OwnsReg(off)) return m->engine.WriteReg(off, v);
    // kCount stands for no register, so an offset outside the block falls through to the ports
    // below.
    unsigned index = reg::kCount;
    if (off >= kOffRegBlock && off < kOffRegBlockEnd)
        index = (off - kOffRegBlock) / 4;
    else if (off == 0)
        index = reg::kNandCtrl;
    if (index < reg::kCount) {
        m->regs.Set(index, v);
        // Reconfigure reads the register file, so the value must be stored first.
        if (ChangesBusConfig(index)) m->bus.Reconfigure();
        return;
    }
    const std::uint16_t v16 = static_cast<std::uint16_t>(v);
    switch (off) {
    case kOffGang: return m->bus.GangWrite(v16);
    case kOffCompare: return m->bus.CompareWrite(v16);
    case kOffMask: return m->bus.SetCompareMask(v16);
    case kOffSingle: return m->bus.SingleWrite(v16);
    case 0x0C: m->scratch_regs[0] = v; return;
    case 0x300: m->scratch_regs[1] = v; return;
    default: ++m->unmapped; return;
    }
}

std::uint32_t Board::SpecialReg(std::uint32_t spr) const { return m->cpu.SpecialReg(spr); }
void Board::Idle(std::uint32_t passes) { m->idle += passes; }
std::uint32_t Board::InterruptsDisable() { return m->cpu.InterruptsDisable(); }
void Board::InterruptsRestore(std::uint32_t state) { m->cpu.InterruptsRestore(state); }
bool Board::InterruptsEnabled() const { return m->cpu.InterruptsEnabled(); }
std::uint64_t Board::InterruptDisables() const { return m->cpu.InterruptDisables(); }

Board::Faults& Board::RegFaults() { return m->faults; }
std::uint64_t Board::IdlePasses() const { return m->idle; }
std::uint64_t Board::RegisterAccesses() const { return m->accesses; }
std::uint64_t Board::UnmappedAccesses() const { return m->unmapped; }
std::uint64_t Board::EnginePagesProgrammed() const { return m->engine.PagesProgrammed(); }
std::uint64_t Board::EnginePagesCompared() const { return m->engine.PagesCompared(); }

}  // namespace sim
