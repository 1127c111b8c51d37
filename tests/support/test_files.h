// SPDX-License-Identifier: GPL-2.0-or-later
// Files for the tests that run the built programs: one set of helpers for
// tolvar's end-to-end tests and tolvar-dir's tests alike.
#pragma once

#include <string>

namespace testfiles {

// A fresh folder under $TMPDIR (else /tmp) named prefix and six random
// characters; the caller removes it.
std::string makeTempFolder(const std::string& prefix);

// Exactly these bytes in path (a failure to write fails the test).
void writeFile(const std::string& path, const std::string& bytes);
// Every byte of path; empty when it cannot be read.
std::string readFile(const std::string& path);

// One record as a directory file holds it: the name cut or padded with
// blanks to 30 bytes, the number to 15.
std::string recordBytes(std::string name, std::string number);

}  // namespace testfiles
