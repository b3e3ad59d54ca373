#pragma once
// Price formulas: numbers with a decimal comma, "PC", item abbreviations, + - * / ( ). A text is
// compiled once into a small program, then evaluated for each product with that product's cost
// and item values, without allocating.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pricing {

struct FormulaResult {
  enum class Kind { Ok, DivisionByZero, Invalid };
  Kind kind = Kind::Invalid;
  double value = 0;
  std::string error;  // what made the formula invalid
};

// Where the values of the item abbreviations stand at evaluation: one slot for each abbreviation
// the caller knows (the item catalogue, or a product's items).
class ItemSlots {
 public:
  // The slot of a two-character abbreviation (UTF-8, characters counted as code points), added
  // at the end when new. Anything but two characters gets no slot (-1): the grammar reads an
  // item as exactly two characters.
  int Add(std::string_view abbreviation);
  int SlotOf(std::string_view abbreviation) const;  // -1 when unknown
  int Count() const { return count_; }

 private:
  // An abbreviation's place: in the table when both characters are ASCII, else in others_.
  struct Key {
    char32_t first = 0, second = 0;
    bool valid = false;
  };
  static Key key_of(std::string_view abbreviation);
  // The slot entry of a key, nullptr when there is none yet.
  template <class Slots>
  static auto entry(Slots& slots, const Key& key) -> decltype(slots.table_.data());
  // Slot by two ASCII characters, -1 for none; allocated at the first Add.
  std::vector<std::int32_t> table_;
  std::vector<std::pair<std::uint64_t, std::int32_t>> others_;  // the rest (few), by both characters
  int count_ = 0;
};

// A formula compiled against item slots. The grammar is the editor's: "*" and "/" before "+" and
// "-", parentheses, no sign before an operand, no implicit multiplication; blanks are skipped; an
// item is two characters (code points of UTF-8) of which the first is a letter ("PC" is the cost).
class CompiledFormula {
 public:
  // Compiles the text, reusing this object's storage. False, with Error(), when the text does
  // not parse or names an abbreviation without a slot. Without slots every abbreviation is
  // accepted (slot 0): the text is checked for its structure alone.
  bool Compile(std::string_view text, const ItemSlots* slots);
  bool Valid() const { return valid_; }
  const std::string& Error() const { return error_; }
  // The slots the formula reads, each once, in order of first use.
  std::span<const int> UsedSlots() const { return used_; }

  // The value with this cost and these item values by slot. A NaN value stands for an item the
  // product does not have: the formula is then Invalid for it. A division by zero, or a result
  // that is no finite number, is DivisionByZero.
  FormulaResult Evaluate(double cost, std::span<const double> values) const;

 private:
  class Compiler;
  enum class Op : std::uint8_t { Number, Cost, Item, Add, Sub, Mul, Div };
  struct Instruction {
    Op op;
    int slot;
    double number;
  };
  FormulaResult evaluate_on(double* stack, double cost, std::span<const double> values) const;

  std::vector<Instruction> code_;  // postfix
  std::vector<int> used_;
  int depth_ = 0;  // stack the program needs
  bool valid_ = false;
  std::string error_;
};

// items maps an abbreviation (SGITFORPRECO) to its value.
FormulaResult EvaluateFormula(std::string_view formula, double cost,
                              const std::map<std::string, double>& items);

// True when the formula parses and names only "PC" and the given abbreviations.
bool FormulaIsValid(std::string_view formula, const std::map<std::string, double>& items,
                    std::string* error = nullptr);

// True when the text parses, whatever abbreviations it names.
bool FormulaParses(std::string_view formula, std::string* error = nullptr);

}  // namespace pricing
