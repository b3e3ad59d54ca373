// The price run's pricing stage: the compositions of the marked products read in key order, each
// formula compiled once and evaluated with the product's values.

#include <spdlog/spdlog.h>

#include <algorithm>
#include <optional>

#include "appserver/PriceRunImpl.h"
#include "appserver/RowStatement.h"

namespace appserver {

Catalogue::Catalogue(soci::session& sql) {
  const auto rows =
      PrepareRowStatement(sql, "SELECT CDITFORPRECO, SGITFORPRECO FROM ITFORPRECO ORDER BY 1");
  while (rows->Step()) codes_.emplace_back(rows->Text(0), slots_.Add(rows->Text(1)));
}

int Catalogue::SlotOf(std::string_view code) const {
  const auto at = std::lower_bound(codes_.begin(), codes_.end(), code,
                                   [](const auto& entry, std::string_view c) { return entry.first < c; });
  return at != codes_.end() && at->first == code ? at->second : -1;
}

CompositionReader::CompositionReader(soci::session& sql, const Catalogue& catalogue, CostKind cost,
                                     std::string_view branch, std::string_view factor,
                                     std::string_view first, std::string_view last,
                                     std::size_t marked)
    : catalogue_(catalogue),
      costs_owner_(PrepareRowStatement(
          sql, (std::string("SELECT CDPRODUTO, ") + CostColumn(cost) +
                " FROM CUSTOPRODUTO WHERE CDFILIAL = ?1 AND CDPRODUTO BETWEEN ?2 AND ?3 "
                "ORDER BY CDPRODUTO")
                   .c_str())),
      items_owner_(PrepareRowStatement(
          sql,
          "SELECT CDPRODUTO, CDITFORPRECO, VRPEFORMPREC, DSFORMCALCPRECO FROM FORMPRECOPCIO "
          "WHERE CDFILIAL = ?1 AND CDFATPRECO = ?4 AND CDPRODUTO BETWEEN ?2 AND ?3 "
          "ORDER BY CDPRODUTO")),
      costs_(*costs_owner_),
      items_(*items_owner_) {
  costs_.Bind(1, branch);
  items_.Bind(1, branch);
  items_.Bind(4, factor);
  const auto in_range = PrepareRowStatement(
      sql, "SELECT count(*) FROM CUSTOPRODUTO WHERE CDFILIAL = ?1 AND CDPRODUTO BETWEEN ?2 AND ?3");
  in_range->Bind(1, branch);
  in_range->Bind(2, first);
  in_range->Bind(3, last);
  const long long products = in_range->Step() ? in_range->Integer(0) : 0;
  in_range->Reset();
  // An ordered pass reads every product of the range; a look-up costs about eight rows.
  dense_ = static_cast<long long>(marked) * 8 >= products;
  if (dense_) start(first, last);
}

CompositionReader::~CompositionReader() = default;

void CompositionReader::Read(std::string_view product, Composition& out) {
  out.Clear();
  if (!dense_) start(product, product);
  while (cost_row_ && costs_.Text(0) < product) cost_row_ = costs_.Step();
  if (cost_row_ && costs_.Text(0) == product) {
    out.has_cost = !costs_.IsNull(1);
    out.cost = costs_.Double(1);
    cost_row_ = costs_.Step();
  }
  while (item_row_ && items_.Text(0) < product) item_row_ = items_.Step();
  for (; item_row_ && items_.Text(0) == product; item_row_ = items_.Step()) {
    const std::string_view code = items_.Text(1);
    out.items.emplace_back(catalogue_.SlotOf(code), items_.Double(2));
    // Items come in code order from the key on SQLite, in the order of the index on PostgreSQL.
    out.formula.Offer(code, items_.Text(3));
  }
}

void CompositionReader::start(std::string_view first, std::string_view last) {
  for (RowStatement* st : {&costs_, &items_}) {
    st->Reset();
    st->Bind(2, first);
    st->Bind(3, last);
  }
  cost_row_ = costs_.Step();
  item_row_ = items_.Step();
}

Pricer::Pricer(soci::session& sql, const PriceRunRequest& request)
    : sql_(sql),
      catalogue_(sql),
      cost_(request.cost),
      factor_(request.factor),
      marked_(request.products),
      values_(static_cast<std::size_t>(catalogue_.Slots().Count()), kMissing) {}

Pricer::~Pricer() = default;

bool Pricer::Next(PricedBlock& out) {
  out.prices.clear();
  out.costs.clear();
  const std::span<const MarkedProducts::Row> rows = marked_.Rows();
  while (at_ < rows.size()) {
    const MarkedProducts::Row& m = rows[at_];
    const std::string_view branch = marked_.Branch(m);
    if (!reader_ || branch != branch_) {
      if (!out.prices.empty()) return true;  // a block holds one branch
      start_branch(branch);
    }
    out.branch = branch_;
    const std::string_view product = marked_.Product(m);
    reader_->Read(product, composition_);
    price(m.row, product, out);
    ++at_;
    if (out.prices.size() >= kBlock) return true;
  }
  return !out.prices.empty();
}

void Pricer::start_branch(std::string_view branch) {
  const std::span<const MarkedProducts::Row> rows = marked_.Rows();
  const auto end = std::find_if(rows.begin() + static_cast<std::ptrdiff_t>(at_), rows.end(),
                                [&](const MarkedProducts::Row& m) { return marked_.Branch(m) != branch; });
  const MarkedProducts::Row& last = *(end - 1);
  reader_.reset();  // its statements end before the next ones start
  reader_ = std::make_unique<CompositionReader>(
      sql_, catalogue_, cost_, branch, factor_, marked_.Product(rows[at_]), marked_.Product(last),
      static_cast<std::size_t>(end - rows.begin()) - at_);
  branch_ = branch;
}

void Pricer::price(std::uint32_t row, std::string_view product, PricedBlock& out) {
  const Composition& c = composition_;
  const std::optional<double> cost = c.has_cost ? std::optional<double>(c.cost) : std::nullopt;
  // Compiled only for a product the cost lets through, as the checks come in that order.
  const pricing::CompiledFormula* formula =
      pricing::HasCost(cost) && !c.formula.Formula().empty() ? &compiled(c.formula.Formula()) : nullptr;
  const pricing::PriceOutcome priced = pricing::PriceProduct(cost, formula, c.items, values_);
  if (!priced.price) {
    failed_.push_back({row, product, priced.reason, priced.reported});
    return;
  }
  out.prices.emplace_back(product, *priced.price);
  out.costs.push_back(c.cost);
}

const pricing::CompiledFormula& Pricer::compiled(const std::string& text) {
  if (const auto found = formulas_.find(std::string_view(text)); found != formulas_.end()) {
    return found->second;
  }
  if (formulas_.size() >= kMaxCompiled) formulas_.clear();
  pricing::CompiledFormula& formula = formulas_[text];
  if (!formula.Compile(text, &catalogue_.Slots())) {
    spdlog::warn("GetWhile: formula '{}' under factor {} does not evaluate: {}", text, factor_,
                 formula.Error());
  }
  return formula;
}

}  // namespace appserver
