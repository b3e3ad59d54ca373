/*
 * Runs the query component against a database made fresh for each test, and checks which SQL text
 * it picks, how parameters reach the statement and how failures are reported. The fixture applies
 * the schema, adds rows and then opens the shared connection, which the queries use without being
 * handed it. A query takes its text and fields first, then its parameter values, and then Open
 * runs it. Since Open does nothing on an open query, a new value needs a Close before it.
 */
#include "framework/TADOIBQuery.h"

#include <gtest/gtest.h>
#include <soci/soci.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "framework/dtmDBGeral.h"
#include "appserver/Database.h"
#include "platform/Exceptions.h"
#include "platform/TextFold.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDatabase.h"

namespace {

using dtmDBGeral::TDialect;

class TADOIBQueryTest : public ::testing::Test {
 protected:
  // The server's schema (NVL comes with it on PostgreSQL) with a few rows of its own.
  void SetUp() override {
    dir_ = test_support::FreshTestDir("framework-query");
    database_ = std::make_unique<test_db::TestDatabase>((dir_ / "fixture.db").string());
    {
      // The block drops this writing handle before the shared connection opens the same database.
      auto sql = database_->Open();
      appserver::ApplySchema(*sql);
      *sql << "INSERT INTO FILIAL (CDFILIAL, NMFILIAL) VALUES ('0002', 'Filial Centro')";
      *sql << "INSERT INTO FILIAL (CDFILIAL, NMFILIAL) VALUES ('0001', 'Matriz')";
      *sql << "INSERT INTO FILIAL (CDFILIAL, NMFILIAL) VALUES ('a''b;', 'Código com aspas')";
      *sql << "INSERT INTO PRODUTO VALUES ('0000000001', '10', 'Grupo', '1')";
      *sql << "INSERT INTO PRODUTO VALUES ('0000000002', '1020304', 'Parafuso', '3')";
      *sql << "INSERT INTO TIPOCUSTO VALUES ('03', 'Custo Anterior', 3)";
    }
    // Opened once the schema and rows are in place: this connection refuses writes, so it could
    // not add them itself.
    dtmDBGeral::adcGeral().Open(database_->Url());
    MakeBranchQuery();
  }
  void TearDown() override {
    // Taken down in the reverse order of SetUp: the connection lets go of the database before the
    // database is dropped, and the directory with its file goes last.
    dtmDBGeral::adcGeral().Close();
    database_.reset();
    std::filesystem::remove_all(dir_);
  }

  // One question in the wording of several dialects. NVL(:P_CDFILIAL,CDFILIAL) turns a null
  // parameter into CDFILIAL = CDFILIAL, true for each row that has a code, so the same text lists
  // all branches or picks one. The ORDER BY matters, because the tests compare whole lists.
  void MakeBranchQuery() {
    qry.SetName("qryFilial");
    qry.SQL().SetLines({"SELECT CDFILIAL, NMFILIAL", "FROM FILIAL",
                        "WHERE CDFILIAL = NVL(:P_CDFILIAL,CDFILIAL)", "ORDER BY CDFILIAL"});
    qry.SQL_ORACLE().SetLines(qry.SQL().Lines());
    qry.SQL_MSSQL().SetLines({"SELECT CDFILIAL, NMFILIAL FROM FILIAL WHERE CDFILIAL = "
                              "ISNULL(:P_CDFILIAL,CDFILIAL) ORDER BY CDFILIAL"});
    // Here the parameter goes in through PARAM, joined under the alias P_CDFILIAL, and the
    // condition reads it back as the column P_CDFILIAL.PARAM.
    qry.SQL_IB().SetLines({"SELECT CDFILIAL, NMFILIAL FROM FILIAL, PARAM(:P_CDFILIAL) P_CDFILIAL WHERE "
                           "CDFILIAL = NVLSTR(P_CDFILIAL.PARAM,CDFILIAL) ORDER BY CDFILIAL"});
    qry.AddField(frm::TADOIBStringField{"CDFILIAL", 8, "Código", true});
    qry.AddField(frm::TADOIBStringField{"NMFILIAL", 30, "Nome", true});
  }

  // Starts again from the first row, so it gives the whole result whatever row was current, and
  // leaves the query at its end.
  std::vector<std::string> Codes() {
    std::vector<std::string> codes;
    for (qry.First(); !qry.Eof(); qry.Next()) codes.push_back(qry.FieldByName("CDFILIAL").AsString());
    return codes;
  }

