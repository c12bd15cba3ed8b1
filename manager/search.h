#pragma once
// Find by code, the search key and the field searches of both screens.
#include "manager/record_screen.h"

namespace zolt::manager {

// F: the first slot whose code is the typed one.
void findByCode(RecordScreen& screen);
// C: asks for the search key and shows it on row 21.
void setSearchKey(RecordScreen& screen);
// T, E, K, A (books) and O, J, 1, I (borrowers): the next record whose field holds the key.
void searchField(RecordScreen& screen, const Field& field);

}  // namespace zolt::manager
