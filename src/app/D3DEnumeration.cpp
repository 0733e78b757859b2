/*
 * Builds the tree of adapters, devices and usable format combinations that the device setup picks
 * from. For each adapter it first gathers the display modes that meet the minimum requirements,
 * which also yields the adapter formats worth testing, and then tries each device type with those
 * formats, each back-buffer format, and fullscreen before windowed. A combination is stored once
 * depth, multisample and vertex-processing lists have been filled, and devices or adapters left
 * without one are dropped. The requirement fields and the confirm callback must be set before
 * Enumerate is called.
 */
#include "app/D3DEnumeration.h"

#include <algorithm>

#include "platform/gfx/Device.h"

namespace gfx = platform::gfx;

namespace {

constexpr gfx::D3DFORMAT kAdapterFormats[] = {gfx::D3DFMT_X8R8G8B8, gfx::D3DFMT_X1R5G5B5,
                                              gfx::D3DFMT_R5G6B5};
constexpr gfx::D3DFORMAT kBackBufferFormats[] = {gfx::D3DFMT_A8R8G8B8, gfx::D3DFMT_X8R8G8B8,
                                                 gfx::D3DFMT_R5G6B5, gfx::D3DFMT_A1R5G5B5,
                                                 gfx::D3DFMT_X1R5G5B5};
// The order matters: accepted formats are stored in this order and the setup takes the first. With
// the default minimum of 16 bits D16 wins where supported, and D15S1 is passed over because it
// counts as 15.
constexpr gfx::D3DFORMAT kDepthFormats[] = {gfx::D3DFMT_D16,     gfx::D3DFMT_D15S1,
                                            gfx::D3DFMT_D24X8,   gfx::D3DFMT_D24S8,
                                            gfx::D3DFMT_D24X4S4, gfx::D3DFMT_D32};
constexpr gfx::D3DDEVTYPE kDeviceTypes[] = {gfx::D3DDEVTYPE_HAL, gfx::D3DDEVTYPE_REF};

gfx::UINT DepthBits(gfx::D3DFORMAT f) {
    switch (f) {
        case gfx::D3DFMT_D16:
            return 16;
        case gfx::D3DFMT_D15S1:
            return 15;
        case gfx::D3DFMT_D24X8:
        case gfx::D3DFMT_D24S8:
        case gfx::D3DFMT_D24X4S4:
            return 24;
        case gfx::D3DFMT_D32:
            return 32;
        default:
            return 0;
    }
}

}  // namespace

