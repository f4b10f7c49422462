// Initialization of the engine from the host's settings.
#include <cstdio>
#include <cstring>
#include <iterator>

#include "BadBlockMgr.h"
#include "console.h"
#include "EventLog.h"
#include "stdnand.h"

namespace {

// "Verify Level" values and the verify step each gives.
struct VerifyLevel {
    u32 level;
    u8 step;
};
// The step is 100 divided by the level, so level 25 gives step 4. ReadVerifySettings rejects a
// level that is not listed.
constexpr VerifyLevel kVerifyLevels[] = {{10, 10}, {25, 4}, {50, 2}, {100, 1}};

// Default mark table entries for an 8/16-bit compare mask: {mask, AND code, OR code}.
struct MaskCodes {
    u16 mask;
    u16 andCode, orCode;
};
constexpr MaskCodes kMaskCodes[] = {{0x0000, 1, 2}, {0xFF00, 3, 4}, {0x00FF, 5, 6}};

bool IsAndCode(u16 c) { return c == 1 || c == 3 || c == 5; }
bool IsOrCode(u16 c) { return c == 2 || c == 4 || c == 6; }

}  // namespace

void StdNand::InitAPIParams(NAND_API_PARMS* parms) {
    std::memset(parms, 0, sizeof *parms);
    parms->PageSize = m_MainSize + m_SpareSize;
    switch (m_AleStyle) {
        case 0: parms->NumAddrBytes = 3; break;
        case 1: case 2: case 4: parms->NumAddrBytes = 4; break;
        case 3: case 5: case 6: case 7: parms->NumAddrBytes = 5; break;
        default: Throw(ERR_CONFIG, __LINE__, "m_AleStyle invalid"); return;
    }
    parms->DataWidth = m_DataWidth;
    parms->WaitStates = m_WaitStates;
    parms->TwoByteReadCmd = (m_parms_p->BusFlags & 0x11) != 0;
    // Initialize must work out this delay before PageEngineSetUp calls here, or the page engine
    // would be given a stale value.
    parms->uSdelayBusyPoll = m_uSdelayBusyPoll;
}

void StdNand::PageEngineSetUp() {
    if (!m_nand_api_p->SpeedUpInstalled()) return;
    NAND_API_PARMS parms;
    InitAPIParams(&parms);
    m_nand_api_p->SetFPGADefaults();
    m_nand_api_p->SM_InitNandParameters(&parms);
}

// Event-log texts longer than the host's line go through the scheme's splitter.
void StdNand::LongLogLine(const char* text) { m_bb_mgr_p->MgrLogMsg(text, static_cast<int>(std::strlen(text))); }

// Several callers drop the result and use *value as it stands, so they preset it to the default
// and count on a name the host lacks leaving it alone.
bool StdNand::Setting(const char* name, u32* value) { return m_flash_api_p->SFValueGet(name, value) != 0; }

