#pragma once
// Shared between the connection and the object layer of the UNO backend.

namespace automation::detail {

// Drops every UNO reference the automation objects and caches hold; called
// before the connections are closed and before the runtime goes away.
void ReleaseUnoObjects();

// Registers the exit cleanup (again) once a stage has loaded more of the
// runtime: exit handlers run in reverse order of registration, so the last
// one runs before the statics of every library loaded until then are gone.
// Stages: 0 runtime, 1 connection, 2 local services, 3 first Invocation adapter.
void ArmUnoExitCleanup(int stage);

}  // namespace automation::detail
