#pragma once
// The picture (edit mask) of a structured code, such as the product tree code, and its levels.

#include <string>
#include <vector>

namespace Picture {

class TDBPicture {
 public:
  TDBPicture() = default;
  explicit TDBPicture(std::string mask);

  const std::string& Mask() const { return mask_; }
  // Groups of slots between the mask's literals: "99.99.999;0; " has 3; no mask has 0.
  int GetTtNiveis() const { return levels_; }
  // Slots of each level, in order: "99.99.999;0; " gives {2, 2, 3}.
  const std::vector<int>& LevelWidths() const { return widths_; }

 private:
  std::string mask_;
  int levels_ = 0;
  std::vector<int> widths_;
};

}  // namespace Picture
