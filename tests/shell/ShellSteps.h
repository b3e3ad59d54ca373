#pragma once
// Steps the shell tests take again and again: the shell started with its composition screen
// open, and texts read back from the served database.

#include <string>
#include <vector>

#include "tests/shell/ShellFixture.h"

namespace shell_test {

// Beside the fixture, for the tests of ShellTest and of the suites derived from it.
struct ShellSteps : ShellTest {
  // Starts `app` and opens its default screen: the composition screen, or null (the failure
  // recorded) when the shell did not start or the screen did not open.
  static vcl::TCustomForm* OpenComposition(shell::Shell& app) {
    if (!app.Start() || !app.LaunchDefault()) {
      ADD_FAILURE() << app.Error();
      return nullptr;
    }
    qt_testing::Settle();
    return Composition();
  }

  // The composition screen (as OpenComposition) with `factor` typed into the factor box, which
  // is clicked first as a user does; the focus stays in the box. Throws when the screen did not
  // open.
  static vcl::TCustomForm& OpenCompositionTypingFactor(shell::Shell& app, const QString& factor) {
    vcl::TCustomForm* form = OpenComposition(app);
    if (form == nullptr) throw std::runtime_error("no composition screen");
    QWidget* box = app.Backend().WidgetOf(Control<vcl::TMaskEdit>(*form, "medCdFatAjuste"));
    QTest::mouseClick(box, Qt::LeftButton);
    qt_testing::Settle();
    QTest::keyClicks(box, factor);
    return *form;
  }
};

// The first column of the rows `sql` selects from the served database, a null as "";
// `parameters` are bound to ?1, ?2, ...
inline std::vector<std::string> ServedTexts(const std::string& sql,
                                            const std::vector<std::string>& parameters = {}) {
  std::vector<std::string> texts;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(server->Db().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return texts;
  }
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
  for (std::size_t i = 0; st != nullptr && i < parameters.size(); ++i) {
    sqlite3_bind_text(st, static_cast<int>(i) + 1, parameters[i].c_str(), -1, SQLITE_TRANSIENT);
  }
  while (st != nullptr && sqlite3_step(st) == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(st, 0);
    texts.emplace_back(text != nullptr ? reinterpret_cast<const char*>(text) : "");
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return texts;
}

}  // namespace shell_test
