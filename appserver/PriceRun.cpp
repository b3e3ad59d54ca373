// The price run: the marked products of the list, the two stages (pricing on a thread of its own
// where the engine allows it, the sink on the caller's), the price table and the report of what
// failed.

#include "appserver/PriceRun.h"

#include <soci/soci.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>
#include <stop_token>
#include <thread>

#include "appserver/Database.h"
#include "appserver/PacketQuery.h"
#include "appserver/PriceRunImpl.h"
#include "appserver/RowStatement.h"
#include "platform/DateUtils.h"
#include "platform/PacketScanner.h"
#include "pricing/Marks.h"

namespace appserver {
namespace {

using vcl::Variant;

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

// Hands every priced block to the sink, the count of prices kept. With a reader of its own the
// reading and pricing run on a thread beside the sink's writes, which cost about as much again;
// otherwise they take turns.
std::size_t run_stages(Pricer& pricer, PriceSink& sink, bool beside) {
  std::size_t priced = 0;
  if (!beside) {
    PricedBlock block;
    while (pricer.Next(block)) {
      sink.Write(block);
      priced += block.prices.size();
    }
    sink.Finish();
    return priced;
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
  while (const std::optional<PricedBlock> block = channel.Pop()) {
    sink.Write(*block);
    priced += block->prices.size();
  }
  reader.join();
  sink.Finish();
  return priced;
}

}  // namespace

std::optional<CostKind> CostKindOf(std::string_view cost_type) {
  if (cost_type.empty() || cost_type == "01") return CostKind::Current;
  if (cost_type == "02") return CostKind::Average;
  if (cost_type == "03") return CostKind::Previous;
  return std::nullopt;
}

const char* CostColumn(CostKind kind) {
  switch (kind) {
    case CostKind::Current: return "VRCUSTOATUAL";
    case CostKind::Average: return "VRCUSTOMEDIO";
    case CostKind::Previous: return "VRCUSTANTPROD";
  }
  return "VRCUSTOATUAL";
}

std::string PriceDate(vcl::TDateTime date) {
  int year = 0, month = 0, day = 0;
  vcl::DecodeDate(date, year, month, day);
  char text[16];
  std::snprintf(text, sizeof(text), "%04d-%02d-%02d", year, month, day);
  return text;
}

ELongCode::ELongCode(std::size_t row)
    : vcl::Exception("código longo demais na linha " + std::to_string(row) +
                     " do pacote de produtos."),
      row_(row) {}

// ---- the marked products ---------------------------------------------------------------------

MarkedProducts::MarkedProducts(const vcl::Bytes& packet)
    : packet_(&packet),
      base_(reinterpret_cast<const char*>(packet.data())),
      scanner_(std::make_unique<vcl::TPacketScanner>(packet)) {
  mark_at_ = scanner_->FieldIndex("IDMARCADO");
  product_at_ = scanner_->FieldIndex("CDPRODUTO");
  branch_at_ = scanner_->FieldIndex("CDFILIAL");
}

MarkedProducts::~MarkedProducts() = default;
MarkedProducts::MarkedProducts(MarkedProducts&&) noexcept = default;
MarkedProducts& MarkedProducts::operator=(MarkedProducts&&) noexcept = default;

MarkedProducts::MarkedProducts(const vcl::Bytes& packet, std::vector<Row> rows)
    : packet_(&packet), base_(reinterpret_cast<const char*>(packet.data())), rows_(std::move(rows)) {}

MarkedProducts MarkedProducts::Part(std::size_t from, std::size_t count) const {
  const std::size_t begin = std::min(from, rows_.size());
  const std::size_t end = begin + std::min(count, rows_.size() - begin);
  MarkedProducts part(*packet_, std::vector<Row>(rows_.begin() + static_cast<std::ptrdiff_t>(begin),
                                                 rows_.begin() + static_cast<std::ptrdiff_t>(end)));
  part.mark_at_ = mark_at_;
  part.product_at_ = product_at_;
  part.branch_at_ = branch_at_;
  return part;
}

bool MarkedProducts::HasFields() const { return mark_at_ >= 0 && product_at_ >= 0 && branch_at_ >= 0; }

void MarkedProducts::Read() {
  if (!scanner_) return;
  vcl::TPacketScanner& scanner = *scanner_;
  // A text of the packet as a row keeps it; false when it is too long to be a code.
  const auto place = [&](std::string_view text, std::uint32_t& at, std::uint16_t& size) {
    if (text.size() > 0xFFFF) return false;
    at = text.empty() ? 0 : static_cast<std::uint32_t>(text.data() - base_);
    size = static_cast<std::uint16_t>(text.size());
    return true;
  };
  const auto text = [&](int field) {
    const vcl::TPacketCell& cell = scanner.Cells()[static_cast<std::size_t>(field)];
    return cell.kind == vcl::TPacketCell::Kind::Text ? cell.text : std::string_view();
  };
  rows_.reserve(scanner.RowCount());  // untouched where rows are not marked
  while (scanner.Next()) {
    if (!pricing::IsMarked(text(mark_at_))) continue;
    Row r;
    r.row = static_cast<std::uint32_t>(scanner.RowIndex());
    if (!place(text(branch_at_), r.branch_at, r.branch_size) ||
        !place(text(product_at_), r.product_at, r.product_size)) {
      throw ELongCode(r.row + 1);
    }
    rows_.push_back(r);
  }
  scanner_.reset();

  // Every marked row once, by branch and product; a product marked twice is priced once.
  const auto by_branch_and_product = [&](const Row& a, const Row& b) {
    const std::string_view ab = Branch(a), bb = Branch(b);
    if (ab != bb) return ab < bb;
    const std::string_view ap = Product(a), bp = Product(b);
    return ap != bp ? ap < bp : a.row < b.row;
  };
  // A list in code order (as its tree often is) needs no sort.
  if (!std::is_sorted(rows_.begin(), rows_.end(), by_branch_and_product)) {
    std::sort(rows_.begin(), rows_.end(), by_branch_and_product);
  }
  rows_.erase(std::unique(rows_.begin(), rows_.end(),
                          [&](const Row& a, const Row& b) {
                            return Branch(a) == Branch(b) && Product(a) == Product(b);
                          }),
              rows_.end());
}

// ---- the run ---------------------------------------------------------------------------------

PriceRunResult RunPrices(soci::session& sql, const PriceRunRequest& request, PriceSink& sink) {
  // On SQLite the compositions are read on a session of their own, which sees what was
  // committed before the caller's transaction began: the run reads no table it writes, and no
  // other writer commits while that transaction holds the write lock.
  const std::unique_ptr<soci::session> side = OpenSideReader(sql);
  if (side) *side << "BEGIN";
  PriceRunResult result;
  {
    // The run's statements end before its sessions do.
    Pricer pricer(side ? *side : sql, request);
    result.priced = run_stages(pricer, sink, side != nullptr);
    result.failures = std::move(pricer.Failures());
  }
  std::sort(result.failures.begin(), result.failures.end(),
            [](const PriceFailure& a, const PriceFailure& b) { return a.row < b.row; });
  return result;
}

namespace {

// The table behind a check: once the check refuses a block, nothing more is stored.
class CheckedTable final : public PriceSink {
 public:
  CheckedTable(PriceSink& table, PriceCheck& check) : table_(table), check_(check) {}
  void Write(const PricedBlock& block) override {
    storing_ = check_.Check(block) && storing_;
    if (storing_) table_.Write(block);
  }
  void Finish() override { table_.Finish(); }

