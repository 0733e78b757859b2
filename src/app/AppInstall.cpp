#include "app/AppInstall.h"

#include "app/ClientHooks.h"
#include "core/D3DXTextureFileLoader.h"

void InstallApp() {
    // Pooled textures and images read their files through the render layer's file functions.
    static rozu::D3DXTextureFileLoader textureFiles;
    rozu::SetTextureFileLoader(&textureFiles);
    InstallClientHooks();
}
