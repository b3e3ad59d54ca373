// The text of the arguments: range bounds that hold anything but a tree code are refused, never
// trimmed, and a message that quotes an argument shows its control characters as U+FFFD.

#include "appserver/ArgumentText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ServerFixture.h"
#include "platform/DateUtils.h"

namespace {

using namespace testing_server;
using namespace std::string_literals;

// Checks how the server treats text arguments that hold control characters or broken UTF-8.
// VisibleText is tested alone on a table of inputs, then its effect is followed through calls to a
// connected server. The fixture's helpers supply valid arguments, so a test can spoil one at a
// time and tie the message to it. Refusals arrive in two ways: as a result that FailureOf reads,
// or as an exception that ServerError turns into its text. kMark holds the three UTF-8 bytes
// expected wherever a character is replaced.
const std::string kMark = "\xEF\xBF\xBD";  // U+FFFD

// A valid control character gives one mark however many bytes it takes, while bytes that do not
// decode give one each: \xC2\x85 becomes a single mark, \xC0\xAF becomes two. Tabs and line ends
// are marked too.
TEST(VisibleText, ControlCharactersAndBytesThatAreNoUtf8BecomeTheReplacementCharacter) {
  const struct {
    // The fields are std::string so that "a\0b"s keeps its three bytes; a plain literal would end
    // at the NUL.
    std::string text, shown;
  } cases[] = {
      {"Preço Base 01", "Preço Base 01"},
      {"€ \xF0\x9F\x98\x80 \xC2\xA0", "€ \xF0\x9F\x98\x80 \xC2\xA0"},  // no-break space is text
      {"01\x1B[2J", "01" + kMark + "[2J"},
      {"a\0b"s, "a" + kMark + "b"},
      {"\t\n\r", kMark + kMark + kMark},
      {"\x7F", kMark},
      {"\xC2\x85\xC2\x9F", kMark + kMark},  // C1: next line, the last of them
      {"Pre\xE7o", "Pre" + kMark + "o"},  // Latin-1
      {"PC\xC3", "PC" + kMark},           // cut inside a character
      {"\xC0\xAF", kMark + kMark},        // overlong form of '/'
  };
  for (const auto& c : cases) EXPECT_EQ(appserver::VisibleText(c.text), c.shown) << c.text;
}

class ArgumentTextTest : public ConnectedServerTest {
 protected:
  // The arguments sent through TCallArg::Ref are taken by value, because Ref needs a variable of
  // its own that the call may change; factor is a local for the same reason.
  Variant Register(std::string first, std::string last, std::string level = "3",
                   const std::string& item = "004", const std::string& branch = "0001",
                   std::string formula_product = "") {
    std::string factor = "001";
    return Call("CadastroAutomatico",
                {branch, TCallArg::Ref(level), TCallArg::Ref(first), TCallArg::Ref(last), item, 3.0,
                 TCallArg::Ref(formula_product), TCallArg::Ref(factor), ""});
  }
  Variant List(const std::string& first, const std::string& last, const std::string& level = "3",
               std::string cost_type = "01") {
    std::string all = "T", factor = "001";
    return Call("GetProduto_Calc", {"0001", first, last, "T", level, TCallArg::Ref(cost_type),
                                    TCallArg::Ref(all), "", TCallArg::Ref(factor)});
  }
  // Returns an empty string when the call does not throw, so a comparison with an expected message
  // then fails. Other exception types pass through to the test.
  std::string ServerError(const std::string& method, std::vector<TCallArg> args) {
    try {
      Call(method, std::move(args));
    } catch (const vcl::EServerError& e) {
      return e.Message();
    }
    return {};
  }
};

TEST_F(ArgumentTextTest, ARangeBoundWithAControlCharacterAtAnEndIsRefused) {
  // Both endings start with the quote that closes the argument. Registration asks for a code of
  // the last level, the calculation list for any product code, hence two texts.
  const std::string registration = "\" não é um código de produto do último nível.";
  const std::string calculation = "\" não é um código de produto.";
  // The s suffix matters for "\0"s: without it the string would be empty and the bound would carry
  // no control character at all.
  for (const std::string& control : {"\t"s, "\n"s, "\0"s, "\r"s}) {
    SCOPED_TRACE(static_cast<int>(control[0]));
    EXPECT_EQ(FailureOf(Register(control + "1010001", "1010003")),
              "Produto inicial inválido: \"" + kMark + "1010001" + registration);
    EXPECT_EQ(FailureOf(Register("1010001", "1010003" + control)),
              "Produto final inválido: \"1010003" + kMark + registration);
    EXPECT_EQ(FailureOf(Register("1010001", "1010003", "3" + control)),
              "Nível de produto inválido: \"3" + kMark + "\".");
    // An initial product of nothing but the character once listed every product.
    EXPECT_EQ(FailureOf(List(control, "ZZZZZZZZZZ")),
              "Produto inicial inválido: \"" + kMark + calculation);
    // 1010002ZZZ is accepted as an upper bound further down, so the refusal here is due to the
    // added character alone.
    EXPECT_EQ(FailureOf(List("1010001", "1010002ZZZ" + control)),
              "Produto final inválido: \"1010002ZZZ" + kMark + calculation);
    EXPECT_EQ(FailureOf(List("", "ZZZZZZZZZZ", control)),
              "Nível de produto inválido: \"" + kMark + "\".");
  }
  // 004 is the item Register uses by default. The count has to come before the accepted
  // registration at the end of this test, which uses the same item.
  int stored = 0;
  *Db() << "SELECT count(*) FROM FORMPRECOPCIO WHERE CDITFORPRECO = '004'", soci::into(stored);
  EXPECT_EQ(stored, 0);

  // Blanks around a bound, and the mask's separators, are no part of the code.
  EXPECT_EQ(PacketOf(List(" 10.10.001 ", "1010002ZZZ ")).Rows.size(), 2u);
  // A level of one blank must list the same rows as an empty level, whereas a lone control
  // character was refused above.
  EXPECT_EQ(PacketOf(List("", "ZZZZZZZZZZ", " ")).Rows, PacketOf(List("", "ZZZZZZZZZZ", "")).Rows);
  EXPECT_EQ(Payload(Register(" 1010001", "1010003 ", " 3 ")).AsInteger(), 3);
}

TEST_F(ArgumentTextTest, AMessageQuotesAnArgumentWithItsControlCharactersMarked) {
  // Only the ESC byte is a control character; the [2J after it is ordinary text and stays readable
  // in the message.
  const std::string escape = "\x1B[2J";
  const std::string shown = kMark + "[2J";
  const auto loop = [&](std::string list) {
    return FailureOf(Call("GetLoop", {TCallArg::Ref(list), ""}));
  };
  EXPECT_EQ(loop("01" + escape), "Preço Base 01" + shown + " não cadastrado.");
  // The literal is split because "\01" would be read as one octal escape; joined this way the
  // argument is the three characters 0, NUL and 1.
  EXPECT_EQ(loop("0\0"s + "1"), "Preço Base 0" + kMark + "1 não cadastrado.");
  EXPECT_EQ(FailureOf(Register("1010001", "1010003", "3", "0" + escape)),
            "Item 0" + shown + " não cadastrado.");
  EXPECT_EQ(FailureOf(Register("1010001", "1010003", "3", "004", "0" + escape)),
            "Filial 0" + shown + " não cadastrada.");
  EXPECT_EQ(FailureOf(Register("1010001", "1010003", "3", "", "0001", "00" + escape)),
            "Fórmula do produto 00" + shown + " não encontrada.");
  std::string factor = "001";
  EXPECT_EQ(FailureOf(Call("SetUpdFormPreco", {"0001", "00" + escape, "PC", TCallArg::Ref(factor)})),
            "O produto 00" + shown + " não tem itens de composição nesta filial e fator de ajuste.");
  // Here the method name itself is spoiled, so the call throws instead of returning a failure, and
  // ServerError is needed to read the text.
  EXPECT_EQ(ServerError("GetTotal" + escape, {"0001", "0000000001"}),
            "Método GetTotal" + shown + " não existe em PED05906.rdmOpcioPrBase.");

  // The cost type the list was asked with is quoted by the run that follows it.
  ASSERT_EQ(PacketOf(List("1010001", "1010001ZZZ", "3", "0" + escape)).Rows.size(), 1u);
  // The assertion above stops the test unless the list has exactly one row, so Rows[0] exists
  // here.
  TDataPacket marked = PacketOf(List("1010001", "1010001ZZZ", "3", "0" + escape));
  marked.Rows[0][0] = "S";
  std::string none, bases = "01";
  double unused = 0;
  // The cost type is not among these arguments: the quoted text can only stem from the List call
  // or the packet it returned.
  EXPECT_EQ(FailureOf(Call("GetWhile", {TCallArg::Ref(none), TCallArg::Ref(unused), vcl::Date(), "",
                                        TCallArg::Ref(bases), vcl::PacketToVariant(marked), "",
                                        TCallArg::Ref(factor)})),
            "Tipo de Custo 0" + shown + " não tem custo por produto.");

  // An item's change packet: its code, its product and its formula.
  TDataPacket delta;
  // The field definitions come from a real GetItens packet, so the nine values of an inserted row
  // must follow that packet's column order.
  delta.Fields = PacketOf(Call("GetItens", {"0001", "0000000001", "001"})).Fields;
  delta.IsDelta = true;
  const auto insert = [&](const std::string& product, const std::string& item,
                          const std::string& formula) {
    // Assigning Changes replaces the previous one, so each call sends a single insertion, with an
    // empty old row.
    delta.Changes = {{vcl::TUpdateKind::Inserted, {},
                      {"0001", product, item, 1.0, "", "", formula, vcl::Null, "001"}}};
    return FailureOf(Call("SetItens", {vcl::PacketToVariant(delta)}));
  };
  EXPECT_EQ(insert("0000000005", "0\0"s + "4", " "), "Item 0" + kMark + "4 não cadastrado.");
  // The item is valid in this case, so the message names it first and then quotes the faulty
  // product.
  EXPECT_EQ(insert("000000" + escape, "004", " "),
            "Item 004: produto 000000" + shown + " não cadastrado.");
  EXPECT_EQ(insert("0000000005", "004", "PC+MO+FR" + escape),
            "Item 004, fórmula \"PC+MO+FR" + shown + "\": Fórmula inválida.");
  // The log, which records each refusal, holds none of them either.
  EXPECT_EQ(Log().find('\x1B'), std::string::npos);
}

}  // namespace
