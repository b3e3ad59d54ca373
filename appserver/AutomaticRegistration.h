#pragma once
// The automatic registration: one composition item with its percentage, or one product's formula,
// written for every product of a range of tree codes, all of it or nothing.

#include <optional>
#include <string>

namespace soci {
class session;
}

namespace appserver {

// What CadastroAutomatico is asked: its nine arguments, by name.
struct RegistrationRequest {
  std::string branch;
  std::string levels;  // the level of the range's products, as a number in text
  std::string first;   // the range's bounds as typed: tree codes, the mask's separators allowed
  std::string last;
  std::string item;  // item mode: the item and its percentage
  double percent = 0;
  std::string formula_product;  // formula mode when not empty: the product whose formula is copied
  std::string factor;           // the factor the range is written under
  std::string formula_factor;   // the factor of the copied formula; empty: `factor`
  std::string operator_code;    // the logged-in operator, recorded in the journal
};

// What a registration did: the number of products changed, or why it wrote nothing.
struct RegistrationOutcome {
  std::optional<std::string> refusal;
  long long changed = 0;
};

// Checks the request and writes it over its range in one write transaction of its own, with its
// entry in the journal of runs (appserver/PriceJournal.h).
RegistrationOutcome RegisterRange(soci::session& sql, const RegistrationRequest& request);

}  // namespace appserver
