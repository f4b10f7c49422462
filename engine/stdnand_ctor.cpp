// StdNand's construction in the aligned-buffer arena and its destruction.
#include <new>
#include <utility>

#include "BadBlockMgr.h"
#include "LM_Phapi.h"
#include "NANDAPI.h"
#include "SAM_K524G2GACG_FBGA137.h"
#include "console.h"
#include "stdnand.h"

// Builds StdNand engines in memory from LM_Phapi's aligned buffer and releases what they hold at
// the end. The CreateObj overloads pass their arguments to Place, which runs the matching
// constructor and gives null if there is no memory or the constructor refuses its records. A
// constructor first copies the record with CopyRecords, then checks the adapter, then calls
// CtorInit. That order matters: the adapter check reads the copied pins, and CtorInit derives page
// sizes, masks and the bad block mark offset from the copied widths and sizes.
u16 default_BBmark_16bitsmallpage[33] = {2, 0, 0, 0, 0, 0, 15};

namespace {

// Source lines of the constructors' configuration errors.
enum Line : u16 {
    // Fixed numbers, so the line reported to the host does not shift when code above it is edited,
    // as __LINE__ would.
    kLineObsoleteCtor = 58,
    kLineK317PinSE = 71,
};

// 0xA9 is 169, the same pin number the obsolete constructor puts in m_pinSE.
constexpr u32 kPinSEOfK317 = 0xA9;

// A constructor that refuses its records: reported, then creation gives null.
struct CtorRefused {};

// The obsolete record with the pins every legacy-bus adapter uses.
StdNandParamsPins FromObsolete(const StdNandParams& p) {
    // Values are matched to the fields by position, so reordering StdNandParamsPins would silently
    // move them to other members.
    return StdNandParamsPins{p.DevBlocks, p.Blocks,      p.PagesPerBlock, p.BlkBadMax,  p.MainSize,
                             p.SpareSize, p.AleStyle,    p.ReadTimeout,   p.CmdTimeout, 0,
                             0,           0,             0,               8,            0,
                             nullptr,     0,             0};
}

static_assert(LM_Phapi::Placeable<StdNand>, "the engine must keep the arena's later blocks aligned");

// Placement new allocates nothing, so a throwing constructor leaves the buffer to be freed by hand
// in both handlers. A refusal becomes null, while any other exception goes on to the caller.
template <class... Args>
StdNand* Place(Args&&... args) {
    void* where = LM_Phapi::AlignedBufGet(sizeof(StdNand));
    if (!where) return nullptr;
    try {
        return new (where) StdNand(std::forward<Args>(args)...);
    } catch (CtorRefused&) {
        LM_Phapi::AlignedBufFree(where);
        return nullptr;
    } catch (...) {
        LM_Phapi::AlignedBufFree(where);
        throw;
    }
}

}  // namespace

// Falls back to the static reporter when there is no host interface to report through.
void StdNand::Throw(u32 code, u16 line, const char* msg) {
    if (m_flash_api_p)
        m_flash_api_p->ErrorThrow(code, line, kSource, msg);
    else
        LM_Phapi::ExceptionThrow(code, line, kSource, msg);
}

// Takes the field values and does not keep p itself, which lets the obsolete constructor pass a
// local record.
void StdNand::CopyRecords(DEVPARMS* parms, StdNandParamsPins* p, u64 dieStart, u64 dieImgStart, u64 dieEnd,
                          u64 dieImgEnd, u64 devUserMax, bool use8BitMarking) {
    m_AleStyle = p->AleStyle;
    m_DevBlocks = p->DevBlocks;
    m_ImgBlocks = p->Blocks;
    m_BlkBadMax = p->BlkBadMax;
    m_DieStart = dieStart;
    m_DieImgStart = dieImgStart;
    m_DieEnd = dieEnd;
    m_DieImgEnd = dieImgEnd;
    m_DevUserMax = devUserMax;
    m_SectorOffset = p->SectorOffset;
    m_PagesPerBlock = p->PagesPerBlock;
    m_MainSize = p->MainSize;
    m_SpareSize = p->SpareSize;
    m_read_timeout = p->ReadTimeout;
    m_cmd_timeout = p->CmdTimeout;
    // Takes bits 16 to 23 of the word: 0x00050000 gives 5.
    m_WaitStates = static_cast<u8>(p->WaitStatesWord >> 16);
    m_pinCE = p->PinCE;
    m_pinWE = p->Pin2;
    m_pinOE = p->Pin3;
    m_pinALE = p->Pin4;
    m_pinCLE = p->Pin5;
    m_pinSE = p->PinSE;
    m_SchemeKey = p->SchemeKey;
    // The bus width comes from the device parameters, not from the NAND record.
    m_DataWidth = parms->DataWidth;
    m_bUse8BitBadBlockMarking = use8BitMarking;
}

