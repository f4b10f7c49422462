// The NAND bus controller's configuration and its less frequent cycles:
// command, address and per-socket cycles, the single-socket port.
#include "sim/board/NandBus.h"

#include <algorithm>

namespace sim {

void NandBus::SetDevice(int dut, NandDevice* dev) {
    FlushData();
    m_dev[dut & 3] = dev;
    Reconfigure();
}

void NandBus::SetHostDisabled(std::uint8_t mask) {
    m_host_disabled = mask & 0xF;
    Reconfigure();
}

void NandBus::SetLatchBits(std::uint32_t cle, std::uint32_t ale) {
    m_cle_bit = cle;
    m_ale_bit = ale;
    Reconfigure();
}

void NandBus::FlushHeld() {
    for (int i = 0; i < m_n; ++i) m_en[i]->DataInUnits(m_held_data.data(), static_cast<std::uint32_t>(m_held));
    m_held = 0;
}

bool NandBus::StartRun() {
    EndRun();
    if (m_n == 0) return false;
    std::uint32_t n = ~0u;
    for (int i = 0; i < m_n; ++i) n = std::min(n, m_en[i]->OutRun(m_run[i]));
    if (n == 0) return false;
    m_run_end = n;
    return true;
}

void NandBus::EndRunSlow() {
    for (int i = 0; i < m_n; ++i) m_en[i]->TakeOut(m_run_pos);
    m_run_pos = m_run_end = 0;
}

void NandBus::Reconfigure() {
    // Held data belongs to the sockets enabled when it was written.
    FlushData();
    const std::uint32_t ctrl = m_regs.Get(reg::kNandCtrl);
    const bool legacy = Legacy();
    std::uint8_t en = InUse() & static_cast<std::uint8_t>(~m_host_disabled);
    if (legacy) en &= static_cast<std::uint8_t>(~ctrl & reg::kLegacyCeMask);
    m_n = 0;
    for (int k = 0; k < 4; ++k)
        if ((en >> k & 1) && m_dev[k]) {
            m_en[m_n] = m_dev[k];
            m_en_dut[m_n++] = k;
        }
    m_mask_en = 0;
    for (int i = 0; i < m_n; ++i) {
        m_en_bit[i] = static_cast<std::uint16_t>(1u << m_en_dut[i]);
        m_mask_en |= static_cast<std::uint8_t>(m_en_bit[i]);
    }
    m_cle = (ctrl & (legacy ? reg::kLegacyCle : m_cle_bit)) != 0;
    m_ale = (ctrl & (legacy ? reg::kLegacyAle : m_ale_bit)) != 0;
    m_pins_only = legacy && (m_regs.Get(reg::kIoCtrl) & reg::kIoCtrlDataPins);
    m_per_socket = static_cast<std::uint8_t>(m_regs.Get(reg::kAddrEnable) & 0xF);
    m_plain_data = !m_cle && !m_ale && !m_pins_only && (m_per_socket & m_mask_en) == 0;
    m_plain_compare = !m_pins_only && (m_per_socket & m_mask_en) == 0;
}

void NandBus::GangWriteSlow(std::uint16_t v) {
    for (int i = 0; i < m_n; ++i) {
        const int k = m_en_dut[i];
        const std::uint16_t val = (m_per_socket >> k & 1) ? SktAddr(k) : v;
        if (m_cle)
            m_en[i]->Command(static_cast<std::uint8_t>(v));  // commands are never per socket
        else if (m_ale)
            m_en[i]->Address(static_cast<std::uint8_t>(val));
        else
            m_en[i]->DataIn(val);
    }
}

std::uint16_t NandBus::SingleRead() {
    FlushData();
    NandDevice* d = nullptr;
    if (m_read_socket >= 0 && m_read_socket < 4)
        d = m_dev[m_read_socket];
    else if (m_n > 0)
        d = m_en[0];
    return d ? d->DataOut() : 0xFFFF;
}

void NandBus::SingleWrite(std::uint16_t v) {
    FlushData();
    NandDevice* d = m_read_socket >= 0 && m_read_socket < 4 ? m_dev[m_read_socket] : (m_n > 0 ? m_en[0] : nullptr);
    if (d) d->DataIn(v);
}

}  // namespace sim
