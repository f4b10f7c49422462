// Bus addresses of the simulated controller board. The host hands them out
// (RegAddrGet and the port getters); the module never hard-codes them except
// the processor resources it knows by their fixed offsets.
#pragma once
#include <cstdint>

namespace sim::addr {

// Processor: internal memory map base (special register 638, upper 16 bits).
constexpr std::uint32_t kImmrSpr = 638;
constexpr std::uint32_t kImmrBase = 0xFA200000;
constexpr std::uint32_t kImmrSize = 0x10000;
constexpr std::uint32_t kMemCtrlBR0 = kImmrBase + 0x100;
constexpr std::uint32_t kMemCtrlOR0 = kImmrBase + 0x104;
constexpr std::uint32_t kMemCtrlBR3 = kImmrBase + 0x118;
constexpr std::uint32_t kMemCtrlOR3 = kImmrBase + 0x11C;
constexpr std::uint32_t kTimer1Counter = kImmrBase + 0x99C;  // 16-bit up-counter

// FPGA NAND bus controller: the chip select's window.
constexpr std::uint32_t kFpgaBase = 0xFA400000;  // also the NAND control register (B)
constexpr std::uint32_t kFpgaSize = 0x20000;
constexpr std::uint32_t kNandCtrl = kFpgaBase;   // HW_REG_NAND_CTRL, 32-bit
// Register index r of RegAddrGet (other than NAND control) lives at kRegBlock + 4 * r.
constexpr std::uint32_t kRegBlock = kFpgaBase + 0x100;
constexpr std::uint32_t RegAddr(std::uint32_t index) {
    return index == 4 ? kNandCtrl : kRegBlock + 4 * index;
}
constexpr std::uint32_t kGangData = kFpgaBase + 0x200;    // 16-bit gang data port
constexpr std::uint32_t kCompareReg = kFpgaBase + 0x204;  // 16-bit
constexpr std::uint32_t kCompareMask = kFpgaBase + 0x208; // 16-bit, bit 1 = not compared
constexpr std::uint32_t kSingleData = kFpgaBase + 0x20C;  // 16-bit single-socket data port
constexpr std::uint32_t kBaseAddr = kFpgaBase + 0x300;    // BaseAddrGet (unused by the module)

// Page engine, at B plus these offsets.
constexpr std::uint32_t kSmCtrl = kFpgaBase + 0x80;
constexpr std::uint32_t kSmCount = kFpgaBase + 0x84;
constexpr std::uint32_t kSmStartAddr = kFpgaBase + 0x88;
constexpr std::uint32_t kSmCompQ = kFpgaBase + 0x8C;
constexpr std::uint32_t kSmSwitchMask0 = kFpgaBase + 0x90;
constexpr std::uint32_t kSmSwitchMask1 = kFpgaBase + 0x94;
constexpr std::uint32_t kSmSwitchMask2 = kFpgaBase + 0x98;
constexpr std::uint32_t kSmPinIoCfg = kFpgaBase + 0xA0;
constexpr std::uint32_t kSmBitErr = kFpgaBase + 0xA4;
constexpr std::uint32_t kSmExtPins = kFpgaBase + 0xA8;
constexpr std::uint32_t kSmBusyWait = kFpgaBase + 0xAC;
constexpr std::uint32_t kSmDataBuf1 = kFpgaBase + 0x10000;
constexpr std::uint32_t kSmAddrBlock = kFpgaBase + 0x12000;
constexpr std::uint32_t kSmDataBuf2 = kFpgaBase + 0x14000;
constexpr std::uint32_t kSmBufBytes = 0x2000;

}  // namespace sim::addr
