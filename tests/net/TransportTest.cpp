// The client connection against the server transport, over real loopback sockets.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <random>
#include <thread>

#include <asio.hpp>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include "net/Frame.h"
#include "net/ServerTransport.h"
#include "net/TSocketConnection.h"
#include "platform/Exceptions.h"
#include "platform/VariantMsgpack.h"

#include "TransportFixture.h"

namespace {

using namespace transport_test;
using vcl::EServerError;
using vcl::ESocketError;
using vcl::TCallArg;
using vcl::Variant;
using vcl::VariantArray;

// Put treats its arguments as two halves and copies the second over the first. Ten arguments make
// five pairs, and the result is 5. The fifth pair would turn "fixo" into "trocado", but that
// argument is passed without Ref, so the local string must stay as it is.
TEST_F(Transport, ByReferenceArgumentsAreWrittenBack) {
  auto c = OpenClient();
  Variant v = vcl::Null;
  std::string s = "antigo";
  double d = 1.5;
  int i = 3;
  std::string by_value = "fixo";
  const Variant result = c->AppServer().Call(
      "Put", {TCallArg::Ref(v), TCallArg::Ref(s), TCallArg::Ref(d), TCallArg::Ref(i), by_value,
              vcl::VarArrayOf({1, "dois"}), "novo", 2.25, 42, "trocado"});
  EXPECT_EQ(result, Variant(5));
  EXPECT_EQ(v, vcl::VarArrayOf({1, "dois"}));
  EXPECT_EQ(s, "novo");
  EXPECT_EQ(d, 2.25);
  EXPECT_EQ(i, 42);
  EXPECT_EQ(by_value, "fixo");

  // Clear values reach numeric variables as zero and text variables as "".
  c->AppServer().Call("Put", {TCallArg::Ref(d), TCallArg::Ref(i), TCallArg::Ref(s), vcl::Null,
                              Variant(), vcl::Null});
  EXPECT_EQ(d, 0.0);
  EXPECT_EQ(i, 0);
  EXPECT_EQ(s, "");
}

// "byref" of a raw call: which arguments come back in "refs", and markings refused as "args"
// errors with the connection going on. "Put" gives its first two arguments the last two.
TEST_F(Transport, RefsHoldTheMarkedArgumentsOrAllWithoutAMarking) {
  using Pk = msgpack::packer<msgpack::sbuffer>;
  // An empty by_ref leaves the "byref" key out altogether, which is a different request from
  // sending an empty list. The entry count given to pack_map has to follow that choice, 3 or 4, or
  // the frame would not be a well-formed map.
  const auto put = [](std::uint64_t id, const std::function<void(Pk&)>& by_ref) {
    return frame_of_map([&](Pk& pk) {
      pk.pack_map(by_ref ? 4 : 3);
      pk.pack("id");
      pk.pack(id);
      pk.pack("method");
      pk.pack("Put");
      pk.pack("args");
      pk.pack_array(4);
      for (const char* a : {"a", "b", "c", "d"}) pk.pack(a);
      if (by_ref) {
        pk.pack("byref");
        by_ref(pk);
      }
    });
  };
  const auto indices = [](std::vector<std::int64_t> list) {
    // The list is captured by copy because the returned packer is stored in the case table and
    // runs long after this call has ended.
    return [list](Pk& pk) {
      pk.pack_array(static_cast<std::uint32_t>(list.size()));
      for (const std::int64_t i : list) pk.pack(i);
    };
  };
  struct Case {
    const char* what;
    std::function<void(Pk&)> by_ref;
    // An empty list is also the right answer for "none marked", so the test decides between the
    // two outcomes by `error`, not by this field.
    std::vector<std::string> refs;  // empty with error: an "args" error naming `error`
    std::string error;
  };
  // Put turns a, b, c, d into c, d, c, d. Marking 0 and 3 therefore brings back "c" and "d", in
  // the order of the marking. In the messages "item" counts entries of the marking from 1, while
  // "posição" is the zero-based argument index, so 4 is the first index past four arguments.
  const std::vector<Case> cases = {
      {"no marking", nullptr, {"c", "d", "c", "d"}, ""},
      {"none marked", indices({}), {}, ""},
      {"some marked", indices({0, 3}), {"c", "d"}, ""},
      {"all marked", indices({0, 1, 2, 3}), {"c", "d", "c", "d"}, ""},
      {"not an array", [](Pk& pk) { pk.pack(0); }, {}, "deveria ser uma lista"},
      {"not a position", [](Pk& pk) { pk.pack_array(1); pk.pack("0"); }, {}, "item 1 não é"},
      {"negative", indices({-1}), {}, "item 1 não é"},
      {"out of range", indices({1, 4}), {}, "posição 4 passa dos 4 argumento(s)"},
      {"repeated", indices({1, 1}), {}, "ordem crescente"},
      {"out of order", indices({2, 1}), {}, "ordem crescente"},
  };
  RawClient raw(server_->Port());
  // The hello has to be accepted before any call, since the server answers an earlier call with a
  // login error and closes.
  ASSERT_NE(net::FindKey(net::UnpackMap(raw.Exchange(hello_frame())).get(), "ok"), nullptr);
  std::uint64_t id = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const std::vector<char> body = raw.Exchange(put(++id, k.by_ref));
    // The unpacked reply is kept in a local because `error` and `refs` point into it.
    const auto reply = net::UnpackMap(body);
    const msgpack::object* error = net::FindKey(reply.get(), "error");
    if (k.error.empty()) {
      ASSERT_EQ(error, nullptr);
      const msgpack::object* refs = net::FindKey(reply.get(), "refs");
      ASSERT_NE(refs, nullptr);
      EXPECT_EQ(refs->as<std::vector<std::string>>(), k.refs);
    } else {
      ASSERT_NE(error, nullptr);
      EXPECT_EQ(net::FindKey(*error, "code")->as<std::string>(), "args");
      EXPECT_NE(net::FindKey(*error, "message")->as<std::string>().find(k.error), std::string::npos)
          << net::FindKey(*error, "message")->as<std::string>();
    }
  }
  // The connection went on after every refusal.
  const auto last = net::UnpackMap(raw.Exchange(echo_frame(++id)));
  EXPECT_EQ(net::FindKey(last.get(), "error"), nullptr);
}

