// The XSR partition settings (counted and guarded lists), the partition
// table and its page, and the EULQ page, read through a scheme on the bench.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SchemeBench.h"
#include "reserved_area/EulqPage.h"
#include "reserved_area/PairSwap.h"
#include "reserved_area/XsrPartitionPage.h"
#include "reserved_area/XsrPartitionSettings.h"

using namespace gbbm;
using schemebench::CaughtHostError;
using schemebench::Geometry;
using schemebench::SchemeBench;
using Bytes = std::vector<u8>;

namespace {

// A scheme that only carries the partition and EULQ readers.
class XsrProbe : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    void BlockNumTranslate(u32 log, u32 phys[4]) override {
        for (int i = 0; i < 4; ++i) phys[i] = log;
    }
    u32 NumBlocksProgGet() override { return m_img_blocks; }
    u32 NumBlocksReadGet() override { return m_img_blocks; }

    FlashProgAPI* Api() { return m_api_p; }
    u32 BlockMainBytes() const { return m_pages_per_blk * m_page_size * m_dev_word_size; }

    XsrPartitionSettings parts;
    EulqInfo eulq;
};

constexpr u32 kProbeId = 0xFFFF0301;
constexpr SchemeInfo kProbeInfo{"XSR probe (test)", kProbeId, "XsrProbe.cpp"};
constexpr const char* kFile = "XsrProbe";

}  // namespace
BB_REGISTER_SCHEME(XsrProbe, kProbeInfo)

namespace {

struct Set {
    u32 id, attribute, start, length;
};

// 64 pages of 1024 words of 2 bytes: 131072 main bytes per block.
Geometry Device() {
    Geometry g;
    g.mainWords = 1024;
    g.spareWords = 32;
    return g;
}

// A bench with the probe created on it.
class XsrBench {
public:
    XsrBench() : bench(Device()) {
        bench.Create(kProbeId);
        probe = &bench.SchemeAs<XsrProbe>();
    }

    void SetSets(const std::vector<Set>& sets) {
        for (size_t k = 0; k < sets.size(); ++k) {
            const std::string n = "Partition " + std::to_string(k + 1) + " ";
            bench.Host().SetSetting(n + "ID", sets[k].id);
            bench.Host().SetSetting(n + "Attribute", sets[k].attribute);
            bench.Host().SetSetting(n + "Start", sets[k].start);
            bench.Host().SetSetting(n + "Length", sets[k].length);
        }
    }
    static std::vector<Set> Sets(u32 n) {
        std::vector<Set> sets;
        for (u32 k = 0; k < n; ++k) sets.push_back({0x100 + k, 0x10 + k, 10 * k, 5 + k});
        return sets;
    }

    // The partition table page of the first n table entries, main and spare.
    Bytes Page(u32 version, u32 n) {
        Bytes page(2048 + 64, 0xFF);
        BuildXsrPartitionPage(page.data(), version, probe->parts.Table(), n);
        return page;
    }
    static Bytes Le32(u32 v) { return {u8(v), u8(v >> 8), u8(v >> 16), u8(v >> 24)}; }
    static Bytes Entry(const Set& s) {
        Bytes e;
        for (u32 v : {s.id, s.attribute, s.start, s.length}) {
            const Bytes w = Le32(v);
            e.insert(e.end(), w.begin(), w.end());
        }
        return e;
    }
    static Bytes PageOf(u32 version, const std::vector<Set>& entries) {
        Bytes page = {'X', 'S', 'R', 'P', 'A', 'R', 'T', 'I'};
        for (const Bytes& w : {Le32(version), Le32(u32(entries.size()))}) page.insert(page.end(), w.begin(), w.end());
        for (const Set& s : entries) {
            const Bytes e = Entry(s);
            page.insert(page.end(), e.begin(), e.end());
        }
        page.resize(2048 + 64, 0xFF);
        return page;
    }

    // The event-log lines written from index first on, joined; each line of
    // at most 85 characters.
    std::string Joined(size_t first) const {
        std::string text;
        for (const std::string& line : bench.LogSince(first)) {
            EXPECT_LE(line.size(), 85u) << line;
            text += line;
        }
        return text;
    }

    SchemeBench bench;
    XsrProbe* probe = nullptr;
};

class XsrTest : public ::testing::Test, public XsrBench {};

}  // namespace

TEST(XsrPartitions, CountedListReadsNumOfPartEntrySets) {
    const struct {
        u32 count;
        u32 present;  // sets present in the settings
    } cases[] = {{0, 0}, {3, 3}, {31, 31}};
    for (const auto& c : cases) {
        SCOPED_TRACE("NumOfPartEntry " + std::to_string(c.count));
        XsrBench b;
        const auto sets = XsrBench::Sets(c.present);
        b.SetSets(sets);
        b.bench.Host().SetSetting("NumOfPartEntry", c.count);
        EXPECT_EQ(b.probe->parts.ReadCountedList(*b.probe, b.probe->Api(), kFile), c.count);
        b.probe->parts.FillTable(c.count);
        const Bytes page = b.Page(kXsrPartitionVersion, c.count);
        EXPECT_EQ(page, XsrBench::PageOf(kXsrPartitionVersion, sets));
        if (c.count == 31) {
            EXPECT_EQ(page[511], 0x00) << "the last entry ends at byte 511";
            EXPECT_EQ(page[512], 0xFF);
        }
    }
}

