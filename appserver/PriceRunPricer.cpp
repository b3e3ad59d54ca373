// The price run's pricing stage: the compositions of the marked products read in key order, each
// formula compiled once and evaluated with the product's values.

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>

#include "appserver/PriceRunImpl.h"
#include "appserver/RowStatement.h"

namespace appserver {

namespace {

// The bits of a 64-bit value spread over the whole word (splitmix64's finaliser): prints that
// differ in one input differ everywhere.
InputPrint mixed(std::uint64_t x) {
  // Without this addition an input of zero would stay zero, since the shifts and multiplications
  // below all map zero to zero.
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

// Rests on std::hash, whose values may differ between processes, so a print must not be stored for
// a later run.
InputPrint print_of(std::string_view text) { return mixed(std::hash<std::string_view>{}(text)); }

InputPrint print_of(double value) {
  std::uint64_t bits = 0;
  static_assert(sizeof bits == sizeof value);
  std::memcpy(&bits, &value, sizeof bits);
  return mixed(bits);
}

}  // namespace

// find searches codes_ by halves with a byte comparison, so the order the query gives the rows in
// is what makes look-ups work; codes_ is not changed after this.
Catalogue::Catalogue(soci::session& sql) {
  const auto rows =
      PrepareRowStatement(sql, "SELECT CDITFORPRECO, SGITFORPRECO FROM ITFORPRECO ORDER BY 1");
  while (rows->Step()) {
    const std::string_view code = rows->Text(0), abbreviation = rows->Text(1);
    // The factor of 3 makes the two texts count differently. With a plain XOR, a code equal to its
    // abbreviation would cancel to zero, and swapping the two would give the same print.
    codes_.push_back({std::string(code), slots_.Add(abbreviation),
                      mixed(print_of(code) ^ (print_of(abbreviation) * 3))});
  }
}

const Catalogue::Entry* Catalogue::find(std::string_view code) const {
  const auto at = std::lower_bound(codes_.begin(), codes_.end(), code,
                                   [](const Entry& entry, std::string_view c) { return entry.code < c; });
  return at != codes_.end() && at->code == code ? &*at : nullptr;
}

int Catalogue::SlotOf(std::string_view code) const {
  const Entry* entry = find(code);
  return entry != nullptr ? entry->slot : -1;
}

InputPrint Catalogue::PrintOf(std::string_view code) const {
  const Entry* entry = find(code);
  return entry != nullptr ? entry->print : print_of(code);
}

CompositionReader::CompositionReader(soci::session& sql, const Catalogue& catalogue, CostKind cost,
                                     std::string_view branch, std::string_view factor,
                                     std::string_view first, std::string_view last,
                                     std::size_t marked, bool prints)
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
      items_(*items_owner_),
      prints_(prints) {
  // Branch and factor are bound once for the reader's life; start binds only the product range
  // again, ?2 and ?3.
  costs_.Bind(1, branch);
  items_.Bind(1, branch);
  items_.Bind(4, factor);
  // Counts the branch's cost rows between the first and last marked product, to weigh one pass
  // against single look-ups.
  const auto in_range = PrepareRowStatement(
      sql, "SELECT count(*) FROM CUSTOPRODUTO WHERE CDFILIAL = ?1 AND CDPRODUTO BETWEEN ?2 AND ?3");
  in_range->Bind(1, branch);
  in_range->Bind(2, first);
  in_range->Bind(3, last);
  const long long products = in_range->Step() ? in_range->Integer(0) : 0;
  in_range->Reset();
  // An ordered pass reads every product of the range; a look-up costs about eight rows.
  dense_ = static_cast<long long>(marked) * 8 >= products;
  // With 100 products marked, a range of up to 800 is read in one pass; at 801 each Read looks up
  // its own product. The pass places both cursors here once and they only move forward, so a
  // product asked for out of order would be missed.
  if (dense_) start(first, last);
}

CompositionReader::~CompositionReader() = default;

// Merges two ordered cursors with the product asked for: each skips rows of smaller products,
// takes those that match and stops on the first larger one, which stays held for a later call.
void CompositionReader::Read(std::string_view product, Composition& out) {
  out.Clear();
  if (!dense_) start(product, product);
  while (cost_row_ && costs_.Text(0) < product) cost_row_ = costs_.Step();
  if (cost_row_ && costs_.Text(0) == product) {
    // A row with a NULL cost is used up like any other but leaves the product without a cost.
    out.has_cost = !costs_.IsNull(1);
    out.cost = costs_.Double(1);
    cost_row_ = costs_.Step();
  }
  while (item_row_ && items_.Text(0) < product) item_row_ = items_.Step();
  InputPrint items = 0;
  for (; item_row_ && items_.Text(0) == product; item_row_ = items_.Step()) {
    const std::string_view code = items_.Text(1);
    const double percent = items_.Double(2);
    // An item the catalogue lacks is kept, with slot -1.
    out.items.emplace_back(catalogue_.SlotOf(code), percent);
    // Items come in code order from the key on SQLite, in the order of the index on PostgreSQL.
    out.formula.Offer(code, items_.Text(3));
    // Summed, so that the order in which the engine gives the items does not count.
    if (prints_) items += mixed(catalogue_.PrintOf(code) ^ print_of(percent));
  }
  if (prints_) {
    const InputPrint cost = out.has_cost ? print_of(out.cost) : mixed(0);
    // The nested mixing and the factor of 5 give cost, items and formula different places in the
    // print, so equal values in two of them do not simply cancel.
    out.print = mixed(cost ^ mixed(items ^ (print_of(out.formula.Formula()) * 5)));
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

// Keeps references to the request's factor and products, so the request must outlive the pricer.
// values_ takes its size from catalogue_, which therefore has to be declared before it.
Pricer::Pricer(soci::session& sql, const PriceRunRequest& request)
    : sql_(sql),
      catalogue_(sql),
      cost_(request.cost),
      reads_(request.reads),
      factor_(request.factor),
      marked_(request.products),
      values_(static_cast<std::size_t>(catalogue_.Slots().Count()), kMissing) {}

Pricer::~Pricer() = default;

bool Pricer::Next(PricedBlock& out) {
  out.prices.clear();
  out.costs.clear();
  out.reads.clear();
  const std::span<const MarkedProducts::Row> rows = marked_.Rows();
  while (at_ < rows.size()) {
    const MarkedProducts::Row& m = rows[at_];
    const std::string_view branch = marked_.Branch(m);
    // The test of reader_ matters for a first branch with an empty code, which would equal the
    // initial branch_ and leave no reader open.
    if (!reader_ || branch != branch_) {
      // Returns before at_ moves, so the next call begins with this same row and opens its branch.
      if (!out.prices.empty() || !out.reads.empty()) return true;  // a block holds one branch
      start_branch(branch);
    }
    out.branch = branch_;
    const std::string_view product = marked_.Product(m);
    reader_->Read(product, composition_);
    const bool priced = price(m.row, product, out);
    // Failed products are recorded too. For reads marked priced, failed, priced, the third read
    // belongs to the second price.
    if (reads_) out.reads.push_back({m.row, composition_.print, priced});
    ++at_;
    // Without reads only prices fill a block, so failed products may make it span more than kBlock
    // rows of the list.
    if (out.prices.size() >= kBlock || out.reads.size() >= kBlock) return true;
  }
  // A last, partly filled block still counts as one; the call after it finds no rows left and
  // returns false.
  return !out.prices.empty() || !out.reads.empty();
}

// The rows are sorted by branch, so the branch ends at the first row of another. With at_ at 10
// and that row at 25, the reader gets rows 10 and 24 as its range and 15 as the number marked.
void Pricer::start_branch(std::string_view branch) {
  const std::span<const MarkedProducts::Row> rows = marked_.Rows();
  const auto end = std::find_if(rows.begin() + static_cast<std::ptrdiff_t>(at_), rows.end(),
                                [&](const MarkedProducts::Row& m) { return marked_.Branch(m) != branch; });
  const MarkedProducts::Row& last = *(end - 1);
  reader_.reset();  // its statements end before the next ones start
  reader_ = std::make_unique<CompositionReader>(
      sql_, catalogue_, cost_, branch, factor_, marked_.Product(rows[at_]), marked_.Product(last),
      static_cast<std::size_t>(end - rows.begin()) - at_, reads_);
  branch_ = branch;
}

bool Pricer::price(std::uint32_t row, std::string_view product, PricedBlock& out) {
  const Composition& c = composition_;
  const std::optional<double> cost = c.has_cost ? std::optional<double>(c.cost) : std::nullopt;
  // Compiled only for a product the cost lets through, as the checks come in that order.
  const pricing::CompiledFormula* formula =
      pricing::HasCost(cost) && !c.formula.Formula().empty() ? &compiled(c.formula.Formula()) : nullptr;
  // A null formula stands for a product with no usable cost or no formula text; the outcome tells
  // which reason applies.
  const pricing::PriceOutcome priced = pricing::PriceProduct(cost, formula, c.items, values_);
  if (!priced.price) {
    failed_.push_back({row, product, priced.reason, priced.reported});
    return false;
  }
  out.prices.emplace_back(product, *priced.price);
  out.costs.push_back(c.cost);
  return true;
}

// The reference points into the cache and holds only until a later call clears it, so it is used
// for one product and not kept.
const pricing::CompiledFormula& Pricer::compiled(const std::string& text) {
  if (const auto found = formulas_.find(std::string_view(text)); found != formulas_.end()) {
    return found->second;
  }
  if (formulas_.size() >= kMaxCompiled) formulas_.clear();
  pricing::CompiledFormula& formula = formulas_[text];
  // A text that fails to compile stays in the cache as well, so its warning is logged once and not
  // for each product that uses it, unless the cache starts again.
  if (!formula.Compile(text, &catalogue_.Slots())) {
    spdlog::warn("GetWhile: formula '{}' under factor {} does not evaluate: {}", text, factor_,
                 formula.Error());
  }
  return formula;
}

}  // namespace appserver
