#pragma once

// One session with the terminal through the library's C interface: set-up,
// connection, one operation polled to its end, and the result fields.

#include "Options.h"
#include "Result.h"

#include <functional>

namespace velaecr_cli {

// Initialises the library, sets language and logging. 0 or an exit status.
int setUp(const Options& options);
// Connects as the options say. 0, or kExitNoConnection (reported).
int connect(const Options& options);
// Closes the connection and frees the library.
void tearDown();

// Starts an operation with start() (a VELALib_* call), polls it to its end
// (printing status messages with -v, cancelling after --timeout) and fills
// outcome, error kind and description of result. Returns the exit status.
int runOperation(const Options& options, const std::function<int()>& start, Result& result);

// The result field groups read after an operation.
enum class EFieldGroup { None, Response, Transaction, Totals, Info, TxnCount };
void readFields(EFieldGroup group, Result& result);
// Reads the receipt text into result (and marks the field as present).
void readReceipt(Result& result);

} // namespace velaecr_cli
