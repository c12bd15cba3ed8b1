#pragma once
// Loans: their registration on the book screen, the query on the borrower screen.
#include <string_view>

#include "manager/record_screen.h"

namespace zolt::manager {

// U on a screen that shows a loan: sets or clears the borrower and the loan
// date of the current record.
void registerLoan(RecordScreen& screen);

// Q on the borrower screen: the books lent to the borrower in the current slot, ten a page.
void listLoans(RecordScreen& screen, float code, std::string_view name, std::string_view surname);

}  // namespace zolt::manager
