#include "platform/VariantMsgpack.h"

#include <bit>
#include <cstring>
#include <limits>

#include "platform/Exceptions.h"
#include "platform/TextFold.h"

namespace vcl {

namespace {

// msgpack-cxx's pack_double writes integral doubles as integers (and hits undefined
// behaviour at 2^64); a Double must stay a float 64 on the wire, so we write it ourselves.
// The *_body calls append bytes as they are.
template <class Buffer>
void pack_float64(msgpack::packer<Buffer>& pk, double d) {
  const auto bits = std::bit_cast<std::uint64_t>(d);
  char buf[9];
  buf[0] = static_cast<char>(0xcb);
  for (int i = 0; i < 8; ++i) buf[1 + i] = static_cast<char>((bits >> (56 - 8 * i)) & 0xff);
  pk.pack_bin_body(buf, sizeof buf);
}

template <class Buffer>
void pack_date(msgpack::packer<Buffer>& pk, double d) {
  const auto bits = std::bit_cast<std::uint64_t>(d);
  char be[8];
  for (int i = 0; i < 8; ++i) be[i] = static_cast<char>((bits >> (56 - 8 * i)) & 0xff);
  pk.pack_ext(8, kExtDate);
  pk.pack_ext_body(be, 8);
}

double read_date(const msgpack::object_ext& ext) {
  // Checked first because the loop below reads exactly eight bytes.
  if (ext.size != 8) throw EConvertError("Data codificada com tamanho inválido.");
  std::uint64_t bits = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(ext.data());
  for (int i = 0; i < 8; ++i) bits = (bits << 8) | p[i];
  return std::bit_cast<double>(bits);
}

Variant from_object(const msgpack::object& o, std::size_t depth) {
  switch (o.type) {
    case msgpack::type::NIL: return Variant(Null);
    case msgpack::type::BOOLEAN: return Variant(o.via.boolean);
    case msgpack::type::POSITIVE_INTEGER:
      if (o.via.u64 > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        throw EConvertError("Inteiro fora do intervalo de 64 bits com sinal.");
      return Variant(static_cast<long long>(o.via.u64));
    case msgpack::type::NEGATIVE_INTEGER: return Variant(static_cast<long long>(o.via.i64));
    case msgpack::type::FLOAT32:
    case msgpack::type::FLOAT64: return Variant(o.via.f64);
    case msgpack::type::STR: {
      const std::string_view text(o.via.str.ptr, o.via.str.size);
      if (!IsValidUtf8(text)) throw EConvertError("Texto que não é UTF-8 válido.");
      return Variant(std::string(text));
    }
    case msgpack::type::BIN: {
      const auto* p = reinterpret_cast<const std::uint8_t*>(o.via.bin.ptr);
      return Variant(Bytes(p, p + o.via.bin.size));
    }
    case msgpack::type::ARRAY: {
      if (depth >= kMaxVariantDepth)
        throw EConvertError("Array aninhado além do limite de profundidade.");
      VariantArray items;
      items.reserve(o.via.array.size);
      for (std::uint32_t i = 0; i < o.via.array.size; ++i)
        items.push_back(from_object(o.via.array.ptr[i], depth + 1));
      return Variant(std::move(items));
    }
    case msgpack::type::EXT: {
      const auto& ext = o.via.ext;
      if (ext.type() == kExtEmpty) {
        if (ext.size != 0) throw EConvertError("Valor vazio codificado com dados.");
        return Variant();
      }
      if (ext.type() == kExtDate) return Variant(TDateTime{read_date(ext)});
      throw EConvertError("Tipo de extensão msgpack desconhecido: " + std::to_string(ext.type()) +
                          ".");
    }
    case msgpack::type::MAP: throw EConvertError("Mapa msgpack não é um valor variante.");
  }
  throw EConvertError("Objeto msgpack de tipo desconhecido.");
}

// msgpack length fields hold at most 32 bits. A plain cast would write 2^32 + 5 as 5, and a reader
// would take the rest of the body for new values.
std::uint32_t wire_size(std::size_t n) {
  if (n > std::numeric_limits<std::uint32_t>::max())
    throw EConvertError("Valor grande demais para a codificação msgpack.");
  return static_cast<std::uint32_t>(n);
}

template <class Buffer>
void pack(msgpack::packer<Buffer>& pk, const Variant& v) {
  switch (v.Type()) {
    case VarType::Empty: pk.pack_ext(0, kExtEmpty); return;
    case VarType::Null: pk.pack_nil(); return;
    case VarType::Boolean: pk.pack(v.AsBoolean()); return;
    case VarType::Integer: pk.pack(v.AsInteger()); return;
    case VarType::Double: pack_float64(pk, v.AsDouble()); return;
    case VarType::String: {
      const std::string& s = v.AsStringRef();
      const std::uint32_t n = wire_size(s.size());
      pk.pack_str(n);
      pk.pack_str_body(s.data(), n);
      return;
    }
    case VarType::Date: pack_date(pk, v.AsDate().value); return;
    case VarType::Array: {
      const VariantArray& a = v.AsArray();
      pk.pack_array(wire_size(a.size()));
      for (const Variant& item : a) pack(pk, item);
      return;
    }
    case VarType::Bytes: {
      const Bytes& b = v.AsBytes();
      const std::uint32_t n = wire_size(b.size());
      pk.pack_bin(n);
      pk.pack_bin_body(reinterpret_cast<const char*>(b.data()), n);
      return;
    }
  }
}

}  // namespace

void PackVariant(msgpack::packer<msgpack::sbuffer>& pk, const Variant& v) { pack(pk, v); }

void PackVariant(msgpack::packer<VectorSink>& pk, const Variant& v) { pack(pk, v); }

Variant VariantFromObject(const msgpack::object& o) { return from_object(o, 0); }

bool IsValidUtf8(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Packets are mostly ASCII: eight bytes at a time while no high bit is set.
    std::uint64_t word = 0;
    if (pos + sizeof word <= text.size() &&
        (std::memcpy(&word, text.data() + pos, sizeof word), (word & 0x8080808080808080u) == 0)) {
      pos += sizeof word;
      continue;
    }
    const unsigned char b = byte(pos);
    if (b < 0x80) {
      ++pos;
      continue;
    }
    // The accented Latin letters: two bytes, never overlong (C0 and C1 are no lead bytes).
    if (b >= 0xc2 && b <= 0xdf && pos + 1 < text.size() && (byte(pos + 1) & 0xc0) == 0x80) {
      pos += 2;
      continue;
    }
    const Utf8Char c = Utf8Decode(text, pos);
    if (!c.valid) return false;
    pos += c.length;
  }
  return true;
}

// The arguments limit array, map, string, binary and ext sizes, then nesting. For 1000 bytes of
// input an array may claim 1000 elements and a map 500 pairs.
msgpack::unpack_limit UntrustedUnpackLimit(std::size_t size, std::size_t depth) {
  // Every element takes at least one byte (a key-value pair two).
  return msgpack::unpack_limit(size, size / 2, size, size, size, depth);
}

}  // namespace vcl
