// The processor's internal memory map as the module sees it: the memory
// controller's chip selects (board detection, FPGA wait states), timer 1's
// counter, the internal memory map base register and interrupt masking.
#pragma once
#include <cstdint>
#include <vector>

namespace sim {

struct BoardConfig;

class ProcessorRegs {
public:
    explicit ProcessorRegs(const BoardConfig& cfg);

    static bool Owns(std::uint32_t addr);
    std::uint32_t Read(std::uint32_t addr, unsigned bytes);
    void Write(std::uint32_t addr, std::uint32_t value, unsigned bytes);
    std::uint32_t SpecialReg(std::uint32_t spr) const;

    std::uint32_t InterruptsDisable();
    void InterruptsRestore(std::uint32_t state);
    bool InterruptsEnabled() const { return m_irq_enabled; }
    std::uint64_t InterruptDisables() const { return m_irq_disables; }

private:
    std::uint32_t Load(std::uint32_t off, unsigned bytes) const;
    void Store(std::uint32_t off, std::uint32_t value, unsigned bytes);

    std::vector<std::uint8_t> m_mem;  // the internal memory map, big-endian registers
    std::uint16_t m_timer = 0;
    bool m_irq_enabled = true;
    std::uint64_t m_irq_disables = 0;
};

}  // namespace sim
