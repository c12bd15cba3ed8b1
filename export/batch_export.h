#pragma once
// What the exports without questions (--csv, --xlsx) share: no terminal, no
// key awaited; SIGXFSZ ignored before anything is written, so that a file
// past the size limit fails as a full disk instead of killing the program
// with its temporary file left; a failure is one plain line on standard
// error and status 1, every file being replaced left as it was.
#include <string_view>

namespace zolt::exporter::batch {

inline constexpr int kFailureStatus = 1;

// Before anything else: the signal, the failure handler, the temporary
// files earlier runs left. `option` names the run in the failure line.
void begin(std::string_view option);

// The file ("\zolt\NAME") the failure line names from now on.
void nowWriting(std::string_view systemPath);

// The failure line ("tabulo04 --csv: Disco pieno durante l'esportazione in
// /data/zolt/biblio.csv"), the files closed, status 1. An empty note names
// the file being written.
[[noreturn]] void fail(int errorNumber, std::string_view note = {});

// Every file closed and synced; the status of a run that succeeded.
int finish();

}  // namespace zolt::exporter::batch
