/*
 * Packs a run of prices into one compact byte string and reads it back. The writer keeps the
 * product records and the table of distinct operators apart, because the table goes ahead of the
 * records yet is complete only after the last Add; Bytes joins the two. The reader takes the
 * header and table in its constructor, then Next decodes one product per call, each code being
 * rebuilt from the one before, so a block can only be read from its start.
 */
#include "appserver/JournalBlock.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/Exceptions.h"

namespace appserver {
namespace {

constexpr std::uint8_t kVersion = 1;
constexpr std::size_t kMaxOperators = 255;

// Shifting the bit pattern out lowest byte first makes the stored order independent of the
// machine's own; a NaN cost passes through as its bits.
void put_number(std::string& out, double value) {
  static_assert(std::numeric_limits<double>::is_iec559 && sizeof(double) == 8);
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof(bits));
  char bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
  out.append(bytes, sizeof(bytes));
}

}  // namespace

JournalBlockWriter::JournalBlockWriter(std::size_t bases) : bases_(bases) {
  if (bases > 255) throw vcl::EInvalidOperation("Preços base demais para o diário de um cálculo.");
  // Per product: 2 length bytes and 16 for price and cost leave 10 for the code's text; each base
  // takes at most 9, a mark and a double.
  body_.reserve(kProducts * (28 + bases * 9));
}

// A new operator standing at two bases counts twice here, though Add stores it once. With 254
// operators held, such a product gives 256 and is turned away, so the answer errs only towards
// opening another block early.
bool JournalBlockWriter::Fits(std::span<const OldPrice> old) const {
  if (products_ >= kProducts) return false;
  std::size_t unknown = 0;
  for (const OldPrice& o : old) {
    if (o.present && std::find(operators_.begin(), operators_.end(), o.operator_code) == operators_.end())
      ++unknown;
  }
  return operators_.size() + unknown <= kMaxOperators;
}

void JournalBlockWriter::Add(std::string_view product, double price, double cost,
                             std::span<const OldPrice> old) {
  if (old.size() != bases_) throw vcl::EInvalidOperation("Diário: preços antigos por preço base.");
  if (product.size() > 255) throw vcl::EInvalidOperation("Diário: código de produto longo demais.");
  // Strict byte order also refuses a repeated code.
  if (products_ > 0 && product <= std::string_view(last_)) {
    throw vcl::EInvalidOperation("Diário: produtos fora de ordem no bloco.");
  }
  // After "0012", the code "0015" is stored as shared 3, rest 1, "5". The first product of a block
  // meets an empty last_ and so is stored whole.
  std::size_t shared = 0;
  const std::size_t most = std::min({last_.size(), product.size(), std::size_t{255}});
  while (shared < most && last_[shared] == product[shared]) ++shared;
  body_ += static_cast<char>(shared);
  body_ += static_cast<char>(product.size() - shared);
  body_.append(product.substr(shared));
  put_number(body_, price);
  put_number(body_, cost);
  for (const OldPrice& o : old) {
    if (!o.present) {
      body_ += '\0';
      continue;
    }
    auto at = std::find(operators_.begin(), operators_.end(), o.operator_code);
    if (at == operators_.end()) {
      if (operators_.size() >= kMaxOperators || o.operator_code.size() > 255) {
        throw vcl::EInvalidOperation("Diário: operadores demais no bloco.");
      }
      operators_.emplace_back(o.operator_code);
      // Growing the vector may move its elements, so the iterator is taken again.
      at = operators_.end() - 1;
    }
    // Mark 0 is taken by the missing row, so indexes shift by one: the 255th operator gets mark
    // 255, the largest a byte holds.
    body_ += static_cast<char>(1 + (at - operators_.begin()));
    put_number(body_, o.value);
  }
  if (products_ == 0) first_.assign(product);
  last_.assign(product);
  ++products_;
}

std::string JournalBlockWriter::Bytes() const {
  std::string out;
  out.reserve(3 + operators_.size() * 11 + body_.size());
  out += static_cast<char>(kVersion);
  out += static_cast<char>(bases_);
  out += static_cast<char>(operators_.size());
  for (const std::string& op : operators_) {
    out += static_cast<char>(op.size());
    out += op;
  }
  out += body_;
  return out;
}

// Forgetting last_ matters as much as dropping the body: the next block's first code must not lean
// on a prefix that its reader would never see. The number of bases stays.
void JournalBlockWriter::Clear() {
  operators_.clear();
  body_.clear();
  first_.clear();
  last_.clear();
  products_ = 0;
}

JournalBlockReader::JournalBlockReader(std::string bytes) : bytes_(std::move(bytes)) {
  if (byte() != kVersion) broken();
  bases_ = byte();
  const std::size_t operators = byte();
  for (std::size_t i = 0; i < operators; ++i) operators_.emplace_back(text(byte()));
}

void JournalBlockReader::broken() {
  throw vcl::EDatabaseError("Bloco do diário de cálculos ilegível.");
}

std::uint8_t JournalBlockReader::byte() {
  if (at_ >= bytes_.size()) broken();
  return static_cast<std::uint8_t>(bytes_[at_++]);
}

double JournalBlockReader::number() {
  // at_ never passes the end, so this subtraction cannot wrap around.
  if (bytes_.size() - at_ < 8) broken();
  std::uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) {
    bits |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(bytes_[at_ + i])) << (8 * i);
  }
  at_ += 8;
  double value = 0;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

std::string_view JournalBlockReader::text(std::size_t size) {
  if (bytes_.size() - at_ < size) broken();
  const std::string_view out(bytes_.data() + at_, size);
  at_ += size;
  return out;
}

// Only an end exactly between two products returns false; bytes that stop inside a product throw,
// and `out` may then be partly filled.
bool JournalBlockReader::Next(JournalPrice& out) {
  if (at_ >= bytes_.size()) return false;
  const std::size_t shared = byte();
  const std::size_t rest = byte();
  // A prefix longer than the previous code would make resize pad it with zero bytes.
  if (shared > product_.size()) broken();
  product_.resize(shared);
  product_.append(text(rest));
  out.product = product_;
  out.price = number();
  const double cost = number();
  out.cost = std::isnan(cost) ? std::nullopt : std::optional<double>(cost);
  // Resetting both lists lets a caller reuse `out` without old prices of the previous product
  // showing through.
  out.old.assign(bases_, std::nullopt);
  out.old_operator.assign(bases_, std::string());
  for (std::size_t b = 0; b < bases_; ++b) {
    const std::size_t mark = byte();
    if (mark == 0) continue;
    if (mark > operators_.size()) broken();
    out.old[b] = number();
    out.old_operator[b] = operators_[mark - 1];
  }
  return true;
}

}  // namespace appserver
