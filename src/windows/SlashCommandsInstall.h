#pragma once
// The chat's commands wired to the windows they reach.
void InstallSlashCommands();
