#pragma once
// The frame loop of the app: window events, the script, one engine frame, the
// script's shots, presenting.

#include "app/backends.h"
#include "app/options.h"
#include "app/script.h"

namespace tessera::app {

// From now on SIGTERM and SIGINT end the app as a quit does (exit code 0),
// from the loop's next frame. Called first, before SDL or any thread starts.
void CatchQuitSignals();

// Runs until the app quits; returns the exit code (1 when the script failed,
// with the reason printed on stdout). A headless run also ends, with 0, when
// its script has run to the end. With --frame-stats, the length and busy part
// of every frame go to that file as the loop ends.
int RunLoop(const Options& options, Backends& backends, ScriptRunner* script);

}  // namespace tessera::app
