/*
 * Checks the search dialogs over an in-memory list of three branches: picking one row, picking
 * several, finding by text, and the button that ties a search to a field. A test first scripts the
 * user's answer on the backend, then makes the call, and reads the result from the data set's
 * current row and from what the backend recorded. The button calls its before-handler, which may
 * open the data, then shows the list, and calls its after-handler only when a row was picked.
 */
#include <gtest/gtest.h>

#include <memory>

#include "FrameworkFixture.h"
#include "framework/Consiste.h"
#include "framework/Pesqlista.h"
#include "framework/Pesquisa.h"
#include "framework/Procurar.h"
#include "framework/TBtnPesquisa.h"
#include "platform/Forms.h"
#include "platform/Mask.h"
#include "platform/TClientDataSet.h"

namespace {

using vcl::TFieldType;
using vcl::TMsgDlgType;

class SearchTest : public framework_test::HeadlessTest {
 protected:
  // The fields are defined but the data set stays closed, so a test can choose between closed,
  // empty and filled, or let a handler open it. CDOCULTO is hidden to show that lists leave such
  // columns out.
  void SetUp() override {
    framework_test::HeadlessTest::SetUp();
    cds.SetName("cdsFilial");
    cds.AddField("CDFILIAL", TFieldType::String, 4).SetDisplayLabel("Código");
    cds.AddField("NMFILIAL", TFieldType::String, 30).SetDisplayLabel("Nome");
    cds.AddField("CDOCULTO", TFieldType::String, 7).SetVisible(false);
    source.SetDataSet(&cds);
  }
  void Fill() {
    cds.CreateDataSet();
    const char* rows[][3] = {{"0001", "Matriz", "1020304"}, {"0002", "Filial Centro", "1020305"},
                             {"0003", "Filial Norte", "1030101"}};
    for (const auto& r : rows) {
      cds.Append();
      cds.FieldByName("CDFILIAL").SetAsString(r[0]);
      cds.FieldByName("NMFILIAL").SetAsString(r[1]);
      cds.FieldByName("CDOCULTO").SetAsString(r[2]);
      cds.Post();
    }
    // Appending leaves the last row current; the tests count on starting at "0001".
    cds.First();
  }
  std::string Current() { return cds.FieldByName("CDFILIAL").AsString(); }

  // A screen with the branch field, another field and the branch's search button.
  struct Screen {
    vcl::TForm& form;
    vcl::TMaskEdit& edit;
    vcl::TEdit& other;
    frm::TBtnPesquisa& button;
  };
  // The references point into form_, which owns the controls. A second call would replace the form
  // and leave the earlier references dangling.
  Screen MakeScreen() {
    form_ = std::make_unique<vcl::TForm>(nullptr);
    auto& edit = form_->Create<vcl::TMaskEdit>("medCdFilial");
    edit.SetParent(form_.get());
    auto& other = form_->Create<vcl::TEdit>("edtOutro");
    other.SetParent(form_.get());
    auto& button = form_->Create<frm::TBtnPesquisa>("btnPesqFilial");
    button.SetParent(form_.get());
    button.SetAssociate(&edit);
    button.SetTitle("Filial");
    button.SetDataSource(&source);
    return {*form_, edit, other, button};
  }

