#pragma once
// Frames of docs/protocol.md as bytes, for benchmarks that speak to the server raw or give their
// floors the sizes of a call's frames.

#include <string>
#include <vector>

#include <msgpack.hpp>

#include "net/Frame.h"
#include "platform/Variant.h"
#include "platform/VariantMsgpack.h"

namespace bench {

inline std::vector<char> HelloFrame(const std::string& op, const std::string& password,
                                    const std::string& server = "PED05906.rdmOpcioPrBase") {
  return net::EncodeHello(server, op, password);
}

// Call 1 of the method with one argument by value, as TSocketConnection sends it.
inline std::vector<char> CallFrame(const std::string& method, const vcl::Variant& argument) {
  msgpack::sbuffer buf;
  msgpack::packer<msgpack::sbuffer> pk(buf);
  pk.pack_map(4);
  pk.pack("id");
  pk.pack(1);
  pk.pack("method");
  pk.pack(method);
  pk.pack("args");
  pk.pack_array(1);
  vcl::PackVariant(pk, argument);
  pk.pack("byref");
  pk.pack_array(0);
  return net::EncodeFrame(buf);
}

// The reply to call 1 with no argument by reference: its result and empty "refs".
inline std::vector<char> ReplyFrame(const vcl::Variant& result) {
  msgpack::sbuffer buf;
  msgpack::packer<msgpack::sbuffer> pk(buf);
  pk.pack_map(3);
  pk.pack("id");
  pk.pack(1);
  pk.pack("result");
  vcl::PackVariant(pk, result);
  pk.pack("refs");
  pk.pack_array(0);
  return net::EncodeFrame(buf);
}

}  // namespace bench
