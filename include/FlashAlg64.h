// Image-window operations and the 64-bit algorithm family.
#pragma once
#include "FlashAlg.h"

// Gives a 64-bit algorithm a complete set of operations that report themselves as unsupported, so
// a concrete algorithm overrides just those it implements. FlashAlg64 joins the image-window
// interface, the FlashAlg base and the holder of the sector-group and 64-bit parameter pointers.
// An operation left alone goes through fail64, which reports it to the host interface and returns
// a fixed result.
class AlgImagePaging {
public:
    virtual ~AlgImagePaging() = default;
    virtual u32 Program(ImagePageInfo& info) = 0;
    virtual u32 Verify(ImagePageInfo& info) = 0;
    virtual u32 VerifySecProt() = 0;
    virtual u32 Read(ImagePageInfo& info) = 0;
    // A non-null out is cleared whatever the query, so a caller gets no object pointer here even
    // when the answer is true.
    virtual bool IsSupported(ALG_SUPPORT_QUERY_E q, void** out) {
        if (out) *out = nullptr;
        return q == ALG_SUPPORT_PAGING;
    }
};

class Alg64 {
public:
    // Stores both pointers without taking ownership; the destructor frees neither, and both may be
    // null.
    Alg64(DEVSECTORGROUPS* groups = nullptr, DEVPARMS_64* parms64 = nullptr)
        : m_groups_p(groups), m_parms64_p(parms64) {}
    virtual DEVSECTORGROUPS* GetDevSectorGroups() { return m_groups_p; }
    virtual DEVPARMS_64* GetDevParms64() { return m_parms64_p; }
    virtual ~Alg64() = default;

protected:
    DEVSECTORGROUPS* m_groups_p;
    DEVPARMS_64* m_parms64_p;
};

class FlashAlg64 : public AlgImagePaging, public FlashAlg, public Alg64 {
public:
    static constexpr const char* kSource = "include\\FlashAlg64";

    FlashAlg64(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, ALGO_TYPE_E type, PROG_API_TYPE_E apiType,
               DEVSECTORGROUPS* groups = nullptr, DEVPARMS_64* parms64 = nullptr)
        : FlashAlg(parms, pins, sects, type, apiType), Alg64(groups, parms64) {}

    // The parameterless Program, Verify and Read stay FlashAlg's defaults.
    using FlashAlg::Program;
    using FlashAlg::Read;
    using FlashAlg::Verify;

    // The first argument is a literal passed on as the reported line, so it does not follow edits
    // to this file: PowerUp reports 27 and returns 2.
    u32 PowerUp() override { return fail64(27, 2); }
    u32 PowerDown() override { return fail64(33, 2); }
    // Returns 0, as the block, Function and Op defaults do, where the neighbouring operations
    // return 2.
    u32 IDCheck() override { return fail64(39, 0); }
    u32 BlankCheck() override { return fail64(46, 2); }
    u32 Erase() override { return fail64(53, 2); }
    u32 Program(ImagePageInfo&) override { return fail64(60, 2); }
    u32 Protect() override { return fail64(67, 2); }
    u32 Verify(ImagePageInfo&) override { return fail64(74, 2); }
    u32 Read(ImagePageInfo&) override { return fail64(81, 2); }
    u32 VerifySecProt() override { return fail64(90, 2); }
    virtual u32 ReadSecProt() { return fail64(96, 2); }
    u32 EraseBlock(int) override { return fail64(108, 0); }
    u32 ProgramBlock(int) override { return fail64(116, 0); }
    u32 ProtectBlock(int) override { return fail64(124, 0); }
    u32 Function1(void*, int) override { return fail64(133, 0); }
    u32 Function2(void*, int) override { return fail64(142, 0); }
    u32 Function3(void*, int) override { return fail64(151, 0); }
    u32 Op1(void*, int) override { return fail64(160, 0); }
    u32 Op2(void*, int) override { return fail64(169, 0); }
    u32 Op3(void*, int) override { return fail64(178, 0); }

protected:
    // Prefers the flash interface and falls back to the general one. The result reaches the caller
    // only if AlgUnsupported returns.
    u32 fail64(u16 line, u32 result) {
        AlgUnsupported(m_flash_api_p ? m_flash_api_p : m_prog_api_p, line, kSource);
        return result;
    }
};
