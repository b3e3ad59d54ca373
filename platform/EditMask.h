#pragma once
// Edit masks of masked edits and masked fields: parsing, stored/shown forms and typing rules.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vcl {

// A mask is `body[;save[;blank]]`. In the body: `0` required digit, `9` optional digit, `#`
// optional digit or sign, `L`/`l` required/optional letter, `A`/`a` required/optional letter or
// digit, `C`/`c` required/optional character, `>` upper case and `<` lower case for what follows,
// `<>` neither, `\` makes the next character a literal, anything else is a literal. `save` is `0`
// when the stored text leaves the literals out (any other value, or none, keeps them); `blank` is
// the character shown in empty slots (`_` when absent).
//
// The stored text fills the slots left to right with the literals put in between. A stored
// character that equals the literal at its position is taken as that literal, so a text that
// already carries its literals is shown as it is. A stored text shorter than the mask is shown
// up to its last character with no trailing literal or blank: with "99.99.999;0; " the stored
// "1020" (a code of an upper level of the product tree) shows as "10.20", and "1020304" as
// "10.20.304". Only when every slot is filled do the mask's trailing literals show.
//
// Texts are handled as code points; an invalid UTF-8 byte counts as one character.
class TEditMask {
 public:
  explicit TEditMask(std::string_view mask);  // "" = no mask

  bool IsEmpty() const { return tokens_.empty(); }
  bool SaveLiterals() const { return save_literals_; }
  char32_t Blank() const { return blank_; }
  // Characters of the shown text: slots and literals.
  std::size_t Positions() const { return tokens_.size(); }

  // Stored -> shown, cut after the last stored character (FormatMaskText).
  std::string Format(std::string_view stored) const;
  // Stored (or shown) -> the full text of the edit box, blanks in the empty slots.
  std::string EditText(std::string_view value) const;
  // Shown -> stored: literals dropped unless kept, empty slots removed, trailing blanks trimmed.
  // When literals are kept, an empty slot inside the text is stored as a space so that the
  // characters after it keep their positions.
  std::string Unformat(std::string_view shown) const;
  // Every required slot holds a character.
  bool IsComplete(std::string_view shown) const;
  // Literals with blanks in the slots.
  std::string EmptyText() const;

  struct EditResult {
    std::string text;
    std::size_t caret;  // in code points
  };
  // A character typed at the caret of the shown text overwrites the slot there, literals being
  // skipped (typing the literal itself just moves past it); the case follows the mask. Refused
  // (nullopt) when the slot does not take the character or the caret is past the last slot.
  std::optional<EditResult> TypeChar(std::string_view shown, std::size_t caret, char32_t ch) const;
  // Empties the slot before the caret (literals skipped); nullopt when there is none.
  std::optional<EditResult> Backspace(std::string_view shown, std::size_t caret) const;

  // Groups of slots between literals: "99.99.999;0; " has 3; a mask without literals 1; none 0.
  int CodeLevels() const;

 private:
  enum class CharCase { None, Upper, Lower };
  struct Token {
    bool literal = false;
    char32_t ch = 0;  // the literal, or the slot's mask character
    CharCase char_case = CharCase::None;
  };

  bool is_required(const Token& t) const;
  bool accepts(const Token& t, char32_t c) const;
  char32_t apply_case(const Token& t, char32_t c) const;
  bool is_unfilled(char32_t c) const;
  // Lays the value over the slots; `filled` tells how many leading positions came from it.
  std::u32string lay(std::string_view value, std::size_t& filled, bool& all_filled) const;

  std::vector<Token> tokens_;
  bool save_literals_ = true;
  char32_t blank_ = U'_';
};

std::string FormatMaskText(const std::string& EditMask, const std::string& Value);

}  // namespace vcl
