// The price calculation methods of "PED05906.rdmOpcioPrBase": product lists with costs and base
// prices, price bases, and the run that evaluates the formulas and stores the prices.

#include <soci/soci.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <stop_token>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "appserver/Database.h"
#include "appserver/PacketQuery.h"
#include "appserver/PacketWriter.h"
#include "appserver/RdmOpcioPrBase.h"
#include "appserver/RdmOpcioPrBase_sql.h"
#include "appserver/RowStatement.h"
#include "appserver/TableWriter.h"
#include "platform/DateUtils.h"
#include "platform/Exceptions.h"
#include "platform/PacketScanner.h"
#include "platform/TextFold.h"
#include "pricing/CodeList.h"
#include "pricing/FormulaEvaluator.h"
#include "pricing/PriceRounding.h"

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

// The column of CUSTOPRODUTO that holds the cost of a cost type; null for a type that has none.
// No type chosen is the current cost.
const char* cost_column(const std::string& cost_type) {
  if (cost_type.empty() || cost_type == "01") return "VRCUSTOATUAL";
  if (cost_type == "02") return "VRCUSTOMEDIO";
  if (cost_type == "03") return "VRCUSTANTPROD";
  return nullptr;
}

// ---- the price run ---------------------------------------------------------------------------

// Blanks and control characters only, as the framework's empty-text test reads it.
bool blank(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

// Why a marked product was reported instead of priced (IDERRO of the failed-products packet).
enum class Reason : char {
  Negative = 'N',
  DivisionByZero = 'Z',
  NoFormula = 'F',  // no stored formula under the factor, or one that does not evaluate
  NoCost = 'C',     // no cost of the chosen cost type at the branch
};

// A marked row of the list: where its branch and product stand in the packet's bytes, which
// outlive the run. Sixteen bytes, so that a list of 400,000 marked rows stays small beside the
// packet.
struct Marked {
  std::uint32_t branch_at = 0;
  std::uint32_t product_at = 0;
  std::uint32_t row = 0;
  std::uint16_t branch_size = 0;
  std::uint16_t product_size = 0;
};

// The texts of marked rows.
class MarkedTexts {
 public:
  explicit MarkedTexts(const vcl::Bytes& packet) : base_(reinterpret_cast<const char*>(packet.data())) {}
  std::string_view Branch(const Marked& m) const { return {base_ + m.branch_at, m.branch_size}; }
  std::string_view Product(const Marked& m) const { return {base_ + m.product_at, m.product_size}; }
  // A text of the packet as a marked row keeps it; false when it is too long to be a code.
  bool Place(std::string_view text, std::uint32_t& at, std::uint16_t& size) const {
    if (text.size() > 0xFFFF) return false;
    at = text.empty() ? 0 : static_cast<std::uint32_t>(text.data() - base_);
    size = static_cast<std::uint16_t>(text.size());
    return true;
  }

 private:
  const char* base_;
};

struct Failed {
  std::uint32_t row = 0;
  std::string_view product;
  Reason reason = Reason::NoCost;
  std::optional<double> price;
};

// The item catalogue in memory: each code with the slot of its abbreviation.
class Catalogue {
 public:
  explicit Catalogue(soci::session& sql) {
    const auto rows =
        PrepareRowStatement(sql, "SELECT CDITFORPRECO, SGITFORPRECO FROM ITFORPRECO ORDER BY 1");
    while (rows->Step()) codes_.emplace_back(rows->Text(0), slots_.Add(rows->Text(1)));
  }
  int SlotOf(std::string_view code) const {
    const auto at = std::lower_bound(codes_.begin(), codes_.end(), code,
                                     [](const auto& entry, std::string_view c) { return entry.first < c; });
    return at != codes_.end() && at->first == code ? at->second : -1;
  }
  const pricing::ItemSlots& Slots() const { return slots_; }

 private:
  std::vector<std::pair<std::string, int>> codes_;
  pricing::ItemSlots slots_;
};

// What the run knows of one product: its cost and its composition under the factor. Kept from
// product to product, so that its storage is reused.
struct Composition {
  bool has_cost = false;
  double cost = 0;
  std::vector<std::pair<int, double>> items;  // slot and percentage
  std::string formula;                        // the non-blank formula of the lowest item code
  std::string formula_item;

  void Clear() {
    has_cost = false;
    cost = 0;
    items.clear();
    formula.clear();
    formula_item.clear();
  }
};

// The compositions of one branch's marked products, asked for in ascending product order. With
// many of the range's products marked it runs one ordered pass over the costs and one over the
// items; with few, the same statements once per product.
class CompositionReader {
 public:
  CompositionReader(soci::session& sql, const Catalogue& catalogue, const char* cost_col,
                    std::string_view branch, std::string_view factor, std::string_view first,
                    std::string_view last, std::size_t marked)
      : catalogue_(catalogue),
        costs_owner_(PrepareRowStatement(
            sql, (std::string("SELECT CDPRODUTO, ") + cost_col +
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

  void Read(std::string_view product, Composition& out) {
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
      // Once a formula is found, only an item of a lower code can replace it (items come in code
      // order from the key on SQLite, in the order of the index on PostgreSQL).
      if (!out.formula.empty() && code > out.formula_item) continue;
      const std::string_view formula = items_.Text(3);
      if (!blank(formula)) {
        out.formula.assign(formula);
        out.formula_item.assign(code);
      }
    }
  }

 private:
  void start(std::string_view first, std::string_view last) {
    for (RowStatement* st : {&costs_, &items_}) {
      st->Reset();
      st->Bind(2, first);
      st->Bind(3, last);
    }
    cost_row_ = costs_.Step();
    item_row_ = items_.Step();
  }

  const Catalogue& catalogue_;
  std::unique_ptr<RowStatement> costs_owner_, items_owner_;
  RowStatement& costs_;
  RowStatement& items_;
  bool dense_ = false;
  bool cost_row_ = false;  // the cursor holds a row not read yet
  bool item_row_ = false;
};

struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// The prices of a run of marked products of one branch, as they are to be stored.
struct PricedBlock {
  std::string_view branch;
  std::vector<std::pair<std::string_view, double>> prices;  // product (in the list) and price
};

// Reads and prices the marked products branch by branch, a block at a time, and keeps what
// failed. Reads only: its session may be another than the one that stores the prices.
class Pricer {
 public:
  // Products per block: small beside the list, large enough that handing a block over costs
  // nothing next to pricing it.
  static constexpr std::size_t kBlock = 4096;

  Pricer(soci::session& sql, const char* cost_col, const std::string& factor,
         std::span<const Marked> marked, const MarkedTexts& texts)
      : sql_(sql),
        catalogue_(sql),
        cost_col_(cost_col),
        factor_(factor),
        marked_(marked),
        texts_(texts),
        values_(static_cast<std::size_t>(catalogue_.Slots().Count()), kMissing) {}

  // The next block of prices; false once every marked product was read.
  bool Next(PricedBlock& out) {
    out.prices.clear();
    while (at_ < marked_.size()) {
      const Marked& m = marked_[at_];
      const std::string_view branch = texts_.Branch(m);
      if (!reader_ || branch != branch_) {
        if (!out.prices.empty()) return true;  // a block holds one branch
        start_branch(branch);
      }
      out.branch = branch_;
      const std::string_view product = texts_.Product(m);
      reader_->Read(product, composition_);
      price(m.row, product, out);
      ++at_;
      if (out.prices.size() >= kBlock) return true;
    }
    return !out.prices.empty();
  }

  std::vector<Failed>& Failures() { return failed_; }

 private:
  static constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();
  // Distinct texts kept compiled; past this many the cache starts again (memory stays bounded
  // when every product has a formula of its own).
  static constexpr std::size_t kMaxCompiled = 1 << 16;

  void start_branch(std::string_view branch) {
    const auto end = std::find_if(marked_.begin() + static_cast<std::ptrdiff_t>(at_), marked_.end(),
                                  [&](const Marked& m) { return texts_.Branch(m) != branch; });
    const Marked& last = *(end - 1);
    reader_.reset();  // its statements end before the next ones start
    reader_ = std::make_unique<CompositionReader>(
        sql_, catalogue_, cost_col_, branch, factor_, texts_.Product(marked_[at_]),
        texts_.Product(last), static_cast<std::size_t>(end - marked_.begin()) - at_);
    branch_ = branch;
  }

  void price(std::uint32_t row, std::string_view product, PricedBlock& out) {
    const Composition& c = composition_;
    const auto fail = [&](Reason reason, std::optional<double> value = std::nullopt) {
      failed_.push_back({row, product, reason, value});
    };
    // A cost of zero is the schema's "no cost": the product was never costed at the branch.
    if (!c.has_cost || c.cost == 0) return fail(Reason::NoCost);
    if (c.formula.empty()) return fail(Reason::NoFormula);
    const pricing::CompiledFormula& formula = compiled(c.formula);
    if (!formula.Valid()) return fail(Reason::NoFormula);
    // Each item stands for its percentage of the cost.
    for (const auto& [slot, percent] : c.items) {
      if (slot >= 0) values_[static_cast<std::size_t>(slot)] = c.cost * percent / 100.0;
    }
    const pricing::FormulaResult result = formula.Evaluate(c.cost, values_);
    for (const auto& item : c.items) {
      if (item.first >= 0) values_[static_cast<std::size_t>(item.first)] = kMissing;
    }
    switch (result.kind) {
      case pricing::FormulaResult::Kind::Invalid: return fail(Reason::NoFormula);
      case pricing::FormulaResult::Kind::DivisionByZero: return fail(Reason::DivisionByZero);
      case pricing::FormulaResult::Kind::Ok: break;
    }
    const double value = pricing::RoundHalfAwayFromZero(result.value);
    if (value < 0) return fail(Reason::Negative, value);
    out.prices.emplace_back(product, value);
  }

  const pricing::CompiledFormula& compiled(const std::string& text) {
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

  soci::session& sql_;
  Catalogue catalogue_;
  const char* cost_col_;
  const std::string& factor_;
  std::span<const Marked> marked_;
  const MarkedTexts& texts_;
  std::size_t at_ = 0;  // the next marked product to read
  std::string_view branch_;
  std::unique_ptr<CompositionReader> reader_;
  std::vector<double> values_;  // item values by slot, NaN for an item the product lacks
  Composition composition_;
  std::unordered_map<std::string, pricing::CompiledFormula, TextHash, std::equal_to<>> formulas_;
  std::vector<Failed> failed_;
};

// Stores priced blocks at every price base chosen.
class PriceStore {
 public:
  PriceStore(soci::session& sql, const std::string& valid, const std::string& operator_code,
             const std::vector<std::string>& bases)
      : bases_(bases),
        store_(sql, "ITEMPRECOBASE",
               {"CDFILIAL", "CDPRODUTO", "CDPRECOBASE", "DTVALIPREBASE", "VRITEPREBASE",
                "CDOPERADOR"},
               4) {
    store_.Set(3, valid);
    store_.Set(5, operator_code);
  }

  void Write(const PricedBlock& block) {
    store_.Set(0, block.branch);
    for (const auto& [product, value] : block.prices) {
      store_.Set(1, product);
      store_.Set(4, value);
      for (const std::string& base : bases_) {
        store_.Set(2, base);
        store_.AddRow();
        ++stored_;
      }
    }
  }
  // Every price is in the table.
  void Finish() { store_.Finish(); }
  long long Stored() const { return stored_; }

 private:
  const std::vector<std::string>& bases_;
  TableWriter store_;
  long long stored_ = 0;
};

// Priced blocks handed from the thread that reads to the one that writes, a few at most.
class BlockChannel {
 public:
  // False when the reader was asked to stop.
  bool Push(PricedBlock block, std::stop_token stop) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait(lock, stop, [&] { return blocks_.size() < kCapacity; })) return false;
    blocks_.push_back(std::move(block));
    changed_.notify_all();
    return true;
  }
  // Nothing once the reader is done and every block was taken; rethrows what stopped it.
  std::optional<PricedBlock> Pop() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !blocks_.empty() || closed_; });
    if (blocks_.empty()) {
      if (error_) std::rethrow_exception(error_);
      return std::nullopt;
    }
    PricedBlock block = std::move(blocks_.front());
    blocks_.pop_front();
    changed_.notify_all();
    return block;
  }
  void Close(std::exception_ptr error = nullptr) {
    const std::lock_guard lock(mutex_);
    closed_ = true;
    error_ = std::move(error);
    changed_.notify_all();
  }

 private:
  static constexpr std::size_t kCapacity = 4;
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::deque<PricedBlock> blocks_;
  bool closed_ = false;
  std::exception_ptr error_;
};

