// The steps of one call on the server, each on its own: decoding, invoking, packing the reply.

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "net/ServerTransportImpl.h"
#include "platform/Exceptions.h"
#include "platform/Variant.h"

namespace {

using Pk = msgpack::packer<msgpack::sbuffer>;

// Packs what fill writes and unpacks it, so the cases work on an object like that of a received
// body. The handle outlives buf, which suits UnpackMap but would not suit UnpackMapInPlace, whose
// objects point into the bytes they were read from.
msgpack::object_handle map_of(const std::function<void(Pk&)>& fill) {
  msgpack::sbuffer buf;
  Pk pk(buf);
  fill(pk);
  return net::UnpackMap(buf.data(), buf.size());
}

// A call map with the given entries after the id.
msgpack::object_handle call_of(std::uint32_t entries, const std::function<void(Pk&)>& fill) {
  // The map's size is written before fill runs, so entries must equal the number of pairs fill
  // packs. A wrong count leaves the map incomplete or with bytes after it, and UnpackMap throws on
  // both.
  return map_of([&](Pk& pk) {
    pk.pack_map(entries + 1);
    pk.pack("id");
    pk.pack(7);
    fill(pk);
  });
}

TEST(ServerCalls, OnlyAPositiveIdCanBeAnswered) {
  const struct {
    const char* what;
    std::function<void(Pk&)> id;
    std::optional<std::uint64_t> expected;
  } cases[] = {
      {"positive", [](Pk& pk) { pk.pack(7); }, 7},
      {"zero", [](Pk& pk) { pk.pack(0); }, std::nullopt},
      {"negative", [](Pk& pk) { pk.pack(-1); }, std::nullopt},
      {"text", [](Pk& pk) { pk.pack("7"); }, std::nullopt},
      {"missing", nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto map = map_of([&](Pk& pk) {
      // A case without a function stands for a call without the key, and gets an empty map.
      pk.pack_map(c.id ? 1 : 0);
      if (c.id) {
        pk.pack("id");
        c.id(pk);
      }
    });
    EXPECT_EQ(net::CallId(map.get()), c.expected) << c.what;
  }
}

TEST(ServerCalls, DecodingRefusesWhatCannotMakeACallAndKeepsTheMarking) {
  const auto method = [](Pk& pk) {
    pk.pack("method");
    pk.pack("Echo");
  };
  // Here entries counts the pairs after the id, and the method helper above makes one of them. The
  // messages number arguments from 1, so the map in second place is "Argumento 2", while "byref"
  // holds positions counted from 0: position 1 is already past a list of one argument.
  const struct {
    const char* what;
    std::uint32_t entries;
    std::function<void(Pk&)> fill;
    const char* code;
    std::string message;
  } refused[] = {
      {"no method", 1, [](Pk& pk) { pk.pack("args"); pk.pack_array(0); }, "method",
       "Nome de método ausente na chamada."},
      {"method not a text", 2, [](Pk& pk) { pk.pack("method"); pk.pack(3); pk.pack("args"); pk.pack_array(0); },
       "method", "Nome de método ausente na chamada."},
      {"no arguments", 1, method, "args", "Lista de argumentos ausente na chamada."},
      {"arguments not a list", 2, [&](Pk& pk) { method(pk); pk.pack("args"); pk.pack_map(0); }, "args",
       "Lista de argumentos ausente na chamada."},
      {"a map as an argument", 2,
       [&](Pk& pk) { method(pk); pk.pack("args"); pk.pack_array(2); pk.pack(1); pk.pack_map(0); }, "args",
       "Argumento 2 inválido: Mapa msgpack não é um valor variante."},
      {"a marking past the arguments", 3,
       [&](Pk& pk) {
         method(pk);
         pk.pack("args");
         pk.pack_array(1);
         pk.pack(1);
         pk.pack("byref");
         pk.pack_array(1);
         pk.pack(1);
       },
       "args", "Lista \"byref\" inválida: a posição 1 passa dos 1 argumento(s) da chamada."},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    const auto map = call_of(c.entries, c.fill);
    try {
      net::DecodeCall(7, map.get());
      // ADD_FAILURE records the failure and lets the loop go on, so the remaining cases are still
      // tried.
      ADD_FAILURE() << "decoded";
    } catch (const net::CallError& e) {
      EXPECT_EQ(e.code, c.code);
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }

  const auto map = call_of(3, [&](Pk& pk) {
    method(pk);
    pk.pack("args");
    pk.pack_array(2);
    pk.pack("a");
    pk.pack(2);
    pk.pack("byref");
    pk.pack_array(1);
    pk.pack(1);
  });
  const net::DecodedCall call = net::DecodeCall(7, map.get());
  EXPECT_EQ(call.id, 7u);
  EXPECT_EQ(call.method, "Echo");
  ASSERT_EQ(call.args.size(), 2u);
  EXPECT_EQ(call.args[0].AsString(), "a");
  EXPECT_EQ(call.args[1].AsInteger(), 2);
  // by_ref is a pointer to the marking as it was unpacked, not a list of its own, so map has to
  // live as long as call is used.
  ASSERT_NE(call.by_ref, nullptr);
  EXPECT_EQ(call.by_ref->via.array.size, 1u);
}

// Throws what it is told to, or doubles its one argument in place.
class ThrowingSession : public net::Session {
 public:
  explicit ThrowingSession(std::function<void()> fail) : fail_(std::move(fail)) {}
  // fail_ runs first, so a call that throws leaves the arguments untouched. Otherwise the first
  // argument is changed through the reference, which is how a session hands a value back beside
  // its result; args must hold at least one.
  vcl::Variant Call(const std::string&, vcl::VariantArray& args) override {
    if (fail_) fail_();
    args[0] = args[0].AsInteger() * 2;
    return "feito";
  }

 private:
  std::function<void()> fail_;
};

TEST(ServerCalls, InvokingAnswersEveryUnexpectedFailureAsInternal) {
  // A CallError passes through with its own code and text. Whatever else is thrown becomes
  // "internal" with the fixed text kInternal, so "detalhe" does not reach the caller. The thrown
  // 42 is there because a handler for std::exception would miss it.
  const struct {
    const char* what;
    std::function<void()> fail;
    const char* code;
    std::string message;
  } cases[] = {
      {"refused by the session", [] { throw net::CallError("args", "Quantidade inválida."); }, "args",
       "Quantidade inválida."},
      {"a server error", [] { throw vcl::EServerError("detalhe"); }, "internal", net::kInternal},
      {"a standard exception", [] { throw std::runtime_error("detalhe"); }, "internal", net::kInternal},
      {"not an exception", [] { throw 42; }, "internal", net::kInternal},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ThrowingSession session(c.fail);
    // The fields are the id, the method, the arguments and the marking; a null marking means that
    // no argument is to be sent back.
    net::DecodedCall call{1, "M", {vcl::Variant(21)}, nullptr};
    try {
      net::InvokeCall(session, call, 1);
      ADD_FAILURE() << "invoked";
    } catch (const net::CallError& e) {
      EXPECT_EQ(e.code, c.code);
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  ThrowingSession session(nullptr);
  net::DecodedCall call{1, "M", {vcl::Variant(21)}, nullptr};
  EXPECT_EQ(net::InvokeCall(session, call, 1).AsString(), "feito");
  // 21 was doubled in call itself: InvokeCall lets the session work on the call's own arguments,
  // not on a copy, so that they can be packed into the reply afterwards.
  EXPECT_EQ(call.args[0].AsInteger(), 42);
}

TEST(ServerCalls, APackedReplyIsOneFrameInTheBufferGivenAndNeverOverTheLimit) {
  msgpack::sbuffer marked;
  Pk(marked).pack(std::vector<int>{1});
  // A marking for position 1, like the one a decoded call carries. This handle owns the object
  // that call points to below, and so must outlive it.
  const msgpack::object_handle marking = msgpack::unpack(marked.data(), marked.size());
  const net::DecodedCall call{9, "M", {vcl::Variant("a"), vcl::Variant("b")}, &marking.get()};
  // A used buffer, as the last reply's is: nothing of it may remain.
  std::vector<char> frame(300, 'x');
  net::PackReply(call, vcl::Variant(5), 1024, 1, frame);
  net::FrameDecoder decoder(1024);
  decoder.Feed(frame.data(), frame.size());
  const std::optional<std::vector<char>> body = decoder.Next();
  ASSERT_TRUE(body.has_value());
  EXPECT_TRUE(decoder.AtBoundary());
  const auto reply = net::UnpackMap(*body);
  EXPECT_EQ(net::FindKey(reply.get(), "id")->as<std::uint64_t>(), 9u);
  EXPECT_EQ(net::FindKey(reply.get(), "result")->as<int>(), 5);
  // Just the marked argument goes back: position 1 is "b", and "a" is left out.
  EXPECT_EQ(net::FindKey(reply.get(), "refs")->as<std::vector<std::string>>(),
            std::vector<std::string>{"b"});

  try {
    // A text of 2000 bytes cannot fit in 1024. The reply is refused while it is being packed,
    // since a decoder with the same limit would throw on the frame; the error can still be
    // answered as an ordinary failed call.
    net::PackReply(call, vcl::Variant(std::string(2000, 'z')), 1024, 1, frame);
    ADD_FAILURE() << "packed over the limit";
  } catch (const net::CallError& e) {
    EXPECT_EQ(e.code, "internal");
    EXPECT_EQ(std::string(e.what()), "A resposta excede o tamanho máximo aceito pela conexão.");
  }
}

}  // namespace
