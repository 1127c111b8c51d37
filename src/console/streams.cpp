// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/streams.h"

#include "platform/terminal.h"

namespace console {
namespace {

Streams chosen{KeySource::redirectedInput, TextSink::redirectedOutput};

}  // namespace

const Streams& streams = chosen;

void chooseStreams() {
    chosen.keys = platform::terminal.setup.inputIsTerminal ? KeySource::keyboard : KeySource::redirectedInput;
    chosen.text = platform::terminal.setup.outputIsTerminal ? TextSink::display : TextSink::redirectedOutput;
}

}  // namespace console
