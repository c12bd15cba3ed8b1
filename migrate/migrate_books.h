#pragma once
// The conversion of trav0304: "\zolt\biblio.dat" slot n to "\zolt\biblio.004"
// slot n, up to and including the code-0 record that ends the source's data.
// The source is only read; the target is not emptied first, and a non-empty
// target is first copied byte for byte to "\zolt\biblio.bak".
namespace zolt::migration {

void migrateBooks();

}  // namespace zolt::migration