// Prices and stores every marked product. With a reader of its own the reading and pricing run
// on a thread beside the writes, which cost about as much again; otherwise they take turns.
void run_prices(Pricer& pricer, PriceStore& store, bool beside) {
  if (!beside) {
    PricedBlock block;
    while (pricer.Next(block)) store.Write(block);
    store.Finish();
    return;
  }
  BlockChannel channel;
  // Stopped and joined on the way out, also when a write fails.
  std::jthread reader([&](std::stop_token stop) {
    try {
      PricedBlock block;
      while (pricer.Next(block)) {
        if (!channel.Push(std::move(block), stop)) return;
        block = PricedBlock{};
      }
      channel.Close();
    } catch (...) {
      channel.Close(std::current_exception());
    }
  });
  while (const std::optional<PricedBlock> block = channel.Pop()) store.Write(*block);
  reader.join();
  store.Finish();
}

// The failed products in the list's order, with tree code and name from the catalogue of
// products (from the list itself for a product the database does not know).
TDataPacket failed_packet(soci::session& sql, std::vector<Failed>& failed, const vcl::Bytes& list) {
  std::sort(failed.begin(), failed.end(),
            [](const Failed& a, const Failed& b) { return a.row < b.row; });
  TDataPacket packet;
  packet.Fields = {StringField("CDPRODUTO", 10), StringField("CDARVPROD", 20),
                   StringField("NMPRODUTO", 50), FloatField("VRITEPREBASE"),
                   StringField("IDERRO", 1)};
  const auto names =
      PrepareRowStatement(sql, "SELECT CDARVPROD, NMPRODUTO FROM PRODUTO WHERE CDPRODUTO = ?1");
  std::vector<std::size_t> unknown;
  for (const Failed& f : failed) {
    names->Bind(1, f.product);
    Variant tree(vcl::Null), name(vcl::Null);
    if (names->Step()) {
      tree = Variant(names->Text(0));
      name = Variant(names->Text(1));
      names->Reset();
    } else {
      unknown.push_back(packet.Rows.size());
    }
    packet.Rows.push_back({Variant(f.product), tree, name,
                           f.price ? Variant(*f.price) : Variant(vcl::Null),
                           Variant(std::string(1, static_cast<char>(f.reason)))});
  }
  if (!unknown.empty()) {
    vcl::TPacketScanner rows(list);
    const int tree_at = rows.FieldIndex("CDARVPROD");
    const int name_at = rows.FieldIndex("NMPRODUTO");
    std::size_t next = 0;
    while (next < unknown.size() && rows.Next()) {
      const std::size_t at = unknown[next];
      if (rows.RowIndex() != failed[at].row) continue;
      const auto text = [&](int field) {
        if (field < 0) return Variant(vcl::Null);
        const vcl::TPacketCell& cell = rows.Cells()[static_cast<std::size_t>(field)];
        return cell.kind == vcl::TPacketCell::Kind::Text ? Variant(cell.text) : Variant(vcl::Null);
      };
      packet.Rows[at][1] = text(tree_at);
      packet.Rows[at][2] = text(name_at);
      ++next;
    }
  }
  return packet;
}

}  // namespace

