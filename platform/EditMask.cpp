/*
 * Compiles a mask once into a flat list of literals and slots, then handles texts by walking that
 * list. In a shown text, position k belongs to entry k of the list, so typing, erasing and the
 * completeness check first run their input through EditText to give it full length. The private
 * lay step does that work for stored text too, where literals may be absent; Format cuts its
 * result and EditText returns it whole. Methods are const and hand back new texts, so the caller
 * keeps the current text and caret.
 */
#include "platform/EditMask.h"

#include <algorithm>

#include "platform/TextFold.h"

namespace vcl {

TEditMask::TEditMask(std::string_view mask) {
  const std::u32string m = Utf8ToUtf32(mask);
  CharCase char_case = CharCase::None;
  std::size_t i = 0;
  for (; i < m.size(); ++i) {
    const char32_t c = m[i];
    // Only an unescaped semicolon gets here; one after a backslash is consumed by the escape case
    // and becomes a literal.
    if (c == U';') break;
    switch (c) {
      case U'\\':
        if (i + 1 < m.size()) tokens_.push_back({true, m[++i], char_case});
        break;
      case U'>':
        char_case = CharCase::Upper;
        break;
      case U'<':
        if (i + 1 < m.size() && m[i + 1] == U'>') {
          char_case = CharCase::None;
          ++i;
        } else {
          char_case = CharCase::Lower;
        }
        break;
      case U'0': case U'9': case U'#': case U'L': case U'l':
      case U'A': case U'a': case U'C': case U'c':
        tokens_.push_back({false, c, char_case});
        break;
      default:
        tokens_.push_back({true, c, char_case});
        break;
    }
  }
  // Sections after the body: ";save" then ";blank".
  if (i < m.size() && ++i < m.size()) {
    // Now i is just past the first semicolon. In "99;0; " that character is '0', so literals are
    // left out, and the blank is read two places further on.
    save_literals_ = m[i] != U'0';
    if (i + 2 < m.size() && m[i + 1] == U';') blank_ = m[i + 2];
  }
}

bool TEditMask::is_required(const Token& t) const {
  return !t.literal && (t.ch == U'0' || t.ch == U'L' || t.ch == U'A' || t.ch == U'C');
}

// Looks at the mask character alone, so callers must rule out literals first: an escaped '0' would
// otherwise pass for a digit slot.
bool TEditMask::accepts(const Token& t, char32_t c) const {
  switch (t.ch) {
    case U'0': case U'9': return IsDigitChar(c);
    case U'#': return IsDigitChar(c) || c == U'+' || c == U'-';
    case U'L': case U'l': return IsLetterChar(c);
    case U'A': case U'a': return IsLetterChar(c) || IsDigitChar(c);
    case U'C': case U'c': return c >= 0x20 && c != 0x7F;
    default: return false;
  }
}

char32_t TEditMask::apply_case(const Token& t, char32_t c) const {
  switch (t.char_case) {
    case CharCase::Upper: return UpperChar(c);
    case CharCase::Lower: return LowerChar(c);
    case CharCase::None: break;
  }
  return c;
}

// A space counts as empty whatever the blank is, because stored text marks its gaps with spaces.
bool TEditMask::is_unfilled(char32_t c) const { return c == blank_ || c == U' '; }

// Mask and value advance separately: a slot consumes one character, a literal only if the value
// holds it there. With "99.99.999;0; " the value "123" gives "12.3" followed by blanks and the
// last point, with filled at 4. Characters left over after the last slot are ignored.
std::u32string TEditMask::lay(std::string_view value, std::size_t& filled, bool& all_filled) const {
  const std::u32string v = Utf8ToUtf32(value);
  std::u32string out;
  out.reserve(tokens_.size());
  std::size_t i = 0;
  filled = 0;
  all_filled = true;
  for (const Token& t : tokens_) {
    if (t.literal) {
      out.push_back(t.ch);
      if (i < v.size() && v[i] == t.ch) {
        ++i;
        filled = out.size();  // a stored literal shows as stored
      }
    } else if (i < v.size()) {
      // A blank read from the value still fills its slot here; only running out of value clears
      // all_filled. The character is not checked against the slot's kind.
      const char32_t c = v[i++];
      out.push_back(is_unfilled(c) ? blank_ : apply_case(t, c));
      filled = out.size();
    } else {
      out.push_back(blank_);
      all_filled = false;
    }
  }
  return out;
}

std::string TEditMask::Format(std::string_view stored) const {
  if (IsEmpty()) return std::string(stored);
  std::size_t filled = 0;
  bool all_filled = true;
  std::u32string out = lay(stored, filled, all_filled);
  if (!all_filled) out.resize(filled);
  // A stored blank inside the text shows as a space, as the stored form has it.
  for (char32_t& c : out)
    if (c == blank_) c = U' ';
  return Utf32ToUtf8(out);
}

std::string TEditMask::EditText(std::string_view value) const {
  if (IsEmpty()) return std::string(value);
  std::size_t filled = 0;
  bool all_filled = true;
  return Utf32ToUtf8(lay(value, filled, all_filled));
}

// Reads strictly by position, so the text must be laid out like the mask. With "99.99", which
// keeps literals, "1_.2_" is stored as "1 .2"; with "99.99;0" it is "12".
std::string TEditMask::Unformat(std::string_view shown) const {
  if (IsEmpty()) return std::string(shown);
  const std::u32string s = Utf8ToUtf32(shown);
  std::u32string out;
  std::size_t last_filled = 0;
  bool all_filled = true;
  for (std::size_t k = 0; k < tokens_.size(); ++k) {
    const Token& t = tokens_[k];
    if (t.literal) {
      if (save_literals_) out.push_back(t.ch);
      continue;
    }
    if (k >= s.size() || is_unfilled(s[k])) {
      all_filled = false;
      if (save_literals_) out.push_back(U' ');
      continue;
    }
    out.push_back(apply_case(t, s[k]));
    last_filled = out.size();
  }
  // In an unfinished text this also drops kept literals after the last typed character, so an
  // untouched box is stored as an empty string.
  if (!all_filled) out.resize(last_filled);
  while (!out.empty() && is_unfilled(out.back())) out.pop_back();
  return Utf32ToUtf8(out);
}

bool TEditMask::IsComplete(std::string_view shown) const {
  const std::u32string s = Utf8ToUtf32(EditText(shown));
  for (std::size_t k = 0; k < tokens_.size(); ++k)
    if (is_required(tokens_[k]) && (k >= s.size() || is_unfilled(s[k]))) return false;
  return true;
}

std::string TEditMask::EmptyText() const {
  std::u32string out;
  for (const Token& t : tokens_) out.push_back(t.literal ? t.ch : blank_);
  return Utf32ToUtf8(out);
}

std::optional<TEditMask::EditResult> TEditMask::TypeChar(std::string_view shown, std::size_t caret,
                                                          char32_t ch) const {
  if (IsEmpty()) {
    // No mask: plain insertion.
    std::u32string s = Utf8ToUtf32(shown);
    if (ch < 0x20 || ch == 0x7F) return std::nullopt;
    caret = std::min(caret, s.size());
    s.insert(s.begin() + static_cast<std::ptrdiff_t>(caret), ch);
    return EditResult{Utf32ToUtf8(s), caret + 1};
  }
  std::u32string s = Utf8ToUtf32(EditText(shown));
  const std::size_t n = tokens_.size();
  // Typing '/' at caret 2 of "99/99" changes no text and moves to 3. This test must precede the
  // skipping of literals, which would offer the '/' to the next slot.
  if (caret < n && tokens_[caret].literal && tokens_[caret].ch == ch) {
    ++caret;
  } else {
    while (caret < n && tokens_[caret].literal) ++caret;
    if (caret >= n) return std::nullopt;
    const Token& t = tokens_[caret];
    if (!accepts(t, ch)) return std::nullopt;
    // An accepted space clears the slot, since it is written as the blank.
    s[caret] = ch == U' ' ? blank_ : apply_case(t, ch);
    ++caret;
  }
  // The next character goes to the next slot.
  while (caret < n && tokens_[caret].literal) ++caret;
  return EditResult{Utf32ToUtf8(s), caret};
}

// Later characters are not pulled left, as each belongs to its slot. In "99/99" with the caret at
// 3, the '/' is stepped over, slot 1 is emptied and the caret becomes 1.
std::optional<TEditMask::EditResult> TEditMask::Backspace(std::string_view shown,
                                                           std::size_t caret) const {
  if (IsEmpty()) {
    std::u32string s = Utf8ToUtf32(shown);
    caret = std::min(caret, s.size());
    if (caret == 0) return std::nullopt;
    s.erase(caret - 1, 1);
    return EditResult{Utf32ToUtf8(s), caret - 1};
  }
  std::u32string s = Utf8ToUtf32(EditText(shown));
  std::size_t p = std::min(caret, tokens_.size());
  while (p > 0 && tokens_[p - 1].literal) --p;
  if (p == 0) return std::nullopt;
  --p;
  s[p] = blank_;
  return EditResult{Utf32ToUtf8(s), p};
}

// Counts each entry into a run of slots, so adjacent literals add nothing: "(99) 99" has 2 groups.
int TEditMask::CodeLevels() const {
  int levels = 0;
  bool in_group = false;
  for (const Token& t : tokens_) {
    if (!t.literal && !in_group) ++levels;
    in_group = !t.literal;
  }
  return levels;
}

std::string FormatMaskText(const std::string& EditMask, const std::string& Value) {
  return TEditMask(EditMask).Format(Value);
}

}  // namespace vcl
