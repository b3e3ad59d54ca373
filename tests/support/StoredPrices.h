#pragma once
// The price table as the tests read it back: one text a stored price, by product and base.

#include <soci/soci.h>

#include <string>
#include <vector>

namespace test_db {

// Which of the stored prices a test reads, and what of each.
struct PriceSelection {
  std::string branch{};        // one branch's; empty: every branch's
  bool with_operator = false;  // each price followed by the operator who stored it
};

// The stored prices as "product base price" (then " operator" when asked), by product and base.
inline std::vector<std::string> StoredPrices(soci::session& sql, const PriceSelection& selection = {}) {
  std::string query = "SELECT CDPRODUTO || ' ' || CDPRECOBASE || ' ' || VRITEPREBASE";
  if (selection.with_operator) query += " || ' ' || CDOPERADOR";
  query += " FROM ITEMPRECOBASE";
  if (!selection.branch.empty()) query += " WHERE CDFILIAL = :branch";
  query += " ORDER BY CDPRODUTO, CDPRECOBASE";
  std::vector<std::string> values;
  const auto read = [&](const soci::rowset<soci::row>& rows) {
    for (const auto& r : rows) values.push_back(r.get<std::string>(0));
  };
  if (selection.branch.empty()) {
    read(sql.prepare << query);
  } else {
    read((sql.prepare << query, soci::use(selection.branch)));
  }
  return values;
}

}  // namespace test_db
