// SPDX-License-Identifier: GPL-2.0-or-later
// What the commands that change a directory in place share: the directory
// held (found, locked, whole), its records, the change saved, a question.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

#include "tolvar-dir/command_line.h"
#include "tolvar-dir/dirfile.h"
#include "tolvar-dir/folder_lock.h"
#include "tolvar-dir/records.h"

namespace dirtool {

// A directory held for a change: found, locked, and whole unless --force drops its partial record.
struct HeldDirectory {
    OutputTarget target;
    FolderLock lock;
    std::size_t partialBytes = 0;
};

// The directory operand at index, else the one tolvar finds.
std::string directoryAt(const CommandLine& line, std::size_t index);

bool holdDirectory(const std::string& path, bool force, bool mustExist, HeldDirectory& held, std::ostream& err);
bool openHeldRecords(const HeldDirectory& held, RecordReader& records, std::ostream& err);
bool finishChange(HeldDirectory& held, Replacement& replacement, std::ostream& err);

// A line typed on the terminal, or on standard input where there is none.
bool askUser(std::string_view question, std::ostream& err, std::string& answer);
// The question asked; true when the answer starts with y or Y.
bool userAgrees(std::string_view question, std::ostream& err);

}  // namespace dirtool
