/*
 * Brackets a scope with DisableControls and EnableControls on a data set that must outlive it.
 */
#include "platform/ScopeGuard.h"

#include "platform/TDataSet.h"

namespace vcl {

TControlsDisabled::TControlsDisabled(TDataSet& data_set) : data_set_(data_set) { data_set_.DisableControls(); }

TControlsDisabled::~TControlsDisabled() { data_set_.EnableControls(); }

}  // namespace vcl