TEST_F(Transport, EveryVariantKindTravelsBothWays) {
  auto c = OpenClient();
  // The list holds values that a narrower encoding would damage: -1 shifted by 40 is
  // -1099511627776, beyond 32 bits, the text has accented letters, one array is nested in another,
  // and the byte block contains a zero and 255.
  const VariantArray values = {Variant(),
                               vcl::Null,
                               true,
                               Variant(static_cast<long long>(-1) << 40),
                               0.1,
                               "Composição de preço",
                               vcl::TDateTime{46000.75},
                               vcl::VarArrayOf({1, vcl::VarArrayOf({"a", vcl::Null})}),
                               vcl::Bytes{0, 1, 255}};
  std::vector<TCallArg> args(values.begin(), values.end());
  const Variant result = c->AppServer().Call("Echo", std::move(args));
  ASSERT_TRUE(result.IsArray());
  ASSERT_EQ(result.ArrayLength(), values.size());
  for (std::size_t k = 0; k < values.size(); ++k) {
    // The kind is checked apart from the value, so a date that came back as a plain number, or
    // Null that came back as an unassigned value, is reported as such.
    EXPECT_EQ(result[k].Type(), values[k].Type()) << k;
    EXPECT_EQ(result[k], values[k]) << k;
  }
}

// "novo" fits the string but "abc" cannot become an int. The string comes first and would already
// have changed if values were assigned as they are converted, so conversion of the whole set must
// precede the first assignment.
TEST_F(Transport, AValueThatDoesNotFitLeavesEveryVariableAsItWas) {
  auto c = OpenClient();
  std::string s = "antigo";
  int i = 7;
  EXPECT_THROW(c->AppServer().Call("Put", {TCallArg::Ref(s), TCallArg::Ref(i), "novo", "abc"}),
               vcl::EConvertError);
  EXPECT_EQ(s, "antigo");
  EXPECT_EQ(i, 7);
  // The failure arises in converting a reply, not in the transport, so the connection must still
  // serve calls.
  ExpectWorks(*c);
}

