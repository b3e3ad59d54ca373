// Editing the composition items of a product: checks, values filled in, immediate saving,
// deleting, cancelling, and what the database holds afterwards.

#include <functional>
#include <vector>

#include "tests/composition/CompositionFixture.h"

namespace screen_testing {
namespace {

using vcl::TDataSetState;
using vcl::TModalResult;
using vcl::TMsgDlgType;

class ItemsTest : public CompositionTest {
 protected:
  TfrmCompPrecoProd& Open(int product_row = 0) {
    TfrmCompPrecoProd& form = Launch();
    Load(form);
    Product(form, product_row);
    user.Focus(*form.dbgItens);
    return form;
  }

  // Insert with the tool bar, the code typed and left, the percentage typed ("" types nothing).
  void TypeNew(TfrmCompPrecoProd& form, const std::string& code, const std::string& percent) {
    user.Click(form.sbtIncluir);
    ASSERT_EQ(form.cdsItens.State(), TDataSetState::dsInsert);
    user.SelectCell(*form.dbgItens, form.cdsItens.RecNo() - 1, kCodigo);
    user.TypeInCell(*form.dbgItens, code);
    user.GridKey(*form.dbgItens, vcl::VK_TAB);
    // A refused code keeps the column; the test looks at that refusal.
    if (form.dbgItens->SelectedField() == form.cdsItensCDITFORPRECO) return;
    user.GridKey(*form.dbgItens, vcl::VK_TAB);
    if (!percent.empty()) user.TypeInCell(*form.dbgItens, percent);
  }

  // The percentage of an existing row changed, by typing into its cell.
  void TypeChange(TfrmCompPrecoProd& form, int row, const std::string& percent) {
    user.SelectCell(*form.dbgItens, row, kPercentual);
    user.TypeInCell(*form.dbgItens, percent);
    ASSERT_EQ(form.cdsItens.State(), TDataSetState::dsEdit);
  }

