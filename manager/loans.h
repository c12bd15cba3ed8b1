#pragma once
// Loan registration on the book screen.

namespace zolt::manager {

class BookScreen;

// U: sets or clears the borrower and the loan date of the current book.
void registerLoan(BookScreen& screen);

}  // namespace zolt::manager
