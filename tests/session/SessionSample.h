#pragma once
// A session file with every login field set, none to its default, blanks inside and at the end
// of values included: what the session file and session services tests read and write.

#include "session/SessionFile.h"

namespace session_testing {

inline session::SessionFile SampleSession() {
  session::SessionFile s;
  s.host = "10.0.0.5";
  s.port = 4321;
  s.max_frame_mib = 300;
  s.operator_code = "admin";
  s.password = "Ab3dEf5hIj7lMn9p";
  s.branch = "0001";
  s.branch_name = "Matriz";
  s.fixed_branch = true;
  s.mask = "99.99.999;0; ";
  s.db_url = "sqlite:/tmp/x y.db";
  return s;
}

}  // namespace session_testing
