// The price calculation methods of "PED05906.rdmOpcioPrBase": product lists with costs and base
// prices, price bases, and the run (appserver/PriceRun.h) that evaluates the formulas and stores
// the prices.

#include <soci/soci.h>
#include <spdlog/spdlog.h>

#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "appserver/ArgumentText.h"
#include "appserver/Database.h"
#include "appserver/PacketQuery.h"
#include "appserver/PacketWriter.h"
#include "appserver/PriceRun.h"
#include "appserver/RdmOpcioPrBase.h"
#include "appserver/RdmOpcioPrBase_sql.h"
#include "platform/DateUtils.h"
#include "platform/Exceptions.h"
#include "platform/TextFold.h"
#include "pricing/CodeList.h"
#include "pricing/PriceRounding.h"

namespace appserver {
namespace {

using vcl::TDataPacket;
using vcl::Variant;

// Codes of a list of price bases as the list search writes it: any of , ; | or blanks between
// codes, quotes around them ignored.
std::vector<std::string> price_base_codes(const std::string& list) {
  // Splits only: whether the codes exist is settled by checked_price_bases, which both callers run
  // on this result.
  return pricing::SplitCodes(
      list, [](char c) { return c == ',' || c == ';' || c == '|' || c == ' ' || c == '\t'; },
      [](char c) { return c == '\'' || c == '"'; });
}

// Sorted by code, so a run over every base, and the list written back to the client, come in the
// same order each time.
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
  // The table is read once into a set, so each wanted code costs a look-up and not a query of its
  // own. Order and duplicates of the wanted codes pass through unchanged.
  const auto all = all_price_bases(sql);
  const std::set<std::string> known(all.begin(), all.end());
  for (const auto& c : wanted) {
    if (!known.count(c)) {
      // An empty result has two meanings: with `unknown` filled a code was not found, with
      // `unknown` untouched nothing was wanted. Callers therefore test `unknown` before they test
      // for an empty list.
      unknown = c;
      return {};
    }
  }
  return wanted;
}

std::string not_a_product_code(const char* which, const std::string& text) {
  return std::string(which) + " inválido: \"" + VisibleText(text) + "\" não é um código de produto.";
}

// The price whose validity began last, today included; among prices of the same day the lowest
// base code wins, and 0 stands for no price yet. With prices valid from 1 January and 1 March, a
// call in February shows January's. The text relies on the aliases P and C of the query around it,
// and its :hoje comes before that query's own placeholders, so today is the first value bound.
constexpr const char* kCurrentBasePrice =
    "coalesce((SELECT B.VRITEPREBASE FROM ITEMPRECOBASE B WHERE B.CDFILIAL = C.CDFILIAL AND "
    "B.CDPRODUTO = P.CDPRODUTO AND B.DTVALIPREBASE <= :hoje "
    "ORDER BY B.DTVALIPREBASE DESC, B.CDPRECOBASE LIMIT 1), 0)";

}  // namespace