// The list is emptied first, so it is empty after E_FAIL. D3D_OK does not promise an entry.
// Because adapters without devices are left out, an index into the list can differ from the
// adapter's ordinal; Direct3D calls need the ordinal.
gfx::HRESULT CD3DEnumeration::Enumerate(gfx::IDirect3D9* d3d) {
    adapters.clear();
    if (!d3d)
        return gfx::E_FAIL;
    const gfx::UINT count = d3d->GetAdapterCount();
    for (gfx::UINT a = 0; a < count; ++a) {
        D3DAdapterInfo info;
        info.ordinal = a;
        d3d->GetAdapterIdentifier(a, 0, &info.identifier);
        std::vector<gfx::D3DFORMAT> adapterFormats;
        for (gfx::D3DFORMAT f : kAdapterFormats) {
            const gfx::UINT n = d3d->GetAdapterModeCount(a, f);
            for (gfx::UINT i = 0; i < n; ++i) {
                gfx::D3DDISPLAYMODE m{};
                if (gfx::Failed(d3d->EnumAdapterModes(a, f, i, &m)))
                    continue;
                if (m.Width < minFullscreenWidth || m.Height < minFullscreenHeight)
                    continue;
                if (gfx::FormatBits(m.Format) < minColorBits)
                    continue;
                info.modes.push_back(m);
                // A format is noted once, and just when at least one of its modes passed the size
                // and colour checks.
                if (std::find(adapterFormats.begin(), adapterFormats.end(), f) ==
                    adapterFormats.end())
                    adapterFormats.push_back(f);
            }
        }
        // PickFullscreenMode relies on this order: for one size and format the refresh rates rise,
        // so a later match is a faster one.
        std::sort(info.modes.begin(), info.modes.end(),
                  [](const gfx::D3DDISPLAYMODE& x, const gfx::D3DDISPLAYMODE& y) {
                      if (x.Width != y.Width)
                          return x.Width < y.Width;
                      if (x.Height != y.Height)
                          return x.Height < y.Height;
                      if (x.Format != y.Format)
                          return x.Format < y.Format;
                      return x.RefreshRate < y.RefreshRate;
                  });
        gfx::D3DDISPLAYMODE desktop{};
        d3d->GetAdapterDisplayMode(a, &desktop);
        // The desktop's format is added even if none of its modes passed, because windowed
        // combinations are accepted in that format alone.
        if (std::find(adapterFormats.begin(), adapterFormats.end(), desktop.Format) ==
            adapterFormats.end())
            adapterFormats.push_back(desktop.Format);

        for (gfx::D3DDEVTYPE type : kDeviceTypes) {
            D3DDeviceInfo dev;
            dev.adapter = a;
            dev.devType = type;
            if (gfx::Failed(d3d->GetDeviceCaps(a, type, &dev.caps)))
                continue;
            for (gfx::D3DFORMAT af : adapterFormats) {
                for (gfx::D3DFORMAT bf : kBackBufferFormats) {
                    for (bool windowed : {false, true}) {
                        if (windowed && af != desktop.Format)
                            continue;
                        if (gfx::Failed(d3d->CheckDeviceType(a, type, af, bf, windowed)))
                            continue;
                        D3DDeviceCombo combo;
                        combo.adapter = a;
                        combo.devType = type;
                        combo.adapterFormat = af;
                        combo.backBufferFormat = bf;
                        combo.windowed = windowed;
                        // A depth format must be supported by the device and also fit this pair of
                        // adapter and back-buffer formats. A combination with none is dropped;
                        // when depth is not used the list stays empty and the setup reads it as
                        // unknown.
                        if (usesDepthBuffer) {
                            for (gfx::D3DFORMAT df : kDepthFormats) {
                                if (DepthBits(df) < minDepthBits)
                                    continue;
                                if (gfx::Failed(d3d->CheckDeviceFormat(a, type, af,
                                                                       gfx::D3DUSAGE_DEPTHSTENCIL,
                                                                       gfx::D3DRTYPE_SURFACE, df)))
                                    continue;
                                if (gfx::Failed(d3d->CheckDepthStencilMatch(a, type, af, bf, df)))
                                    continue;
                                combo.depthFormats.push_back(df);
                            }
                            if (combo.depthFormats.empty())
                                continue;
                        }
                        // Types and qualities are filled in step, so one index serves both. A
                        // combination without an entry is dropped, which lets the setup read
                        // element 0 unchecked.
                        gfx::DWORD quality = 0;
                        if (gfx::Succeeded(d3d->CheckDeviceMultiSampleType(
                                a, type, bf, windowed, gfx::D3DMULTISAMPLE_NONE, &quality))) {
                            combo.multiSampleTypes.push_back(gfx::D3DMULTISAMPLE_NONE);
                            combo.multiSampleQualities.push_back(quality);
                        }
                        if (combo.multiSampleTypes.empty())
                            continue;
                        // Listed from most to least hardware use, since the setup takes the first.
                        // A device with hardware transform and pure support gives pure, hardware,
                        // mixed, software; one without hardware transform gives software alone.
                        std::vector<int> types;
                        if (dev.caps.DevCaps & gfx::D3DDEVCAPS_HWTRANSFORMANDLIGHT) {
                            if (dev.caps.DevCaps & gfx::D3DDEVCAPS_PUREDEVICE)
                                types.push_back(VertexProcessingType::kPureHardware);
                            types.push_back(VertexProcessingType::kHardware);
                            if (usesMixedVertexProcessing)
                                types.push_back(VertexProcessingType::kMixed);
                        }
                        types.push_back(VertexProcessingType::kSoftware);
                        for (int t : types) {
                            // An empty confirm callback accepts each type.
                            if (!confirm || confirm(dev.caps, t, af, bf))
                                combo.vertexProcessingTypes.push_back(t);
                        }
                        if (combo.vertexProcessingTypes.empty())
                            continue;
                        dev.combos.push_back(std::move(combo));
                    }
                }
            }
            if (!dev.combos.empty())
                info.devices.push_back(std::move(dev));
        }
        if (!info.devices.empty())
            adapters.push_back(std::move(info));
    }
    return gfx::D3D_OK;
}
