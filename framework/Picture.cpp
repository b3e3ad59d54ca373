/*
 * Derives the level count and the level widths of a code from its edit mask, once, when the
 * picture is built.
 */
#include "Picture.h"

#include "platform/EditMask.h"
#include "platform/TextFold.h"

namespace Picture {

namespace {

// Slots per level: the mask body split at its literals ('\' escapes the next character).
std::vector<int> level_widths(const std::string& mask) {
  std::vector<int> widths;
  // Only the part before the first ';' holds slots; the rest are mask options.
  const std::string body = mask.substr(0, mask.find(';'));
  int current = 0;
  bool escaped = false;
  for (const char32_t c : vcl::Utf8ToUtf32(body)) {
    if (escaped) {
      escaped = false;
      // An escaped character is a literal even when it is a slot letter, so "99\A99" gives {2, 2}.
      if (current > 0) widths.push_back(current);
      current = 0;
      continue;
    }
    switch (c) {
      case U'\\':
        escaped = true;
        break;
      case U'>':
      case U'<':
        break;
      case U'0': case U'9': case U'#': case U'L': case U'l': case U'A': case U'a': case U'C': case U'c':
        ++current;
        break;
      default:
        if (current > 0) widths.push_back(current);
        current = 0;
    }
  }
  if (current > 0) widths.push_back(current);
  return widths;
}

}  // namespace

// Members are set in declaration order: mask_ takes the text first, and the other two read mask_
// because the parameter has been moved from.
TDBPicture::TDBPicture(std::string mask)
    : mask_(std::move(mask)), levels_(vcl::TEditMask(mask_).CodeLevels()), widths_(level_widths(mask_)) {}

}  // namespace Picture
