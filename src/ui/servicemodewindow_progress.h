#pragma once
// Two emulated long operations on the shared progress dialog, for watching its texts, its counted
// and indeterminate states, its cancel paths and its closing. A repeating timer on the GUI thread
// plays the task; the run's state lives in the dialog.

class QObject;

namespace ProgressEmulation {

// Counts 1 to 100, one step per interval; a cancel closes the dialog at once.
void startSimple(QObject* context);
// Asks first; then prepares without a known total for the preparation time, counts to 100, and
// sees a cancel only at its next step, as a task polling its cancel flag does.
void startWithPreparing(QObject* context);

// The step interval and the preparation time in ms (1000 and 5000); tests shorten them.
void setTimes(int stepMs, int preparationMs);

} // namespace ProgressEmulation
