#pragma once
// The system's error texts, and the report line that names a failing place.
// Texts are code page 437 bytes, shown as they stand.
#include <source_location>
#include <string>
#include <string_view>

#include "common/error_numbers.h"

namespace zolt {

// The text of an error number, "Errore non visualizzabile" for one not in the table.
std::string_view errorText(int errorNumber);

// "XXXX:XXXX", upper-case hex: the same failing place always gives the same code.
std::string locationCode(std::source_location where);

// The report line: text, " nel ", "modulo ", the 8-character program name
// field, " all'indirizzo ", the location code.
std::string reportLine(int errorNumber, std::string_view programName, std::source_location where);

}  // namespace zolt
