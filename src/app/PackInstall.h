#pragma once
// The pack manager's part of the application's install: the install root it finds "PDatas" in.
void InstallPackManager();
