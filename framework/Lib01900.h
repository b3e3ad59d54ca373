#pragma once
// A list of unique text keys with an integer value each (e.g. the marked rows of a list).

#include <string>
#include <unordered_map>
#include <vector>

namespace Lib01900 {

class TKeyList {
 public:
  // Adds the key, or replaces the value of a key already there (keys stay unique).
  void Add(const std::string& key, int value);
  // Removes the key; false when it was not there.
  bool Remove(const std::string& key);
  int Count() const { return static_cast<int>(keys_.size()); }
  void Clear();
  // Position in the order keys were first added, -1 when absent.
  int IndexOf(const std::string& key) const;
  bool Contains(const std::string& key) const { return values_.count(key) != 0; }
  // The value of the key; vcl::EInvalidOperation when absent.
  int Value(const std::string& key) const;
  // The key at this position; vcl::EInvalidOperation outside the list.
  const std::string& Key(int index) const;

 private:
  std::vector<std::string> keys_;
  std::unordered_map<std::string, int> values_;
};

}  // namespace Lib01900
