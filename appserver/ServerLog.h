#pragma once
// The server's log: standard error, with timestamps and colours on a terminal, as plain lines
// with the journal's priority prefix when systemd's journal reads standard error.

#include <memory>
#include <string>

namespace spdlog {
class logger;
}

namespace appserver {

// True when `journal_stream` (the JOURNAL_STREAM variable systemd sets, "DEVICE:INODE") names
// the file `fd` is open on: the journal reads it and stamps each line itself.
bool IsJournalStream(const char* journal_stream, int fd);

// The logger of the program named `name` on standard error, in the journal's form when
// standard error is the journal's stream.
std::shared_ptr<spdlog::logger> MakeServerLogger(const std::string& name);

// The pattern of each form: "<6>message" for the journal (the priority as sd-daemon(3) reads
// it), spdlog's full form (date, name, level, message) otherwise.
std::string LogPattern(bool journal);

}  // namespace appserver
