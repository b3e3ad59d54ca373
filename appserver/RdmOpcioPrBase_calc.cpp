// The price calculation methods of "PED05906.rdmOpcioPrBase": product lists with costs and base
// prices, price bases, and the run that evaluates the formulas and stores the prices.

#include <soci/soci.h>
#include <spdlog/spdlog.h>

#include <cmath>
#include <cstdio>
#include <set>

#include "appserver/Database.h"
#include "appserver/PacketQuery.h"
#include "appserver/RdmOpcioPrBase.h"
#include "appserver/RdmOpcioPrBase_sql.h"
#include "platform/DateUtils.h"
#include "platform/Exceptions.h"
#include "platform/TextFold.h"
#include "pricing/CodeList.h"
#include "pricing/FormulaEvaluator.h"

namespace appserver {
namespace {

using vcl::TDataPacket;
using vcl::Variant;

std::string iso_date(vcl::TDateTime date) {
  int year = 0, month = 0, day = 0;
  vcl::DecodeDate(date, year, month, day);
  char text[16];
  std::snprintf(text, sizeof(text), "%04d-%02d-%02d", year, month, day);
  return text;
}

// Codes of a list of price bases as the list search writes it: any of , ; | or blanks between
// codes, quotes around them ignored.
std::vector<std::string> price_base_codes(const std::string& list) {
  return pricing::SplitCodes(
      list, [](char c) { return c == ',' || c == ';' || c == '|' || c == ' ' || c == '\t'; },
      [](char c) { return c == '\'' || c == '"'; });
}

std::vector<std::string> all_price_bases(soci::session& sql) {
  std::vector<std::string> codes;
  soci::rowset<std::string> rows =
      sql.prepare << "SELECT CDPRECOBASE FROM PRECOBASE ORDER BY CDPRECOBASE";
  for (const auto& c : rows) codes.push_back(c);
  return codes;
}

// The known codes of the list; the first unknown one is reported.
std::vector<std::string> checked_price_bases(soci::session& sql,
                                             const std::vector<std::string>& wanted,
                                             std::string& unknown) {
  const auto all = all_price_bases(sql);
  const std::set<std::string> known(all.begin(), all.end());
  for (const auto& c : wanted) {
    if (!known.count(c)) {
      unknown = c;
      return {};
    }
  }
  return wanted;
}

constexpr const char* kCurrentBasePrice =
    "coalesce((SELECT B.VRITEPREBASE FROM ITEMPRECOBASE B WHERE B.CDFILIAL = C.CDFILIAL AND "
    "B.CDPRODUTO = P.CDPRODUTO AND B.DTVALIPREBASE <= :hoje "
    "ORDER BY B.DTVALIPREBASE DESC, B.CDPRECOBASE LIMIT 1), 0)";

double round2(double value) { return std::round(value * 100.0) / 100.0; }

}  // namespace

Variant RdmOpcioPrBase::GetProdutoCalc(const std::string& branch, const std::string& first,
                                       const std::string& last, const std::string& level,
                                       const std::string& all, const std::string& factor) {
  const std::string today = iso_date(vcl::Date());
  const std::string lvl = vcl::Trim(level);
  return Success(SelectPacket(
      *sql_,
      {{"IDMARCADO", vcl::TFieldType::FixedChar, 1}, StringField("CDPRODUTO", 10),
       StringField("CDARVPROD", 20), StringField("NMPRODUTO", 50), FloatField("VRCUSTOATUAL"),
       FloatField("VRCUSTOMEDIO"), FloatField("VRITEPREBASE"), StringField("DSFORMCALCPRECO", 255),
       StringField("CDFILIAL", 4)},
      std::string("SELECT 'N', P.CDPRODUTO, P.CDARVPROD, P.NMPRODUTO, C.VRCUSTOATUAL, "
                  "C.VRCUSTOMEDIO, ") +
          kCurrentBasePrice +
          ", (SELECT max(F.DSFORMCALCPRECO) FROM FORMPRECOPCIO F WHERE F.CDFILIAL = C.CDFILIAL "
          "AND F.CDPRODUTO = P.CDPRODUTO AND F.CDFATPRECO = :fator), C.CDFILIAL "
          "FROM PRODUTO P JOIN CUSTOPRODUTO C ON C.CDPRODUTO = P.CDPRODUTO AND C.CDFILIAL = :filial "
          "WHERE (:nivel1 = '' OR P.CDNVPRODUTO = :nivel2) "
          "AND (:todos = 'T' OR (P.CDARVPROD >= :ini AND P.CDARVPROD <= :fim)) "
          "ORDER BY P.CDARVPROD",
      today, factor, branch, lvl, lvl, all, first, last));
}

Variant RdmOpcioPrBase::GetPrecoProdCalc(const Variant& list) {
  TDataPacket packet = ArgPacket(list, "getPrecoProd_Calc espera um pacote");
  const int product_at = packet.FieldIndex("CDPRODUTO");
  const int branch_at = packet.FieldIndex("CDFILIAL");
  if (product_at < 0 || branch_at < 0) {
    return Failure("Pacote de produtos sem os campos CDPRODUTO e CDFILIAL.");
  }
  const std::string today = iso_date(vcl::Date());
  std::string branch, product;
  soci::row row;
  soci::statement st =
      (sql_->prepare << std::string("SELECT P.CDARVPROD, P.NMPRODUTO, C.VRCUSTOATUAL, "
                                    "C.VRCUSTOMEDIO, C.VRCUSTANTPROD, ") +
                            kCurrentBasePrice +
                            " FROM PRODUTO P JOIN CUSTOPRODUTO C ON C.CDPRODUTO = P.CDPRODUTO "
                            "WHERE C.CDFILIAL = :f AND P.CDPRODUTO = :p",
       soci::use(today), soci::use(branch), soci::use(product), soci::into(row));
  const auto set = [&](vcl::PacketRow& r, const char* name, Variant value) {
    const int at = packet.FieldIndex(name);
    if (at >= 0) r[static_cast<std::size_t>(at)] = std::move(value);
  };
  // Only the current rows come back; the change log of the list stays with the client.
  TDataPacket result;
  result.Fields = packet.Fields;
  for (auto& r : packet.Rows) {
    branch = vcl::VarToStr(r[static_cast<std::size_t>(branch_at)]);
    product = vcl::VarToStr(r[static_cast<std::size_t>(product_at)]);
    if (st.execute(true)) {
      const double atual = ColumnValue(row, 2, vcl::TFieldType::Float).AsDouble();
      const double anterior = ColumnValue(row, 4, vcl::TFieldType::Float).AsDouble();
      set(r, "CDARVPROD", ColumnValue(row, 0, vcl::TFieldType::String));
      set(r, "NMPRODUTO", ColumnValue(row, 1, vcl::TFieldType::String));
      set(r, "VRCUSTOATUAL", atual);
      set(r, "VRCUSTOMEDIO", ColumnValue(row, 3, vcl::TFieldType::Float));
      set(r, "VRCUSTANTPROD", anterior);
      set(r, "VRDIFCUSTPROD", round2(atual - anterior));
      set(r, "VRPERDIFCUSTPR", anterior == 0 ? 0.0 : round2((atual - anterior) / anterior * 100.0));
      set(r, "VRITEPREBASE", ColumnValue(row, 5, vcl::TFieldType::Float));
    }
    result.Rows.push_back(std::move(r));
  }
  return Success(result);
}

Variant RdmOpcioPrBase::GetPrecoBase() {
  return Success(SelectPacket(
      *sql_,
      {{"IDMARCADO", vcl::TFieldType::FixedChar, 1}, StringField("CDPRECOBASE", 2),
       StringField("DSPRECOBASE", 30)},
      "SELECT 'N', CDPRECOBASE, DSPRECOBASE FROM PRECOBASE ORDER BY CDPRECOBASE"));
}

Variant RdmOpcioPrBase::GetLoop(std::string& list, const std::string& all) {
  std::vector<std::string> codes;
  if (all == "T") {
    codes = all_price_bases(*sql_);
  } else {
    std::string unknown;
    codes = checked_price_bases(*sql_, price_base_codes(list), unknown);
    if (!unknown.empty()) return Failure("Preço Base " + unknown + " não cadastrado.");
    if (codes.empty()) return Failure("Preço Base deve ser informado.");
  }
  // Written back resolved: the run that follows receives the codes themselves.
  list = pricing::JoinCodes(codes);
  TDataPacket packet;
  packet.Fields = {StringField("CDPRECOBASE", 2)};
  for (const auto& c : codes) packet.Rows.push_back({c});
  return Success(packet);
}

Variant RdmOpcioPrBase::GetWhile(vcl::TDateTime valid_from, std::string& list,
                                 const Variant& products, const std::string& factor) {
  const TDataPacket packet = ArgPacket(products, "GetWhile espera o pacote de produtos");
  const int mark_at = packet.FieldIndex("IDMARCADO");
  const int product_at = packet.FieldIndex("CDPRODUTO");
  const int branch_at = packet.FieldIndex("CDFILIAL");
  if (mark_at < 0 || product_at < 0 || branch_at < 0) {
    return Failure("Pacote de produtos sem os campos IDMARCADO, CDPRODUTO e CDFILIAL.");
  }
  if (vcl::DateOf(valid_from).value < vcl::Date().value) {
    return Failure("Validade inicial deve ser maior ou igual a data de hoje.");
  }
  const std::string valid = iso_date(valid_from);

  WriteTransaction tx(*sql_);
  std::vector<std::string> bases;
  if (vcl::Trim(list).empty()) {
    bases = all_price_bases(*sql_);
  } else {
    std::string unknown;
    bases = checked_price_bases(*sql_, price_base_codes(list), unknown);
    if (!unknown.empty()) return Failure("Preço Base " + unknown + " não cadastrado.");
  }
  if (bases.empty()) return Failure("Preço Base deve ser informado.");
  if (!IsRegistered(*sql_, Registered::Factor, factor)) {
    return Failure("Fator de Ajuste não cadastrado.");
  }

  std::string branch, product, base;
  double cost = 0;
  soci::indicator cost_ind = soci::i_ok;
  std::string tree, name;
  soci::statement read_product =
      (sql_->prepare << "SELECT C.VRCUSTOATUAL, P.CDARVPROD, P.NMPRODUTO FROM CUSTOPRODUTO C "
                        "JOIN PRODUTO P ON P.CDPRODUTO = C.CDPRODUTO "
                        "WHERE C.CDFILIAL = :f AND C.CDPRODUTO = :p",
       soci::use(branch), soci::use(product), soci::into(cost, cost_ind), soci::into(tree),
       soci::into(name));
  std::string abbreviation, formula;
  double percent = 0;
  soci::indicator formula_ind = soci::i_ok;
  soci::statement read_items =
      (sql_->prepare << std::string("SELECT I.SGITFORPRECO, F.VRPEFORMPREC, F.DSFORMCALCPRECO") +
                            kCompositionItems + " ORDER BY F.CDITFORPRECO",
       soci::use(branch), soci::use(product), soci::use(factor), soci::into(abbreviation),
       soci::into(percent), soci::into(formula, formula_ind));
  double price = 0;
  soci::statement store =
      (sql_->prepare << "INSERT INTO ITEMPRECOBASE (CDFILIAL, CDPRODUTO, CDPRECOBASE, "
                        "DTVALIPREBASE, VRITEPREBASE, CDOPERADOR) VALUES (:f, :p, :b, :d, :v, :o) "
                        "ON CONFLICT (CDFILIAL, CDPRODUTO, CDPRECOBASE, DTVALIPREBASE) "
                        "DO UPDATE SET VRITEPREBASE = excluded.VRITEPREBASE, "
                        "CDOPERADOR = excluded.CDOPERADOR",
       soci::use(branch), soci::use(product), soci::use(base), soci::use(valid), soci::use(price),
       soci::use(operator_));

  TDataPacket failed;
  failed.Fields = {StringField("CDPRODUTO", 10), StringField("CDARVPROD", 20),
                   StringField("NMPRODUTO", 50), FloatField("VRITEPREBASE"),
                   StringField("IDERRO", 1)};
  long long stored = 0;
  long long skipped = 0;
  for (const auto& r : packet.Rows) {
    if (vcl::VarToStr(r[static_cast<std::size_t>(mark_at)]) != "S") continue;
    branch = vcl::VarToStr(r[static_cast<std::size_t>(branch_at)]);
    product = vcl::VarToStr(r[static_cast<std::size_t>(product_at)]);
    if (!read_product.execute(true) || cost_ind != soci::i_ok) {
      ++skipped;  // no cost at the branch: nothing to price
      continue;
    }
    // Each item stands for its percentage of the cost.
    std::map<std::string, double> items;
    std::string product_formula;
    if (read_items.execute(true)) {
      do {
        items[abbreviation] = cost * percent / 100.0;
        if (product_formula.empty() && formula_ind == soci::i_ok && !vcl::Trim(formula).empty()) {
          product_formula = formula;
        }
      } while (read_items.fetch());
    }
    if (product_formula.empty()) {
      ++skipped;
      continue;
    }
    const pricing::FormulaResult result = pricing::EvaluateFormula(product_formula, cost, items);
    if (result.kind == pricing::FormulaResult::Kind::Invalid) {
      spdlog::warn("GetWhile: formula of {} at {}/{} is invalid: {}", product, branch, factor,
                   result.error);
      ++skipped;
      continue;
    }
    if (result.kind == pricing::FormulaResult::Kind::DivisionByZero) {
      failed.Rows.push_back({product, tree, name, 0.0, "Z"});
      continue;
    }
    price = round2(result.value);
    if (price < 0) {
      failed.Rows.push_back({product, tree, name, price, "N"});
      continue;
    }
    for (const auto& b : bases) {
      base = b;
      store.execute(true);
      ++stored;
    }
  }
  tx.Commit();
  list = pricing::JoinCodes(bases);
  spdlog::info("GetWhile by '{}': {} price(s) stored, {} failed, {} skipped (factor {})",
               operator_, stored, failed.Rows.size(), skipped, factor);
  return Success(vcl::VarArrayOf(
      {Variant(stored), failed.Rows.empty() ? Variant(vcl::Null) : vcl::PacketToVariant(failed)}));
}

}  // namespace appserver
