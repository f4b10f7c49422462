// The device definition of this module: the records the host and the engine
// read, their big-endian byte images, and the socket-adapter numbers.
#pragma once
#include <array>

#include "AlgTypes.h"

namespace sam_k524g2gacg {

inline constexpr u32 kNumPins = 130;
inline constexpr u32 kNumSectorRecords = 2;

extern DEVPARMS _parms;
extern std::array<DEVPINS, kNumPins> _pins;
extern DEVSECTORS _sects[kNumSectorRecords];
extern StdNandParamsPins alg_params;

// The records as the host reads them (big-endian words).
std::array<u8, sizeof(DEVPARMS)> DevParmsImage(const DEVPARMS& p = _parms);
std::array<u8, kNumPins * 8> DevPinsImage();
std::array<u8, kNumSectorRecords * 8> DevSectorsImage();

}  // namespace sam_k524g2gacg

// Socket-adapter numbers that change the engine's behaviour.
struct SocketAdapters {
    u32 thisDevice;                // AdapterNo of this device's record
    u32 k317;                      // needs PinSE 169
    u32 pin179Undriven;            // pin 179 left undriven at power-up
    std::array<u32, 24> legacyBus; // need the legacy NAND bus mode (K317 among them)
};
extern const SocketAdapters kSocketAdapters;
bool AdapterNeedsLegacyBus(u32 adapterNo);
