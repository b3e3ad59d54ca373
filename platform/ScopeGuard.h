#pragma once
// Scope guards: what a scope puts back however it ends (ScopeExit), only when an exception leaves
// it (ScopeFail, OnFailure), and a data set's controls held back for its time (TControlsDisabled).

#include <exception>
#include <utility>

namespace vcl {

class TDataSet;

// Runs `restore` when the scope ends, normally or by an exception. The restore runs in a
// destructor: it must not raise (one that does ends the program).
template <class Restore>
class ScopeExit {
 public:
  explicit ScopeExit(Restore restore) : restore_(std::move(restore)) {}
  ~ScopeExit() { restore_(); }
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;

 private:
  Restore restore_;
};

// Runs `restore` only when an exception leaves the scope; a scope that ends normally keeps what
// it did. The same rule as ScopeExit: the restore must not raise.
template <class Restore>
class ScopeFail {
 public:
  explicit ScopeFail(Restore restore)
      : restore_(std::move(restore)), exceptions_(std::uncaught_exceptions()) {}
  ~ScopeFail() {
    if (std::uncaught_exceptions() > exceptions_) restore_();
  }
  ScopeFail(const ScopeFail&) = delete;
  ScopeFail& operator=(const ScopeFail&) = delete;

 private:
  Restore restore_;
  int exceptions_;
};

// Runs `body`; when it raises, runs `restore` and lets the error go on. For a restore that may
// raise itself (one that moves the focus runs the controls' handlers): its error then takes the
// place of the body's, which a guard's destructor could not do.
template <class Body, class Restore>
decltype(auto) OnFailure(Body&& body, Restore&& restore) {
  try {
    return std::forward<Body>(body)();
  } catch (...) {
    std::forward<Restore>(restore)();
    throw;
  }
}

// Holds a data set's controls back (DisableControls) until the scope ends, then lets them hear
// it again (EnableControls), on every way out.
class TControlsDisabled {
 public:
  explicit TControlsDisabled(TDataSet& data_set);
  ~TControlsDisabled();
  TControlsDisabled(const TControlsDisabled&) = delete;
  TControlsDisabled& operator=(const TControlsDisabled&) = delete;

 private:
  TDataSet& data_set_;
};

}  // namespace vcl
