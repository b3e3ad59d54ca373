#pragma once
// Price formulas: numbers with a decimal comma, "PC", item abbreviations, + - * / ( ). A text is
// compiled once into a small program, then evaluated for each product with that product's cost
// and item values, without allocating.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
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

// A result without the text of what made it invalid: what the price run needs of each product.
struct FormulaValue {
  FormulaResult::Kind kind = FormulaResult::Kind::Invalid;
  double value = 0;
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
  FormulaResult Evaluate(double cost, std::span<const double> values) const {
    const FormulaValue out = Value(cost, values);
    if (out.kind != FormulaResult::Kind::Invalid) return {out.kind, out.value, {}};
    return invalid_result();
  }
  // The same, without the text: kind and value come back in registers.
  FormulaValue Value(double cost, std::span<const double> values) const;

 private:
  class Compiler;
  // One step of the program. The value being computed stays in an accumulator; a step reads
  // its operands from there, from the cost, from the values by slot, from its own constant, or
  // from the frame where a value waits while another is computed.
  struct Step {
    double constant = 0;
    std::uint32_t left = 0, right = 0;  // a slot, or a place in the frame
    std::uint8_t form = 0;              // what it does (FormulaEvaluator.cpp)
  };
  // Frames up to this many places live on the evaluator's stack.
  static constexpr std::uint32_t kLocalFrame = 64;
  FormulaValue run(double* frame, double cost, std::span<const double> values) const;
  FormulaValue value_slowly(double cost, std::span<const double> values) const;
  bool lacks_item(std::span<const double> values) const;
  FormulaResult invalid_result() const;

  std::vector<Step> steps_;  // ends with its end
  std::vector<int> used_;
  std::uint32_t frame_ = 0;       // values waiting at once, at most
  std::optional<double> constant_;  // the value of a formula of constants alone
  std::size_t slots_needed_ = 0;  // one past the highest slot read
  // The values the program needs to run in place, on the evaluator's own frame: more than any
  // span holds when it never does (invalid, a division by a constant zero, a constant alone, a
  // frame too large).
  std::size_t runs_in_place_from_ = SIZE_MAX;
  bool valid_ = false;
  bool divides_by_zero_ = false;  // by a constant: known before any product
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
