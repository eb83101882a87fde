#pragma once
// The program: the application object, the main window, then the About box,
// and the message loop until the main window is closed. Returns the loop's
// exit code.

int ProgramMain(int argc, char** argv);
