// The simulated host firmware's programmer interface. Records everything the
// module does to it so tests and the job runner can inspect it.
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "ProgAPI.h"
#include "sim/host/ImageBytes.h"
#include "sim/nand/NandDevice.h"

namespace sim {

class Board;

// ErrorThrow as a C++ exception.
struct HostError : std::runtime_error {
    HostError(u32 code, u16 line, std::string file, std::string message);
    u32 code;
    u16 line;
    std::string file;
    std::string message;
};

struct DutFailRecord {
    DEV_OP_E op;
    u8 mask;
    u32 address;
    u16 expected;
    bool operator==(const DutFailRecord&) const = default;
};

struct SelectionCall {
    bool set;  // false: SectorSelectedGet
    u32 list;
    u32 sector;
    u32 value;  // Set: the value given; Get: the answer
    u8 activeDuts = 0;  // sockets in use and not dropped at the call (DUT mask)
};

struct PinCall {
    enum Kind { Level, Mode, NandInit } kind;
    u32 args[5];  // as passed, in order
};

struct SupplyCall {
    int supply;  // 1, 2, 3
    u16 level;
    u32 commit;
};

class SimHost : public FlashProgAPI {
public:
    static constexpr size_t kMaxEventLine = 85;
    static constexpr u32 kMaxPin = 255;  // PinValidChk: pins 1..kMaxPin exist
    // Room for five whole blocks of the largest device (the most a scheme rewrites).
    static constexpr u32 kDefaultWorkSpace = 2u << 20;

    // board may be null for tests that need no hardware.
    explicit SimHost(Board* board = nullptr);
    ~SimHost() override;

    // ---- FlashProgAPI ----
    void Supply1Set(u16 level, u32 commit) override;
    void Supply2Set(u16 level, u32 commit) override;
    void Supply3Set(u16 level, u32 commit) override;
    void PinLevelSet(u32 pin, u32 level, u32 a, u32 b) override;
    u32 SysEvtPoll() override;
    void PinModeSet(u32 pin, u32 mode, u32 idleLevel) override;
    void DelayUS(u32 us) override;
    void DelayMS(u32 ms) override;
    u32 BaseAddrGet() override;
    u32 GangBaseAddrGet() override;
    u32 CompareRegAddrGet() override;
    u32 MaskRegAddrGet() override;
    const char* ParamStrGet(u32 which) override;
    bool HostOptionGet(u32 option) override;
    u32 SingleBaseAddrGet() override;
    void NandPinsInit(u32 width, u32 we, u32 oe, u32 ale, u32 cle) override;
    u32 DutFail(DEV_OP_E op, u8 dutMask, u32 address, u16 expected) override;
    u32 SectorSelectedGet(u32 list, u32 sector) override;
    void SectorSelectedSet(u32 list, u32 sector, u32 selected) override;
    void BusTimingSet(u32 timing) override;
    void* MemAlloc(u32 bytes) override;
    void MemFree(void* p) override;
    u32 SFValueGet(const char* name, u32* value) override;
    u32 SFStringGet(const char* name, char** text) override;
    void EvtLogWrite(const char* text) override;
    u32 PinValidChk(u32 pin) override;
    void ErrorThrow(u32 code, u16 line, const char* file, const char* msg) override;
    void SktStateSet(u32 state, u32 socket) override;
    const u32* CurOpInfoGet() override;
    u32 SktActiveGet(u32 socket) override;
    u32 WorkSpaceGet(void** space) override;
    u32 ImageBufGet(u32 offset, ImagePageInfo& info, u32 bytes) override;
    u32 RegAddrGet(HW_REG_E reg) override;
    void ScanDoneSet(u32 done) override;
    void DevPoweredSet(u32 powered) override;
    void SectorSelectionUpdate() override;
    u32 JobTypeGet() override;

    // ---- Job set-up ----
    void SetSetting(const std::string& name, u32 value);
    void SetStringSetting(const std::string& name, const std::string& value);
    void RemoveSetting(const std::string& name);
    void SetImage(ImageBytes image);  // also sets ParamStrGet(18)
    const ImageBytes& Image() const { return m_image; }
    // The device's image area in bytes, as the job's windows show it: the
    // file, then erased bytes up to here. ImageBufGet answers up to the larger
    // of this and the file (default 0: the file alone).
    void SetImageArea(u64 bytes) { m_image_area = bytes; }
    void SetByteSwap(bool on);              // HostOptionGet(8); passed to the board
    void SetJobType(u32 type) { m_job_type = type; }
    void SetCurrentOperation(u32 op) { m_cur_op[0] = op; }
    void SetWorkSpaceSize(u32 bytes);       // default kDefaultWorkSpace, zero-filled
    // Sockets in use (DUT mask, bit i = DUT index i = socket 4-i); also the board's socket control.
    void SetDutsInUse(u8 mask);
    u8 ActiveDutMask() const;  // in use and not dropped or disabled
    // Selection lists: list 0 erase, 1 program; sectors 0..count-1, all selected.
    void SetSectorCount(u32 count);
    void SelectAll(u32 list, bool selected);
    bool Selected(u32 list, u32 sector) const;