TEST_F(Transport, ReplyErrorsRaiseServerErrorAndKeepTheConnection) {
  struct Case {
    const char* method;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"Nada", "Método desconhecido: Nada."},
      {"Refuse", "Quantidade de argumentos inválida."},
      // The detail of an unexpected failure stays in the server's log.
      {"Throw", "Erro interno no servidor de aplicação."},
  };
  // One connection serves the three cases in turn, so each error reply is followed by a successful
  // call on the same socket.
  auto c = OpenClient();
  for (const Case& k : cases) {
    try {
      c->AppServer().Call(k.method, {1});
      ADD_FAILURE() << k.method << " did not fail";
    } catch (const EServerError& e) {
      EXPECT_EQ(e.Message(), k.message);
    }
    ExpectWorks(*c);
  }
}

TEST_F(Transport, RefusedLoginsSayTheSameAndLeaveTheConnectionClosed) {
  struct Case {
    const char* what;
    std::string server, op, password, message;
  };
  // The first three cases expect the same text, so a refusal does not tell which of server name,
  // operator or password was wrong. An operator refused with a reason gets that reason instead.
  const std::vector<Case> cases = {
      {"wrong password", kServerName, kOperator, "errada", kRefused},
      {"unknown operator", kServerName, "zeca", kPassword, kRefused},
      {"unknown server name", "PED99999.rdmNada", kOperator, kPassword, kRefused},
      {"refused with a reason", kServerName, "bloqueado", kPassword, "Operador bloqueado."},
  };
  for (const Case& k : cases) {
    auto c = Client(k.server, k.op, k.password);
    try {
      c->Open();
      ADD_FAILURE() << k.what << " was accepted";
    } catch (const EServerError& e) {
      EXPECT_EQ(e.Message(), k.message) << k.what;
    }
    EXPECT_FALSE(c->Connected()) << k.what;
    // After a refused login AppServer() itself must throw, before any method is named, and with
    // the client's own error type rather than the server's.
    try {
      c->AppServer();
      ADD_FAILURE() << "AppServer of a closed connection";
    } catch (const ESocketError& e) {
      EXPECT_EQ(e.Message(), kNotOpen);
    }
    // The same connection object logs in once it is given the right credentials.
    c->SetServerName(kServerName);
    c->SetOperator(kOperator);
    c->SetPassword(kPassword);
    c->Open();
    ExpectWorks(*c);
  }
}

TEST_F(Transport, ACallBeforeTheHelloGetsTheLoginErrorAndTheClose) {
  RawClient raw(server_->Port());
  raw.Send(echo_frame(1));
  // Waiting for the close first shows that the server ends the connection by itself. The reply it
  // sent beforehand is then taken from what was received.
  ASSERT_TRUE(raw.ClosedByServer());
  const auto body = raw.Received();
  ASSERT_TRUE(body);
  const auto reply = net::UnpackMap(*body);
  const msgpack::object* error = net::FindKey(reply.get(), "error");
  ASSERT_NE(error, nullptr);
  const msgpack::object* code = net::FindKey(*error, "code");
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(code->as<std::string>(), "login");
}

