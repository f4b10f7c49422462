/*
 * Answers the module's programmer interface from the host's own containers, keeps records of many
 * of the calls, and passes hardware changes on to a board when there is one. Supply and power
 * calls meet in UpdatePower; drops, disables and in-use changes meet in UpdateSockets, so the
 * board gets the combined state rather than single changes. DUT masks run opposite to socket
 * numbers: bit 3 is socket 1, bit 0 is socket 4. SetSectorCount has to come before selection
 * queries, because the lists start with no sectors and every query is then out of range.
 */
#include "sim/host/SimHost.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "sim/board/AddressMap.h"
#include "sim/board/Board.h"

namespace sim {

namespace {

// Strings handed out by SFStringGet stay readable this far, whatever their length.
constexpr size_t kMinStringBuffer = 256;
constexpr u32 kSockets = 4;
constexpr u8 kAllDuts = 0xF;

std::string OrEmpty(const char* s) { return s ? std::string(s) : std::string(); }

// Tests without hardware run with no board; everything else is still recorded.
template <class F>
void WithBoard(Board* board, F f) {
    if (board) f(*board);
}

}  // namespace

HostError::HostError(u32 code_, u16 line_, std::string file_, std::string message_)
    : std::runtime_error("host error " + std::to_string(code_) + " at " + file_ + ":" +
                         std::to_string(line_) + (message_.empty() ? "" : ": " + message_)),
      code(code_),
      line(line_),
      file(std::move(file_)),
      message(std::move(message_)) {}

// The board's sockets in use are the job's until the job says otherwise.
SimHost::SimHost(Board* board) : m_board(board) {
    if (m_board) m_in_use = m_board->DutsInUse() & kAllDuts;
}

SimHost::~SimHost() {
    // Blocks the module never returned are released here, so no pointer from MemAlloc may be used
    // after the host is gone.
    for (auto& [p, bytes] : m_live) std::free(p);
}

// ---- Supplies, pins, power ----

void SimHost::Supply1Set(u16 level, u32 commit) { SupplySet(1, level, commit); }
void SimHost::Supply2Set(u16 level, u32 commit) { SupplySet(2, level, commit); }
void SimHost::Supply3Set(u16 level, u32 commit) { SupplySet(3, level, commit); }

// The supply number must be 1 to 3, as it indexes m_supply_level unchecked. The level is stored
// before UpdatePower runs because DevicesPowered reads it; commit is only recorded.
void SimHost::SupplySet(int supply, u16 level, u32 commit) {
    m_supply_calls.push_back({supply, level, commit});
    m_supply_level[supply - 1] = level;
    WithBoard(m_board, [&](Board& b) { b.SetSupply(supply, level); });
    UpdatePower();
}

void SimHost::PinLevelSet(u32 pin, u32 level, u32 a, u32 b) {
    m_pin_calls.push_back({PinCall::Level, {pin, level, a, b, 0}});
}

void SimHost::PinModeSet(u32 pin, u32 mode, u32 idleLevel) {
    m_pin_calls.push_back({PinCall::Mode, {pin, mode, idleLevel, 0, 0}});
}

void SimHost::NandPinsInit(u32 width, u32 we, u32 oe, u32 ale, u32 cle) {
    m_pin_calls.push_back({PinCall::NandInit, {width, we, oe, ale, cle}});
    // The controller's CLE and ALE latch bits are those of the pins the host routes them to.
    const auto onControlReg = [](u32 pin) { return pin >= 160 && pin < 192; };
    // Pins 160 to 191 map to bits 0 to 31, so CLE on pin 164 and ALE on 165 give masks 0x10 and
    // 0x20. If either pin lies outside that range, neither latch bit is changed.
    if (m_board && onControlReg(ale) && onControlReg(cle)) m_board->SetLatchBits(1u << (cle - 160), 1u << (ale - 160));
}

u32 SimHost::PinValidChk(u32 pin) { return pin >= 1 && pin <= kMaxPin ? 1 : 0; }

void SimHost::BusTimingSet(u32 timing) {
    m_bus_timing = timing;
    ++m_bus_timing_calls;
}

void SimHost::DevPoweredSet(u32 powered) {
    m_powered = powered != 0;
    UpdatePower();
}

void SimHost::ScanDoneSet(u32 done) { m_scan_done = done != 0; }

bool SimHost::DevicesPowered() const { return m_powered && m_supply_level[0] != 0; }

// ---- Time and events ----

u32 SimHost::SysEvtPoll() {
    ++m_polls;
    // The poll is counted before the comparison, so a threshold of 3 answers 0, 0, 1 and stays at
    // 1 from then on.
    return m_event_after != 0 && m_polls >= m_event_after ? 1 : 0;
}

void SimHost::DelayUS(u32 us) { m_delay_us += us; }
// Widened before multiplying: 5,000,000 ms is 5,000,000,000 us, which does not fit in 32 bits.
void SimHost::DelayMS(u32 ms) { m_delay_us += u64(ms) * 1000; }

// ---- Addresses ----

u32 SimHost::BaseAddrGet() { return addr::kBaseAddr; }
u32 SimHost::GangBaseAddrGet() { return addr::kGangData; }
u32 SimHost::CompareRegAddrGet() { return addr::kCompareReg; }
u32 SimHost::MaskRegAddrGet() { return addr::kCompareMask; }
u32 SimHost::SingleBaseAddrGet() { return addr::kSingleData; }
u32 SimHost::RegAddrGet(HW_REG_E reg) { return addr::RegAddr(reg); }

// ---- Job parameters ----

const char* SimHost::ParamStrGet(u32 which) {
    // The pointer refers to the host's own string and holds only until the next SetImage.
    return which == PARAM_USER_DATA_SIZE ? m_image_size_text.c_str() : "";
}

bool SimHost::HostOptionGet(u32 option) { return option == HOST_OPT_BYTE_SWAP && m_byte_swap; }

const u32* SimHost::CurOpInfoGet() { return m_cur_op; }

u32 SimHost::JobTypeGet() { return m_job_type; }

void SimHost::SetImage(ImageBytes image) {
    m_image = std::move(image);
    m_image_size_text = std::to_string(m_image.size());
}

void SimHost::SetByteSwap(bool on) {
    m_byte_swap = on;
    WithBoard(m_board, [&](Board& b) { b.SetByteSwap(on); });
}

// Copies file bytes, then pads with 0xFF up to the image area. With a 1000-byte file, an area of
// 4096 and a request for 512 at offset 900, 100 bytes come from the file and 412 are padding. The
// same request at offset 3900 returns 196, so callers must use the returned count.
u32 SimHost::ImageBufGet(u32 offset, ImagePageInfo& info, u32 bytes) {
    const u64 area = std::max<u64>(m_image.size(), m_image_area);
    if (offset >= area || !info.pBuf) return 0;
    const u32 n = u32(std::min<u64>(bytes, area - offset));
    // The offset test comes first because the unsigned subtraction would wrap for an offset past
    // the file's end.
    const u32 fromFile = offset < m_image.size() ? u32(std::min<size_t>(n, m_image.size() - offset)) : 0;
    if (fromFile) std::memcpy(info.pBuf, m_image.data() + offset, fromFile);
    std::memset(info.pBuf + fromFile, 0xFF, n - fromFile);
    return n;
}

// ---- Settings ----

void SimHost::SetSetting(const std::string& name, u32 value) { m_values[name] = value; }
void SimHost::SetStringSetting(const std::string& name, const std::string& value) {
    std::vector<char>& buf = m_strings[name];
    // Room for at least one NUL after the text: a 300-character value gets 301 bytes. Setting a
    // name again refills its buffer and may move it if the text has grown.
    buf.assign(std::max(kMinStringBuffer, value.size() + 1), '\0');
    std::memcpy(buf.data(), value.data(), value.size());
}
void SimHost::RemoveSetting(const std::string& name) {
    m_values.erase(name);
    m_strings.erase(name);
}

// The name is noted before the lookup, so missing settings are recorded too. When the name is
// missing, *value is left untouched, and a null value pointer makes this a plain presence test.
u32 SimHost::SFValueGet(const char* name, u32* value) {
    if (!name) return 0;
    m_settings_asked.insert(name);
    ++m_value_reads[name];
    auto it = m_values.find(name);
    if (it == m_values.end()) return 0;
    if (value) *value = it->second;
    return 1;
}

u32 SimHost::SFStringGet(const char* name, char** text) {
    if (!name) return 0;
    m_settings_asked.insert(name);
    ++m_value_reads[name];
    auto it = m_strings.find(name);
    if (it == m_strings.end()) return 0;
    if (text) *text = it->second.data();
    return 1;
}

// ---- Event log and errors ----

void SimHost::EvtLogWrite(const char* text) {
    std::string line = OrEmpty(text);
    // Only measures the lines; the text is stored unsplit. For "ab\ncd\n" the pieces are 0-2 and
    // 3-5, then start reaches 6 and the loop ends, so a trailing newline adds no empty line.
    for (size_t start = 0; start < line.size();) {
        size_t end = std::min(line.find('\n', start), line.size());
        if (end - start > kMaxEventLine) ++m_long_lines;
        start = end + 1;
    }
    m_event_log.push_back(std::move(line));
}

// Never returns to the module: the exception unwinds through its frames, and its MemAlloc blocks
// stay live until freed or the host is destroyed.
void SimHost::ErrorThrow(u32 code, u16 line, const char* file, const char* msg) {
    throw HostError(code, line, OrEmpty(file), OrEmpty(msg));
}

// ---- Sockets ----

u32 SimHost::DutFail(DEV_OP_E op, u8 dutMask, u32 address, u16 expected) {
    m_dut_fails.push_back({op, dutMask, address, expected});
    std::array<NandLastRows, 4>& rows = m_dut_fail_rows.emplace_back();
    WithBoard(m_board, [&](Board& b) {
        for (int dut = 0; dut < 4; ++dut) rows[size_t(dut)] = b.Device(dut).LastRows();
    });
    // A drop is permanent for this host, as SktStateSet clears only m_disabled. It precedes the
    // answer because ActiveDutMask must already reflect it: with 0xF in use and 0x1 failing, 0xE
    // remains and the answer is 1.
    m_dropped |= dutMask & kAllDuts;
    UpdateSockets();
    if (!m_dutfail_script.empty()) {
        const u32 answer = m_dutfail_script.front();
        m_dutfail_script.pop_front();
        return answer;
    }
    return ActiveDutMask() != 0 ? 1 : 0;
}

void SimHost::SktStateSet(u32 state, u32 socket) {
    m_skt_state_calls.emplace_back(state, socket);
    if (socket < 1 || socket > kSockets) return;
    // Socket 1 gives 0x8 and socket 4 gives 0x1.
    const u8 bit = u8(1u << (kSockets - socket));
    if (state == SKT_STATE_DISABLED)
        m_disabled |= bit;
    else if (state == SKT_STATE_ACTIVE)
        m_disabled &= u8(~bit);
    UpdateSockets();
}

u32 SimHost::SktActiveGet(u32 socket) {
    if (socket < 1 || socket > kSockets) return 0;
    return (ActiveDutMask() >> (kSockets - socket)) & 1;
}

void SimHost::SetDutsInUse(u8 mask) {
    m_in_use = mask & kAllDuts;
    WithBoard(m_board, [&](Board& b) { b.SetDutsInUse(m_in_use); });
    UpdateSockets();
}

u8 SimHost::ActiveDutMask() const { return m_in_use & u8(~(m_dropped | m_disabled)); }

// ---- Selection lists ----

void SimHost::SetSectorCount(u32 count) {
    m_sector_count = count;
    // Both lists are rebuilt fully selected, discarding earlier choices.
    for (auto& list : m_selected) list.assign(count, 1);
}

void SimHost::SelectAll(u32 list, bool selected) {
    if (list < 2) std::fill(m_selected[list].begin(), m_selected[list].end(), u8(selected));
}

bool SimHost::InRange(u32 list, u32 sector) const { return list < 2 && sector < m_sector_count; }

bool SimHost::Selected(u32 list, u32 sector) const {
    return InRange(list, sector) && m_selected[list][sector] != 0;
}

u32 SimHost::SectorSelectedGet(u32 list, u32 sector) {
    if (!InRange(list, sector)) m_out_of_range.emplace_back(list, sector);
    const u32 answer = Selected(list, sector) ? 1 : 0;
    m_selection_calls.push_back({false, list, sector, answer, ActiveDutMask()});
    return answer;
}

void SimHost::SectorSelectedSet(u32 list, u32 sector, u32 selected) {
    // The log keeps the value as passed while the list stores 0 or 1: setting 5 logs 5, and a
    // later get answers 1.
    m_selection_calls.push_back({true, list, sector, selected, ActiveDutMask()});
    if (!InRange(list, sector)) {
        m_out_of_range.emplace_back(list, sector);
        return;
    }
    m_selected[list][sector] = selected != 0;
}

void SimHost::SectorSelectionUpdate() { ++m_selection_updates; }

// ---- Memory ----

void* SimHost::MemAlloc(u32 bytes) {
    ++m_alloc_calls;
    // Compared with the running call count, then disarmed, so just one allocation fails. After 10
    // calls, FailAllocAt(2) fails the 12th.
    if (m_fail_alloc_at != 0 && m_alloc_calls == m_fail_alloc_at) {
        m_fail_alloc_at = 0;
        return nullptr;
    }
    // A request for zero bytes still gets a distinct non-null pointer, though it is recorded as
    // size 0.
    void* p = std::calloc(std::max<u32>(bytes, 1), 1);
    if (!p) return nullptr;
    m_live[p] = bytes;
    return p;
}

void SimHost::MemFree(void* p) {
    if (!p) return;
    auto it = m_live.find(p);
    if (it == m_live.end()) {
        // Freed twice or never ours: count it, keep the heap intact.
        ++m_double_frees;
        return;
    }
    m_live.erase(it);
    std::free(p);
}

size_t SimHost::LiveAllocationBytes() const {
    size_t total = 0;
    for (auto& [p, bytes] : m_live) total += bytes;
    return total;
}

u32 SimHost::WorkSpaceGet(void** space) {
    // Filled only when the size differs, so the module's data survives repeated calls.
    // SetWorkSpaceSize empties the buffer, which makes the next call zero it again.
    if (m_workspace.size() != m_workspace_size) m_workspace.assign(m_workspace_size, 0);
    if (space) *space = m_workspace_size ? m_workspace.data() : nullptr;
    return m_workspace_size;
}

void SimHost::SetWorkSpaceSize(u32 bytes) {
    m_workspace_size = bytes;
    m_workspace.clear();
}

// ---- Board link ----

void SimHost::UpdateSockets() {
    // Sockets not in use are left out here, since SetDutsInUse gives the board that mask
    // separately.
    const u8 gone = u8(m_dropped | m_disabled);
    WithBoard(m_board, [&](Board& b) { b.SetHostDisabled(gone); });
}

void SimHost::UpdatePower() {
    // Recomputed from both conditions each time, so supply 1 and DevPoweredSet may come in either
    // order.
    const bool on = DevicesPowered();
    WithBoard(m_board, [&](Board& b) { b.SetPowered(on); });
}

}  // namespace sim
