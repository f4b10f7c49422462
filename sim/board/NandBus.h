// The FPGA's NAND bus controller: one command stream to the enabled sockets.
//
// Gang data port, write: a command cycle while the CLE bit of the NAND control
// register is set, an address cycle while ALE is set, else a data cycle, to
// every enabled socket; a socket whose bit is set in the address-enable
// register gets its own per-socket address register's value instead.
//
// Compares: the FPGA keeps each socket's last word in its DUT data register.
//  - A write to the compare register sets the expected word and, unless an
//    earlier compare read is still unanswered, clocks one word out of every
//    enabled socket into the DUT data registers.
//  - A read of the gang data port answers the DUT mask of the enabled sockets
//    whose DUT data register differs from the expected word in a bit the
//    compare-mask register does not mask. It first clocks a fresh word out of
//    every enabled socket, except when a compare-register write has just done
//    so: then it answers for that word (with the compare value and mask in
//    force now). Any write cycle drops an unanswered compare read; a write
//    that only drives the data pins (legacy mode) is no cycle and keeps it.
//  So "write the compare register, read the mismatch bits" compares one word,
//  and a plain gang read compares the next word against the compare register.
//  - Per-socket compare: a socket whose address-enable bit is set is compared
//    with its own per-socket address register instead of the compare register.
//
// Plain data cycles (no latch, no per-socket value) are held back and handed
// to every enabled socket as one block before anything else reaches the
// devices: the same effect as word by word, at a fraction of the cost. Reads
// go the other way: while every enabled socket is reading out a page, the
// words the compares clock are read in place from the devices' read
// registers, a run at a time, and the devices are told how far the run went
// only when it ends (at the end of their registers, at any write cycle, and
// before anyone else touches a device). Gang reads against an unchanged
// compare register (a blank check) look ahead in the run for the next word
// that differs anywhere and answer the words before it at once, their DUT
// data registers filled only when read. Board and page engine call FlushData
// before they touch a device themselves.
//
// Enabled sockets: DUTs in use (socket control bits 12-15) minus those the
// host has disabled; in legacy mode (bus mode bit 4) also the per-DUT CE bits
// 0-3 of NAND control (0 = enabled), CLE is bit 4 and ALE bit 5, and while
// I/O control bit 6 is set the data port only drives the pins (no cycle).
#pragma once
#include <array>
#include <cstdint>

#include "sim/board/FpgaRegisters.h"
#include "sim/nand/NandDevice.h"

namespace sim {

class NandBus {
public:
    explicit NandBus(FpgaRegisters& regs) : m_regs(regs) {}

    // Configuration changes: devices, registers, host state.
    void SetDevice(int dut, NandDevice* dev);
    void SetHostDisabled(std::uint8_t mask);
    void SetReadSocket(int dut) { m_read_socket = dut; }
    void SetLatchBits(std::uint32_t cle, std::uint32_t ale);
    void Reconfigure();  // after a write to a register the controller depends on

    // The hot ports.
    void GangWrite(std::uint16_t v) {
        if (m_pins_only) {
            m_pins = v;
            return;
        }
        m_pending = false;
        EndRun();
        if (m_plain_data) {
            if (m_held == kHeldWords) FlushHeld();
            m_held_data[m_held++] = v;
            return;
        }
        FlushData();
        GangWriteSlow(v);
    }
    void FlushData() {
        if (m_held) FlushHeld();
        EndRun();
    }
    std::uint16_t GangRead() {
        if (m_held) FlushHeld();
        if (m_pins_only) return m_pins;
        if (m_pending) {
            m_pending = false;
            return Mismatch();
        }
        if (m_plain_compare && InRun()) {
            const std::uint32_t p = m_run_pos++;
            if (p < m_clean_end) {
                m_dut_lazy = true;
                return 0;
            }
            return CompareAhead(p);
        }
        Clock();
        return Mismatch();
    }
    void CompareWrite(std::uint16_t v) {
        if (m_held) FlushHeld();
        m_compare = v;
        m_clean_end = 0;
        if (!m_pending && !m_pins_only) {
            Clock();
            m_pending = true;
        }
    }
    std::uint16_t CompareValue() const { return m_compare; }
    void SetCompareMask(std::uint16_t v) {
        m_mask = v;
        m_clean_end = 0;
    }
    std::uint16_t CompareMask() const { return m_mask; }
    std::uint16_t SingleRead();
    void SingleWrite(std::uint16_t v);
    std::uint16_t DutData(int dut) const;

