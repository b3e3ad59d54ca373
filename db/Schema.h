#pragma once
// The database schema per engine, embedded so that the server needs no source tree at run time.

#include <string_view>

namespace db {

// Statements separated by ';', comments with "--"; safe to run on an existing database.
std::string_view SqliteSchema();
std::string_view PostgresqlSchema();

}  // namespace db
