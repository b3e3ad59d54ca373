#pragma once
// The journal of price runs, registrations and undos (tables CALCPRECO, CALCPRECOBLOCO,
// CALCPRECOFALHA): entries opened and closed inside the write transaction of what they record,
// a run's prices read back, and what the journal's methods return. The price table writes a
// run's prices into it (appserver/PriceRun.h); undoing a run is appserver/PriceUndo.h.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "appserver/JournalBlock.h"
#include "platform/DataPacket.h"

namespace soci {
class session;
}

namespace appserver {

// CALCPRECO.IDCALCPRECO.
enum class JournalKind : char { Run = 'C', Registration = 'A', Undo = 'E' };

// An entry as it is opened.
struct JournalEntry {
  JournalKind kind = JournalKind::Run;
  std::optional<std::string> branch;  // none for a run over several branches
  std::string factor;
  std::string cost_type;                 // "01", "02", "03"; empty where none applies
  std::vector<std::string> price_bases;  // in the order the run's blocks pack them
  std::string valid_from;                // YYYY-MM-DD; empty where none applies
  std::string operator_code;
  std::optional<long long> undoes;  // the run an undo takes back
  std::string description;          // what a registration wrote
  std::optional<vcl::TDateTime> started;  // when it began; now when not given
};

// What an entry holds once closed.
struct JournalRecord {
  long long number = 0;
  JournalKind kind = JournalKind::Run;
  std::optional<std::string> branch;
  std::string factor, cost_type;
  std::vector<std::string> price_bases;
  std::string valid_from, operator_code, started;
  long long marked = 0, stored = 0, failed = 0;
  std::optional<long long> undone_by;  // the undo that took a run back
};

// The time as the journal keeps it: local, "YYYY-MM-DD HH:MM:SS".
std::string JournalTime(vcl::TDateTime when);
vcl::TDateTime JournalTimeValue(std::string_view text);

// Opens an entry in the caller's write transaction, started now: its number, above every number
// handed out or stored.
long long OpenJournalEntry(soci::session& sql, const JournalEntry& entry);
// Ends it now, with its counts: products marked (or changed, for a registration), prices
// stored (or put back, for an undo), products that failed.
void CloseJournalEntry(soci::session& sql, long long number, long long marked, long long stored,
                       long long failed);

// The entry, nullopt when there is none of that number.
std::optional<JournalRecord> ReadJournalEntry(soci::session& sql, long long number);

// Every price of run `number`, by branch and product, with the run's price bases in the order
// of JournalPrice::old.
void ForEachJournalPrice(soci::session& sql, long long number,
                         const std::function<void(std::string_view branch, const JournalPrice&)>& each);

// The newest `limit` entries, newest first (GetCalculos).
vcl::TDataPacket JournalEntriesPacket(soci::session& sql, int limit);

// A run's prices as review rows: one per product and price base, the price replaced (Null where
// there was none) and the price stored; then the products the run could not price, once per
// price base with the reason (GetPrecosCalculo). nullopt when no run has that number.
std::optional<vcl::TDataPacket> RunReviewPacket(soci::session& sql, long long number);

// A product's prices per price base by validity date, each with the run that stored it (none
// when another program wrote it since), its operator and the price it replaced; its costs of each
// cost type now; and the cost each run priced it from (GetHistoricoPreco).
struct PriceHistory {
  vcl::TDataPacket prices, costs, cost_history;
};
PriceHistory ProductPriceHistory(soci::session& sql, const std::string& branch,
                                 const std::string& product);

}  // namespace appserver
