// Compiled, never run, with the include path of one target of the program: it
// includes the one header the case names, to show whether that target sees it.
#include PROBE_HEADER
