// The composition screen's layout: the texts, columns, shortcuts and settings users meet.

#include "tests/composition/CompositionFixture.h"

namespace screen_testing {
namespace {

// The expected state of one grid column. The position in the vector is the column's position in
// the grid.
struct ColumnSpec {
  std::string field, title;
  int width;
  bool visible;
};

// The count is asserted first because the loop indexes the expected list by grid column. A failed
// ASSERT returns from this helper only, so the calling test goes on with its other checks.
void ExpectColumns(const vcl::TDBGrid& grid, const std::vector<ColumnSpec>& expected) {
  ASSERT_EQ(grid.ColumnCount(), static_cast<int>(expected.size())) << grid.Name();
  for (int i = 0; i < grid.ColumnCount(); ++i) {
    const vcl::TColumn& c = grid.Columns(i);
    const ColumnSpec& e = expected[static_cast<std::size_t>(i)];
    // Names the grid and field in each failure, as in "dbgItens.NMITFORPRECO", since the checks
    // themselves show only the differing values.
    SCOPED_TRACE(grid.Name() + "." + e.field);
    EXPECT_EQ(c.FieldName(), e.field);
    EXPECT_EQ(c.Title().Caption, e.title);
    EXPECT_EQ(c.Width(), e.width);
    EXPECT_EQ(c.Visible(), e.visible);
  }
}

TEST_F(CompositionTest, LayoutCarriesTheTextsAndSettingsOfTheScreen) {
  TfrmCompPrecoProd& form = Launch();

  // Message keys with their exact texts. Other tests script some of these texts word for word, so
  // a changed wording has to be changed there too.
  const std::pair<const char*, const char*> messages[] = {
      {"Excl", "Confirma exclusão?"},
      {"Itens_Comp", "Itens para Composição de Preço."},
      {"Codigo_Nc", "Não há código cadastrado."},
      {"Filial_Ni", "Filial deve ser informada."},
      {"Filial_Nc", "Filial não cadastrada."},
      {"Item_Ni", "Código deve ser informado."},
      {"Item_Nc", "Código não cadastrado."},
      {"Valor_Ni", "Valor deve ser informado."},
      {"Codigo_Ja_Cad", "Código já cadastrado."},
      {"PERCENT", "Percentual deve estar entre 1% e 100%."},
      {"Perc_Inv", "Valor do desconto não pode ultrapassar 100%."},
      {"PERCENT_D", "Total do percentual de desconto deve estar entre 1% e 100%"},
      {"Confirm", "Ao deletar o item a fórmula será apagada. Deseja prosseguir?"},
      {"Fator_Ni", "Fator de Ajuste deve ser informado."},
      {"FatAjuste_Nc", "Fator de Ajuste não cadastrado."},
  };
  for (const auto& [key, text] : messages) EXPECT_EQ(form.msgPadrao.Msg(key), text) << key;
  // The loop finds missing or altered messages; the count finds an added one.
  EXPECT_EQ(form.msgPadrao.Lines().size(), std::size(messages));

  // Hidden columns count as well: CDPRODUTO is in the grid but not shown, and the visible code is
  // CDARVPROD. The blank after the first "Código " is part of the expected title.
  ExpectColumns(form.dbgPadrao, {{"CDARVPROD", "Código ", 84, true},
                                 {"CDPRODUTO", "Código", 64, false},
                                 {"NMPRODUTO", "Nome", 319, true}});
  ExpectColumns(*form.dbgItens, {{"CDITFORPRECO", "Código", 40, true},
                                 {"NMITFORPRECO", "Nome", 286, true},
                                 {"VRPEFORMPREC", "Percentual", 62, true}});
  EXPECT_EQ(form.dbgItens->Columns(2).Title().Alignment, vcl::TAlignment::taRightJustify);
  // Options are bit flags, so each is tested with a mask. Products are picked by whole row and not
  // edited in the grid.
  EXPECT_FALSE(form.dbgPadrao.Options() & vcl::dgEditing);
  EXPECT_TRUE(form.dbgPadrao.Options() & vcl::dgRowSelect);
  const vcl::TDBGridOptions items = form.dbgItens->Options();
  // Tested one flag at a time so that a failure prints the missing one. Flags outside this list
  // are not checked.
  for (const vcl::TDBGridOptions o : {vcl::dgEditing, vcl::dgTabs, vcl::dgConfirmDelete,
                                      vcl::dgCancelOnExit, vcl::dgAlwaysShowSelection}) {
    EXPECT_TRUE(items & o) << o;
  }

  EXPECT_EQ(form.sbtCadAutomatico->Hint(), "Cadastramento Automático");
  EXPECT_EQ(form.sbtCalcPrec->Hint(), "Calcular Preço");
  EXPECT_EQ(form.btnPesqFilial->Hint(), "Pesquisar");
  EXPECT_EQ(form.btnPesqFilial->Title(), "Filial");
  EXPECT_EQ(form.btnPesqFilial->EmptyError(), "Não há filial cadastrada.");
  EXPECT_EQ(form.btpPesqFatAjuste->Title(), "Fator de Ajuste");
  EXPECT_EQ(form.btpPesqFatAjuste->EmptyError(), "Não há Fator de Ajuste cadastrado.");
  // The screen's buttons sit between the base maintenance buttons and printing.
  const auto& tools = form.ToolButtons();
  // Gives a button's position in the toolbar, or the number of tools when it is not there.
  const auto at = [&](const vcl::TSpeedButton* b) {
    return std::find(tools.begin(), tools.end(), b) - tools.begin();
  };
  // Positions are relative to the cancel button, so adding a button before it does not disturb
  // these checks.
  EXPECT_EQ(at(form.sbtCadAutomatico), at(&form.sbtCancelar) + 1);
  EXPECT_EQ(at(form.sbtCalcPrec), at(&form.sbtCancelar) + 2);
  EXPECT_EQ(at(&form.sbtImprimir), at(&form.sbtCancelar) + 3);

  EXPECT_EQ(form.mnuCadAuto->Caption(), "Ca&dastramento Automático");
  EXPECT_EQ(vcl::ShortCutToText(form.mnuCadAuto->ShortCut()), "Ctrl+A");
  EXPECT_EQ(form.mnuCalcPrec->Caption(), "Calcular &Preço");
  EXPECT_EQ(vcl::ShortCutToText(form.mnuCalcPrec->ShortCut()), "Ctrl+R");
  EXPECT_TRUE(form.N1->IsSeparator());

  EXPECT_EQ(form.lblFilial->Caption(), "Filial");
  EXPECT_EQ(form.Label2->Caption(), "Fator de Ajuste");
  EXPECT_EQ(form.lblTipoCusto->Caption(), "Tipo Custo:");
  EXPECT_EQ(form.label1->Caption(), "Fórmula de Cálculo do Preço");
  // In a VCL mask, ">" turns letters to upper case, each "a" takes an optional letter or digit,
  // "0" leaves mask literals out of the stored text, and the last part is the blank shown for
  // empty places.
  EXPECT_EQ(form.medCdFilial->EditMask(), ">aaaa;0; ");
  EXPECT_EQ(form.medCdFilial->MaxLength(), 4);
  EXPECT_EQ(form.medCdFatAjuste->EditMask(), "");
  // A MaxLength of 0 sets no limit, and the empty mask accepts any text in the factor field.
  EXPECT_EQ(form.medCdFatAjuste->MaxLength(), 0);
  EXPECT_EQ(form.cbbTipoCust->Style(), vcl::TComboBoxStyle::csDropDownList);
  // The names and the formula are only displayed here; the user changes them through the code
  // fields and the formula command.
  EXPECT_FALSE(form.edtNmFilial->Enabled());
  EXPECT_FALSE(form.edtNmFatAjuste->Enabled());
  EXPECT_FALSE(form.dbeDsFrmCalcPrec->Enabled());
  EXPECT_TRUE(form.dbeDsFrmCalcPrec->ReadOnly());
  // Up to three optional digits, with blanks for those not typed: a lone 5 shows as "5" and two
  // blanks in the cell editor.
  EXPECT_EQ(form.cdsItensCDITFORPRECO->EditMask(), "999;0; ");
  EXPECT_EQ(form.netCompPrecoProd->ServerName(), "PED05906.rdmOpcioPrBase");
  EXPECT_EQ(form.netCustos->ServerName(), "cus.rdmCustProd");

  // The branch comes first in the tab order, then the factor, then the cost type.
  user.Tab();
  EXPECT_EQ(user.FocusedControl(), form.medCdFatAjuste);
  user.Tab();
  EXPECT_EQ(user.FocusedControl(), form.cbbTipoCust);
}

// Compares the SQL as text and runs none of it, so no server of the other dialects is needed.
// Blanks count too: a harmless reformatting of a query fails here.
TEST_F(CompositionTest, LookUpsRunTheTextOfEachDialect) {
  TfrmCompPrecoProd& form = Launch();
  using dtmDBGeral::TDialect;
  // SQLite and Oracle run the same text (NVL); SQL Server and Firebird have their own.
  struct Case {
    // A reference to the form's own query, so the cases are valid only while the form is open.
    const frm::TADOIBQuery& query;
    const char* nvl;
    const char* mssql;
    const char* firebird;
  };
  // A null parameter falls back to the column itself, so the condition becomes CDFILIAL = CDFILIAL
  // and every branch with a code is listed; with '0001' only that branch remains. The factor query
  // works the same way on SGFATPRECO.
  const Case cases[] = {
      {form.qryFilial,
       "SELECT CDFILIAL, NMFILIAL FROM FILIAL WHERE CDFILIAL = NVL(:P_CDFILIAL,CDFILIAL) "
       "ORDER BY CDFILIAL",
       "SELECT CDFILIAL, NMFILIAL FROM FILIAL WHERE CDFILIAL = ISNULL(:P_CDFILIAL,CDFILIAL) "
       "ORDER BY CDFILIAL",
       "SELECT CDFILIAL, NMFILIAL FROM FILIAL, PARAM(:P_CDFILIAL) P_CDFILIAL WHERE CDFILIAL = "
       "NVLSTR(P_CDFILIAL.PARAM,CDFILIAL) ORDER BY CDFILIAL"},
      {form.adqFatAjuste,
       "SELECT CDFATPRECO, SGFATPRECO, NMFATPRECO FROM FATORPRECO WHERE SGFATPRECO = "
       "NVL(:P_SGFATPRECO, SGFATPRECO) ORDER BY SGFATPRECO",
       "SELECT CDFATPRECO, SGFATPRECO, NMFATPRECO FROM FATORPRECO WHERE SGFATPRECO = "
       "ISNULL(:P_SGFATPRECO, SGFATPRECO) ORDER BY SGFATPRECO",
       "SELECT CDFATPRECO, SGFATPRECO, NMFATPRECO FROM FATORPRECO, PARAM(:P_SGFATPRECO) "
       "P_SGFATPRECO WHERE SGFATPRECO = NVLSTR(P_SGFATPRECO.PARAM,SGFATPRECO) ORDER BY SGFATPRECO"},
  };
  for (const Case& c : cases) {
    // The NVL text appears twice so that SQLite and Oracle are each checked.
    const std::pair<TDialect, const char*> texts[] = {{TDialect::SQLite, c.nvl},
                                                      {TDialect::Oracle, c.nvl},
                                                      {TDialect::MSSQL, c.mssql},
                                                      {TDialect::Firebird, c.firebird}};
    for (const auto& [dialect, text] : texts) {
      // The dialect is traced as its enum number, next to the query's name.
      SCOPED_TRACE(c.query.Name() + " " + std::to_string(static_cast<int>(dialect)));
      EXPECT_EQ(c.query.SQLFor(dialect), text);
    }
  }
}

TEST_F(CompositionTest, ItemSearchListsTheCatalogueUnderItsTitle) {
  TfrmCompPrecoProd& form = Launch();
  Load(form);
  user.Focus(*form.dbgItens);
  // The code column has its search button only while an item is being edited, so an insert comes
  // first.
  user.Click(form.sbtIncluir);
  // The answer must be set before the button is pressed, because the search opens and closes
  // within that call.
  user.CancelNextPick();
  user.EditButton(*form.dbgItens);
  // Asserted, not just expected, because the next lines read the first pick.
  ASSERT_EQ(user.Backend().Picks().size(), 1u);
  EXPECT_EQ(user.Backend().Picks()[0].Title, "Itens para Composição de Preço.");
  // The row count is recorded although the search was cancelled, so the catalogue's size can be
  // checked without choosing an item.
  EXPECT_EQ(user.Backend().Picks()[0].RowCount, 6);
  // A cancelled search leaves the new row's code empty.
  EXPECT_EQ(form.cdsItensCDITFORPRECO->AsString(), "");
}

}  // namespace
}  // namespace screen_testing
