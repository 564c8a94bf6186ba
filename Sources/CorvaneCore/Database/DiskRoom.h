#pragma once

namespace corvane::core {

// The file-control operation through which the database asks its SQLite file layer how many
// bytes its disk has left for its files: a layer that stands for a disk of its own answers it
// (an sqlite3_int64, through the argument) with SQLITE_OK; SQLite's own layer knows nothing of it,
// and the database then asks the file system. Past 100, where SQLite's own operations end.
inline constexpr int diskRoomFileControl = 0x43560001;

} // namespace corvane::core
