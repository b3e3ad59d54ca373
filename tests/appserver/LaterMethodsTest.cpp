// The methods of the registration, formula editor and price calculation screens.

#include <gtest/gtest.h>

#include "ServerFixture.h"
#include "platform/DateUtils.h"

namespace {

using namespace testing_server;

// Calls the server's methods by name, checks the answer, and often reads the stored rows back to
// see what the call really did. Register writes an item or a copied formula over a range of
// products, and Items turns one product's rows into short strings that compare easily. Arguments
// the server may write to are passed with TCallArg::Ref, so they must be named variables that
// outlive the call. Refusals are mostly compared by their exact message, and two tests read rows
// again afterwards to show that a refused call left them as they were.
class LaterMethodsTest : public testing_server::ConnectedServerTest {
 protected:
  // The strings passed by reference are taken by value, which gives the call variables of its own
  // to write to. An item with no formula product adds or updates that item; an empty item with a
  // formula product copies that product's formula instead.
  Variant Register(std::string first, std::string last, const std::string& item, double percent,
                   std::string formula_product = "", const std::string& formula_factor = "") {
    std::string level = "3", factor = "001";
    return Call("CadastroAutomatico",
                {"0001", TCallArg::Ref(level), TCallArg::Ref(first), TCallArg::Ref(last), item,
                 percent, TCallArg::Ref(formula_product), TCallArg::Ref(factor), formula_factor});
  }
  // Joins columns 2, 3 and 6 as code=percentage formula, for example "001=10 PC+MO+FR". Rows keep
  // the order of the answer, which the tests using front() and back() depend on.
  std::vector<std::string> Items(const char* product) {
    std::vector<std::string> rows;
    for (const auto& r : PacketOf(Call("GetItens", {"0001", product, "001"})).Rows) {
      rows.push_back(r[2].AsString() + "=" + vcl::VarToStr(r[3]) + " " + vcl::VarToStr(r[6]));
    }
    return rows;
  }
};

TEST_F(LaterMethodsTest, RegistrationLookUps) {
  EXPECT_EQ(PacketOf(Call("GetComp")).Rows.size(), 6u);
  EXPECT_EQ(PacketOf(Call("GetVdComp", {"005"})).Rows.at(0).at(1).AsString(), "Margem de Lucro");
  // An unknown code gives an empty packet, not a failure.
  EXPECT_TRUE(PacketOf(Call("GetVdComp", {"999"})).Rows.empty());

  const TDataPacket forms = PacketOf(Call("GetPesqForm", {"0001"}));
  ASSERT_EQ(forms.Fields.size(), 5u);
  EXPECT_EQ(forms.Fields[2].Name, "DSFORMCALCPRECO");
  ASSERT_EQ(forms.Rows.size(), 25u);  // one per product formula, not per item
  EXPECT_EQ(forms.Rows[0][0].AsString(), "1010001");
  EXPECT_EQ(forms.Rows[0][2].AsString(), "PC+MO+FR");
  EXPECT_EQ(forms.Rows[0][4].AsString(), "001");
  EXPECT_TRUE(PacketOf(Call("GetPesqForm", {"0002"})).Rows.empty());
}

TEST_F(LaterMethodsTest, RegistrationOfAnItemAddsOrUpdatesItForTheWholeRange) {
  EXPECT_EQ(Payload(Register("1010001", "1010003", "004", 3)).AsInteger(), 3);
  // The call names no formula, yet the new row carries the one the product already had.
  EXPECT_EQ(Items("0000000001"),
            (std::vector<std::string>{"001=10 PC+MO+FR", "002=5 PC+MO+FR", "004=3 PC+MO+FR"}));
  EXPECT_EQ(Items("0000000004").size(), 2u);  // outside the range

  // Again with another percentage: updated, not duplicated; the sequence stays unique.
  EXPECT_EQ(Payload(Register("10.10.001", "10.10.003", "004", 4)).AsInteger(), 3);
  // Also shows that codes typed with points, 10.10.003, reach the same products as 1010003.
  EXPECT_EQ(Items("0000000003").back(), "004=4 PC+MO+FR");
  // The first registration added three rows and the second only changed them; drawing fresh
  // numbers for the update would move this value.
  EXPECT_EQ(Call("prxFormOpcio").AsString(), "54");

  // Kept to compare with the row after the three refused calls below, none of which may alter it.
  const std::string before = Items("0000000001").back();
  EXPECT_EQ(FailureOf(Register("1010001", "1010003", "099", 3)), "Item 099 não cadastrado.");
  // A range whose first code lies after its last is refused; only the presence of a message is
  // checked, not its wording.
  EXPECT_NE(FailureOf(Register("1010003", "1010001", "004", 3)), "");
  EXPECT_EQ(FailureOf(Register("9990001", "9990009", "004", 3)),
            "Nenhum produto encontrado na faixa informada.");
  EXPECT_EQ(Items("0000000001").back(), before);
}

TEST_F(LaterMethodsTest, RegistrationOfAFormulaCopiesThePickedOne) {
  // Products 1 to 20 carry MO and FR under factor 001; the third gets a formula of its own.
  std::string factor = "001";
  Payload(Call("SetUpdFormPreco", {"0001", "0000000003", "(PC+MO)*2+FR", TCallArg::Ref(factor)}));
  EXPECT_EQ(Payload(Register("1010001", "1010002", "", 0, "0000000003", "001")).AsInteger(), 2);
  // Only the formula text is copied: product 2 keeps its own percentages, 11 and 5. Every item row
  // of the product carries the formula, so both must change.
  EXPECT_EQ(Items("0000000002"),
            (std::vector<std::string>{"001=11 (PC+MO)*2+FR", "002=5 (PC+MO)*2+FR"}));
  EXPECT_EQ(FailureOf(Register("1010001", "1010002", "", 0, "0000000030", "001")),
            "Fórmula do produto 0000000030 não encontrada.");
}

TEST_F(LaterMethodsTest, FormulaEditorReadsAndStoresTheFormula) {
  // Codes come back as the items were found under: without blanks around them.
  std::string product = " 0000000001", factor = "001 ";
  const TDataPacket items =
      PacketOf(Call("GetItemFormPreco", {"0001", TCallArg::Ref(product), TCallArg::Ref(factor)}));
  ASSERT_EQ(items.Fields.size(), 8u);
  EXPECT_EQ(items.Fields[5], (vcl::TFieldDefData{"SGITFORPRECO", TFieldType::String, 2}));
  ASSERT_EQ(items.Rows.size(), 2u);
  EXPECT_EQ(items.Rows[0][5].AsString(), "MO");
  EXPECT_EQ(items.Rows[1][3].AsString(), "Frete");
  EXPECT_EQ(product, "0000000001");
  EXPECT_EQ(factor, "001");

  // Stored under the codes as GetItemFormPreco matched them, blanks around them dropped.
  factor = " 001";
  // A null payload is the sign of success here, as the method has no result to give.
  EXPECT_TRUE(Payload(Call("SetUpdFormPreco", {"0001", " 0000000001 ", "(PC+MO)*1,1+FR",
                                               TCallArg::Ref(factor)})).IsNull());
  EXPECT_EQ(factor, "001");
  // The comma in 1,1 is the decimal separator and is stored as typed.
  EXPECT_EQ(Items("0000000001"),
            (std::vector<std::string>{"001=10 (PC+MO)*1,1+FR", "002=5 (PC+MO)*1,1+FR"}));
}

TEST_F(LaterMethodsTest, FormulaEditorsRulesHoldForEveryClient) {
  // A lower-case item on the catalogue: the editor's item check ignores case, storing does not.
  *Db() << "INSERT INTO ITFORPRECO (CDITFORPRECO, NMITFORPRECO, SGITFORPRECO) VALUES ('007', 'Seguro', 'sg')";
  *Db() << "INSERT INTO FORMPRECOPCIO (CDFILIAL, CDPRODUTO, CDFATPRECO, CDITFORPRECO, VRPEFORMPREC, "
           "NRSEQFORMPRECOPCIO) VALUES ('0001', '0000000002', '001', '007', 1, 900)";
  std::string factor = "001";
  // Each case breaks one rule and expects the message for it. The length case is 9 characters of
  // "PC+MO+FR+" plus 250 digits, 259 in all and so over 255. In the sg+SG case, sg is a real item
  // of product 2 but SG is not.
  const struct {
    const char* product;
    // A std::string because one formula is built at run time; a plain pointer into that temporary
    // would dangle before the loop reads it.
    std::string formula;
    const char* message;
  } refused[] = {
      {"0000000001", "PC+IM+MO+FR", "Item de Composição não cadastrado."},  // not an item of it
      {"0000000001", "PC+MO", "Todos os itens de composição devem ser utilizados na fórmula."},
      {"0000000001", "MO+FR", "O preço do produto deve ser utilizado na fórmula."},
      {"0000000001", "", "O preço do produto deve ser utilizado na fórmula."},
      {"0000000001", "PC+MO+FR+", "Fórmula inválida."},
      {"0000000001", "PC+MO+FR*1.5", "Fórmula inválida."},   // the editor has no point
      {"0000000001", "PC + MO + FR", "Fórmula inválida."},   // nor blanks
      {"0000000001", "PC+MO+FR+pc", "Item de Composição não cadastrado."},
      {"0000000001", "PC+MO+FR*é", "Fórmula inválida."},
      {"0000000001", "PC+MO+FR+" + std::string(250, '1'), "Fórmula excede 255 caracteres."},
      {"0000000002", "PC+MO+FR+sg+SG", "Item de Composição não cadastrado."},
      // Named by the code the user knows.
      {"0000000030", "PC", "O produto 1110005 não tem itens de composição nesta filial e fator de ajuste."},
  };
  for (const auto& r : refused) {
    EXPECT_EQ(FailureOf(Call("SetUpdFormPreco", {"0001", r.product, r.formula, TCallArg::Ref(factor)})),
              r.message)
        << r.formula;
  }
  // Ten of the refused formulas were aimed at this product, and its stored one is still the first.
  EXPECT_EQ(Items("0000000001").front(), "001=10 PC+MO+FR");
  // The accepted counterpart of the sg+SG case: PC and each of the product's three items appear,
  // spelled as on the catalogue.
  EXPECT_TRUE(Payload(Call("SetUpdFormPreco", {"0001", "0000000002", "PC+MO+FR+sg", TCallArg::Ref(factor)}))
                  .IsNull());
  EXPECT_EQ(Items("0000000002").back(), "007=1 PC+MO+FR+sg");
}

TEST_F(LaterMethodsTest, PriceBasesAndTheirLists) {
  const TDataPacket bases = PacketOf(Call("getPrecoBase"));
  ASSERT_EQ(bases.Rows.size(), 2u);
  EXPECT_EQ(bases.Fields[0], (vcl::TFieldDefData{"IDMARCADO", TFieldType::FixedChar, 1}));
  EXPECT_EQ(bases.Rows[1][2].AsString(), "Preço Promocional");

  // Both arguments go by reference. With "T" in the second, the empty list comes back filled with
  // every code.
  std::string list, all = "T";
  EXPECT_EQ(PacketOf(Call("GetLoop", {TCallArg::Ref(list), TCallArg::Ref(all)})).Rows.size(), 2u);
  EXPECT_EQ(list, "01,02");
  list = "'02'";
  // Clearing the "T" makes the call go by the list, which comes back without its quotes.
  all = "";
  EXPECT_EQ(PacketOf(Call("GetLoop", {TCallArg::Ref(list), TCallArg::Ref(all)})).Rows.size(), 1u);
  EXPECT_EQ(list, "02");
  // A semicolon separates codes too. One unknown code refuses the whole call, although 02 exists.
  list = "02;07";
  EXPECT_EQ(FailureOf(Call("GetLoop", {TCallArg::Ref(list), TCallArg::Ref(all)})),
            "Preço Base 07 não cadastrado.");
}

}  // namespace
