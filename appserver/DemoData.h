#pragma once
// The demo database: branches, factors, a three-level product tree, costs, items, compositions.

#include <cstddef>

namespace soci {
class session;
}

namespace appserver {

inline constexpr const char* kDemoMask = "99.99.999;0; ";
inline constexpr std::size_t kDemoMaxProducts = 449550;
inline constexpr std::size_t kDemoFaultsFrom = 41;

// Fills an empty database with the schema applied; the same N always gives the same rows.
// One transaction, prepared statements: 100,000 products take seconds. From kDemoFaultsFrom
// products on, products 26 to 29 show every reason of the price calculation's error report.
void FillDemoData(soci::session& sql, std::size_t products);

}  // namespace appserver
