/*
 * Takes a shared library through a fixed sequence of states, from reading the file to unloading
 * it, and calls its entry points in between. Each step checks the state left by the one before; a
 * refused step stores its reason in error_ and returns false, while Launch throws instead. The
 * destructor finalizes and closes whatever is still open.
 */
#include "shell/ModuleLoader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "package/Pkg_ped05906.h"
#include "platform/Exceptions.h"

namespace shell {

const char* ModuleStateName(ModuleState state) {
  switch (state) {
    case ModuleState::Invalid: return "invalid";
    case ModuleState::Read: return "read";
    case ModuleState::Resolved: return "resolved";
    case ModuleState::Loaded: return "loaded";
    case ModuleState::Initialized: return "initialized";
    case ModuleState::Running: return "running";
    case ModuleState::Stopped: return "stopped";
    case ModuleState::Unloaded: return "unloaded";
  }
  // Reached only by a value outside the enumeration.
  return "?";
}

ModuleLoader::ModuleLoader(std::string path) : path_(std::move(path)) {}

ModuleLoader::~ModuleLoader() {
  Stop();
  Unload();
}

bool ModuleLoader::fail(std::string text) {
  error_ = std::move(text);
  return false;
}

bool ModuleLoader::Read() {
  // No step leads back to Invalid, so a loader serves one module once, even after Unload.
  if (state_ != ModuleState::Invalid) return fail("Módulo já lido: " + path_);
  std::error_code ec;
  const auto status = std::filesystem::status(path_, ec);
  if (ec || !std::filesystem::exists(status)) return fail("Módulo não encontrado: " + path_);
  if (!std::filesystem::is_regular_file(status)) return fail("O módulo não é um arquivo: " + path_);
  if (::access(path_.c_str(), R_OK) != 0) return fail("Sem permissão de leitura do módulo: " + path_);
  const auto canonical = std::filesystem::canonical(path_, ec);
  // The absolute path also matters to dlopen, which would search the library directories for a
  // bare file name without a slash.
  if (!ec) path_ = canonical.string();
  error_.clear();
  state_ = ModuleState::Read;
  return true;
}

bool ModuleLoader::Resolve() {
  if (state_ != ModuleState::Read) return fail("O módulo precisa ser lido antes de ser aberto.");
  ::dlerror();
  // RTLD_NOW makes unresolved symbols fail here and not at a later call; RTLD_LOCAL keeps the
  // module's symbols out of libraries loaded afterwards.
  handle_ = ::dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* why = ::dlerror();
    return fail("Não foi possível carregar o módulo " + path_ + ": " + (why ? why : "erro desconhecido"));
  }
  state_ = ModuleState::Resolved;
  return true;
}

bool ModuleLoader::LoadSymbols() {
  if (state_ != ModuleState::Resolved) return fail("O módulo precisa ser aberto antes de ser ligado.");
  // dlsym may return null for a symbol that exists, so dlerror is the real test; it is cleared
  // first to drop an older error.
  auto find = [this](const char* name) -> void* {
    ::dlerror();
    void* address = ::dlsym(handle_, name);
    return ::dlerror() ? nullptr : address;
  };
  void* init = find(Pkg_ped05906::kInitializeSymbol);
  void* fini = find(Pkg_ped05906::kFinalizeSymbol);
  void* ini = find(Pkg_ped05906::kIniProcSymbol);
  const char* missing = !init ? Pkg_ped05906::kInitializeSymbol
                        : !fini ? Pkg_ped05906::kFinalizeSymbol
                        : !ini  ? Pkg_ped05906::kIniProcSymbol
                                : nullptr;
  if (missing) {
    ::dlclose(handle_);
    handle_ = nullptr;
    // Back to Read, so Resolve can be tried again on the same path.
    state_ = ModuleState::Read;
    return fail("O módulo " + path_ + " não exporta " + missing + ".");
  }
  initialize_ = reinterpret_cast<Pkg_ped05906::InitializeFn>(init);
  finalize_ = reinterpret_cast<Pkg_ped05906::FinalizeFn>(fini);
  ini_proc_ = reinterpret_cast<Pkg_ped05906::IniProcFn>(ini);
  state_ = ModuleState::Loaded;
  return true;
}

bool ModuleLoader::Initialize() {
  if (state_ != ModuleState::Loaded) return fail("O módulo precisa ser ligado antes de ser iniciado.");
  try {
    initialize_();
  } catch (const std::exception& e) {
    // The state stays Loaded: Initialize may be repeated, and Stop will not finalize a module that
    // never started.
    return fail(std::string("Falha na inicialização do módulo: ") + e.what());
  }
  state_ = ModuleState::Initialized;
  return true;
}

// Stops at the first failing step, whose message remains in error_.
bool ModuleLoader::Load() { return Read() && Resolve() && LoadSymbols() && Initialize(); }

void ModuleLoader::Launch(const vcl::Variant& argument) {
  if (state_ != ModuleState::Initialized && state_ != ModuleState::Running) {
    throw vcl::EInvalidOperation("O módulo não está carregado" +
                                 (error_.empty() ? std::string(".") : ": " + error_));
  }
  ini_proc_(&argument);
  // Set only after the call returns; an exception passes to the caller and leaves the state as it
  // was. Further launches are allowed while running.
  state_ = ModuleState::Running;
}

bool ModuleLoader::Stop() {
  if (state_ != ModuleState::Initialized && state_ != ModuleState::Running) return false;
  // Changed before the call, so a finalizer that throws is not run a second time by Unload or the
  // destructor.
  state_ = ModuleState::Stopped;
  try {
    finalize_();
  } catch (const std::exception& e) {
    return fail(std::string("Falha na finalização do módulo: ") + e.what());
  }
  return true;
}

bool ModuleLoader::Unload() {
  // Makes a second call harmless, such as the destructor's after an explicit Unload.
  if (!handle_) return false;
  // The finalizer's code lives in the library, so it has to run before dlclose.
  if (state_ == ModuleState::Initialized || state_ == ModuleState::Running) Stop();
  ::dlclose(handle_);
  handle_ = nullptr;
  initialize_ = nullptr;
  finalize_ = nullptr;
  ini_proc_ = nullptr;
  state_ = ModuleState::Unloaded;
  return true;
}

}  // namespace shell
