#pragma once
// The exit dialog's slot, the disconnect dialog of the connections, and the links of the
// manager's message handling, filled with their real owners.
void InstallExitWindow();

struct InterfaceWindowOps;
// The exit dialog's window operations, as the install registers them (tests take them too).
InterfaceWindowOps ExitWindowOps();
