#include "frame/run.h"

int main() { frame::startRun(); }
