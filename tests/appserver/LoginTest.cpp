#include <gtest/gtest.h>

#include <future>
#include <latch>
#include <string>
#include <utility>
#include <vector>

#include "ServerFixture.h"
#include "platform/TextFold.h"

namespace {

using testing_server::kOperator;
using testing_server::kPassword;
using testing_server::PacketOf;

class LoginTest : public testing_server::ServerTest {};

// The log names the operator of a login; of a refused one nothing that was typed, since a
// password typed into the operator field would land there.
TEST_F(LoginTest, RefusedLoginsAndNoPasswordInTheLog) {
  const struct {
    const char* module;
    const char* op;
    const char* password;
  } refused[] = {
      {appserver::kRdmOpcioPrBase, kOperator, "senha-errada-123"},
      {appserver::kRdmOpcioPrBase, kOperator, ""},
      {appserver::kRdmOpcioPrBase, "Senha-No-Campo-9", kPassword},
      {"PED05906.rdmOutro", kOperator, kPassword},
  };
  for (const auto& r : refused) {
    try {
      Connect(r.module, r.op, r.password);
      ADD_FAILURE() << r.op << " " << r.module << " logged in";
    } catch (const vcl::EServerError& e) {
      EXPECT_EQ(e.Message(), "Operador ou senha inválidos.");
    }
  }
  auto good = Connect();
  EXPECT_TRUE(good->Connected());
  const std::string log = Log();
  EXPECT_NE(log.find("login refused"), std::string::npos);
  EXPECT_NE(log.find("operator 'TESTE' logged in to PED05906.rdmOpcioPrBase"), std::string::npos)
      << log;
  for (const char* typed : {kPassword, "senha-errada-123", "Senha-No-Campo-9", "rdmOutro"})
    EXPECT_EQ(log.find(typed), std::string::npos) << typed;
}

// A terminal server's clerks all starting at once: one address, more logins than its share of
// connections not logged in yet, each a real password check; every one gets in, those beyond
// the share after trying the busy server again.
TEST_F(LoginTest, FiftyClerksStartingAtOnceFromOneAddressAllLogIn) {
  constexpr int kClerks = 50;
  std::latch start(kClerks);
  std::vector<std::future<std::string>> clerks;
  for (int k = 0; k < kClerks; ++k) {
    clerks.push_back(std::async(std::launch::async, [&] {
      auto conn = test_support::LoopbackClient(transport_->Port(), appserver::kRdmOpcioPrBase,
                                               kOperator, kPassword);
      // A slow, shared machine checks fewer passwords a second than the default wait allows for.
      conn->Settings().BusyRetryMs = 60000;
      start.arrive_and_wait();
      try {
        conn->Open();
        return conn->AppServer().Call("prxFormOpcio").IsNull() ? std::string("no answer") : std::string();
      } catch (const vcl::Exception& e) {
        return e.Message();
      }
    }));
  }
  for (auto& clerk : clerks) EXPECT_EQ(clerk.get(), "");
}

// A password check that cannot run (here: a stored hash asking for 4 TiB) is a failure of the
// server, told as such, not a wrong password.
TEST_F(LoginTest, AHashThatCannotBeComputedIsAnInternalErrorInTheLog) {
  {
    auto sql = Db();
    const std::string code = kOperator;
    std::string hash;
    *sql << "SELECT DSSENHAHASH FROM OPERADOR WHERE CDOPERADOR = :c", soci::use(code),
        soci::into(hash);
    const auto at = hash.find("m=65536,");
    ASSERT_NE(at, std::string::npos) << hash;
    hash.replace(at, 7, "m=4294967295");
    *sql << "UPDATE OPERADOR SET DSSENHAHASH = :h WHERE CDOPERADOR = :c", soci::use(hash),
        soci::use(code);
  }
  try {
    Connect();
    ADD_FAILURE() << "logged in";
  } catch (const vcl::EServerError& e) {
    EXPECT_EQ(e.Message(), "Erro interno no servidor de aplicação.");
  }
  const std::string log = Log();
  EXPECT_NE(log.find("login failed: Memória insuficiente para verificar a senha do operador."),
            std::string::npos)
      << log;
}

TEST_F(LoginTest, ANewPasswordHasEightCharactersAndIsNotBlank) {
  const std::string short_one = "A senha do operador deve ter pelo menos 8 caracteres.";
  const std::string blank = "A senha do operador não pode ficar em branco.";
  const std::string long_one = "A senha do operador deve ter no máximo 1000 caracteres.";
  const std::string not_text = "A senha do operador não é texto UTF-8 válido.";
  std::string wide_blanks;  // every one of Unicode's White_Space characters
  for (const char32_t c : {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x2001,
                           0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A,
                           0x2028, 0x2029, 0x202F, 0x205F, 0x3000})
    vcl::Utf8Append(wide_blanks, c);
  std::vector<std::pair<std::string, std::string>> cases = {
      {"", blank},
      {"a", short_one},
      {"        ", blank},
      {" \t  \t  \t ", blank},
      {wide_blanks, blank},
      {"1234567", short_one},
      {"ação123", short_one},  // 9 bytes, 7 characters
      {"12345678", ""},
      {"ação1234", ""},
      {" senha  ", ""},
      {"senha\xff\xfe" "123", not_text},
      {"senha-\xc3", not_text},  // cut inside a character
      {std::string(1u << 20, 'a'), long_one},
      {std::string(1001, 'a'), long_one},
      {"\xe3\x80\x80senha\xc2\xa0\xe3\x80\x80", ""},  // blanks around a word
  };
  for (const char32_t c : {0xA0, 0x1680, 0x2007, 0x2028, 0x202F, 0x205F, 0x3000})
    cases.emplace_back(vcl::Utf32ToUtf8(std::u32string(8, c)), blank);
  auto sql = Db();
  for (const auto& [password, refusal] : cases) {
    const std::string shown = password.substr(0, 40);
    try {
      appserver::SaveOperator(*sql, "NOVO", "Novo", password);
      EXPECT_EQ(refusal, "") << "'" << shown << "' refused";
    } catch (const vcl::Exception& e) {
      EXPECT_EQ(e.Message(), refusal) << "'" << shown << "'";
    }
  }
  auto conn = Connect(appserver::kRdmCustProd, "NOVO", "\xe3\x80\x80senha\xc2\xa0\xe3\x80\x80");
  EXPECT_TRUE(conn->Connected());

  // The longest password, of the widest characters, logs in under the longest code.
  std::string longest;
  for (int i = 0; i < 1000; ++i) vcl::Utf8Append(longest, 0x1F511);
  appserver::SaveOperator(*sql, "OPERADOR10", "Dez", longest);
  EXPECT_TRUE(Connect(appserver::kRdmOpcioPrBase, "OPERADOR10", longest)->Connected());
}

// An operator code the hello cannot carry or nobody can type is refused; one with accents logs in.
TEST_F(LoginTest, AnOperatorCodeThatCannotLogInIsRefused) {
  const std::string not_text = "O código do operador não é texto UTF-8 válido.";
  const std::string blanks = "O código do operador não pode ter espaços nem caracteres de controle.";
  const std::string size = "Código do operador deve ter de 1 a 10 caracteres.";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", size},
      {"OPERADOR-11", size},
      {"JO\xff", not_text},
      {"JOÃ\xc3", not_text},
      {" ", blanks},
      {"JOAO ", blanks},
      {"A\tB", blanks},
      {std::string("A\0B", 3), blanks},
      {"A\x1b[2J", blanks},
      {"\xe3\x80\x80" "JOAO", blanks},
      {"JO\xc2\xa0" "AO", blanks},
      {"JOÃO", ""},
  };
  auto sql = Db();
  for (const auto& [code, refusal] : cases) {
    try {
      appserver::SaveOperator(*sql, code, "Novo", "uma-senha-longa");
      EXPECT_EQ(refusal, "") << "'" << code << "' refused";
    } catch (const vcl::Exception& e) {
      EXPECT_EQ(e.Message(), refusal) << "'" << code << "'";
    }
  }
  EXPECT_TRUE(Connect(appserver::kRdmCustProd, "JOÃO", "uma-senha-longa")->Connected());
}

