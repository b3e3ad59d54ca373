/*
 * Exercises WriteSessionFile and ReadSessionFile on real files: a full round trip, a hand-written
 * file, files with a missing or bad key, and a value that may not be written. The tests share a
 * fixture that gives each one a temporary directory of its own, made before the body runs and
 * removed with its contents afterwards. Files come either from the writer or, byte for byte, from
 * the fixture's own helper, and are then read back and compared field by field or by the text of
 * the error.
 */
#include "appserver/SessionFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace {

namespace fs = std::filesystem;

class SessionFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id plus test name keeps tests apart when several run at once in separate processes.
    dir_ = fs::temp_directory_path() /
           ("ped-session-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const char* name) const { return (dir_ / name).string(); }
  // Binary mode keeps CRLF and BOM bytes as given. The temporary stream closes at the end of the
  // statement, so the text is on disk before a test reads it.
  void Write(const char* name, const std::string& text) const {
    std::ofstream(Path(name), std::ios::binary) << text;
  }
  fs::path dir_;
};

TEST_F(SessionFileTest, RoundTripKeepsBlanksAndIsPrivate) {
  appserver::SessionFile s;
  s.host = "127.0.0.1";
  s.port = 4321;
  s.operator_code = "admin";
  s.password = "Ab5cLl1pLl7sCj8d";
  s.branch = "0001";
  s.branch_name = "Matriz";
  s.fixed_branch = true;
  // The mask ends in a blank, which a reader that trims plain values would lose.
  s.mask = "99.99.999;0; ";
  s.db_url = "sqlite:/tmp/x y.db";
  const auto path = Path("session.ini");
  appserver::WriteSessionFile(path, s);
  appserver::WriteSessionFile(path, s);  // replacing an existing file works too

  struct stat st{};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file type bits; what remains must be read and write for the owner alone,
  // since the file holds a password.
  EXPECT_EQ(st.st_mode & 0777, 0600);

  const auto r = appserver::ReadSessionFile(path);
  EXPECT_EQ(r.host, s.host);
  EXPECT_EQ(r.port, s.port);
  EXPECT_EQ(r.operator_code, s.operator_code);
  EXPECT_EQ(r.password, s.password);
  EXPECT_EQ(r.branch, s.branch);
  EXPECT_EQ(r.branch_name, s.branch_name);
  EXPECT_TRUE(r.fixed_branch);
  EXPECT_EQ(r.mask, "99.99.999;0; ");
  EXPECT_EQ(r.db_url, s.db_url);
}

TEST_F(SessionFileTest, ReadsHandWrittenFileWithCommentsAndCrLf) {
  // One file gathers the tolerated variations: a BOM, a comment, CRLF ends, blanks around '=', a
  // quoted value and an unknown section.
  Write("s.ini",
        "\xEF\xBB\xBF; comentário\r\n[server]\r\nhost = 10.0.0.5\r\nport=21190\r\n[login]\r\n"
        "operator=op\r\npassword=p=w\r\nbranch=0002\r\nbranch_name=Filial Centro\r\n"
        "fixed_branch=false\r\n[products]\r\nmask=\"99.99.999;0; \"\r\n[database]\r\n"
        "url=sqlite:/d.db\r\n[extra]\r\nx=1\r\n");
  const auto r = appserver::ReadSessionFile(Path("s.ini"));
  EXPECT_EQ(r.host, "10.0.0.5");
  // The first '=' ends the key; later ones belong to the value.
  EXPECT_EQ(r.password, "p=w");
  EXPECT_EQ(r.branch_name, "Filial Centro");
  EXPECT_EQ(r.mask, "99.99.999;0; ");
  EXPECT_FALSE(r.fixed_branch);
}

TEST_F(SessionFileTest, ErrorsNameTheFileOrKey) {
  // The inner catch checks the message and rethrows, so that EXPECT_THROW can still check the
  // type.
  EXPECT_THROW(
      {
        try {
          appserver::ReadSessionFile(Path("absent.ini"));
        } catch (const std::runtime_error& e) {
          EXPECT_NE(std::string(e.what()).find("absent.ini"), std::string::npos);
          throw;
        }
      },
      std::runtime_error);

  // Each text has one defect, named as section.key: no port, port 70000 (above 65535), no
  // password, and a fixed_branch that is no boolean.
  const struct {
    const char* text;
    const char* named;
  } cases[] = {
      {"[server]\nhost=h\n[login]\noperator=o\npassword=p\nbranch=1\n[products]\nmask=9\n"
       "[database]\nurl=u\n",
       "server.port"},
      {"[server]\nhost=h\nport=70000\n[login]\noperator=o\npassword=p\nbranch=1\n[products]\n"
       "mask=9\n[database]\nurl=u\n",
       "server.port"},
      {"[server]\nhost=h\nport=1\n[login]\noperator=o\nbranch=1\n[products]\nmask=9\n"
       "[database]\nurl=u\n",
       "login.password"},
      {"[server]\nhost=h\nport=1\n[login]\noperator=o\npassword=p\nbranch=1\nfixed_branch=talvez\n"
       "[products]\nmask=9\n[database]\nurl=u\n",
       "login.fixed_branch"},
  };
  for (const auto& c : cases) {
    Write("bad.ini", c.text);
    try {
      appserver::ReadSessionFile(Path("bad.ini"));
      ADD_FAILURE() << "accepted a file lacking " << c.named;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
    }
  }
}

TEST_F(SessionFileTest, RefusesLineBreakInValue) {
  appserver::SessionFile s;
  // Written as it stands, this password would end its line early and add a second one, "port=1",
  // that reads as a key.
  s.password = "a\nport=1";
  EXPECT_THROW(appserver::WriteSessionFile(Path("s.ini"), s), std::runtime_error);
  EXPECT_FALSE(fs::exists(Path("s.ini")));
}

}  // namespace
