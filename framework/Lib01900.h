#pragma once
// A list of unique text keys with an integer value each (e.g. the marked rows of a list).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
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
  int Count() const { return static_cast<int>(count_); }
  void Clear();
  // Room for this many keys, for a caller about to add them all.
  void Reserve(std::size_t count);
  // Position in the order keys were first added, -1 when absent.
  int IndexOf(const std::string& key) const;
  bool Contains(const std::string& key) const { return find(key) != kNone; }
  // The value of the key; vcl::EInvalidOperation when absent.
  int Value(const std::string& key) const;
  // The key at this position; vcl::EInvalidOperation outside the list.
  const std::string& Key(int index) const;

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  // An open-addressing index over the entries: no allocation per key, one probe most of the
  // time. A cell holds an entry's position + 2; 0 is free, 1 a removed key's.
  static constexpr std::uint32_t kFree = 0;
  static constexpr std::uint32_t kRemoved = 1;

  std::size_t find(std::string_view key) const;  // the entry's position, or kNone
  std::size_t cell_of(std::string_view key) const;  // its cell, or kNone
  void rebuild(std::size_t cells) const;
  // Closes the holes removed keys left among the entries; positions count from here on.
  void compact() const;

  // Entries in the order first added; a removed key leaves a hole (live_ 0) until the holes
  // outnumber the keys or a position is asked for.
  mutable std::vector<std::string> keys_;
  mutable std::vector<int> values_;
  mutable std::vector<std::uint8_t> live_;
  mutable std::vector<std::uint32_t> cells_;  // a power of two, at most half taken
  mutable std::size_t taken_ = 0;             // cells not free (removed ones included)
  std::size_t count_ = 0;
  mutable std::size_t holes_ = 0;
};

}  // namespace Lib01900
