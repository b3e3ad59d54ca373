#include "Lib01900.h"

#include <algorithm>

#include "platform/Exceptions.h"

namespace Lib01900 {

void TKeyList::Add(const std::string& key, int value) {
  const auto [it, inserted] = values_.try_emplace(key, value);
  if (inserted) {
    keys_.push_back(key);
  } else {
    it->second = value;
  }
}

bool TKeyList::Remove(const std::string& key) {
  if (values_.erase(key) == 0) return false;
  keys_.erase(std::find(keys_.begin(), keys_.end(), key));
  return true;
}

void TKeyList::Clear() {
  keys_.clear();
  values_.clear();
}

int TKeyList::Value(const std::string& key) const {
  const auto it = values_.find(key);
  if (it == values_.end()) throw vcl::EInvalidOperation("Chave '" + key + "' não está na lista.");
  return it->second;
}

const std::string& TKeyList::Key(int index) const {
  if (index < 0 || index >= Count()) {
    throw vcl::EInvalidOperation("Posição " + std::to_string(index) + " fora da lista.");
  }
  return keys_[static_cast<std::size_t>(index)];
}

int TKeyList::IndexOf(const std::string& key) const {
  if (!Contains(key)) return -1;
  return static_cast<int>(std::find(keys_.begin(), keys_.end(), key) - keys_.begin());
}

}  // namespace Lib01900
