// StdNand: the NAND engine, the algorithm object that the host drives.
// Its operations are split by subject over the stdnand_*.cpp units.
#pragma once
#include "AlgTypes.h"
#include "FlashAlg64.h"
#include "NANDAPI.h"

class BadBlockMgr;
struct StdNandPage;
class DutsRestore;
struct BlockProbe;

struct NAND_OTP_Sector {
    u32 hostSector;
    u32 block;
    u32 page;
    u32 column;
};

struct NAND_OTP_Info {
    u32 sectorCount;
    u8 entryCmdCount;
    u8 entryCmds[14];
    u8 flags;  // bit 0 read confirm, bit 1 program confirm
    u8 readConfirm;
    u8 progConfirm;
    const NAND_OTP_Sector* sectors;
};

class StdNand : public FlashAlg64 {
public:
    static constexpr const char* kSource = "stdnand";

    // The five creation forms: each places the engine in the aligned-buffer arena.
    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParams* p);
    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* p, u64 dieStart,
                              u64 dieImgStart, u64 dieEnd, u64 dieImgEnd, u64 devUserMax, bool use8BitMarking);
    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* p,
                              NAND_OTP_Info* otp, u64 dieStart, u64 dieImgStart, u64 dieEnd, u64 dieImgEnd,
                              u64 devUserMax, bool use8BitMarking);
    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* p,
                              NandDieInfo* dies, u64 dieStart, u64 dieImgStart, u64 dieEnd, u64 dieImgEnd,
                              u64 devUserMax, bool use8BitMarking);
    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* p,
                              DEVSECTORGROUPS* groups, DEVPARMS_64* parms64, ALGO_TYPE_E type, u64 dieStart,
                              u64 dieImgStart, u64 dieEnd, u64 dieImgEnd, u64 devUserMax, bool use8BitMarking);
    static void* operator new(std::size_t, void* where) { return where; }
    static void operator delete(void*) {}

    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParams* p);
    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* p, u64 dieStart, u64 dieImgStart,
            u64 dieEnd, u64 dieImgEnd, u64 devUserMax, bool use8BitMarking);
    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* p, NAND_OTP_Info* otp,
            u64 dieStart, u64 dieImgStart, u64 dieEnd, u64 dieImgEnd, u64 devUserMax, bool use8BitMarking);
    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* p, NandDieInfo* dies,
            u64 dieStart, u64 dieImgStart, u64 dieEnd, u64 dieImgEnd, u64 devUserMax, bool use8BitMarking);
    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* p, DEVSECTORGROUPS* groups,
            DEVPARMS_64* parms64, ALGO_TYPE_E type, u64 dieStart, u64 dieImgStart, u64 dieEnd, u64 dieImgEnd,
            u64 devUserMax, bool use8BitMarking);
    ~StdNand() override;

    // Host operations.
    void Initialize() override;
    u32 AlgoTypeGet() override { return m_algo_type & 0xFFFF; }
    u32 PowerUp() override;
    u32 PowerDown() override;
    u32 IDCheck() override;
    u32 BlankCheck() override;
    u32 Erase() override;
    u32 Protect() override;
    u32 Program(ImagePageInfo& info) override;
    u32 Verify(ImagePageInfo& info) override;
    u32 VerifySecProt() override;
    u32 Read(ImagePageInfo& info) override;
    u32 ReadSecProt() override;
    using FlashAlg64::Program;
    using FlashAlg64::Read;
    using FlashAlg64::Verify;
    using FlashAlg64::EraseBlock;

    // Virtual steps, in the engine's table order.
    virtual void SetUpPrePowerUp();
    virtual void SetUpPostPowerUp();
    virtual u32 Program_Std(ImagePageInfo& info);
    virtual u32 Verify_Std(ImagePageInfo& info);
    virtual u32 BlankCheck_Std();
    virtual u32 Program_SM(ImagePageInfo& info);
    virtual u32 Verify_SM(ImagePageInfo& info);
    virtual u32 BlankCheck_SM();
    virtual u32 ProgStatusCheck();
    virtual u32 GetProgResult(u32 block, u32* dieBlocks, u32 page);
    virtual u32 EraseBlock(u32 block, u32* dieBlocks, u32* shown);
    virtual u32 ProgramBlock_Std(ImagePageInfo& info, u32 block, u32* dieBlocks);
    virtual u32 ProgramBlock_SM(ImagePageInfo& info, u32 block, u32* dieBlocks);
    virtual u32 VerifyBlock_Std(ImagePageInfo& info, u32 block, u32* dieBlocks);
    virtual u32 VerifyBlock_SM(ImagePageInfo& info, u32 block, u32* dieBlocks);
    virtual u32 PreProgVeriBlocks();
    virtual void PreProgVeriBlocksFlagRestore();
    virtual u32 BlankCheckOTP();
    virtual u32 ProgramOTP(ImagePageInfo& info);
    virtual u32 VerifyOTP(ImagePageInfo& info);
    virtual u32 ReadOTP(ImagePageInfo& info);
    virtual u32 BlockNumTranslate(u32 log, u32* phys, u32* dieBlocks, u32* dieIdx);
    virtual u32 MisCompare(DEV_OP_E op, u8 dutMask, u32 address, u16 expected);
    virtual bool CheckDieExist(u32 die, u32* dieIdx);
    virtual bool SwitchToDie(u32 die, u32* dieIdx);
    virtual u32 GetBBMarkPages(int block);
    virtual u32 GetRealBBMarkPage(int block, int n);

    // Bus primitives, dies and sockets.
    u32 BusyWait(int polls, DEV_OP_E op, int address, bool report);
    u32 BlkAddSet(u8 cmd, bool confirm, u32 block, u32* dieBlocks, u32 page, u32 polls, bool rowOnly);
    u32 ResetDie();
    u32 ResetDevice();
    bool SetDutsState(u32 dutMask);
    void DisableAllDutsExcept(int dut, bool* disabled);
    static u32 GetSocketEnumFromWord(u16 socket) { return socket <= 4 ? socket : 0; }
    static u32 DeviceAddrCompute(u32 block, u32 page) { return (block << 12) | page; }
    void GenerateDevAddr(u32* dieBlocks, u32 page, u32* cycles);
    void InitAPIParams(NAND_API_PARMS* parms);
    u32 PageProgramDut(int dut, u32 block, u32* dieBlocks, int page, u8* data, u32 words);
    void PageProgramGang(const u8* data, u32 words);
    u32 IDCheckLoop(int count);
    u8 QueryExpOnChipECCState(int block);
    void SetChipECC(u8 v) { m_ChipECC = v; }

    // Program, verify, blank check and erase helpers.
    u32 CheckDutlife(DATA_MODE_E mode, u8* const* data);
    // The sockets a logical block is blank-checked and erased on: those the
    // scheme gives a device block, and those it gives none (all ones) but
    // data for a page of it, placed at the block's own number.
    u32 SocketsWithBlock(u32 block, BlockProbe& probe);
    u32 CheckBlockFreePages(ImagePageInfo& info, u32 block);
    void CheckImageBadBlkmark(u32 words, u8* const* data, DATA_MODE_E mode, u32 block, u32 page, const u16* table);
    u32 PageVerifyGang(u32 block, u32 page, const u8* data, u32 words);
    u32 PageVerifySet(u32 block, u32 page, u8* const* data, u32 words);
    u32 ProcessVerifyBitFail(u32 block, u32 page, u16 result);
    u32 EraseFullDevice();
    u32 EraseUsingBBM();

    // Bad block discovery and marking.
    u32 BadBlockMemUpdate(u8* info);
    u16 SpecialBBmarkCompare(u16* table);
    u32 IsBlockBad(u32 dut, u32 block);
    void AddNewBadBlocksToTable(u8* info);
    void WriteNewBadBlocks();
    void FillBadBlock();
    void MarkBadBlock();

    // Accessors for the host side and tests.
    BadBlockMgr* Scheme() const { return m_bb_mgr_p; }
    NANDHardwareAPI* Bus() const { return m_nand_api_p; }
    const u8* PrimaryBadBlockInfo() const { return m_PrimaryBadBlockInfo_p; }
    const u8* SecondaryBadBlockInfo() const { return m_SecondaryBadBlockInfo_p; }

