/*
 * Forwards the side screens' reads, write-backs and reloads to the registered access object; with
 * none, a read gives a default state and the rest changes nothing.
 */
#include "composition/shared/CompositionState.h"

namespace Cli_ped05906 {

namespace {

// Created on first use, so a unit can register during its own initialisation.
CompositionAccess*& registered() {
  static CompositionAccess* access = nullptr;
  return access;
}

}  // namespace

void RegisterCompositionAccess(CompositionAccess* access) { registered() = access; }

CompositionState ReadComposition() {
  const CompositionAccess* access = registered();
  return access != nullptr ? access->Read() : CompositionState{};
}

vcl::Variant CallWithComposition(const std::function<vcl::Variant(CompositionState&)>& call) {
  CompositionState state = ReadComposition();
  vcl::Variant result = call(state);
  if (CompositionAccess* access = registered()) access->WriteBack(state);
  return result;
}

void ReloadComposition() {
  if (CompositionAccess* access = registered()) access->Reload();
}

}  // namespace Cli_ped05906