TEST_F(Transport, ABrokenFrameClosesThatConnectionOnly) {
  // In MessagePack 0x82 opens a map of two entries and 0xa2 a string of two bytes. The body holds
  // one pair, "id" and 1, and then ends. The header announces this real length, so the frame is
  // complete and just the map inside it is cut.
  const std::vector<char> map_body = {static_cast<char>(0x82), static_cast<char>(0xa2), 'i', 'd', 1};
  std::vector<char> truncated_map = header(static_cast<std::uint32_t>(map_body.size()));
  truncated_map.insert(truncated_map.end(), map_body.begin(), map_body.end());

  // A fixed seed gives the same noise on each run, so a failure can be repeated.
  std::mt19937 random(20261218);
  std::vector<char> random_bytes = header(512);
  random_bytes.push_back(static_cast<char>(0x8f));  // a map of 15 entries, then noise
  for (int k = 1; k < 512; ++k) random_bytes.push_back(static_cast<char>(random() & 0xff));

  // 0x92 opens an array of two elements. The body is valid MessagePack, yet a request has to be a
  // map.
  std::vector<char> not_a_map = header(3);
  not_a_map.insert(not_a_map.end(), {static_cast<char>(0x92), 1, 2});

  const std::vector<char> half = [] {
    std::vector<char> f = echo_frame(1);
    f.resize(f.size() / 2);
    return f;
  }();

  struct Case {
    const char* what;
    std::vector<char> bytes;
    bool then_shutdown;  // the client stops sending, leaving the frame cut
  };
  // The "257 MiB" case sends a header and no body, 269484032 bytes announced, so the server has to
  // refuse on the length alone instead of waiting for the data.
  const std::vector<Case> cases = {
      {"truncated map", truncated_map, false},
      {"257 MiB announced", header(257u << 20), false},
      {"random bytes", random_bytes, false},
      {"not a map", not_a_map, false},
      {"frame cut by the client", half, true},
  };

  // This connection stays open through all ten rounds, five cases before and five after a hello,
  // to show that a neighbour's broken frame does not reach it.
  auto bystander = OpenClient();
  for (const bool after_hello : {false, true}) {
    for (const Case& k : cases) {
      SCOPED_TRACE(std::string(k.what) + (after_hello ? " after the hello" : " as first frame"));
      RawClient raw(server_->Port());
      if (after_hello) {
        const auto ok = net::UnpackMap(raw.Exchange(hello_frame()));
        ASSERT_NE(net::FindKey(ok.get(), "ok"), nullptr);
      }
      raw.Send(k.bytes);
      // Half a frame looks like a slow sender. Ending the sending side tells the server that the
      // rest will not come.
      if (k.then_shutdown) raw.ShutdownSend();
      EXPECT_TRUE(raw.ClosedByServer());
      ExpectWorks(*bystander);
      // A new login after each broken frame checks that the server still accepts connections,
      // which the bystander alone could not show.
      auto fresh = OpenClient();
      ExpectWorks(*fresh);
    }
  }
}

// A frame larger than the socket buffers is written partly in place and partly by the
// io_context, and its reply comes in many reads, whether the client polls or sleeps at once.
TEST_F(Transport, LargeFramesTravelWhetherTheClientPollsOrSleeps) {
  for (const int poll_us : {0, 200, 1000000}) {
    SCOPED_TRACE(poll_us);
    auto c = Client();
    // The setting is made before Open, so it covers the login exchange too.
    c->Settings().ReplyPollMicros = poll_us;
    c->Open();
    const std::string big(8u << 20, 'x');
    // Echo returns its arguments as an array, so one string of 8 MiB comes back as an array of one
    // element.
    EXPECT_EQ(c->AppServer().Call("Echo", {big}), vcl::VarArrayOf({big}));
    ExpectWorks(*c);
  }
}

TEST_F(Transport, ASlowCallDoesNotHoldBackOtherConnections) {
  auto slow = OpenClient();
  auto other = OpenClient();
  // Call blocks its thread until the reply, so the slow call runs in a task of its own and `slow`
  // is not touched elsewhere while it is pending.
  auto pending = std::async(std::launch::async, [&] { return slow->AppServer().Call("Block"); });
  // Without this wait the next calls could finish before Block has even reached the server, and
  // the test would pass without any overlap.
  factory_.gate.WaitForWaiters(1);
  ExpectWorks(*other);
  auto late = OpenClient();  // a login too is served meanwhile
  ExpectWorks(*late);
  // The gate must open before pending.get(), which would otherwise wait for a call that cannot
  // end.
  factory_.gate.Open();
  EXPECT_EQ(pending.get(), Variant("liberado"));
}

TEST_F(Transport, ManyConnectionsCallAtOnce) {
  std::vector<std::future<int>> runs;
  for (int t = 0; t < 8; ++t) {
    // `t` is captured by value because the loop goes on changing it while the tasks run. Each task
    // opens its own connection, as the test is about many connections and not about sharing one.
    runs.push_back(std::async(std::launch::async, [this, t] {
      auto c = OpenClient();
      int good = 0;
      for (int k = 0; k < 25; ++k) {
        std::string s;
        // k stays below 100, so t * 100 + k differs for every call: task 2 sends 200 to 224, task
        // 3 sends 300 to 324. A reply delivered to the wrong connection would therefore not be
        // counted as good.
        c->AppServer().Call("Put", {TCallArg::Ref(s), std::to_string(t * 100 + k)});
        good += s == std::to_string(t * 100 + k);
      }
      return good;
    }));
  }
  for (auto& r : runs) EXPECT_EQ(r.get(), 25);
}

