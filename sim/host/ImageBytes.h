// A job's image bytes: held in memory, or a file mapped read-only. Mapping
// with the pages populated costs nothing beyond the page cache the file is
// already in; reading would copy it all into fresh memory first.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace sim {

class ImageBytes {
public:
    ImageBytes() = default;
    ImageBytes(std::vector<std::uint8_t> bytes);  // NOLINT: images in memory convert
    ~ImageBytes();
    ImageBytes(ImageBytes&& o) noexcept;
    ImageBytes& operator=(ImageBytes&& o) noexcept;
    ImageBytes(const ImageBytes&) = delete;
    ImageBytes& operator=(const ImageBytes&) = delete;

    // The file mapped; a file that cannot be mapped (not a regular file,
    // empty) is read. Throws std::runtime_error naming a file it cannot read.
    static ImageBytes MapFile(const std::filesystem::path& file);

    const std::uint8_t* data() const { return m_data; }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    const std::uint8_t* begin() const { return m_data; }
    const std::uint8_t* end() const { return m_data + m_size; }

private:
    std::vector<std::uint8_t> m_bytes;  // the bytes when not mapped
    const std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
    bool m_mapped = false;
};

}  // namespace sim
