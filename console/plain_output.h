#pragma once
// Plain lines for people, outside the screen: the --help text, refusals of
// the command line, the note after a fatal report. They may reach a terminal,
// so no byte in them may move the cursor or change the colours, and they go
// out in its character set.
#include <string>
#include <string_view>

namespace zolt {

// Control bytes (0-31, 127) as \xNN; C1 controls as '?', in UTF-8
// (U+0080-U+009F) or as bytes 128-159 outside a UTF-8 character; everything
// else as it is.
std::string printableText(std::string_view text);

// The whole text to the descriptor, retried on EINTR; false when it could not be written.
bool writeAllTo(int fd, std::string_view text);

// A plain line (UTF-8) as the terminal's character set has it (the locale's,
// or ZOLT_CHARSET), '?' for what it lacks; then the whole of it to the
// descriptor, as writeAllTo. Files never go through here: only what people read.
std::string inTerminalCharset(std::string_view text);
bool writePlainTo(int fd, std::string_view text);

}  // namespace zolt
