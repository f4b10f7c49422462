// The standard NAND bus driver: register cache, FPGA identification, pin
// set-up and the command, address and data cycle primitives.
#include "NANDAPI.h"

#include <bit>
#include <cstdio>
#include <memory>
#include <new>

#include "EventLog.h"
#include "LM_Phapi.h"
#include "byte_order.h"
#include "console.h"
#include "port.h"

namespace {

// Page-engine registers and buffers, as offsets from the NAND control
// register's 64 KiB window.
constexpr u32 kSmCtrl = 0x80;
constexpr u32 kSmCount = 0x84;
// Takes the transfer count in its low 16 bits, with the second-buffer flag and offset above them.
// The page configuration word goes to kSmCount instead.
constexpr u32 kSmStartAddr = 0x88;
constexpr u32 kSmCompQ = 0x8C;
constexpr u32 kSmSwitchMask0 = 0x90;
constexpr u32 kSmPinIoCfg = 0xA0;
constexpr u32 kSmBitErr = 0xA4;
constexpr u32 kSmExtPins = 0xA8;
constexpr u32 kSmBusyWait = 0xAC;
// The buffers lie beyond the 64 KiB register window. Buffer 1 has 0x2000 bytes before the address
// block begins, which is the 2048 words the self-test covers.
constexpr u32 kSmDataBuf1 = 0x10000;
constexpr u32 kSmAddrBlock = 0x12000;
constexpr u32 kSmDataBuf2 = 0x14000;

constexpr u16 kFpgaNandx16 = 0xF019;
constexpr PIN_NAME_E kPinCE = 8;

// ALE and CLE pins of the accelerated FPGA: the latch bit in the NAND
// control register and the pin I/O configuration the pin needs.
struct LatchPin {
    PIN_NAME_E pin;
    u32 ctrlBit;
    u32 pinIoCfg;
};
// Each latch bit equals 1 << (pin - 160), as in GetAdxRegValue: pin 178 gives bit 18, 0x00040000.
// The tables narrow the choice to the pins accepted with the page engine and add the pin
// configuration.
constexpr LatchPin kAcceleratedAlePins[] = {
    {178, 0x00040000, 0},
    {188, 0x10000000, 0x02000000},
    {190, 0x40000000, 0x20000000},
};
constexpr LatchPin kAcceleratedClePins[] = {
    {177, 0x00020000, 0},
    {189, 0x20000000, 0x0C000000},
};

template <size_t N>
const LatchPin* FindLatchPin(const LatchPin (&table)[N], PIN_NAME_E pin) {
    // Returns a pointer into the constant table, or null for a pin that is not listed; callers
    // have to test it.
    for (const LatchPin& p : table)
        if (p.pin == pin) return &p;
    return nullptr;
}

}  // namespace

NANDHardwareAPI::NANDHardwareAPI() = default;

NANDHardwareAPI::~NANDHardwareAPI() {
    // A host error cannot leave a destructor; the hardware is reset on the
    // next job's set-up anyway.
    try {
        RestoreHWDefaults();
    } catch (...) {
    }
}

// Builds the driver inside the arena and returns null if the arena has no room. The object must be
// ended with DeleteObj, not delete, because its memory does not come from the heap.
NANDHardwareAPI* NANDHardwareAPI::CreateObj() {
    static_assert(LM_Phapi::Placeable<NANDHardwareAPI>, "the bus driver must keep the scheme's block aligned");
    // The arena hands out 4-byte boundaries; the object needs its own
    // alignment (the arena releases by count, so the offset is harmless).
    constexpr std::size_t kAlign = alignof(NANDHardwareAPI);
    // The spare kAlign - 1 bytes leave room to move forward to an aligned address. With alignment
    // 8 and a block starting at an address ending in 4, the object begins 4 bytes in and 3 spare
    // bytes remain.
    void* mem = LM_Phapi::AlignedBufGet(static_cast<u32>(sizeof(NANDHardwareAPI) + kAlign - 1));
    if (!mem) return nullptr;
    std::size_t space = sizeof(NANDHardwareAPI) + kAlign - 1;
    return new (std::align(kAlign, sizeof(NANDHardwareAPI), mem, space)) NANDHardwareAPI();
}

