// Text that is not valid UTF-8 is refused by the decoders, never stored and served to others.
#include <gtest/gtest.h>

#include <string>

#include "ServerFixture.h"

namespace {

using testing_server::PacketOf;
using vcl::Variant;
using vcl::VariantArray;

class InvalidTextTest : public testing_server::ServerTest {
 protected:
  std::string RefusalOf(const std::string& method, std::vector<vcl::TCallArg> args) {
    try {
      conn_->AppServer().Call(method, std::move(args));
    } catch (const vcl::EServerError& e) {
      return e.Message();
    }
    return "";
  }

  // An insert of item 004 into product 0000000003 at 0001/001 carrying the formula given.
  Variant InsertWithFormula(const std::string& formula) {
    vcl::TDataPacket delta;
    delta.Fields = PacketOf(conn_->AppServer().Call("GetItens", {"0001", "0000000001", "001"})).Fields;
    delta.IsDelta = true;
    const VariantArray row = {"0001", "0000000003", "004", 2.5, "", "", formula, vcl::Null, "001"};
    delta.Changes = {{vcl::TUpdateKind::Inserted, {}, row}};
    return vcl::PacketToVariant(delta);
  }

  std::size_t StoredItems() {
    std::size_t n = 0;
    *Db() << "SELECT count(*) FROM FORMPRECOPCIO", soci::into(n);
    return n;
  }

  std::unique_ptr<vcl::TSocketConnection> conn_;
};

TEST_F(InvalidTextTest, AnArgumentOrACellThatIsNotUtf8IsRefused) {
  conn_ = Connect();
  const std::size_t before = StoredItems();
  const struct {
    const char* what;
    std::string bytes;
  } invalid[] = {
      {"continuation byte alone", "PC+\x80"},
      {"sequence cut short", "PC+MO\xc3"},
      {"overlong form of '/'", "PC\xc0\xaf"},
      {"surrogate", "PC+\xed\xa0\x80"},
      {"past U+10FFFF", "PC+\xf4\x90\x80\x80"},
      {"Latin-1 text", "Pre\xe7o"},
  };
  for (const auto& k : invalid) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(RefusalOf("GetPesqItens", {k.bytes}),
              "Argumento 1 inválido: Texto que não é UTF-8 válido.");
    EXPECT_EQ(RefusalOf("SetItens", {InsertWithFormula(k.bytes)}),
              "SetItens espera um pacote de alterações: Pacote de dados inválido: valor do campo "
              "'DSFORMCALCPRECO' na linha 1 não é texto UTF-8 válido.");
  }
  EXPECT_EQ(StoredItems(), before);

  // Every valid form still passes, up to four bytes.
  for (const std::string text : {"ação", "€", "\xf0\x9f\x98\x80", "\xf4\x8f\xbf\xbf"})
    EXPECT_EQ(RefusalOf("GetPesqItens", {text}), "") << text;
  // A valid text reaches the formula rules, which take a character outside ASCII only as the
  // second of an item's.
  const auto stored = [&](const std::string& formula) {
    return testing_server::FailureOf(conn_->AppServer().Call("SetItens", {InsertWithFormula(formula)}));
  };
  EXPECT_EQ(stored("PC+MO+FR+EM \xe2\x82\xac"),
            "Item 004, fórmula \"PC+MO+FR+EM \xe2\x82\xac\": Fórmula inválida.");
  EXPECT_EQ(StoredItems(), before);
  *Db() << "UPDATE ITFORPRECO SET SGITFORPRECO = 'E\xe2\x82\xac' WHERE CDITFORPRECO = '004'";
  EXPECT_EQ(stored("PC+MO+FR+E\xe2\x82\xac"), "");
  EXPECT_EQ(StoredItems(), before + 1);
}

}  // namespace
