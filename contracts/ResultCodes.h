#pragma once
// The codes of the result envelope ([code, payload] or [code, message]) that every method of the
// remote data modules but prxFormOpcio returns. Header-only, std only.

namespace contracts {

inline constexpr int kResultOk = 0;
// A business rule refused the call; the message says which, for the user.
inline constexpr int kResultRefused = 1;
// The call's change meets a row that someone else changed or removed since it was read: it can
// never be stored as it stands, the client reads the rows again before a new change.
inline constexpr int kResultConflict = 2;

}  // namespace contracts
