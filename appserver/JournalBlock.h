#pragma once
// The journal's packed block: the prices a run stored for a run of products of one branch, each
// with the price and operator that stood in its row at every price base before (CALCPRECOBLOCO).
//
// Layout, little-endian: a version byte (1), the number of price bases B, the number of distinct
// old operators K (at most 255) and each as a length byte and its text; then per product, in
// ascending code order: the length of the prefix it shares with the previous code, the length of
// the rest and the rest; the price stored (8-byte double) and the cost it was computed from
// (NaN when not known); then per price base, in the run's order, one byte: 0 when the row did not
// exist, else 1 + the index of its operator, followed by the old price (8-byte double).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace appserver {

// The row a price replaced at one price base.
struct OldPrice {
  bool present = false;
  double value = 0;
  std::string_view operator_code;  // owned elsewhere while the block is built
};

class JournalBlockWriter {
 public:
  // Products of a block beyond which the next product opens another: small blocks cost one row
  // more each, large ones a longer read for a product's history.
  static constexpr std::size_t kProducts = 256;

  explicit JournalBlockWriter(std::size_t bases);

  // Whether the product (after the last one added, of the same branch) fits into this block.
  bool Fits(std::span<const OldPrice> old) const;
  // `old` holds one entry per price base. vcl::EInvalidOperation for a product not after the
  // previous one or a code of more than 255 bytes.
  void Add(std::string_view product, double price, double cost, std::span<const OldPrice> old);

  bool Empty() const { return products_ == 0; }
  std::size_t Products() const { return products_; }
  const std::string& First() const { return first_; }
  const std::string& Last() const { return last_; }
  // The block's bytes.
  std::string Bytes() const;
  void Clear();

 private:
  std::size_t bases_;
  std::vector<std::string> operators_;
  std::string body_;
  std::string first_, last_;
  std::size_t products_ = 0;
};

// One product of a block as read back.
struct JournalPrice {
  std::string product;
  double price = 0;
  std::optional<double> cost;
  std::vector<std::optional<double>> old;  // per price base; nullopt: there was no row
  std::vector<std::string> old_operator;   // per price base; empty where there was no row
};

// Reads a block made by JournalBlockWriter; vcl::EDatabaseError for bytes that are not one.
class JournalBlockReader {
 public:
  explicit JournalBlockReader(std::string bytes);
  std::size_t Bases() const { return bases_; }
  // The next product, false after the last.
  bool Next(JournalPrice& out);

 private:
  [[noreturn]] static void broken();
  std::uint8_t byte();
  double number();
  std::string_view text(std::size_t size);

  std::string bytes_;
  std::size_t at_ = 0;
  std::size_t bases_ = 0;
  std::vector<std::string> operators_;
  std::string product_;
};

}  // namespace appserver
