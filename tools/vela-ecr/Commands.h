#pragma once

#include "Options.h"

namespace velaecr_cli {

// Runs the command named by options.words; returns the exit status.
int runCommand(const Options& options);

// Offline commands (no connection).
int decodeCommand(const Options& options);
int listPortsCommand(const Options& options);

// Prints the result as the options ask (text, JSON or nothing) and reports a
// failure on standard error.
void report(const Options& options, const struct Result& result, int status);

} // namespace velaecr_cli
