#include "Lib01900.h"

#include <functional>

#include "platform/Exceptions.h"

namespace Lib01900 {

namespace {
std::size_t hash_of(std::string_view key) { return std::hash<std::string_view>{}(key); }
}  // namespace

std::size_t TKeyList::cell_of(std::string_view key) const {
  if (cells_.empty()) return kNone;
  const std::size_t mask = cells_.size() - 1;
  for (std::size_t i = hash_of(key) & mask;; i = (i + 1) & mask) {
    const std::uint32_t c = cells_[i];
    if (c == kFree) return kNone;
    if (c != kRemoved && keys_[c - 2] == key) return i;
  }
}

std::size_t TKeyList::find(std::string_view key) const {
  const std::size_t cell = cell_of(key);
  return cell == kNone ? kNone : cells_[cell] - 2;
}

void TKeyList::rebuild(std::size_t cells) const {
  cells_.assign(cells, kFree);
  taken_ = 0;
  const std::size_t mask = cells - 1;
  for (std::size_t e = 0; e < keys_.size(); ++e) {
    if (!live_[e]) continue;
    std::size_t i = hash_of(keys_[e]) & mask;
    while (cells_[i] != kFree) i = (i + 1) & mask;
    cells_[i] = static_cast<std::uint32_t>(e + 2);
    ++taken_;
  }
}

void TKeyList::Reserve(std::size_t count) {
  keys_.reserve(count);
  values_.reserve(count);
  live_.reserve(count);
  std::size_t cells = 16;
  while (cells < 2 * count) cells *= 2;
  if (cells > cells_.size()) rebuild(cells);
}

void TKeyList::Add(const std::string& key, int value) {
  if (const std::size_t e = find(key); e != kNone) {
    values_[e] = value;
    return;
  }
  if (2 * (taken_ + 1) > cells_.size()) rebuild(cells_.empty() ? 16 : 2 * cells_.size());
  const std::size_t mask = cells_.size() - 1;
  std::size_t i = hash_of(key) & mask;
  while (cells_[i] != kFree && cells_[i] != kRemoved) i = (i + 1) & mask;
  if (cells_[i] == kFree) ++taken_;
  cells_[i] = static_cast<std::uint32_t>(keys_.size() + 2);
  keys_.push_back(key);
  values_.push_back(value);
  live_.push_back(1);
  ++count_;
}

bool TKeyList::Remove(const std::string& key) {
  const std::size_t cell = cell_of(key);
  if (cell == kNone) return false;
  const std::size_t e = cells_[cell] - 2;
  cells_[cell] = kRemoved;
  live_[e] = 0;
  keys_[e].clear();
  --count_;
  if (++holes_ > count_) compact();
  return true;
}

void TKeyList::compact() const {
  if (holes_ == 0) return;
  std::size_t to = 0;
  for (std::size_t from = 0; from < keys_.size(); ++from) {
    if (!live_[from]) continue;
    if (to != from) {
      keys_[to] = std::move(keys_[from]);
      values_[to] = values_[from];
    }
    ++to;
  }
  keys_.resize(to);
  values_.resize(to);
  live_.assign(to, 1);
  holes_ = 0;
  rebuild(cells_.size());
}

void TKeyList::Clear() {
  keys_.clear();
  values_.clear();
  live_.clear();
  cells_.assign(cells_.size(), kFree);
  taken_ = 0;
  count_ = 0;
  holes_ = 0;
}

int TKeyList::Value(const std::string& key) const {
  const std::size_t e = find(key);
  if (e == kNone) throw vcl::EInvalidOperation("Chave '" + key + "' não está na lista.");
  return values_[e];
}

const std::string& TKeyList::Key(int index) const {
  if (index < 0 || index >= Count()) {
    throw vcl::EInvalidOperation("Posição " + std::to_string(index) + " fora da lista.");
  }
  compact();
  return keys_[static_cast<std::size_t>(index)];
}

int TKeyList::IndexOf(const std::string& key) const {
  if (find(key) == kNone) return -1;
  compact();
  return static_cast<int>(find(key));
}

}  // namespace Lib01900
