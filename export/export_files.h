#pragma once
// The two exports of tabulo04: a database file written as a text file, one
// line per record up to and including the code-0 record that ends its data.
#include <string_view>

namespace zolt::exporter {

// "\zolt\biblio.004" to "\zolt\biblio.txt".
void exportBooks(std::string_view separator);
// "\zolt\utenti.004" to "\zolt\utenti.txt".
void exportUsers(std::string_view separator);

// The temporary files that an export (text or CSV) killed before its end left behind.
void removeLeftovers();

}  // namespace zolt::exporter
