// The gang bus's compares served from the devices' read registers a run at a
// time answer exactly what the compare gives word by word: every mismatch
// mask, every DUT data register after every word, and every device counter,
// with errors at single words (first, last and in between), compare mask and
// compare value changes inside a run, sockets dropped mid-page, a status poll
// and resume in the middle of a page, and reads past the page's end.
#include "board_rig.h"

namespace {

using namespace board_test;

constexpr std::uint32_t kBlock = 4, kPage = 2;

// The bus's compare contract word by word, over reference devices that get
// the same cycles one DataOut at a time.
struct WordByWord {
    std::array<std::unique_ptr<sim::NandDevice>, 4> dev;
    std::uint8_t enabled = 0xF;
    std::uint16_t compare = 0, mask = 0;
    // True while a compare register write has already clocked a word that no gang read has taken.
    // It keeps a write followed by a read at one word, not two, and a second write in a row from
    // clocking again.
    bool pending = false;
    std::array<std::uint16_t, 4> dut{};
    std::uint32_t clocked = 0;  // words clocked out since the read began

    // A dropped device gets no cycle, so its dut entry keeps the last word. clocked counts bus
    // cycles and also moves for status reads and past the page's end.
    void Clock() {
        for (int k = 0; k < 4; ++k)
            if (enabled >> k & 1) dut[k] = dev[k]->DataOut();
        ++clocked;
    }
    // Bit k is set when DUT k differs in a bit the mask leaves open; mask bits set to 1 are
    // ignored. With compare 0xFFFF and mask 0, DUT 2 holding 0xFEFF gives an XOR of 0x0100 and a
    // result of 0x4. With mask 0x0100 the result would be 0.
    std::uint16_t Mismatch() const {
        std::uint16_t m = 0;
        for (int k = 0; k < 4; ++k)
            if ((enabled >> k & 1) && ((dut[k] ^ compare) & ~mask)) m |= static_cast<std::uint16_t>(1u << k);
        return m;
    }
    void CompareWrite(std::uint16_t v) {
        compare = v;
        if (!pending) {
            Clock();
            pending = true;
        }
    }
    std::uint16_t GangRead() {
        if (!pending) Clock();
        pending = false;
        return Mismatch();
    }
    void Command(std::uint8_t c) {
        // A word clocked ahead is given up, so the next gang read clocks afresh and sees what the
        // device drives after the command.
        pending = false;
        for (int k = 0; k < 4; ++k)
            if (enabled >> k & 1) dev[k]->Command(c);
    }
};

enum class Op {
    Mask,        // compare mask register := arg
    CompareReg,  // compare register := arg
    GangReads,   // arg gang reads against the compare register (a blank check)
    Verify,      // arg words: compare register := the page's word, then a gang read
    Command,     // command cycle arg
    Drop,        // the host drops DUT arg
};
struct Step {
    Op op;
    std::uint32_t arg;
};
struct WordEdit {
    int dut;
    std::uint32_t word;
    std::uint16_t value;
};
// The bits in mask read as the same bits of value, whatever the page holds: mask 0x8000 with value
// 0 makes an erased word read 0x7FFF.
struct Stuck {
    int dut;
    std::uint32_t word;
    std::uint16_t mask, value;
};
struct RunCase {
    const char* name;
    std::uint32_t busWidth;
    bool erased;                  // else every socket holds the pattern page
    std::vector<WordEdit> edits;  // words that differ from it, per socket
    std::array<std::uint32_t, 4> bitErrors;  // bits flipped from word 0 on, per socket
    std::vector<Stuck> stuck;
    std::vector<Step> steps;
};

sim::NandGeometry Geometry(std::uint32_t busWidth) {
    sim::NandGeometry g;
    g.busWidth = busWidth;
    return g;
}

// Neighbouring words differ by 7, also after the cut to a byte, so data taken one word early or
// late cannot match. Word 1 is 0x0910 on the 16-bit bus and 0x10 on the byte bus.
std::uint16_t PatternWord(std::uint32_t w, std::uint16_t unit) { return static_cast<std::uint16_t>((0x909 + w * 7) & unit); }

class CompareRuns : public ::testing::TestWithParam<RunCase> {
protected:
    void SetUp() override {
        const RunCase& c = GetParam();
        geo = Geometry(c.busWidth);
        unit = c.busWidth > 8 ? 0xFFFF : 0x00FF;
        rig = std::make_unique<BoardRig>(sim::BoardConfig{}, geo);
        for (int k = 0; k < 4; ++k) {
            ref.dev[k] = std::make_unique<sim::NandDevice>(geo);
            ref.dev[k]->Faults().busyStatusReads = 0;
            ref.dev[k]->SetPowered(true);
            const std::vector<std::uint8_t> raw = Page(c, k);
            for (sim::NandDevice* d : {&rig->board.Device(k), ref.dev[k].get()}) {
                d->WritePageRaw(kBlock, kPage, raw.data());
                d->Faults().bitErrors = {{{kBlock, kPage}, c.bitErrors[k]}};
                for (const Stuck& s : c.stuck)
                    if (s.dut == k) d->Faults().stuckBits[s.word] = {s.mask, s.value};
            }
        }
        rig->ReadSetup(rig->Row(kBlock, kPage));
        const std::uint32_t row = rig->Row(kBlock, kPage);
        // The reference gets its read by hand: two zero column bytes, then the row low byte first,
        // so row 0x000102 goes out as 0x02, 0x01, 0x00. The test compares command and address
        // cycle counts, so this sequence has to match the cycles of ReadSetup.
        for (auto& d : ref.dev) {
            d->Command(0x00);
            d->Address(0);
            d->Address(0);
            for (int byte = 0; byte < 3; ++byte) d->Address(static_cast<std::uint8_t>(row >> (8 * byte)));
            d->Command(0x30);
        }
    }

