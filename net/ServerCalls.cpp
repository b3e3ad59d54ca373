// One call of a logged-in connection: decoded from its frame, run on the session, its reply
// packed.

#include <spdlog/spdlog.h>

#include "net/ServerTransportImpl.h"
#include "platform/Exceptions.h"
#include "platform/VariantMsgpack.h"

namespace net {

namespace {

const char* const kReplyTooLarge = "A resposta excede o tamanho máximo aceito pela conexão.";

// The bytes of a reply around its result and arguments, and what a result packs to at least,
// so that a large packet's frame is allocated once.
constexpr std::size_t kReplyOverhead = 64;

// The packets of a result ([code, packet] envelopes, arrays of packets) are what make it large.
std::size_t packed_size_hint(const vcl::Variant& value, int depth = 0) {
  if (value.Type() == vcl::VarType::Bytes) return value.AsBytes().size();
  if (!value.IsArray() || depth == 2) return 0;
  std::size_t size = 0;
  for (const vcl::Variant& element : value.AsArray()) size += packed_size_hint(element, depth + 1);
  return size;
}

// Why a "byref" marking cannot be used, or nullopt: it must list argument positions, counted
// from 0, each below the count and each greater than the one before.
std::optional<std::string> by_ref_fault(const msgpack::object& by_ref, std::uint32_t count) {
  if (by_ref.type != msgpack::type::ARRAY)
    return std::string("deveria ser uma lista de posições de argumentos.");
  for (std::uint32_t k = 0; k < by_ref.via.array.size; ++k) {
    const msgpack::object& index = by_ref.via.array.ptr[k];
    if (index.type != msgpack::type::POSITIVE_INTEGER)
      return "o item " + std::to_string(k + 1) + " não é uma posição de argumento.";
    if (index.via.u64 >= count)
      return "a posição " + std::to_string(index.via.u64) + " passa dos " + std::to_string(count) +
             " argumento(s) da chamada.";
    if (k > 0 && index.via.u64 <= by_ref.via.array.ptr[k - 1].via.u64)
      return std::string("as posições devem vir em ordem crescente, sem repetir.");
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::uint64_t> CallId(const msgpack::object& map) {
  const msgpack::object* id_obj = FindKey(map, "id");
  // Ids start at 1: a zero id is as malformed as a missing one.
  if (!id_obj || id_obj->type != msgpack::type::POSITIVE_INTEGER || id_obj->via.u64 == 0)
    return std::nullopt;
  return id_obj->via.u64;
}

DecodedCall DecodeCall(std::uint64_t id, const msgpack::object& map) {
  DecodedCall call;
  call.id = id;
  const msgpack::object* method_obj = FindKey(map, "method");
  if (!method_obj || method_obj->type != msgpack::type::STR)
    throw CallError("method", "Nome de método ausente na chamada.");
  call.method = TextOf(*method_obj);

  const msgpack::object* args_obj = FindKey(map, "args");
  if (!args_obj || args_obj->type != msgpack::type::ARRAY)
    throw CallError("args", "Lista de argumentos ausente na chamada.");
  call.by_ref = FindKey(map, "byref");
  if (call.by_ref) {
    if (const std::optional<std::string> fault = by_ref_fault(*call.by_ref, args_obj->via.array.size))
      throw CallError("args", "Lista \"byref\" inválida: " + *fault);
  }
  call.args.reserve(args_obj->via.array.size);
  for (std::uint32_t i = 0; i < args_obj->via.array.size; ++i) {
    try {
      call.args.push_back(vcl::VariantFromObject(args_obj->via.array.ptr[i]));
    } catch (const vcl::EConvertError& e) {
      throw CallError("args", "Argumento " + std::to_string(i + 1) + " inválido: " + e.what());
    }
  }
  return call;
}

vcl::Variant InvokeCall(Session& session, DecodedCall& call, std::uint64_t connection) {
  vcl::Variant result;
  // Timing and the method's name for the log only when the log takes them.
  const bool timed = spdlog::should_log(spdlog::level::debug);
  const auto begin = timed ? Clock::now() : Clock::time_point();
  try {
    result = session.Call(call.method, call.args);
  } catch (const CallError&) {
    throw;
  } catch (const std::exception& e) {
    spdlog::error("connection {}: {} failed: {}", connection, ForLog(call.method), e.what());
    throw CallError("internal", kInternal);
  } catch (...) {
    spdlog::error("connection {}: {} failed with an unknown exception", connection,
                  ForLog(call.method));
    throw CallError("internal", kInternal);
  }
  if (timed) {
    spdlog::debug("connection {}: {} took {} ms", connection, ForLog(call.method),
                  std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin)
                      .count());
  }
  return result;
}

void PackReply(const DecodedCall& call, const vcl::Variant& result, std::size_t max_frame,
               std::uint64_t connection, std::vector<char>& frame) {
  // Packed straight into the frame, behind room for the header: a large packet's bytes are
  // written once.
  frame.clear();
  frame.reserve(kFrameHeaderSize + kReplyOverhead + packed_size_hint(result));
  frame.resize(kFrameHeaderSize);
  try {
    vcl::VectorSink sink{&frame};
    msgpack::packer<vcl::VectorSink> pk(sink);
    pk.pack_map(3);
    pk.pack("id");
    pk.pack(call.id);
    pk.pack("result");
    vcl::PackVariant(pk, result);
    pk.pack("refs");
    if (call.by_ref) {
      pk.pack_array(call.by_ref->via.array.size);
      for (std::uint32_t k = 0; k < call.by_ref->via.array.size; ++k)
        vcl::PackVariant(pk, call.args[call.by_ref->via.array.ptr[k].via.u64]);
    } else {
      pk.pack_array(static_cast<std::uint32_t>(call.args.size()));
      for (const vcl::Variant& a : call.args) vcl::PackVariant(pk, a);
    }
  } catch (const std::exception& e) {
    spdlog::error("connection {}: cannot encode the reply to {}: {}", connection,
                  ForLog(call.method), e.what());
    throw CallError("internal", kInternal);
  }
  const std::size_t size = frame.size() - kFrameHeaderSize;
  if (size > max_frame) {
    // The client would drop the connection on it; tell it instead.
    spdlog::error("connection {}: reply to {} has {} bytes, over the frame limit", connection,
                  ForLog(call.method), size);
    throw CallError("internal", kReplyTooLarge);
  }
  WriteFrameHeader(frame.data(), size);
}

}  // namespace net