// The destructor runs first, while the memory is still owned. The arena then drops its newest
// block whatever pointer it gets, so this driver must be the newest live block when it is deleted.
void NANDHardwareAPI::DeleteObj() {
    this->~NANDHardwareAPI();
    LM_Phapi::AlignedBufFree(this);
}

// Falls back to the registered host before Initialize has stored one; with neither, the error is
// dropped without a trace. It may return, so callers must cope with going on after an error.
void NANDHardwareAPI::ExceptionThrow(u32 code, u16 line, const char* file, const char* msg) {
    FlashProgAPI* api = m_api_p ? m_api_p : LM_Phapi::API();
    if (api) api->ErrorThrow(code, line, file, msg);
}

// Returns 1 for a null interface without touching any state, otherwise 0. The addresses are
// gathered first, then the FPGA is identified, and the self-tests come last because they use both.
// InitPins and the bus cycles need this call to have been made.
u32 NANDHardwareAPI::Initialize(FlashProgAPI* api, bool legacy) {
    if (!api) return 1;
    m_legacy = legacy;
    m_api_p = api;

    m_single_base = api->SingleBaseAddrGet();
    m_data_port = api->GangBaseAddrGet();
    m_compare_reg = api->CompareRegAddrGet();
    m_nand_ctrl = api->RegAddrGet(HW_REG_NAND_CTRL);
    // Relies on the four socket address identifiers, and the four DUT data ones below, being
    // consecutive enum values.
    for (int k = 0; k < 4; ++k) m_skt_addr[k] = api->RegAddrGet(static_cast<HW_REG_E>(HW_REG_SKT_ADDR0 + k));
    for (int k = 0; k < 4; ++k) m_dut_data[k] = api->RegAddrGet(static_cast<HW_REG_E>(HW_REG_DUT1_DATA + k));
    m_addr_enable = api->RegAddrGet(HW_REG_SKT_ADDR_EN);
    m_bus_mode = api->RegAddrGet(HW_REG_BUS_MODE);
    m_timing = api->RegAddrGet(HW_REG_TIMING);
    m_io_ctrl = api->RegAddrGet(HW_REG_IO_CTRL);
    m_legacy_ctrl = api->RegAddrGet(HW_REG_LEGACY_CTRL);
    m_skt_mode = api->RegAddrGet(HW_REG_SKT_MODE);

    // All page engine addresses derive from the control register's upper half: 0xFA410010 would
    // give a base of 0xFA410000 and an engine control register at 0xFA410080.
    const u32 base = m_nand_ctrl & 0xFFFF0000u;
    m_SM_EXT_PINS_REG = base + kSmExtPins;
    m_SM_DATA_BUF1 = base + kSmDataBuf1;
    m_SM_ADDR_BLOCK = base + kSmAddrBlock;
    m_SM_DATA_BUF2 = base + kSmDataBuf2;
    m_SM_CTRL_REG = base + kSmCtrl;
    m_SM_COUNT_REG = base + kSmCount;
    m_SM_START_ADDR_REG = base + kSmStartAddr;
    for (int k = 0; k < 3; ++k) m_SM_SWITCH_MASK_REG[k] = base + kSmSwitchMask0 + 4 * k;
    m_SM_PIN_IO_CFG_REG = base + kSmPinIoCfg;
    m_SM_COMP_Q_REG = base + kSmCompQ;
    m_SM_BITERR_REG = base + kSmBitErr;
    m_SM_BUSYWAIT_REG = base + kSmBusyWait;

    const u32 ver = port::Read32(api->RegAddrGet(HW_REG_FPGA_VER));
    // The low half is the version and the top byte the revision; bits 16 to 23 are ignored.
    // 0x0500F110 reads as version 0xF110, revision 5.
    m_fpga_version = static_cast<u16>(ver);
    m_fpga_revision = static_cast<u8>(ver >> 24);
    EventLog(m_api_p, "FPGA version (0x%X; revision %d)\n", m_fpga_version, m_fpga_revision);

    // Versions up to 0x0FFF are the standard family and need at least 8. A higher version that
    // matches neither branch below passes without a message and does not turn the page engine on.
    if (m_fpga_version <= 0x0FFF) {
        if (m_fpga_version < 8) {
            EventLog(m_api_p, "I expect to see a standard FPGA version 8 or higher, but this is version 0x%X\n",
                     m_fpga_version);
            ExceptionThrow(ERR_RUNTIME, __LINE__, kSourceName, "wrong FPGA version");
        } else {
            EventLog(m_api_p, "Using standard FPGA (0x%X)\n", m_fpga_version);
        }
    } else if (m_fpga_version == kFpgaNandx16) {
        EventLog(m_api_p, "Using Nandx16 TSOP FPGA (0x%X)\n", m_fpga_version);
    } else if (IsAcceleratedVersion()) {
        EventLog(m_api_p, "Using Nand accelerated FPGA (0x%X; revision %d)\n", m_fpga_version, m_fpga_revision);
        m_accelerated = 1;
        if (m_fpga_revision < 3) {
            char text[48];
            std::snprintf(text, sizeof text, "obsolete FPGA revision 0x%X", m_fpga_revision);
            port::dbgprintf("%s", text);
            // Withdrawn before the error is raised, so that the driver stays on the standard path
            // whether the error throws or returns.
            m_accelerated = 0;
            ExcErrorMsg(ERR_ASSERT, __LINE__, kSourceName, text);
        }
    }

    // Both tests write to the hardware. RegisterTest puts the old register values back; BufferTest
    // leaves the engine's buffers zeroed.
    if (m_accelerated) {
        RegisterTest();
        BufferTest();
    }
    return 0;
}

