// Gigabytes of dumps through the page cache cost the kernel a zeroed, copied
// and written-back page for every 4 KiB; written with O_DIRECT from an
// aligned buffer, sixteen blocks a call, they go to the disk once. File
// systems that refuse O_DIRECT get the same bytes through ordinary writes.
#include "sim/host/DumpFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <thread>

namespace sim {

namespace {

constexpr std::uint32_t kChunkBlocks = 16;
constexpr std::size_t kAlign = 4096;  // O_DIRECT buffers, offsets and lengths

struct FreeAligned {
    void operator()(std::uint8_t* p) const { std::free(p); }
};
using AlignedBuffer = std::unique_ptr<std::uint8_t, FreeAligned>;

AlignedBuffer ChunkBuffer(const NandDevice& dev) {
    const std::size_t bytes = std::size_t(dev.Geometry().BlockBytes()) * kChunkBlocks;
    return AlignedBuffer(static_cast<std::uint8_t*>(std::aligned_alloc(kAlign, (bytes + kAlign - 1) / kAlign * kAlign)));
}

// Hands the dump to sink one chunk of whole blocks at a time; stops at the
// first chunk the sink refuses (answers false).
template <class Sink>
bool ForEachChunk(const NandDevice& dev, DumpRange range, std::uint8_t* buf, Sink&& sink) {
    const std::uint32_t blocks = DumpBlockCount(dev, range);
    const std::size_t bb = dev.Geometry().BlockBytes();
    for (std::uint32_t b = 0; b < blocks; b += kChunkBlocks) {
        const std::uint32_t n = std::min(kChunkBlocks, blocks - b);
        dev.DumpBlocks(b, n, buf);
        if (!sink(buf, bb * n)) return false;
    }
    return true;
}

class DumpWriter {
public:
    explicit DumpWriter(const std::filesystem::path& file) {
        m_fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_DIRECT, 0666);
        m_direct = m_fd >= 0;
        if (m_fd < 0 && errno == EINVAL) m_fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (m_fd < 0) m_error = errno;
    }
    ~DumpWriter() {
        if (m_fd >= 0) ::close(m_fd);
    }
    DumpWriter(const DumpWriter&) = delete;
    DumpWriter& operator=(const DumpWriter&) = delete;

    bool Write(const std::uint8_t* p, std::size_t n) {
        while (n && !m_error) {
            std::size_t len = n;
            // Direct writes take whole aligned blocks: a tail goes through the cache.
            if (m_direct && n % kAlign) {
                len = n - n % kAlign;
                if (len == 0) len = n, Buffered();
            }
            const ssize_t w = ::write(m_fd, p, len);
            if (w < 0) {
                if (errno == EINTR) continue;
                if (errno == EINVAL && m_direct) {
                    Buffered();
                    continue;
                }
                m_error = errno;
            } else if (w == 0) {
                m_error = EIO;
            } else {
                p += w;
                n -= std::size_t(w);
            }
        }
        return !m_error;
    }
    int Close() {
        if (m_fd >= 0 && ::close(m_fd) != 0 && !m_error) m_error = errno;
        m_fd = -1;
        return m_error;
    }
    int Error() const { return m_error; }

private:
    void Buffered() {
        m_direct = false;
        const int flags = ::fcntl(m_fd, F_GETFL);
        if (flags < 0 || ::fcntl(m_fd, F_SETFL, flags & ~O_DIRECT) < 0) m_error = errno;
    }

    int m_fd = -1;
    bool m_direct = false;
    int m_error = 0;
};

}  // namespace

std::uint32_t DumpBlockCount(const NandDevice& dev, DumpRange range) {
    return range == DumpRange::Written ? dev.WrittenBlocks() : dev.Geometry().blocks;
}

void WriteDump(const NandDevice& dev, DumpRange range, std::ostream& os) {
    const AlignedBuffer buf = ChunkBuffer(dev);
    ForEachChunk(dev, range, buf.get(), [&](const std::uint8_t* p, std::size_t n) {
        os.write(reinterpret_cast<const char*>(p), std::streamsize(n));
        return bool(os);
    });
}

int WriteDumpFile(const NandDevice& dev, DumpRange range, const std::filesystem::path& file) {
    DumpWriter out(file);
    if (out.Error()) return out.Error();
    const AlignedBuffer buf = ChunkBuffer(dev);
    if (!buf) return ENOMEM;
    ForEachChunk(dev, range, buf.get(), [&](const std::uint8_t* p, std::size_t n) { return out.Write(p, n); });
    return out.Close();
}

int WriteDumpFiles(const std::vector<const NandDevice*>& devs, DumpRange range,
                   const std::vector<std::filesystem::path>& files) {
    std::vector<int> errors(devs.size(), 0);
    {
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < devs.size(); ++i)
            threads.emplace_back([&, i] { errors[i] = WriteDumpFile(*devs[i], range, files[i]); });
    }
    for (int e : errors)
        if (e) return e;
    return 0;
}

}  // namespace sim
