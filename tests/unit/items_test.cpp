// SPDX-License-Identifier: GPL-2.0-or-later
// The item rules: the one text item an entered line must hold.
#include "console/input.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ItemCase {
    std::string line;
    bool valid;
    std::string item;  // when valid
};

TEST(ItemRules, OneTextItemPerLine) {
    const ItemCase cases[] = {
        {"", true, ""},
        {"   ", true, ""},
        {"\t \n ", true, ""},
        {"north", true, "north"},
        {"  north  ", true, "north"},
        {"North East", true, "North East"},  // inner blanks stay, case stays
        {"\"  north  \"", true, "  north  "},
        {"  \"  north  \"  ", true, "  north  "},
        {"north, east", false, ""},
        {"north,", false, ""},
        {",", false, ""},
        {"north ,east", false, ""},
        {"\"north, east\"", true, "north, east"},
        {"\"north", true, "north"},  // no closing quote: the item runs to the end
        {"\"north  ", true, "north  "},
        {"\"north, east  ", true, "north, east  "},
        {"\"", true, ""},
        {"\"\"", true, ""},
        {"\"north\"", true, "north"},
        {"\"north\"   ", true, "north"},
        {"\"north\"\t\n", true, "north"},
        {"\"north\" x", false, ""},
        {"\"north\"x", false, ""},
        {"\"north\",", false, ""},
        {"\"north\"\"", false, ""},
        {"no\"rth", true, "no\"rth"},  // a quote inside an unquoted item is ordinary
        {"north\"", true, "north\""},
        {"north \" east", true, "north \" east"},
        {"\t\nnorth", true, "north"},   // tabs and line feeds are leading blanks
        {" \t \n \"x\"", true, "x"},
        {"north\t", true, "north\t"},   // only spaces are trimmed behind an unquoted item
        {"north\t  ", true, "north\t"},
        {"north\n", true, "north\n"},
        {"\x01\xff\x7f", true, "\x01\xff\x7f"},
    };
    for (const ItemCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.line));
        std::string item = "left over";
        const bool valid = console::parseItem(c.line, item);
        EXPECT_EQ(valid, c.valid);
        if (c.valid) {
            EXPECT_EQ(item, c.item);
        }
    }
}

}  // namespace
