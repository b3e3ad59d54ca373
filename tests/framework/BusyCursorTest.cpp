// The busy cursor of a creation function: over creating and showing a dialog, not over its use,
// and what was there before afterwards.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FrameworkFixture.h"
#include "framework/BusyCursor.h"
#include "platform/Exceptions.h"

namespace {

using vcl::TCursor;

class BusyCursorTest : public framework_test::HeadlessTest {
 protected:
  // The cursor belongs to the process-wide Screen, so it is put back here; otherwise the crSQLWait
  // a test sets would still be there in the next one.
  void TearDown() override {
    vcl::Screen().SetCursor(TCursor::crDefault);
    framework_test::HeadlessTest::TearDown();
  }
  static TCursor Now() { return vcl::Screen().Cursor(); }
};

TEST_F(BusyCursorTest, BusyWhileTheDialogIsMadeAndShownNotWhileItIsUsed) {
  // Starting from crDefault alone could not tell restoring from resetting to the default;
  // crSQLWait can.
  for (const TCursor before : {TCursor::crDefault, TCursor::crSQLWait}) {
    SCOPED_TRACE(static_cast<int>(before));
    vcl::Screen().SetCursor(before);
    std::vector<std::string> seen;
    const auto note = [&](const char* when) {
      seen.push_back(std::string(when) + (Now() == TCursor::crHourGlass ? " busy" : " normal"));
    };
    // Stands in for the user once the dialog runs modally. It has to close the dialog, or
    // ShowModal would have no end.
    backend.OnModal("", [&](vcl::TCustomForm& dialog) {
      note("used");
      dialog.Close();
    });
    {
      // The inner block ends the guard's life before the last check, so that check also covers its
      // destructor.
      const frm::BusyCursor cursor;
      vcl::TForm dialog{nullptr};
      note("created");
      dialog.OnShow = [&](vcl::TObject&) { note("shown"); };
      dialog.OnActivate = [&](vcl::TObject&) { note("activated"); };
      cursor.ShowModal(dialog);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"created busy", "shown busy", "activated busy", "used normal"}));
    EXPECT_EQ(Now(), before) << "what was there before, once the dialog has closed";
  }
}

TEST_F(BusyCursorTest, AFailedCreationPutsBackWhatWasThere) {
  vcl::Screen().SetCursor(TCursor::crSQLWait);
  // The throw leaves the block while the guard is alive, so only unwinding can restore the cursor.
  EXPECT_THROW(
      {
        const frm::BusyCursor cursor;
        throw vcl::ESocketError("Servidor indisponível");
      },
      vcl::ESocketError);
  EXPECT_EQ(Now(), TCursor::crSQLWait);
}

}  // namespace
