/*
 * Keeps the link to the registered host interface, caches the hardware addresses it reports, and
 * finds out which memory controller chip select serves the FPGA. A host has to be registered
 * before Initialize can succeed; the DUT mask and legacy mode calls initialise on demand, while
 * the wait state call relies on the board kind already being known. Errors go to the host, or to
 * the debug console while none is registered. The buffer arena is separate file-level state: a
 * stack of blocks that needs neither host nor board.
 */
#include "LM_Phapi.h"

#include <cstdint>
#include <cstdio>

#include "console.h"
#include "port.h"

namespace {

constexpr const char* kSource = "LM_Phapi";

// Source lines of the errors this unit raises.
enum Line : u16 {
    kLineNoHost = 101,
    kLineBoardUndetected = 139,
    kLineWsUnknownBoard = 163,
    kLineWsSavedRange = 170,
    kLineWsRange = 175,
    kLineTooManyBlocks = 214,
    kLineArenaFull = 224,
};

// Processor internal memory map: special register and memory controller offsets.
constexpr u32 kImmrSpr = 638;
constexpr u32 kBR0 = 0x100, kOR0 = 0x104, kBR3 = 0x118, kOR3 = 0x11C;
// Only the top 12 bits take part in the match, so a base register holding 0xFA400801 still counts
// as the FPGA's.
constexpr u32 kChipSelectBaseMask = 0xFFF00000;
constexpr u32 kFpgaChipSelectBase = 0xFA400000;
constexpr u32 kWaitStateShift = 4, kWaitStateMask = 0xF << kWaitStateShift;
constexpr u32 kOR3PatchBit = 0x8000;
constexpr u16 kLegacyModeBit = 0x0010;

constexpr u32 kSavedWsAtLoad = 8;

// The aligned-buffer arena. Aligned for the objects placed in it; blocks
// themselves are rounded to 4 bytes.
constexpr std::size_t kArenaStartAlign = 16;
static_assert(kArenaStartAlign % LM_Phapi::kPlacementAlign == 0);
alignas(kArenaStartAlign) u8 PsHeapBuff[LM_Phapi::kArenaBytes];
// Entry k is the start of block k and entry k + 1 its end, so 14 boundaries describe at most 13
// live blocks.
std::uintptr_t pPsElements[LM_Phapi::kArenaBoundaries];
// Number of live blocks, and also the index of the boundary where the next one starts.
u32 pPSCurPtrNum = 0;

u32 ImmrBase() { return port::SpecialRegRead(kImmrSpr) & 0xFFFF0000u; }
bool SelectsFpga(u32 br) { return (br & kChipSelectBaseMask) == kFpgaChipSelectBase; }
std::uintptr_t RoundUp4(std::uintptr_t v) { return (v + 3) & ~std::uintptr_t{3}; }

}  // namespace

u8 LM_Phapi::m_initialized = 0;
FlashProgAPI* LM_Phapi::m_flashapi_p = nullptr;
LM_Phapi theLM_Phapi;

LM_Phapi::LM_Phapi()
    : m_saved_ws(kSavedWsAtLoad),
      m_board_kind(0),
      m_skt_ctrl_addr(0),
      m_skt_mode_addr(0),
      m_io_ctrl_addr(0),
      m_timing_addr(0),
      m_bus_mode_addr(0),
      m_fpga_ver_addr(0),
      m_scope_pin_addr(0),
      m_single_base_addr(0),
      m_gang_base_addr(0),
      m_compare_reg_addr(0),
      m_compare_mask_addr(0),
      m_debug(0) {}

// If the host's ErrorThrow throws out of DetectBoard, m_initialized stays 0 and the next
// EnsureInitialized starts again. If it returns, the object counts as initialised with board kind
// 0.
void LM_Phapi::Initialize() {
    FlashProgAPI* api = m_flashapi_p;
    if (!api) {
        // Nothing to ask before the handshake: say so and stay uninitialised.
        ExceptionThrow(ERR_ASSERT, kLineNoHost, kSource, "no programmer interface registered");
        return;
    }
    m_skt_ctrl_addr = api->RegAddrGet(HW_REG_SKT_CTRL);
    m_skt_mode_addr = api->RegAddrGet(HW_REG_SKT_MODE);
    m_bus_mode_addr = api->RegAddrGet(HW_REG_BUS_MODE);
    m_fpga_ver_addr = api->RegAddrGet(HW_REG_FPGA_VER);
    // Same 64 KiB window as the socket control register: 0xFA401234 would give 0xFA40000C.
    m_scope_pin_addr = (m_skt_ctrl_addr & 0xFFFF0000u) | 0x000C;
    m_single_base_addr = api->SingleBaseAddrGet();
    m_gang_base_addr = api->GangBaseAddrGet();
    m_compare_reg_addr = api->CompareRegAddrGet();
    m_compare_mask_addr = api->MaskRegAddrGet();
    m_io_ctrl_addr = api->RegAddrGet(HW_REG_IO_CTRL);
    m_timing_addr = api->RegAddrGet(HW_REG_TIMING);
    DetectBoard();
    m_initialized = 1;
}

