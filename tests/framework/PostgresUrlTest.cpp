// Both PostgreSQL forms of a database address (the libpq URI and the key=value text), as the
// server's --db and the shell's session take them and as docs/server.md shows them.

#include <gtest/gtest.h>
#include <soci/soci.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "appserver/Database.h"
#include "framework/dtmDBGeral.h"
#include "tests/support/TestDatabase.h"

namespace {

// Skips everything up to the first colon, then splits at whitespace and at the first "=" of a
// word. Without a colon, find gives npos, and npos + 1 wraps to 0, so the whole text is read.
// Values must hold no blanks; a value may contain "=".
std::map<std::string, std::string> KeyValues(std::string text) {
  std::map<std::string, std::string> out;
  std::istringstream words(text.substr(text.find(':') + 1));
  for (std::string word; words >> word;) {
    const auto eq = word.find('=');
    if (eq != std::string::npos) out[word.substr(0, eq)] = word.substr(eq + 1);
  }
  return out;
}

std::string PercentEncoded(const std::string& text) {
  std::string out;
  // The unsigned type matters: a negative char would be undefined for isalnum and would give a
  // wrong index below. A slash, 0x2F, becomes "%2F" from its high half 2 and low half 15.
  for (const unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_') {
      out += static_cast<char>(c);
    } else {
      static const char* digits = "0123456789ABCDEF";
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out;
}

// The PostgreSQL addresses docs/server.md gives, in the order they stand there.
std::vector<std::string> DocumentedAddresses() {
  // A file that cannot be opened leaves the text empty and so the list too; the caller's minimum
  // count catches that.
  std::ifstream file(std::string(PED_SOURCE_DIR) + "/docs/server.md");
  std::stringstream text;
  text << file.rdbuf();
  const std::string doc = text.str();
  std::vector<std::string> out;
  // A URI ends at a blank or a backtick. The key=value form contains blanks, so it runs on to the
  // closing backtick.
  static const std::regex address(R"(postgres(ql)?://[^\s`]+|postgresql:host=[^`]+)");
  for (auto it = std::sregex_iterator(doc.begin(), doc.end(), address); it != std::sregex_iterator(); ++it)
    out.push_back(it->str());
  return out;
}

TEST(PostgresUrlTest, BothFormsNameTheSameDatabaseAndThePasswordStaysOutOfThePublicText) {
  struct Case {
    std::string url;
    std::map<std::string, std::string> expected;
  };
  // The rows cover both URI schemes, a port, an encoded password, the key=value form and a socket
  // directory given as a query parameter with no host in front. The expected maps leave out the
  // password on purpose.
  const std::vector<Case> cases = {
      {"postgresql://ped@db.office/ped", {{"user", "ped"}, {"host", "db.office"}, {"dbname", "ped"}}},
      {"postgres://ped@db.office:5433/precos", {{"user", "ped"}, {"host", "db.office"}, {"port", "5433"}, {"dbname", "precos"}}},
      {"postgresql://ped:s%3Ecreta@h/d", {{"user", "ped"}, {"host", "h"}, {"dbname", "d"}}},
      {"postgresql:host=db.office port=5433 user=ped dbname=ped", {{"host", "db.office"}, {"port", "5433"}, {"user", "ped"}, {"dbname", "ped"}}},
      {"postgresql:///ped?host=/run/postgresql", {{"host", "/run/postgresql"}, {"dbname", "ped"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const appserver::DbUrl url = appserver::ParseDbUrl(c.url);
    EXPECT_EQ(url.engine, appserver::Engine::Postgresql);
    const auto public_keys = KeyValues(appserver::PublicUrl(url));
    // A key that is missing compares as empty, so the failure names the key instead of throwing
    // from at().
    for (const auto& [key, value] : c.expected) EXPECT_EQ(public_keys.count(key) ? public_keys.at(key) : "", value) << key;
    EXPECT_EQ(public_keys.count("password"), 0u);
  }
  // The text used to connect does keep the password, decoded: %3E has become ">".
  EXPECT_NE(appserver::ParseDbUrl("postgresql://ped:s%3Ecreta@h/d").location.find("password=s>creta"), std::string::npos);
}

// Each documented form, with the throw-away cluster's socket, port, user and a database of the
// test's own in place of the example's, opens on the server's side and on the shell's.
TEST(PostgresUrlTest, EveryDocumentedFormOpensOnTheServerAndInTheShell) {
  if (!test_db::OnPostgresql()) GTEST_SKIP() << "a PostgreSQL server is needed (./test.sh starts one)";
  const test_db::TestDatabase database("unused.db");
  const auto cluster = KeyValues(database.Url());
  const std::vector<std::string> documented = DocumentedAddresses();
  // Guards the loop: with no addresses found it would pass without opening anything.
  ASSERT_GE(documented.size(), 2u);
  for (const auto& example : documented) {
    SCOPED_TRACE(example);
    std::string url;
    // Only the form and the scheme are taken from the example. The host may be a socket directory,
    // whose slashes would end the host part of a URI, so it is encoded here; the key=value form
    // takes it as it is.
    if (example.find("://") != std::string::npos) {
      const std::string scheme = example.substr(0, example.find("://"));
      url = scheme + "://" + cluster.at("user") + "@" + PercentEncoded(cluster.at("host")) + ":" +
            cluster.at("port") + "/" + cluster.at("dbname");
    } else {
      url = "postgresql:host=" + cluster.at("host") + " port=" + cluster.at("port") +
            " user=" + cluster.at("user") + " dbname=" + cluster.at("dbname");
    }
    SCOPED_TRACE(url);
    // Starts at 0, so the 1 must come from the query, which is true only in the test's own
    // database.
    int one = 0;
    *appserver::OpenDatabase(appserver::ParseDbUrl(url)) << "SELECT current_database() = '" + cluster.at("dbname") + "'", soci::into(one);
    EXPECT_EQ(one, 1);
    dtmDBGeral::adcGeral().Open(url, true);
    EXPECT_EQ(dtmDBGeral::adcGeral().Dialect(), dtmDBGeral::TDialect::PostgreSQL);
    // adcGeral is shared, so it is closed before the next form opens it.
    dtmDBGeral::adcGeral().Close();
  }
}

}  // namespace