  vcl::TClientDataSet cds;
  vcl::TDataSource source;
  // Declared last and so destroyed first, before the data source and data set its button refers
  // to.
  std::unique_ptr<vcl::TForm> form_;
};

TEST_F(SearchTest, PesquisarPicksARowOfTheVisibleColumns) {
  Fill();
  backend.PickNext({1});
  // The text before the bar is the title, the text after it the message for an empty list.
  // PickNext counts from 0, so {1} is the row "0002".
  EXPECT_TRUE(Pesquisa::Pesquisar(source, "Itens para Composição de Preço.|Não há código cadastrado.", false, true));
  EXPECT_EQ(Current(), "0002");
  ASSERT_EQ(backend.Picks().size(), 1u);
  EXPECT_EQ(backend.Picks()[0].Title, "Itens para Composição de Preço.");
  EXPECT_EQ(backend.Picks()[0].FieldNames, (std::vector<std::string>{"CDFILIAL", "NMFILIAL"}));
  EXPECT_FALSE(backend.Picks()[0].Multiple);

  backend.CancelNextPick();
  EXPECT_FALSE(Pesquisa::Pesquisar(source, "T|vazio", false, true));
  // A cancelled list leaves the current row where it was.
  EXPECT_EQ(Current(), "0002");
}

TEST_F(SearchTest, PesquisarOnNothingShowsTheEmptyText) {
  // With the last argument false nothing is said. No box is scripted here, so one that appeared
  // would fail the test.
  EXPECT_FALSE(Pesquisa::Pesquisar(source, "T|vazio", false, false));  // closed, silent
  cds.CreateDataSet();
  backend.ExpectMessage(TMsgDlgType::mtInformation, "Não há código cadastrado.", 1);
  EXPECT_FALSE(Pesquisa::Pesquisar(source, "Itens|Não há código cadastrado.", false, true));
  EXPECT_TRUE(backend.Picks().empty());
}

TEST_F(SearchTest, SearchButtonOpensPicksThenTellsTheScreen) {
  auto [form, edit, other, button] = MakeScreen();
  button.SetEmptyError("Não há filial cadastrada.");
  form.Show();
  other.SetFocus();

  std::vector<std::string> events;
  // The data set is still closed at the click, so the button has to run this handler before it
  // looks at the data.
  button.OnBeforePesq = [&](vcl::TObject&) {
    events.push_back("before");
    if (!cds.Active()) Fill();
  };
  button.OnAfterPesq = [&](vcl::TObject&) {
    events.push_back("after " + Current());
    edit.SetText(Current());
  };

  backend.PickNextWhere("CDFILIAL", "0003");
  EXPECT_TRUE(vcl::Dispatch([&] { button.Click(); }));
  EXPECT_EQ(events, (std::vector<std::string>{"before", "after 0003"}));
  EXPECT_EQ(edit.Text(), "0003");
  EXPECT_EQ(backend.Picks().back().Title, "Filial");
  EXPECT_EQ(form.ActiveControl(), &other);  // without PesqChave the focus stays

  // With PesqChave on, a pick moves the focus from the other field to the associated one.
  button.SetPesqChave(true);
  backend.PickNext({0});
  vcl::Dispatch([&] { button.Click(); });
  EXPECT_EQ(edit.Text(), "0001");
  EXPECT_EQ(form.ActiveControl(), &edit);

  events.clear();
  backend.CancelNextPick();
  vcl::Dispatch([&] { button.Click(); });
  // After a cancel the second handler must not run, or it would write the current row into the
  // field as if it had been picked.
  EXPECT_EQ(events, (std::vector<std::string>{"before"}));

  button.SetEnabled(false);
  vcl::Dispatch([&] { button.Click(); });
  // The one event is left from the cancelled search; a disabled button does not even run the first
  // handler.
  EXPECT_EQ(events.size(), 1u);
}

TEST_F(SearchTest, F12InTheAssociatedFieldOpensTheSearch) {
  auto [form, edit, other, button] = MakeScreen();
  button.OnBeforePesq = [&](vcl::TObject&) {
    if (!cds.Active()) Fill();
  };
  button.OnAfterPesq = [&](vcl::TObject&) { edit.SetText(Current()); };
  EXPECT_EQ(button.Hint(), "Pesquisar") << "the hint's text stays; the key goes beside it";
  EXPECT_EQ(button.KeyHint(), "F12");
  form.Show();

  edit.SetFocus();
  backend.PickNext({2});
  // The key goes to the form, which finds the search through the field that has the focus; the
  // button itself is not clicked.
  vcl::Dispatch([&] { form.KeyDownGesture(vcl::VK_F12, 0); });
  EXPECT_EQ(edit.Text(), "0003");
  EXPECT_EQ(backend.Picks().back().Title, "Filial");
  other.SetFocus();
  vcl::Dispatch([&] { form.KeyDownGesture(vcl::VK_F12, 0); });  // no search there: no list
  EXPECT_EQ(backend.Picks().size(), 1u);
}

TEST_F(SearchTest, ACheckThatFailsBeforeTheSearchKeepsTheListClosed) {
  // Filled beforehand, so an empty list cannot be the reason why nothing opens.
  Fill();
  vcl::TForm form(nullptr);
  auto& button = form.Create<frm::TBtnPesquisa>("btpPesqFatAjuste");
  button.SetParent(&form);
  button.SetDataSource(&source);
  bool after = false;
  // MensErro shows its box and throws EAbort out of the handler. That ends the click before the
  // list and the second handler, and makes Dispatch return false.
  button.OnBeforePesq = [](vcl::TObject&) { Consiste::MensErro("Fator de Ajuste deve ser informado.", true); };
  button.OnAfterPesq = [&](vcl::TObject&) { after = true; };
  form.Show();
  backend.ExpectMessage(TMsgDlgType::mtError, "Fator de Ajuste deve ser informado.", 1);
  EXPECT_FALSE(vcl::Dispatch([&] { button.Click(); }));
  EXPECT_FALSE(after);
  EXPECT_TRUE(backend.Picks().empty());
}

TEST_F(SearchTest, SearchButtonOnAnEmptyListShowsItsError) {
  vcl::TForm form(nullptr);
  auto& button = form.Create<frm::TBtnPesquisa>("btnPesqFilial");
  button.SetParent(&form);
  button.SetDataSource(&source);
  button.SetEmptyError("Não há filial cadastrada.");
  bool after = false;
  // Opens the data set without rows, so the list turns out empty only after the first handler has
  // run.
  button.OnBeforePesq = [&](vcl::TObject&) { cds.CreateDataSet(); };
  button.OnAfterPesq = [&](vcl::TObject&) { after = true; };
  form.Show();
  // The button reports an empty list as an error, where Pesquisar shows its own empty text as
  // information.
  backend.ExpectMessage(TMsgDlgType::mtError, "Não há filial cadastrada.", 1);
  vcl::Dispatch([&] { button.Click(); });
  EXPECT_FALSE(after);
  EXPECT_TRUE(backend.Picks().empty());
}

TEST_F(SearchTest, ProcuraFindsTheFirstRowStartingWithTheTextIgnoringCase) {
  Fill();
  // Only visible fields are offered for finding, so the hidden one is shown first. Its mask has
  // points that the stored value lacks: "10.20.305" has to match 1020305.
  cds.FieldByName("CDOCULTO").SetVisible(true);
  cds.FieldByName("CDOCULTO").SetEditMask("99.99.999;0; ");
  // The text must begin the value, so "Centro" does not find "Filial Centro". "fil" fits two rows
  // and stops at the first, "0002"; one more letter group, "FILIAL N", leads on to "0003".
  const struct {
    const char* field;
    const char* text;
    const char* expected;  // nullptr: not found
  } cases[] = {
      {"NMFILIAL", "fil", "0002"},        {"NMFILIAL", "FILIAL N", "0003"}, {"NMFILIAL", "matriz", "0001"},
      {"CDOCULTO", "10.20.305", "0002"},  {"CDOCULTO", "10301", "0003"},    {"NMFILIAL", "Centro", nullptr},
  };
  for (const auto& c : cases) {
    cds.First();
    backend.FindNext(c.field, c.text);
    if (c.expected != nullptr) {
      EXPECT_TRUE(Procurar::Procura(cds)) << c.text;
      EXPECT_EQ(Current(), c.expected) << c.text;
    } else {
      // Starting from the last row shows that a failed search stays put: a move to the first row
      // would be seen.
      cds.Last();
      backend.ExpectMessage(TMsgDlgType::mtInformation, "Registro não encontrado.", 1);
      EXPECT_FALSE(Procurar::Procura(cds)) << c.text;
      EXPECT_EQ(Current(), "0003");
    }
  }
  EXPECT_EQ(backend.Finds().back().FieldNames, (std::vector<std::string>{"CDFILIAL", "NMFILIAL", "CDOCULTO"}));
  backend.CancelNextFind();
  // Cancelling gives false as well, but without the not-found box.
  EXPECT_FALSE(Procurar::Procura(cds));
}

TEST_F(SearchTest, PesquisaListaReturnsThePickedKeysInListOrder) {
  Fill();
  // The old content shows that the result replaces the text instead of being added to it.
  std::string list = "antes";
  // Picked in the order third, first; the keys still come out in the order of the list.
  backend.PickNext({2, 0});
  EXPECT_TRUE(Pesqlista::PesquisaLista(source, "CDFILIAL", "Preço Base", false, list));
  EXPECT_EQ(list, "0001,0003");
  EXPECT_TRUE(backend.Picks().back().Multiple);
  EXPECT_EQ(Current(), "0001");

  backend.CancelNextPick();
  EXPECT_FALSE(Pesqlista::PesquisaLista(source, "CDFILIAL", "Preço Base", false, list));
  // Accepting with nothing picked counts as a cancel: the result is false and the earlier keys
  // stay in the text.
  backend.PickNext({});
  EXPECT_FALSE(Pesqlista::PesquisaLista(source, "CDFILIAL", "Preço Base", false, list));
  EXPECT_EQ(list, "0001,0003");
}

}  // namespace
