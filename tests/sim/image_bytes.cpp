// Image bytes: a mapped file holds the file's bytes and survives moves; files
// that cannot be mapped are read, a missing one is named.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "sim/host/ImageBytes.h"

namespace {

namespace fs = std::filesystem;

// Each test builds its own fixture, so the folder is made anew before the test and removed after
// it. The process id in the name keeps test processes that run at the same time apart.
class ImageBytesTest : public ::testing::Test {
protected:
    ImageBytesTest() : dir(fs::temp_directory_path() / ("image_bytes_test." + std::to_string(::getpid()))) {
        fs::create_directories(dir);
    }
    ~ImageBytesTest() override { fs::remove_all(dir); }
    fs::path File(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const fs::path p = dir / name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the caller maps the path.
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return p;
    }
    fs::path dir;
};

TEST_F(ImageBytesTest, MappedFileHoldsItsBytesThroughMoves) {
    std::vector<std::uint8_t> bytes(70000);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(i * 31 + 7);
    sim::ImageBytes moved = sim::ImageBytes::MapFile(File("image.bin", bytes));
    // The target already owns three bytes in memory, so the move assignment has to replace old
    // contents of the other kind, not just fill an empty object.
    sim::ImageBytes image(std::vector<std::uint8_t>{1, 2, 3});
    image = std::move(moved);
    EXPECT_TRUE(moved.empty());
    ASSERT_EQ(image.size(), bytes.size());
    EXPECT_TRUE(std::equal(image.begin(), image.end(), bytes.begin()));
    sim::ImageBytes inMemory(bytes);
    sim::ImageBytes taken(std::move(inMemory));
    // Giving both end iterators makes the lengths part of the comparison.
    EXPECT_TRUE(std::equal(taken.begin(), taken.end(), bytes.begin(), bytes.end()));
}

TEST_F(ImageBytesTest, EmptyFileIsEmptyAndMissingFileIsNamed) {
    EXPECT_TRUE(sim::ImageBytes::MapFile(File("empty.bin", {})).empty());
    const fs::path missing = dir / "missing.bin";
    try {
        sim::ImageBytes::MapFile(missing);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), missing.string() + ": cannot read");
    }
}

}  // namespace
