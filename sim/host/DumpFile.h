// Socket dumps written as files: whole runs of blocks at a time, straight to
// the disk where the file system allows it.
#pragma once
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <vector>

#include "sim/host/JobFile.h"
#include "sim/nand/NandDevice.h"

namespace sim {

// Blocks a dump of this range holds.
std::uint32_t DumpBlockCount(const NandDevice& dev, DumpRange range);

// A socket's storage in the image layout: blocks 0 to the highest block that
// is not erased ("written"), or every block ("full").
void WriteDump(const NandDevice& dev, DumpRange range, std::ostream& os);

// The same bytes into a new file; answers 0 or the errno of the failure.
int WriteDumpFile(const NandDevice& dev, DumpRange range, const std::filesystem::path& file);

// Several dumps at once, one thread each; answers the first failure's errno, or 0.
int WriteDumpFiles(const std::vector<const NandDevice*>& devs, DumpRange range,
                   const std::vector<std::filesystem::path>& files);

}  // namespace sim
