#include "manager/loans.h"

#include "manager/book_screen.h"

namespace zolt::manager {

// Not written yet: the command does nothing for now.
void registerLoan(BookScreen&) {}

}  // namespace zolt::manager
