#pragma once

// The program-wide trace log, switched on for the whole test program: a global test
// environment turns the "Trace" switch on before any test runs, makes a temporary folder the
// working directory (where "TandQ.txt" lands) and the data home (where Books/ lies).

#include <string>
#include <vector>

namespace hosttest {

// The data home of the test program, with its Books folder.
std::string TestDataHome();

// Forgets what the trace log holds so far.
void ClearTrace();
// The lines written since the last ClearTrace, without their time stamps.
std::vector<std::string> TraceLines();

}  // namespace hosttest
