// Logins: hellos queued by peer address, password checks on a few threads of their own, and
// what each check's result does to its connection.

#include <algorithm>

#include <spdlog/spdlog.h>

#include "net/ServerTransportImpl.h"

namespace net {

void ServerTransport::Impl::StartLogins() {
  for (unsigned k = 0; k < std::max(settings.login_threads, 1u); ++k)
    login_threads.emplace_back([this] { LoginLoop(); });
}

void ServerTransport::Impl::QueueLogin(LoginJob job) {
  std::lock_guard lock(login_mutex);
  Turns& turns = login_queue[job.conn->address];
  if (turns.arrived == 0) turns.arrived = ++login_clock;
  turns.jobs.push_back(std::move(job));
  ++queued_logins;
  login_wake.notify_one();
}

std::optional<ServerTransport::Impl::LoginJob> ServerTransport::Impl::NextJob() {
  Turns* next = nullptr;
  for (auto& [address, turns] : login_queue) {
    if (turns.jobs.empty()) continue;
    if (!next || std::pair(turns.last_turn, turns.arrived) < std::pair(next->last_turn, next->arrived))
      next = &turns;
  }
  if (!next) return std::nullopt;
  LoginJob job = std::move(next->jobs.front());
  next->jobs.pop_front();
  --queued_logins;
  next->last_turn = ++login_clock;
  ++next->running;
  return job;
}

void ServerTransport::Impl::LoginLoop() {
  std::unique_lock lock(login_mutex);
  for (;;) {
    login_wake.wait(lock, [this] { return login_stopping || queued_logins > 0; });
    if (login_stopping) return;
    std::optional<LoginJob> job = NextJob();
    lock.unlock();
    const std::string address = job->conn->address;
    LoginResult result = RunLogin(*job);
    std::fill(job->password.begin(), job->password.end(), '\0');
    asio::post(io, [this, j = std::move(*job), r = std::move(result)]() mutable {
      FinishLogin(std::move(j), std::move(r));
    });
    lock.lock();
    // An address is remembered while it has a check queued or running.
    const auto found = login_queue.find(address);
    if (found != login_queue.end() && --found->second.running == 0 && found->second.jobs.empty())
      login_queue.erase(found);
  }
}

ServerTransport::Impl::LoginResult ServerTransport::Impl::RunLogin(const LoginJob& job) {
  LoginResult result;
  using Kind = LoginResult::Kind;
  // A login that would find no place is not worth a password check.
  if (!ReserveSlot()) {
    result.kind = Kind::Busy;
    result.message = kBusy;
    return result;
  }
  try {
    Admission admission = factory.Admit({job.server, job.op, job.password, job.by_ticket, job.wants_ticket});
    result.session = std::move(admission.session);
    result.ticket = std::move(admission.ticket);
    result.kind = result.session ? Kind::Accepted : Kind::Refused;
    result.message = kLoginRefused;
  } catch (const CallError& e) {
    result.kind = Kind::Refused;
    result.message = e.what();
  } catch (const std::exception& e) {
    result.kind = Kind::Failed;
    result.message = kInternal;
    result.detail = e.what();
  } catch (...) {
    result.kind = Kind::Failed;
    result.message = kInternal;
    result.detail = "unknown exception";
  }
  if (result.kind != Kind::Accepted) ReleaseSlot();
  return result;
}

void ServerTransport::Impl::FinishLogin(LoginJob job, LoginResult result) {
  using Kind = LoginResult::Kind;
  Waiting& w = *job.conn;
  if (closing || w.stage != Waiting::Stage::Login) {
    if (result.kind == Kind::Accepted) ReleaseSlot();
    w.Drop();
    return;
  }
  const std::string who = "connection " + std::to_string(w.id) + " from " + w.peer;
  switch (result.kind) {
    case Kind::Accepted:
      spdlog::info("{}: operator '{}' logged in to {}", who, ForLog(job.op), ForLog(job.server));
      HandOver(w, std::move(result.session), std::move(result.ticket));
      return;
    case Kind::Busy:
      limiter.Log(spdlog::level::warn, "connections refused as busy",
                  who + " refused at its hello: every place is taken");
      w.Answer(HelloError("busy", result.message), "busy");
      return;
    case Kind::Failed:
      limiter.Log(spdlog::level::err, "failed logins", who + ": login failed: " + result.detail);
      w.Answer(HelloError("internal", result.message), "login failed");
      return;
    case Kind::Refused: {
      // Neither the operator nor the module is logged: either may be a mistyped password.
      const Clock::duration delay = failures.Failed(w.address, job.op);
      limiter.Log(spdlog::level::warn, "refused logins", who + ": login refused");
      if (delay > Clock::duration::zero()) {
        w.AnswerLater(HelloError("login", result.message), "login refused", delay);
      } else {
        w.Answer(HelloError("login", result.message), "login refused");
      }
      return;
    }
  }
}

void ServerTransport::Impl::StopLogins() {
  std::vector<LoginJob> unserved;
  {
    std::lock_guard lock(login_mutex);
    login_stopping = true;
    for (auto& [address, turns] : login_queue)
      for (auto& job : turns.jobs) unserved.push_back(std::move(job));
    login_queue.clear();
    queued_logins = 0;
    login_wake.notify_all();
  }
  // Their sockets belong to the listener's thread: they are closed there.
  asio::post(io, [u = std::move(unserved)]() mutable {
    for (auto& job : u) job.conn->Drop();
  });
  for (std::thread& t : login_threads) t.join();
  login_threads.clear();
}

}  // namespace net
