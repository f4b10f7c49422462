// Programmer services: the module's single wrapper of the registered host
// interface, board detection, FPGA access wait states and the aligned-buffer arena.
#pragma once
#include <cstddef>

#include "AlgTypes.h"
#include "ProgAPI.h"

class LM_Phapi {
public:
    static constexpr u32 kArenaBytes = 14336;
    static constexpr u32 kArenaBoundaries = 14;

    // The buffer starts on 16 bytes and blocks are rounded to 4, so a block
    // stays on 8 bytes (what objects holding 64-bit pointers need) as long as
    // every object placed before it has a size that is a multiple of 8. Each
    // placement asserts this for the type it places.
    static constexpr std::size_t kPlacementAlign = 8;
    template <class T>
    static constexpr bool Placeable = alignof(T) <= kPlacementAlign && sizeof(T) % kPlacementAlign == 0;

    LM_Phapi();

    static void LMRegisterAPI(FlashProgAPI* api) { m_flashapi_p = api; }
    static FlashProgAPI* API() { return m_flashapi_p; }

    void Initialize();
    void EnsureInitialized() {
        if (!m_initialized) Initialize();
    }
    u16 ActiveDUTMaskGet();
    void SetNandLegacyMode(bool on);
    void SetFPGAAccessWS(int ws);
    u32 BoardKind() const { return m_board_kind; }

    // The arena: blocks handed out in order, released newest first (by count only).
    static void* AlignedBufGet(u32 size);
    static void AlignedBufFree(void* p);
    static u32 AlignedBufLive();

    static void ExceptionThrow(u32 code, u16 line, const char* file, const char* msg);

    // Test support: forget the registered host and the initialised state.
    static void ResetForTest();

    static u8 m_initialized;
    static FlashProgAPI* m_flashapi_p;

private:
    void DetectBoard();

    u32 m_saved_ws;
    u32 m_board_kind;
    u32 m_skt_ctrl_addr;
    u32 m_skt_mode_addr;
    u32 m_io_ctrl_addr;
    u32 m_timing_addr;
    u32 m_bus_mode_addr;
    u32 m_fpga_ver_addr;
    u32 m_scope_pin_addr;
    u32 m_single_base_addr;
    u32 m_gang_base_addr;
    u32 m_compare_reg_addr;
    u32 m_compare_mask_addr;
    u8 m_debug;
};

extern LM_Phapi theLM_Phapi;

// Lazy Initialize, then the host's ErrorThrow with the four values unchanged.
void ExcErrorMsg(u32 code, u16 line, const char* file, const char* msg);
