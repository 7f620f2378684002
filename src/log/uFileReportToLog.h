// Connects the file routines to the main log, the message functions and log files of their own.
#pragma once

namespace movarix {

// From the call on, file routines log to MainLog and report through the message functions (which show
// through the common output). Stays connected for the rest of the process.
void ConnectFileReportToLog();

}  // namespace movarix
