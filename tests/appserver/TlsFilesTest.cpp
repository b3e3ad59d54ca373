// The demo certificate --init-demo creates: the names it is valid for, its files and their modes.

#include "appserver/TlsFiles.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "net/Tls.h"
#include "platform/Exceptions.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

TEST(TlsFiles, TheDemoCertificateNamesLoopbackTheMachineAndTheAddressListenedOn) {
  const struct {
    const char* host;
    const char* machine;
    Names names;
  } cases[] = {
      {"127.0.0.1", "caixa", {"localhost", "127.0.0.1", "::1", "caixa"}},
      {"192.168.0.5", "caixa", {"localhost", "127.0.0.1", "::1", "caixa", "192.168.0.5"}},
      {"caixa", "caixa", {"localhost", "127.0.0.1", "::1", "caixa"}},
      // Every address: no name of its own.
      {"0.0.0.0", "caixa", {"localhost", "127.0.0.1", "::1", "caixa"}},
      {"::", "", {"localhost", "127.0.0.1", "::1"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(appserver::DemoCertificateNames(c.host, c.machine), c.names) << c.host;
}

TEST(TlsFiles, TheDemoPairIsNewTheKeyTheOwnersOnlyAndNothingIsOverwritten) {
  const fs::path dir = test_support::FreshTestDir("tls-files");
  const appserver::TlsFiles tls{(dir / "server.crt").string(), (dir / "server.key").string()};
  // Under a mask of 022 a file created with the usual 0666 would end up as 0644, so finding 0600
  // below shows that the mode is set on purpose. The mask belongs to the whole process and is put
  // back right after the call.
  const ::mode_t saved = ::umask(022);
  const std::string fingerprint = appserver::CreateDemoCertificate(tls, "127.0.0.1");
  ::umask(saved);
  EXPECT_EQ(fingerprint, net::CertificateFileFingerprint(tls.certificate));
  struct stat st {};
  ASSERT_EQ(::stat(tls.key.c_str(), &st), 0);
  // st_mode also holds the file type; the mask 0777 leaves the permission bits.
  EXPECT_EQ(st.st_mode & 0777, 0600);

  // Either file there already: both are left as they are.
  for (const std::string& existing : {tls.certificate, tls.key}) {
    SCOPED_TRACE(existing);
    // Pairs the existing file with a new name for the other: first server.crt with b.key, then
    // b.crt with server.key.
    const appserver::TlsFiles other{existing == tls.certificate ? tls.certificate : (dir / "b.crt").string(),
                                    existing == tls.key ? tls.key : (dir / "b.key").string()};
    try {
      appserver::CreateDemoCertificate(other, "127.0.0.1");
      ADD_FAILURE() << "created";
    } catch (const vcl::EInvalidOperation& e) {
      EXPECT_EQ(e.Message(), "O arquivo " + existing +
                                 " já existe; informe em --tls-cert e --tls-key arquivos novos.");
    }
    // The file that was still free must not appear either, so a refusal leaves no half of a pair
    // behind.
    EXPECT_FALSE(fs::exists(dir / "b.crt"));
    EXPECT_FALSE(fs::exists(dir / "b.key"));
  }
  EXPECT_EQ(net::CertificateFileFingerprint(tls.certificate), fingerprint);
  fs::remove_all(dir);
}

}  // namespace
