/*
 * Fills a database with a repeatable demo set in one write transaction. Fixed lookup rows go in
 * first, then the product tree and the costs of each branch through two TableWriters, then price
 * compositions through prepared inserts. Rows are computed from loop indexes, with no clock or
 * random source, so the same count gives the same data. The string and number variables are
 * shared: the writers and statements take whatever they hold at the moment a row is sent, so they
 * must be set before each row.
 */
#include "appserver/DemoData.h"

#include <soci/soci.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "appserver/Database.h"
#include "appserver/TableWriter.h"
#include "platform/Exceptions.h"

namespace appserver {
namespace {

// Zero-pads to at least the given width; a longer number is kept whole, not cut. padded(7, 3)
// gives "007".
std::string padded(std::size_t number, int width) {
  char buffer[32];
  std::snprintf(buffer, sizeof(buffer), "%0*zu", width, number);
  return buffer;
}

constexpr const char* kProductNames[] = {"Parafuso", "Porca",    "Arruela",   "Chapa",
                                         "Tubo",     "Cabo",     "Conector",  "Válvula",
                                         "Mangueira", "Rolamento", "Engrenagem", "Correia"};

}  // namespace

void FillDemoData(soci::session& sql, std::size_t products) {
  // The upper limit is what the tree codes can hold: 90 departments of 5 groups of 999 products
  // make 449550.
  if (products == 0 || products > kDemoMaxProducts) {
    throw vcl::Exception("Número de produtos deve estar entre 1 e " +
                             std::to_string(kDemoMaxProducts) + ".");
  }
  // Covers everything up to Commit, so an exception on the way leaves no partial demo. The caller
  // must not hold a WriteTransaction on the same SQLite file, because the queue refuses a second
  // one from the same thread.
  WriteTransaction tx(sql);

  sql << "INSERT INTO TIPOCUSTO (CDTIPOCUSTO, NMTIPOCUSTO, NRTIPOCUSTO) VALUES "
         "('01', 'Custo Atual', 1), ('02', 'Custo Médio', 2), ('03', 'Custo Anterior', 3)";
  // The third branch has no preset cost type.
  sql << "INSERT INTO FILIAL (CDFILIAL, NMFILIAL, CDTIPOCUSTOEXP) VALUES "
         "('0001', 'Matriz', '01'), ('0002', 'Filial Centro', '02'), ('0003', 'Filial Norte', NULL)";
  sql << "INSERT INTO FATORPRECO (CDFATPRECO, SGFATPRECO, NMFATPRECO) VALUES "
         "('001', 'VAR', 'Varejo'), ('002', 'ATA', 'Atacado'), ('003', 'EXP', 'Exportação')";
  // The formulas further down use the SGITFORPRECO values MO, FR, IM and DC, so a change to one of
  // these must be made there too.
  sql << "INSERT INTO ITFORPRECO (CDITFORPRECO, NMITFORPRECO, SGITFORPRECO, IDITFORPRECO) VALUES "
         "('001', 'Mão de Obra', 'MO', 'A'), ('002', 'Frete', 'FR', 'A'), "
         "('003', 'Impostos', 'IM', 'A'), ('004', 'Embalagem', 'EM', 'A'), "
         "('005', 'Margem de Lucro', 'ML', 'A'), ('006', 'Desconto Comercial', 'DC', 'D')";
  sql << "INSERT INTO PRECOBASE (CDPRECOBASE, DSPRECOBASE) VALUES "
         "('01', 'Preço de Venda'), ('02', 'Preço Promocional')";

  // Tree: departments "10".."99" of five groups "dd10".."dd50", each group with up to 999
  // products "ddgg001"...; the last-level products get the codes 1..N, the tree nodes follow.
  const std::size_t per_group = std::clamp<std::size_t>((products + 19) / 20, 5, 999);
  // Both divisions round up. 1000 products give 50 per group, 20 groups and 4 departments; 100000
  // give 999 per group, 101 groups and 21 departments, the last with a single group.
  const std::size_t groups = (products + per_group - 1) / per_group;
  const std::size_t departments = (groups + 4) / 5;

  // Products and costs, the bulk of a large demo, go through the engine's fastest write.
  TableWriter products_out(sql, "PRODUTO", {"CDPRODUTO", "CDARVPROD", "NMPRODUTO", "CDNVPRODUTO"});
  std::string code, tree, name;
  const auto add_product = [&](const char* level) {
    products_out.Set(0, code);
    products_out.Set(1, tree);
    products_out.Set(2, name);
    products_out.Set(3, std::string_view(level));
    products_out.AddRow();
  };
  // Tree nodes are numbered from N+1, each department just before its own groups, so they never
  // collide with product codes.
  std::size_t node_code = products;
  for (std::size_t d = 0; d < departments; ++d) {
    const std::string dep = std::to_string(10 + d);
    code = padded(++node_code, 10);
    tree = dep;
    name = "Departamento " + dep;
    add_product("1");
    for (std::size_t g = 0; g < 5 && d * 5 + g < groups; ++g) {
      const std::string group = dep + std::to_string(10 * (g + 1));
      code = padded(++node_code, 10);
      tree = group;
      name = "Grupo " + group;
      add_product("2");
    }
  }
  for (std::size_t i = 0; i < products; ++i) {
    // With 1000 products, i = 999 falls in group index 19: department 13, group "1350", position
    // 50, hence tree code "1350050".
    const std::size_t g = i / per_group;
    const std::string group = std::to_string(10 + g / 5) + std::to_string(10 * (g % 5 + 1));
    code = padded(i + 1, 10);
    tree = group + padded(i % per_group + 1, 3);
    name = std::string(kProductNames[i % std::size(kProductNames)]) + " " + padded(i + 1, 6);
    add_product("3");
  }
  products_out.Finish();

  TableWriter costs_out(sql, "CUSTOPRODUTO",
                        {"CDFILIAL", "CDPRODUTO", "VRCUSTOATUAL", "VRCUSTOMEDIO", "VRCUSTANTPROD"});
  const char* branches[] = {"0001", "0002", "0003"};
  for (std::size_t b = 0; b < std::size(branches); ++b) {
    // Set once per branch, so the inner loop relies on the writer keeping a field's value across
    // AddRow.
    costs_out.Set(0, std::string_view(branches[b]));
    for (std::size_t i = 0; i < products; ++i) {
      code = padded(i + 1, 10);
      // Starts between 10 and 259.75 in steps of a quarter, repeats after 1000 products, and rises
      // by 5 per branch. For i = 28, 1036 % 1000 = 36 gives 19 at the first branch and 24 at the
      // second.
      const double base = 10.0 + static_cast<double>((i * 37) % 1000) / 4.0 + 5.0 * b;
      costs_out.Set(1, code);
      costs_out.Set(2, base);
      costs_out.Set(3, base * 0.97);
      costs_out.Set(4, base * 0.95);
      costs_out.AddRow();
    }
  }
  costs_out.Finish();

  // Compositions at the head office, retail factor: the first 20 products with labour and
  // freight, the next five with taxes and a discount.
  std::string item, formula;
  double percent = 0;
  long long seq = 0;
  // Bound by reference: each execute sends the current values of these variables.
  soci::statement insert_item =
      (sql.prepare << "INSERT INTO FORMPRECOPCIO (CDFILIAL, CDPRODUTO, CDFATPRECO, CDITFORPRECO, "
                      "VRPEFORMPREC, DSFORMCALCPRECO, NRSEQFORMPRECOPCIO) "
                      "VALUES ('0001', :p, '001', :i, :v, :d, :s)",
       soci::use(code), soci::use(item), soci::use(percent), soci::use(formula), soci::use(seq));
  for (std::size_t i = 0; i < std::min<std::size_t>(products, 25); ++i) {
    code = padded(i + 1, 10);
    const bool plain = i < 20;
    formula = plain ? "PC+MO+FR" : "PC+IM-DC";
    item = plain ? "001" : "003";
    percent = plain ? 10.0 + static_cast<double>(i % 5) : 17.0;
    // Numbers run on across products, two per product: the eighth gets 15 and 16, with percents 12
    // and 5.
    ++seq;
    insert_item.execute(true);
    item = plain ? "002" : "006";
    percent = plain ? 5.0 : 5.0 + static_cast<double>(i % 3);
    ++seq;
    insert_item.execute(true);
  }
  // Products the price run cannot price, one for each reason of its error report (smaller
  // demos leave them out): 26 has no cost at the head office, 27 gives a negative price, 28
  // divides by zero, 29 has its items but no formula.
  if (products >= kDemoFaultsFrom) {
    // Needs the cost rows already written, hence after costs_out.Finish. The other two branches
    // keep their costs for this product.
    sql << "UPDATE CUSTOPRODUTO SET VRCUSTOATUAL = 0, VRCUSTOMEDIO = 0, VRCUSTANTPROD = 0 "
           "WHERE CDFILIAL = '0001' AND CDPRODUTO = '0000000026'";
    soci::indicator formula_ind = soci::i_ok;
    soci::statement insert_fault =
        (sql.prepare << "INSERT INTO FORMPRECOPCIO (CDFILIAL, CDPRODUTO, CDFATPRECO, CDITFORPRECO, "
                        "VRPEFORMPREC, DSFORMCALCPRECO, NRSEQFORMPRECOPCIO) "
                        "VALUES ('0001', :p, '001', :i, :v, :d, :s)",
         soci::use(code), soci::use(item), soci::use(percent), soci::use(formula, formula_ind),
         soci::use(seq));
    // Product 28 needs equal percents on its two items, since that is what brings MO-FR to zero.
    const struct {
      const char* product;
      const char* item;
      double percent;
      const char* formula;  // null: none stored
    } faults[] = {
        {"0000000027", "001", 10, "MO-PC"},
        {"0000000028", "001", 5, "PC/(MO-FR)"},
        {"0000000028", "002", 5, "PC/(MO-FR)"},
        {"0000000029", "001", 10, nullptr},
        {"0000000029", "002", 5, nullptr},
    };
    for (const auto& f : faults) {
      code = f.product;
      item = f.item;
      percent = f.percent;
      formula = f.formula ? f.formula : "";
      // The indicator makes the column NULL; the empty text beside it is then not stored.
      formula_ind = f.formula ? soci::i_ok : soci::i_null;
      ++seq;
      insert_fault.execute(true);
    }
  }
  // Leaves the counter at the last number used: 55 with the faulty products, 50 for 25 to 40
  // products, twice the count below that. Being an UPDATE, it needs the row to exist already.
  sql << "UPDATE SEQUENCIA SET NRULTIMO = :s WHERE NMSEQUENCIA = 'FORMPRECOPCIO'", soci::use(seq);

  tx.Commit();
  // PostgreSQL plans by its statistics, which a bulk load leaves behind.
  if (EngineOf(sql) == Engine::Postgresql) sql << "ANALYZE";
}

}  // namespace appserver
