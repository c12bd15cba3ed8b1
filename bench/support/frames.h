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

// The screens in a file of their own under /tmp, for a peer to show;
// removed when it goes.
class ScreensFile {
public:
    explicit ScreensFile(const std::vector<Frame>& frames);  // throws on failure
    ~ScreensFile();
    ScreensFile(const ScreensFile&) = delete;
    ScreensFile& operator=(const ScreensFile&) = delete;
    const char* name() const { return name_; }

private:
    char name_[40] = "/tmp/zolt-bench-screens-XXXXXX";
};

}  // namespace zolt::bench
