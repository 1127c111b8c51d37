// Whole-file reads and the safe replacement of an output file.
#pragma once

#include <string>
#include <string_view>

namespace dirtool {

// The file's bytes; "-" reads standard input. Returns false and sets error
// to the reason when it cannot be read.
bool readWholeFile(const std::string& path, std::string& data, std::string& error);

bool fileExists(const std::string& path);

// Writes data to a temporary file in path's folder and renames it to path
// only when it is complete, so that path holds either its old bytes or all
// the new ones. Without force an existing path is left alone and refused.
// Returns false and sets error to the reason on failure.
bool replaceFile(const std::string& path, std::string_view data, bool force, std::string& error);

}  // namespace dirtool
