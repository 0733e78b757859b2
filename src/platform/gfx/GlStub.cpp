/*
 * Supplies a CreateGlDirect3D that makes nothing and returns null.
 */
#include "platform/gfx/TestControl.h"
namespace platform::gfx {
IDirect3D9* CreateGlDirect3D() { return nullptr; }
}
