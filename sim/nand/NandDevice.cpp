// Placeholder definitions of the device model so that everything links.
#include "sim/nand/NandDevice.h"

namespace sim {

NandDevice::NandDevice(NandGeometry g, NandTiming t) : m_geo(g), m_timing(t) {}
void NandDevice::ApplyFactoryMarks() {}
void NandDevice::Command(std::uint8_t) {}
void NandDevice::Address(std::uint8_t) {}
void NandDevice::DataIn(std::uint16_t) {}
std::uint16_t NandDevice::DataOut() { return 0xFFFF; }
void NandDevice::DataInBlock(const std::uint8_t*, std::uint32_t) {}
std::vector<std::uint8_t> NandDevice::ReadPageRaw(std::uint32_t, std::uint32_t) const {
    return std::vector<std::uint8_t>(m_geo.PageBytes(), 0xFF);
}
void NandDevice::WritePageRaw(std::uint32_t, std::uint32_t, const std::uint8_t*) {}
bool NandDevice::BlockErased(std::uint32_t) const { return true; }
void NandDevice::Save(std::vector<std::uint8_t>& out, std::uint32_t blocks) const {
    out.assign(std::size_t(blocks) * m_geo.BlockBytes(), 0xFF);
}
void NandDevice::Load(const std::vector<std::uint8_t>&) {}

}  // namespace sim