// Pins 160 to 191 map to bits 0 to 31, so 165 gives 0x20. Zero means the pin has no such bit,
// which InitPins treats as unsupported.
u32 NANDHardwareAPI::GetAdxRegValue(PIN_NAME_E pin) {
    return pin >= 160 && pin <= 191 ? 1u << (pin - 160) : 0;
}

// Clears before it sets, so a bit named in both masks ends up set. Bits in neither mask keep their
// value.
void NANDHardwareAPI::SetBits32(u32 addr, u32 set, u32 clear) {
    port::Write32(addr, (port::Read32(addr) & ~clear) | set);
}

void NANDHardwareAPI::SetBits16(u32 addr, u16 set, u16 clear) {
    port::Write16(addr, static_cast<u16>((port::Read16(addr) & ~clear) | set));
}

// Chooses the latch bits used by SetCLE and SetALE and collects the pin and strobe masks that
// SM_SetSwitchMask later hands to the page engine. The masks and the pin configuration register
// start from zero, so a second call does not inherit the earlier pin choice.
void NANDHardwareAPI::InitPins(PIN_NAME_E ce, PIN_NAME_E we, PIN_NAME_E oe, PIN_NAME_E ale, PIN_NAME_E cle) {
    m_pin_ce = ce;
    m_pin_we = we;
    m_pin_oe = oe;
    m_pin_ale = ale;
    m_pin_cle = cle;
    m_pin_mask = 0;
    m_strobe_bits = 0;
    port::Write32(m_SM_PIN_IO_CFG_REG, 0);
    m_api_p->NandPinsInit(16, we, oe, ale, cle);

    if (m_legacy) {
        theLM_Phapi.SetNandLegacyMode(true);
        SetBits32(m_io_ctrl, 0x0F, 0);
        SetBits32(m_io_ctrl, 0x30, 0xC0);
        SetBits16(m_legacy_ctrl, 0, 0x03);
        // In legacy mode the wiring is fixed: CLE on 164 and ALE on 165 are bits 4 and 5, and with
        // WE on 166 and OE on 167 they make up the mask 0xF0. Other pins raise an error, but only
        // after the registers are set up; CE is not checked.
        m_cle_bit = 0x10;
        m_ale_bit = 0x20;
        SetBits16(m_bus_mode, 0x100, 0);
        m_pin_mask = 0xF0;
        m_strobe_bits = 0;
        if (we != 166 || oe != 167 || ale != 165 || cle != 164) ExcErrorMsg(ERR_ASSERT, __LINE__, kSourceName, "");
    } else {
        if (oe == 5 || oe == 9) {
            m_strobe_bits |= 0x1;
        } else if (oe == 187) {
            // Replaces the low 12 bits of the timing register and keeps the top four: 0x3123
            // becomes 0x3800. The mask bit is bit 27, from pin 187.
            port::Write16(m_timing, static_cast<u16>((port::Read16(m_timing) & 0xF000) | 0x0800));
            m_pin_mask |= 0x08000000;
            SetBits32(m_SM_PIN_IO_CFG_REG, 0x00400000, 0);
        } else {
            ExceptionThrow(ERR_UNSUPPORTED, __LINE__, kSourceName, "unsupported setting for OE pin");
        }

        if (we == 6 || we == 10) {
            m_strobe_bits |= 0x2;
        } else if (we == 186) {
            // Replaces only the low 10 bits, so the 0x0800 set for OE survives: 0x3800 becomes
            // 0x3900. In the opposite order the OE step would wipe out the WE value.
            port::Write16(m_timing, static_cast<u16>((port::Read16(m_timing) & 0xFC00) | 0x0100));
            m_pin_mask |= 0x04000000;
        } else {
            ExceptionThrow(ERR_UNSUPPORTED, __LINE__, kSourceName, "unsupported setting for WE pin");
        }

        if (!m_accelerated) {
            m_ale_bit = GetAdxRegValue(ale);
            if (!m_ale_bit) ExceptionThrow(ERR_UNSUPPORTED, __LINE__, kSourceName, "unsupported setting for ALE pin");
            m_cle_bit = GetAdxRegValue(cle);
            if (!m_cle_bit) ExceptionThrow(ERR_UNSUPPORTED, __LINE__, kSourceName, "unsupported setting for CLE pin");
        } else {
            const LatchPin* a = FindLatchPin(kAcceleratedAlePins, ale);
            if (!a) ExceptionThrow(ERR_UNSUPPORTED, __LINE__, kSourceName, "unsupported setting for ALE pin");
            const LatchPin* c = FindLatchPin(kAcceleratedClePins, cle);
            if (!c) ExceptionThrow(ERR_UNSUPPORTED, __LINE__, kSourceName, "unsupported setting for CLE pin");
            // If the error calls above return, a pin missing from the table must not be
            // dereferenced; the latch bits then keep their earlier values.
            if (a && c) {
                m_ale_bit = a->ctrlBit;
                m_cle_bit = c->ctrlBit;
                // With ALE on 188 and CLE on 189 this adds 0x30000000 to the mask, and the next
                // line sets 0x0E000000 in the pin configuration.
                m_pin_mask |= a->ctrlBit | c->ctrlBit;
                if (a->pinIoCfg | c->pinIoCfg) SetBits32(m_SM_PIN_IO_CFG_REG, a->pinIoCfg | c->pinIoCfg, 0);
            }
        }
        // Idle state of the bus: both latches low, chip enable and the two strobes high.
        m_api_p->PinModeSet(ale, PIN_MODE_LEVEL, 0);
        m_api_p->PinModeSet(cle, PIN_MODE_LEVEL, 0);
        m_api_p->PinModeSet(ce, PIN_MODE_LEVEL, 1);
        m_api_p->PinModeSet(we, PIN_MODE_STROBE, 1);
        m_api_p->PinModeSet(oe, PIN_MODE_STROBE, 1);
    }
    // Has to follow the pin choice, since it uses the bits just selected. Both latches end low, so
    // the first data port write is not taken as a command or address.
    SetBits32(m_nand_ctrl, 0, m_cle_bit | m_ale_bit);
}