// Must run before CreateScheme, which passes m_BlkBadMax on to the scheme and may replace the mark
// offset set here. A limit or position out of range is ignored without an error and the earlier
// value stays.
void StdNand::ReadMarkSettings() {
    const bool smallPage16 = m_DataWidth == 16 && m_MainSize < 1024;
    u32 v = m_BlkBadMax;
    if (Setting("BB: max allowed", &v) && v < m_DevBlocks) m_BlkBadMax = v;
    v = m_BadBlkmarkOffset;
    if (Setting("BB: mark position", &v) && v < m_SpareSize) {
        m_BadBlkmarkOffset = static_cast<u8>(v);
        if (smallPage16) {
            // Clears the old position before the new one is written, so the table does not keep
            // two OR entries. Offset 5 leaves entry 5 as the only nonzero one below 32.
            for (int i = 0; i < 32; ++i) default_BBmark_16bitsmallpage[i] = 0;
            default_BBmark_16bitsmallpage[32] = 15;
            // A spare area wider than the table must not write past it.
            if (m_BadBlkmarkOffset < std::size(default_BBmark_16bitsmallpage))
                default_BBmark_16bitsmallpage[m_BadBlkmarkOffset] = 2;
        }
    }
    v = m_DefBBMarkCompMask;
    // A mask of 0xFFFF is refused because ORing it into a word would make any word read as erased.
    // An 8-bit bus and 8-bit marking test a single byte, so the word mask has no use there.
    if (Setting("BB: mark mask", &v) && v != 0xFFFF && m_DataWidth > 8 && !m_bUse8BitBadBlockMarking) {
        m_BBMarkCompMask = static_cast<u16>(v);
        for (const MaskCodes& mc : kMaskCodes) {
            if (!smallPage16 || mc.mask != m_BBMarkCompMask) continue;
            for (u16& e : default_BBmark_16bitsmallpage) {
                // Swaps the code for the one that belongs to the mask but keeps its AND or OR
                // kind: mask 0xFF00 turns code 2 into 4. This has to follow the position step
                // above, which writes code 2. A mask that is not in kMaskCodes leaves the table as
                // it is.
                if (IsAndCode(e)) e = mc.andCode;
                else if (IsOrCode(e)) e = mc.orCode;
            }
        }
    }
    port::dbgprintf("m_BlkBadMax = #%d, m_BadBlkmarkOffset = #%d, m_BBMarkCompMask = 0x%X\n", (int)m_BlkBadMax,
                    (int)m_BadBlkmarkOffset, (unsigned)m_BBMarkCompMask);
}

void StdNand::CreateScheme() {
    // A scheme that already exists is kept, but it is still initialized and told of new image data
    // below.
    if (!m_bb_mgr_p) {
        BB_SCHEME_PARAMS p{};
        p.dev_blocks = m_DevBlocks;
        p.img_blocks = m_ImgBlocks;
        p.pages_per_blk = m_PagesPerBlock;
        p.blk_bad_max = m_BlkBadMax;
        p.page_size = m_MainSize;
        p.spare_sz = m_SpareSize;
        p.api_p = m_flash_api_p;
        p.dev_width = m_parms_p->DataWidth;
        p.die_start = static_cast<u32>(m_DieStart);
        p.die_img_start = static_cast<u32>(m_DieImgStart);
        p.die_end = static_cast<u32>(m_DieEnd);
        p.die_img_end = static_cast<u32>(m_DieImgEnd);
        p.dev_user_max = static_cast<u32>(m_DevUserMax);
        m_bb_mgr_p = BadBlockMgr::Construct(&p, m_SchemeKey);
    }
    if (m_bb_mgr_p) {
        // A nonzero offset from the scheme overrides the one read from the settings; zero keeps
        // it.
        if (const u32 offset = m_bb_mgr_p->GetBadBlockMarkOffset()) m_BadBlkmarkOffset = static_cast<u8>(offset);
        m_bb_mgr_p->Initialize();
        m_bb_mgr_p->NewImageDataNotify();
        m_bInitialized = true;
    }
    if (!m_bInitialized) Throw(ERR_RUNTIME, __LINE__, "Initialization failed");
}

