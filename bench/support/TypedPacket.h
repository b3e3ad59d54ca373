#pragma once
// The floor of every packet reader: the packet's bytes decoded with msgpack-cxx's visitor
// straight into one plain vector of typed cells (no object tree, no Variant, no checks beyond
// well-formed msgpack), and those cells encoded back to the same bytes.

#include <msgpack.hpp>

#include <bit>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace bench {

// Dates come as their number of days; an empty value as null.
using TypedCell = std::variant<std::monostate, bool, std::int64_t, double, std::string>;

struct TypedField {
  std::string name;
  std::string type;
  std::int64_t size = 0;
};

struct TypedPacket {
  std::vector<TypedField> fields;
  std::vector<TypedCell> cells;  // row after row, one cell a field
  std::size_t rows = 0;
};

namespace detail {

// Depth 1 is the packet's map; a field or a row is an array at depth 3.
class TypedPacketVisitor : public msgpack::v2::null_visitor {
 public:
  explicit TypedPacketVisitor(TypedPacket& out) : out_(out) {}

  bool visit_nil() { return cell(std::monostate{}); }
  bool visit_boolean(bool v) { return cell(v); }
  bool visit_positive_integer(std::uint64_t v) {
    if (section_ == Section::Fields && depth_ == 3) {
      out_.fields.back().size = static_cast<std::int64_t>(v);
      return true;
    }
    return cell(static_cast<std::int64_t>(v));
  }
  bool visit_negative_integer(std::int64_t v) { return cell(v); }
  bool visit_float32(float v) { return cell(static_cast<double>(v)); }
  bool visit_float64(double v) { return cell(v); }
  bool visit_str(const char* p, std::uint32_t n) {
    if (in_key_) {
      const std::string_view key(p, n);
      section_ = key == "fields" ? Section::Fields : key == "rows" ? Section::Rows : Section::Other;
      return true;
    }
    if (section_ == Section::Fields && depth_ == 3) {
      TypedField& f = out_.fields.back();
      (field_item_++ == 0 ? f.name : f.type).assign(p, n);
      return true;
    }
    return cell(std::string(p, n));
  }
  bool visit_ext(const char* p, std::uint32_t n) {
    if (n != 9) return cell(std::monostate{});
    std::uint64_t bits = 0;
    for (std::uint32_t i = 1; i < n; ++i) bits = bits << 8 | static_cast<std::uint8_t>(p[i]);
    return cell(std::bit_cast<double>(bits));
  }
  bool start_array(std::uint32_t n) {
    ++depth_;
    if (depth_ == 2 && section_ == Section::Rows) out_.cells.reserve(n * out_.fields.size());
    if (depth_ == 3 && section_ == Section::Fields) {
      out_.fields.emplace_back();
      field_item_ = 0;
    }
    if (depth_ == 3 && section_ == Section::Rows) ++out_.rows;
    return true;
  }
  bool end_array() {
    --depth_;
    return true;
  }
  bool start_map(std::uint32_t) {
    ++depth_;
    return true;
  }
  bool end_map() {
    --depth_;
    return true;
  }
  bool start_map_key() {
    in_key_ = depth_ == 1;
    return true;
  }
  bool end_map_key() {
    in_key_ = false;
    return true;
  }

 private:
  enum class Section { Other, Fields, Rows };
  template <class T>
  bool cell(T&& v) {
    if (section_ == Section::Rows && depth_ == 3) out_.cells.emplace_back(std::forward<T>(v));
    return true;
  }

  TypedPacket& out_;
  int depth_ = 0;
  bool in_key_ = false;
  Section section_ = Section::Other;
  int field_item_ = 0;
};

inline void pack_text(msgpack::packer<msgpack::sbuffer>& pk, std::string_view s) {
  pk.pack_str(static_cast<std::uint32_t>(s.size()));
  pk.pack_str_body(s.data(), static_cast<std::uint32_t>(s.size()));
}

// A double stays a float 64 on the wire, as the packet writer keeps it.
inline void pack_float64(msgpack::packer<msgpack::sbuffer>& pk, double d) {
  const auto bits = std::bit_cast<std::uint64_t>(d);
  char buf[9];
  buf[0] = static_cast<char>(0xcb);
  for (int i = 0; i < 8; ++i) buf[1 + i] = static_cast<char>((bits >> (56 - 8 * i)) & 0xff);
  pk.pack_bin_body(buf, sizeof buf);
}

}  // namespace detail

// Into `out`, emptied first; its room stays, so a reader that decodes packet after packet does
// not fault in a fresh block of tens of megabytes each time.
inline void DecodeTyped(const std::uint8_t* data, std::size_t size, TypedPacket& out) {
  out.fields.clear();
  out.cells.clear();
  out.rows = 0;
  detail::TypedPacketVisitor visitor(out);
  std::size_t offset = 0;
  if (!msgpack::v2::parse(reinterpret_cast<const char*>(data), size, offset, visitor))
    throw std::runtime_error("malformed packet");
}

inline TypedPacket DecodeTyped(const std::vector<std::uint8_t>& bytes) {
  TypedPacket out;
  DecodeTyped(bytes.data(), bytes.size(), out);
  return out;
}

// The bytes the packet writer gives for a packet without dates.
inline std::vector<std::uint8_t> EncodeTyped(const TypedPacket& p) {
  msgpack::sbuffer buffer;
  msgpack::packer<msgpack::sbuffer> pk(buffer);
  pk.pack_map(2);
  detail::pack_text(pk, "fields");
  pk.pack_array(static_cast<std::uint32_t>(p.fields.size()));
  for (const TypedField& f : p.fields) {
    pk.pack_array(3);
    detail::pack_text(pk, f.name);
    detail::pack_text(pk, f.type);
    pk.pack(f.size);
  }
  detail::pack_text(pk, "rows");
  pk.pack_array(static_cast<std::uint32_t>(p.rows));
  const std::size_t width = p.fields.size();
  for (std::size_t r = 0; r < p.rows; ++r) {
    pk.pack_array(static_cast<std::uint32_t>(width));
    for (std::size_t c = 0; c < width; ++c) {
      const TypedCell& cell = p.cells[r * width + c];
      switch (cell.index()) {
        case 0: pk.pack_nil(); break;
        case 1: pk.pack(std::get<bool>(cell)); break;
        case 2: pk.pack(std::get<std::int64_t>(cell)); break;
        case 3: detail::pack_float64(pk, std::get<double>(cell)); break;
        case 4: detail::pack_text(pk, std::get<std::string>(cell)); break;
      }
    }
  }
  const auto* b = reinterpret_cast<const std::uint8_t*>(buffer.data());
  return std::vector<std::uint8_t>(b, b + buffer.size());
}

}  // namespace bench