void NANDHardwareAPI::PinSet(PIN_NAME_E pin, PIN_LEVEL_E level) {
    if (m_legacy && pin == kPinCE) {
        // Legacy chip enable is the low four bits of the control register, one per DUT. Level 0
        // clears only the bits of active DUTs, so a mask of 0x5 clears bits 0 and 2; level 1 sets
        // all four.
        if (level == 0)
            SetBits32(m_nand_ctrl, 0, theLM_Phapi.ActiveDUTMaskGet() & 0xFu);
        else if (level == 1)
            SetBits32(m_nand_ctrl, 0xF, 0);
        else
            ExceptionThrow(ERR_RUNTIME, __LINE__, kSourceName, "");
        return;
    }
    m_api_p->PinLevelSet(pin, level, 0, 0);
}

void NANDHardwareAPI::SetCLE(bool on) {
    SetBits32(m_nand_ctrl, on ? m_cle_bit : 0, on ? 0 : m_cle_bit);
}

void NANDHardwareAPI::SetALE(bool on) {
    SetBits32(m_nand_ctrl, on ? m_ale_bit : 0, on ? 0 : m_ale_bit);
}

// The latch must drop again after the one write, or the next data byte would be latched as another
// command.
void NANDHardwareAPI::CommandWrite(u8 cmd) {
    SetCLE(true);
    port::Write16(m_data_port, cmd);
    SetCLE(false);
}

