#pragma once
// A catalogue larger than the demo's tree holds (its codes stop short of half a million): more
// products of the last level, with costs at the head office, for the benchmarks of a million.

#include <sqlite3.h>

#include <cstddef>
#include <stdexcept>
#include <string>

namespace bench {

// Adds last-level products to the SQLite demo database until it has `total`, named, coded and
// costed as the demo's are (the tree codes go on from department 20, past the demo's), with a
// cost at branch "0001" only, the one the lists are asked for.
inline void GrowCatalogue(const std::string& db, std::size_t total) {
  sqlite3* handle = nullptr;
  if (sqlite3_open(db.c_str(), &handle) != SQLITE_OK) throw std::runtime_error("cannot open " + db);
  const auto run = [&](const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      const std::string message = error ? error : "?";
      sqlite3_free(error);
      sqlite3_close(handle);
      throw std::runtime_error("growing the catalogue: " + message);
    }
  };
  run("PRAGMA busy_timeout = 5000");
  sqlite3_stmt* count = nullptr;
  sqlite3_prepare_v2(handle, "SELECT count(*) FROM PRODUTO WHERE CDNVPRODUTO = '3'", -1, &count, nullptr);
  sqlite3_step(count);
  const auto have = static_cast<std::size_t>(sqlite3_column_int64(count, 0));
  sqlite3_finalize(count);
  if (have >= total) {
    sqlite3_close(handle);
    return;
  }
  const std::string more = std::to_string(total - have);
  const std::string first = std::to_string(have + 1);
  // K counts the new products from 0; product N = first + K gets the code N + 10,000,000 and the
  // name of the demo's product N.
  const std::string numbers =
      "WITH RECURSIVE K(K) AS (SELECT 0 UNION ALL SELECT K + 1 FROM K WHERE K + 1 < " + more +
      ") SELECT K, " + first + " + K AS N FROM K";
  run("BEGIN");
  run("INSERT INTO PRODUTO (CDPRODUTO, CDARVPROD, NMPRODUTO, CDNVPRODUTO) "
      "SELECT printf('%010d', 10000000 + N), "
      "printf('%02d%02d%03d', 20 + K / 89910, 10 + (K / 999) % 90, 1 + K % 999), "
      "CASE (N - 1) % 12 WHEN 0 THEN 'Parafuso' WHEN 1 THEN 'Porca' WHEN 2 THEN 'Arruela' "
      "WHEN 3 THEN 'Chapa' WHEN 4 THEN 'Tubo' WHEN 5 THEN 'Cabo' WHEN 6 THEN 'Conector' "
      "WHEN 7 THEN 'Válvula' WHEN 8 THEN 'Mangueira' WHEN 9 THEN 'Rolamento' "
      "WHEN 10 THEN 'Engrenagem' ELSE 'Correia' END || ' ' || printf('%06d', N), '3' "
      "FROM (" + numbers + ")");
  run("INSERT INTO CUSTOPRODUTO (CDFILIAL, CDPRODUTO, VRCUSTOATUAL, VRCUSTOMEDIO, VRCUSTANTPROD) "
      "SELECT '0001', printf('%010d', 10000000 + N), 10.0 + ((N - 1) * 37 % 1000) / 4.0, "
      "(10.0 + ((N - 1) * 37 % 1000) / 4.0) * 0.97, (10.0 + ((N - 1) * 37 % 1000) / 4.0) * 0.95 "
      "FROM (" + numbers + ")");
  run("COMMIT");
  sqlite3_close(handle);
}

}  // namespace bench
