#pragma once
// What the program keeps of a connection for the next run and for support.

namespace wirak {

// The port was opened for the unit, or the unit changed on an open port: the
// preferences keep both for the next start without --port/--unit.
void noteConnection(int port, int unit);

}  // namespace wirak