 private:
  PriceSink& table_;
  PriceCheck& check_;
  bool storing_ = true;
};

}  // namespace

PriceRunResult StorePrices(soci::session& sql, const PriceRunRequest& request, PriceCheck* check,
                           long long* run) {
  PriceTable table(sql, request);
  PriceRunResult result;
  if (check != nullptr) {
    CheckedTable checked(table, *check);
    result = RunPrices(sql, request, checked);
  } else {
    result = RunPrices(sql, request, table);
  }
  result.stored = table.Stored();
  table.Failed(result.failures);
  if (run) *run = table.Run();
  return result;
}

vcl::TDataPacket FailedProductsPacket(soci::session& sql, const PriceRunResult& result,
                                      const MarkedProducts& products) {
  const std::vector<PriceFailure>& failed = result.failures;
  vcl::TDataPacket packet;
  packet.Fields = {StringField("CDPRODUTO", 10), StringField("CDARVPROD", 20),
                   StringField("NMPRODUTO", 50), FloatField("VRITEPREBASE"),
                   StringField("IDERRO", 1)};
  const auto names =
      PrepareRowStatement(sql, "SELECT CDARVPROD, NMPRODUTO FROM PRODUTO WHERE CDPRODUTO = ?1");
  std::vector<std::size_t> unknown;
  for (const PriceFailure& f : failed) {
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
    vcl::TPacketScanner rows(products.Packet());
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

}  // namespace appserver