void NANDHardwareAPI::AddressWrite(u8 addr) {
    SetALE(true);
    port::Write16(m_data_port, addr);
    SetALE(false);
}

// One address cycle in which each socket can get its own value. The values are loaded before the
// enable register is opened, and the data port write of 0 supplies the cycle itself. The previous
// enable value is then put back and the socket values are cleared.
void NANDHardwareAPI::AddrWriteSet(const u16 value[4]) {
    for (int k = 0; k < 4; ++k) port::Write16(m_skt_addr[k], value[k]);
    const u16 enable = port::Read16(m_addr_enable);
    port::Write16(m_addr_enable, 0xFFFF);
    SetALE(true);
    port::Write16(m_data_port, 0);
    SetALE(false);
    port::Write16(m_addr_enable, enable);
    for (int k = 0; k < 4; ++k) port::Write16(m_skt_addr[k], 0);
}

// Does nothing outside legacy mode. A read is made only for its bus cycle and the value is
// dropped. On return the bit in the I/O control register is cleared again, while the one in the
// NAND control register stays set.
void NANDHardwareAPI::SetDataPins(u16 value, bool write) {
    if (!m_legacy) return;
    SetBits32(m_nand_ctrl, 0x40, 0);
    SetBits32(m_io_ctrl, 0x40, 0);
    if (write)
        port::Write16(m_data_port, value);
    else
        (void)port::Read16(m_data_port);
    SetBits32(m_io_ctrl, 0, 0x40);
}

// The data path: every page word of program and verify passes here, so the
// loops take four units per pass and do nothing per word but the port call.

void NANDHardwareAPI::DataWriteBuff8(const u8* buf, u32 n) {
    const u32 port_addr = m_data_port;
    // End of the whole groups of four. For n = 10 the loop sends 8 bytes and the tail 2, counting
    // from the advanced buf; n = 0 sends nothing.
    const u8* end4 = buf + (n & ~3u);
    for (; buf != end4; buf += 4) {
        port::Write16(port_addr, buf[0]);
        port::Write16(port_addr, buf[1]);
        port::Write16(port_addr, buf[2]);
        port::Write16(port_addr, buf[3]);
    }
    for (u32 i = 0; i < (n & 3u); ++i) port::Write16(port_addr, buf[i]);
}

void NANDHardwareAPI::DataWriteBuff16(const u8* buf, u32 n) {
    const u32 port_addr = m_data_port;
    const u8* end4 = buf + 2 * (n & ~3u);
    for (; buf != end4; buf += 8) {
        // The buffer holds big-endian words whatever the processor's byte order: bytes 01 02 03 04
        // go out as 0x0102, then 0x0304. n counts words, so 2 * n bytes are read.
        const u64 four = load_be64(buf);
        port::Write16(port_addr, static_cast<u16>(four >> 48));
        port::Write16(port_addr, static_cast<u16>(four >> 32));
        port::Write16(port_addr, static_cast<u16>(four >> 16));
        port::Write16(port_addr, static_cast<u16>(four));
    }
    for (u32 i = 0; i < (n & 3u); ++i) port::Write16(port_addr, load_be16(buf + 2 * i));
}

namespace {

// One unit of a gang compare: the expected value to the compare register,
// the per-DUT mismatch bits back from the data port.
inline u16 CompareUnit(u32 compare_reg, u32 data_port, u16 unit) {
    // The write must come first, because the mismatch bits read back refer to the value now in the
    // compare register.
    port::Write16(compare_reg, unit);
    return port::Read16(data_port);
}

}  // namespace

// Returns the OR of all mismatch bits, so 0 means every unit matched on every DUT. It does not
// stop at the first mismatch: all n units are read, and a DUT that differed once stays marked.
u16 NANDHardwareAPI::DataCompareBuff8(const u8* buf, u32 n) {
    const u32 cmp = m_compare_reg, dp = m_data_port;
    u16 fail = 0;
    const u8* end4 = buf + (n & ~3u);
    for (; buf != end4; buf += 4) {
        fail |= CompareUnit(cmp, dp, buf[0]);
        fail |= CompareUnit(cmp, dp, buf[1]);
        fail |= CompareUnit(cmp, dp, buf[2]);
        fail |= CompareUnit(cmp, dp, buf[3]);
    }
    for (u32 i = 0; i < (n & 3u); ++i) fail |= CompareUnit(cmp, dp, buf[i]);
    return fail;
}

