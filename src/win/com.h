#pragma once

// COM on the calling thread, begun at its first use rather than at start: the logon run needs it
// only to read a shortcut, and loading it would cost every logon its time.

// Begins COM on this thread unless it runs already; true when COM may be used.
bool UseCom();
// Ends COM on this thread if UseCom began it.
void EndCom();
