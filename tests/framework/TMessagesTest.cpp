/*
 * Checks a message table filled from lines of the form key|text, looked up by key and used to show
 * dialogs. The fixture's `backend` answers the dialogs: a test tells it which message to expect or
 * which button to return, then compares that with the result of ShowMsg.
 */
#include "framework/TMessages.h"

#include <gtest/gtest.h>

#include "FrameworkFixture.h"
#include "platform/Exceptions.h"

namespace {

class TMessagesTest : public framework_test::HeadlessTest {
 protected:
  frm::TMessages msg{nullptr};
};

TEST_F(TMessagesTest, TextsByExactKey) {
  // Only the first bar ends the key, so "Barra|a|b" gives "a|b", and the blanks around " PERCENT "
  // are not part of its key.
  msg.SetLines({"Filial_Ni|Filial deve ser informada.", " PERCENT |Percentual deve estar entre 1% e 100%.",
                "ProdIni>ProdFin|Produto inicial deve ser menor ao igual ao produto final.",
                "Barra|a|b", "Vazio|", "Filial_Ni|segunda"});
  EXPECT_EQ(msg.Msg("Filial_Ni"), "Filial deve ser informada.");  // the first line of a key wins
  EXPECT_EQ(msg.Msg("PERCENT"), "Percentual deve estar entre 1% e 100%.");
  EXPECT_EQ(msg.Msg("ProdIni>ProdFin"), "Produto inicial deve ser menor ao igual ao produto final.");
  EXPECT_EQ(msg.Msg("Barra"), "a|b");
  EXPECT_EQ(msg.Msg("Vazio"), "");
  EXPECT_EQ(msg.Lines().size(), 6u);
  try {
    msg.Msg("filial_ni");
    FAIL() << "a key differing in case was accepted";
  } catch (const vcl::EInvalidOperation& e) {
    EXPECT_STREQ(e.what(), "Mensagem 'filial_ni' não cadastrada.");
  }
}

TEST_F(TMessagesTest, MalformedLinesAreRefusedAndLeaveTheTableAsItWas) {
  msg.SetLines({"A|um"});
  // The good line comes before the bad one, so the missing "B" below proves that a failed SetLines
  // applies none of its lines.
  EXPECT_THROW(msg.SetLines({"B|dois", "sem barra"}), vcl::EInvalidOperation);
  EXPECT_THROW(msg.AddLine("|sem chave"), vcl::EInvalidOperation);
  EXPECT_EQ(msg.Msg("A"), "um");
  EXPECT_FALSE(msg.HasKey("B"));
}

TEST_F(TMessagesTest, ShowMsgReturnsTheButtonPressed) {
  msg.AddLine("Confirm|Ao deletar o item a fórmula será apagada. Deseja prosseguir?");
  backend.ExpectMessage(vcl::TMsgDlgType::mtConfirmation,
                        "Ao deletar o item a fórmula será apagada. Deseja prosseguir?", 6);
  EXPECT_EQ(msg.ShowMsg("Confirm", vcl::TMsgDlgType::mtConfirmation, vcl::mbYesNo, 0), 6);
  // A second, different answer shows that the result follows the button and is not fixed.
  backend.AnswerNextMessage(7);
  EXPECT_EQ(msg.ShowMsg("Confirm", vcl::TMsgDlgType::mtConfirmation, vcl::mbYesNo, 0), 7);
  EXPECT_EQ(backend.Messages().back().Buttons, vcl::mbYesNo);
  EXPECT_THROW(msg.ShowMsg("Outra", vcl::TMsgDlgType::mtError, vcl::mbOK, 0), vcl::EInvalidOperation);
}

}  // namespace
