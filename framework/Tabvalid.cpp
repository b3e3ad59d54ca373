/*
 * Turns the mask into slots and level ends, then walks the typed text against them. Literals in
 * the text are skipped, so the shown and stored forms take the same path. The caller's string
 * changes only when the code is accepted.
 */
#include "Tabvalid.h"

#include "Consiste.h"
#include "Morvala.h"
#include "platform/TextFold.h"

namespace Tabvalid {

namespace {

struct Slot {
  char32_t kind;
  bool upper;
};

struct Layout {
  std::vector<Slot> slots;
  std::vector<std::size_t> level_ends;  // slot count at the end of each level
  std::u32string literals;
};

bool is_slot(char32_t c) {
  return c == U'0' || c == U'9' || c == U'#' || c == U'L' || c == U'l' || c == U'A' || c == U'a' ||
         c == U'C' || c == U'c';
}

Layout layout_of(const std::string& mask) {
  Layout out;
  bool upper = false;
  bool escaped = false;
  const auto close_level = [&out] {
    // A level closes at a literal or at the mask's end. The test keeps a leading literal or two in
    // a row from adding an empty level: "99.99.999" gives ends 2, 4 and 7.
    if (!out.slots.empty() && (out.level_ends.empty() || out.level_ends.back() != out.slots.size())) {
      out.level_ends.push_back(out.slots.size());
    }
  };
  for (const char32_t c : vcl::Utf8ToUtf32(mask.substr(0, mask.find(';')))) {
    if (escaped) {
      escaped = false;
      out.literals += c;
      close_level();
    } else if (c == U'\\') {
      escaped = true;
    } else if (c == U'>') {
      upper = true;
    } else if (c == U'<') {
      // Only ends the upper-casing; later letters stay as typed.
      upper = false;
    } else if (is_slot(c)) {
      out.slots.push_back({c, upper});
    } else {
      out.literals += c;
      close_level();
    }
  }
  close_level();
  return out;
}

bool accepts(char32_t kind, char32_t c) {
  switch (kind) {
    case U'0': case U'9': return vcl::IsDigitChar(c);
    case U'#': return vcl::IsDigitChar(c) || c == U'+' || c == U'-';
    case U'L': case U'l': return vcl::IsLetterChar(c);
    case U'A': case U'a': return vcl::IsLetterChar(c) || vcl::IsDigitChar(c);
    // Of the slot kinds, only C and c get here, and they take any character.
    default: return true;
  }
}

}  // namespace

void ValidEx(vcl::TDataSource& /*source*/, int picture_kind, std::string& code, int options,
             const std::string& /*extra*/, bool required) {
  const std::string mask = Morvala::DBPict(picture_kind);
  const std::string text = vcl::Trim(code);
  if (text.empty()) {
    if (required) Consiste::MensErro("Código deve ser informado.", true);
    return;
  }
  const Layout layout = layout_of(mask);
  // A mask without slots checks nothing, so the trimmed text passes.
  if (layout.slots.empty()) {
    code = text;
    return;
  }
  std::u32string stored;
  for (const char32_t c : vcl::Utf8ToUtf32(text)) {
    if (layout.literals.find(c) != std::u32string::npos) continue;
    // MensErro raises here, which keeps the slot index below in range.
    if (stored.size() >= layout.slots.size()) Consiste::MensErro("Código inválido.", true);
    const Slot& slot = layout.slots[stored.size()];
    if (!accepts(slot.kind, c)) Consiste::MensErro("Código inválido.", true);
    stored += slot.upper ? vcl::UpperChar(c) : c;
  }
  bool at_level_end = false;
  // With ends 2, 4 and 7, "01.02" stores four characters and passes, while "01.0" stores three and
  // fails. A text of literals alone stores none and fails too.
  for (const std::size_t end : layout.level_ends) at_level_end = at_level_end || end == stored.size();
  if (!at_level_end) Consiste::MensErro("Código incompleto.", true);
  if ((options & kLastLevel) != 0 && stored.size() != layout.slots.size()) {
    Consiste::MensErro("Código deve ser do último nível.", true);
  }
  code = vcl::Utf32ToUtf8(stored);
}

}  // namespace Tabvalid
