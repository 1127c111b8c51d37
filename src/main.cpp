// SPDX-License-Identifier: GPL-2.0-or-later
#include "frame/run.h"
#include "lookup/search.h"

int main() { frame::startRun(lookup::runSearch); }