    // The enabled sockets, for the page engine.
    std::uint8_t EnabledMask() const { return m_mask_en; }
    int EnabledCount() const { return m_n; }
    NandDevice* EnabledDevice(int i) const { return m_en[i]; }
    int EnabledDut(int i) const { return m_en_dut[i]; }
    std::uint8_t InUse() const {
        return static_cast<std::uint8_t>((m_regs.Get(reg::kSktCtrl) >> reg::kSktCtrlInUseShift) & 0xF);
    }
    bool Legacy() const { return (m_regs.Get(reg::kBusMode) & reg::kBusModeLegacy) != 0; }

private:
    static constexpr int kHeldWords = 4096;
    void GangWriteSlow(std::uint16_t v);
    void FlushHeld();
    // One word out of every enabled socket into its DUT data register.
    void Clock() {
        if (InRun()) {
            const std::uint32_t p = m_run_pos++;
            for (int i = 0; i < m_n; ++i) m_dut_data[m_en_dut[i]] = m_run[i][p];
            m_dut_lazy = false;
            return;
        }
        for (int i = 0; i < m_n; ++i) m_dut_data[m_en_dut[i]] = m_en[i]->DataOut();
    }
    // True with a word left in the run, starting one if the devices allow.
    bool InRun() { return m_run_pos < m_run_end || StartRun(); }
    bool StartRun();
    void EndRun() {
        if (m_run_end) EndRunSlow();
    }
    void EndRunSlow();
    std::uint16_t CompareAhead(std::uint32_t p);
    std::uint16_t Mismatch() const {
        std::uint16_t m = 0;
        const std::uint16_t care = static_cast<std::uint16_t>(~m_mask), compare = m_compare;
        for (int i = 0; i < m_n; ++i) {
            const int k = m_en_dut[i];
            const std::uint16_t expect = (m_per_socket >> k & 1) ? SktAddr(k) : compare;
            if ((m_dut_data[k] ^ expect) & care) m |= m_en_bit[i];
        }
        return m;
    }
    std::uint16_t SktAddr(int k) const { return static_cast<std::uint16_t>(m_regs.Get(reg::kSktAddr0 + k)); }

    FpgaRegisters& m_regs;
    std::array<NandDevice*, 4> m_dev{};
    std::uint8_t m_host_disabled = 0;
    int m_read_socket = -1;
    std::uint32_t m_cle_bit = 0x20000000, m_ale_bit = 0x10000000;
    // Derived on Reconfigure.
    NandDevice* m_en[4] = {};
    int m_en_dut[4] = {};
    std::uint16_t m_en_bit[4] = {};
    int m_n = 0;
    std::uint8_t m_mask_en = 0;
    std::uint8_t m_per_socket = 0;  // sockets taking their own per-socket register
    bool m_cle = false, m_ale = false, m_pins_only = false, m_plain_data = true;
    bool m_plain_compare = true;  // no per-socket compare, no pins-only mode
    // Compare state.
    std::uint16_t m_compare = 0, m_mask = 0, m_pins = 0;
    bool m_pending = false;
    std::uint16_t m_dut_data[4] = {};
    // The compare run: each enabled socket's read register from where the run
    // began, the words taken so far and the words it holds.
    const std::uint16_t* m_run[4] = {};
    std::uint32_t m_run_pos = 0, m_run_end = 0;
    // Run words before this one equal the compare register on every enabled
    // socket (as far as the compare mask lets it look).
    std::uint32_t m_clean_end = 0;
    bool m_dut_lazy = false;  // the DUT data registers hold the run's last word taken
    // Plain data cycles not yet given to the enabled sockets.
    int m_held = 0;
    std::array<std::uint16_t, kHeldWords> m_held_data;
};

}  // namespace sim
