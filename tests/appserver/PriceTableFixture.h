#pragma once
// The price table as the price run's tests look at it, and a write of it made to fail half-way.

#include <soci/soci.h>

#include <string>
#include <vector>

#include "tests/support/StoredPrices.h"
#include "tests/support/TestDatabase.h"

namespace testing_server {

// Every stored price as "product base price operator", by product and base.
inline std::vector<std::string> StoredPrices(soci::session& sql) {
  return test_db::StoredPrices(sql, {.with_operator = true});
}

// A trigger makes the write of a price of `product` fail, as a full disk would half-way.
inline void FailPriceWritesOf(soci::session& sql, const std::string& product) {
  if (test_db::OnPostgresql()) {
    sql << "CREATE FUNCTION FALHA() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF NEW.CDPRODUTO = '" +
               product + "' THEN RAISE EXCEPTION 'falha no meio'; END IF; RETURN NEW; END $$";
    sql << "CREATE TRIGGER FALHA BEFORE INSERT ON ITEMPRECOBASE FOR EACH ROW EXECUTE FUNCTION FALHA()";
  } else {
    sql << "CREATE TRIGGER FALHA BEFORE INSERT ON ITEMPRECOBASE WHEN NEW.CDPRODUTO = '" + product +
               "' BEGIN SELECT RAISE(ABORT, 'falha no meio'); END";
  }
}

inline void LetPriceWritesThrough(soci::session& sql) {
  sql << (test_db::OnPostgresql() ? "DROP TRIGGER FALHA ON ITEMPRECOBASE" : "DROP TRIGGER FALHA");
}

}  // namespace testing_server
