#pragma once
// Screens kept in a file, to be shown again by another program: per screen
// the cursor row, column and visibility, then the 2000 cells as (code page
// 437 code, attribute) byte pairs, row after row.
#include <string>
#include <vector>

#include "console/grid.h"

namespace zolt::bench {

void writeFrames(const std::string& path, const std::vector<Frame>& frames);  // throws on failure
std::vector<Frame> readFrames(const std::string& path);                     // throws on failure

}  // namespace zolt::bench
