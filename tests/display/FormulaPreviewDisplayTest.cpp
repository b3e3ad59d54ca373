// The formula editor's price preview on a real X display with a window manager, from the
// keyboard only: the price follows each key as the formula is composed.

#include "tests/display/DisplayFixture.h"

namespace {

using namespace display_test;

class FormulaPreviewDisplayTest : public DisplayTest {};

// Product 1 (cost 10 at the head office, MO 10 %, FR 5 %), its formula composed again with keys.
TEST_F(FormulaPreviewDisplayTest, ThePriceFollowsTheKeysAsTheFormulaIsComposed) {
  shell::Shell app(Options());
  vcl::TCustomForm& form = Open(app);
  ASSERT_FALSE(HasFatalFailure());
  LoadProducts(form);
  ASSERT_FALSE(HasFatalFailure());
  std::vector<std::string> seen;
  const std::string title = DialogOf("F7", "Escape", [&](QWidget& dialog) {
    vcl::TCustomForm* editor = vcl::Application().ActiveForm();
    ASSERT_NE(editor, nullptr);
    const auto label = [&](const char* name) {
      return qobject_cast<QLabel*>(app.Backend().WidgetOf(Control<vcl::TControl>(*editor, name)));
    };
    QLabel* cost = label("lblCustoPrevisao");
    QLabel* price = label("lblPrecoPrevisao");
    QLabel* bases = label("lblBasesPrevisao");
    ASSERT_TRUE(cost && price && bases);
    ASSERT_TRUE(WaitUntil([&] { return Active(*editor) == "btpCustoProd"; })) << Active(*editor);
    // What a step shows once its keys went through the X server.
    const auto shows = [&](const std::string& text) {
      if (!WaitUntil([&] { return to_std(price->text()) == text; }, std::chrono::seconds(5))) {
        seen.push_back("'" + text + "' never showed; '" + to_std(price->text()) + "' did");
      }
    };
    shows("Preço 11,50");
    EXPECT_EQ(to_std(cost->text()), "Custo Atual 10,00");
    EXPECT_TRUE(bases->isVisible());

    for (int i = 0; i < 8; ++i) Key("alt+a");  // Apagar, the focus staying on the product cost
    shows("Fórmula incompleta");
    EXPECT_FALSE(bases->isVisible());
    Key("space");  // PC
    shows("Fórmula incompleta");
    Type("*1,3+");  // typed on a button: its keys
    Keys({"Tab", "space"});  // Mão de Obra
    shows("Fórmula incompleta");
    Type("+");
    Keys({"Tab", "space"});  // Frete
    shows("Preço 14,50");
    EXPECT_TRUE(bases->isVisible());
    for (int i = 0; i < 3; ++i) Key("alt+a");  // back to PC*1,3+MO, the focus on Frete
    shows("Fórmula incompleta");
    Type("-");
    Key("space");  // Frete again, now taken away
    shows("Preço 13,50");
    EXPECT_TRUE(WaitUntil([&] { return bases->isVisible(); }));
    Pause(std::chrono::milliseconds(200));
    EXPECT_EQ(CutTexts(dialog), std::vector<std::string>{});
    SaveScreen(fs::path(PED_BINARY_DIR) / "tests" / "display" / "formula-preview-x11.png", dialog);
  });
  EXPECT_EQ(title.rfind("Fórmula de Cálculo do Preço", 0), 0u) << title;
  EXPECT_EQ(seen, std::vector<std::string>{});
  app.Shutdown();
}

}  // namespace
