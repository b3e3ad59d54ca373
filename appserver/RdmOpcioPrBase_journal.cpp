// The journal methods of "PED05906.rdmOpcioPrBase": the last runs, a run's prices, a product's
// price history and undoing a run (appserver/PriceJournal.h, appserver/PriceUndo.h). Additions
// beside the screens' calls: a client that never calls them is served as before.

#include <spdlog/spdlog.h>

#include <string>

#include "appserver/PriceJournal.h"
#include "appserver/PriceUndo.h"
#include "appserver/RdmOpcioPrBase.h"
#include "appserver/RdmOpcioPrBase_sql.h"

namespace appserver {

using vcl::Variant;

namespace {

// Inclusive at both ends: GetCalculos accepts 1 and 10000 and refuses 0 and 10001. The refusal
// text is built from this constant, so the two stay in step.
constexpr int kMostEntries = 10000;

}  // namespace

Variant RdmOpcioPrBase::GetCalculos(int limit) {
  if (limit < 1 || limit > kMostEntries) {
    return Failure("O número de cálculos deve estar entre 1 e " + std::to_string(kMostEntries) + ".");
  }
  return Success(JournalEntriesPacket(*sql_, limit));
}

// Reads the entry before any prices, so that an unknown number and an entry of another kind each
// get their own refusal: the journal numbers more than price runs.
Variant RdmOpcioPrBase::GetPrecosCalculo(int run) {
  const std::optional<JournalRecord> record = ReadJournalEntry(*sql_, run);
  if (!record) return Failure("Cálculo " + std::to_string(run) + " não encontrado.");
  if (record->kind != JournalKind::Run) {
    return Failure("O lançamento " + std::to_string(run) + " do diário não é um cálculo de preços.");
  }
  return Success(*RunReviewPacket(*sql_, run));
}

// The branch is checked first, so when both codes are unknown the reply names only the branch.
Variant RdmOpcioPrBase::GetHistoricoPreco(const std::string& branch, const std::string& product) {
  if (!IsRegistered(*sql_, Registered::Branch, branch)) {
    return Failure("Filial " + branch + " não cadastrada.");
  }
  if (!IsRegistered(*sql_, Registered::Product, product)) {
    return Failure("Produto " + product + " não cadastrado.");
  }
  const PriceHistory history = ProductPriceHistory(*sql_, branch, product);
  // Clients tell the three packets apart by position alone: prices, costs, then cost history.
  return Success(vcl::VarArrayOf({vcl::PacketToVariant(history.prices),
                                  vcl::PacketToVariant(history.costs),
                                  vcl::PacketToVariant(history.cost_history)}));
}

// A refusal returns before the log line, which therefore records only undos that UndoRun reported
// as done. The reply holds the undo's number, then the count of prices put back.
Variant RdmOpcioPrBase::EstornaCalculo(int run) {
  const UndoOutcome outcome = UndoRun(*sql_, run, operator_);
  if (outcome.refusal) return Failure(*outcome.refusal);
  spdlog::info("EstornaCalculo by '{}': run {} undone as {}, {} price(s) put back", operator_, run,
               outcome.undo, outcome.prices);
  return Success(vcl::VarArrayOf({Variant(outcome.undo), Variant(outcome.prices)}));
}

}  // namespace appserver
