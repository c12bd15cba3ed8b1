#pragma once
// Private to storage: a host call's failure raised through the failure
// handler (failure.cpp) with the note that names what to mend
// (failure_note.cpp), and the waits for someone else through the wait
// handler.
#include <source_location>
#include <string>
#include <string_view>

#include "common/error_numbers.h"

namespace zolt::detail {

namespace failure = ::zolt::error;

struct RefusedLink;
// A symbolic link that the link rule does not follow (see path_walk.h):
// "Errore di accesso al percorso di ricerca del file", and a note naming the
// link and its owner.
[[noreturn]] void failRefusedLink(const RefusedLink& link, std::source_location where);
std::string refusedLinkNote(const RefusedLink& link);

// Whether a failure was raised: the program is ending on it.
bool failureRaised();

// The failure of an open, reported with the file (the folder for a missing one).
[[noreturn]] void failOpen(int err, const std::string& hostPath, std::source_location where);
[[noreturn]] void failCreate(int err, const std::string& hostPath, std::source_location where);

// The file is closed and out of the table before "Disco pieno" is raised.
[[noreturn]] void failDiskFull(int fileNumber, std::source_location where);

// The note handed up with a failure: the full path and what to do, for the
// failures a person can mend at the desk; empty for the others.
std::string failureNote(int errorNumber, std::string_view hostPath);

// File-derived text for a line outside the screen: printable ASCII as it
// is, every other byte (controls, C1 in either form, any UTF-8) as '?'.
std::string shownText(std::string_view text);

// Waits for someone else (see StorageWait): a moment, or until fd is writable.
void waitAMoment(int timeoutMs);
void waitWritable(int fd);

}  // namespace zolt::detail
