#pragma once
// The mark of a row of the price calculation's product list (IDMARCADO), as the screen and the
// price run both read it.

#include <string_view>

namespace pricing {

// Everything but "N" marks a row: the calculation screen's load of a passed list keeps every
// other row as marked, so the run prices exactly the rows the screen counted. The screen's own
// list only ever holds "S" and "N".
inline bool IsMarked(std::string_view mark) { return mark != "N"; }

}  // namespace pricing
