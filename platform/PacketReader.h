#pragma once
// The bounds-checked msgpack reader behind the packet decoder and the row scanner: both read the
// packet straight from its bytes, with the limits and the field rules of docs/protocol.md.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DataPacket.h"
#include "platform/Exceptions.h"
#include "platform/TextFold.h"
#include "platform/VariantMsgpack.h"

namespace vcl::packet_reader {

[[noreturn]] inline void invalid(const std::string& why) {
  throw EDatabaseError("Pacote de dados inválido: " + why);
}

// Far beyond any real table; keeps the repeated-name check cheap on hostile input.
inline constexpr std::uint32_t kMaxFields = 4096;
inline constexpr std::uint64_t kMaxFieldSize = 1 << 24;
// Containers below a key of the packet's map: map -> changes -> change -> row, and a cell is
// never a container; eight levels in all.
inline constexpr int kMaxDepth = 7;

enum class Tag { Nil, Boolean, PositiveInteger, NegativeInteger, Float, Str, Bin, Ext, Array, Map };

// One msgpack header; text, bin and ext data are views into the packet.
struct Item {
  Tag tag = Tag::Nil;
  std::uint64_t u = 0;  // positive integer; element count of an array or map
  std::int64_t i = 0;   // negative integer
  double f = 0;
  bool b = false;
  std::string_view data;
  std::int8_t ext_type = 0;
};

class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size, std::size_t at) : d_(data), n_(size), p_(at) {}
  std::size_t Pos() const { return p_; }
  std::size_t Left() const { return n_ - p_; }

  Item Read() {
    const std::uint8_t c = take(1);
    Item it;
    if (c <= 0x7f) return positive(c);
    if (c <= 0x8f) return container(Tag::Map, c & 0x0f);
    if (c <= 0x9f) return container(Tag::Array, c & 0x0f);
    if (c <= 0xbf) return bytes(Tag::Str, c & 0x1f);
    if (c >= 0xe0) return negative(static_cast<std::int8_t>(c));
    switch (c) {
      case 0xc0: return it;
      case 0xc2:
      case 0xc3:
        it.tag = Tag::Boolean;
        it.b = c == 0xc3;
        return it;
      case 0xc4: return bytes(Tag::Bin, take(1));
      case 0xc5: return bytes(Tag::Bin, take(2));
      case 0xc6: return bytes(Tag::Bin, take(4));
      case 0xc7: return ext(take(1));
      case 0xc8: return ext(take(2));
      case 0xc9: return ext(take(4));
      case 0xca: {
        const auto bits = static_cast<std::uint32_t>(take(4));
        float value = 0;
        std::memcpy(&value, &bits, sizeof(value));
        it.tag = Tag::Float;
        it.f = value;
        return it;
      }
      case 0xcb: {
        const std::uint64_t bits = take(8);
        it.tag = Tag::Float;
        std::memcpy(&it.f, &bits, sizeof(it.f));
        return it;
      }
      case 0xcc: return positive(take(1));
      case 0xcd: return positive(take(2));
      case 0xce: return positive(take(4));
      case 0xcf: return positive(take(8));
      case 0xd0: return signed_value(static_cast<std::int8_t>(take(1)));
      case 0xd1: return signed_value(static_cast<std::int16_t>(take(2)));
      case 0xd2: return signed_value(static_cast<std::int32_t>(take(4)));
      case 0xd3: return signed_value(static_cast<std::int64_t>(take(8)));
      case 0xd4: return ext(1);
      case 0xd5: return ext(2);
      case 0xd6: return ext(4);
      case 0xd7: return ext(8);
      case 0xd8: return ext(16);
      case 0xd9: return bytes(Tag::Str, take(1));
      case 0xda: return bytes(Tag::Str, take(2));
      case 0xdb: return bytes(Tag::Str, take(4));
      case 0xdc: return container(Tag::Array, take(2));
      case 0xdd: return container(Tag::Array, take(4));
      case 0xde: return container(Tag::Map, take(2));
      case 0xdf: return container(Tag::Map, take(4));
      default: invalid("msgpack malformado.");
    }
  }

  // Passes over `count` whole objects, containers with all they hold.
  void Skip(std::uint64_t count) {
    std::array<std::uint64_t, kMaxDepth + 1> left{};
    int top = 0;
    left[0] = count;
    while (top >= 0) {
      if (left[static_cast<std::size_t>(top)] == 0) {
        --top;
        continue;
      }
      --left[static_cast<std::size_t>(top)];
      const Item it = Read();
      if (it.tag != Tag::Array && it.tag != Tag::Map) continue;
      const std::uint64_t inside = it.tag == Tag::Map ? 2 * it.u : it.u;
      if (inside == 0) continue;
      if (top == kMaxDepth) invalid("aninhamento excessivo.");
      left[static_cast<std::size_t>(++top)] = inside;
    }
  }

 private:
  std::uint64_t take(std::size_t k) {
    if (Left() < k) invalid("dados truncados.");
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < k; ++i) v = v << 8 | d_[p_++];
    return v;
  }
  static Item positive(std::uint64_t v) {
    Item it;
    it.tag = Tag::PositiveInteger;
    it.u = v;
    return it;
  }
  static Item negative(std::int64_t v) {
    Item it;
    it.tag = Tag::NegativeInteger;
    it.i = v;
    return it;
  }
  static Item signed_value(std::int64_t v) {
    return v < 0 ? negative(v) : positive(static_cast<std::uint64_t>(v));
  }
  Item bytes(Tag tag, std::uint64_t size) {
    if (Left() < size) invalid("dados truncados.");
    Item it;
    it.tag = tag;
    it.data = std::string_view(reinterpret_cast<const char*>(d_ + p_), size);
    p_ += size;
    return it;
  }
  Item ext(std::uint64_t size) {
    const auto type = static_cast<std::int8_t>(take(1));
    Item it = bytes(Tag::Ext, size);
    it.ext_type = type;
    return it;
  }
  Item container(Tag tag, std::uint64_t count) {
    // Every element takes at least one byte: a forged count is refused before anything else.
    if ((tag == Tag::Map ? 2 * count : count) > Left()) {
      invalid("tamanho declarado maior que os dados.");
    }
    Item it;
    it.tag = tag;
    it.u = count;
    return it;
  }

  const std::uint8_t* d_;
  std::size_t n_;
  std::size_t p_;
};

