#pragma once
// Loads libPkg_ped05906.so at run time through explicit states, each step checked: a failed step
// leaves an error text for the user and the module where it was, never a crash.

#include <string>

#include "platform/Variant.h"

namespace shell {

enum class ModuleState {
  Invalid,      // nothing done yet, or the file could not be read
  Read,         // the file exists and is a readable regular file
  Resolved,     // the dynamic linker opened it with all its dependencies
  Loaded,       // its entry points were found
  Initialized,  // its unit initialisation ran
  Running,      // it has been launched at least once
  Stopped,      // its unit finalisation ran
  Unloaded      // the library was closed
};

const char* ModuleStateName(ModuleState state);

class ModuleLoader {
 public:
  explicit ModuleLoader(std::string path);
  ~ModuleLoader();  // the reverse steps still due: finalisation, then closing the library
  ModuleLoader(const ModuleLoader&) = delete;
  ModuleLoader& operator=(const ModuleLoader&) = delete;

  ModuleState State() const { return state_; }
  const std::string& Path() const { return path_; }
  // The last failure, in Portuguese; empty when every step so far succeeded.
  const std::string& ErrorString() const { return error_; }

  // The steps in order; each needs the state the previous one leaves and returns false (with
  // ErrorString) on failure. Load walks read, resolve, load and initialise.
  bool Read();
  bool Resolve();
  bool LoadSymbols();
  bool Initialize();
  bool Load();
  // IniProc with the launch argument; the module's exceptions reach the caller (the shell shows
  // them). Needs Initialized or Running.
  void Launch(const vcl::Variant& argument);
  // Finalisation (Initialized/Running -> Stopped), then closing (-> Unloaded).
  bool Stop();
  bool Unload();

 private:
  bool fail(std::string text);
  std::string path_;
  ModuleState state_ = ModuleState::Invalid;
  std::string error_;
  void* handle_ = nullptr;
  void (*initialize_)() = nullptr;
  void (*finalize_)() = nullptr;
  void (*ini_proc_)(const vcl::Variant*) = nullptr;
};

}  // namespace shell
