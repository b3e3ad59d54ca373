#include "Lib01900.h"

#include "platform/Exceptions.h"

namespace Lib01900 {

void TKeyList::Add(const std::string& key, int value) {
  const auto [it, inserted] = values_.try_emplace(key, Entry{value, keys_.size()});
  if (inserted) {
    keys_.push_back(key);
    live_.push_back(true);
  } else {
    it->second.value = value;
  }
}

bool TKeyList::Remove(const std::string& key) {
  const auto it = values_.find(key);
  if (it == values_.end()) return false;
  live_[it->second.slot] = false;
  keys_[it->second.slot].clear();
  values_.erase(it);
  if (++holes_ > values_.size()) compact();
  return true;
}

void TKeyList::compact() const {
  if (holes_ == 0) return;
  std::size_t to = 0;
  for (std::size_t from = 0; from < keys_.size(); ++from) {
    if (!live_[from]) continue;
    if (to != from) keys_[to] = std::move(keys_[from]);
    values_.find(keys_[to])->second.slot = to;
    ++to;
  }
  keys_.resize(to);
  live_.assign(to, true);
  holes_ = 0;
}

void TKeyList::Reserve(std::size_t count) {
  values_.reserve(count);
  keys_.reserve(count);
  live_.reserve(count);
}

void TKeyList::Clear() {
  keys_.clear();
  live_.clear();
  values_.clear();
  holes_ = 0;
}

int TKeyList::Value(const std::string& key) const {
  const auto it = values_.find(key);
  if (it == values_.end()) throw vcl::EInvalidOperation("Chave '" + key + "' não está na lista.");
  return it->second.value;
}

const std::string& TKeyList::Key(int index) const {
  if (index < 0 || index >= Count()) {
    throw vcl::EInvalidOperation("Posição " + std::to_string(index) + " fora da lista.");
  }
  compact();
  return keys_[static_cast<std::size_t>(index)];
}

int TKeyList::IndexOf(const std::string& key) const {
  const auto it = values_.find(key);
  if (it == values_.end()) return -1;
  compact();
  return static_cast<int>(it->second.slot);
}

}  // namespace Lib01900
