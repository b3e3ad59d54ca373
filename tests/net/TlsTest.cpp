// The transport under TLS: a server off loopback needs its certificate, the client verifies the
// server before it says hello, and everything else works as in the clear.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "net/Stream.h"
#include "net/Tls.h"

#include "TransportFixture.h"

namespace {

using namespace transport_test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// An IPv4 address of this machine that is not a loopback one, if it has any.
std::optional<std::string> non_loopback_address() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return std::nullopt;
  std::optional<std::string> found;
  for (const ifaddrs* a = list; a && !found; a = a->ifa_next) {
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || (a->ifa_flags & IFF_LOOPBACK) ||
        !(a->ifa_flags & IFF_UP))
      continue;
    char text[INET_ADDRSTRLEN] = {};
    const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
    if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) found = text;
  }
  ::freeifaddrs(list);
  return found;
}

// The fingerprint as people copy it from tools: upper case, bytes between colons.
std::string with_colons(const std::string& hex) {
  std::string text;
  for (std::size_t k = 0; k < hex.size(); k += 2) {
    if (k > 0) text += ':';
    text += static_cast<char>(std::toupper(hex[k]));
    text += static_cast<char>(std::toupper(hex[k + 1]));
  }
  return text;
}

struct Pair {
  std::string certificate, key, fingerprint;
};

class Tls : public Transport {
 protected:
  void SetUp() override {
    char name[] = "/tmp/ped-tls-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    dir_ = name;
    address_ = non_loopback_address();
    std::vector<std::string> names = {"localhost", "127.0.0.1", "::1"};
    if (address_) names.push_back(*address_);
    good_ = Make("good", names);
    other_ = Make("other", {"localhost", "127.0.0.1"});
    misnamed_ = Make("misnamed", {"outro.exemplo"});
    expired_ = Make("expired", {"127.0.0.1"}, -1);
  }
  void TearDown() override {
    Transport::TearDown();
    fs::remove_all(dir_);
  }

  Pair Make(const std::string& name, const std::vector<std::string>& names, int days = 30) {
    Pair p{(dir_ / (name + ".crt")).string(), (dir_ / (name + ".key")).string(), ""};
    p.fingerprint = net::CreateSelfSignedCertificate(p.certificate, p.key, names, days);
    return p;
  }

  void StartTls(const Pair& pair, const std::string& host = "127.0.0.1",
                net::ServerSettings s = {}) {
    s.host = host;
    s.tls_certificate_file = pair.certificate;
    s.tls_key_file = pair.key;
    StartServer(s);
  }

  std::unique_ptr<vcl::TSocketConnection> TlsClient(vcl::TTlsSettings tls,
                                                    const std::string& host = "127.0.0.1") {
    auto c = Client();
    c->SetHost(host);
    c->SetTls(std::move(tls));
    return c;
  }

  // The message the client's Open raised, or "" when it logged in.
  static std::string OpenFails(vcl::TSocketConnection& c) {
    try {
      c.Open();
      return "";
    } catch (const vcl::Exception& e) {
      return e.Message();
    }
  }

  fs::path dir_;
  std::optional<std::string> address_;
  Pair good_, other_, misnamed_, expired_;
};

