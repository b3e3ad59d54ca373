// What the machine's limits allow a server, and the connection limit chosen from them.

#include "appserver/MachineCapacity.h"

#include <sys/resource.h>

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "platform/Exceptions.h"

namespace {

using appserver::Capacity;
using appserver::MachineLimits;

// Checks the arithmetic that turns machine limits into a number of connections, then the rules for
// choosing a limit within that number, and last the real process limit on open files. The first
// two tests pass in made-up limits, so they give the same result on any machine. The third changes
// the limit of the running process and puts it back at the end.
constexpr std::uint64_t kGiB = 1ull << 30;

TEST(MachineCapacity, TheTightestLimitBoundsTheConnections) {
  const struct {
    const char* what;
    // Filled in the order open files, processes, threads, memory; an empty entry means that limit
    // is unknown and does not bound anything.
    MachineLimits limits;
    std::size_t waiting;
    std::size_t connections;
    std::string bound;
  } cases[] = {
      {"no limit known", {}, 256, std::numeric_limits<std::size_t>::max(), ""},
      // 320 descriptors kept for the server and its graceful closes, one per waiting connection,
      // four per logged-in one.
      {"open files", {1024, {}, {}, {}}, 256, 112, "limite de arquivos abertos"},
      {"open files, fewer waiting", {1024, {}, {}, {}}, 4, 175, "limite de arquivos abertos"},
      {"open files all kept", {500, {}, {}, {}}, 256, 0, "limite de arquivos abertos"},
      {"processes", {1u << 20, 1000, {}, {}}, 256, 500, "limite de processos do usuário"},
      {"threads", {1u << 20, 100000, 3000, 64 * kGiB}, 256, 1500, "limite de threads do sistema"},
      {"memory", {1u << 20, 100000, 100000, 2 * kGiB}, 256, 512, "memória da máquina"},
  };
  // Open files: (1024 - 320 - 256) / 4 = 112, and with 4 waiting (1024 - 320 - 4) / 4 = 175. With
  // 500 the kept ones already exceed the total, so the result is 0 and must not wrap around.
  // Processes and threads are halved, and 2 GiB over 512 connections is 4 MiB each.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Capacity capacity = appserver::CapacityOf(c.limits, c.waiting);
    EXPECT_EQ(capacity.connections, c.connections);
    EXPECT_EQ(capacity.bound, c.bound);
  }
}

TEST(MachineCapacity, TheLimitAskedForMustFitAndTheDefaultIsLoweredToFit) {
  const Capacity roomy{1000, "memória da máquina"};
  EXPECT_EQ(appserver::MaxConnections(roomy, std::nullopt), 256u);
  // The capacity itself is still allowed; 1001 below is the first value refused.
  EXPECT_EQ(appserver::MaxConnections(roomy, 1000), 1000u);
  EXPECT_EQ(appserver::MaxConnections({100, "limite de arquivos abertos"}, std::nullopt), 100u);

  const struct {
    const char* what;
    Capacity capacity;
    std::optional<std::size_t> requested;
    std::string message;
  } refused[] = {
      {"beyond the machine", roomy, 1001,
       "--max-connections 1001 excede o que esta máquina comporta: no máximo 1000 conexões "
       "(memória da máquina)."},
      {"no room at all", {0, "limite de arquivos abertos"}, std::nullopt,
       "Esta máquina não comporta nenhuma conexão (limite de arquivos abertos)."},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    try {
      appserver::MaxConnections(c.capacity, c.requested);
      ADD_FAILURE() << "accepted";
    } catch (const vcl::EInvalidOperation& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

TEST(MachineCapacity, TheOpenFilesLimitIsRaisedToTheHardOne) {
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  // Half of an infinite limit means nothing, and half of a very small one could leave too few
  // descriptors to go on.
  if (saved.rlim_max == RLIM_INFINITY || saved.rlim_max < 64) GTEST_SKIP() << "no finite hard limit";
  rlimit lowered = saved;
  // Only the soft limit drops. The hard one stays, so the process may raise the soft one again
  // without privileges.
  lowered.rlim_cur = saved.rlim_max / 2;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  appserver::RaiseOpenFilesLimit();
  rlimit now{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &now), 0);
  EXPECT_EQ(now.rlim_cur, saved.rlim_max);
  EXPECT_EQ(appserver::ReadMachineLimits().open_files, saved.rlim_max);
  ::setrlimit(RLIMIT_NOFILE, &saved);
}

}  // namespace