TEST_F(XsrTest, CountedListStopsOnAMissingMemberOrACountAbove31) {
    SetSets(Sets(31));
    bench.Host().SetSetting("Partition 32 ID", 1);
    bench.Host().SetSetting("NumOfPartEntry", 32);
    auto e = CaughtHostError([&] { probe->parts.ReadCountedList(*probe, probe->Api(), kFile); });
    EXPECT_EQ(e.code, ERR_RUNTIME);
    EXPECT_EQ(e.message, "NumOfPartEntry = 32 exceeds the limit of 31");
    EXPECT_EQ(probe->parts.id[0], 0u) << "no set is read";

    bench.Host().RemoveSetting("Partition 2 Start");
    bench.Host().SetSetting("NumOfPartEntry", 3);
    e = CaughtHostError([&] { probe->parts.ReadCountedList(*probe, probe->Api(), kFile); });
    EXPECT_EQ(e.code, ERR_RUNTIME);
    EXPECT_EQ(e.message, "Missing parameter: Partition 2 Start");

    bench.Host().RemoveSetting("NumOfPartEntry");
    e = CaughtHostError([&] { probe->parts.ReadCountedList(*probe, probe->Api(), kFile); });
    EXPECT_EQ(e.message, "Missing parameter: NumOfPartEntry");
}