TEST_F(Transport, ConnectingToAClosedPortFails) {
  unsigned short port = 0;
  {
    asio::io_context io;
    // Port 0 lets the system pick a free port. The acceptor is destroyed at the end of the block,
    // which leaves a port number with nobody listening on it.
    asio::ip::tcp::acceptor probe(io, {asio::ip::make_address("127.0.0.1"), 0});
    port = probe.local_endpoint().port();
  }
  vcl::TSocketConnection c;
  c.SetHost("127.0.0.1");
  c.SetPort(port);
  c.SetServerName(kServerName);
  try {
    c.Open();
    ADD_FAILURE() << "connected to a closed port";
  } catch (const ESocketError& e) {
    EXPECT_EQ(e.Message(), "Não foi possível conectar ao servidor de aplicação 127.0.0.1:" +
                               std::to_string(port) + ".");
  }
  EXPECT_FALSE(c.Connected());
}

TEST_F(Transport, AServerThatCannotStartRaisesThePlatformsErrors) {
  net::ServerSettings taken;
  taken.port = server_->Port();
  net::ServerTransport second(taken, factory_);
  EXPECT_THROW(second.Start(), ESocketError) << "the port is in use";
  EXPECT_THROW(server_->Start(), vcl::EInvalidOperation) << "already started";
  // Neither failed start may disturb the server that is already running on the port.
  ExpectWorks(*OpenClient());
}

TEST_F(Transport, ACallThatTakesTooLongClosesAndALaterOpenWorks) {
  auto c = OpenClient();
  int disconnects = 0;
  c->AfterDisconnect = [&](vcl::TSocketConnection&) { ++disconnects; };
  // The gate stays closed during the call, so Block cannot answer and the 300 ms limit is sure to
  // be what ends it.
  c->Settings().CallTimeoutMs = 300;
  try {
    c->AppServer().Call("Block");
    ADD_FAILURE() << "no time-out";
  } catch (const ESocketError& e) {
    EXPECT_EQ(e.Message(), kTimeout);
  }
  EXPECT_FALSE(c->Connected());
  // A time-out closes the connection, and that close must raise the event once, not once for the
  // error and again for the disconnect.
  EXPECT_EQ(disconnects, 1);
  // This releases the handler still waiting on the server from the abandoned call, before the same
  // client object connects again.
  factory_.gate.Open();
  c->Open();
  ExpectWorks(*c);
}

TEST_F(Transport, AServerThatGoesAwayIsReportedAsLost) {
  auto c = OpenClient();
  server_->Stop();
  try {
    c->AppServer().Call("Echo", {1});
    ADD_FAILURE() << "call on a stopped server";
  } catch (const ESocketError& e) {
    EXPECT_EQ(e.Message(), kLost);
  }
  EXPECT_FALSE(c->Connected());
}

TEST_F(Transport, OpenRunsBeforeConnectFirstAndTheEventsInOrder) {
  vcl::TSocketConnection c;
  std::vector<std::string> events;
  // Port 1 is a wrong value on purpose. Open can succeed only if the address is read after
  // BeforeConnect has replaced it.
  c.SetPort(1);
  c.BeforeConnect = [&](vcl::TSocketConnection& conn) {
    events.push_back("before");
    conn.SetHost("127.0.0.1");
    conn.SetPort(server_->Port());
    conn.SetServerName(kServerName);
    conn.SetOperator(kOperator);
    conn.SetPassword(kPassword);
  };
  c.AfterConnect = [&](vcl::TSocketConnection& conn) {
    // Connected() is asked inside the event, so the recorded text also shows that the connection
    // already counts as open when AfterConnect runs.
    events.push_back(conn.Connected() ? "after connect" : "after connect, not connected");
  };
  c.AfterDisconnect = [&](vcl::TSocketConnection&) { events.push_back("after disconnect"); };
  c.SetConnected(true);
  c.SetConnected(true);  // already open: nothing happens
  ExpectWorks(c);
  c.SetConnected(false);
  c.SetConnected(false);
  // Three events for four SetConnected calls: repeating a state the connection already has raises
  // nothing.
  EXPECT_EQ(events, (std::vector<std::string>{"before", "after connect", "after disconnect"}));
}

