// Dump files: the bytes written straight to the disk, with their tails and on
// file systems without direct writes, are those of the stream form.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "sim/host/DumpFile.h"

namespace {

namespace fs = std::filesystem;

struct DumpCase {
    const char* name;
    std::uint32_t blocks, pagesPerBlock, mainWords, spareWords, busWidth;
    std::vector<std::uint32_t> written;  // blocks given a page of data
    sim::DumpRange range;
};

std::string FileBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class DumpFile : public ::testing::TestWithParam<DumpCase> {
protected:
    void TearDown() override {
        for (const fs::path& d : dirs) fs::remove_all(d);
    }
    fs::path Folder(const fs::path& parent) {
        fs::path d = parent / ("dump_file_test." + std::to_string(::getpid()));
        fs::create_directories(d);
        dirs.push_back(d);
        return d;
    }
    std::vector<fs::path> dirs;
};

TEST_P(DumpFile, FileHoldsTheStreamBytes) {
    const DumpCase& c = GetParam();
    sim::NandGeometry g;
    g.blocks = c.blocks, g.pagesPerBlock = c.pagesPerBlock, g.mainWords = c.mainWords;
    g.spareWords = c.spareWords, g.busWidth = c.busWidth;
    sim::NandDevice dev(g);
    std::vector<std::uint8_t> page(g.PageBytes());
    for (std::uint32_t b : c.written) {
        for (std::size_t i = 0; i < page.size(); ++i) page[i] = std::uint8_t(b * 7 + i);
        dev.WritePageRaw(b, g.pagesPerBlock - 1, page.data());
    }
    std::ostringstream expected;
    sim::WriteDump(dev, c.range, expected);
    ASSERT_EQ(expected.str().size(), std::size_t(sim::DumpBlockCount(dev, c.range)) * g.BlockBytes());

    // The build folder's disk takes direct writes; /dev/shm may refuse them.
    std::vector<fs::path> parents{fs::temp_directory_path()};
    if (fs::is_directory("/dev/shm")) parents.push_back("/dev/shm");
    for (const fs::path& parent : parents) {
        const fs::path dir = Folder(parent);
        std::vector<fs::path> files{dir / "a.bin", dir / "b.bin"};
        ASSERT_EQ(sim::WriteDumpFiles({&dev, &dev}, c.range, files), 0) << parent;
        for (const fs::path& f : files) EXPECT_TRUE(FileBytes(f) == expected.str()) << f;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Geometries, DumpFile,
    ::testing::Values(
        // 270336-byte blocks: every chunk whole 4 KiB units.
        DumpCase{"Wide2k", 24, 64, 2048, 64, 16, {0, 17}, sim::DumpRange::Written},
        // 16896-byte blocks: a written range of one block ends 512 bytes past a 4 KiB unit.
        DumpCase{"Small8Bit", 40, 32, 512, 16, 8, {0}, sim::DumpRange::Written},
        DumpCase{"Small8BitOdd", 40, 32, 512, 16, 8, {18}, sim::DumpRange::Written},
        DumpCase{"Small8BitFull", 37, 32, 512, 16, 8, {3}, sim::DumpRange::Full},
        DumpCase{"NothingWritten", 8, 8, 512, 16, 16, {}, sim::DumpRange::Written}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DumpFileError, UnwritableFolderAnswersItsErrno) {
    sim::NandDevice dev(sim::NandGeometry{});
    EXPECT_EQ(sim::WriteDumpFile(dev, sim::DumpRange::Full, "/nonexistent-folder/x.bin"), ENOENT);
}

}  // namespace
