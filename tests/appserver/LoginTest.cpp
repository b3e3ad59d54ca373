/*
 * Logs in over real sockets to the in-process server and checks what gets through. Bad credentials
 * or an unknown module must make Connect throw, and the captured log must show the refusal but no
 * password. The other tests read the stored hash directly from the database and call a second
 * module through its own connection.
 */
#include <gtest/gtest.h>

#include "ServerFixture.h"

namespace {

using testing_server::kOperator;
using testing_server::kPassword;
using testing_server::PacketOf;

class LoginTest : public testing_server::ServerTest {};

TEST_F(LoginTest, RefusedLoginsAndNoPasswordInTheLog) {
  const struct {
    const char* module;
    const char* op;
    const char* password;
  } refused[] = {
      {appserver::kRdmOpcioPrBase, kOperator, "senha-errada-123"},
      {appserver::kRdmOpcioPrBase, kOperator, ""},
      {appserver::kRdmOpcioPrBase, "NINGUEM", kPassword},
      {"PED05906.rdmOutro", kOperator, kPassword},
  };
  for (const auto& r : refused) {
    EXPECT_THROW(Connect(r.module, r.op, r.password), vcl::EServerError) << r.op << " " << r.module;
  }
  // A valid login also passes through the server before the log is read, so the search below
  // covers accepted passwords as well as refused ones.
  auto good = Connect();
  EXPECT_TRUE(good->Connected());
  const std::string log = Log();
  // Proves that the log was captured at all; without it the two absence checks would pass on an
  // empty log.
  EXPECT_NE(log.find("login refused"), std::string::npos);
  EXPECT_EQ(log.find(kPassword), std::string::npos);
  EXPECT_EQ(log.find("senha-errada-123"), std::string::npos);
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
