// Placeholder definitions of the board so that everything links.
#include "sim/board/Board.h"

namespace sim {

namespace {
Board* g_current = nullptr;
}

struct Board::Impl {
    BoardConfig cfg;
    std::array<std::unique_ptr<NandDevice>, 4> dev;
    std::uint8_t inUse = 0xF, disabled = 0;
    Faults faults;
    std::uint64_t idle = 0, accesses = 0;
};

Board::Board(BoardConfig cfg) : m(std::make_unique<Impl>()) {
    m->cfg = cfg;
    m->inUse = cfg.dutsInUse;
    for (auto& d : m->dev) d = std::make_unique<NandDevice>();
}
Board::~Board() {
    if (g_current == this) g_current = nullptr;
}
void Board::MakeCurrent() { g_current = this; }
Board* Board::Current() { return g_current; }
NandDevice& Board::Device(int dut) { return *m->dev[dut & 3]; }
void Board::SetDevice(int dut, std::unique_ptr<NandDevice> dev) { m->dev[dut & 3] = std::move(dev); }
void Board::SetDutsInUse(std::uint8_t mask) { m->inUse = mask & 0xF; }
std::uint8_t Board::DutsInUse() const { return m->inUse; }
void Board::SetHostDisabled(std::uint8_t mask) { m->disabled = mask & 0xF; }
std::uint8_t Board::EnabledDuts() const { return m->inUse & ~m->disabled & 0xF; }
void Board::SetReadSocket(int) {}
void Board::SetPowered(bool) {}
void Board::SetSupply(int, std::uint16_t) {}
void Board::SetByteSwap(bool) {}
std::uint8_t Board::Read8(std::uint32_t) { ++m->accesses; return 0; }
std::uint16_t Board::Read16(std::uint32_t) { ++m->accesses; return 0; }
std::uint32_t Board::Read32(std::uint32_t) { ++m->accesses; return 0; }
void Board::Write8(std::uint32_t, std::uint8_t) { ++m->accesses; }
void Board::Write16(std::uint32_t, std::uint16_t) { ++m->accesses; }
void Board::Write32(std::uint32_t, std::uint32_t) { ++m->accesses; }
std::uint32_t Board::SpecialReg(std::uint32_t) const { return 0; }
void Board::Idle(std::uint32_t passes) { m->idle += passes; }
std::uint32_t Board::InterruptsDisable() { return 0; }
void Board::InterruptsRestore(std::uint32_t) {}
Board::Faults& Board::RegFaults() { return m->faults; }
std::uint64_t Board::IdlePasses() const { return m->idle; }
std::uint64_t Board::RegisterAccesses() const { return m->accesses; }

}  // namespace sim