    // ---- Scripting ----
    // SysEvtPoll answers non-zero from the n-th poll on (1 = the first); 0 = never.
    void SetEventAfterPolls(u64 n) { m_event_after = n; }
    // Answers of the next DutFail calls (consumed in order). The failing sockets
    // are dropped either way; without a scripted answer the host answers 1, or 0
    // when no socket is left (sockets set disabled count as gone).
    void ScriptDutFailAnswers(std::deque<u32> answers) { m_dutfail_script = std::move(answers); }
    // MemAlloc returns null on its n-th call from now (1 = the next); 0 = never.
    void FailAllocAt(u64 n) { m_fail_alloc_at = n ? m_alloc_calls + n : 0; }

    // ---- Records ----
    // One entry per EvtLogWrite call, the text exactly as given (a trailing "\n" kept).
    const std::vector<std::string>& EventLog() const { return m_event_log; }
    // Lines (text between newlines) longer than kMaxEventLine; they are kept whole.
    size_t LongEventLines() const { return m_long_lines; }
    const std::vector<DutFailRecord>& DutFails() const { return m_dut_fails; }
    // Beside each DutFail call: where each socket's device (by DUT index) had
    // last worked when it came (the module's address is its own logical one).
    const std::vector<std::array<NandLastRows, 4>>& DutFailRows() const { return m_dut_fail_rows; }
    const std::vector<SelectionCall>& SelectionCalls() const { return m_selection_calls; }
    // Every name SFValueGet or SFStringGet was asked for, present or not.
    const std::set<std::string>& SettingsAsked() const { return m_settings_asked; }
    // How many times SFValueGet or SFStringGet was asked for name.
    u32 SettingReads(const std::string& name) const {
        auto it = m_value_reads.find(name);
        return it == m_value_reads.end() ? 0 : it->second;
    }
    u32 SelectionUpdates() const { return m_selection_updates; }
    std::vector<std::pair<u32, u32>> OutOfRangeSectors() const { return m_out_of_range; }
    const std::vector<SupplyCall>& SupplyCalls() const { return m_supply_calls; }
    const std::vector<std::pair<u32, u32>>& SocketStateCalls() const { return m_skt_state_calls; }
    u64 SysEvtPolls() const { return m_polls; }
    size_t LiveAllocations() const { return m_live.size(); }
    size_t LiveAllocationBytes() const;
    u64 AllocCalls() const { return m_alloc_calls; }
    u32 DoubleFrees() const { return m_double_frees; }  // MemFree of a pointer not live
    bool Powered() const { return m_powered; }
    bool ScanDone() const { return m_scan_done; }
    u32 BusTiming() const { return m_bus_timing; }
    Board* GetBoard() const { return m_board; }
    const std::vector<PinCall>& PinCalls() const { return m_pin_calls; }
    u32 BusTimingCalls() const { return m_bus_timing_calls; }
    u64 DelayedUS() const { return m_delay_us; }  // DelayUS + DelayMS, never slept
    // Devices are powered while DevPoweredSet(1) holds and supply 1 is on.
    bool DevicesPowered() const;

private:
    void SupplySet(int supply, u16 level, u32 commit);
    bool InRange(u32 list, u32 sector) const;
    void UpdateSockets();
    void UpdatePower();

    Board* m_board;
    std::map<std::string, u32> m_values;
    std::set<std::string> m_settings_asked;
    std::map<std::string, u32> m_value_reads;
    // Each string setting in its own NUL-padded buffer, so pointers handed out stay valid.
    std::map<std::string, std::vector<char>> m_strings;
    ImageBytes m_image;
    u64 m_image_area = 0;
    std::string m_image_size_text = "0";
    bool m_byte_swap = false;
    u32 m_job_type = JOB_TYPE_PROGRAM;
    u32 m_cur_op[8] = {HOST_OP_PROGRAM};
    u32 m_workspace_size = kDefaultWorkSpace;
    std::vector<u8> m_workspace;  // allocated on the first WorkSpaceGet
    u8 m_in_use = 0xF;
    u8 m_dropped = 0;   // dropped through DutFail
    u8 m_disabled = 0;  // SktStateSet(4)
    u32 m_sector_count = 0;
    std::vector<u8> m_selected[2];
    u64 m_event_after = 0;
    u64 m_polls = 0;
    std::deque<u32> m_dutfail_script;
    u64 m_fail_alloc_at = 0;
    u64 m_alloc_calls = 0;
    std::map<void*, size_t> m_live;
    u32 m_double_frees = 0;
    std::vector<std::string> m_event_log;
    size_t m_long_lines = 0;
    std::vector<DutFailRecord> m_dut_fails;
    std::vector<std::array<NandLastRows, 4>> m_dut_fail_rows;
    std::vector<SelectionCall> m_selection_calls;
    u32 m_selection_updates = 0;
    std::vector<std::pair<u32, u32>> m_out_of_range;
    std::vector<SupplyCall> m_supply_calls;
    std::vector<std::pair<u32, u32>> m_skt_state_calls;
    bool m_powered = false;
    bool m_scan_done = false;
    u32 m_bus_timing = 0;
    u32 m_bus_timing_calls = 0;
    u16 m_supply_level[3] = {};
    std::vector<PinCall> m_pin_calls;
    u64 m_delay_us = 0;
};

}  // namespace sim
