// The price preview below the formula box: what it shows as the user composes, key by key, for
// the cost type chosen on the composition screen, and the price a run then stores for the
// formula the user confirmed.

#include <soci/soci.h>

#include <optional>
#include <string>
#include <vector>

#include "contracts/ServerMethods.h"
#include "platform/DateUtils.h"
#include "tests/formula/FormulaFixture.h"
#include "tests/support/LoopbackClient.h"

namespace screen_testing {
namespace {

constexpr const char* kBases = "O mesmo preço em cada preço base: 01 Preço de Venda, 02 Preço Promocional";

class FormulaPreviewTest : public FormulaTest {
 protected:
  // The cost type chosen in the composition screen's combo, its list loaded again.
  void ChooseCostType(const std::string& name) {
    TfrmCompPrecoProd& form = Composition();
    user.Select(*form.cbbTipoCust, name);
    user.Focus(form.dbgPadrao);
  }

  static std::string Cost(TfrmFormCalcPreco& f) { return f.lblCustoPrevisao->Caption(); }
  static std::string Price(TfrmFormCalcPreco& f) { return f.lblPrecoPrevisao->Caption(); }
  static std::string Bases(TfrmFormCalcPreco& f) {
    return f.lblBasesPrevisao->Visible() ? f.lblBasesPrevisao->Caption() : std::string();
  }

  // Erases the whole text with Apagar from its end.
  void Clear(TfrmFormCalcPreco& f) {
    user.Focus(*f.edtFormCalcPreco);
    user.Key(vcl::VK_END);
    while (!f.edtFormCalcPreco->Text().empty()) user.Click(*f.btnApagar);
  }