void StdNand::CheckAdapter() {
    if (m_parms_p->AdapterNo == kSocketAdapters.k317 && m_pinSE != kPinSEOfK317) {
        Throw(ERR_CONFIG, kLineK317PinSE, "m_pinSE must be A9 on adapter K317");
        // Makes sure construction ends even if Throw returns. It happens before CtorInit, so the
        // two arrays made there do not exist yet, which matters because ~StdNand does not run for
        // a constructor that throws.
        throw CtorRefused{};
    }
}

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParams* p)
    : FlashAlg64(parms, pins, sects, ALGO_TYPE_FLASH64, PROG_API_TYPE_FLASH) {
    StdNandParamsPins full = FromObsolete(*p);
    CopyRecords(parms, &full, 0, 0, 0, 0, 0, false);
    if (!AdapterNeedsLegacyBus(parms->AdapterNo)) {
        Throw(ERR_CONFIG, kLineObsoleteCtor, "Obsolete ctor used; please use Parameterset with Pins");
        throw CtorRefused{};
    }
    // Set after CopyRecords, which would otherwise overwrite them with the record's values.
    m_pinWE = 166;
    m_pinOE = 167;
    m_pinALE = 165;
    m_pinCLE = 164;
    m_pinSE = 169;
    CtorInit();
}

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* p, u64 dieStart,
                 u64 dieImgStart, u64 dieEnd, u64 dieImgEnd, u64 devUserMax, bool use8BitMarking)
    : FlashAlg64(parms, pins, sects, ALGO_TYPE_FLASH64, PROG_API_TYPE_FLASH) {
    CopyRecords(parms, p, dieStart, dieImgStart, dieEnd, dieImgEnd, devUserMax, use8BitMarking);
    CheckAdapter();
    CtorInit();
}

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* p, NAND_OTP_Info* otp,
                 u64 dieStart, u64 dieImgStart, u64 dieEnd, u64 dieImgEnd, u64 devUserMax, bool use8BitMarking)
    : StdNand(parms, pins, sects, p, dieStart, dieImgStart, dieEnd, dieImgEnd, devUserMax, use8BitMarking) {
    // Stored after the delegated constructor, so CtorInit runs before this pointer is set.
    // BlankCheck runs its OTP part when it is not null.
    m_otp_info_p = otp;
}

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* p, NandDieInfo* dies,
                 u64 dieStart, u64 dieImgStart, u64 dieEnd, u64 dieImgEnd, u64 devUserMax, bool use8BitMarking)
    : StdNand(parms, pins, sects, p, dieStart, dieImgStart, dieEnd, dieImgEnd, devUserMax, use8BitMarking) {
    // The array stays the caller's and must outlive the engine's use of it: the destructor deletes
    // it just when m_bOwnDieInfo is set, and this constructor does not set that.
    m_die_info_p = dies;
}

// Repeats the steps of the plain constructor instead of delegating to it, because the base class
// needs other arguments here: the type, the groups and the 64-bit parameters.
StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* p, DEVSECTORGROUPS* groups,
                 DEVPARMS_64* parms64, ALGO_TYPE_E type, u64 dieStart, u64 dieImgStart, u64 dieEnd, u64 dieImgEnd,
                 u64 devUserMax, bool use8BitMarking)
    : FlashAlg64(parms, pins, sects, type, PROG_API_TYPE_FLASH, groups, parms64) {
    CopyRecords(parms, p, dieStart, dieImgStart, dieEnd, dieImgEnd, devUserMax, use8BitMarking);
    CheckAdapter();
    CtorInit();
}