// Lists the products that have a cost row at the branch, unmarked, with their costs, current base
// price and formula. The values after the SQL text follow its placeholders from left to right,
// which is why the level is passed twice; moving a piece of the text means moving its value too.
Variant RdmOpcioPrBase::GetProdutoCalc(const std::string& branch, const std::string& first,
                                       const std::string& last, const std::string& level,
                                       const std::string& cost_type, const std::string& all,
                                       const std::string& factor) {
  // The bounds are tree codes or nothing: a character that none holds is refused, never dropped.
  const std::optional<std::string> low = RangeBoundCode(first);
  // No value means a refused bound, while an empty text is a valid open one, so the optional is
  // tested and not the text.
  if (!low) return Failure(not_a_product_code("Produto inicial", first));
  const std::optional<std::string> high = RangeBoundCode(last);
  if (!high) return Failure(not_a_product_code("Produto final", last));
  const std::optional<std::string> lvl = RangeLevel(level);
  if (!lvl) return Failure("Nível de produto inválido: \"" + VisibleText(level) + "\".");
  // The cost type chosen on the composition screen prices the connection's next run.
  cost_type_ = vcl::Trim(cost_type);
  // By now the cost type is already replaced; the three refusals above return earlier and leave
  // the previous choice in force. It is stored unchecked: read_run_list decides later whether it
  // has a cost.
  const std::string today = PriceDate(vcl::Date());
  // "T" comes when the screen shows no product names, which is also the case for typed codes of
  // no product: it lists everything only when the range is open at both ends.
  const bool open_range = low->empty() && high->find_first_not_of('Z') == std::string::npos;
  // An upper bound that is empty or made only of Z counts as open, since the search for another
  // character finds nothing in either. "T" with bounds "" and "ZZZ" lists everything; "T" with
  // "01" and "ZZZ" still filters by the range. The level filter applies in both cases.
  const std::string every = all == "T" && open_range ? "T" : "";
  // A whole catalogue may be a million rows: they go into the packet one by one.
  return Success(SelectPacketBytes(
      *sql_,
      {{"IDMARCADO", vcl::TFieldType::FixedChar, 1}, StringField("CDPRODUTO", 10),
       StringField("CDARVPROD", 20), StringField("NMPRODUTO", 50), FloatField("VRCUSTOATUAL"),
       FloatField("VRCUSTOMEDIO"), FloatField("VRITEPREBASE"), StringField("DSFORMCALCPRECO", 255),
       StringField("CDFILIAL", 4)},
      std::string("SELECT 'N', P.CDPRODUTO, P.CDARVPROD, P.NMPRODUTO, C.VRCUSTOATUAL, "
                  "C.VRCUSTOMEDIO, ") +
          kCurrentBasePrice +
          ", " + ProductFormulaSql("C.CDFILIAL", "P.CDPRODUTO", ":fator") +
          ", C.CDFILIAL FROM PRODUTO P JOIN CUSTOPRODUTO C ON C.CDPRODUTO = P.CDPRODUTO AND "
          "C.CDFILIAL = :filial "
          "WHERE (:nivel1 = '' OR P.CDNVPRODUTO = :nivel2) "
          "AND (:todos = 'T' OR (P.CDARVPROD >= :ini AND P.CDARVPROD <= :fim)) "
          "ORDER BY P.CDARVPROD",
      today, factor, branch, *lvl, *lvl, every, *low, *high));
}

