// The engine's only path to the NAND bus: the programmer's FPGA NAND bus
// controller, standard and accelerated (page engine).
#pragma once
#include "AlgTypes.h"
#include "ProgAPI.h"

struct NAND_API_PARMS {
    u32 PageSize;      // main + spare, data units
    u32 NumAddrBytes;  // 3, 4 or 5
    u32 DataWidth;     // 8 or 16
    u32 WaitStates;
    bool TwoByteReadCmd;
    u32 uSdelayBusyPoll;
};

class NANDHardwareAPI {
public:
    static NANDHardwareAPI* CreateObj();
    void DeleteObj();
    virtual ~NANDHardwareAPI();

    u32 Initialize(FlashProgAPI* api, bool legacy);
    bool SpeedUpInstalled() const { return m_accelerated != 0; }
    bool IsDUTSpecificCESupported() const { return m_accelerated && m_fpga_revision > 4; }

    void InitPins(PIN_NAME_E ce, PIN_NAME_E we, PIN_NAME_E oe, PIN_NAME_E ale, PIN_NAME_E cle);
    void PinSet(PIN_NAME_E pin, PIN_LEVEL_E level);
    void SetCLE(bool on);
    void SetALE(bool on);
    void CommandWrite(u8 cmd);  // CLE on, data port write, CLE off
    void AddressWrite(u8 addr); // ALE on, data port write, ALE off
    void AddrWriteSet(const u16 value[4]);
    void SetDataPins(u16 value, bool write);
    void DataWriteBuff8(const u8* buf, u32 n);
    void DataWriteBuff16(const u8* buf, u32 n);  // n big-endian 16-bit words
    u16 DataCompareBuff8(const u8* buf, u32 n);
    u16 DataCompareBuff16(const u8* buf, u32 n);
    u16 DataCompareBuff8(const u8* buf, u32 n, int allowed, u32 out[4]);
    u16 DataCompareBuff16(const u8* buf, u32 n, int allowed, u32 out[4]);
    void RestoreHWDefaults();
    void ExceptionThrow(u32 code, u16 line, const char* file, const char* msg);
    static u32 GetAdxRegValue(PIN_NAME_E pin);

    // Page engine (accelerated FPGA).
    void SetFPGADefaults();
    void SM_InitNandParameters(const NAND_API_PARMS* p);
    void SM_Clear();
    void SM_SetSwitchMask();
    void SM_ResetSwitchMask();
    void SM_SetInterleavedVerify(bool on);
    void SM_SetNandAddr(const u32 addr[5], bool second);
    // True when a page of this many bytes fits the second data buffer (before
    // revision 4 it is the upper 4096 bytes of buffer 1, ending at the address block).
    bool SM_SecondBufferHolds(u32 bytes) const;
    void CopyData2BRAM(const u8* src, bool second, u32 bytes);
    void SM_DataWriteBuff8(u32 count, bool second);
    u32 SM_DataCompareBuff8(u32 count, bool second, bool mode);
    u8 SM_ProgData_GetResult();
    u8 SM_VerData_GetResult();
    void ExtPinEnable(bool on);

    // Register addresses the engine reads directly.
    u32 SingleBaseAddr() const { return m_single_base; }
    u32 DataPortAddr() const { return m_data_port; }
    u32 CompareRegAddr() const { return m_compare_reg; }
    u32 DutDataRegAddr(int dut) const { return m_dut_data[dut]; }
    u16 FpgaVersion() const { return m_fpga_version; }
    u8 FpgaRevision() const { return m_fpga_revision; }

private:
    static constexpr const char* kSourceName = "NANDAPI";

    NANDHardwareAPI();
    void RegisterTest();
    void BufferTest();
    bool IsAcceleratedVersion() const { return m_fpga_version == 0xF110 || m_fpga_version == 0xF111; }
    static void SetBits32(u32 addr, u32 set, u32 clear);
    static void SetBits16(u32 addr, u16 set, u16 clear);
    template <typename UnitAt>
    u16 CountedCompare(u32 n, int allowed, u32 out[4], u16 unit_bits, UnitAt unit_at);
    u8 PageResult(bool compare);
    void SmTransfer(u32 count, bool second, u32 command);

    // Register addresses, in the order of the controller's record.
    u32 m_single_base = 0;
    u32 m_data_port = 0;
    u32 m_compare_reg = 0;
    u32 m_nand_ctrl = 0;
    u32 m_skt_addr[4] = {};
    u32 m_dut_data[4] = {};
    u32 m_addr_enable = 0;
    u32 m_bus_mode = 0;
    u32 m_timing = 0;
    u32 m_io_ctrl = 0;
    u32 m_legacy_ctrl = 0;
    u32 m_skt_mode = 0;
    u32 m_SM_EXT_PINS_REG = 0;
    u32 m_SM_DATA_BUF1 = 0;
    u32 m_SM_ADDR_BLOCK = 0;
    u32 m_SM_DATA_BUF2 = 0;
    u32 m_SM_CTRL_REG = 0;
    u32 m_SM_COUNT_REG = 0;
    u32 m_SM_START_ADDR_REG = 0;
    u32 m_SM_SWITCH_MASK_REG[3] = {};
    u32 m_SM_PIN_IO_CFG_REG = 0;
    u32 m_SM_COMP_Q_REG = 0;
    u32 m_SM_BITERR_REG = 0;
    u32 m_SM_BUSYWAIT_REG = 0;

    u32 m_data_mask = 0;
    u32 m_pin_mask = 0;
    u32 m_strobe_bits = 0;
    u32 m_ale_bit = 0;
    u32 m_cle_bit = 0;
    u32 m_second_buf_offset = 0;

    FlashProgAPI* m_api_p = nullptr;
    u8 m_legacy = 0;
    u8 m_accelerated = 0;
    u16 m_fpga_version = 12;
    u8 m_fpga_revision = 0;
    u32 m_pin_ce = 0, m_pin_we = 0, m_pin_oe = 0, m_pin_ale = 0, m_pin_cle = 0;
};