void LM_Phapi::DetectBoard() {
    u32 immr = ImmrBase();
    // Chip select 3 is tried first and wins if both match. The wait states found here are what
    // SetFPGAAccessWS(-1) later puts back; an option register ending in 0x80 yields 8.
    if (SelectsFpga(port::Read32(immr + kBR3))) {
        m_board_kind = 1;
        m_saved_ws = (port::Read32(immr + kOR3) & kWaitStateMask) >> kWaitStateShift;
    } else if (SelectsFpga(port::Read32(immr + kBR0))) {
        m_board_kind = 2;
        m_saved_ws = (port::Read32(immr + kOR0) & kWaitStateMask) >> kWaitStateShift;
    } else {
        m_board_kind = 0;
        ExceptionThrow(ERR_BOARD_TYPE, kLineBoardUndetected, kSource, "unable to determine Controller Board type");
    }
}

u16 LM_Phapi::ActiveDUTMaskGet() {
    // Without the register address there is nothing safe to read.
    EnsureInitialized();
    // Tested again because Initialize returns without setting the flag when no host is registered.
    if (!m_initialized) return 0;
    return static_cast<u16>(port::Read16(m_skt_ctrl_addr) >> 12);
}

void LM_Phapi::SetNandLegacyMode(bool on) {
    EnsureInitialized();
    if (!m_initialized) return;
    u16 mode = port::Read16(m_bus_mode_addr);
    port::Write16(m_bus_mode_addr, on ? (mode | kLegacyModeBit) : (mode & ~kLegacyModeBit));
}

// Takes 0 to 15, or -1 for the value DetectBoard saved. It does not initialise by itself, so a
// call before Initialize ends in the unknown board error.
void LM_Phapi::SetFPGAAccessWS(int ws) {
    if (m_board_kind == 0) {
        ExceptionThrow(ERR_BOARD_TYPE, kLineWsUnknownBoard, kSource, "unknown Controller Board type");
        return;
    }
    if (ws == -1) {
        ws = static_cast<int>(m_saved_ws);
        if (ws < 0 || ws > 15) {
            ExceptionThrow(ERR_ARG_RANGE, kLineWsSavedRange, kSource, nullptr);
            return;
        }
    } else if (ws < 0 || ws > 15) {
        ExceptionThrow(ERR_ARG_RANGE, kLineWsRange, kSource, nullptr);
        return;
    }
    u32 reg = ImmrBase() + (m_board_kind == 1 ? kOR3 : kOR0);
    // Replaces bits 4 to 7 only; ws = 3 puts 0x30 there and leaves the rest of the option register
    // alone.
    u32 value = (port::Read32(reg) & ~kWaitStateMask) | (static_cast<u32>(ws) << kWaitStateShift);
    port::Write32(reg, value);
    if (m_board_kind == 1 && (value & kOR3PatchBit)) {
        port::dbgprintf("LM_Phapi::SetFPGAAccessWS: patching mem controller setup\n");
        port::Write32(reg, value & ~kOR3PatchBit);
    }
}

// Stack allocation: the new block starts at the last boundary and pushes its own end as the next
// one. A failed request returns null, if the host's error call returns, and leaves the count
// unchanged.
void* LM_Phapi::AlignedBufGet(u32 size) {
    u32 n = pPSCurPtrNum;
    if (n == 0) pPsElements[0] = RoundUp4(reinterpret_cast<std::uintptr_t>(PsHeapBuff));
    if (n >= kArenaBoundaries - 1) {
        ExceptionThrow(ERR_ALIGNED_BUF, kLineTooManyBlocks, kSource, "too many elements allocated");
        return nullptr;
    }
    // A zero request still takes 4 bytes, so two live blocks never share an address.
    if (size == 0) size = 1;
    std::uintptr_t start = pPsElements[n];
    std::uintptr_t end = RoundUp4(start + size);
    if (end > reinterpret_cast<std::uintptr_t>(PsHeapBuff) + kArenaBytes) {
        char msg[48];
        std::snprintf(msg, sizeof msg, "unable to alloc %d bytes", static_cast<int>(size));
        ExceptionThrow(ERR_ALIGNED_BUF, kLineArenaFull, kSource, msg);
        return nullptr;
    }
    pPsElements[n + 1] = end;
    pPSCurPtrNum = n + 1;
    return reinterpret_cast<void*>(start);
}

void LM_Phapi::AlignedBufFree(void*) {
    // By count only: releases come newest first. With nothing live there is nothing to release.
    if (pPSCurPtrNum > 0) --pPSCurPtrNum;
}

u32 LM_Phapi::AlignedBufLive() { return pPSCurPtrNum; }

void LM_Phapi::ExceptionThrow(u32 code, u16 line, const char* file, const char* msg) {
    if (m_flashapi_p) {
        m_flashapi_p->ErrorThrow(code, line, file, msg);
        return;
    }
    // A null message must not reach %s, hence the second format.
    if (msg)
        port::dbgprintf("Error at %s line %d: %s\n", file, line, msg);
    else
        port::dbgprintf("Error at %s line %d\n", file, line);
}

void LM_Phapi::ResetForTest() {
    m_initialized = 0;
    m_flashapi_p = nullptr;
    // Blocks still held at this point will be handed out again.
    pPSCurPtrNum = 0;
    theLM_Phapi = LM_Phapi();
}

void ExcErrorMsg(u32 code, u16 line, const char* file, const char* msg) {
    theLM_Phapi.EnsureInitialized();
    LM_Phapi::ExceptionThrow(code, line, file, msg);
}