TEST_F(Tls, TheDemoPairIsValidAndItsKeyIsTheOwnersOnly) {
  struct stat st {};
  ASSERT_EQ(::stat(good_.key.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(net::CertificateFileFingerprint(good_.certificate), good_.fingerprint);
  EXPECT_EQ(net::NormalFingerprint(with_colons(good_.fingerprint)), good_.fingerprint);
  EXPECT_NE(good_.fingerprint, other_.fingerprint);
  // Existing files are never overwritten.
  EXPECT_THROW(net::CreateSelfSignedCertificate(good_.certificate, dir_ / "new.key", {"x"}),
               vcl::ESocketError);
  EXPECT_FALSE(fs::exists(dir_ / "new.key"));
}

TEST_F(Tls, ListeningOffLoopbackNeedsTheCertificateAndItsKey) {
  struct Case {
    std::string host, certificate, key, message;
  };
  const std::string missing = (dir_ / "nenhum.crt").string();
  const std::vector<Case> cases = {
      {"0.0.0.0", "", "",
       "Escutar em 0.0.0.0 exige TLS, pois o endereço não é de loopback: informe o certificado e "
       "a chave do servidor."},
      {"127.0.0.1", good_.certificate, "", "O TLS do servidor precisa do certificado e da chave, os dois."},
      {"0.0.0.0", missing, good_.key,
       "Não foi possível ler o certificado do servidor em " + missing + "."},
      {"0.0.0.0", good_.certificate, good_.certificate,
       "Não foi possível ler a chave do servidor em " + good_.certificate + " (PEM sem senha)."},
      {"0.0.0.0", good_.certificate, other_.key,
       "A chave " + other_.key + " não corresponde ao certificado " + good_.certificate + "."},
  };
  for (const Case& k : cases) {
    net::ServerSettings s;
    s.host = k.host;
    s.tls_certificate_file = k.certificate;
    s.tls_key_file = k.key;
    net::ServerTransport server(s, factory_);
    try {
      server.Start();
      ADD_FAILURE() << k.message << ": the server started";
    } catch (const vcl::ESocketError& e) {
      EXPECT_EQ(e.Message(), k.message);
    }
  }
}

TEST_F(Tls, AConnectionUnderTlsLogsInAndCalls) {
  StartTls(good_, "0.0.0.0");
  EXPECT_TRUE(server_->Tls());
  // Off loopback when this machine has an address there; the listener is off loopback anyway.
  auto pinned = TlsClient({"", with_colons(good_.fingerprint)}, address_.value_or("127.0.0.1"));
  pinned->Open();
  ExpectWorks(*pinned);
  std::string s = "antigo";
  EXPECT_EQ(pinned->AppServer().Call("Put", {vcl::TCallArg::Ref(s), "novo"}), Variant(1));
  EXPECT_EQ(s, "novo");
  // Larger than what a socket takes at once, both ways.
  const std::string big(12u << 20, 'y');
  EXPECT_EQ(pinned->AppServer().Call("Echo", {big}), vcl::VarArrayOf({big}));
  EXPECT_EQ(pinned->AppServer().Call("Big", {5 << 20}).AsString().size(), 5u << 20);

  for (const std::string host : {"127.0.0.1", "localhost"}) {
    auto by_authority = TlsClient({good_.certificate, ""}, host);
    by_authority->Open();
    ExpectWorks(*by_authority);
  }
  ExpectWorks(*pinned);
}

TEST_F(Tls, TheClientSendsNothingToAServerItCannotVerify) {
  struct Case {
    const char* what;
    const Pair* server;  // nullptr: in the clear
    vcl::TTlsSettings tls;
    std::string message;  // PORT stands for the server's port
  };
  const std::string missing = (dir_ / "nenhum.crt").string();
  const std::string where = "O certificado do servidor de aplicação 127.0.0.1:PORT";
  const std::vector<Case> cases = {
      {"another server's fingerprint", &good_, {"", other_.fingerprint},
       where + " não confere com a impressão digital da sessão."},
      {"a self-signed certificate not in the file", &good_, {other_.certificate, ""},
       where + " não confere com os certificados de " + other_.certificate + "."},
      {"a certificate for another name", &misnamed_, {misnamed_.certificate, ""},
       where + " não foi emitido para 127.0.0.1."},
      {"an expired certificate", &expired_, {expired_.certificate, ""}, where + " está vencido."},
      {"the file and a wrong fingerprint", &good_, {good_.certificate, other_.fingerprint},
       where + " não confere com a impressão digital da sessão."},
      {"a server in the clear", nullptr, {"", good_.fingerprint},
       "Não foi possível estabelecer uma conexão segura (TLS) com o servidor de aplicação "
       "127.0.0.1:PORT."},
      {"a malformed fingerprint", &good_, {"", "ab:cd"},
       "Impressão digital do servidor inválida: ab:cd (são os 64 dígitos hexadecimais do "
       "SHA-256 do certificado)."},
      {"an unreadable file", &good_, {missing, ""},
       "Não foi possível ler os certificados de " + missing + "."},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    if (k.server) {
      StartTls(*k.server);
    } else {
      StartServer({});
    }
    auto c = TlsClient(k.tls);
    std::string expected = k.message;
    if (const auto at = expected.find("PORT"); at != std::string::npos)
      expected.replace(at, 4, std::to_string(server_->Port()));
    EXPECT_EQ(OpenFails(*c), expected);
    EXPECT_FALSE(c->Connected());
    // A hello that had left would have reached the password check.
    EXPECT_TRUE(factory_.Order().empty());
  }
  // The same server, verified, is logged into.
  auto c = TlsClient({"", good_.fingerprint});
  StartTls(good_);
  c->SetPort(server_->Port());
  c->Open();
  ExpectWorks(*c);
  EXPECT_EQ(factory_.Order(), std::vector<std::string>{kOperator});
}

TEST_F(Tls, AClientWithoutTlsSettingsTalksOnlyToThisMachineInTheClear) {
  StartTls(good_, "0.0.0.0");
  // On loopback it says hello in the clear, which the TLS server does not take for one.
  auto plain = Client();
  EXPECT_EQ(OpenFails(*plain), kLost);
  if (!address_) GTEST_SKIP() << "this machine has no address off loopback";
  auto off = Client();
  off->SetHost(*address_);
  EXPECT_EQ(OpenFails(*off), "O servidor de aplicação " + *address_ + ":" +
                                 std::to_string(server_->Port()) +
                                 " não está nesta máquina e a sessão não diz como verificá-lo: "
                                 "informe em [tls] o certificado (ca_file) ou a impressão digital "
                                 "(fingerprint) do servidor.");
  EXPECT_TRUE(factory_.Order().empty());
}

TEST_F(Tls, RefusalsStillReachTheClientAndSilentPeersAreClosed) {
  net::ServerSettings s;
  s.max_connections = 1;
  s.hello_timeout_s = 1;
  StartTls(good_, "127.0.0.1", s);
  auto first = TlsClient({"", good_.fingerprint});
  first->Open();
  // Answered after the handshake, as the client expects every answer.
  auto second = TlsClient({"", good_.fingerprint});
  EXPECT_EQ(OpenFails(*second), kBusy);
  ExpectWorks(*first);
  // A peer that never begins the handshake has the hello's time for it.
  RawClient silent(server_->Port());
  EXPECT_TRUE(silent.ClosedByServer(10s));
}

// The busy answer to the peer that makes room waits for a handshake that never comes: not for
// longer than a graceful close.
TEST_F(Tls, APeerThatNeverShakesHandsIsClosedWhenItMakesRoom) {
  net::ServerSettings s;
  s.max_waiting = 1;
  s.hello_timeout_s = 60;
  StartTls(good_, "127.0.0.1", s);
  RawClient silent(server_->Port());
  std::this_thread::sleep_for(100ms);  // accepted before the client below
  auto c = TlsClient({"", good_.fingerprint});
  c->Open();
  ExpectWorks(*c);
  EXPECT_TRUE(silent.ClosedByServer(10s));
}

// A client may send its calls right behind the hello: they wait in the TLS state while the
// login is checked, and are served once the connection has moved to its thread.
TEST_F(Tls, CallsSentWithTheHelloAreServed) {
  StartTls(good_);
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  socket.connect({asio::ip::make_address("127.0.0.1"), server_->Port()});
  net::Stream stream(std::move(socket));
  net::TlsContext context = net::TlsContext::ForClient(good_.certificate);
  stream.StartTls(context, net::Stream::Role::Client, "127.0.0.1");
  asio::error_code result = asio::error::would_block;
  stream.AsyncHandshake([&](const asio::error_code& ec) { result = ec; });
  io.run();
  ASSERT_FALSE(result) << result.message();

  // One TLS record each, without waiting for any answer.
  for (const std::vector<char>& frame : {hello_frame(), echo_frame(1), echo_frame(2)}) {
    ASSERT_EQ(stream.WriteSome(asio::buffer(frame), result), frame.size());
    ASSERT_FALSE(result) << result.message();
  }

  net::FrameDecoder decoder;
  std::vector<std::vector<char>> replies;
  std::array<char, 4096> chunk{};
  std::function<void()> read = [&] {
    stream.AsyncReadSome(asio::buffer(chunk), [&](const asio::error_code& ec, std::size_t n) {
      if (ec) return;
      decoder.Feed(chunk.data(), n);
      while (auto body = decoder.Next()) replies.push_back(*body);
      if (replies.size() < 3) read();
    });
  };
  read();
  io.restart();
  io.run_for(20s);
  ASSERT_EQ(replies.size(), 3u);
  for (std::uint64_t id : {1, 2}) {
    const auto reply = net::UnpackMap(replies[id]);
    const msgpack::object* rid = net::FindKey(reply.get(), "id");
    ASSERT_NE(rid, nullptr);
    EXPECT_EQ(rid->as<std::uint64_t>(), id);
    EXPECT_NE(net::FindKey(reply.get(), "result"), nullptr);
  }
}

}  // namespace
