// SPDX-License-Identifier: GPL-2.0-or-later
// The entry point of a link check: the check is that the library's objects
// link at all with only the libraries they may use; nothing is run.
int main() { return 0; }