inline std::string where(const TFieldDefData& f, std::size_t row) {
  return "valor do campo '" + f.Name + "' na linha " + std::to_string(row + 1) +
         " não é do tipo " + FieldTypeName(f.DataType) + ".";
}

inline bool integral(double d) {
  return std::isfinite(d) && std::nearbyint(d) == d && d >= -9.2e18 && d <= 9.2e18;
}

inline double date_days(std::string_view big_endian) {
  std::uint64_t bits = 0;
  for (const char c : big_endian) bits = bits << 8 | static_cast<std::uint8_t>(c);
  double days = 0;
  std::memcpy(&days, &bits, sizeof days);
  return days;
}

// A cell as its field holds it: the one rule of the decoder and the row scanner, lossless
// conversions only. Hands the value to the one member of `to` that fits: Null(), Text(view into
// the packet's bytes), Float(double), Integer(long long), Date(days since 1899-12-30) or
// Boolean(bool); refuses anything else.
template <class Cell>
void read_cell(const Item& it, const TFieldDefData& f, std::size_t row, Cell& to) {
  if (it.tag == Tag::Nil || (it.tag == Tag::Ext && it.ext_type == kExtEmpty && it.data.empty()))
    return to.Null();
  const bool is_int = it.tag == Tag::PositiveInteger || it.tag == Tag::NegativeInteger;
  const double as_double = it.tag == Tag::PositiveInteger   ? static_cast<double>(it.u)
                           : it.tag == Tag::NegativeInteger ? static_cast<double>(it.i)
                                                            : it.f;
  switch (f.DataType) {
    case TFieldType::String:
    case TFieldType::FixedChar:
      if (it.tag == Tag::Str) {
        if (!IsValidUtf8(it.data))
          invalid("valor do campo '" + f.Name + "' na linha " + std::to_string(row + 1) +
                  " não é texto UTF-8 válido.");
        return to.Text(it.data);
      }
      break;
    case TFieldType::Float:
      if (is_int || it.tag == Tag::Float) return to.Float(as_double);
      break;
    case TFieldType::Integer:
      if (it.tag == Tag::NegativeInteger) return to.Integer(static_cast<long long>(it.i));
      if (it.tag == Tag::PositiveInteger &&
          it.u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return to.Integer(static_cast<long long>(it.u));
      if (it.tag == Tag::Float && integral(it.f)) return to.Integer(static_cast<long long>(it.f));
      break;
    case TFieldType::Date:
      if (it.tag == Tag::Ext && it.ext_type == kExtDate && it.data.size() == 8)
        return to.Date(date_days(it.data));
      if (is_int || it.tag == Tag::Float) return to.Date(as_double);
      break;
    case TFieldType::Boolean:
      if (it.tag == Tag::Boolean || (it.tag == Tag::PositiveInteger && it.u <= 1))
        return to.Boolean(it.tag == Tag::Boolean ? it.b : it.u == 1);
      break;
  }
  invalid(where(f, row));
}

// The "fields" list, the read position at it.
inline std::vector<TFieldDefData> read_fields(Reader& in) {
  const Item list = in.Read();
  if (list.tag != Tag::Array) invalid("\"fields\" não é um array.");
  if (list.u > kMaxFields) invalid("campos demais.");
  std::vector<TFieldDefData> fields;
  fields.reserve(list.u);
  for (std::uint64_t i = 0; i < list.u; ++i) {
    const std::string n = std::to_string(i + 1);
    const Item f = in.Read();
    if (f.tag != Tag::Array || f.u != 3) invalid("campo " + n + " não é [nome, tipo, tamanho].");
    const Item name = in.Read();
    const Item type = in.Read();
    const Item size = in.Read();
    // A nested value where a name, type or size should be makes no field.
    for (const Item* part : {&name, &type, &size}) {
      if (part->tag == Tag::Array || part->tag == Tag::Map) {
        invalid("campo " + n + " não é [nome, tipo, tamanho].");
      }
    }
    if (name.tag != Tag::Str || name.data.empty()) invalid("campo " + n + " sem nome.");
    if (!IsValidUtf8(name.data)) invalid("campo " + n + " com nome que não é UTF-8 válido.");
    if (type.tag != Tag::Str) invalid("campo " + n + " sem tipo.");
    if (size.tag != Tag::PositiveInteger || size.u > kMaxFieldSize) {
      invalid("campo " + n + " com tamanho inválido.");
    }
    TFieldDefData def;
    def.Name = std::string(name.data);
    def.DataType = FieldTypeFromName(std::string(type.data));
    def.Size = static_cast<int>(size.u);
    for (const TFieldDefData& other : fields) {
      if (AnsiSameText(other.Name, def.Name)) invalid("campo '" + def.Name + "' repetido.");
    }
    fields.push_back(std::move(def));
  }
  return fields;
}

}  // namespace vcl::packet_reader
