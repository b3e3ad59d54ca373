/*
 * Checks the helpers that pad codes, unpack server replies, report errors and work on controls,
 * grids and canvases. Those that only compute or draw on a recording canvas run without a backend;
 * the others use the fixture, where a test first queues the box it expects and then makes the
 * call. Replies are two-element arrays of a code and a payload, with code 0 for success. Errors
 * end either in an exception that carries the server's text or in a box followed by EAbort, which
 * the dispatcher takes silently.
 */
#include "framework/Consiste.h"

#include <gtest/gtest.h>

#include <cmath>

#include "FrameworkFixture.h"
#include "platform/DBGrids.h"
#include "platform/Exceptions.h"
#include "platform/ExtCtrls.h"
#include "platform/Forms.h"
#include "platform/StdCtrls.h"

namespace {

using vcl::Variant;
using vcl::VarArrayOf;

class ConsisteTest : public framework_test::HeadlessTest {};

// The code is trimmed first, then only digits get zeros on the left: " 7 " at width 3 gives "007",
// while "A1" at 4 gets two blanks on the right. A code already too long is not cut, and a blank
// one stays empty instead of becoming zeros. Width counts characters, not bytes: "é" at 3 gets two
// blanks.
TEST(Consiste, AjustaFillsDigitsWithZerosAndOtherCodesWithBlanks) {
  const struct {
    const char* code;
    int width;
    const char* expected;
  } cases[] = {
      {"1", 4, "0001"},       {"12", 3, "012"},      {" 7 ", 3, "007"},   {"A1", 4, "A1  "},
      {"ab", 3, "ab "},       {"", 4, ""},           {"   ", 4, ""},      {"1234", 4, "1234"},
      {"12345", 4, "12345"},  {"0001", 4, "0001"},   {"1-2", 4, "1-2 "},  {"é", 3, "é  "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Consiste::Ajusta(c.code, c.width), c.expected) << "'" << c.code << "' " << c.width;
  }
}

TEST(Consiste, EmptyStringAndReplicate) {
  EXPECT_TRUE(Consiste::EmptyString(""));
  EXPECT_TRUE(Consiste::EmptyString(" \t "));
  EXPECT_FALSE(Consiste::EmptyString(" a "));
  EXPECT_FALSE(Consiste::EmptyString("0"));
  EXPECT_EQ(Consiste::Replicate("ab", 3), "ababab");
  EXPECT_EQ(Consiste::Replicate("x", 0), "");
  // A negative count is taken as zero, not as an error.
  EXPECT_EQ(Consiste::Replicate("x", -2), "");
}

// A whole number held as a double, 0.0, is as good a code as the integer 0. A Null payload is a
// valid success and comes back as Null.
TEST_F(ConsisteTest, CheckResultServReturnsThePayloadOfASuccess) {
  EXPECT_EQ(Consiste::CheckResultServ(VarArrayOf({0, "dados"}), true, 0), Variant("dados"));
  EXPECT_TRUE(Consiste::CheckResultServ(VarArrayOf({0, vcl::Null}), true, 0).IsNull());
  EXPECT_EQ(Consiste::CheckResultServ(VarArrayOf({0.0, 5}), true, 0), Variant(5));
}

TEST_F(ConsisteTest, CheckResultServRaisesTheServerMessageOrInvalidReply) {
  try {
    Consiste::CheckResultServ(VarArrayOf({3, "Produto bloqueado."}), true, 0);
    FAIL() << "no exception";
  } catch (const vcl::EServerError& e) {
    EXPECT_STREQ(e.what(), "Produto bloqueado.");
    EXPECT_EQ(e.Code(), 3) << "the envelope's code goes with the message";
  }
  // Each entry breaks the envelope in one way. Some carry a success code, such as {0} and {0, 1,
  // 2}, so the shape has to be checked before the code is believed. A failure needs a text to
  // show, so {2, ""} counts as malformed too.
  const Variant malformed[] = {
      Variant(),                          // empty
      Variant(vcl::Null),                 //
      Variant("texto"),                   // not an array
      VarArrayOf({0}),                    // one element
      VarArrayOf({0, 1, 2}),              // three
      VarArrayOf({"0", "x"}),             // code as text
      VarArrayOf({1.5, "x"}),             // fractional code
      VarArrayOf({std::nan(""), "x"}),    // no number at all
      VarArrayOf({2, vcl::Null}),         // failure without a message
      VarArrayOf({2, ""}),                //
  };
  for (const auto& m : malformed) {
    try {
      Consiste::CheckResultServ(m, true, 0);
      ADD_FAILURE() << "accepted " << m.TypeName();
    } catch (const vcl::EServerError& e) {
      EXPECT_STREQ(e.what(), "Resposta inválida do servidor de aplicação.");
      // Code 0 sets a broken reply apart from a failure the server reported with its own code,
      // such as the 3 above.
      EXPECT_EQ(e.Code(), 0);
    }
  }
}

// With raise off the message goes to a box, but the call still does not return: EAbort keeps the
// caller from going on as if it had a payload.
TEST_F(ConsisteTest, CheckResultServWithoutRaiseShowsAndAborts) {
  backend.ExpectMessage(vcl::TMsgDlgType::mtError, "Falhou.", 1);
  EXPECT_THROW(Consiste::CheckResultServ(VarArrayOf({9, "Falhou."}), false, 0), vcl::EAbort);
}

TEST_F(ConsisteTest, MensErroShowsAnErrorThenAbortsAndMostraErroOnlyShows) {
  backend.ExpectMessage(vcl::TMsgDlgType::mtError, "Filial deve ser informada.", 1);
  EXPECT_THROW(Consiste::MensErro("Filial deve ser informada.", true), vcl::EAbort);
  backend.ExpectMessage(vcl::TMsgDlgType::mtError, "Só aviso.", 1);
  EXPECT_NO_THROW(Consiste::MostraErro("Só aviso."));
  // Both calls showed their box; they differ only in whether the caller's code goes on.
  ASSERT_EQ(backend.Messages().size(), 2u);
  // Through the dispatcher the abort is silent: no second box.
  backend.ExpectMessage(vcl::TMsgDlgType::mtError, "Erro.", 1);
  // Dispatch returns false for an action that was cut short. The count below goes from 2 to 3, for
  // the box MensErro itself shows.
  EXPECT_FALSE(vcl::Dispatch([] { Consiste::MensErro("Erro.", true); }));
  EXPECT_EQ(backend.Messages().size(), 3u);
}

// The tree is panel over edit and group, and group over inner and label. Switching off the panel's
// children must go down both levels and reach the label as well, yet leave the panel's own flag
// alone.
TEST_F(ConsisteTest, SetChildEnabledReachesNestedControlsButNotTheContainer) {
  vcl::TForm form(nullptr);
  auto& panel = form.Create<vcl::TPanel>("panFiltro");
  panel.SetParent(&form);
  auto& edit = form.Create<vcl::TEdit>("edt");
  edit.SetParent(&panel);
  auto& group = form.Create<vcl::TGroupBox>("grb");
  group.SetParent(&panel);
  auto& inner = form.Create<vcl::TEdit>("inner");
  inner.SetParent(&group);
  auto& label = form.Create<vcl::TLabel>("lbl");
  label.SetParent(&group);

  Consiste::SetChildEnabled(panel, false);
  EXPECT_TRUE(panel.Enabled());
  EXPECT_FALSE(edit.Enabled());
  EXPECT_FALSE(group.Enabled());
  EXPECT_FALSE(inner.Enabled());
  EXPECT_FALSE(label.Enabled());
  Consiste::SetChildEnabled(panel, true);
  EXPECT_TRUE(inner.Enabled());
  EXPECT_TRUE(inner.EffectiveEnabled());
}

// The result is the zero-based position among the grid's columns, and -1 when no column has that
// field.
TEST_F(ConsisteTest, IndiceColFindsTheColumnIgnoringCase) {
  vcl::TForm form(nullptr);
  auto& grid = form.Create<vcl::TDBGrid>("dbg");
  grid.AddColumn("CDITFORPRECO");
  grid.AddColumn("NMITFORPRECO");
  EXPECT_EQ(Consiste::IndiceCol(grid, "NMITFORPRECO"), 1);
  EXPECT_EQ(Consiste::IndiceCol(grid, "cditforpreco"), 0);
  EXPECT_EQ(Consiste::IndiceCol(grid, "VRPEFORMPREC"), -1);
}

// The rectangle runs from 10 to 30 across and from 20 to 30 down, so it is 20 by 10. Centring the
// 4 by 2 bitmap gives x = 10 + (20 - 4) / 2 = 18 and y = 20 + (10 - 2) / 2 = 24.
TEST(Consiste, InsereImagemDrawsTheBitmapCentredWithItsTransparentColour) {
  vcl::TRecordingCanvas canvas;
  const vcl::TBitmap bitmap{4, 2, std::vector<vcl::TColor>(8, vcl::clOlive)};
  Consiste::InsereImagem(canvas, vcl::TRect{10, 20, 30, 30}, bitmap, vcl::clOlive);
  ASSERT_EQ(canvas.Ops().size(), 1u);
  const auto& op = canvas.Ops().front();
  EXPECT_EQ(op.Op, vcl::TCanvasOp::Kind::Draw);
  EXPECT_EQ(op.X, 18);
  EXPECT_EQ(op.Y, 24);
  EXPECT_EQ(op.Transparent, vcl::clOlive);
}

}  // namespace
