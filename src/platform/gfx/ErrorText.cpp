/*
 * Puts result codes into words for display. Both public functions go through Find, a linear search
 * of one constant table, and differ only in the field they return and in their fallback text.
 * Neither returns null, and the strings are literals that stay valid for the whole run, so callers
 * must not free them.
 */
#include "platform/gfx/ErrorText.h"

#include "platform/gfx/d3dx/TextureFiles.h"

namespace platform::gfx {
namespace {

struct ErrorText {
    HRESULT code;
    const char* name;
    const char* description;
};

// A code added here is known to both functions at once. Each value needs a single row, since the
// search stops at the first match. D3D_OK and S_OK are the same value, so success is reported as
// "S_OK".
constexpr ErrorText kTexts[] = {
    {D3D_OK, "S_OK", "The call succeeded."},
    {S_FALSE, "S_FALSE", "The call succeeded with nothing to do."},
    {E_FAIL, "E_FAIL", "An undetermined error occurred."},
    {E_NOTIMPL, "E_NOTIMPL", "The operation is not implemented."},
    {E_NOINTERFACE, "E_NOINTERFACE", "The object does not offer the asked interface."},
    {E_OUTOFMEMORY, "E_OUTOFMEMORY", "There is not enough memory for the call."},
    {E_INVALIDARG, "E_INVALIDARG", "An argument of the call is not valid."},
    {D3DERR_OUTOFVIDEOMEMORY, "D3DERR_OUTOFVIDEOMEMORY",
     "There is not enough display memory for the call."},
    {D3DERR_WASSTILLDRAWING, "D3DERR_WASSTILLDRAWING",
     "The surface is still being drawn from or to."},
    {D3DERR_WRONGTEXTUREFORMAT, "D3DERR_WRONGTEXTUREFORMAT",
     "The pixel format of the texture cannot be used here."},
    {D3DERR_DRIVERINTERNALERROR, "D3DERR_DRIVERINTERNALERROR",
     "The display driver failed internally."},
    {D3DERR_NOTFOUND, "D3DERR_NOTFOUND", "The asked item was not found."},
    {D3DERR_MOREDATA, "D3DERR_MOREDATA", "There is more data than the buffer holds."},
    {D3DERR_DEVICELOST, "D3DERR_DEVICELOST", "The device is lost and cannot be reset yet."},
    {D3DERR_DEVICENOTRESET, "D3DERR_DEVICENOTRESET", "The device is lost and can be reset now."},
    {D3DERR_NOTAVAILABLE, "D3DERR_NOTAVAILABLE", "The device does not support the asked feature."},
    {D3DERR_INVALIDDEVICE, "D3DERR_INVALIDDEVICE", "The asked device type is not valid."},
    {D3DERR_INVALIDCALL, "D3DERR_INVALIDCALL", "The call is not valid with these arguments."},
    {D3DERR_DRIVERINVALIDCALL, "D3DERR_DRIVERINVALIDCALL",
     "The display driver refused the call."},
    {D3DXERR_INVALIDDATA, "D3DXERR_INVALIDDATA", "The data is not valid."},
    {kFileNotFound, "ERROR_FILE_NOT_FOUND", "The file was not found."},
};

// Matches the whole code, not its severity or facility, so an unlisted failure gives null even
// when a related code is listed. Callers must test for that before reading a field.
const ErrorText* Find(HRESULT code) {
    for (const ErrorText& t : kTexts)
        if (t.code == code)
            return &t;
    return nullptr;
}

}  // namespace

const char* DXGetErrorString(HRESULT code) {
    const ErrorText* t = Find(code);
    return t ? t->name : "Unknown";
}

const char* DXGetErrorDescription(HRESULT code) {
    const ErrorText* t = Find(code);
    return t ? t->description : "n/a";
}

}  // namespace platform::gfx
