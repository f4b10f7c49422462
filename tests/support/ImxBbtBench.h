// Bench helpers for the IMX table schemes: page data of one block through a
// window over that block alone, and random per-socket bad block lists.
#pragma once
#include <random>
#include <set>

#include "EngineRig.h"
#include "ImxBbtModel.h"
#include "SchemeBench.h"

namespace imxbbt {

inline schemebench::PageAnswer BlockPage(schemebench::SchemeBench& bench, Bytes& block, std::uint32_t blk,
                                         std::uint32_t page) {
    ImagePageInfo w = rig::EngineRig::Window(block, blk * bench.Geo().BlockBytes(), blk, 1);
    return bench.PageData(blk, page, w);
}

// Per socket index i, step * i distinct blocks below `below` (none on socket 0).
struct RandomLists {
    RandomLists(std::mt19937& rng, std::uint32_t step, std::uint32_t below) {
        for (int i = 1; i < 4; ++i) {
            while (listed[i].size() < step * std::uint32_t(i)) listed[i].insert(rng() % below);
            lists[i].assign(listed[i].begin(), listed[i].end());
        }
    }
    std::set<std::uint32_t> listed[4];
    schemebench::BadLists lists;
};

}  // namespace imxbbt