Variant RdmOpcioPrBase::GetProdutoCalc(const std::string& branch, const std::string& first,
                                       const std::string& last, const std::string& level,
                                       const std::string& cost_type, const std::string& all,
                                       const std::string& factor) {
  // The cost type chosen on the composition screen prices the connection's next run.
  cost_type_ = vcl::Trim(cost_type);
  const std::string today = iso_date(vcl::Date());
  const std::string lvl = vcl::Trim(level);
  // "T" comes when the screen shows no product names, which is also the case for typed codes of
  // no product: it lists everything only when the range is open at both ends.
  const bool open_range = vcl::Trim(first).empty() && last.find_first_not_of('Z') == std::string::npos;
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
          ", (SELECT max(F.DSFORMCALCPRECO) FROM FORMPRECOPCIO F WHERE F.CDFILIAL = C.CDFILIAL "
          "AND F.CDPRODUTO = P.CDPRODUTO AND F.CDFATPRECO = :fator), C.CDFILIAL "
          "FROM PRODUTO P JOIN CUSTOPRODUTO C ON C.CDPRODUTO = P.CDPRODUTO AND C.CDFILIAL = :filial "
          "WHERE (:nivel1 = '' OR P.CDNVPRODUTO = :nivel2) "
          "AND (:todos = 'T' OR (P.CDARVPROD >= :ini AND P.CDARVPROD <= :fim)) "
          "ORDER BY P.CDARVPROD",
      today, factor, branch, lvl, lvl, every, first, last));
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
  if (products.Type() != vcl::VarType::Bytes) {
    throw net::CallError("args", "GetWhile espera o pacote de produtos: recebeu " +
                                     products.TypeName() + ".");
  }
  // The list is read where it arrived: a list of many products is never built in memory.
  const vcl::Bytes& bytes = products.AsBytes();
  std::optional<vcl::TPacketScanner> scanner;
  try {
    scanner.emplace(bytes);
  } catch (const vcl::EDatabaseError& e) {
    throw net::CallError("args", std::string("GetWhile espera o pacote de produtos: ") + e.what());
  }
  const int mark_at = scanner->FieldIndex("IDMARCADO");
  const int product_at = scanner->FieldIndex("CDPRODUTO");
  const int branch_at = scanner->FieldIndex("CDFILIAL");
  if (mark_at < 0 || product_at < 0 || branch_at < 0) {
    return Failure("Pacote de produtos sem os campos IDMARCADO, CDPRODUTO e CDFILIAL.");
  }
  if (vcl::DateOf(valid_from).value < vcl::Date().value) {
    return Failure("Validade inicial deve ser maior ou igual a data de hoje.");
  }
  const char* cost_col = cost_column(cost_type_);
  if (cost_col == nullptr) {
    return Failure("Tipo de Custo " + cost_type_ + " não tem custo por produto.");
  }
  const std::string valid = iso_date(valid_from);

  // Every marked row once, by branch and product; a product marked twice is priced once.
  const MarkedTexts texts(bytes);
  std::vector<Marked> marked;
  marked.reserve(scanner->RowCount());  // untouched where rows are not marked
  try {
    const auto text = [&](int field) {
      const vcl::TPacketCell& cell = scanner->Cells()[static_cast<std::size_t>(field)];
      return cell.kind == vcl::TPacketCell::Kind::Text ? cell.text : std::string_view();
    };
    while (scanner->Next()) {
      if (text(mark_at) != "S") continue;
      Marked m;
      m.row = static_cast<std::uint32_t>(scanner->RowIndex());
      if (!texts.Place(text(branch_at), m.branch_at, m.branch_size) ||
          !texts.Place(text(product_at), m.product_at, m.product_size)) {
        throw net::CallError("args", "GetWhile: código longo demais na linha " +
                                         std::to_string(m.row + 1) + " do pacote de produtos.");
      }
      marked.push_back(m);
    }
  } catch (const vcl::EDatabaseError& e) {
    throw net::CallError("args", std::string("GetWhile espera o pacote de produtos: ") + e.what());
  }
  const auto by_branch_and_product = [&](const Marked& a, const Marked& b) {
    const std::string_view ab = texts.Branch(a), bb = texts.Branch(b);
    if (ab != bb) return ab < bb;
    const std::string_view ap = texts.Product(a), bp = texts.Product(b);
    return ap != bp ? ap < bp : a.row < b.row;
  };
  // A list in code order (as its tree often is) needs no sort.
  if (!std::is_sorted(marked.begin(), marked.end(), by_branch_and_product)) {
    std::sort(marked.begin(), marked.end(), by_branch_and_product);
  }
  marked.erase(std::unique(marked.begin(), marked.end(),
                           [&](const Marked& a, const Marked& b) {
                             return texts.Branch(a) == texts.Branch(b) &&
                                    texts.Product(a) == texts.Product(b);
                           }),
               marked.end());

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

  TDataPacket failed;
  long long stored = 0;
  {
    // On SQLite the compositions are read on a session of their own, which sees what was
    // committed before this transaction began: the run reads no table it writes, and no other
    // writer commits while it holds the write lock.
    const std::unique_ptr<soci::session> side = OpenSideReader(*sql_);
    if (side) *side << "BEGIN";
    // The run's statements end before its sessions and the transaction do.
    Pricer pricer(side ? *side : *sql_, cost_col, factor, marked, texts);
    PriceStore store(*sql_, valid, operator_, bases);
    run_prices(pricer, store, side != nullptr);
    stored = store.Stored();
    failed = failed_packet(*sql_, pricer.Failures(), bytes);
  }
  tx.Commit();
  list = pricing::JoinCodes(bases);
  spdlog::info("GetWhile by '{}': {} price(s) stored for {} marked product(s), {} failed "
               "(factor {}, cost {})",
               operator_, stored, marked.size(), failed.Rows.size(), factor, cost_col);
  return Success(vcl::VarArrayOf(
      {Variant(stored), failed.Rows.empty() ? Variant(vcl::Null) : vcl::PacketToVariant(failed)}));
}

}  // namespace appserver
