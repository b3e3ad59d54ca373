#pragma once
// Reads an encoded data packet row by row without building it: for a reader that needs a few
// columns of a large packet, such as the server's price run over a list of products.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DataPacket.h"

namespace vcl {

// One cell as the packet holds it. Text points into the packet's bytes; dates are numbers (days
// since 1899-12-30), integers and booleans are numbers and booleans.
struct TPacketCell {
  enum class Kind : std::uint8_t { Null, Text, Number, Boolean };
  Kind kind = Kind::Null;
  std::string_view text;
  double number = 0;
  bool boolean = false;
};

class TPacketScanner {
 public:
  // Checks the packet as DecodePacket does (EDatabaseError "Pacote de dados inválido: ...") but
  // for its rows, which Next checks one by one (and, when they end the packet, what follows the
  // last). `bytes` must outlive the scanner.
  explicit TPacketScanner(const Bytes& bytes);
  TPacketScanner(const TPacketScanner&) = delete;
  TPacketScanner& operator=(const TPacketScanner&) = delete;

  const std::vector<TFieldDefData>& Fields() const { return fields_; }
  int FieldIndex(const std::string& name) const;  // ignoring case; -1 when absent
  std::size_t RowCount() const { return row_count_; }

  // Reads the next row; false after the last. A row that does not hold one value per field, each
  // one its field can hold, raises as DecodePacket does.
  bool Next();
  // The cells of the row read last, in field order (valid until the next call).
  const std::vector<TPacketCell>& Cells() const { return cells_; }
  std::size_t RowIndex() const { return next_row_ - 1; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::vector<TFieldDefData> fields_;
  std::size_t rows_at_ = 0;  // offset of the first row
  std::size_t row_count_ = 0;
  std::size_t cursor_ = 0;   // offset of the next row
  std::size_t next_row_ = 0;
  bool rows_last_ = false;   // the rows end the packet: Next checks its end
  std::vector<TPacketCell> cells_;
};

}  // namespace vcl
