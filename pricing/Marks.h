#pragma once
// The mark of a row of the price calculation's product list (IDMARCADO), as the screen and the
// price run both read it.

#include <string_view>

namespace pricing {

// Only "S" marks a row. "N", and whatever else a list may hold, leaves it out of the run, as the
// list draws such a row with the empty check box and the marking gestures take it for unmarked.
inline bool IsMarked(std::string_view mark) { return mark == "S"; }

}  // namespace pricing