// A server that answers the hello and then each call with a wrong id.
TEST(TransportClient, AReplyToAnotherCallIsAProtocolError) {
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});
  const unsigned short port = acceptor.local_endpoint().port();
  std::thread fake([&] {
    FakePeer peer(acceptor);
    if (!peer.AcceptHello() || !peer.Next()) return;
    peer.Send(frame_of_map([](auto& pk) {
      pk.pack_map(3);
      pk.pack("id");
      // The first call on a connection carries id 1, as the next test relies on, so 999 cannot
      // match. The rest of the reply is well formed, which leaves the id as the one reason to
      // refuse it.
      pk.pack(999);
      pk.pack("result");
      pk.pack_nil();
      pk.pack("refs");
      pk.pack_array(0);
    }));
    peer.Next();  // until the client hangs up
  });
  vcl::TSocketConnection c;
  c.SetHost("127.0.0.1");
  c.SetPort(port);
  c.Open();
  try {
    c.AppServer().Call("Echo");
    ADD_FAILURE() << "reply with a wrong id accepted";
  } catch (const ESocketError& e) {
    EXPECT_EQ(e.Message(), kBadReply);
  }
  EXPECT_FALSE(c.Connected());
  // The join can return because the client closed its socket on the bad reply, which ends the
  // fake's last Next().
  fake.join();
}

// The client against a server that answers each call with the given "refs": one that knows
// "byref" sends the marked arguments, one that predates it sends every argument, and any other
// count is a broken reply.
TEST(TransportClient, RefsOfTheMarkedArgumentsOrOfEveryOneAreWrittenBack) {
  struct Case {
    const char* what;
    std::vector<std::string> refs;
    bool accepted;
  };
  // The call has four arguments with positions 1 and 3 marked. Two refs are assigned in order,
  // four are picked by position, giving "novo-1" and "novo-3" both ways, and a single one matches
  // neither count.
  const std::vector<Case> cases = {
      {"the marked ones", {"novo-1", "novo-3"}, true},
      {"every argument", {"a", "novo-1", "b", "novo-3"}, true},
      {"another count", {"novo-1"}, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});
    // The fake's thread writes this and the test reads it after join(), so no lock is needed.
    std::vector<char> call;  // the call's frame body, as the fake received it
    std::thread fake([&] {
      FakePeer peer(acceptor);
      if (!peer.AcceptHello()) return;
      const auto body = peer.Next();
      if (!body) return;
      call = *body;
      peer.Send(frame_of_map([&](auto& pk) {
        pk.pack_map(3);
        pk.pack("id");
        pk.pack(1);
        pk.pack("result");
        pk.pack_nil();
        pk.pack("refs");
        pk.pack(k.refs);
      }));
      peer.Next();  // until the client hangs up
    });
    vcl::TSocketConnection c;
    c.SetHost("127.0.0.1");
    c.SetPort(acceptor.local_endpoint().port());
    c.Open();
    std::string first = "velho-1", second = "velho-3";
    try {
      c.AppServer().Call("X", {"a", TCallArg::Ref(first), "b", TCallArg::Ref(second)});
      EXPECT_TRUE(k.accepted);
      EXPECT_EQ(first, "novo-1");
      EXPECT_EQ(second, "novo-3");
    } catch (const ESocketError& e) {
      EXPECT_FALSE(k.accepted);
      EXPECT_EQ(e.Message(), kBadReply);
      // A reply with the wrong count must not be applied in part, even though its one value could
      // have gone to the first variable.
      EXPECT_EQ(first, "velho-1");
    }
    // The accepted cases leave the connection open, and the fake waits in Next() until the client
    // hangs up, so closing has to come before the join.
    c.Close();
    fake.join();
    const auto sent = net::UnpackMap(call);
    const msgpack::object* by_ref = net::FindKey(sent.get(), "byref");
    ASSERT_NE(by_ref, nullptr);
    EXPECT_EQ(by_ref->as<std::vector<int>>(), (std::vector<int>{1, 3}));
  }
}

