// The interface classes through which the host firmware drives an algorithm.
#pragma once
#include "AlgTypes.h"
#include "ProgAPI.h"

// Defines the base classes the host calls an algorithm through: a general one holding the device
// records and register addresses, and a flash one adding sector data and the flash operations. The
// host API pointers start out null and are handed over by ProgApiPtrSet after construction. Flash
// operations that a derived class does not override raise an unsupported error through that API.
class TWAlgorithm {
public:
    TWAlgorithm(DEVPARMS* parms, DEVPINS* pins);
    TWAlgorithm(DEVPARMS* parms, DEVPINS* pins, ALGO_TYPE_E type, PROG_API_TYPE_E apiType);
    virtual ~TWAlgorithm() = default;

    virtual void ProgApiPtrSet(ProgAPI* api);
    virtual void Initialize();
    virtual DEVPARMS* GetDevParms() { return m_parms_p; }
    virtual DEVPINS* GetDevPins() { return m_pins_p; }
    virtual u32 AlgoTypeGet() { return m_algo_type; }
    virtual u32 APITypeGet() { return m_api_type; }
    virtual u32 PowerUp();
    virtual u32 PowerDown();

    // Destroys an algorithm handed out by the module (signal 4).
    static void AlgorithmDestruct(TWAlgorithm* alg);

    static constexpr u32 kInArenaBit = 0x80000000u;

protected:
    ProgAPI* m_prog_api_p = nullptr;
    // The device records are borrowed: the destructor frees none of them, so they must outlive the
    // algorithm.
    DEVPARMS* m_parms_p;
    DEVPINS* m_pins_p;
    // AlgoTypeGet returns this word unmasked, arena bit included; kInArenaBit lies outside the 16
    // type bits, so both can be stored together.
    u32 m_algo_type;  // ALGO_TYPE_E in bits 0-15; bit 31 = lives in the aligned-buffer arena
    u32 m_api_type;
    u32 m_base_addr = 0;
    u32 m_gang_base_addr = 0;
    u32 m_base_addr_copy1 = 0;
    u32 m_gang_base_addr_copy1 = 0;
    u32 m_base_addr_copy2 = 0;
    u32 m_gang_base_addr_copy2 = 0;
    u32 m_compare_reg_addr = 0;
    u32 m_compare_mask_addr = 0;
};

// Raises ERR_UNSUPPORTED through the host for a default operation.
void AlgUnsupported(ProgAPI* api, u16 line, const char* file);

// Overriding an operation is what makes it supported; each default only reports itself and returns
// a fixed value.
class FlashAlg : public TWAlgorithm {
public:
    static constexpr const char* kSource = "include\\FlashAlg";

    FlashAlg(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, ALGO_TYPE_E type, PROG_API_TYPE_E apiType)
        : TWAlgorithm(parms, pins, type, apiType), m_sects_p(sects) {}

    void ProgApiPtrSet(ProgAPI* api) override;

    // The second argument is what the caller gets back if the host's error call returns: 2 for
    // most whole-device operations, 0 for IDCheck, the block operations and the numbered
    // functions.
    u32 PowerUp() override { return fail(28, 2); }
    u32 PowerDown() override { return fail(34, 2); }
    virtual u32 IDCheck() { return fail(40, 0); }
    virtual u32 BlankCheck() { return fail(47, 2); }
    virtual u32 Erase() { return fail(54, 2); }
    virtual u32 Program() { return fail(61, 2); }
    virtual u32 Protect() { return fail(68, 2); }
    virtual u32 Verify() { return fail(75, 2); }
    virtual DEVSECTORS* GetDevSectors() { return m_sects_p; }
    virtual u32 GetNumSectors();
    virtual u32 Read() { return fail(82, 2); }
    virtual u32 Function1(void*, int) { return fail(115, 0); }
    virtual u32 Function2(void*, int) { return fail(124, 0); }
    virtual u32 Function3(void*, int) { return fail(133, 0); }
    virtual u32 Op1(void*, int) { return fail(142, 0); }
    virtual u32 Op2(void*, int) { return fail(151, 0); }
    virtual u32 Op3(void*, int) { return fail(160, 0); }
    virtual u32 EraseBlock(int) { return fail(90, 0); }
    virtual u32 ProgramBlock(int) { return fail(98, 0); }
    virtual u32 ProtectBlock(int) { return fail(106, 0); }

protected:
    // Prefers the flash API and falls back to the general pointer, so the error can still be
    // raised when only the base pointer has been set.
    u32 fail(u16 line, u32 result) {
        AlgUnsupported(m_flash_api_p ? m_flash_api_p : m_prog_api_p, line, kSource);
        return result;
    }
    FlashProgAPI* m_flash_api_p = nullptr;
    DEVSECTORS* m_sects_p;
};
