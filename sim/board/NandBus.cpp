// The NAND bus controller's configuration and its less frequent cycles:
// command, address and per-socket cycles, the single-socket port.
#include "sim/board/NandBus.h"

#include <algorithm>

namespace sim {

// Keeps the list of enabled sockets and the latch state that the bus cycles work from, and carries
// out the cycles that need per-socket care. Reconfigure rebuilds this state from the registers,
// the host's disabled mask and the attached devices. Writes may be held and reads may run ahead in
// device data, so both must be settled before the socket set changes or a device is accessed
// directly.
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

// The run is as long as the shortest one offered, so the sockets advance together: 2112 and 512
// words give 512. No enabled socket, or one offering 0, means no run.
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
    // The last word read is saved before TakeOut tells the device how many were consumed: at
    // position 3, word 2 is kept and 3 are taken.
    for (int i = 0; i < m_n; ++i) {
        if (m_dut_lazy) m_dut_data[m_en_dut[i]] = m_run[i][m_run_pos - 1];
        m_en[i]->TakeOut(m_run_pos);
    }
    m_dut_lazy = false;
    m_run_pos = m_run_end = m_clean_end = 0;
}

// While the copy is deferred, an enabled socket's last word is still in its run; other sockets
// answer their stored word.
std::uint16_t NandBus::DutData(int dut) const {
    const int k = dut & 3;
    if (m_dut_lazy)
        for (int i = 0; i < m_n; ++i)
            if (m_en_dut[i] == k) return m_run[i][m_run_pos - 1];
    return m_dut_data[k];
}

namespace {
// The first index in [from, to) whose word differs from expect in a care bit.
std::uint32_t FirstDiffering(const std::uint16_t* w, std::uint32_t from, std::uint32_t to, std::uint16_t expect,
                             std::uint16_t care) {
    constexpr std::uint32_t kStride = 16;
    std::uint32_t j = from;
    // Tests 16 words per branch, then the loop below finds the exact one. With a difference at
    // word 21, the blocks stop at 16 and the single steps at 21; with none, the result is to.
    for (; j + kStride <= to; j += kStride) {
        std::uint16_t diff = 0;
        for (std::uint32_t k = 0; k < kStride; ++k) diff |= static_cast<std::uint16_t>((w[j + k] ^ expect) & care);
        if (diff) break;
    }
    while (j < to && !((w[j] ^ expect) & care)) ++j;
    return j;
}
}  // namespace

// Word p of the run against the compare register, then, while it matches,
// how far the following words match too (a bounded look ahead, so that a
// single word's read pays little).
std::uint16_t NandBus::CompareAhead(std::uint32_t p) {
    constexpr std::uint32_t kLookAhead = 512;
    for (int i = 0; i < m_n; ++i) m_dut_data[m_en_dut[i]] = m_run[i][p];
    m_dut_lazy = false;
    if (const std::uint16_t m = Mismatch()) return m;
    const std::uint16_t care = static_cast<std::uint16_t>(~m_mask);
    std::uint32_t end = std::min(m_run_end, p + 1 + kLookAhead);
    // Each socket searches only up to the limit left by the previous one, so end becomes the first
    // difference in any socket. Words p + 1 to end - 1 match everywhere.
    for (int i = 0; i < m_n; ++i) end = FirstDiffering(m_run[i], p + 1, end, m_compare, care);
    m_clean_end = end;
    return 0;
}

void NandBus::Reconfigure() {
    // Held data belongs to the sockets enabled when it was written.
    FlushData();
    const std::uint32_t ctrl = m_regs.Get(reg::kNandCtrl);
    const bool legacy = Legacy();
    std::uint8_t en = InUse() & static_cast<std::uint8_t>(~m_host_disabled);
    // Legacy chip enables are active low: a low nibble of 0xE leaves only socket 0.
    if (legacy) en &= static_cast<std::uint8_t>(~ctrl & reg::kLegacyCeMask);
    // Packs the enabled sockets in ascending order; mask 0xA gives m_en_dut 1, 3.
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
    // A per-socket bit matters only if that socket is enabled.
    m_plain_data = !m_cle && !m_ale && !m_pins_only && (m_per_socket & m_mask_en) == 0;
    m_plain_compare = !m_pins_only && (m_per_socket & m_mask_en) == 0;
}

void NandBus::GangWriteSlow(std::uint16_t v) {
    for (int i = 0; i < m_n; ++i) {
        const int k = m_en_dut[i];
        // A socket with its enable bit set takes its own address register's value instead of the
        // common one.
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
    // A chosen socket is used even when it is not enabled; otherwise the lowest enabled one
    // answers, and 0xFFFF is read if there is no device.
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