  std::filesystem::path dir_;
  std::unique_ptr<test_db::TestDatabase> database_;
  frm::TADOIBQuery qry;
};

TEST_F(TADOIBQueryTest, ANullParameterListsEveryBranchAndAValueSelectsOne) {
  // Clear makes the parameter null, which is not the same as an empty text: NVL then falls back to
  // the column and the three rows come in code order, not in the order they were inserted.
  qry.ParamByName("P_CDFILIAL").Clear();
  qry.Open();
  EXPECT_EQ(Codes(), (std::vector<std::string>{"0001", "0002", "a'b;"}));
  EXPECT_EQ(qry.FieldByName("CDFILIAL").DisplayLabel(), "Código");

  // Without this Close the next Open would return at once and the three old rows would stay.
  qry.Close();
  qry.ParamByName("p_cdfilial").SetAsString("0002");  // names ignore case
  qry.Open();
  ASSERT_FALSE(qry.IsEmpty());
  EXPECT_EQ(qry.RecordCount(), 1);
  EXPECT_EQ(qry.FieldByName("NMFILIAL").AsString(), "Filial Centro");

  qry.Open();  // already open: nothing happens
  EXPECT_EQ(qry.RecordCount(), 1);
}

TEST_F(TADOIBQueryTest, HostileTextIsOnlyAValue) {
  // Each text would change the statement if it were pasted in. Bound as a value it is compared
  // with CDFILIAL as a whole and matches no row. ":P_CDFILIAL" and "NULL" show that a value is not
  // read again as a parameter or as a null; the latter would list all three branches.
  const char* hostile[] = {"0001' OR '1'='1", "0001; DROP TABLE FILIAL; --", "' OR 1=1 --",
                           "0001\" OR \"1\"=\"1", ":P_CDFILIAL", "NULL"};
  for (const char* value : hostile) {
    qry.Close();
    qry.ParamByName("P_CDFILIAL").SetAsString(value);
    qry.Open();
    EXPECT_TRUE(qry.IsEmpty()) << value;
  }
  qry.Close();
  // This code really exists in the table, quote and semicolon included. Finding it shows that the
  // empty results above do not come from such characters being refused.
  qry.ParamByName("P_CDFILIAL").SetAsString("a'b;");
  qry.Open();
  EXPECT_EQ(Codes(), (std::vector<std::string>{"a'b;"}));
  qry.Close();
  qry.ParamByName("P_CDFILIAL").Clear();
  qry.Open();
  EXPECT_EQ(qry.RecordCount(), 3);  // the table is still whole
}

TEST_F(TADOIBQueryTest, TheTextThatFitsTheDialect) {
  const std::string plain = qry.SQL().Text();
  // Text joins the four lines with single spaces, so the comparisons below are between one-line
  // texts.
  EXPECT_EQ(plain, "SELECT CDFILIAL, NMFILIAL FROM FILIAL WHERE CDFILIAL = NVL(:P_CDFILIAL,CDFILIAL) ORDER BY CDFILIAL");
  EXPECT_EQ(qry.SQLFor(TDialect::SQLite), plain);
  EXPECT_EQ(qry.SQLFor(TDialect::PostgreSQL), plain);
  EXPECT_EQ(qry.SQLFor(TDialect::Oracle), qry.SQL_ORACLE().Text());
  EXPECT_NE(qry.SQLFor(TDialect::MSSQL).find("ISNULL(:P_CDFILIAL,CDFILIAL)"), std::string::npos);
  EXPECT_NE(qry.SQLFor(TDialect::Firebird).find("NVLSTR(P_CDFILIAL.PARAM,CDFILIAL)"), std::string::npos);
  qry.SQL_IB().Clear();
  EXPECT_EQ(qry.SQLFor(TDialect::Firebird), plain);  // no text of its own: the default

  // The scheme in front of the colon decides the dialect, and a bare path counts as SQLite.
  const struct {
    const char* url;
    TDialect dialect;
  } urls[] = {{"sqlite:/tmp/x.db", TDialect::SQLite},     {"/tmp/x.db", TDialect::SQLite},
              {"postgresql://h/db", TDialect::PostgreSQL}, {"firebird:h:/db.fdb", TDialect::Firebird},
              {"mssql:h", TDialect::MSSQL},               {"oracle:h", TDialect::Oracle}};
  for (const auto& u : urls) EXPECT_EQ(dtmDBGeral::TADOConnection::DialectOf(u.url), u.dialect) << u.url;
}

TEST_F(TADOIBQueryTest, NvlAndNumericColumnsInStringFields) {
  // Neither SQLite nor PostgreSQL has NVL built in, and the statements below need it on whichever
  // of the two the tests run.
  EXPECT_EQ(dtmDBGeral::adcGeral().Dialect(),
            test_db::OnPostgresql() ? TDialect::PostgreSQL : TDialect::SQLite);
  frm::TADOIBQuery products;
  products.SQL().Add("SELECT CDPRODUTO, CDARVPROD, NMPRODUTO, CDNVPRODUTO FROM PRODUTO WHERE (CDARVPROD = "
                     "NVL(:P_CDARVPROD, CDARVPROD)) AND (CDNVPRODUTO = :P_CDNVPRODUTO) ORDER BY CDARVPROD");
  products.AddField(frm::TADOIBStringField{"CDPRODUTO", 10, "", false});
  products.AddField(frm::TADOIBStringField{"CDARVPROD", 20, "Código", true});
  products.AddField(frm::TADOIBStringField{"NMPRODUTO", 50, "Nome", true});
  products.AddField(frm::TADOIBStringField{"CDNVPRODUTO", 1, "", false});
  // The null code lets both products through the first condition; the level '3' then keeps 1020304
  // and drops the group 10, whose level is '1'.
  products.ParamByName("P_CDARVPROD").Clear();
  products.ParamByName("P_CDNVPRODUTO").SetAsString("3");
  products.Open();
  ASSERT_EQ(products.RecordCount(), 1);
  EXPECT_EQ(products.FieldByName("NMPRODUTO").AsString(), "Parafuso");
  EXPECT_FALSE(products.FieldByName("CDPRODUTO").Visible());

  frm::TADOIBQuery numbers;  // an integer column in a string field holds its text
  // Here the fallback is a literal: the null parameter becomes '03', the one row the fixture
  // added, whose number is 3.
  numbers.SQL().Add("SELECT NRTIPOCUSTO FROM TIPOCUSTO WHERE CDTIPOCUSTO = NVL(:P_CDTIPOCUSTO, '03')");
  numbers.AddField(frm::TADOIBStringField{"NRTIPOCUSTO", 2, "", false});
  numbers.ParamByName("P_CDTIPOCUSTO").Clear();
  numbers.Open();
  ASSERT_EQ(numbers.RecordCount(), 1);
  EXPECT_EQ(numbers.FieldByName("NRTIPOCUSTO").AsString(), "3");

  frm::TADOIBQuery nvl;
  nvl.SQL().Add("SELECT NVL(NULL, 'outro') AS A, NVL('um', 'outro') AS B, 7 AS C");
  // No field is declared on this query, so the fields looked up below come from the columns of the
  // result.
  nvl.Open();
  EXPECT_EQ(nvl.FieldByName("A").AsString(), "outro");
  EXPECT_EQ(nvl.FieldByName("B").AsString(), "um");
  EXPECT_EQ(nvl.FieldByName("C").AsInteger(), 7);

  frm::TADOIBQuery quoted;  // a colon inside quotes is text, not a parameter
  quoted.SQL().Add("SELECT ':NAO' AS A, :SIM AS B");
  // Parameters come from reading the SQL text, so a name that appears only inside quotes is as
  // unknown as one that is not there at all.
  EXPECT_THROW(quoted.ParamByName("NAO"), vcl::EDatabaseError);
  quoted.ParamByName("SIM").SetValue(vcl::Variant(2.5));
  quoted.Open();
  EXPECT_EQ(quoted.FieldByName("A").AsString(), ":NAO");
  EXPECT_DOUBLE_EQ(quoted.FieldByName("B").AsFloat(), 2.5);

  frm::TADOIBQuery none;  // no row and no declared field: open and empty
  none.SQL().Add("SELECT CDFILIAL FROM FILIAL WHERE CDFILIAL = :P");
  none.ParamByName("P").SetAsString("9999");
  none.Open();
  EXPECT_TRUE(none.Active());
  EXPECT_TRUE(none.IsEmpty());
}

TEST_F(TADOIBQueryTest, FailuresAreDatabaseErrorsInPortuguese) {
  // An unknown name throws at the lookup, before any Open, instead of adding a parameter that the
  // statement would never use.
  EXPECT_THROW(qry.ParamByName("P_OUTRO"), vcl::EDatabaseError);

  frm::TADOIBQuery broken;
  broken.SQL().Add("SELECT * FROM TABELA_QUE_NAO_EXISTE");
  try {
    broken.Open();
    FAIL() << "no error";
  } catch (const vcl::EDatabaseError& e) {
    // rfind with position 0 tests for a prefix. The fixed Portuguese opening is followed by the
    // database's own text, which is compared in lower case because PostgreSQL folds unquoted names
    // and SQLite reports them as written.
    EXPECT_EQ(std::string(e.what()).rfind("Erro ao consultar o banco de dados: ", 0), 0u) << e.what();
    EXPECT_NE(vcl::AnsiLowerCase(e.what()).find("tabela_que_nao_existe"), std::string::npos) << e.what();
  }
  // A failed Open must not leave the query marked as open.
  EXPECT_FALSE(broken.Active());

  // The shared connection is read-only.
  EXPECT_ANY_THROW(dtmDBGeral::adcGeral().Session() << "DELETE FROM FILIAL");

  // The connection stays closed from here to the end of the test; TearDown then calls Close on it
  // once more.
  dtmDBGeral::adcGeral().Close();
  try {
    qry.Open();
    FAIL() << "no error";
  } catch (const vcl::EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Conexão com o banco de dados não está aberta.");
  }
  // SQLite would by default create a file that is missing; here opening it has to fail instead.
  EXPECT_THROW(dtmDBGeral::adcGeral().Open("sqlite:" + (dir_ / "nao-existe.db").string()), vcl::EDatabaseError);
  // DialectOf recognises this scheme, yet Open refuses it, with the same exception type as the
  // missing file.
  EXPECT_THROW(dtmDBGeral::adcGeral().Open("firebird:h:/x.fdb"), vcl::EDatabaseError);
  EXPECT_FALSE(dtmDBGeral::adcGeral().Connected());
}

}  // namespace
