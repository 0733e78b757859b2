#pragma once
// The interface manager's part of the windows layer's start-up: the scene controller's factory,
// the links the layers below ask the manager through, and the builders of the landed objects it
// owns (tooltip painter, warning banner, picture notice).
void InstallInterfaceManager();
