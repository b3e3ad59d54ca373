/*
 * Writes session files into a fresh directory, reads them back through the session functions, and
 * checks values, error texts and exception types. The fixture sets up and removes that directory
 * around each test, so tests share no files and can run in any order. Some inputs come from
 * WriteSessionFile, others are raw text, which lets the reader meet files the writer would not
 * produce. The last test reads the session file in the source tree instead.
 */
#include "session/SessionFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/Exceptions.h"
#include "tests/session/SessionSample.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

class SessionFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test_support::FreshTestDir("session");
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const char* name) const { return (dir_ / name).string(); }
  // Binary mode keeps the bytes as given, so line endings reach the reader unchanged. The
  // temporary stream closes at the end of the statement, so the text is on disk before the next
  // read.
  void Write(const char* name, const std::string& text) const {
    std::ofstream(Path(name), std::ios::binary) << text;
  }
  fs::path dir_;
};

TEST_F(SessionFileTest, RoundTripKeepsBlanksAndIsPrivate) {
  const session::SessionFile s = session_testing::SampleSession();
  const auto path = Path("session.ini");
  session::WriteSessionFile(path, s);
  session::WriteSessionFile(path, s);  // replacing an existing file works too

  struct stat st{};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file type bits: a regular file's 0100600 becomes 0600, read and write for
  // the owner alone. The check follows the second write, so replacing a file must not widen its
  // permissions.
  EXPECT_EQ(st.st_mode & 0777, 0600);

  const auto r = session::ReadSessionFile(path);
  EXPECT_EQ(r.host, s.host);
  EXPECT_EQ(r.port, s.port);
  EXPECT_EQ(r.max_frame_mib, 300u);
  EXPECT_EQ(r.operator_code, s.operator_code);
  EXPECT_EQ(r.password, s.password);
  EXPECT_EQ(r.branch, s.branch);
  EXPECT_EQ(r.branch_name, s.branch_name);
  EXPECT_TRUE(r.fixed_branch);
  // The blank after the last semicolon belongs to the mask; trimming it on either side would fail
  // here.
  EXPECT_EQ(r.mask, "99.99.999;0; ");
  EXPECT_EQ(r.db_url, s.db_url);
}

TEST_F(SessionFileTest, ReadsHandWrittenFileWithCommentsAndCrLf) {
  // Starts with a UTF-8 byte order mark and mixes blanks around the equals sign, a quoted value
  // and an unknown section, all of which the reader must accept.
  Write("s.ini",
        "\xEF\xBB\xBF; comentário\r\n[server]\r\nhost = 10.0.0.5\r\nport=21190\r\n[login]\r\n"
        "operator=op\r\npassword=p=w\r\nbranch=0002\r\nbranch_name=Filial Centro\r\n"
        "fixed_branch=false\r\n[products]\r\nmask=\"99.99.999;0; \"\r\n[database]\r\n"
        "url=sqlite:/d.db\r\n[extra]\r\nx=1\r\n");
  const auto r = session::ReadSessionFile(Path("s.ini"));
  EXPECT_EQ(r.host, "10.0.0.5");
  // Only the first equals sign separates key from value, so password=p=w gives p=w.
  EXPECT_EQ(r.password, "p=w");
  EXPECT_EQ(r.branch_name, "Filial Centro");
  EXPECT_EQ(r.mask, "99.99.999;0; ");
  EXPECT_FALSE(r.fixed_branch);
  EXPECT_EQ(r.max_frame_mib, session::kDefaultMaxFrameMib) << "absent: the default";
}

TEST_F(SessionFileTest, TlsSettingsAreOptionalAndARelativeCaFileLiesBesideTheSession) {
  session::SessionFile s;
  s.operator_code = "admin";
  s.password = "x";
  s.branch = "0001";
  s.mask = "99";
  s.db_url = "sqlite:/d.db";
  session::WriteSessionFile(Path("plain.ini"), s);
  const auto plain = session::ReadSessionFile(Path("plain.ini"));
  EXPECT_EQ(plain.tls_ca_file, "");
  EXPECT_EQ(plain.tls_fingerprint, "");

  s.tls_fingerprint = "AB:CD";  // checked when connecting, kept as written
  s.tls_ca_file = "/etc/ped/ca.pem";
  session::WriteSessionFile(Path("tls.ini"), s);
  const auto tls = session::ReadSessionFile(Path("tls.ini"));
  EXPECT_EQ(tls.tls_fingerprint, "AB:CD");
  EXPECT_EQ(tls.tls_ca_file, "/etc/ped/ca.pem");

  // The relative path is joined to the session file's directory and reduced: certs/.. cancels out,
  // leaving servidor.pem beside relative.ini. No certs directory is created, so it need not exist.
  s.tls_ca_file = "certs/../servidor.pem";
  session::WriteSessionFile(Path("relative.ini"), s);
  EXPECT_EQ(session::ReadSessionFile(Path("relative.ini")).tls_ca_file, Path("servidor.pem"));
}

