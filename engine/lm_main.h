// The load module's entry: its two processes, the host handshake, and the
// data sections that the loader and the maker's tools read.
#pragma once
#include <array>

#include "AlgTypes.h"

// Body of the algorithm process: the handshake, then destruction on request.
void lm_alg_main();
// Never returns.
void LmAlgInit();
// Body of the module's main process: waits for the kill signal.
void LmMain();

inline constexpr u32 kSigProgApi = 3;
inline constexpr u32 kSigDestroy = 4;
inline constexpr u32 kSigKillModule = 252;

inline constexpr const char* kModuleIdentity = "7305962K";

struct LmProcessDescriptor {
    const char* name;
    void (*entry)();
    u32 stackBytes;
    u32 priority;
};
extern const LmProcessDescriptor lm_alg_main_descriptor;

// Load-module header: magic, sizes, name and the configuration text.
inline constexpr u32 kLmHeaderMagic = 0x2BAD4ADA;
inline constexpr u32 kLmConfigAreaBytes = 0x1000;
inline constexpr u32 kLmConfigTextOffset = 0x44;
inline constexpr u32 kLmHeaderBytes = kLmConfigTextOffset + kLmConfigAreaBytes;
extern const std::array<u8, kLmHeaderBytes> ose_lm_header;

// Build record: banner, build lines and the maker's signature.
inline constexpr u32 kBuildRecordBytes = 1052;
extern const std::array<u8, kBuildRecordBytes> build_record;