protected:
    void CtorInit();
    void CopyRecords(DEVPARMS* parms, StdNandParamsPins* p, u64 dieStart, u64 dieImgStart, u64 dieEnd,
                     u64 dieImgEnd, u64 devUserMax, bool use8BitMarking);
    void CheckAdapter();
    void Throw(u32 code, u16 line, const char* msg);
    u32 DieCount() const { return ((m_parms_p->AlgFlags >> 8) & 0xF) + 1; }

    // Cycles and compares shared by program, verify, read, blank check and erase.
    bool StdPath() const;  // the engine drives every cycle (no page engine, or forced)
    void CmdCycle(u8 cmd);
    void CeSet(u32 level);
    void CompareSet(u16 expected, u16 mask);
    u16 CompareReadBack();
    u16 GangRead();
    u16 StatusPoll(u32 polls);  // gang reads until no socket differs; the last mask
    u32 PageReadSetup(u32 block, u32* dieBlocks, u32 page, bool secondConfirm);  // 0 done, 1 failed
    void PerSocketDataCycle(u8* const* data, u32 w);
    u16 PerSocketCompareRead(u8* const* data, u32 w);
    const u16* ImageMarkTable(u32 words);
    void ImageMarkCheck(u32 block, u32 page, const StdNandPage& pg);
    bool PageSelected(u32 block, u32 page);
    template <class Step>
    u32 ForEachSelectedBlock(u32 list, u32 first, u32 end, u32 offset, Step step);
    template <class Step>
    u32 ForEachBlockDie(u32 block, Step step);
    template <class Window, class PageCheck>
    u32 BlankCheckBlocks(Window* disturb, u32 offset, PageCheck check);
    // Fetches one page's data for program (free pages skipped, image marks checked)
    // or verify and takes out the sockets without data; false = skip the page.
    bool PageBegin(ImagePageInfo& info, u32 block, u32 page, bool program, StdNandPage& pg, DutsRestore& restore);
    // Which of these sockets the scheme gives the page data.
    u32 ProgrammedOn(u32 sockets, u32 block, u32 page, const ImagePageInfo& info);
    void PageDataSend(const StdNandPage& pg);
    u32 ProgramPageStd(ImagePageInfo& info, u32 block, u32* dieBlocks, u32 page, const StdNandPage& pg);
    void ProgStatusCompareSet();
    u16 PageStatusRead();  // the engine's own status read of the page just programmed: failing DUT mask
    u32 ProgFailReport(u32 block, u32 page, u32 mask);  // 0, or 6 when no socket is left
    // A per-socket page sent by the engine on the page-engine path: its status,
    // and with "Verify After Programming" its read-back compare.
    u32 PerSocketPageFinish_SM(u32 block, u32* dieBlocks, u32 page, const StdNandPage& pg, u32 skip);
    u32 BitErrorCounts();
    u32 OtpSetup(const NAND_OTP_Sector& rec, u32 k, u8 cmd, u32* dieBlocks);
    bool OtpSectorSpan(u32 sector, ImagePageInfo* info, u32* offset, u32* length);
    enum : u32 { kOtpBlankCheck, kOtpProgram, kOtpVerify, kOtpRead };
    u32 OtpPass(u32 step, ImagePageInfo* info);
    u32 m_OtpStep = kOtpBlankCheck;
    u32 WordBytes() const { return m_DataWidth == 8 ? 1 : 2; }
    u32 m_SktRegAddr[4] = {};  // per-socket value registers, fetched on first use
    u32 m_SktEnableAddr = 0;

    // Initialization, power, dies and sockets, bad block scan and marking.
    enum ScanOutcome : u32 { kScanDone, kScanStopped, kScanDefault, kScanReadError };
    bool Setting(const char* name, u32* value);
    void PageEngineSetUp();
    void LongLogLine(const char* text);
    void ReadMarkSettings();
    void CreateScheme();
    void ReadJobSettings();
    void ReadVerifySettings();
    void ReadSkipSettings();
    void ReadDetectionSetting();
    void SetUpDieInfo();
    void UnexpectedSetting(const char* name);
    u8* AllocOrStop(u32 bytes, u16 line, const char* what);
    void CePulse();
    void AddressCycles(const u32* dieBlocks, u32 page, u32 column, bool rowOnly);
    void ReenableDutsExcept(int dut, const bool* disabled);
    void IdCommands(bool strobe, u16 strobeValue);
    u16 IdCompare(u16 expected);
    u16 IdRead(bool strobe, u16 strobeValue);
    void LogSocketFailure(const char* prefix, u16 mask);
    u32 SafetyIdCheck(u32 block, u32* hitCounter, bool cePulse = false);
    u16 MarkPageRead(u32 block, const u32* dieBlocks, u32 page, bool byteSwap, u32* failed);
    void ReportMarkValues(u32 block, u32 page, u16 hits);
    void Fill00MarkPages(u32 block, u8 hits);
    ScanOutcome ScanDefault(u8* info, bool byteSwap);
    ScanOutcome ScanBySchemeStyle(u8* info);
    void ScanTable();
    void ScanPageCheck();
    bool SchemePageRead(u32 block, u32* dieBlocks, u32 page, const char* largeFailed, const char* smallFailed);
    void PowerDownReRead();
    void TakeNewBadBlocks();
    void ReleaseNewBadBlocks();
    template <class BlockWriter>
    void ForEachInitialBadBlock(BlockWriter&& writeBlock);

    BadBlockMgr* m_bb_mgr_p = nullptr;
    NANDHardwareAPI* m_nand_api_p = nullptr;
    u32 m_AleStyle = 0;
    u32 m_DevBlocks = 0;
    u32 m_ImgBlocks = 0;
    u32 m_BlkBadMax = 0;
    u64 m_DieStart = 0, m_DieImgStart = 0, m_DevUserMax = 0, m_DieEnd = 0, m_DieImgEnd = 0;
    u32 m_SectorOffset = 0;
    NAND_OTP_Info* m_otp_info_p = nullptr;
    u32 m_PagesPerBlock = 0, m_MainSize = 0, m_SpareSize = 0;
    u32 m_PageSize = 0;
    u32 m_PageBytes = 0;
    u32 m_read_timeout = 0;
    u32 m_cmd_timeout = 0;
    u8 m_WaitStates = 0;
    u32 m_ErrBitsAllowed = 0;
    u32 m_pinCE = 0, m_pinWE = 0, m_pinOE = 0, m_pinALE = 0, m_pinCLE = 0;
    u32 m_pinSE = 0;
    const char* m_SchemeKey = nullptr;
    u16 m_DefBBMarkCompMask = 0;
    u16 m_ReadyBitMask = 0x40;
    u8 m_DataWidth = 16;
    u8 m_BadBlkmarkOffset = 0;
    u16 m_BBMarkCompMask = 0;
    u8 m_VerifyStep = 1;
    bool m_bUse8BitBadBlockMarking = false;
    bool m_bLegacyBus = false;
    bool m_bCheckImageBBMark = true;
    bool m_bInitialized = false;
    bool m_bVerifyAfterProg = false;
    bool m_bResetFlag0 = false, m_bResetFlag2 = false;
    bool m_bForceOTPBlankCheck = false;
    bool m_bSMCompareDone = false;  // page-engine blank check and verify
    bool m_bReadDone = false;
    bool m_bImageProgrammed = false;
    u8* m_PrimaryBadBlockInfo_p = nullptr;
    u8* m_SecondaryBadBlockInfo_p = nullptr;
    u32 m_DutDataReg[4] = {};
    int m_MarkBadResult = 2;
    int* m_NewBadBlkCnt = nullptr;    // 4 counts
    u32** m_NewBadBlkList = nullptr;  // 4 lists
    u8* m_pErasedPage = nullptr;
    int m_MarkBadPages = 0;
    u8* m_pPowerUpBBInfo = nullptr;
    u32 m_DisabledDuts = 0;
    NandDieInfo* m_die_info_p = nullptr;
    bool m_bOwnDieInfo = false;
    u8 m_FirstOpFlags = 0;
    u32 m_BBHandlingType = 1;
    bool m_bFill00InitialBB = false;
    u8* m_pPageFreeStatus = nullptr;
    u8* m_pBlockLastFreeSpaceBgnPage = nullptr;  // u16 per image block, big-endian
    bool m_bSkipFreePages = false, m_bSkipLastFreeSpace = false;
    u32 m_uSdelayBusyPoll = 0;
    u32 m_BBMarkStyle = BBMARK_DEFAULT;
    u32 m_BBDetection = 0;
    u8* m_pPreProgFlags = nullptr;
    u8 m_ChipECC = 0xF0;
    bool m_bIDCheckOff = false;
    u32 m_DutFailOp[4] = {DEV_OP_NONE, DEV_OP_NONE, DEV_OP_NONE, DEV_OP_NONE};
    u32 m_DutFailAddr[4] = {};
    // Highest image block whose free pages have been analysed (per engine object).
    s32 m_FreePagesAnalysedTo = -1;
    u32 m_BBMarkPagesCount = 0;  // computed once from AlgFlags bits 4-6
};

// The engine's default special mark table (33 entries).
extern u16 default_BBmark_16bitsmallpage[33];

// Builds the engine of this device (used by the module entry).
TWAlgorithm* AlgoCreate();