    // Starts from the erased value, lays the pattern over it if asked, and applies the edits last
    // so that they win over both. Words are stored high byte first for the 16-bit bus and as one
    // byte each for the byte bus.
    std::vector<std::uint8_t> Page(const RunCase& c, int dut) const {
        std::vector<std::uint16_t> words(geo.PageWords(), unit);
        if (!c.erased)
            for (std::uint32_t w = 0; w < words.size(); ++w) words[w] = PatternWord(w, unit);
        for (const WordEdit& e : c.edits)
            if (e.dut == dut) words[e.word] = e.value & unit;
        std::vector<std::uint8_t> raw(geo.PageBytes());
        for (std::uint32_t w = 0; w < words.size(); ++w) {
            if (geo.WordBytes() == 2)
                store_be16(&raw[2 * w], words[w]);
            else
                raw[w] = static_cast<std::uint8_t>(words[w]);
        }
        return raw;
    }

    // Call it once both sides have taken the word: the message's word number is the count already
    // clocked, so the first word shows as 1. A failed ASSERT leaves only this function, and the
    // test goes on with the next word.
    void ExpectSameWord(std::uint16_t got, std::uint16_t want, std::size_t step) {
        ++words;
        ASSERT_EQ(got, want) << "step " << step << ", word " << ref.clocked;
        for (int k = 0; k < 4; ++k) ASSERT_EQ(port::Read16(DutDataReg(k)), ref.dut[k]) << "DUT " << k << ", step " << step;
    }

    sim::NandGeometry geo;
    std::uint16_t unit = 0xFFFF;
    std::unique_ptr<BoardRig> rig;
    WordByWord ref;
    std::uint32_t words = 0;
};

TEST_P(CompareRuns, AnswerAsWordByWord) {
    const RunCase& c = GetParam();
    std::uint8_t dropped = 0;
    std::uint32_t mismatches = 0;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const Step& s = c.steps[i];
        const std::uint16_t v = static_cast<std::uint16_t>(s.arg);
        switch (s.op) {
        case Op::Mask:
            port::Write16(addr::kCompareMask, v);
            ref.mask = v;
            break;
        case Op::CompareReg:
            port::Write16(addr::kCompareReg, v);
            ref.CompareWrite(v);
            break;
        case Op::GangReads:
            for (std::uint32_t n = 0; n < s.arg; ++n) {
                const std::uint16_t want = ref.GangRead();
                mismatches += want != 0;
                ExpectSameWord(port::Read16(addr::kGangData), want, i);
            }
            break;
        case Op::Verify:
            for (std::uint32_t n = 0; n < s.arg; ++n) {
                // clocked is the index of the word the coming compare write will clock, which
                // holds only if no word is pending when a Verify step starts. Beyond the page the
                // erased value is expected.
                const std::uint16_t expected = ref.clocked < geo.PageWords() ? PatternWord(ref.clocked, unit) : unit;
                port::Write16(addr::kCompareReg, expected);
                ref.CompareWrite(expected);
                const std::uint16_t want = ref.GangRead();
                mismatches += want != 0;
                ExpectSameWord(port::Read16(addr::kGangData), want, i);
            }
            break;
        case Op::Command:
            rig->Cmd(static_cast<std::uint8_t>(s.arg));
            ref.Command(static_cast<std::uint8_t>(s.arg));
            break;
        case Op::Drop:
            // SetHostDisabled takes the whole set of dropped sockets, so drops add up: dropping 1
            // and then 2 passes 0x2 and then 0x6, and leaves enabled at 0xD and then 0x9.
            dropped |= static_cast<std::uint8_t>(1u << s.arg);
            rig->board.SetHostDisabled(dropped);
            ref.enabled = static_cast<std::uint8_t>(0xF & ~dropped);
            break;
        }
    }
    // A table entry whose errors were all masked or not reached would otherwise pass while
    // comparing nothing but zero masks.
    EXPECT_GT(mismatches, 0u) << "the case provokes no mismatch";
    // Equal data is not enough: words read ahead or served without their cycles would show in
    // dataOutCycles. Dropped sockets are compared too, so they must have stopped at the same word.
    for (int k = 0; k < 4; ++k) {
        const sim::NandCounters &got = rig->board.Device(k).Counters(), &want = ref.dev[k]->Counters();
        EXPECT_EQ(got.commandCycles, want.commandCycles) << k;
        EXPECT_EQ(got.addressCycles, want.addressCycles) << k;
        EXPECT_EQ(got.dataInCycles, want.dataInCycles) << k;
        EXPECT_EQ(got.dataOutCycles, want.dataOutCycles) << k;
        EXPECT_EQ(got.statusReads, want.statusReads) << k;
        EXPECT_EQ(got.pagesRead, want.pagesRead) << k;
        EXPECT_EQ(got.deviceTimeUs, want.deviceTimeUs) << k;
    }
}