  static std::string Product(int row) {
    char code[16];
    std::snprintf(code, sizeof(code), "%010d", row + 1);
    return code;
  }
  using CompositionTest::Product;
};

TEST_F(ItemsTest, PercentageRangeOfAnOrdinaryItem) {
  struct Case {
    std::string typed;
    bool accepted;
  };
  const Case cases[] = {{"0", false}, {"0,5", true}, {"100", true}, {"100,01", false},
                        {"", false},  {"-3", false}};
  TfrmCompPrecoProd& form = Open();
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE("percent '" + c.typed + "'");
    Product(form, row);
    user.Focus(*form.dbgItens);
    TypeNew(form, "3", c.typed);
    if (!c.accepted) {
      user.ExpectMessage(TMsgDlgType::mtError, "Percentual deve estar entre 1% e 100%.");
    }
    user.Click(form.sbtConfirmar);
    if (c.accepted) {
      EXPECT_EQ(form.cdsItens.State(), TDataSetState::dsBrowse);
      EXPECT_EQ(Stored(Product(row)).size(), 3u);
    } else {
      EXPECT_EQ(form.cdsItens.State(), TDataSetState::dsInsert);
      EXPECT_EQ(Stored(Product(row)).size(), 2u);
      user.Click(form.sbtCancelar);
    }
    ++row;
  }
}

TEST_F(ItemsTest, DiscountTotalsOnInsertAndOnEdit) {
  struct Case {
    std::string name;
    int product_row;  // rows 20..24 carry discount item 006
    std::string factor;
    bool insert;
    std::string typed;
    bool accepted;
  };
  // Product 1 has no discount; product 21 has 006 at 7 (factor VAR).
  const Case cases[] = {
      {"first discount at the limit", 0, "VAR", true, "100", true},
      {"first discount over the limit", 1, "VAR", true, "100,5", false},
      {"negative first discount", 2, "VAR", true, "-5", false},
      {"negative discount on a stored total", 20, "ATA", true, "-5", true},
      {"edit leaves the old value out", 20, "VAR", false, "100", true},
      {"edit over the limit", 21, "VAR", false, "100,5", false},
      {"edit to a negative total", 22, "VAR", false, "-1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TfrmCompPrecoProd& form = Launch();
    Load(form, c.factor);
    Product(form, c.product_row);
    user.Focus(*form.dbgItens);
    if (c.insert) {
      TypeNew(form, "006", c.typed);
    } else {
      ASSERT_TRUE(form.cdsItens.Locate("CDITFORPRECO", vcl::Variant("006")));
      TypeChange(form, form.cdsItens.RecNo() - 1, c.typed);
    }
    if (!c.accepted) {
      user.ExpectMessage(TMsgDlgType::mtError,
                         "Total do percentual de desconto deve estar entre 1% e 100%");
    }
    user.Click(form.sbtConfirmar);
    EXPECT_EQ(form.cdsItens.State() == TDataSetState::dsBrowse, c.accepted);
    if (!c.accepted) user.Click(form.sbtCancelar);
    user.Click(form.sbtFechar);
  }
}

TEST_F(ItemsTest, DuplicateCodes) {
  TfrmCompPrecoProd& form = Open();
  // Insert: "1" is brought to "001", which the product already has.
  user.ExpectMessage(TMsgDlgType::mtError, "Código já cadastrado.");
  TypeNew(form, "1", "");
  EXPECT_EQ(form.cdsItensCDITFORPRECO->AsString(), "001");
  EXPECT_EQ(form.dbgItens->SelectedField(), form.cdsItensCDITFORPRECO);
  user.Click(form.sbtCancelar);

  // Edit without changing the code passes although GetItensAux finds it.
  TypeChange(form, 0, "12");
  user.Click(form.sbtConfirmar);
  EXPECT_EQ(user.Messages().size(), 1u);  // only the refusal above
  EXPECT_EQ(Stored(Product(0)), (std::vector<std::string>{"001=12", "002=5"}));

  // Edit changing it to one the product has (an edit starts on the percentage).
  user.Click(form.sbtAlterar);
  EXPECT_EQ(form.dbgItens->SelectedField(), form.cdsItensVRPEFORMPREC);
  user.SelectCell(*form.dbgItens, 0, kCodigo);
  user.TypeInCell(*form.dbgItens, "002");
  user.ExpectMessage(TMsgDlgType::mtError, "Código já cadastrado.");
  user.GridKey(*form.dbgItens, vcl::VK_TAB);
  EXPECT_EQ(form.dbgItens->SelectedField(), form.cdsItensCDITFORPRECO);
  user.Click(form.sbtCancelar);
  EXPECT_EQ(Stored(Product(0)), (std::vector<std::string>{"001=12", "002=5"}));
}

TEST_F(ItemsTest, PostingByMovingRowsRunsOnlyTheBeforePostChecks) {
  TfrmCompPrecoProd& form = Open();
  user.Click(form.sbtIncluir);
  const int row = form.cdsItens.RecNo() - 1;
  user.SelectCell(*form.dbgItens, row, kPercentual);
  user.TypeInCell(*form.dbgItens, "3");
  user.SelectCell(*form.dbgItens, row, kCodigo);
  user.TypeInCell(*form.dbgItens, "002");
  // No duplicate check on the way out of the row: the server refuses the save instead, and
  // nothing stored changes.
  user.ExpectMessage(TMsgDlgType::mtError,
                     "Item 002 já cadastrado para o produto 0000000001 nesta filial e fator de "
                     "ajuste.");
  user.GridKey(*form.dbgItens, vcl::VK_UP);
  EXPECT_EQ(form.cdsItens.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(form.cdsItens.ChangeCount(), 1);
  EXPECT_EQ(Stored(Product(0)), (std::vector<std::string>{"001=10", "002=5"}));
  // A refresh shows what is stored.
  user.Click(form.sbtVerificar);
  EXPECT_EQ(form.cdsItens.RecordCount(), 2);
  EXPECT_EQ(form.cdsItens.ChangeCount(), 0);
}

TEST_F(ItemsTest, UnknownAndMissingCodes) {
  TfrmCompPrecoProd& form = Open();
  user.ExpectMessage(TMsgDlgType::mtError, "Código não cadastrado.");
  TypeNew(form, "9", "10");
  EXPECT_EQ(form.cdsItensCDITFORPRECO->AsString(), "009");
  user.Click(form.sbtCancelar);

  // A post without a code (leaving the row) asks for one.
  user.Click(form.sbtIncluir);
  user.SelectCell(*form.dbgItens, form.cdsItens.RecNo() - 1, kPercentual);
  user.TypeInCell(*form.dbgItens, "10");
  user.ExpectMessage(TMsgDlgType::mtError, "Código deve ser informado.");
  user.GridKey(*form.dbgItens, vcl::VK_UP);
  EXPECT_EQ(form.cdsItens.State(), TDataSetState::dsInsert);
  EXPECT_EQ(form.dbgItens->SelectedField(), form.cdsItensCDITFORPRECO);
  user.Click(form.sbtCancelar);
  EXPECT_EQ(Stored(Product(0)).size(), 2u);
}

TEST_F(ItemsTest, InsertFillsTheRecordAndSavesAtOnce) {
  TfrmCompPrecoProd& form = Open();
  TypeNew(form, "4", "2,5");
  EXPECT_EQ(form.cdsItensNMITFORPRECO->AsString(), "Embalagem");
  user.Click(form.sbtConfirmar);

  EXPECT_TRUE(user.Messages().empty());
  EXPECT_EQ(form.cdsItens.ChangeCount(), 0);
  EXPECT_EQ(Stored(Product(0)), (std::vector<std::string>{"001=10", "002=5", "004=2.5"}));
  // The new item carries the product's formula and the sequence the server gave.
  EXPECT_EQ(StoredFormula(Product(0), "004"), "PC+MO+FR");
  EXPECT_EQ(form.cdsItensCDFILIAL->AsString(), "0001");
  EXPECT_EQ(form.cdsItensCDPRODUTO->AsString(), Product(0));
  EXPECT_EQ(form.cdsItensCDFATPRECO->AsString(), "001");
  EXPECT_GT(form.cdsItensNRSEQFORMPRECOPCIO->AsFloat(), 50.0);
  EXPECT_FALSE(user.BusyVisible());
}

TEST_F(ItemsTest, FirstItemOfAProductWithoutFormulaGetsASingleBlank) {
  TfrmCompPrecoProd& form = Open(25);
  ASSERT_TRUE(form.cdsItens.IsEmpty());
  TypeNew(form, "1", "10");
  user.Click(form.sbtConfirmar);
  EXPECT_EQ(Cli_ped05906::stFormula, " ");
  EXPECT_EQ(StoredFormula(Product(25), "001"), " ");

  // A formula of blanks is not "exactly empty": deleting asks the formula question.
  user.ExpectMessage(TMsgDlgType::mtConfirmation,
                     "Ao deletar o item a fórmula será apagada. Deseja prosseguir?",
                     TModalResult::mrYes);
  user.Click(form.sbtExcluir);
  EXPECT_TRUE(Stored(Product(25)).empty());
  EXPECT_TRUE(form.cdsItens.IsEmpty());
}

// Two users on one product: the second save of the same row is refused by the server. The
// refused screen drops what it had pending, shows what is stored, and its next change is saved.
TEST_F(ItemsTest, ARowChangedByAnotherUserIsReloadedAndTheNextSaveWorks) {
  TfrmCompPrecoProd& mine = Open();
  auto& theirs = vcl::Application().CreateForm<TfrmCompPrecoProd>();
  vcl::Dispatch([&] { theirs.Show(); });
  Load(theirs);
  Product(theirs, 0);
  user.Focus(*theirs.dbgItens);
  TypeChange(theirs, 0, "12");
  user.Click(theirs.sbtConfirmar);
  TypeChange(theirs, 1, "7");  // both rows changed since the other screen read them
  user.Click(theirs.sbtConfirmar);
  ASSERT_EQ(Stored(Product(0)), (std::vector<std::string>{"001=12", "002=7"}));

  user.Focus(*mine.dbgItens);
  TypeChange(mine, 0, "15");
  user.ExpectMessage(TMsgDlgType::mtError,
                     "O registro foi alterado por outro usuário. Atualize e tente novamente.");
  user.Click(mine.sbtConfirmar);
  EXPECT_EQ(mine.cdsItens.ChangeCount(), 0);
  EXPECT_EQ(mine.cdsItens.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(user.GridRows(*mine.dbgItens),
            (std::vector<std::vector<std::string>>{{"001", "Mão de Obra", "12"}, {"002", "Frete", "7"}}));
  EXPECT_FALSE(user.BusyVisible());

  // An unrelated insert is stored at once, with nothing of the refused change.
  TypeNew(mine, "4", "2,5");
  user.Click(mine.sbtConfirmar);
  EXPECT_EQ(Stored(Product(0)), (std::vector<std::string>{"001=12", "002=7", "004=2.5"}));
  EXPECT_EQ(mine.cdsItens.ChangeCount(), 0);

  // A row the other user deleted meanwhile: refused the same way, and it goes from the grid.
  user.Focus(*theirs.dbgItens);
  user.SelectCell(*theirs.dbgItens, 1, kCodigo);
  user.ExpectMessage(TMsgDlgType::mtConfirmation,
                     "Ao deletar o item a fórmula será apagada. Deseja prosseguir?", TModalResult::mrYes);
  user.Click(theirs.sbtExcluir);
  user.Focus(*mine.dbgItens);
  TypeChange(mine, 1, "8");
  user.ExpectMessage(TMsgDlgType::mtError,
                     "O registro foi alterado por outro usuário. Atualize e tente novamente.");
  user.Click(mine.sbtConfirmar);
  EXPECT_EQ(user.GridRows(*mine.dbgItens),
            (std::vector<std::vector<std::string>>{{"001", "Mão de Obra", "12"}, {"004", "Embalagem", "2,5"}}));
  EXPECT_EQ(Stored(Product(0)), (std::vector<std::string>{"001=12", "004=2.5"}));
}

TEST_F(ItemsTest, EveryWayOfDeletingSavesAndReloads) {
  TfrmCompPrecoProd& form = Open();
  // The delete button with a formula: No keeps everything.
  user.ExpectMessage(TMsgDlgType::mtConfirmation,
                     "Ao deletar o item a fórmula será apagada. Deseja prosseguir?",
                     TModalResult::mrNo);
  user.Click(form.sbtExcluir);
  EXPECT_EQ(Stored(Product(0)).size(), 2u);

  // Yes deletes, saves, and the reload shows the formula erased by the server.
  user.ExpectMessage(TMsgDlgType::mtConfirmation,
                     "Ao deletar o item a fórmula será apagada. Deseja prosseguir?",
                     TModalResult::mrYes);
  user.Click(form.sbtExcluir);
  EXPECT_EQ(Stored(Product(0)), (std::vector<std::string>{"002=5"}));
  EXPECT_EQ(form.cdsItens.RecordCount(), 1);
  EXPECT_EQ(form.dbeDsFrmCalcPrec->Text(), "");
  EXPECT_EQ(form.cdsItens.ChangeCount(), 0);

  // Without a formula the base form's delete runs, with its own question.
  user.ExpectMessage(TMsgDlgType::mtConfirmation, "Confirma exclusão?", TModalResult::mrYes);
  user.Click(form.sbtExcluir);
  EXPECT_TRUE(Stored(Product(0)).empty());
  EXPECT_TRUE(form.cdsItens.IsEmpty());

  // The grid's own delete on another product.
  Product(form, 1);
  user.Focus(*form.dbgItens);
  user.AnswerNextMessage(TModalResult::mrOk);
  user.GridKey(*form.dbgItens, vcl::VK_DELETE, vcl::ssCtrl);
  EXPECT_EQ(Stored(Product(1)), (std::vector<std::string>{"002=5"}));
  EXPECT_EQ(form.cdsItens.RecordCount(), 1);
  EXPECT_FALSE(user.BusyVisible());
}

// The filter's searches take no focus, so they can be used while a product's items are shown.
// Whatever they pick or leave current takes effect at the next load of the lists: until then
// the items go on being checked, stored and reloaded for the branch and factor on screen.
TEST_F(ItemsTest, FilterSearchesLeaveTheShownBranchAndFactorInForce) {
  struct Case {
    std::string name;
    std::function<void(TfrmCompPrecoProd&)> search;
  };
  const Case cases[] = {
      {"factor picked",
       [this](TfrmCompPrecoProd& form) {
         user.PickNextWhere("SGFATPRECO", "EXP");
         user.Click(*form.btpPesqFatAjuste);
       }},
      {"factor search cancelled",
       [this](TfrmCompPrecoProd& form) {
         user.CancelNextPick();
         user.Click(*form.btpPesqFatAjuste);
       }},
      {"branch picked",
       [this](TfrmCompPrecoProd& form) {
         user.PickNextWhere("CDFILIAL", "0003");
         user.Click(*form.btnPesqFilial);
       }},
  };
  const auto elsewhere = [this](const std::string& product) {
    int rows = 0;
    *Db() << "SELECT COUNT(*) FROM FORMPRECOPCIO WHERE CDPRODUTO = :p AND "
             "(CDFILIAL <> '0001' OR CDFATPRECO <> '001')",
        soci::use(product), soci::into(rows);
    return rows;
  };
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TfrmCompPrecoProd& form = Open(row);
    const int before = elsewhere(Product(row));
    c.search(form);

    user.ExpectMessage(TMsgDlgType::mtError, "Código já cadastrado.");
    TypeNew(form, "1", "");
    user.Click(form.sbtCancelar);

    TypeNew(form, "3", "7");
    user.Click(form.sbtConfirmar);
    const std::vector<std::string> stored = Stored(Product(row));
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[2], "003=7");
    EXPECT_EQ(elsewhere(Product(row)), before);

    user.Click(form.sbtVerificar);
    EXPECT_EQ(form.cdsItens.RecordCount(), 3);
    user.Click(form.sbtFechar);
    ++row;
  }
}

TEST_F(ItemsTest, ItemSearchFillsCodeAndName) {
  TfrmCompPrecoProd& form = Open();
  user.Click(form.sbtIncluir);
  user.SelectCell(*form.dbgItens, form.cdsItens.RecNo() - 1, kCodigo);
  user.PickNextWhere("CDITFORPRECO", "005");
  user.EditButton(*form.dbgItens);
  EXPECT_EQ(form.cdsItensCDITFORPRECO->AsString(), "005");
  EXPECT_EQ(form.cdsItensNMITFORPRECO->AsString(), "Margem de Lucro");
  user.Click(form.sbtCancelar);
  // Browsing: the code column has no search button.
  EXPECT_EQ(form.dbgItens->Columns(kCodigo).ButtonStyle(), vcl::TColumnButtonStyle::cbsNone);
}

TEST_F(ItemsTest, KeysInTheNameColumnDoNothing) {
  TfrmCompPrecoProd& form = Open();
  user.SelectCell(*form.dbgItens, 0, kNome);
  user.TypeInCell(*form.dbgItens, "xyz");
  EXPECT_EQ(form.cdsItens.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(form.cdsItensNMITFORPRECO->AsString(), "Mão de Obra");
}

}  // namespace
}  // namespace screen_testing
