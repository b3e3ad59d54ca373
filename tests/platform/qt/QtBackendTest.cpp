/*
 * Drives a form of model controls through the Qt backend and compares the two sides. A change made
 * on the model has to show in the widget, and keys, clicks and dialog answers given to Qt have to
 * come back as model state, events or return values. The fixture builds and shows the form, its
 * menu and a three-record data set before a test body runs, and the tests find a control's widget
 * by asking the backend. Calls that open a modal window block, so their answer is armed beforehand
 * on a timer. The closing test checks the align arithmetic alone, without a form.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QTest>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Buttons.h"
#include "platform/DBGrids.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "platform/ExtCtrls.h"
#include "platform/Forms.h"
#include "platform/Mask.h"
#include "platform/Menus.h"
#include "platform/StdCtrls.h"
#include "platform/TClientDataSet.h"
#include "platform/TDataSource.h"
#include "platform/qt/AlignLayout.h"
#include "platform/qt/GridView.h"
#include "platform/qt/Palette.h"
#include "platform/qt/QtBackend.h"
#include "tests/platform/qt/QtFormTest.h"

using namespace vcl;
using qt_testing::Settle;

namespace {

// Runs `answer` on the next modal widget Qt opens (a message box, a dialog).
void OnNextModal(std::function<void(QWidget&)> answer) {
  // Call this before the code that opens the dialog. That code blocks in a nested event loop, and
  // a timer firing inside that loop is what reaches the dialog.
  auto* poll = new QTimer(qApp);
  poll->setInterval(5);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, answer] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    // Stopped before the answer runs, because the answer may process events itself and a further
    // tick would answer twice. The timer goes through deleteLater since this code is running from
    // its own signal.
    poll->stop();
    poll->deleteLater();
    answer(*modal);
  });
  poll->start();
}

// A small form with one control of each kind the tests touch.
struct RendererTest : qt_testing::QtFormTest {
  // Non-owning pointers, filled in by SetUp from the references that form->Create returns.
  TPanel* top = nullptr;
  TLabel* label = nullptr;
  TEdit* first = nullptr;
  TEdit* second = nullptr;
  TMaskEdit* code = nullptr;
  TComboBox* combo = nullptr;
  TCheckBox* check = nullptr;
  TButton* button = nullptr;
  TSpeedButton* speed = nullptr;
  TDBGrid* grid = nullptr;
  TMainMenu* menu = nullptr;
  TMenuItem* calc = nullptr;
  // Declared before the source so that it outlives it: members are destroyed in reverse order.
  TClientDataSet data;
  TDataSource source;
  // Raised by the OnChange handler of first; the typing test expects one call for each character
  // typed.
  int changes = 0;
  int calc_clicks = 0;

  void SetUp() override {
    QtFormTest::SetUp();
    form->SetName("frmTeste");
    form->SetCaption("Teste");
    form->SetBounds(0, 0, 500, 400);
    menu = &form->Create<TMainMenu>("menu");
    TMenuItem& top_item = menu->Add("mnuManutencao", "&Manutenção");
    calc = &top_item.Add("mnuCalc", "Calcular &Preço");
    calc->SetShortCut(ShortCut('R', ssCtrl));
    calc->OnClick = [this](TObject&) { ++calc_clicks; };
    form->SetMenu(menu);

    top = &form->Create<TPanel>("panTopo");
    top->SetParent(form.get());
    top->SetAlign(TAlign::alTop);
    top->SetHeight(120);
    label = &form->Create<TLabel>("lblNome");
    label->SetParent(top);
    label->SetBounds(8, 8, 60, 13);
    label->SetCaption("Nome");
    first = &form->Create<TEdit>("edtPrimeiro");
    first->SetParent(top);
    first->SetBounds(80, 4, 120, 21);
    first->OnChange = [this](TObject&) { ++changes; };
    second = &form->Create<TEdit>("edtSegundo");
    second->SetParent(top);
    second->SetBounds(80, 30, 120, 21);
    code = &form->Create<TMaskEdit>("medCodigo");
    code->SetParent(top);
    code->SetBounds(80, 56, 60, 21);
    // Three digit places, with blanks shown as spaces. The same mask on a grid cell turns the keys
    // a1b2 into "12 " on screen and "12" in the field.
    code->SetEditMask("999;0; ");
    combo = &form->Create<TComboBox>("cbbTipo");
    combo->SetParent(top);
    combo->SetBounds(220, 4, 120, 21);
    combo->SetStyle(TComboBoxStyle::csDropDownList);
    // Both entries begin with the same letter, so typing "c" while the first is chosen has to move
    // on to the second.
    combo->SetItems({"Custo Atual", "Custo Médio"});
    check = &form->Create<TCheckBox>("chkTodos");
    check->SetParent(top);
    check->SetBounds(220, 30, 120, 17);
    check->SetCaption("Todos");
    button = &form->Create<TButton>("btnOk");
    button->SetParent(top);
    button->SetBounds(220, 56, 75, 25);
    button->SetCaption("OK");
    speed = &form->Create<TSpeedButton>("sbtIncluir");
    speed->SetParent(top);
    speed->SetBounds(350, 4, 24, 24);
    speed->SetIconName("insert");
    speed->SetHint("Incluir");
    speed->SetShowHint(true);

    data.AddField("CODIGO", TFieldType::String, 3);
    data.AddField("NOME", TFieldType::String, 30);
    data.CreateDataSet();
    for (const auto& [c, n] : std::vector<std::pair<std::string, std::string>>{
             {"001", "Frete"}, {"002", "Imposto"}, {"003", "Margem"}}) {
      data.Append();
      data.FieldByName("CODIGO").SetAsString(c);
      data.FieldByName("NOME").SetAsString(n);
      data.Post();
    }
    // Puts the current record back on 001, which the grid tests take as their starting point.
    data.First();
    source.SetDataSet(&data);
    grid = &form->Create<TDBGrid>("dbgItens");
    grid->SetParent(form.get());
    grid->SetAlign(TAlign::alClient);
    grid->SetDataSource(&source);
    grid->AddColumn("CODIGO").SetWidth(50);
    grid->AddColumn("NOME").SetWidth(200);
    grid->Columns(1).SetTitleCaption("Nome do item");
    // With dgRowSelect on, the grid marks whole rows; the tests that type into a cell clear this
    // option first.
    grid->SetOptions(grid->Options() | dgRowSelect | dgAlwaysShowSelection);

    // Shown last, so whatever a test changes or creates afterwards has to reach a form that is
    // already up.
    ShowForm();
  }

  // Finds the widget behind a control and checks its Qt class. qobject_cast also accepts
  // subclasses, so asking for a QTableView works although the grid's widget is a qt::GridView.
  // ASSERT macros cannot be used here, because they return without a value, so failures are
  // reported through EXPECT with the control's name.
  template <class W>
  W& Widget(const TControl& c) {
    QWidget* w = backend.WidgetOf(c);
    EXPECT_NE(w, nullptr) << c.Name();
    auto* typed = qobject_cast<W*>(w);
    EXPECT_NE(typed, nullptr) << c.Name();
    return *typed;
  }
};

TEST_F(RendererTest, EachKindGetsItsWidgetAndPropertyChangesReachIt) {
  EXPECT_EQ(Widget<QLabel>(*label).text(), "Nome");
  // The ampersand marks the access key and is not part of the text shown.
  label->SetCaption("Ca&minho");
  EXPECT_EQ(Widget<QLabel>(*label).text(), "Caminho");

  first->SetText("0001");
  EXPECT_EQ(Widget<QLineEdit>(*first).text(), "0001");
  first->SetEnabled(false);
  EXPECT_FALSE(Widget<QLineEdit>(*first).isEnabled());
  top->SetEnabled(false);
  // This looks at second because first was already disabled on its own account above.
  EXPECT_FALSE(Widget<QLineEdit>(*second).isEnabled()) << "disabling a panel disables what it holds";
  top->SetEnabled(true);
  second->SetVisible(false);
  // isHidden reports the widget's own hidden state, whereas isVisible would also be false if a
  // parent were not showing.
  EXPECT_TRUE(Widget<QLineEdit>(*second).isHidden());

  auto& cb = Widget<QComboBox>(*combo);
  ASSERT_EQ(cb.count(), 2);
  EXPECT_EQ(cb.itemText(1), QString::fromUtf8("Custo Médio"));
  // A QComboBox selects its first entry by itself when an empty one is filled, so the backend has
  // to carry over the model's "nothing chosen" state.
  EXPECT_EQ(cb.currentIndex(), -1);
  combo->SetItemIndex(1);
  EXPECT_EQ(cb.currentIndex(), 1);

  check->SetChecked(true);
  EXPECT_TRUE(Widget<QCheckBox>(*check).isChecked());

  auto& tool = Widget<QToolButton>(*speed);
  EXPECT_EQ(tool.toolTip(), "Incluir");
  EXPECT_FALSE(tool.icon().isNull()) << "the tool-bar button shows its icon";
  // Clicking a speed button must leave the focus in the control that had it.
  EXPECT_EQ(tool.focusPolicy(), Qt::NoFocus);

  first->SetColor(clInfoBk);
  // A system colour follows the desktop's palette, so the expected value is read from the
  // application. clRed below is a fixed colour and is compared by its numbers.
  EXPECT_EQ(Widget<QLineEdit>(*first).palette().color(QPalette::Base),
            QApplication::palette().color(QPalette::ToolTipBase));
  first->SetColor(clRed);
  EXPECT_EQ(Widget<QLineEdit>(*first).palette().color(QPalette::Base), QColor(255, 0, 0));
}

TEST_F(RendererTest, AlignedControlsFillTheirBandsAndFollowResizes) {
  QWidget& panel = *backend.WidgetOf(*top);
  QWidget& view = *backend.WidgetOf(*grid);
  EXPECT_EQ(panel.geometry().top(), 0);
  EXPECT_EQ(panel.height(), 120);
  EXPECT_EQ(view.geometry().top(), 120);
  // Remembered before the form is widened, so the final check can tell that the panel really grew.
  const int client_width = panel.width();
  EXPECT_EQ(view.width(), client_width);
  // A control without an alignment keeps its designed bounds to the pixel.
  EXPECT_EQ(backend.WidgetOf(*first)->geometry(), QRect(80, 4, 120, 21));

  top->SetHeight(150);
  // The grid is expected to move at once when the band above it grows, with no Settle in between.
  // The resize of the window below is read only after Settle.
  EXPECT_EQ(view.geometry().top(), 150);
  form->SetWidth(700);
  Settle();
  EXPECT_EQ(panel.width(), view.width());
  EXPECT_GT(panel.width(), client_width);
}

TEST_F(RendererTest, ContainersKeepTheirChildrenInsideAndLabelsShowTheirWholeText) {
  auto& framed = form->Create<TPanel>("panMolde");
  framed.SetParent(top);
  framed.SetBounds(380, 4, 100, 100);
  framed.SetBorderWidth(5);
  auto& filler = form->Create<TPanel>("panMiolo");
  filler.SetParent(&framed);
  filler.SetAlign(TAlign::alClient);
  auto& group = form->Create<TGroupBox>("grbOpcoes");
  group.SetParent(form.get());
  group.SetAlign(TAlign::alBottom);
  group.SetHeight(60);
  group.SetCaption("Opções");
  auto& inside = form->Create<TEdit>("edtDentro");
  inside.SetParent(&group);
  inside.SetAlign(TAlign::alTop);
  inside.SetHeight(21);
  auto& scroll = form->Create<TScrollBox>("scbLista");
  scroll.SetParent(form.get());
  scroll.SetAlign(TAlign::alRight);
  scroll.SetWidth(100);
  auto& wide = form->Create<TPanel>("panLargo");
  wide.SetParent(&scroll);
  // Far larger than the 100-wide scroll box, so the scrolled area has to grow beyond what is
  // visible.
  wide.SetBounds(0, 0, 600, 500);
  label->SetCaption("Nome completo do fornecedor");
  Settle();

  QWidget& framed_widget = *backend.WidgetOf(framed);
  // The border width comes off in addition to the frame that contentsRect already leaves out: 5 on
  // each side, making the filler 10 narrower and 10 lower than that rectangle.
  EXPECT_EQ(backend.WidgetOf(filler)->geometry(), framed_widget.contentsRect().adjusted(5, 5, -5, -5));
  QWidget& edit_widget = *backend.WidgetOf(inside);
  EXPECT_GT(edit_widget.geometry().top(), backend.WidgetOf(group)->fontMetrics().height())
      << "the edit sits below the group's title";

  QWidget& scrolled = *Widget<QScrollArea>(scroll).widget();
  EXPECT_GE(scrolled.width(), 600);
  EXPECT_GE(scrolled.height(), 500);
  // With vertical scrolling only, the content takes the viewport's width even though the panel in
  // it is 600 wide, so there is nothing to scroll sideways.
  scroll.SetVertScrollOnly(true);
  Settle();
  EXPECT_EQ(scrolled.width(), Widget<QScrollArea>(scroll).viewport()->width());

  QWidget& label_widget = *backend.WidgetOf(*label);
  // The label was designed 60 wide, too narrow for the new caption; sizeHint gives the width the
  // text needs.
  EXPECT_GE(label_widget.width(), label_widget.sizeHint().width()) << "a label grows to its text";
}

// The rows of `image` in column `x` whose colour is not `background`.
std::vector<int> inked_rows(const QImage& image, int x, QRgb background) {
  std::vector<int> rows;
  // Rows are visited from top to bottom, so the result is ascending and its front is the topmost
  // inked row. A blank column gives an empty list.
  for (int y = 0; y < image.height(); ++y) {
    if (image.pixel(x, y) != background) rows.push_back(y);
  }
  return rows;
}

// A group box's caption sits on its frame's top line, inside the box, and the line runs above
// the children placed for it (from the box's top-left corner, as designed).
TEST_F(RendererTest, AGroupBoxCaptionSitsOnItsFrameLineAboveTheChildren) {
  auto& group = form->Create<TGroupBox>("grbPrecoBase");
  group.SetParent(top);
  group.SetBounds(8, 78, 240, 40);
  group.SetCaption("Preço Base");
  auto& option = form->Create<TRadioButton>("rbtTodos");
  option.SetParent(&group);
  option.SetBounds(10, 16, 70, 17);
  option.SetCaption("Todos");
  Settle();

  QWidget& box = *backend.WidgetOf(group);
  const QImage image = box.grab().toImage();
  // The colour is read from the picture itself, so the test does not depend on the style or
  // palette in use.
  const QRgb background = image.pixel(box.width() - 20, 0);  // at the box's top edge, right of the caption
  const int text_height = box.fontMetrics().height();
  // The frame's top line, at the right where no caption is.
  const std::vector<int> line = inked_rows(image, box.width() - 20, background);
  // An ASSERT, because front() below needs at least one row.
  ASSERT_FALSE(line.empty()) << "no frame drawn";
  const int frame_top = line.front();
  EXPECT_GT(frame_top, 0) << "the line runs through the caption, not along the box's edge";
  EXPECT_LT(frame_top, text_height) << "the caption floats above its frame";
  EXPECT_LT(frame_top, backend.WidgetOf(option)->geometry().top()) << "the frame cuts through the radio button";

  // The caption's letters, left of the line's end, straddle the line and stay in the box.
  int ink_top = image.height();
  int ink_bottom = -1;
  // Only the left half is searched, since the caption starts at the left and the right end serves
  // as the sample of the bare line.
  for (int x = 0; x < box.width() / 2; ++x) {
    for (const int y : inked_rows(image, x, background)) {
      // Ink from this row down is too low to belong to the caption; the radio button and the rest
      // of the frame are found there.
      if (y >= text_height) continue;
      if (image.pixel(x, y) == image.pixel(box.width() - 20, frame_top)) continue;  // the line itself
      ink_top = std::min(ink_top, y);
      ink_bottom = std::max(ink_bottom, y);
    }
  }
  // The two limits start at impossible values, -1 and the image height, so finding no ink leaves
  // ink_bottom negative. That has to be ruled out before the comparisons below mean anything.
  ASSERT_GE(ink_bottom, 0) << "no caption drawn";
  EXPECT_LT(ink_top, frame_top);
  EXPECT_GT(ink_bottom, frame_top);

  // Aligned children go inside the frame, below the caption.
  auto& inside = form->Create<TEdit>("edtDentro");
  inside.SetParent(&group);
  inside.SetAlign(TAlign::alBottom);
  inside.SetHeight(10);
  Settle();
  const QRect aligned = backend.WidgetOf(inside)->geometry();
  EXPECT_GT(aligned.left(), 0);
  // The last column of the box is width() - 1, so a right edge strictly below it leaves at least
  // one column for the frame. The bottom edge is tested the same way.
  EXPECT_LT(aligned.right(), box.width() - 1);
  EXPECT_LT(aligned.bottom(), box.height() - 1);
}

// Every control that takes the focus shows it has it, however the model moved it there.
TEST_F(RendererTest, EveryFocusableControlShowsTheFocus) {
  auto& radio = form->Create<TRadioButton>("rbtLista");
  radio.SetParent(top);
  radio.SetBounds(300, 30, 70, 17);
  radio.SetCaption("Lista");
  Settle();
  // The list type is spelled out because the pointers have different classes and share only the
  // TWinControl base.
  for (TWinControl* control : std::initializer_list<TWinControl*>{button, check, &radio, combo, first, grid}) {
    // The first picture has to be taken while another control holds the focus; first cannot play
    // that part for itself, so second does.
    TWinControl* elsewhere = control == first ? second : first;
    Dispatch([&] { elsewhere->SetFocus(); });
    Settle();
    QWidget& widget = *backend.WidgetOf(*control);
    const QImage without = widget.grab().toImage();
    Dispatch([&] { control->SetFocus(); });
    Settle();
    // Without this stop, a focus move that never happened would look like a widget that fails to
    // draw its focus.
    ASSERT_EQ(form->ActiveControl(), control);
    EXPECT_NE(widget.grab().toImage(), without) << control->Name() << " looks the same with the focus";
  }
}

// Drags follow the screen's axes, so the sign of the change depends on the side. Moving 30 to the
// right makes a left neighbour 130 wide but a right one 70, and moving 20 up makes a bottom
// neighbour 120 high. Moving 120 up against a top neighbour would give -20, and the size is held
// at 10 instead.
struct SplitterCase {
  TAlign align;
  int drag;            // along the splitter's axis
  int expected_size;  // of the neighbour, was 100
};

TEST_F(RendererTest, DraggingASplitterResizesTheControlItIsAlignedAgainst) {
  for (const SplitterCase& c : {SplitterCase{TAlign::alLeft, 30, 130}, SplitterCase{TAlign::alRight, 30, 70},
                                SplitterCase{TAlign::alBottom, -20, 120}, SplitterCase{TAlign::alTop, -120, 10}}) {
    auto& neighbour = form->Create<TPanel>("panVizinho");
    neighbour.SetParent(form.get());
    neighbour.SetAlign(c.align);
    // Both sizes are set so that one body serves all four sides; only the one across the band
    // stays as given, the other is stretched by the alignment.
    neighbour.SetWidth(100);
    neighbour.SetHeight(100);
    auto& splitter = form->Create<TSplitter>("splDivisor");
    splitter.SetParent(form.get());
    splitter.SetAlign(c.align);
    Settle();
    QWidget& bar = *backend.WidgetOf(splitter);
    const bool across = c.align == TAlign::alTop || c.align == TAlign::alBottom;
    // Both ends of the drag are worked out in screen coordinates, which do not shift when the bar
    // itself moves.
    const QPoint from = bar.mapToGlobal(bar.rect().center());
    const QPoint to = from + (across ? QPoint(0, c.drag) : QPoint(c.drag, 0));
    QMouseEvent press(QEvent::MouseButtonPress, bar.mapFromGlobal(from), from, Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(&bar, &press);
    // In a move event no button changes state, so the first button argument is NoButton while the
    // held left button is in the second.
    QMouseEvent move(QEvent::MouseMove, bar.mapFromGlobal(to), to, Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(&bar, &move);
    // No release has been sent at this point: the neighbour has to follow the drag itself, not
    // wait for its end.
    EXPECT_EQ(across ? neighbour.Height() : neighbour.Width(), c.expected_size) << static_cast<int>(c.align);
    // The pair is removed so that the next case starts with the same free area and no leftover
    // bands.
    form->DestroyComponent(splitter);
    form->DestroyComponent(neighbour);
    Settle();
  }
}

TEST_F(RendererTest, TypingReachesTheModelAndItsOnChange) {
  Dispatch([&] { first->SetFocus(); });
  Settle();
  auto& edit = Widget<QLineEdit>(*first);
  ASSERT_TRUE(edit.hasFocus());
  qt_testing::TypeKeys(&edit, QString::fromUtf8("Açaí"));
  EXPECT_EQ(first->Text(), "Açaí");
  EXPECT_EQ(edit.text(), QString::fromUtf8("Açaí"));
  // One change per character, not per byte: the four letters take six bytes in UTF-8.
  EXPECT_EQ(changes, 4);
  QTest::keyClick(&edit, Qt::Key_Backspace);
  EXPECT_EQ(first->Text(), "Aça");
  // The caret is counted in characters as well; "Aça" is four bytes long but the caret stands at
  // 3.
  EXPECT_EQ(edit.cursorPosition(), 3);
}

TEST_F(RendererTest, EditBoxesTakeTheCaretAndTheClipboardKeysThroughTheModel) {
  first->SetText("Frete");
  Dispatch([&] { first->SetFocus(); });
  Settle();
  auto& edit = Widget<QLineEdit>(*first);
  // The caret is set on the widget alone, so the model has to take over this position before it
  // inserts. The x then lands after "Fr" and gives "Frxete".
  edit.setCursorPosition(2);  // where a click put it
  qt_testing::TypeKeys(&edit, "x");
  EXPECT_EQ(first->Text(), "Frxete");

  QTest::keyClick(&edit, Qt::Key_A, Qt::ControlModifier);
  // Ctrl+A is checked on the model, since the cut that follows has to remove what the model
  // regards as selected.
  EXPECT_EQ(first->SelLength(), 6u);
  QTest::keyClick(&edit, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(first->Text(), "");
  EXPECT_EQ(QApplication::clipboard()->text(), "Frxete");

  Dispatch([&] { second->SetFocus(); });
  Settle();
  QApplication::clipboard()->setText("Imposto\nsegunda linha");
  QTest::keyClick(&Widget<QLineEdit>(*second), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(second->Text(), "Imposto") << "only the first line is pasted";
}

TEST_F(RendererTest, MaskedEditKeepsOnlyWhatTheMaskTakes) {
  Dispatch([&] { code->SetFocus(); });
  Settle();
  auto& edit = Widget<QLineEdit>(*code);
  // The letters are dropped without using up a place, so the three digits land side by side.
  QTest::keyClicks(&edit, "1a2x3");
  EXPECT_EQ(code->Text(), "123");
  // The widget shows EditText, the text as the mask lays it out, rather than the plain value in
  // Text.
  EXPECT_EQ(edit.text(), QString::fromStdString(code->EditText()));
}

TEST_F(RendererTest, AFocusRefusedByOnExitKeepsTheQtFocus) {
  Dispatch([&] { first->SetFocus(); });
  Settle();
  // Abort leaves the handler by an exception, and that refuses the move. Neither Tab nor a click
  // may then shift the focus, in the model or in Qt; the two have to stay in agreement.
  first->OnExit = [](TObject&) { Abort(); };
  auto& edit = Widget<QLineEdit>(*first);
  QTest::keyClick(&edit, Qt::Key_Tab);
  Settle();
  EXPECT_EQ(form->ActiveControl(), first);
  EXPECT_TRUE(edit.hasFocus());

  QTest::mouseClick(&Widget<QLineEdit>(*second), Qt::LeftButton);
  Settle();
  EXPECT_EQ(form->ActiveControl(), first);
  EXPECT_TRUE(edit.hasFocus()) << "a click elsewhere does not move the focus either";

  // The same click succeeds once the handler is gone, which shows that the refusal alone was
  // holding the focus.
  first->OnExit = nullptr;
  QTest::mouseClick(&Widget<QLineEdit>(*second), Qt::LeftButton);
  Settle();
  EXPECT_EQ(form->ActiveControl(), second);
  EXPECT_TRUE(Widget<QLineEdit>(*second).hasFocus());
}

TEST_F(RendererTest, ClicksChoicesAndShortcutsGoThroughTheModel) {
  int clicks = 0;
  button->OnClick = [&](TObject&) { ++clicks; };
  QTest::mouseClick(&Widget<QPushButton>(*button), Qt::LeftButton);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(form->ActiveControl(), button) << "a button takes the focus when clicked";

  int combo_changes = 0;
  combo->OnChange = [&](TObject&) { ++combo_changes; };
  // Qt sends this signal when the user picks an entry, not when code sets the index. Emitting it
  // by hand stands in for a choice from the open list.
  emit Widget<QComboBox>(*combo).activated(1);
  EXPECT_EQ(combo->ItemIndex(), 1);
  EXPECT_EQ(combo_changes, 1);

  Dispatch([&] { combo->SetFocus(); });
  Settle();
  QTest::keyClick(&Widget<QComboBox>(*combo), Qt::Key_Up);
  EXPECT_EQ(combo->ItemIndex(), 0) << "the arrows choose the entries";
  EXPECT_EQ(combo_changes, 2);
  EXPECT_EQ(Widget<QComboBox>(*combo).currentIndex(), 0);
  // Already at entry 0, so the key neither wraps round to the end nor raises OnChange.
  QTest::keyClick(&Widget<QComboBox>(*combo), Qt::Key_Up);
  EXPECT_EQ(combo->ItemIndex(), 0);
  EXPECT_EQ(combo_changes, 2) << "nothing before the first entry";
  qt_testing::TypeKeys(&Widget<QComboBox>(*combo), "c");
  EXPECT_EQ(combo->ItemIndex(), 1) << "a letter picks the next entry starting with it";

  // Aimed near the left edge, where the indicator is drawn, instead of the widget's centre that
  // QTest uses by default.
  QTest::mouseClick(&Widget<QCheckBox>(*check), Qt::LeftButton, {}, QPoint(6, 8));
  EXPECT_TRUE(check->Checked());

  Dispatch([&] { first->SetFocus(); });
  Settle();
  // The key goes to the edit box, not to the menu, so the form's shortcut has to be found while an
  // edit has the focus.
  QTest::keyClick(&Widget<QLineEdit>(*first), Qt::Key_R, Qt::ControlModifier);
  EXPECT_EQ(calc_clicks, 1);
  EXPECT_EQ(first->Text(), "") << "the shortcut is not typed";

  calc->SetEnabled(false);
  QTest::keyClick(&Widget<QLineEdit>(*first), Qt::Key_R, Qt::ControlModifier);
  EXPECT_EQ(calc_clicks, 1) << "a disabled entry does not run";
}

// Designed in another font, a captioned button widens to show its caption whole; one that
// already shows it keeps its designed width, and so does a glyph-only speed button.
TEST_F(RendererTest, ButtonsWidenOnlyToShowTheirCaptionWhole) {
  EXPECT_EQ(Widget<QPushButton>(*button).width(), 75) << "\"OK\" fits";
  EXPECT_EQ(Widget<QToolButton>(*speed).width(), 24);
  auto& keypad = form->Create<TButton>("btn7");
  keypad.SetParent(top);
  // A square key with a one-character caption: it must not be stretched to a general minimum width
  // for buttons.
  keypad.SetBounds(300, 56, 24, 24);
  keypad.SetCaption("7");
  button->SetCaption("Calcular o Preço do Produto");
  check->SetCaption("Todos os produtos da lista de preços");
  Settle();
  EXPECT_EQ(Widget<QPushButton>(keypad).width(), 24);
  for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{&Widget<QPushButton>(*button), &Widget<QCheckBox>(*check)}) {
    const int text = b->fontMetrics().horizontalAdvance(b->text());
    // Strictly wider than the bare text, because the button's frame or the check box's indicator
    // needs room too.
    EXPECT_GT(b->width(), text) << b->text().toStdString();
  }
  // The widening happens on the widget alone. Writing it back would replace the designed width
  // that later layouts start from.
  EXPECT_EQ(button->Width(), 75) << "the model keeps its design";
}

TEST_F(RendererTest, TheGridShowsTheRowsAndTheSelectionFollowsRecNo) {
  auto& view = Widget<QTableView>(*grid);
  QAbstractItemModel& model = *view.model();
  ASSERT_EQ(model.rowCount(), 3);
  EXPECT_EQ(model.index(1, 1).data().toString(), "Imposto");
  EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "Nome do item");
  EXPECT_GE(view.columnWidth(0), 50) << "the designed width, or what the title needs";
  EXPECT_EQ(view.currentIndex().row(), 0);

  data.SetRecNo(3);
  // RecNo counts from 1 and Qt's rows from 0, so record 3 is row 2.
  EXPECT_EQ(view.currentIndex().row(), 2);

  const QRect cell = view.visualRect(model.index(1, 1));
  // visualRect answers in viewport coordinates, so the click has to be sent to the viewport and
  // not to the view around it.
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, cell.center());
  Settle();
  EXPECT_EQ(data.RecNo(), 2);
  EXPECT_EQ(form->ActiveControl(), grid);
  EXPECT_EQ(view.currentIndex().row(), 1);

  data.Append();
  data.FieldByName("CODIGO").SetAsString("004");
  data.Post();
  // The new row has to be in Qt's model as soon as the record is posted; there is no Settle before
  // this check.
  EXPECT_EQ(model.rowCount(), 4);
  EXPECT_EQ(model.index(3, 0).data().toString(), "004");
}

TEST_F(RendererTest, AHundredThousandRowsAreReadWhereTheyShow) {
  TClientDataSet big;
  big.AddField("CODIGO", TFieldType::Integer);
  big.CreateDataSet();
  big.DisableControls();
  for (int i = 0; i < 100000; ++i) {
    big.Append();
    big.FieldByName("CODIGO").SetAsInteger(i + 1);
    big.Post();
  }
  big.EnableControls();
  big.First();
  source.SetDataSet(&big);
  grid->Columns(0).SetFieldName("CODIGO");
  Settle();
  auto& view = Widget<QTableView>(*grid);
  ASSERT_EQ(view.model()->rowCount(), 100000);
  big.Last();
  Settle();
  // The last record is row 99999 and holds 100000, because the loop stores i + 1.
  EXPECT_EQ(view.currentIndex().row(), 99999);
  const QRect last = view.visualRect(view.model()->index(99999, 0));
  EXPECT_TRUE(view.viewport()->rect().intersects(last)) << "the current row is scrolled into view";
  EXPECT_EQ(view.model()->index(99999, 0).data().toString(), "100000");
  // The source belongs to the fixture and outlives this test body, so it is pointed back at the
  // fixture's data before the local data set is destroyed.
  source.SetDataSet(&data);
}

TEST_F(RendererTest, KeysTypedIntoTheGridEditTheCellInPlace) {
  // Cells are edited one at a time, so whole-row selection is switched off before typing.
  grid->SetOptions(grid->Options() & ~dgRowSelect);
  grid->Columns(0).SetButtonStyle(TColumnButtonStyle::cbsEllipsis);
  int ellipsis = 0;
  grid->OnEditButtonClick = [&](TObject&) { ++ellipsis; };
  Dispatch([&] { grid->SetFocus(); });
  Settle();
  auto& view = static_cast<qt::GridView&>(Widget<QTableView>(*grid));
  // The view is asked who takes the keys, and asked again for Escape after the editor has opened,
  // instead of sending them to a fixed widget.
  QTest::keyClicks(view.FocusTarget(), "9");
  EXPECT_TRUE(grid->EditorMode());
  EXPECT_TRUE(view.Editor()->isVisible());
  // The editor widget mirrors the model's EditorText; the model holds the text being edited.
  EXPECT_EQ(view.Editor()->text(), QString::fromStdString(grid->EditorText()));
  ASSERT_TRUE(view.EllipsisButton()->isVisible());
  QTest::mouseClick(view.EllipsisButton(), Qt::LeftButton);
  EXPECT_EQ(ellipsis, 1);
  QTest::keyClick(view.FocusTarget(), Qt::Key_Escape);
  EXPECT_FALSE(grid->EditorMode());
  // Escape drops the edit entirely: the data set is back in browse state and the field still holds
  // 001, although a 9 was typed.
  EXPECT_EQ(data.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(data.FieldByName("CODIGO").AsString(), "001");
}

TEST_F(RendererTest, AMaskedCellTakesOnlyWhatTheMaskTakes) {
  grid->SetOptions(grid->Options() & ~dgRowSelect);
  // The mask is set on the field, not on the grid or the column, so the cell editor has to pick it
  // up from the data.
  data.FieldByName("CODIGO").SetEditMask("999;0; ");
  Dispatch([&] { grid->SetFocus(); });
  Settle();
  auto& view = static_cast<qt::GridView&>(Widget<QTableView>(*grid));
  QTest::keyClicks(view.FocusTarget(), "a1b2");
  ASSERT_TRUE(view.Editor()->isVisible());
  // Both letters are refused, the two digits fill the first places and the third stays blank. The
  // caret stands at 2, ready for the next digit.
  EXPECT_EQ(view.Editor()->text(), "12 ");
  EXPECT_EQ(view.Editor()->cursorPosition(), 2);
  QTest::keyClick(view.FocusTarget(), Qt::Key_Return);
  // The trailing blank is shown in the editor but not stored, and Return also leaves the record in
  // browse state.
  EXPECT_EQ(data.FieldByName("CODIGO").AsString(), "12");
  EXPECT_EQ(data.State(), TDataSetState::dsBrowse);
}

TEST_F(RendererTest, OwnerDrawingPaintsThroughTheCanvas) {
  int painted = 0;
  // The handler gets a rectangle and a column but takes its values from the data set's current
  // record, so what it paints depends on where the data set stands.
  grid->OnDrawColumnCell = [&](TObject&, const TRect& rect, int, TColumn& column, TGridDrawState) {
    ++painted;
    TCanvas& canvas = grid->Canvas();
    canvas.Brush.Color = column.FieldName() == "NOME" && data.FieldByName("CODIGO").AsString() == "002" ? clRed : clWhite;
    canvas.FillRect(rect);
    canvas.TextOut(rect.Left + 2, rect.Top + 2, data.FieldByName(column.FieldName()).AsString());
  };
  // Makes 002 the current record, the one whose NOME cell the handler fills in red; in Qt's model
  // that cell is row 1, column 1.
  data.SetRecNo(2);
  auto& view = Widget<QTableView>(*grid);
  view.viewport()->update();
  // Grabbing paints the viewport right here, so the count can be checked without waiting for a
  // paint event.
  const QImage shot = view.viewport()->grab().toImage();
  EXPECT_GT(painted, 0);
  const QRect cell = view.visualRect(view.model()->index(1, 1));
  // Sampled close to the bottom right corner, away from the text drawn at the top left and a few
  // pixels inside the cell's edge.
  EXPECT_EQ(shot.pixelColor(cell.right() - 3, cell.bottom() - 2), QColor(255, 0, 0));
  // The handler reads the current record, so only the current row is drawn by it.
  const QRect plain = view.visualRect(view.model()->index(2, 1));
  // Row 2 is record 003. Had the handler been called for it, it would have read 002 from the
  // current record and filled this cell red as well.
  EXPECT_NE(shot.pixelColor(plain.right() - 3, plain.bottom() - 2), QColor(255, 0, 0));
}

TEST_F(RendererTest, ASymbolFontTitleShowsItsGlyphWithTheFontsThisMachineHas) {
  // This local name hides the fixture's edit box first for the rest of the test.
  TColumn& first = grid->Columns(0);
  first.SetTitleCaption("4");
  first.Title().Font.Name = "Monotype Sorts";
  first.Title().Font.Bold = true;
  // The caption is the same as before, so a setter that skipped equal values would leave the
  // header with its old font.
  first.SetTitleCaption("4");  // tells the renderer
  auto& view = Widget<QTableView>(*grid);
  // In this font the character 4 is drawn as a check mark, so the header hands Qt the matching
  // Unicode character instead of the digit.
  EXPECT_EQ(view.model()->headerData(0, Qt::Horizontal).toString(), QString::fromUtf8("\u2714"));
  // The font's other attributes have to survive the replacement of its symbols.
  EXPECT_TRUE(view.model()->headerData(0, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());
  EXPECT_TRUE(QFontMetrics(view.horizontalHeader()->font()).inFontUcs4(0x2714) ||
              QFontMetrics(QFont("DejaVu Sans")).inFontUcs4(0x2714))
      << "a font here draws the check mark";
  // Other fonts and symbols outside the layout stay as they are.
  EXPECT_EQ(vcl::qt::FontText(TFont{}, "4"), "4");
  TFont sorts;
  sorts.Name = "monotype sorts";
  // The font name matches in any letter case. 3 and H are translated one by one, and the space,
  // which has no symbol, passes through.
  EXPECT_EQ(vcl::qt::FontText(sorts, "3H "), QString::fromUtf8("\u2713\u2605 "));
}

TEST_F(RendererTest, AModalFormRunsUntilItsResultIsSet) {
  TForm dialog(nullptr);
  dialog.SetCaption("Confirmar");
  dialog.SetBounds(0, 0, 200, 100);
  TButton& ok = dialog.Create<TButton>("btnOk");
  ok.SetParent(&dialog);
  ok.SetBounds(10, 10, 75, 25);
  ok.SetCaption("OK");
  // A click on a button with a modal result is enough to end ShowModal with that value; no OnClick
  // handler is set.
  ok.SetModalResult(TModalResult::mrOk);
  // The lambda may capture locals by reference, because ShowModal below does not return until the
  // dialog has been answered.
  OnNextModal([&](QWidget&) {
    auto* button = qobject_cast<QPushButton*>(backend.WidgetOf(ok));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
  });
  TModalResult result = TModalResult::mrNone;
  Dispatch([&] { result = dialog.ShowModal(); });
  EXPECT_EQ(result, TModalResult::mrOk);
  // Both outcomes are accepted: the backend may drop the dialog's window or keep it hidden.
  EXPECT_TRUE(backend.WindowOf(dialog) == nullptr || !backend.WindowOf(dialog)->isVisible());
}

// One message box and its answer. The button to press is named by its visible text, and result is
// what MessageDlg has to return for it: 1 for OK, 2 for Cancelar, 7 for Não.
struct BoxCase {
  TMsgDlgType type;
  TMsgDlgButtons buttons;
  QMessageBox::Icon icon;
  QString title;
  QStringList texts;
  QString press;
  int result;
};

TEST_F(RendererTest, MessageBoxesSpeakPortuguese) {
  const BoxCase cases[] = {
      {TMsgDlgType::mtConfirmation, mbYesNo, QMessageBox::Question, QString::fromUtf8("Confirmação"),
       {"Sim", QString::fromUtf8("Não")}, QString::fromUtf8("Não"), 7},
      {TMsgDlgType::mtError, mbOK, QMessageBox::Critical, "Erro", {"OK"}, "OK", 1},
      {TMsgDlgType::mtWarning, mbOKCancel, QMessageBox::Warning, "Aviso", {"OK", "Cancelar"}, "Cancelar", 2},
      {TMsgDlgType::mtInformation, mbOK, QMessageBox::Information, QString::fromUtf8("Informação"), {"OK"}, "OK", 1},
  };
  for (const BoxCase& c : cases) {
    QStringList seen;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    OnNextModal([&](QWidget& modal) {
      auto* box = qobject_cast<QMessageBox*>(&modal);
      ASSERT_NE(box, nullptr);
      icon = box->icon();
      title = box->windowTitle();
      // The texts are collected in a loop of their own, before a click closes the box.
      for (QAbstractButton* b : box->buttons()) seen << b->text();
      for (QAbstractButton* b : box->buttons()) {
        if (b->text() == c.press) b->click();
      }
    });
    const int answer = MessageDlg("Confirma exclusão?", c.type, c.buttons, 0);
    // Both lists are sorted because the order of the buttons in a message box depends on the
    // platform's style.
    seen.sort();
    QStringList expected = c.texts;
    expected.sort();
    EXPECT_EQ(seen, expected) << c.title.toStdString();
    EXPECT_EQ(icon, c.icon) << c.title.toStdString();
    EXPECT_EQ(title, c.title);
    EXPECT_EQ(answer, c.result) << c.title.toStdString();
  }
}

TEST_F(RendererTest, ThePickListFiltersAsTheUserTypesAndEnterPicks) {
  // A fourth record with an accented name, which the unaccented capitals typed below have to find.
  data.Append();
  data.FieldByName("CODIGO").SetAsString("004");
  data.FieldByName("NOME").SetAsString("Mão de Obra");
  data.Post();
  QStringList headers;
  int visible_rows = -1;
  OnNextModal([&](QWidget& dialog) {
    // The test relies on the object names "filter" and "rows" that the dialog gives its widgets.
    auto* filter = dialog.findChild<QLineEdit*>("filter");
    auto* rows = dialog.findChild<QTableView*>("rows");
    ASSERT_NE(filter, nullptr);
    ASSERT_NE(rows, nullptr);
    for (int c = 0; c < rows->model()->columnCount(); ++c) headers << rows->model()->headerData(c, Qt::Horizontal).toString();
    QTest::keyClicks(filter, "MAO");  // case and accents do not matter
    // Counted before Return, which accepts the choice and closes the dialog.
    visible_rows = rows->model()->rowCount();
    QTest::keyClick(filter, Qt::Key_Return);
  });
  TPickListRequest request;
  request.Title = "Itens";
  request.DataSet = &data;
  request.FieldNames = {"CODIGO", "NOME"};
  const auto picked = backend.PickList(request);
  EXPECT_EQ(headers, QStringList({"CODIGO", "NOME"}));
  EXPECT_EQ(visible_rows, 1);
  ASSERT_TRUE(picked.has_value());
  // The answer is the place in the data set, counted from 0, not in the filtered list: the fourth
  // record is 3, although it was row 0 of what was shown.
  EXPECT_EQ(*picked, std::vector<int>{3});

  OnNextModal([](QWidget& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); });
  EXPECT_FALSE(backend.PickList(request).has_value()) << "Escape cancels";
}

TEST_F(RendererTest, TheFindDialogAnswersTheFieldAndTheText) {
  OnNextModal([](QWidget& dialog) {
    auto* field = dialog.findChild<QComboBox*>("field");
    auto* text = dialog.findChild<QLineEdit*>("text");
    ASSERT_NE(field, nullptr);
    ASSERT_NE(text, nullptr);
    // The choice is made by position in the list of captions, and the answer has to name the field
    // at that same position: entry 1 is shown as "Nome" and comes back as NOME.
    field->setCurrentIndex(1);
    QTest::keyClicks(text, "Frete");
    QTest::keyClick(text, Qt::Key_Return);
  });
  const auto answer = backend.Find({"Procurar", {"CODIGO", "NOME"}, {"Código", "Nome"}});
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->FieldName, "NOME");
  EXPECT_EQ(answer->Text, "Frete");
}

TEST_F(RendererTest, TheBusyOverlayIsUpOnlyBetweenShowAndHide) {
  EXPECT_FALSE(backend.BusyShowing());
  // The state is read straight after each call, so showing and hiding have to take effect without
  // waiting for events.
  backend.ShowBusy(1);
  EXPECT_TRUE(backend.BusyShowing());
  backend.HideBusy();
  EXPECT_FALSE(backend.BusyShowing());
}

TEST_F(RendererTest, DestroyingAFormWhileItsWidgetsLiveIsSafe) {
  // A QPointer turns null when its widget is deleted, which lets the test see the deletion without
  // touching freed memory.
  QPointer<QWidget> view = backend.WidgetOf(*grid);
  form.reset();
  EXPECT_EQ(backend.WidgetOf(*label), nullptr);
  // The widgets may go later than the form that owned their controls, but they have to be gone
  // once this returns.
  Settle();
  EXPECT_TRUE(view.isNull());
}

// A layout problem and its answer. The rectangle at a given index in expected belongs to the item
// at the same index, whatever order the bands were placed in. An item gives its alignment, its
// designed rectangle and its rank in the order aligned.
struct AlignCase {
  const char* name;
  std::vector<qt::AlignItem> items;
  std::vector<QRect> expected;
};

TEST(AlignLayout, BandsStackFromTheirEdgesAndTheClientTakesTheRest) {
  const QRect client(0, 0, 400, 300);
  // Of a band's designed size only the thickness counts: a top band 10 wide and 30 high becomes
  // 400 wide. In the first case rank 1 takes rows 0 to 39 although listed second, rank 2 takes the
  // next 30, and the client gets 300 - 70 = 230. In the third, the bottom band leaves 280 for the
  // sides, and the client's width is 400 - 50 - 60 = 290. In the last, 250 are used, so the bottom
  // band of 100 is cut to 50 and the client's height is 0.
  const AlignCase cases[] = {
      {"top bands in the order aligned",
       {{TAlign::alTop, QRect(0, 0, 10, 30), 2}, {TAlign::alTop, QRect(0, 0, 10, 40), 1},
        {TAlign::alClient, QRect(), 3}},
       {QRect(0, 40, 400, 30), QRect(0, 0, 400, 40), QRect(0, 70, 400, 230)}},
      {"an explicit top wins over the order",
       {{TAlign::alTop, QRect(0, 50, 10, 30), 1}, {TAlign::alTop, QRect(0, 0, 10, 40), 2}},
       {QRect(0, 40, 400, 30), QRect(0, 0, 400, 40)}},
      {"bottom, left and right around the client",
       {{TAlign::alBottom, QRect(0, 0, 10, 20), 1}, {TAlign::alLeft, QRect(0, 0, 50, 10), 2},
        {TAlign::alRight, QRect(0, 0, 60, 10), 3}, {TAlign::alClient, QRect(), 4},
        {TAlign::alNone, QRect(5, 6, 7, 8), 0}},
       {QRect(0, 280, 400, 20), QRect(0, 0, 50, 280), QRect(340, 0, 60, 280), QRect(50, 0, 290, 280),
        QRect(5, 6, 7, 8)}},
      {"bands never exceed the room left",
       {{TAlign::alTop, QRect(0, 0, 10, 250), 1}, {TAlign::alBottom, QRect(0, 0, 10, 100), 2},
        {TAlign::alClient, QRect(), 3}},
       {QRect(0, 0, 400, 250), QRect(0, 250, 400, 50), QRect(0, 250, 400, 0)}},
  };
  for (const AlignCase& c : cases) {
    EXPECT_EQ(qt::ResolveAlign(client, c.items), c.expected) << c.name;
  }
}

}  // namespace
