// Must not compile: a file of a front end that includes one of the engine's
// internal headers, which only the engine and dump_internals reach. Built
// by the test internal_headers_private alone; the public header first
// shows that the engine's interface is reached.
#include "dump/job/dump_job.h"
#include "dump/stream/range_writer.h"
