#include <gtest/gtest.h>

#include "ServerFixture.h"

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
  const struct {
    std::string password;
    std::string refusal;  // empty: accepted
  } cases[] = {
      {"", blank},
      {"a", short_one},
      {"        ", blank},
      {" \t  \t  \t ", blank},
      {"1234567", short_one},
      {"ação123", short_one},  // 9 bytes, 7 characters
      {"12345678", ""},
      {"ação1234", ""},
      {" senha  ", ""},
  };
  auto sql = Db();
  for (const auto& c : cases) {
    try {
      appserver::SaveOperator(*sql, "NOVO", "Novo", c.password);
      EXPECT_EQ(c.refusal, "") << "'" << c.password << "' refused";
    } catch (const vcl::Exception& e) {
      EXPECT_EQ(e.Message(), c.refusal) << "'" << c.password << "'";
    }
  }
  auto conn = Connect(appserver::kRdmCustProd, "NOVO", " senha  ");
  EXPECT_TRUE(conn->Connected());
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
