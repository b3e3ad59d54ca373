// A column of buttons in a scroll box, as the formula editor's item column: the box scrolls over
// the buttons that show, follows the focus, and shows tips only where asked.

#include <gtest/gtest.h>

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <memory>
#include <vector>

#include "platform/Forms.h"
#include "platform/StdCtrls.h"
#include "platform/qt/QtBackend.h"
#include "tests/platform/qt/QtFormTest.h"

using namespace vcl;
using qt_testing::Settle;

namespace {

struct ScrollColumnTest : qt_testing::QtFormTest {
  TScrollBox* column = nullptr;
  std::vector<TButton*> buttons;

  void SetUp() override {
    QtFormTest::SetUp();
    form->SetBounds(0, 0, 300, 200);
    column = &form->Create<TScrollBox>("scrColuna");
    column->SetParent(form.get());
    column->SetBounds(0, 0, 200, 150);
    column->SetVertScrollOnly(true);
    for (int i = 0; i < 20; ++i) {
      TButton& b = form->Create<TButton>("Button" + std::to_string(i + 1));
      b.SetParent(column);
      b.SetBounds(4, 4 + i * 30, 150, 26);
      b.SetCaption(b.Name());
      b.SetHint("B" + std::to_string(i));
      b.SetTabOrder(i);
      b.SetVisible(i < 15);
      buttons.push_back(&b);
    }
    ShowForm();
  }

  QScrollArea& Area() { return *qobject_cast<QScrollArea*>(backend.WidgetOf(*column)); }
};

TEST_F(ScrollColumnTest, TheBoxScrollsOverWhatShowsAndFollowsTheFocus) {
  QScrollArea& area = Area();
  EXPECT_EQ(area.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  // Fifteen buttons showing: the hidden five below them add nothing to scroll over.
  EXPECT_EQ(area.widget()->height(), 4 + 14 * 30 + 26);
  buttons[19]->SetVisible(true);
  Settle();
  EXPECT_EQ(area.widget()->height(), 4 + 19 * 30 + 26);

  EXPECT_EQ(area.verticalScrollBar()->value(), 0);
  Dispatch([&] { buttons[14]->SetFocus(); });
  Settle();
  const QRect shown(QPoint(0, area.verticalScrollBar()->value()), area.viewport()->size());
  EXPECT_TRUE(shown.contains(backend.WidgetOf(*buttons[14])->geometry())) << "the focused button is in view";
}

TEST_F(ScrollColumnTest, AHintIsATipOnlyWhereShowHintAsks) {
  auto* plain = backend.WidgetOf(*buttons[0]);
  EXPECT_TRUE(plain->toolTip().isEmpty());
  buttons[0]->SetShowHint(true);
  EXPECT_EQ(plain->toolTip(), "B0");
}

}  // namespace
