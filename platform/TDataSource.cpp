/*
 * Passes what happens in a data set on to the links joined to a data source, and after them to its
 * OnStateChange or OnDataChange handler. The objects hold plain pointers to each other: the data
 * set lists its sources, a source lists its links, and a link points back to its source. Joining
 * and leaving therefore update both sides, and the destructors here undo the registration.
 */
#include "platform/TDataSource.h"

#include <algorithm>

namespace vcl {

TDataLink::~TDataLink() {
  if (link_source_ != nullptr) link_source_->RemoveLink(this);
}

bool TDataLink::LinkTo(TDataSource* source) {
  if (source == link_source_) return false;
  if (link_source_ != nullptr) link_source_->RemoveLink(this);
  if (source != nullptr) source->AddLink(this);
  return true;
}

TDataSource::~TDataSource() {
  // Clears the pointers directly, since RemoveLink would erase from links_ while this loop walks
  // it.
  for (TDataLink* l : links_) l->link_source_ = nullptr;
  if (data_set_ != nullptr) std::erase(data_set_->sources_, this);
}

TDataSetState TDataSource::State() const {
  return data_set_ != nullptr ? data_set_->State() : TDataSetState::dsInactive;
}

void TDataSource::SetDataSet(TDataSet* data_set) {
  if (data_set == data_set_) return;
  if (data_set_ != nullptr) std::erase(data_set_->sources_, this);
  data_set_ = data_set;
  if (data_set_ != nullptr) data_set_->sources_.push_back(this);
  // State goes first and is dropped when it equals the last one told: swapping one browsing data
  // set for another sends only DataSetChanged.
  deliver(Kind::State, nullptr);
  deliver(Kind::DataSet, nullptr);
}

void TDataSource::Edit() {
  if (auto_edit_ && data_set_ != nullptr && data_set_->State() == TDataSetState::dsBrowse)
    data_set_->Edit();
}

void TDataSource::AddLink(TDataLink* link) {
  if (link == nullptr || link->link_source_ == this) return;
  if (link->link_source_ != nullptr) link->link_source_->RemoveLink(link);
  links_.push_back(link);
  link->link_source_ = this;
}

void TDataSource::RemoveLink(TDataLink* link) {
  if (link == nullptr) return;
  std::erase(links_, link);
  if (link->link_source_ == this) link->link_source_ = nullptr;
}

void TDataSource::deliver(Kind kind, TField* field) {
  if (kind == Kind::State || kind == Kind::Reload) {
    const TDataSetState now = State();
    if (kind == Kind::State && now == state_) return;
    // Stored before any link or handler runs, so an event raised from inside one compares against
    // the new state.
    state_ = now;
  }
  // Handlers may add or remove links (a control destroyed by a handler): walk a copy and
  // skip whoever left meanwhile.
  const std::vector<TDataLink*> links = links_;
  for (TDataLink* l : links) {
    // Compares the pointer without following it, as the link may be destroyed already. A link
    // added meanwhile is not in the copy and first hears the next event.
    if (std::find(links_.begin(), links_.end(), l) == links_.end()) continue;
    switch (kind) {
      case Kind::State:
      case Kind::Reload: l->StateChanged(); break;
      case Kind::DataSet: l->DataSetChanged(); break;
      case Kind::Scroll: l->DataSetScrolled(); break;
      case Kind::Record: l->RecordChanged(field); break;
      case Kind::Focus: l->FocusControlRequested(*field); break;
    }
  }
  switch (kind) {
    case Kind::State:
    case Kind::Reload:
      if (OnStateChange) OnStateChange(*this);
      break;
    case Kind::DataSet:
    case Kind::Scroll:
      if (OnDataChange) OnDataChange(*this, nullptr);
      break;
    case Kind::Record:
      if (OnDataChange) OnDataChange(*this, field);
      break;
    case Kind::Focus: break;
  }
}

}  // namespace vcl