TEST_F(SessionFileTest, ErrorsNameTheFileOrKey) {
  try {
    session::ReadSessionFile(Path("absent.ini"));
    ADD_FAILURE() << "read a missing file";
  } catch (const vcl::Exception& e) {
    EXPECT_EQ(e.Message(), "Não foi possível abrir o arquivo de sessão " + Path("absent.ini") + ".");
  }

  const std::string bad = Path("bad.ini");
  // Each text has a single defect, so the expected message can name only that key. The frame sizes
  // 0 and 4096 lie just outside the accepted 1 to 4095.
  const struct {
    const char* text;
    std::string message;
    bool conversion;  // a malformed value rather than a missing key
  } cases[] = {
      {"[server]\nhost=h\n[login]\noperator=o\npassword=p\nbranch=1\n[products]\nmask=9\n"
       "[database]\nurl=u\n",
       "Arquivo de sessão " + bad + ": falta a chave server.port.", false},
      {"[server]\nhost=h\nport=70000\n[login]\noperator=o\npassword=p\nbranch=1\n[products]\n"
       "mask=9\n[database]\nurl=u\n",
       "Arquivo de sessão " + bad + ": porta inválida em server.port: 70000.", true},
      {"[server]\nhost=h\nport=1\n[login]\noperator=o\npassword=p\n[products]\nmask=9\n"
       "[database]\nurl=u\n",
       "Arquivo de sessão " + bad + ": falta a chave login.branch.", false},
      {"[server]\nhost=h\nport=1\n[login]\noperator=o\npassword=p\nbranch=1\nfixed_branch=talvez\n"
       "[products]\nmask=9\n[database]\nurl=u\n",
       "Arquivo de sessão " + bad + ": valor inválido em login.fixed_branch: talvez.", true},
      {"[server]\nhost=h\nport=1\nmax_frame_mib=4096\n[login]\noperator=o\npassword=p\nbranch=1\n"
       "[products]\nmask=9\n[database]\nurl=u\n",
       "Arquivo de sessão " + bad + ": valor inválido em server.max_frame_mib: 4096 (de 1 a 4095 MiB).",
       true},
      {"[server]\nhost=h\nport=1\nmax_frame_mib=0\n[login]\noperator=o\npassword=p\nbranch=1\n"
       "[products]\nmask=9\n[database]\nurl=u\n",
       "Arquivo de sessão " + bad + ": valor inválido em server.max_frame_mib: 0 (de 1 a 4095 MiB).",
       true},
  };
  for (const auto& c : cases) {
    Write("bad.ini", c.text);
    try {
      session::ReadSessionFile(bad);
      ADD_FAILURE() << "accepted: " << c.message;
    } catch (const vcl::EConvertError& e) {
      // The more specific handler comes first, since the general one would also take conversion
      // errors. Port 70000 must arrive here, a missing server.port in the handler below; the flag
      // fails the test if the type is wrong.
      EXPECT_TRUE(c.conversion) << e.what();
      EXPECT_EQ(e.Message(), c.message);
    } catch (const vcl::Exception& e) {
      EXPECT_FALSE(c.conversion) << e.what();
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

TEST_F(SessionFileTest, RefusesLineBreakInValue) {
  session::SessionFile s;
  // Written unchecked, this value would add a separate port=1 line to the file.
  s.password = "a\nport=1";
  try {
    session::WriteSessionFile(Path("s.ini"), s);
    ADD_FAILURE() << "wrote a line break";
  } catch (const vcl::Exception& e) {
    EXPECT_EQ(e.Message(), "Valor com quebra de linha na chave login.password do arquivo de sessão.");
  }
  // The refusal must leave nothing behind, not even a partial file.
  EXPECT_FALSE(fs::exists(Path("s.ini")));
}

}  // namespace

// The office's session the shell package installs names the server and leaves operator and
// password to the login window.
TEST_F(SessionFileTest, TheInstalledSystemSessionHoldsNoPassword) {
  const auto s = session::ReadSessionFile(PED_SOURCE_DIR "/packaging/shell/session.ini");
  EXPECT_EQ(s.password, "");
  EXPECT_EQ(s.operator_code, "");
  // The reader rejects a file without server.port, so the installed file has to state the port
  // even though it equals the default.
  EXPECT_EQ(s.port, session::kDefaultPort);
  EXPECT_EQ(s.mask, "99.99.999;0; ");
  EXPECT_EQ(s.tls_ca_file, "/etc/ped05906/tls/ca.pem");
  EXPECT_NE(s.db_url.find("postgresql:"), std::string::npos);
}
