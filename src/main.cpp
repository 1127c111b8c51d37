/*
 * Hands the search to the run frame, which never returns here.
 */
#include "frame/run.h"
#include "lookup/search.h"

int main() { frame::startRun(lookup::runSearch); }
