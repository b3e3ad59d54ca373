#pragma once
// A list of unique text keys with an integer value each (e.g. the marked rows of a list).

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

namespace Lib01900 {

// Add, Remove, Contains and Count take constant time, so that marking or unmarking every row
// of a long list stays linear.
class TKeyList {
 public:
  // Adds the key, or replaces the value of a key already there (keys stay unique).
  void Add(const std::string& key, int value);
  // Removes the key; false when it was not there.
  bool Remove(const std::string& key);
  int Count() const { return static_cast<int>(values_.size()); }
  void Clear();
  // Room for this many keys, for a caller about to add them all.
  void Reserve(std::size_t count);
  // Position in the order keys were first added, -1 when absent.
  int IndexOf(const std::string& key) const;
  bool Contains(const std::string& key) const { return values_.count(key) != 0; }
  // The value of the key; vcl::EInvalidOperation when absent.
  int Value(const std::string& key) const;
  // The key at this position; vcl::EInvalidOperation outside the list.
  const std::string& Key(int index) const;

 private:
  struct Entry {
    int value;
    std::size_t slot;  // in keys_
  };
  // Closes the holes removed keys left in keys_; positions are counted from here on.
  void compact() const;

  // Keys in the order first added; a removed key leaves a hole (an empty slot, live_ false)
  // until the holes outnumber the keys or a position is asked for.
  mutable std::vector<std::string> keys_;
  mutable std::vector<bool> live_;
  mutable std::size_t holes_ = 0;
  mutable std::unordered_map<std::string, Entry> values_;
};

}  // namespace Lib01900
