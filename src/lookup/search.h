// SPDX-License-Identifier: GPL-2.0-or-later
// The main flow: one search text, every matching record listed, sixteen to a page.
#pragma once

namespace lookup {

constexpr char titleText[] = "VESKARO";
constexpr char noticeLine1[] = "Lists every entry of the telephone directory whose name holds your text.";
constexpr char noticeLine2[] = "Type part of a name in any case and press Enter; Enter alone lists all.";
constexpr char noticeLine3[] = "At a page stop press any key for more, or Esc to leave.";
constexpr char searchPrompt[] = "Search for - ";
constexpr char searchLabel[] = "Search String: ";
constexpr char fieldSeparator[] = "  ";
constexpr char pagePrompt[] = "Press Any Key to Continue or ESC to exit. . .";
constexpr int pageSize = 16;
constexpr int searchLineBlanks = 79;
constexpr int promptRow = 5;
constexpr int pagePromptRow = 23;
constexpr int escapeKey = 27;

// Runs once and never returns: every end goes through the run frame.
[[noreturn]] void runSearch();

}  // namespace lookup
