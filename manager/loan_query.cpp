#include "manager/loans.h"

namespace zolt::manager {

// Not written yet: the command does nothing for now.
void listLoans(RecordScreen&, float, std::string_view, std::string_view) {}

}  // namespace zolt::manager
