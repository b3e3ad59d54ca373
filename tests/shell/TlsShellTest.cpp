// The shell against a server under TLS, verified by the fingerprint its session file holds.

#include "session/SessionFile.h"
#include "tests/shell/ShellSteps.h"

namespace {

using namespace shell_test;

class TlsShellTest : public ShellTest {
 protected:
  // Replaces the suite's set-up so that these tests get a server of their own. The process id in
  // the folder name keeps parallel runs apart.
  static void SetUpTestSuite() {
    qt_testing::App();
    shell::ApplyLook();
    server = new ServerProcess;
    server->Start(fs::temp_directory_path() / ("ped-shell-tls-test-" + std::to_string(getpid())),
                  true);
  }
};

TEST_F(TlsShellTest, TheCompositionScreenReachesTheServerTheSessionVerifies) {
  // Without a fingerprint in the session the test could pass without checking any certificate.
  ASSERT_FALSE(session::ReadSessionFile(server->Session()).tls_fingerprint.empty());
  shell::Shell app(Options());
  vcl::TCustomForm* form = ShellSteps::OpenComposition(app);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(Control<vcl::TComboBox>(*form, "cbbTipoCust").Items(), server->CostTypes());
  app.Shutdown();
}

TEST_F(TlsShellTest, AServerThatDoesNotMatchTheSessionIsNamedAndNeverLoggedInto) {
  session::SessionFile other = session::ReadSessionFile(server->Session());
  other.tls_fingerprint = std::string(64, '0');
  // The changed session goes to its own file, so the server's session stays good for other tests.
  const std::string path = server->Session() + ".outro";
  session::WriteSessionFile(path, other);
  shell::ShellOptions o = Options();
  o.session_path = path;
  const auto logins = [] {
    const std::string log = server->Log();
    std::size_t n = 0;
    // Counts the logins in the server's log; each search resumes one character after the last
    // match.
    for (auto at = log.find("logged in"); at != std::string::npos; at = log.find("logged in", at + 1)) ++n;
    return n;
  };
  // The server is shared by the suite, so its log may already hold logins of other tests. Only the
  // difference counts.
  const std::size_t before = logins();

  shell::Shell app(o);
  ASSERT_TRUE(app.Start()) << app.Error();
  EXPECT_FALSE(app.LaunchDefault());
  EXPECT_EQ(app.Error(), "Não foi possível abrir a Composição de Preço Opcional: O certificado do "
                         "servidor de aplicação 127.0.0.1:" +
                             std::to_string(server->Port()) +
                             " não confere com a impressão digital da sessão.");
  qt_testing::Settle();
  EXPECT_EQ(Composition(), nullptr);
  app.Shutdown();
  EXPECT_EQ(logins(), before);
}

}  // namespace
