// The one-time-programmable area, driven by the OTP descriptor given at
// construction, and the protection operations, which do nothing here.
#include "byte_order.h"
#include "console.h"
#include "port.h"
#include "stdnand.h"
#include "stdnand_steps.h"

u32 StdNand::Protect() {
    port::dbgprintf("StdNand::Protect()\n");
    SwitchToDie(0, nullptr);
    return 0;
}

bool StdNand::OtpSectorSpan(u32 sector, ImagePageInfo* info, u32* offset, u32* length) {
    if (!m_sects_p || sector >= m_parms_p->NumSectors) return false;
    const DEVSECTORS& s = m_sects_p[sector];
    *length = s.end - s.start + 1;
    if (!info) return true;
    if (info->firstBlock >= m_parms_p->NumSectors) return false;
    const u32 base = m_sects_p[info->firstBlock].start;
    if (s.start < base) return false;
    *offset = (s.start - base) * m_DataWidth / 8;
    // Only what lies inside the window is taken from it or stored into it.
    const size_t windowBytes = info->pLast ? static_cast<size_t>(info->pLast - info->pBuf) + 1 : 0;
    const size_t bytes = static_cast<size_t>(*length) * WordBytes();
    if (*offset >= windowBytes) return false;
    if (*offset + bytes > windowBytes) *length = static_cast<u32>((windowBytes - *offset) / WordBytes());
    return true;
}

// Enters the OTP page of one sector on the current die; 0 done, 1 the die reset failed.
u32 StdNand::OtpSetup(const NAND_OTP_Sector& rec, u32 k, u8 cmd, u32* dieBlocks) {
    const NAND_OTP_Info& otp = *m_otp_info_p;
    CeSet(0);
    if (ResetDie()) return 1;
    if (m_OtpStep == kOtpRead && k == 0) m_flash_api_p->DelayUS(50000);
    CeSet(0);
    const u32 entries = otp.entryCmdCount < 14 ? otp.entryCmdCount : 14;
    for (u32 j = 0; j < entries; ++j) CmdCycle(otp.entryCmds[j]);
    CmdCycle(cmd);
    if (m_parms_p->BusFlags & (1u << 16)) CePulse();
    AddressCycles(dieBlocks, rec.page, rec.column, false);
    if (cmd == 0x00) {
        if (otp.flags & 1) CmdCycle(otp.readConfirm);
        CeSet(0);
        m_flash_api_p->DelayMS(5);
    }
    return 0;
}

// One OTP step over the descriptor's sectors. info is null for the blank check.
u32 StdNand::OtpPass(u32 step, ImagePageInfo* info) {
    static constexpr u32 kResetFail[4] = {12, 6, 12, 12};  // blank check, program, verify, read
    static constexpr const char* kTrace[4] = {nullptr, "StdNand::ProgramOTP() sector #%d\n",
                                              "StdNand_MT29FOTP::VerifyOTP() sector #%d\n",
                                              "StdNand::ReadOTP() sector #%d\n"};
    const NAND_OTP_Info& otp = *m_otp_info_p;
    m_OtpStep = step;
    const bool byteBus = m_DataWidth == 8;
    const u32 wb = WordBytes();
    for (u32 k = 0; k < otp.sectorCount; ++k) {
        const NAND_OTP_Sector& rec = otp.sectors[k];
        u32 offset = 0, length = 0;
        if (step == kOtpBlankCheck) {
            if (!m_bForceOTPBlankCheck && !m_flash_api_p->SectorSelectedGet(SECTOR_LIST_PROGRAM, rec.hostSector))
                continue;
        } else if (rec.hostSector < info->firstBlock || rec.hostSector - info->firstBlock >= info->numBlocks ||
                   !m_flash_api_p->SectorSelectedGet(SECTOR_LIST_PROGRAM, rec.hostSector)) {
            continue;
        }
        if (!OtpSectorSpan(rec.hostSector, info, &offset, &length)) continue;
        if (kTrace[step]) port::dbgprintf(kTrace[step], k);
        u8* window = info ? info->pBuf + offset : nullptr;
        u32 dieBlocks[4], dieIdx[4];
        BlockNumTranslate(rec.block, nullptr, dieBlocks, dieIdx);
        const u32 r = ForEachDie(*this, dieIdx, [&]() -> u32 {
            if (OtpSetup(rec, k, step == kOtpProgram ? 0x80 : 0x00, dieBlocks)) return kResetFail[step];
            const u32 address = DeviceAddrCompute(dieBlocks[0], rec.page) + rec.column;
            switch (step) {
                case kOtpBlankCheck:
                    CompareSet(0xFFFF, m_DefBBMarkCompMask);
                    for (u32 w = 0; w < length; ++w) {
                        const u16 m = GangRead();
                        if (m && !MisCompare(BLANK_CHECK, static_cast<u8>(m), address + w, 0xFFFF)) return 3;
                    }
                    return 0;
                case kOtpProgram:
                    CeSet(0);
                    if (byteBus) m_nand_api_p->DataWriteBuff8(window, length);
                    else m_nand_api_p->DataWriteBuff16(window, length);
                    if (otp.flags & 2) CmdCycle(otp.progConfirm);
                    CeSet(0);
                    m_flash_api_p->DelayMS(5);  // the program status is not read
                    return 0;
                case kOtpVerify:
                    port::Write16(m_compare_mask_addr, m_DefBBMarkCompMask);
                    for (u32 w = 0; w < length; ++w) {
                        port::Write16(m_nand_api_p->CompareRegAddr(),
                                      byteBus ? window[w] : load_be16(window + 2 * w));
                        const u16 m = GangRead();
                        if (m && !MisCompare(VERIFY, static_cast<u8>(m), address + w, CompareReadBack())) return 11;
                    }
                    return 0;
                default:
                    for (u32 w = 0; w < length; ++w) {
                        const u16 v = port::Read16(m_nand_api_p->SingleBaseAddr());
                        if (byteBus) window[w] = static_cast<u8>(v);
                        else store_be16(window + wb * w, v);
                    }
                    return 0;
            }
        });
        if (r) return r;
    }
    return 0;
}

u32 StdNand::BlankCheckOTP() {
    port::dbgprintf("StdNand::BlankCheckOTP()\n");
    const u32 r = OtpPass(kOtpBlankCheck, nullptr);
    port::dbgprintf("StdNand::BlankCheck()  BlankCheck OTP pages finished\n");
    return r;
}

u32 StdNand::ProgramOTP(ImagePageInfo& info) { return OtpPass(kOtpProgram, &info); }
u32 StdNand::VerifyOTP(ImagePageInfo& info) { return OtpPass(kOtpVerify, &info); }
u32 StdNand::ReadOTP(ImagePageInfo& info) { return OtpPass(kOtpRead, &info); }
