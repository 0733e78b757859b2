#include "app/AppInstall.h"

#include "app/ClientHooks.h"
#include "app/PackInstall.h"
#include "app/GameEntryShell.h"
#include "app/KeyHandler.h"
#include "app/MessageBoxes.h"
#include "app/SoakReport.h"
#include "core/D3DXTextureFileLoader.h"
#include "framework/DataHooks.h"
#include "platform/window/Window.h"

void InstallApp() {
    // Every system message box (a fatal one included, before its exit) reaches the person at the
    // machine, or stderr and the log when nobody can answer.
    InstallMessageBoxes();
    // Pooled textures and images read their files through the render layer's file functions.
    static rozu::D3DXTextureFileLoader textureFiles;
    rozu::SetTextureFileLoader(&textureFiles);
    InstallClientHooks();
    InstallKeyHandlerRemoval();
    InstallPackManager();
    InstallGameEntryShell();
    InstallSoakCounts();
    // A data table that cannot be read ends the client: the main loop takes the quit message
    // as soon as it starts.
    SetQuitRequestHandler([] { platform::window::PostQuitMessage(0); });
}
