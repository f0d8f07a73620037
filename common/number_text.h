// Counts for people: "1,234,567", the same under every locale.
#pragma once

#include <string>

namespace corvane {

// The number with its digits grouped by three with ','.
std::string groupedNumber(long long value);

} // namespace corvane