void StdNand::CtorInit() {
    port::dbgprintf("StdNand CtorInit\n");
    // Added with OR, so the algorithm type given to the base class is kept beside the arena mark.
    m_algo_type |= kInArenaBit;
    m_ChipECC = 0xF0;
    const bool bus8 = m_DataWidth == 8;
    m_DefBBMarkCompMask = bus8 ? 0xFF00 : 0;
    m_BBMarkCompMask = m_DefBBMarkCompMask;
    const u32 cfg = m_parms_p->BBMarkCfg;
    // Bit 15 marks an explicit offset, which wins over the bus defaults: 0x8006 gives 6, while
    // 0x0006 is ignored and an 8-bit bus gets 5.
    if (cfg & 0x8000)
        m_BadBlkmarkOffset = static_cast<u8>(cfg & 0xFF);
    else if (bus8)
        m_BadBlkmarkOffset = 5;
    else if (m_DataWidth == 16 && m_bUse8BitBadBlockMarking)
        m_BadBlkmarkOffset = 2;
    else
        m_BadBlkmarkOffset = 0;
    // BlkAddSet reads these two to decide on a reset before a program command (flag 0) or a read
    // command (flag 2).
    m_bResetFlag0 = (m_parms_p->ResetFlags & 0x1) != 0;
    m_bResetFlag2 = (m_parms_p->ResetFlags & 0x4) != 0;
    m_bLegacyBus = AdapterNeedsLegacyBus(m_parms_p->AdapterNo);
    // The empty braces zero the entries, so the counts start at 0 and the list pointers at null.
    m_NewBadBlkCnt = new int[4]{};
    m_NewBadBlkList = new u32*[4]{};
    m_PageSize = m_MainSize + m_SpareSize;
    // m_PageSize counts bus words and m_PageBytes bytes. On a 16-bit bus 1024 + 32 words make 1056
    // words and 2112 bytes; on an 8-bit bus the two are equal.
    m_PageBytes = m_PageSize * (m_DataWidth > 8 ? m_DataWidth / 8u : 1u);
    for (int dut = 0; dut < 4; ++dut) {
        m_DutFailOp[dut] = DEV_OP_NONE;
        m_DutFailAddr[dut] = 0;
    }
}

StdNand::~StdNand() {
    port::dbgprintf("StdNand dtor\n");
    if (m_nand_api_p) m_nand_api_p->DeleteObj();
    if (m_bb_mgr_p) m_bb_mgr_p->DeleteObj();
    m_nand_api_p = nullptr;
    m_bb_mgr_p = nullptr;
    // These buffers go back through the host's MemFree and the ones below through delete[]; a
    // buffer moved from one group to the other would be released to the wrong heap.
    if (m_flash_api_p) {
        for (u8* buf : {m_PrimaryBadBlockInfo_p, m_SecondaryBadBlockInfo_p, m_pErasedPage, m_pPageFreeStatus,
                        m_pBlockLastFreeSpaceBgnPage, m_pPreProgFlags})
            if (buf) m_flash_api_p->MemFree(buf);
    }
    // Module-heap buffers that a job ended without power-down would leave behind.
    delete[] m_pPowerUpBBInfo;
    // A die table passed in by a caller is left alone.
    if (m_bOwnDieInfo) delete[] m_die_info_p;
    delete[] m_NewBadBlkCnt;
    delete[] m_NewBadBlkList;
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParams* p) {
    return Place(parms, pins, sects, p);
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* p, u64 dieStart,
                            u64 dieImgStart, u64 dieEnd, u64 dieImgEnd, u64 devUserMax, bool use8BitMarking) {
    return Place(parms, pins, sects, p, dieStart, dieImgStart, dieEnd, dieImgEnd, devUserMax, use8BitMarking);
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* p,
                            NAND_OTP_Info* otp, u64 dieStart, u64 dieImgStart, u64 dieEnd, u64 dieImgEnd,
                            u64 devUserMax, bool use8BitMarking) {
    return Place(parms, pins, sects, p, otp, dieStart, dieImgStart, dieEnd, dieImgEnd, devUserMax, use8BitMarking);
}

// Differs from the OTP overload just in the type of the fifth argument, so a bare nullptr there is
// ambiguous; pass a typed pointer.
StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* p,
                            NandDieInfo* dies, u64 dieStart, u64 dieImgStart, u64 dieEnd, u64 dieImgEnd,
                            u64 devUserMax, bool use8BitMarking) {
    return Place(parms, pins, sects, p, dies, dieStart, dieImgStart, dieEnd, dieImgEnd, devUserMax, use8BitMarking);
}

// Here the caller chooses the algorithm type, which the other overloads fix to ALGO_TYPE_FLASH64.
StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* p,
                            DEVSECTORGROUPS* groups, DEVPARMS_64* parms64, ALGO_TYPE_E type, u64 dieStart,
                            u64 dieImgStart, u64 dieEnd, u64 dieImgEnd, u64 devUserMax, bool use8BitMarking) {
    return Place(parms, pins, sects, p, groups, parms64, type, dieStart, dieImgStart, dieEnd, dieImgEnd, devUserMax,
                 use8BitMarking);
}