// A server that refuses the first `busy` logins as busy (each hello read first), with
// `code` when it is not "busy", and accepts the next; when each login began, from the first.
std::vector<double> login_tries(int busy, const vcl::TSocketSettings& settings,
                                std::string& failure, int& waits, const char* code = "busy") {
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});
  std::vector<std::chrono::steady_clock::time_point> arrived;
  std::atomic<bool> done{false};
  std::thread fake([&] {
    for (int k = 0; !done; ++k) {
      // Accepting without blocking lets the thread notice `done` when the client has given up and
      // no further connection will arrive.
      acceptor.non_blocking(true);
      asio::error_code ec;
      asio::ip::tcp::socket probe(io);
      while (!done && acceptor.accept(probe, ec)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (done) return;
      arrived.push_back(std::chrono::steady_clock::now());
      // The accepted socket is set to blocking so that read_some waits for the hello instead of
      // failing while it is on its way.
      probe.non_blocking(false);
      net::FrameDecoder decoder;
      std::array<char, 4096> chunk{};
      while (!decoder.Next()) decoder.Feed(chunk.data(), probe.read_some(asio::buffer(chunk)));
      // k numbers the logins from 0, so busy = 4 refuses logins 0 to 3 and accepts the fifth. A
      // refused socket is closed when `probe` goes out of scope at the end of the round.
      const bool refuse = k < busy;
      const std::vector<char> answer = frame_of_map([&](auto& pk) {
        pk.pack_map(1);
        if (!refuse) {
          pk.pack("ok");
          pk.pack(true);
          return;
        }
        pk.pack("error");
        pk.pack_map(2);
        pk.pack("code");
        pk.pack(code);
        pk.pack("message");
        pk.pack(std::string(code) == "busy" ? kBusy : kRefused);
      });
      asio::write(probe, asio::buffer(answer));
      if (!refuse) {
        probe.read_some(asio::buffer(chunk), ec);  // until the client hangs up
        return;
      }
    }
  });
  vcl::TSocketConnection c;
  c.SetHost("127.0.0.1");
  c.SetPort(acceptor.local_endpoint().port());
  c.Settings() = settings;
  waits = 0;
  c.OnBusyWait = [&](vcl::TSocketConnection&) { ++waits; };
  const auto begin = std::chrono::steady_clock::now();
  try {
    c.Open();
    failure.clear();
  } catch (const EServerError& e) {
    failure = e.Message();
  }
  const auto end = std::chrono::steady_clock::now();
  c.Close();
  // The flag must be set before the join, or a fake still waiting for another login would never
  // end. After the join `arrived` can be read without a lock.
  done = true;
  fake.join();
  std::vector<double> at;
  for (const auto& t : arrived) at.push_back(std::chrono::duration<double, std::milli>(t - begin).count());
  // The last entry is the moment Open ended, not a login, so the list is one longer than the
  // number of tries.
  at.push_back(std::chrono::duration<double, std::milli>(end - begin).count());
  return at;
}

// A busy server is tried again after pauses that double (each cut by up to half), for as long
// as the settings say; other refusals are the answer at once.
TEST(TransportClient, ABusyServerIsTriedAgainWithGrowingPausesForAWhile) {
  vcl::TSocketSettings settings;
  settings.BusyFirstPauseMs = 100;
  settings.BusyMaxPauseMs = 400;
  settings.BusyRetryMs = 3000;
  std::string failure;
  int waits = 0;

  std::vector<double> at = login_tries(4, settings, failure, waits);
  EXPECT_EQ(failure, "");
  EXPECT_EQ(waits, 4);
  ASSERT_EQ(at.size(), 6u);  // five tries and the end
  // The pause starts at 100 ms and doubles to 200 and 400. The next would be 800, but
  // BusyMaxPauseMs holds it at 400.
  const double pauses[] = {100, 200, 400, 400};
  for (int k = 0; k < 4; ++k) {
    // A pause may be cut to half, so the 200 ms one must last at least 100. The extra millisecond
    // allows for the clock and for the arrival being noted by another thread.
    EXPECT_GE(at[k + 1] - at[k], pauses[k] / 2 - 1) << "pause " << k;
    EXPECT_LT(at[k + 1] - at[k], pauses[k] + 1000) << "pause " << k;  // a loaded machine's slack
  }

  settings.BusyRetryMs = 700;
  // A thousand refusals cannot run out within 700 ms of growing pauses, so the client's own time
  // limit is what ends the attempts.
  at = login_tries(1000, settings, failure, waits);
  EXPECT_EQ(failure, kBusy);
  EXPECT_GE(at.back(), 700);
  EXPECT_LT(at.back(), 3000) << "tried past its time";

  settings.BusyRetryMs = 0;
  at = login_tries(1000, settings, failure, waits);
  EXPECT_EQ(failure, kBusy);
  // With no retry time there is one login plus the end entry, and OnBusyWait is not raised.
  EXPECT_EQ(at.size(), 2u);
  EXPECT_EQ(waits, 0);

  settings.BusyRetryMs = 3000;
  // Time to retry is plentiful here, so the single try shows that the error code decides, and a
  // code other than "busy" is final.
  at = login_tries(1000, settings, failure, waits, "login");
  EXPECT_EQ(failure, kRefused);
  EXPECT_EQ(at.size(), 2u) << "a refused password tried again";
}