void StdNand::ReadJobSettings() {
    u32 v = 1;
    // Only an explicit 0 turns the check off; a missing setting leaves the flag as it was.
    if (Setting("Check BB Marker In DataFile", &v) && v == 0) m_bCheckImageBBMark = false;
    v = 0;
    Setting("Error bits allowed in one page", &v);
    m_ErrBitsAllowed = v;
    EventLog(m_flash_api_p, "Error bits allowed in one page=%d", (int)v);
    if (v > 16) {
        static const char* const kTooMany = "Error bits allowed in one page exceeds maximum of 16";
        port::dbgprintf("%s", kTooMany);
        Throw(ERR_RUNTIME, __LINE__, kTooMany);
    }
    v = 0;
    if (Setting("Force OTP Blank Check", &v) && v) {
        m_bForceOTPBlankCheck = true;
        port::dbgprintf("Force OTP Blank Check Enabled \n");
    }
    // Preset to 1 so that, without a setting, EraseFullDevice takes sockets with a bad block out
    // of the erase; 0 lets it erase those blocks too.
    v = 1;
    Setting("Bad block handling type", &v);
    m_BBHandlingType = v;
    if (v == 0) port::dbgprintf("Erase Bad Blocks will be allowed in EraseFullDevice as None BBM selected.\n");
    v = 0;
    if (Setting("Fill00 to Initial BB", &v) && v) {
        if (m_flash_api_p->JobTypeGet() != JOB_TYPE_PROGRAM)
            Throw(ERR_RUNTIME, __LINE__, "\"Fill00 to Initial BB\" can only be used in Program Job");
        m_bFill00InitialBB = true;
        port::dbgprintf("For intial bad blocks, Fill main area of the pages which exist BB mark to 0x00\n");
    }
}

void StdNand::UnexpectedSetting(const char* name) {
    char text[96];
    std::snprintf(text, sizeof text, "Unexpected setting for %s", name);
    Throw(ERR_RUNTIME, __LINE__, text);
}

void StdNand::ReadVerifySettings() {
    static const char* const kAfter = "Verify After Programming";
    static const char* const kLevel = "Verify Level";
    u32 v = 0;
    if (Setting(kAfter, &v)) {
        EventLog(m_flash_api_p, "%s=%d", kAfter, (int)v);
        if (v > 1) UnexpectedSetting(kAfter);
        m_bVerifyAfterProg = v == 1;
    }
    if (Setting(kLevel, &v)) {
        EventLog(m_flash_api_p, "%s=%d", kLevel, (int)v);
        const VerifyLevel* found = nullptr;
        for (const VerifyLevel& l : kVerifyLevels)
            if (l.level == v) found = &l;
        if (!found) UnexpectedSetting(kLevel);
        else m_VerifyStep = found->step;
    }
}

void StdNand::ReadSkipSettings() {
    u32 v = 0;
    if (Setting("Skip Free Pages", &v) && v) {
        m_bSkipFreePages = true;
        port::dbgprintf("Within a block, Free Pages which is filled with all 0xFF will skip programming\n");
    }
    v = 0;
    if (Setting("Skip Last Free Space", &v) && v) {
        m_bSkipLastFreeSpace = true;
        port::dbgprintf(
            "Within a block, The last Free spaces which all pages are filled with all 0xFF will skip programming\n");
    }
    if (!m_bSkipFreePages && !m_bSkipLastFreeSpace) return;
    if (!m_pPageFreeStatus) {
        // One bit per page: 1024 blocks of 64 pages take 8192 bytes.
        const u32 bytes = m_ImgBlocks * m_PagesPerBlock / 8;
        m_pPageFreeStatus = static_cast<u8*>(m_flash_api_p->MemAlloc(bytes));
        if (!m_pPageFreeStatus) Throw(ERR_RUNTIME, __LINE__, "No enough space for m_pPageFreeStatus");
        // Zero means not known to be free, so a page that is never analysed is not marked as free.
        std::memset(m_pPageFreeStatus, 0, bytes);
    }
    if (!m_pBlockLastFreeSpaceBgnPage) {
        // Two bytes per block hold a big-endian page number; the 0xFFFF preset means no free tail
        // was found.
        const u32 bytes = m_ImgBlocks * 2;
        m_pBlockLastFreeSpaceBgnPage = static_cast<u8*>(m_flash_api_p->MemAlloc(bytes));
        if (!m_pBlockLastFreeSpaceBgnPage) Throw(ERR_RUNTIME, __LINE__, "No enough space for m_pBlockLastFreeSpaceBgnPage");
        std::memset(m_pBlockLastFreeSpaceBgnPage, 0xFF, bytes);
    }
}