// A blank check's page: the mask register, the compare register, a gang read a word.
std::vector<Step> BlankCheck(std::uint16_t mask, std::uint32_t reads) {
    // The compare register write clocks the first word and the first gang read only takes it, so
    // the whole check clocks exactly as many words as it has gang reads.
    return {{Op::Mask, mask}, {Op::CompareReg, 0xFFFF}, {Op::GangReads, reads}};
}
template <class... More>
std::vector<Step> Then(std::vector<Step> steps, More... more) {
    (steps.push_back(more), ...);
    return steps;
}

// In DroppedSocketsKeepTheirLastWord the counts place each drop right after an edited word: 5
// reads end at word 4, so DUT 1 keeps 0xFFFE, and 1996 more end at word 2000, so DUT 2 keeps
// 0x00FF. In the mask case, word 10 is read with bit 7 masked and passes, while word 505 has the
// same wrong bit but comes after the mask is cleared at word 500 and fails. The byte-bus blank
// check masks 0xFF00 because its compare value 0xFFFF is wider than the bus.
const RunCase kRunCases[] = {
    {"BlankErrorsAtFirstMiddleAndLastWord", 16, true, {{2, 1500, 0xFEFF}}, {0, 1, 0, 0}, {{3, 2111, 0x8000, 0}},
     BlankCheck(0, 2112 + 3)},
    {"BlankSeveralSocketsAtNeighbouringWords", 16, true,
     {{0, 15, 0xFFFE}, {1, 16, 0xFFFD}, {2, 17, 0x7FFF}, {3, 16, 0x0000}, {1, 40, 0xFFF7}, {2, 42, 0xBFFF},
      {0, 530, 0xEFFF}, {3, 2047, 0xFFFE}},
     {}, {}, BlankCheck(0, 2112)},
    {"MaskChangedInsideALookedAheadStretch", 16, true, {{0, 10, 0xFF7F}, {0, 505, 0xFF7F}, {2, 1500, 0x7FFF}}, {},
     {}, Then(BlankCheck(0x0080, 500), Step{Op::Mask, 0}, Step{Op::GangReads, 1612})},
    {"CompareValueChangedInsideARun", 16, true, {{1, 5, 0x0000}, {2, 300, 0x0000}}, {}, {},
     Then(BlankCheck(0, 100), Step{Op::CompareReg, 0x0000}, Step{Op::GangReads, 250}, Step{Op::CompareReg, 0xFFFF},
          Step{Op::GangReads, 1765})},
    {"VerifyErrorsAtFirstMiddleAndLastWord", 16, false, {{1, 1, 0x1234}, {2, 2110, 0x0000}}, {1, 0, 0, 0},
     {{3, 2111, 0x0001, 0x0001}}, {{Op::Mask, 0}, {Op::Verify, 2112 + 2}}},
    {"DroppedSocketsKeepTheirLastWord", 16, true, {{1, 0, 0xFFF0}, {1, 4, 0xFFFE}, {2, 100, 0x0FFF}, {2, 2000, 0x00FF}},
     {}, {}, Then(BlankCheck(0x0001, 5), Step{Op::Drop, 1}, Step{Op::GangReads, 1996}, Step{Op::Drop, 2},
          Step{Op::GangReads, 112})},
    {"StatusPollAndResumeInTheMiddleOfAPage", 16, true, {{3, 3, 0x0000}, {0, 1800, 0xFFFB}}, {}, {},
     Then(BlankCheck(0, 700), Step{Op::Mask, 0xFFBF}, Step{Op::CompareReg, 0x0040}, Step{Op::Command, 0x70},
          Step{Op::GangReads, 2}, Step{Op::Command, 0x00}, Step{Op::Mask, 0}, Step{Op::CompareReg, 0xFFFF},
          Step{Op::GangReads, 2112})},
    {"ByteBusBlankCheckIgnoresTheUpperByte", 8, true, {{0, 0, 0x00FE}, {3, 2111, 0x007F}}, {0, 0, 3, 0}, {},
     BlankCheck(0xFF00, 2112 + 1)},
    {"ByteBusVerify", 8, false, {{2, 2047, 0x0000}}, {0, 1, 0, 0}, {}, {{Op::Mask, 0xFF00}, {Op::Verify, 2112}}},
};

// GoogleTest builds the test names from these, so each entry's name must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, CompareRuns, ::testing::ValuesIn(kRunCases),
                         [](const ::testing::TestParamInfo<RunCase>& i) { return std::string(i.param.name); });

}  // namespace