TEST(XsrPartitions, GuardedListEndsAtTheFirstMissingMember) {
    const struct {
        const char* what;
        std::vector<Set> sets;
        const char* missing;  // removed after the sets are set; null: none
        u32 read;
        u8 from_one;
        std::string lines;  // the event-log text, however the lines are cut
    } cases[] = {
        {"set 1 at block 0, set 5 incomplete",
         {{1, 2, 0, 8}, {2, 3, 8, 16}, {3, 4, 24, 40}, {0xA4, 0x1F, 0x40, 0x3C0}, {5, 5, 5, 5}},
         "Partition 5 Start",
         4,
         4,
         "Partition info number is 4 \n"
         "Last partition info = 4, ID =   A4, Attribute =   1F, Start =   40, m_Length =  3C0, \n"},
        {"set 3 with Length 0 shortens the table at its end",
         {{1, 2, 0, 8}, {2, 3, 8, 16}, {3, 4, 24, 0}, {4, 5, 40, 3}},
         nullptr,
         4,
         3,
         "Partition info number is 4 \n"
         "Last partition info = 4, ID =    4, Attribute =    5, Start =   28, m_Length =    3, \n"},
        {"set 1 not at block 0 lists no unread set", {{1, 2, 5, 8}, {2, 3, 13, 16}, {3, 4, 29, 2}, {4, 5, 31, 3}},
         nullptr, 4, 4,
         "Partition info number is 4 \n"
         "Last partition info = 4, ID =    4, Attribute =    5, Start =   1F, m_Length =    3, \n"},
        {"no set read", {}, nullptr, 0, 0,
         "Partition info number is 0 \n"
         "Last partition info = 0, ID =    0, Attribute =    0, Start =    0, m_Length =    0, \n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        XsrBench b;
        b.SetSets(c.sets);
        if (c.missing) b.bench.Host().RemoveSetting(c.missing);
        const size_t before = b.bench.Host().EventLog().size();
        const u32 read = b.probe->parts.ReadGuardedList(*b.probe, kFile);
        EXPECT_EQ(read, c.read);
        EXPECT_EQ(b.probe->parts.CountFromOne(read), c.from_one);
        EXPECT_EQ(b.Joined(before), c.lines);
    }
}

TEST_F(XsrTest, GuardedListOfAll31SetsWritesNoLine) {
    std::vector<Set> sets = Sets(31);
    SetSets(sets);
    const size_t before = bench.Host().EventLog().size();
    EXPECT_EQ(probe->parts.ReadGuardedList(*probe, kFile), 31u);
    EXPECT_TRUE(bench.LogSince(before).empty());
    EXPECT_EQ(probe->parts.CountFromOne(31), 31u) << "set 1 at block 0, 30 counted after it";
}

TEST_F(XsrTest, GuardedListLinesFitTheEventLog) {
    SetSets({{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}});
    bench.Host().SetSetting("Partition 3 ID", 7);
    const size_t before = bench.Host().EventLog().size();
    EXPECT_EQ(probe->parts.ReadGuardedList(*probe, kFile), 2u);
    EXPECT_EQ(Joined(before),
              "Partition info number is 2 \n"
              "Last partition info = 2, ID = FFFFFFFF, Attribute = FFFFFFFF, Start = FFFFFFFF, m_Length = FFFFFFFF, \n");
    EXPECT_EQ(bench.Host().LongEventLines(), 0u);
}

TEST_F(XsrTest, ByteValuesBecomeBlocksWhenTheFormatSettingIsSet) {
    constexpr u32 B = 131072;
    ASSERT_EQ(probe->BlockMainBytes(), B);
    const std::vector<Set> sets = {{1, 2, 4194304, 393216}, {3, 4, 393216, B - 1}};
    SetSets(sets);
    ASSERT_EQ(probe->parts.ReadGuardedList(*probe, kFile), 2u);

    bench.Host().SetSetting(kPartitionFormatName, 1);
    probe->parts.FillTableInBlocks(*probe, kFile, 2, B);
    EXPECT_EQ(Page(kXsrPartitionVersion, 2), PageOf(kXsrPartitionVersion, {{1, 2, 32, 3}, {3, 4, 3, 0}}));

    bench.Host().SetSetting(kPartitionFormatName, 0);
    probe->parts.FillTableInBlocks(*probe, kFile, 2, B);
    EXPECT_EQ(Page(kXsrPartitionVersion, 2), PageOf(kXsrPartitionVersion, sets));

    bench.Host().RemoveSetting(kPartitionFormatName);
    EXPECT_NO_THROW(probe->parts.FillTableInBlocks(*probe, kFile, 0, B)) << "no entry, no read";
    const auto e = CaughtHostError([&] { probe->parts.FillTableInBlocks(*probe, kFile, 1, B); });
    EXPECT_EQ(e.message, "Missing parameter: Partition Table Format start size");
}

TEST_F(XsrTest, VersionWordsAndTheir16BitOrder) {
    Bytes page = Page(kXsrPartitionVersion, 0);
    EXPECT_EQ(Bytes(page.begin() + 8, page.begin() + 16), (Bytes{0x00, 0x10, 0x01, 0x00, 0, 0, 0, 0}));
    EXPECT_EQ(Bytes(page.begin() + 16, page.end()), Bytes(page.size() - 16, 0xFF));
    SwapPairsForBus(probe->Api(), 2, page.data(), u32(page.size()));
    EXPECT_EQ(Bytes(page.begin(), page.begin() + 12), (Bytes{'S', 'X', 'P', 'R', 'R', 'A', 'I', 'T', 0x10, 0x00, 0x00, 0x01}));

    page = Page(kXsrPartitionVersionAdi, 0);
    EXPECT_EQ(Bytes(page.begin() + 8, page.begin() + 12), (Bytes{0x00, 0x00, 0x01, 0x00}));
}

TEST_F(XsrTest, EulqPageCarriesTheNumbersAndTexts) {
    bench.Host().SetSetting(kEulqIdName, 0x11223344);
    bench.Host().SetSetting(kEulqSizeName, 0x8000);
    bench.Host().SetStringSetting(kEulqInf1Name, "0123456789");
    const std::string long_text(300, 'L');
    bench.Host().SetStringSetting(kEulqInf2Name, long_text);
    probe->eulq.Read(*probe, probe->Api(), kFile);

    Bytes page(2048 + 64, 0xFF);
    probe->eulq.BuildPage(page.data());
    Bytes expected = {0x44, 0x33, 0x22, 0x11, 0x00, 0x80, 0x00, 0x00};
    const std::string text = "0123456789";
    expected.insert(expected.end(), text.begin(), text.end());
    expected.push_back(0x00);
    expected.resize(260, 0xFF);
    expected.resize(512, 'L');  // 252 characters, no terminator
    expected.resize(page.size(), 0xFF);
    EXPECT_EQ(page, expected);

    // Texts missing: both fields stay 0xFF.
    bench.Host().RemoveSetting(kEulqInf1Name);
    bench.Host().RemoveSetting(kEulqInf2Name);
    probe->eulq.Read(*probe, probe->Api(), kFile);
    Bytes bare(2048 + 64, 0xFF);
    probe->eulq.BuildPage(bare.data());
    expected.resize(8);
    expected.resize(bare.size(), 0xFF);
    EXPECT_EQ(bare, expected);

    bench.Host().RemoveSetting(kEulqSizeName);
    const auto e = CaughtHostError([&] { probe->eulq.Read(*probe, probe->Api(), kFile); });
    EXPECT_EQ(e.message, "Missing parameter: EULQSize");
}

TEST(XsrPartitionNames, The124LiteralNames) {
    const auto& n = XsrPartitionSettings::kNames;
    EXPECT_STREQ(n.id[0], "Partition 1 ID");
    EXPECT_STREQ(n.attribute[8], "Partition 9 Attribute");
    EXPECT_STREQ(n.start[9], "Partition 10 Start");
    EXPECT_STREQ(n.length[30], "Partition 31 Length");
    for (u32 k = 0; k < XsrPartitionSettings::kMaxEntries; ++k)
        EXPECT_EQ(std::string(n.id[k]), "Partition " + std::to_string(k + 1) + " ID");
}
