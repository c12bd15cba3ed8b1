#include "manager/search.h"

namespace zolt::manager {

// Not written yet: the commands do nothing for now.
void findByCode(RecordScreen&) {}
void setSearchKey(RecordScreen&) {}
void searchField(RecordScreen&, FieldId) {}

}  // namespace zolt::manager
