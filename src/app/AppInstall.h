#pragma once
// The application shell's part of the composition root: its hooks for the application object,
// the start-up and the server connections, and the shell's own links. The entry point calls it
// first, before the install functions of the layers above.
void InstallApp();