  // A price run of the calculation screen for one product at branch 0001, factor VAR, with
  // that cost type: the prices stored at its two bases.
  std::vector<double> Run(const std::string& product, std::string cost_type) {
    namespace m = contracts::rdmOpcioPrBase;
    auto conn = test_support::LoopbackClient(static_cast<unsigned short>(port_), m::kServerName, kOperator,
                                             kPassword);
    conn->Open();
    std::string all, factor = "001", a1, bases = "01,02";
    double a2 = 0;
    vcl::TDataPacket list = vcl::PacketFromVariant(Consiste::CheckResultServ(
        conn->AppServer().Call(m::kGetProdutoCalc, {"0001", "", "ZZZZZZZZZZ", "T", "3", vcl::TCallArg::Ref(cost_type),
                                                    vcl::TCallArg::Ref(all), "", vcl::TCallArg::Ref(factor)}),
        true, 0));
    for (auto& r : list.Rows) r[0] = r[1].AsString() == product ? "S" : "N";
    *Db() << "DELETE FROM ITEMPRECOBASE";
    Consiste::CheckResultServ(
        conn->AppServer().Call(m::kGetWhile, {vcl::TCallArg::Ref(a1), vcl::TCallArg::Ref(a2), vcl::Date(), "",
                                              vcl::TCallArg::Ref(bases), vcl::PacketToVariant(list), "C",
                                              vcl::TCallArg::Ref(factor)}),
        true, 0);
    std::vector<double> stored;
    const auto db = Db();
    soci::rowset<double> rows = db->prepare << "SELECT VRITEPREBASE FROM ITEMPRECOBASE ORDER BY CDPRECOBASE";
    for (const double v : rows) stored.push_back(v);
    return stored;
  }
};

// Product 1: cost 10 at the head office (average 9,70, previous 9,50), MO 10 %, FR 5 %.
TEST_F(FormulaPreviewTest, ThePriceFollowsEveryKeyWithoutAskingTheServer) {
  Edit(0, [&](TfrmFormCalcPreco& f) {
    EXPECT_EQ(f.grbPrevisao->Caption(), "Prévia do Preço");
    EXPECT_GT(f.grbPrevisao->Top(), f.edtFormCalcPreco->Top()) << "below the formula box";
    EXPECT_LT(f.grbPrevisao->Top() + f.grbPrevisao->Height(), f.grbBotoes->Top());
    // The stored formula's price, from the first look.
    EXPECT_EQ(Cost(f), "Custo Atual 10,00");
    EXPECT_EQ(Price(f), "Preço 11,50");
    EXPECT_EQ(Bases(f), kBases);

    // Keying goes on with the server gone: nothing on a key's way waits for it.
    server_->Stop();
    const struct {
      std::string press;  // a token, or "A" for Apagar
      const char* text;
      const char* price;
    } steps[] = {
        {"*", "PC+MO+FR*", "Fórmula incompleta"},
        {"2", "PC+MO+FR*2", "Preço 12,00"},
        {",", "PC+MO+FR*2,", "Fórmula incompleta"},
        {"5", "PC+MO+FR*2,5", "Preço 12,25"},
        {"A", "PC+MO+FR*2,", "Fórmula incompleta"},
        {"A", "PC+MO+FR*2", "Preço 12,00"},
        {"/", "PC+MO+FR*2/", "Fórmula incompleta"},
        {"(", "PC+MO+FR*2/(", "Fórmula incompleta"},
        {"PC", "PC+MO+FR*2/(PC", "Fórmula incompleta"},
        {")", "PC+MO+FR*2/(PC)", "Preço 11,10"},
    };
    for (const auto& s : steps) {
      SCOPED_TRACE(s.text);
      user.Click(s.press == "A" ? static_cast<vcl::TControl&>(*f.btnApagar) : ButtonFor(f, s.press));
      EXPECT_EQ(f.edtFormCalcPreco->Text(), s.text);
      EXPECT_EQ(Price(f), s.price);
      EXPECT_EQ(Bases(f), std::string(s.price).rfind("Preço", 0) == 0 ? kBases : "");
      EXPECT_EQ(Cost(f), "Custo Atual 10,00");
    }
    // An item missing, or the cost: not a formula Confirm would store.
    Clear(f);
    EXPECT_EQ(Price(f), "Fórmula incompleta");
    Compose(f, "PC+MO");
    EXPECT_EQ(Price(f), "Fórmula incompleta");
    Compose(f, "+FR");
    EXPECT_EQ(Price(f), "Preço 11,50");
    // The keyboard's keys too: a digit typed on a button, Alt+A.
    user.Focus(*f.btpCustoProd);
    user.KeyPress('+');
    user.KeyPress('1');
    EXPECT_EQ(Price(f), "Preço 12,50");
    user.Key('A', vcl::ssAlt);
    EXPECT_EQ(Price(f), "Fórmula incompleta");
    user.KeyPress('9');
    EXPECT_EQ(Price(f), "Preço 20,50");
    user.Click(f.sbtCancelar);
    EXPECT_EQ(Price(f), "Preço 11,50");
    // Only closing asks the server again: the composition screen's reload meets the lost server.
    user.ExpectMessage(vcl::TMsgDlgType::mtError, "A conexão com o servidor de aplicação foi perdida.");
  });
  EXPECT_EQ(user.MessageTexts(), std::vector<std::string>{"A conexão com o servidor de aplicação foi perdida."});
}

TEST_F(FormulaPreviewTest, APriceTheRunWouldNotStoreShowsTheRunsReason) {
  // Product 2 costs 19,25 with MO 11 % and FR 5 %; product 3 has no cost at the head office.
  *Db() << "UPDATE CUSTOPRODUTO SET VRCUSTOATUAL = 0 WHERE CDFILIAL = '0001' AND CDPRODUTO = '0000000003'";
  Edit(1, [&](TfrmFormCalcPreco& f) {
    const struct {
      const char* formula;
      const char* price;
      bool priced;
    } cases[] = {
        {"MO-PC+FR", "Preco negativo. (-16,17)", false},
        {"PC/(MO-MO)+FR", "Divisão por zero.", false},
        // Shown as the error report shows it.
        {"PC*99999999999999+MO+FR", "Preço grande demais para ser gravado. (1924999999999980,00)", false},
        {"PC*1+MO+FR", "Preço 22,33", true},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.formula);
      Clear(f);
      Compose(f, c.formula);
      EXPECT_EQ(Price(f), c.price);
      EXPECT_EQ(Bases(f), c.priced ? kBases : "");
    }
  });
  Edit(2, [&](TfrmFormCalcPreco& f) {
    EXPECT_EQ(Cost(f), "Custo Atual 0,00");
    EXPECT_EQ(Price(f), "Produto sem custo.");
    EXPECT_EQ(Bases(f), "");
  });
}

TEST_F(FormulaPreviewTest, TheCostIsTheOneOfTheCostTypeChosenOnTheCompositionScreen) {
  *Db() << "INSERT INTO TIPOCUSTO (CDTIPOCUSTO, NMTIPOCUSTO, NRTIPOCUSTO) VALUES ('09', 'Custo Padrão', 9)";
  const struct {
    const char* type;
    const char* cost;
    const char* price;
  } cases[] = {
      // 11,155 and 10,925 lie below the half in binary: rounded on their decimal value.
      {"Custo Médio", "Custo Médio 9,70", "Preço 11,16"},
      {"Custo Anterior", "Custo Anterior 9,50", "Preço 10,93"},
      {"Custo Padrão", "", "Tipo de Custo 09 não tem custo por produto."},
      {"Custo Atual", "Custo Atual 10,00", "Preço 11,50"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    ChooseCostType(c.type);
    Edit(0, [&](TfrmFormCalcPreco& f) {
      EXPECT_EQ(Cost(f), c.cost);
      EXPECT_EQ(Price(f), c.price);
      Compose(f, "*");
      EXPECT_EQ(Price(f), std::string(c.cost).empty() ? c.price : "Fórmula incompleta");
    });
  }
}

// A server that cannot give the preview (here its read fails) still serves the editor.
TEST_F(FormulaPreviewTest, WithoutThePreviewTheEditorWorksAsBefore) {
  *Db() << "ALTER TABLE PRECOBASE RENAME TO PRECOBASE_FORA";
  Edit(0, [&](TfrmFormCalcPreco& f) {
    EXPECT_EQ(Price(f), "Prévia do preço indisponível: Erro interno no servidor de aplicação.");
    EXPECT_EQ(Cost(f), "");
    EXPECT_EQ(Bases(f), "");
    EXPECT_EQ(f.edtFormCalcPreco->Text(), "PC+MO+FR");
    Compose(f, "*2");
    EXPECT_EQ(Price(f), "Prévia do preço indisponível: Erro interno no servidor de aplicação.");
    user.Click(f.sbtConfirmar);
    EXPECT_FALSE(CanConfirm(f)) << "stored";
  });
  EXPECT_EQ(StoredFormula("0000000001", "001"), "PC+MO+FR*2");
  EXPECT_TRUE(user.Messages().empty());
}

// The formula the preview priced, confirmed and calculated: the run stores the very price.
TEST_F(FormulaPreviewTest, TheRunStoresThePriceThePreviewShowed) {
  // Costs with long binary fractions.
  *Db() << "UPDATE CUSTOPRODUTO SET VRCUSTOATUAL = 213.5, VRCUSTOMEDIO = 201.337, VRCUSTANTPROD = 0.135 "
           "WHERE CDFILIAL = '0001' AND CDPRODUTO = '0000000005'";
  const struct {
    const char* type;
    const char* code;
    const char* formula;
    const char* price;
  } cases[] = {
      {"Custo Atual", "01", "(PC+MO)*1,1+FR/3", "Preço 271,29"},
      {"Custo Médio", "02", "(PC+MO)*1,1+FR/3", "Preço 255,83"},
      {"Custo Anterior", "03", "PC*1,005+MO-FR", "Preço 0,15"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    ChooseCostType(c.type);
    std::optional<double> previewed;
    Edit(4, [&](TfrmFormCalcPreco& f) {
      Clear(f);
      Compose(f, c.formula);
      EXPECT_EQ(Price(f), c.price);
      previewed = f.PrevisaoAtual().resultado.price;
      user.Click(f.sbtConfirmar);
      EXPECT_FALSE(CanConfirm(f)) << "stored";
    });
    ASSERT_TRUE(previewed.has_value());
    EXPECT_EQ(Run("0000000005", c.code), (std::vector<double>{*previewed, *previewed}));
  }
}

}  // namespace
}  // namespace screen_testing
