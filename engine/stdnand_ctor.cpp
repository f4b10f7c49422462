#include "stdnand.h"

u16 default_BBmark_16bitsmallpage[33] = {};

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParams* p)
    : FlashAlg64(parms, pins, sects, ALGO_TYPE_FLASH64, PROG_API_TYPE_FLASH) {}
StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* p, u64, u64, u64, u64, u64,
                 bool)
    : FlashAlg64(parms, pins, sects, ALGO_TYPE_FLASH64, PROG_API_TYPE_FLASH) {}
StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* p, NAND_OTP_Info*, u64, u64,
                 u64, u64, u64, bool)
    : FlashAlg64(parms, pins, sects, ALGO_TYPE_FLASH64, PROG_API_TYPE_FLASH) {}
StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* p, NandDieInfo*, u64, u64,
                 u64, u64, u64, bool)
    : FlashAlg64(parms, pins, sects, ALGO_TYPE_FLASH64, PROG_API_TYPE_FLASH) {}
StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* p, DEVSECTORGROUPS* groups,
                 DEVPARMS_64* parms64, ALGO_TYPE_E type, u64, u64, u64, u64, u64, bool)
    : FlashAlg64(parms, pins, sects, type, PROG_API_TYPE_FLASH, groups, parms64) {}
StdNand::~StdNand() {}

StdNand* StdNand::CreateObj(DEVPARMS*, DEVPINS*, DEVSECTORS*, StdNandParams*) { return nullptr; }
StdNand* StdNand::CreateObj(DEVPARMS*, DEVPINS*, DEVSECTORS*, StdNandParamsPins*, u64, u64, u64, u64, u64, bool) {
    return nullptr;
}
StdNand* StdNand::CreateObj(DEVPARMS*, DEVPINS*, DEVSECTORS*, StdNandParamsPins*, NAND_OTP_Info*, u64, u64, u64, u64,
                            u64, bool) {
    return nullptr;
}
StdNand* StdNand::CreateObj(DEVPARMS*, DEVPINS*, DEVSECTORS*, StdNandParamsPins*, NandDieInfo*, u64, u64, u64, u64,
                            u64, bool) {
    return nullptr;
}
StdNand* StdNand::CreateObj(DEVPARMS*, DEVPINS*, DEVSECTORS*, StdNandParamsPins*, DEVSECTORGROUPS*, DEVPARMS_64*,
                            ALGO_TYPE_E, u64, u64, u64, u64, u64, bool) {
    return nullptr;
}
void StdNand::CtorInit() {}
void StdNand::CopyRecords(DEVPARMS*, StdNandParamsPins*, u64, u64, u64, u64, u64, bool) {}
void StdNand::CheckAdapter() {}
void StdNand::Throw(u32, u16, const char*) {}
