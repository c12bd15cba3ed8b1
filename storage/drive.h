#pragma once
// The system's paths name the folder \zolt\ at the root of the current drive.
// "\zolt\NAME" maps to $ZOLT_DRIVE/zolt/NAME; ZOLT_DRIVE names the directory
// that stands for the root of the drive ("/" when unset). A name not found
// exactly is looked up without regard to case, folder included (files copied
// from an old disk are often upper case); new files get lower-case names.
#include <string>
#include <string_view>

namespace zolt {

struct HostPath {
    enum class Status { ok, badName, folderMissing };
    Status status = Status::ok;
    std::string path;      // the existing file, or the lower-case name to create
    bool exists = false;
};

HostPath resolvePath(std::string_view systemPath);

}  // namespace zolt
