// The platform calls of port/ on the simulated board: every access goes to
// the current board; without one, reads answer zero and writes are dropped.
#include "port/port.h"
#include "sim/board/Board.h"

namespace port {

using sim::Board;

std::uint8_t Read8(std::uint32_t addr) {
    Board* b = Board::Current();
    return b ? b->Read8(addr) : 0;
}
std::uint16_t Read16(std::uint32_t addr) {
    Board* b = Board::Current();
    return b ? b->Read16(addr) : 0;
}
std::uint32_t Read32(std::uint32_t addr) {
    Board* b = Board::Current();
    return b ? b->Read32(addr) : 0;
}
void Write8(std::uint32_t addr, std::uint8_t value) {
    if (Board* b = Board::Current()) b->Write8(addr, value);
}
void Write16(std::uint32_t addr, std::uint16_t value) {
    if (Board* b = Board::Current()) b->Write16(addr, value);
}
void Write32(std::uint32_t addr, std::uint32_t value) {
    if (Board* b = Board::Current()) b->Write32(addr, value);
}
std::uint32_t InterruptsDisable() {
    Board* b = Board::Current();
    return b ? b->InterruptsDisable() : 0;
}
void InterruptsRestore(std::uint32_t state) {
    if (Board* b = Board::Current()) b->InterruptsRestore(state);
}
std::uint32_t SpecialRegRead(std::uint32_t spr) {
    Board* b = Board::Current();
    return b ? b->SpecialReg(spr) : 0;
}
void IdlePass(std::uint32_t passes) {
    if (Board* b = Board::Current()) b->Idle(passes);
}

}  // namespace port
