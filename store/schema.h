#pragma once

// The layout of the library file: nine tables and eight indexes.

class Database;

// Creates every table and index that the file lacks, all in one transaction; true when the
// schema is complete afterwards.
bool CreateSchema(Database& database);