u16 NANDHardwareAPI::DataCompareBuff16(const u8* buf, u32 n) {
    const u32 cmp = m_compare_reg, dp = m_data_port;
    u16 fail = 0;
    const u8* end4 = buf + 2 * (n & ~3u);
    for (; buf != end4; buf += 8) {
        const u64 four = load_be64(buf);
        fail |= CompareUnit(cmp, dp, static_cast<u16>(four >> 48));
        fail |= CompareUnit(cmp, dp, static_cast<u16>(four >> 32));
        fail |= CompareUnit(cmp, dp, static_cast<u16>(four >> 16));
        fail |= CompareUnit(cmp, dp, static_cast<u16>(four));
    }
    for (u32 i = 0; i < (n & 3u); ++i) fail |= CompareUnit(cmp, dp, load_be16(buf + 2 * i));
    return fail;
}

// Counted compare: a DUT fails only once it has more differing bits than
// allowed; out[k] records the unit index and the count at that moment.
// Sockets already over the allowance are not read again.
template <typename UnitAt>
u16 NANDHardwareAPI::CountedCompare(u32 n, int allowed, u32 out[4], u16 unit_bits, UnitAt unit_at) {
    // A negative allowance would fail every socket, even one that matches.
    const u32 allow = allowed > 0 ? static_cast<u32>(allowed) : 0;
    // Differing bits per socket, added up over the whole buffer and not per unit.
    u32 count[4] = {0, 0, 0, 0};
    for (u32 i = 0; i < n; ++i) {
        const u16 unit = unit_at(i);
        const u16 bits = CompareUnit(m_compare_reg, m_data_port, unit);
        // When all sockets match, the unit costs one write and one read; the separate data
        // registers are read only after a mismatch.
        if (!bits) continue;
        for (int k = 0; k < 4; ++k) {
            if (!(bits & (1u << k)) || count[k] > allow) continue;
            // The mask keeps the unused upper byte out of the count on 8-bit parts. Expected 0xA5
            // against 0xA1 leaves 0x04, one bit.
            const u16 diff = static_cast<u16>((port::Read16(m_dut_data[k]) ^ unit) & unit_bits);
            count[k] += static_cast<u32>(std::popcount(diff));
            // Unit index in the low 24 bits, count in the top 8: crossing an allowance of 2 at
            // unit 5 with 3 bits gives 0x03000005. This happens at most once per socket, as it is
            // skipped afterwards. Entries of sockets that pass are not written, so the caller must
            // preset them; out may be null.
            if (count[k] > allow && out) out[k] = i | (count[k] << 24);
        }
    }
    u16 fail = 0;
    for (int k = 0; k < 4; ++k)
        if (count[k] > allow) fail |= static_cast<u16>(1u << k);
    return fail;
}

u16 NANDHardwareAPI::DataCompareBuff8(const u8* buf, u32 n, int allowed, u32 out[4]) {
    return CountedCompare(n, allowed, out, 0x00FF, [buf](u32 i) { return static_cast<u16>(buf[i]); });
}

// Unit indexes in out count 16-bit words, so the byte position is twice the index.
u16 NANDHardwareAPI::DataCompareBuff16(const u8* buf, u32 n, int allowed, u32 out[4]) {
    return CountedCompare(n, allowed, out, 0xFFFF, [buf](u32 i) { return load_be16(buf + 2 * i); });
}

void NANDHardwareAPI::RestoreHWDefaults() {
    // Before Initialize the driver knows no register.
    if (!m_api_p) return;
    // Undoes what InitPins and the job changed: legacy mode, wait states, bus timing and the 0x100
    // bus mode bit. It can raise host errors, which the destructor swallows but a direct caller
    // will see.
    theLM_Phapi.SetNandLegacyMode(false);
    theLM_Phapi.SetFPGAAccessWS(-1);
    m_api_p->BusTimingSet(0);
    SetBits16(m_bus_mode, 0, 0x100);
    if (m_accelerated) {
        // The engine's hold on the pins is dropped before the engine itself is reset.
        SM_ResetSwitchMask();
        SM_Clear();
    }
}