// Refreshes a product list sent by the client: each row gets today's costs, base price and the
// difference from the previous cost, while columns it does not know keep what was sent.
Variant RdmOpcioPrBase::GetPrecoProdCalc(const Variant& list) {
  TDataPacket packet = ArgPacket(list, "getPrecoProd_Calc espera um pacote");
  const int product_at = packet.FieldIndex("CDPRODUTO");
  const int branch_at = packet.FieldIndex("CDFILIAL");
  // Only these two are required, as they are the key of the look-up; other missing columns are
  // skipped by `set`.
  if (product_at < 0 || branch_at < 0) {
    return Failure("Pacote de produtos sem os campos CDPRODUTO e CDFILIAL.");
  }
  const std::string today = PriceDate(vcl::Date());
  // Bound by reference to the statement below, which is prepared once and run again for each row.
  // They must be declared before it, and the loop has to assign them before each execute.
  std::string branch, product;
  soci::row row;
  soci::statement st =
      (sql_->prepare << std::string("SELECT P.CDARVPROD, P.NMPRODUTO, C.VRCUSTOATUAL, "
                                    "C.VRCUSTOMEDIO, C.VRCUSTANTPROD, ") +
                            kCurrentBasePrice +
                            " FROM PRODUTO P JOIN CUSTOPRODUTO C ON C.CDPRODUTO = P.CDPRODUTO "
                            "WHERE C.CDFILIAL = :f AND P.CDPRODUTO = :p",
       soci::use(today), soci::use(branch), soci::use(product), soci::into(row));
  // Writes by name and ignores a field the packet lacks, so a client receives only the columns it
  // declared.
  const auto set = [&](vcl::PacketRow& r, const char* name, Variant value) {
    const int at = packet.FieldIndex(name);
    if (at >= 0) r[static_cast<std::size_t>(at)] = std::move(value);
  };
  // Only the current rows come back; the change log of the list stays with the client.
  TDataPacket result;
  // Copied and not moved: `set` still looks up column positions in `packet` while the loop runs.
  result.Fields = packet.Fields;
  for (auto& r : packet.Rows) {
    branch = vcl::VarToStr(r[static_cast<std::size_t>(branch_at)]);
    product = vcl::VarToStr(r[static_cast<std::size_t>(product_at)]);
    // False means no such product or no cost row at that branch. The row then goes back as it was
    // sent, so the result has as many rows as the list.
    if (st.execute(true)) {
      const double atual = ColumnValue(row, 2, vcl::TFieldType::Float).AsDouble();
      // The previous cost is the base of the percentage. From 10 to 12 the difference is 2 and the
      // percentage 2 / 10 * 100 = 20; a previous cost of 0 gives 0 percent, which avoids the
      // division.
      const double anterior = ColumnValue(row, 4, vcl::TFieldType::Float).AsDouble();
      set(r, "CDARVPROD", ColumnValue(row, 0, vcl::TFieldType::String));
      set(r, "NMPRODUTO", ColumnValue(row, 1, vcl::TFieldType::String));
      set(r, "VRCUSTOATUAL", atual);
      set(r, "VRCUSTOMEDIO", ColumnValue(row, 3, vcl::TFieldType::Float));
      set(r, "VRCUSTANTPROD", anterior);
      set(r, "VRDIFCUSTPROD", pricing::RoundHalfAwayFromZero(atual - anterior));
      set(r, "VRPERDIFCUSTPR",
          anterior == 0 ? 0.0 : pricing::RoundHalfAwayFromZero((atual - anterior) / anterior * 100.0));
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
    // The unknown code is reported first, because an unknown code also leaves `codes` empty and
    // would otherwise be answered as a missing list. Either refusal leaves the caller's `list` as
    // it came.
    std::string unknown;
    codes = checked_price_bases(*sql_, price_base_codes(list), unknown);
    if (!unknown.empty()) return Failure("Preço Base " + VisibleText(unknown) + " não cadastrado.");
    if (codes.empty()) return Failure("Preço Base deve ser informado.");
  }
  // Written back resolved: the run that follows receives the codes themselves.
  list = pricing::JoinCodes(codes);
  // One row per code, in the order of the list written back, so the client can step through
  // either.
  TDataPacket packet;
  packet.Fields = {StringField("CDPRECOBASE", 2)};
  for (const auto& c : codes) packet.Rows.push_back({c});
  return Success(packet);
}

// Three outcomes: a malformed argument throws CallError, a list or date the user can correct comes
// back as a Failure envelope, and nullopt means go on, with `marked` read and `cost` set. The rows
// are read last, after the checks that need only the header, the date and the cost type.
std::optional<Variant> RdmOpcioPrBase::read_run_list(const char* method, const Variant& products,
                                                     vcl::TDateTime valid_from,
                                                     std::optional<MarkedProducts>& marked,
                                                     CostKind& cost) {
  if (products.Type() != vcl::VarType::Bytes) {
    throw net::CallError("args", std::string(method) + " espera o pacote de produtos: recebeu " +
                                     products.TypeName() + ".");
  }
  const auto not_a_list = [method](const vcl::EDatabaseError& e) {
    return net::CallError("args", std::string(method) + " espera o pacote de produtos: " + VisibleText(e.what()));
  };
  // The list is read where it arrived: a list of many products is never built in memory.
  try {
    marked.emplace(products.AsBytes());
  } catch (const vcl::EDatabaseError& e) {
    throw not_a_list(e);
  }
  if (!marked->HasFields()) {
    return Failure("Pacote de produtos sem os campos IDMARCADO, CDPRODUTO e CDFILIAL.");
  }
  // Whole days are compared: today passes at any hour, yesterday is refused even at 23:59.
  if (vcl::DateOf(valid_from).value < vcl::Date().value) {
    return Failure("Validade inicial deve ser maior ou igual a data de hoje.");
  }
  // The type comes from this connection's last GetProdutoCalc, not from the arguments. An empty
  // code has a cost kind as well, so a run with no type chosen gets past this check.
  const std::optional<CostKind> kind = CostKindOf(cost_type_);
  if (!kind) return Failure("Tipo de Custo " + VisibleText(cost_type_) + " não tem custo por produto.");
  cost = *kind;
  try {
    // Reading can fail in two ways: a damaged packet is reported as not being a product list, a
    // code that is too long with its own text.
    marked->Read();
  } catch (const vcl::EDatabaseError& e) {
    throw not_a_list(e);
  } catch (const ELongCode& e) {
    throw net::CallError("args", std::string(method) + ": " + e.what());
  }
  // A run that prices nothing is no success: the screen's own words for a list with no mark.
  if (marked->Empty()) return Failure("Produto deve ser informado.");
  return std::nullopt;
}

std::optional<Variant> RdmOpcioPrBase::check_run_terms(const std::string& list,
                                                       const std::string& factor,
                                                       std::vector<std::string>& bases) {
  // A blank list means every base here, whereas GetLoop refuses it unless asked for all.
  if (vcl::Trim(list).empty()) {
    bases = all_price_bases(*sql_);
  } else {
    std::string unknown;
    bases = checked_price_bases(*sql_, price_base_codes(list), unknown);
    if (!unknown.empty()) return Failure("Preço Base " + VisibleText(unknown) + " não cadastrado.");
  }
  // Covers both ways of ending with nothing: no base registered at all, or a list that held no
  // code.
  if (bases.empty()) return Failure("Preço Base deve ser informado.");
  if (!IsRegistered(*sql_, Registered::Factor, factor)) {
    return Failure("Fator de Ajuste não cadastrado.");
  }
  return std::nullopt;
}

// Checks the list, then prices and stores inside one transaction. Products that fail are reported
// in the payload and do not stop the others from being stored.
Variant RdmOpcioPrBase::GetWhile(vcl::TDateTime valid_from, std::string& list,
                                 const Variant& products, const std::string& factor) {
  std::optional<MarkedProducts> marked;
  CostKind cost = CostKind::Current;
  // Done before the transaction opens, so a bad list never starts a write.
  if (std::optional<Variant> refused = read_run_list("GetWhile", products, valid_from, marked, cost)) {
    return *refused;
  }

  WriteTransaction tx(*sql_);
  std::vector<std::string> bases;
  // Bases and factor are checked inside the transaction that stores the prices. Returning here
  // leaves `tx` without a commit, which rolls it back.
  if (std::optional<Variant> refused = check_run_terms(list, factor, bases)) return *refused;

  // The marked products move into the request; from here on they are reached through
  // `request.products`, and `marked` must not be used.
  const PriceRunRequest request{std::move(*marked), factor, cost, bases, PriceDate(valid_from),
                                operator_};
  long long run = 0;
  const PriceRunResult result = StorePrices(*sql_, request, nullptr, &run);
  // Built before the commit, so that an exception while describing the failures also undoes the
  // prices.
  const TDataPacket failed = FailedProductsPacket(*sql_, result, request.products);
  tx.Commit();
  // Written only after the commit: a refused or failed run leaves the caller's list alone. A blank
  // list comes back as the codes that were actually priced.
  list = pricing::JoinCodes(bases);
  spdlog::info("GetWhile by '{}': run {}, {} price(s) stored for {} marked product(s), {} failed "
               "(factor {}, cost {})",
               operator_, run, result.stored, request.products.Count(), failed.Rows.size(), factor,
               CostColumn(cost));
  // The payload is [prices stored, failed products], with Null in place of an empty packet when
  // none failed.
  return Success(vcl::VarArrayOf({Variant(result.stored), failed.Rows.empty()
                                                              ? Variant(vcl::Null)
                                                              : vcl::PacketToVariant(failed)}));
}

}  // namespace appserver
