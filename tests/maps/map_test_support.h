// Scratch files and the corpus for the map tests.
#pragma once

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "scratch_dir.h"
#include "map_maker.h"

namespace maptest {

using testtools::ScratchDir;

inline std::string Corpus() { return CORVANE_CORPUS_DIR; }
inline std::string Deck16Map() { return Corpus() + "/game/Maps/DM-Deck16][.unr"; }
inline std::string Deck16T3d() { return Corpus() + "/t3d/hogsy_deck16.t3d"; }
inline std::string TestBoxMap() { return Corpus() + "/packages/lgd_1HH-TestBox-Large.unr"; }

} // namespace maptest
