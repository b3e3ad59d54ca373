#pragma once
// The msgpack wire form of a Variant, shared by the packet codec and the server transport.

#include <cstddef>
#include <string_view>
#include <vector>

#include <msgpack.hpp>

#include "platform/Variant.h"

namespace vcl {

// Ext types of the variant encoding (docs/protocol.md, "Variants").
inline constexpr std::int8_t kExtEmpty = 0;
inline constexpr std::int8_t kExtDate = 1;

// Deepest array nesting VariantFromObject accepts.
inline constexpr std::size_t kMaxVariantDepth = 64;

// A msgpack buffer that appends to a vector its owner keeps, so that a message is packed straight
// into the frame that carries it.
struct VectorSink {
  std::vector<char>* out;
  void write(const char* data, std::size_t size) { out->insert(out->end(), data, data + size); }
};

void PackVariant(msgpack::packer<msgpack::sbuffer>& pk, const Variant& v);
void PackVariant(msgpack::packer<VectorSink>& pk, const Variant& v);

// EConvertError on anything unsupported (maps, unknown ext types, integers
// beyond 64-bit signed, nesting deeper than kMaxVariantDepth, text that is not valid UTF-8).
Variant VariantFromObject(const msgpack::object& o);

// Whether the bytes are valid UTF-8 (no overlong forms, surrogates or values past U+10FFFF), as
// every msgpack str of the wire must be: one stored otherwise would break every strict reader.
bool IsValidUtf8(std::string_view text);

// Limits for msgpack::unpack of `size` untrusted bytes: no container may claim
// more elements than there are bytes left, so a short input cannot make the
// unpacker reserve gigabytes before it finds out it is truncated.
msgpack::unpack_limit UntrustedUnpackLimit(std::size_t size, std::size_t depth = kMaxVariantDepth);

}  // namespace vcl
