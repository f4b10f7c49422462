// The FPGA's register file, indexed as the host's register numbers: plain
// storage with each register's width, plus the read-only version register.
// The NAND bus controller reads its configuration from here.
#pragma once
#include <array>
#include <cstdint>

namespace sim {

namespace reg {
// Register numbers of the FPGA register file (the host's register indexes).
constexpr unsigned kSktAddr0 = 0, kNandCtrl = 4, kSktMode = 5, kSktCtrl = 6, kAddrEnable = 7;
constexpr unsigned kIoCtrl = 8, kLegacyCtrl = 9, kFpgaVer = 12, kDut1Data = 13, kTiming = 21, kBusMode = 26;
constexpr unsigned kCount = 32;
// Bits the controller acts on.
constexpr std::uint32_t kSktCtrlInUseShift = 12;
constexpr std::uint32_t kBusModeLegacy = 0x0010;
constexpr std::uint32_t kIoCtrlDataPins = 0x0040;     // legacy: the data port drives the pins only
constexpr std::uint32_t kLegacyCle = 0x10, kLegacyAle = 0x20, kLegacyCeMask = 0x0F;
}  // namespace reg

class FpgaRegisters {
public:
    FpgaRegisters(std::uint16_t version, std::uint8_t revision) { SetVersion(version, revision); }

    std::uint32_t Get(unsigned index) const { return index < reg::kCount ? m_r[index] : 0; }
    // Stores a write with the register's width; the version register ignores writes.
    void Set(unsigned index, std::uint32_t v) {
        if (index >= reg::kCount || index == reg::kFpgaVer) return;
        m_r[index] = Is32Bit(index) ? v : (v & 0xFFFF);
    }
    void SetVersion(std::uint16_t version, std::uint8_t revision) {
        m_r[reg::kFpgaVer] = version | (std::uint32_t{revision} << 24);
    }
    std::uint16_t Version() const { return static_cast<std::uint16_t>(m_r[reg::kFpgaVer]); }
    std::uint8_t Revision() const { return static_cast<std::uint8_t>(m_r[reg::kFpgaVer] >> 24); }
    static bool Is32Bit(unsigned index) {
        return index == reg::kNandCtrl || index == reg::kIoCtrl || index == reg::kFpgaVer;
    }

private:
    std::array<std::uint32_t, reg::kCount> m_r{};
};

}  // namespace sim