void StdNand::ReadDetectionSetting() {
    u32 v = 0;
    Setting("bad block detection", &v);
    m_BBDetection = v;
    if (!v) return;
    m_BBMarkStyle = m_bb_mgr_p->BB_QueryStyle();
    LongLogLine("WARNNING! Use BBM specified BB mark style, this should normally only be for RE-PROGRAMMING!\n");
    EventLog(m_flash_api_p, "Please NOT put on programmed chips and blank chips together!\n");
    static const char* const kStyleText[] = {"BBM Use BBMARK_DEFAULT BB mark style\n",
                                             "BBM Use BBMARK_PAGECHECK BB mark style\n",
                                             "BBM Use BBMARK_TABLE BB mark style\n"};
    // The style is used as an index into the three texts, so one above BBMARK_TABLE has to be
    // stopped first.
    if (m_BBMarkStyle > BBMARK_TABLE) Throw(ERR_RUNTIME, __LINE__, "Error: Unknown BB MARK STYLE");
    else EventLog(m_flash_api_p, "%s", kStyleText[m_BBMarkStyle]);
}

void StdNand::SetUpDieInfo() {
    if (!m_die_info_p) {
        // The entry built below can describe a single die only; with more dies the block ranges
        // must have been supplied beforehand.
        if (DieCount() > 1) Throw(ERR_RUNTIME, __LINE__, "Error: No die info while die numbers > 1");
        // The single die covers the whole device, and m_bOwnDieInfo records that the array was
        // allocated here. LastBlock is inclusive, so 1024 blocks end at 1023.
        m_die_info_p = new NandDieInfo[2]{};
        m_bOwnDieInfo = true;
        m_die_info_p[0].IdWord = m_parms_p->IdCode2;
        m_die_info_p[0].CEPin = m_pinCE;
        m_die_info_p[0].FirstBlock = 0;
        m_die_info_p[0].LastBlock = m_DevBlocks - 1;
    }
    port::dbgprintf("bad block detection is #%d\n", (int)m_BBDetection);
    port::dbgprintf("StdNand::Initialize DieNumber = #%d\n", (int)DieCount());
    if (m_parms_p->AlgFlags & (1u << 12)) port::dbgprintf("SUBTRACT_STARTBLK for die block translate = true\n");
    if (m_parms_p->AlgFlags & (1u << 2)) port::dbgprintf("Force ZOKA to use std mode\n");
}

// The line argument is the caller's __LINE__, so the error points to the request and not to this
// helper. The memory is not filled here; callers that need known content set it themselves.
u8* StdNand::AllocOrStop(u32 bytes, u16 line, const char* what) {
    u8* p = static_cast<u8*>(m_flash_api_p->MemAlloc(bytes));
    if (!p) {
        char text[96];
        std::snprintf(text, sizeof text, "No enough memory %s", what);
        Throw(ERR_RUNTIME, line, text);
    }
    return p;
}

