// The few calls the module makes into its platform. Declarations only:
// the platform (here the simulated board and kernel in sim/) defines them.
#pragma once
#include <cstdint>

namespace port {

// Register and port access by 32-bit bus address (big-endian registers).
std::uint8_t Read8(std::uint32_t addr);
std::uint16_t Read16(std::uint32_t addr);
std::uint32_t Read32(std::uint32_t addr);
void Write8(std::uint32_t addr, std::uint8_t value);
void Write16(std::uint32_t addr, std::uint16_t value);
void Write32(std::uint32_t addr, std::uint32_t value);

// Interrupt masking: disable answers the previous state for restore.
std::uint32_t InterruptsDisable();
void InterruptsRestore(std::uint32_t state);

// Processor special-purpose register read (mfspr).
std::uint32_t SpecialRegRead(std::uint32_t spr);

// Idle loop passes of busy waits (counted by the platform, never slept).
void IdlePass(std::uint32_t passes = 1);

}  // namespace port
