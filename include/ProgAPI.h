// The host firmware's programmer interface, received in signal 3.
// Every call is synchronous and runs in the host's process.
#pragma once
#include "AlgTypes.h"

class ProgAPI {
public:
    virtual ~ProgAPI() = default;

    // Supplies: level 0 = off; commit 1 = last call of a sequence.
    virtual void Supply1Set(u16 level, u32 commit) = 0;
    virtual void Supply2Set(u16 level, u32 commit) = 0;
    virtual void Supply3Set(u16 level, u32 commit) = 0;
    virtual void PinLevelSet(u32 pin, u32 level, u32 a, u32 b) = 0;
    // Non-zero: a host event; the running operation returns 1.
    virtual u32 SysEvtPoll() = 0;
    virtual void PinModeSet(u32 pin, u32 mode, u32 idleLevel) = 0;
    virtual void DelayUS(u32 us) = 0;
    virtual void DelayMS(u32 ms) = 0;
    virtual u32 BaseAddrGet() = 0;
    virtual u32 GangBaseAddrGet() = 0;
    virtual u32 CompareRegAddrGet() = 0;
    virtual u32 MaskRegAddrGet() = 0;
    // (18): image size in bytes as decimal text.
    virtual const char* ParamStrGet(u32 which) = 0;
    // (8): true = 16-bit words byte-swapped between memory and device.
    virtual bool HostOptionGet(u32 option) = 0;
    virtual u32 SingleBaseAddrGet() = 0;
    virtual void NandPinsInit(u32 width, u32 we, u32 oe, u32 ale, u32 cle) = 0;
    // Reports failing sockets; 0 = no socket is left.
    virtual u32 DutFail(DEV_OP_E op, u8 dutMask, u32 address, u16 expected) = 0;
    // list 0 erase / 1 program; 0 = not selected.
    virtual u32 SectorSelectedGet(u32 list, u32 sector) = 0;
    virtual void SectorSelectedSet(u32 list, u32 sector, u32 selected) = 0;
    virtual void BusTimingSet(u32 timing) = 0;
    virtual void* MemAlloc(u32 bytes) = 0;
    virtual void MemFree(void* p) = 0;
    // Non-zero = present and the value stored; absent leaves *value alone.
    virtual u32 SFValueGet(const char* name, u32* value) = 0;
    virtual u32 SFStringGet(const char* name, char** text) = 0;
    // One event-log line of at most 85 characters.
    virtual void EvtLogWrite(const char* text) = 0;
    virtual u32 PinValidChk(u32 pin) = 0;
    // Never returns: the host raises an exception that unwinds to its call site.
    virtual void ErrorThrow(u32 code, u16 line, const char* file, const char* msg) = 0;
    virtual void SktStateSet(u32 state, u32 socket) = 0;
    // Record whose word 0 is the host operation (3, 10, 13).
    virtual const u32* CurOpInfoGet() = 0;
    virtual u32 SktActiveGet(u32 socket) = 0;
    virtual u32 WorkSpaceGet(void** space) = 0;
    // Copies bytes of the image at offset to info.pBuf; answers the bytes copied.
    virtual u32 ImageBufGet(u32 offset, ImagePageInfo& info, u32 bytes) = 0;
    virtual u32 RegAddrGet(HW_REG_E reg) = 0;
    virtual void ScanDoneSet(u32 done) = 0;
    virtual void DevPoweredSet(u32 powered) = 0;
    virtual void SectorSelectionUpdate() = 0;
    // 1 = program job.
    virtual u32 JobTypeGet() = 0;
};

// The same host object, seen by flash algorithms.
class FlashProgAPI : public ProgAPI {};