// The order matters: the mark settings feed the scheme, the busy delay feeds the page engine, and
// the detection setting queries the finished scheme. The buffers requested here are allocated only
// while their pointer is null, so a repeated call reuses them; the pre-program flags are the
// exception and are replaced.
void StdNand::Initialize() {
    port::dbgprintf("*******StdNand was built at %s*******************\n", __DATE__ " " __TIME__);
    // One byte per device block, with bit i for socket i.
    if (!m_PrimaryBadBlockInfo_p) m_PrimaryBadBlockInfo_p = AllocOrStop(m_DevBlocks, __LINE__, "m_PrimaryBadBlockInfo_p");
    if (!m_SecondaryBadBlockInfo_p)
        m_SecondaryBadBlockInfo_p = AllocOrStop(m_DevBlocks, __LINE__, "m_SecondaryBadBlockInfo_p");
    TWAlgorithm::Initialize();
    if (!m_nand_api_p) m_nand_api_p = NANDHardwareAPI::CreateObj();
    if (m_nand_api_p->Initialize(m_flash_api_p, m_bLegacyBus)) Throw(ERR_CONFIG, __LINE__, "NandAPI initialize failed");
    ReadMarkSettings();
    const u32 n = (m_parms_p->ResetFlags >> 8) & 0xF;
    // Bits 8 to 11 of ResetFlags give n, and the delay is 50 * (2^n - 1): n = 1 gives 50 and n = 3
    // gives 350.
    m_uSdelayBusyPoll = n ? (1u << n) * 50 - 50 : 0;
    port::dbgprintf("m_uSdelayBusyPoll = #%d(uS)\n", (int)m_uSdelayBusyPoll);
    PageEngineSetUp();
    m_nand_api_p->InitPins(m_pinCE, m_pinWE, m_pinOE, m_pinALE, m_pinCLE);
    BadBlockMgr::GetAllBBSchemes();
    CreateScheme();
    m_flash_api_p->ParamStrGet(19);
    ReadJobSettings();
    // Relies on the four data registers having consecutive values in HW_REG_E, starting at
    // HW_REG_DUT1_DATA.
    for (int i = 0; i < 4; ++i) m_DutDataReg[i] = m_flash_api_p->RegAddrGet(static_cast<HW_REG_E>(HW_REG_DUT1_DATA + i));
    m_ReadyBitMask = 0x40;
    if (m_parms_p->BusFlags & (1u << 23)) {
        // Bit 23 of BusFlags enables the override and bits 20 to 22 hold the bit number:
        // 0x00D00000 holds 5 there, so the mask becomes 0x20 instead of 0x40.
        m_ReadyBitMask = static_cast<u16>(1u << ((m_parms_p->BusFlags >> 20) & 0x7));
        port::dbgprintf("Ready Bit status is 0x%X\n", (unsigned)m_ReadyBitMask);
    }
    ReadVerifySettings();
    if (!m_pErasedPage) m_pErasedPage = AllocOrStop(m_PageBytes, __LINE__, "m_pErasedPage");
    // Filled on each call, also when the buffer is reused, because TakeNewBadBlocks hands this
    // page to the scheme and WriteNewBadBlocks programs it.
    std::memset(m_pErasedPage, 0xFF, m_PageBytes);
    ReadSkipSettings();
    ReadDetectionSetting();
    SetUpDieInfo();
    if (m_PageBytes % 4) port::dbgprintf("Warnning, pagesize = #%dB not 4bytes aligned!\n", (int)m_PageBytes);
    if (m_bb_mgr_p->BBMDisturbBlankCheck())
        port::dbgprintf("BBMDisturbBlankCheck return true, Please note it might not work properly while multi-die "
                        "supportted!\n");
    if (const u32 pre = m_bb_mgr_p->GetNumBlocksPreProg(); pre > 0) {
        if (m_pPreProgFlags) m_flash_api_p->MemFree(m_pPreProgFlags);
        // Cleared before the new request so that a failed allocation does not leave a pointer to
        // freed memory.
        m_pPreProgFlags = nullptr;
        m_pPreProgFlags = AllocOrStop(pre + 5, __LINE__, "m_pPreProgFlags");
        std::memset(m_pPreProgFlags, 0, pre + 5);
        port::dbgprintf("#%d blocks needs to be pre-programmed!\n", (int)pre);
    }
    EventLog(m_flash_api_p, "While an addressed error report, The address is formatted as:\n");
    // Block 3, page 5 is therefore reported as 0x3005.
    EventLog(m_flash_api_p, "BITS[31~12] == block index, BITS[11 ~ 0] == page index with in the block\n");
    u32 off = 0;
    if (Setting("forcely close safety ID check", &off) && off) {
        m_bIDCheckOff = true;
        LongLogLine("safety ID check(what is designed to make sure the chip is properly working while detect BB) had "
                    "been forcely closed, NOT recommend!\n");
    }
}