using SmallFrames = TransportWith<[](net::ServerSettings& s) { s.max_frame = 4096; }>;

TEST_F(SmallFrames, OversizeCallsAndRepliesAreRefused) {
  auto c = OpenClient();
  // The server drops a connection whose frame is over its limit.
  EXPECT_THROW(c->AppServer().Call("Echo", {std::string(10000, 'a')}), ESocketError);
  EXPECT_FALSE(c->Connected());
  // A reply over the limit becomes an error the client can show.
  c->Open();
  try {
    // The request is a few bytes and passes the 4096 limit. Its reply is what exceeds it, so the
    // server can answer with an error and keep the connection, unlike the oversize request above.
    c->AppServer().Call("Big", {10000});
    ADD_FAILURE() << "oversize reply sent";
  } catch (const EServerError& e) {
    EXPECT_EQ(e.Message(), "A resposta excede o tamanho máximo aceito pela conexão.");
  }
  ExpectWorks(*c);
}

using IdleTimeout = TransportWith<[](net::ServerSettings& s) { s.idle_timeout_s = 1; }>;
using HelloTimeout = TransportWith<[](net::ServerSettings& s) { s.hello_timeout_s = 1; }>;

TEST_F(HelloTimeout, AConnectionThatNeverLogsInIsClosedOneThatDidIsNot) {
  // This client logs in before the silent one connects, so by the time the silent one is closed it
  // has outlived the same one-second limit.
  auto logged_in = OpenClient();
  RawClient silent(server_->Port());
  EXPECT_TRUE(silent.ClosedByServer());
  ExpectWorks(*logged_in);
}

TEST_F(IdleTimeout, AnIdleConnectionIsClosed) {
  RawClient raw(server_->Port());
  // The hello is completed first so that the close can be put down to idleness after login and not
  // to a missing login.
  const auto ok = net::UnpackMap(raw.Exchange(hello_frame()));
  ASSERT_NE(net::FindKey(ok.get(), "ok"), nullptr);
  EXPECT_TRUE(raw.ClosedByServer());
}

// A refused hello may carry a password in any of its fields: the log keeps none of them.
TEST_F(Transport, TheLogNamesTheOperatorOfALoginButNothingOfARefusedOne) {
  auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(256);
  // The default logger is shared by the whole process, so the earlier one is kept and put back
  // before the checks.
  auto previous = spdlog::default_logger();
  spdlog::set_default_logger(std::make_shared<spdlog::logger>("test", sink));
  {
    // The good connection ends with this block, which gives the log a closing to record along with
    // the login and the three refusals.
    auto good = OpenClient();
    EXPECT_THROW(Client(kServerName, kOperator, "senha-errada-xyz")->Open(), EServerError);
    EXPECT_THROW(Client(kServerName, "senha-no-operador", kPassword)->Open(), EServerError);
    EXPECT_THROW(Client("senha-no-modulo", kOperator, kPassword)->Open(), EServerError);
  }
  // Stopping the server before the logger is restored lets its last lines reach the sink and not
  // the earlier logger.
  server_->Stop();
  spdlog::set_default_logger(previous);
  const std::vector<std::string> lines = sink->last_formatted();
  std::string all;
  for (const std::string& l : lines) all += l;
  // The list includes the correct password, since an accepted login must not leave it in the log
  // either.
  for (const char* secret : {kPassword, "senha-errada-xyz", "senha-no-operador", "senha-no-modulo"})
    EXPECT_EQ(all.find(secret), std::string::npos) << secret;
  EXPECT_NE(all.find("operator 'ana' logged in to PED05906.rdmOpcioPrBase"), std::string::npos)
      << all;
  EXPECT_NE(all.find("login refused"), std::string::npos) << all;
  EXPECT_NE(all.find("closed"), std::string::npos) << all;
}

}  // namespace
