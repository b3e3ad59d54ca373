#pragma once
// Taking a price run back: every price it stored gives way to the price its row held before, a
// row it added goes, all in one transaction, recorded in the journal (appserver/PriceJournal.h).

#include <optional>
#include <string>

namespace soci {
class session;
}

namespace appserver {

struct UndoOutcome {
  std::optional<std::string> refusal;  // nothing was written
  long long undo = 0;                  // the undo's number in the journal
  long long prices = 0;                // prices put back or removed
};

// Undoes run `run` for the logged-in `operator_code`, in a write transaction of its own.
// Refused: no such run, an entry that is no price run, a run already undone, an operator who
// neither made it nor may undo other operators' runs, and a run any of whose prices has changed
// since: a later run that stands stored one of them, or its row no longer holds the price the
// run stored (another program wrote or removed it). The refusal names the products.
UndoOutcome UndoRun(soci::session& sql, long long run, const std::string& operator_code);

}  // namespace appserver