TEST_F(LoginTest, OperatorHashIsAPasswordHashNotThePassword) {
  auto sql = Db();
  const std::string code = kOperator;
  std::string hash;
  *sql << "SELECT DSSENHAHASH FROM OPERADOR WHERE CDOPERADOR = :c", soci::use(code),
      soci::into(hash);
  EXPECT_TRUE(hash.starts_with("$argon2id$")) << hash;
  EXPECT_EQ(hash.find(kPassword), std::string::npos);
}

TEST_F(LoginTest, CostModuleListsCostTypesByNumber) {
  auto conn = Connect(appserver::kRdmCustProd);
  const vcl::TDataPacket p = PacketOf(conn->AppServer().Call("GetTiposCusto"));
  // ASSERT stops the test here, since the lines below index into the fields.
  ASSERT_EQ(p.Fields.size(), 3u);
  EXPECT_EQ(p.Fields[0], (vcl::TFieldDefData{"NRTIPOCUSTO", vcl::TFieldType::Integer, 0}));
  ASSERT_EQ(p.Rows.size(), 3u);
  EXPECT_EQ(p.Rows[0][0].AsInteger(), 1);
  EXPECT_EQ(p.Rows[0][2].AsString(), "Custo Atual");
  EXPECT_EQ(p.Rows[1][1].AsString(), "02");
  EXPECT_EQ(p.Rows[2][0].AsInteger(), 3);
  // Each module serves only its own methods.
  EXPECT_THROW(conn->AppServer().Call("GetProduto", {"0001", 3}), vcl::EServerError);
}

}  // namespace
