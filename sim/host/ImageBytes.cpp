/*
 * Holds a block of bytes either in an owned vector or in a read-only file mapping, both reached
 * through one pointer and size. The mapped flag decides whether destruction unmaps, and moves pass
 * it on so that a mapping has one owner. MapFile falls back to reading the file when it cannot map
 * it.
 */
#include "sim/host/ImageBytes.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "sim/host/Job.h"

namespace sim {

ImageBytes::ImageBytes(std::vector<std::uint8_t> bytes)
    : m_bytes(std::move(bytes)), m_data(m_bytes.data()), m_size(m_bytes.size()) {}

ImageBytes::~ImageBytes() {
    if (m_mapped) ::munmap(const_cast<std::uint8_t*>(m_data), m_size);
}

ImageBytes::ImageBytes(ImageBytes&& o) noexcept
    : m_bytes(std::move(o.m_bytes)),
      m_data(m_bytes.empty() ? o.m_data : m_bytes.data()),
      m_size(std::exchange(o.m_size, 0)),
      m_mapped(std::exchange(o.m_mapped, false)) {
    // With its size and flag cleared too, the source unmaps nothing.
    o.m_data = nullptr;
}

ImageBytes& ImageBytes::operator=(ImageBytes&& o) noexcept {
    // The old contents end up in the temporary and are released with it; self-move keeps the
    // bytes.
    ImageBytes taken(std::move(o));
    // Swapped vectors keep their buffers, so m_data stays right on both sides.
    std::swap(m_bytes, taken.m_bytes);
    std::swap(m_data, taken.m_data);
    std::swap(m_size, taken.m_size);
    std::swap(m_mapped, taken.m_mapped);
    return *this;
}

ImageBytes ImageBytes::MapFile(const std::filesystem::path& file) {
    // O_NONBLOCK keeps the open from waiting on a pipe without a writer.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return ImageBytes(ReadBinaryFile(file));
    struct stat st {};
    void* p = MAP_FAILED;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        p = ::mmap(nullptr, std::size_t(st.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    ::close(fd);
    // Empty files come here as well, since a zero-length mapping is refused.
    if (p == MAP_FAILED) return ImageBytes(ReadBinaryFile(file));
    ImageBytes image;
    image.m_data = static_cast<const std::uint8_t*>(p);
    image.m_size = std::size_t(st.st_size);
    image.m_mapped = true;
    return image;
}

}  // namespace sim
