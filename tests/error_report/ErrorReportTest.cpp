// The calculation error report: what it shows of a packet of failed products, the packet it
// refuses, and its window's lifetime.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "error_report/Cli_ped05910.h"
#include "platform/testing/UserDriver.h"

namespace {

using Cli_ped05910::TfrmPrecoNegativo;
using vcl::TFieldType;
using vcl::Variant;

class ErrorReportTest : public ::testing::Test {
 protected:
  // The report alone: it opens no other screen.
  void SetUp() override { Cli_ped05910::Initialization(); }
  void TearDown() override {
    Cli_ped05910::Finalization();
    vcl::Application().ProcessReleases();
  }

  static vcl::TDataPacket Failed(std::vector<vcl::PacketRow> rows) {
    vcl::TDataPacket p;
    p.Fields = {{"CDPRODUTO", TFieldType::String, 10}, {"CDARVPROD", TFieldType::String, 20},
                {"NMPRODUTO", TFieldType::String, 50}, {"VRITEPREBASE", TFieldType::Float, 0},
                {"IDERRO", TFieldType::String, 1}};
    p.Rows = std::move(rows);
    return p;
  }
  static vcl::PacketRow Row(const char* reason, Variant price) {
    return {"0000000001", "1010001", "Parafuso 000001", std::move(price), reason};
  }

  // The report shown with the packet; `script` acts in it, which closes when it returns.
  void Report(const vcl::TDataPacket& packet, const std::function<void(TfrmPrecoNegativo&)>& script) {
    bool shown = false;
    user.OnModal("frmPrecoNegativo", [&](vcl::TCustomForm& form) {
      shown = true;
      script(static_cast<TfrmPrecoNegativo&>(form));
    });
    vcl::Dispatch([&] { Cli_ped05910::CriaErros(vcl::PacketToVariant(packet)); });
    EXPECT_TRUE(shown);
  }

  vcl::testing::UserDriver user;
};

TEST_F(ErrorReportTest, ReasonsAndPricesAsTheReportShowsThem) {
  struct Case {
    const char* reason;
    Variant price;
    const char* reason_text;
    const char* price_text;
  };
  const Case cases[] = {
      {"N", -12.5, "Preco negativo.", "-12,50"},
      {"Z", Variant(vcl::Null), "Divisão por zero.", ""},
      {"F", Variant(vcl::Null), "Produto sem fórmula válida.", ""},
      {"C", Variant(vcl::Null), "Produto sem custo.", ""},
      {"G", 12345678901234.5, "Preço grande demais para ser gravado.", "12345678901234,50"},
      {"N", 1234.5, "Preco negativo.", "1234,50"},  // no thousands separator
      {"X", 0.0, "X", "0,00"},                        // a letter the report does not know
      {"", 3.0, "", "3,00"},
  };
  std::vector<vcl::PacketRow> rows;
  for (const Case& c : cases) rows.push_back(Row(c.reason, c.price));
  Report(Failed(rows), [&](TfrmPrecoNegativo& form) {
    vcl::TDBGrid& grid = *form.DBGrid1;
    EXPECT_EQ(user.GridTitles(grid), (std::vector<std::string>{"Produto", "Erro", "Preço"}));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      const Case& c = cases[i];
      SCOPED_TRACE(std::string(c.reason) + " " + c.price_text);
      const int row = static_cast<int>(i);
      EXPECT_EQ(user.DrawCell(grid, row, 0).LastText(), "Parafuso 000001");
      EXPECT_EQ(user.DrawCell(grid, row, 1).LastText(), c.reason_text);
      const vcl::TRecordingCanvas price = user.DrawCell(grid, row, 2);
      EXPECT_EQ(price.LastText(), c.price_text);
      if (*c.price_text) {
        // Right-aligned: it ends 2 pixels before the cell's right edge.
        const vcl::TCanvasOp& out = *price.LastTextOp();
        vcl::TRecordingCanvas measure;
        const int right_edge = grid.Columns(0).Width() + grid.Columns(1).Width() + grid.Columns(2).Width();
        EXPECT_EQ(out.X + measure.TextWidth(c.price_text), right_edge - 2);
      }
    }
    // The selected row in the highlight colours, over the grid's background otherwise.
    EXPECT_EQ(user.DrawCell(grid, 0, 1).LastTextOp()->BrushColor, vcl::clInfoBk);
    const vcl::TRecordingCanvas selected = user.DrawCell(grid, 0, 1, true);
    EXPECT_EQ(selected.LastTextOp()->BrushColor, vcl::clHighlight);
    EXPECT_EQ(selected.LastTextOp()->FontColor, vcl::clHighlightText);
    user.Click(form.sbtFechar);
  });
}

TEST_F(ErrorReportTest, TheWindowAndItsPacketLiveUntilItCloses) {
  Report(Failed({}), [&](TfrmPrecoNegativo& form) {
    EXPECT_EQ(form.Caption(), "Aviso");
    EXPECT_EQ(form.lblCodTela.Caption(), "PED059010");
    EXPECT_EQ(form.Label1->Caption(), "Erros durante o cálculo do preço");
    EXPECT_FALSE(form.sbtConfirma.Enabled());
    EXPECT_EQ(form.HelpFile(), "Pedhelp.hlp");
    EXPECT_EQ(form.HelpContext(), 12201005);
    EXPECT_TRUE(form.cdsErro.Active());
    EXPECT_TRUE(user.GridRows(*form.DBGrid1).empty());
    user.Key('Q', vcl::ssCtrl);
  });
  EXPECT_FALSE(Cli_ped05910::boStCriado);
  EXPECT_EQ(Cli_ped05910::frmPrecoNegativo, nullptr);
  // A later run's report is a new window with only its own rows.
  Report(Failed({Row("Z", Variant(vcl::Null))}), [&](TfrmPrecoNegativo& form) {
    EXPECT_EQ(user.GridRows(*form.DBGrid1).size(), 1u);
    user.Click(form.sbtFechar);
  });
}

TEST_F(ErrorReportTest, APacketWithoutOneOfItsFieldsIsRefusedWithTheDataSetsError) {
  vcl::TDataPacket packet = Failed({Row("N", -1.0)});
  packet.Fields.pop_back();
  for (auto& r : packet.Rows) r.pop_back();
  user.ExpectMessage(vcl::TMsgDlgType::mtError, "cdsErro: Campo 'IDERRO' não encontrado.");
  Report(packet, [&](TfrmPrecoNegativo& form) {
    EXPECT_TRUE(user.GridRows(*form.DBGrid1).empty());
    user.Click(form.sbtFechar);
  });
}


// Every reason the report can name is explained on its help page, so a new one cannot be added
// to the report without the page.
TEST_F(ErrorReportTest, TheHelpPageExplainsEveryReasonTheReportNames) {
  std::ifstream file(std::string(PED_SOURCE_DIR) + "/help/12201005.html");
  const std::string page((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(page.empty());
  Report(Failed({}), [&](TfrmPrecoNegativo& form) {
    ASSERT_GE(form.msgPadrao.Lines().size(), 4u);
    for (const std::string& line : form.msgPadrao.Lines()) {
      const std::string text = line.substr(line.find('|') + 1);
      EXPECT_NE(page.find("<td>" + text + "</td>"), std::string::npos) << text;
    }
    user.Click(form.sbtFechar);
  });
}

}  // namespace
