/*
 * Draws shadows in two stages that share the stencil buffer. MarkVolume counts shadow-volume faces
 * into it for one model, called either for a single character or for every character near the own
 * one, and DrawShadowQuad then blends a dark quad over the pixels whose count is at least 1. The
 * marking must therefore come before the quad, on a stencil buffer that starts the frame at zero.
 * Both stages set device states directly and put fixed values back, not the values they found.
 */
#include "character/SelectShadows.h"

#include <cmath>

#include "character/Pinokio.h"
#include "framework/GameGlobals.h"
#include "framework/OBJECT.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "framework/OptionsRecord.h"
#include "model/D3DModel.h"
#include "platform/gfx/Device.h"

namespace gfx = platform::gfx;

namespace {

// Draws the model's body volume into the stencil buffer only. Without a model manager, a model or
// a body shadow it returns before touching any state.
void MarkVolume(gfx::IDirect3DDevice9* d, ModelInstance* model) {
    D3DModel* models = ModelManager();
    if (!models || !model || !model->bodyShadow)
        return;
    // Depth and colour writes are off so that the volume leaves no trace but its stencil counts;
    // the depth test still compares it with the scene already drawn.
    d->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 0);
    d->SetRenderState(gfx::D3DRS_COLORWRITEENABLE, 0);
    d->SetRenderState(gfx::D3DRS_STENCILENABLE, 1);
    d->SetRenderState(gfx::D3DRS_TWOSIDEDSTENCILMODE, 1);
    d->SetRenderState(gfx::D3DRS_STENCILFUNC, gfx::D3DCMP_ALWAYS);
    d->SetRenderState(gfx::D3DRS_STENCILREF, 1);
    d->SetRenderState(gfx::D3DRS_STENCILMASK, 0xFFFFFFFFu);
    d->SetRenderState(gfx::D3DRS_STENCILWRITEMASK, 0xFFFFFFFFu);
    d->SetRenderState(gfx::D3DRS_STENCILFAIL, gfx::D3DSTENCILOP_KEEP);
    d->SetRenderState(gfx::D3DRS_STENCILZFAIL, gfx::D3DSTENCILOP_KEEP);
    // Only faces that pass the depth test count. Where the scene lies inside the volume, the front
    // face adds 1 and the hidden back face adds nothing, leaving 1; where it lies behind the whole
    // volume, 1 - 1 leaves 0.
    d->SetRenderState(gfx::D3DRS_STENCILPASS, gfx::D3DSTENCILOP_INCR);
    d->SetRenderState(gfx::D3DRS_CCW_STENCILFUNC, gfx::D3DCMP_ALWAYS);
    d->SetRenderState(gfx::D3DRS_CCW_STENCILFAIL, gfx::D3DSTENCILOP_KEEP);
    d->SetRenderState(gfx::D3DRS_CCW_STENCILZFAIL, gfx::D3DSTENCILOP_KEEP);
    d->SetRenderState(gfx::D3DRS_CCW_STENCILPASS, gfx::D3DSTENCILOP_DECR);
    // Registers 1, 6 and 7 are overwritten here, so a caller that keeps its own constants there
    // must set them again afterwards.
    d->SetVertexShaderConstantF(1, kShadowPassLight, 1);
    d->SetVertexShaderConstantF(6, kShadowPassShade, 1);
    d->SetVertexShaderConstantF(7, kShadowPassScale, 1);
    // The faces turned one way increment, the others decrement: one side per pass, the second
    // reusing the first's extruded positions.
    d->SetRenderState(gfx::D3DRS_CULLMODE, gfx::D3DCULL_CCW);
    models->DrawShadowVolume(model, false);
    d->SetRenderState(gfx::D3DRS_CULLMODE, gfx::D3DCULL_CW);
    models->DrawShadowVolume(model, true);
    // Culling ends at NONE, whatever it was before the call; the states below likewise get fixed
    // values.
    d->SetRenderState(gfx::D3DRS_CULLMODE, gfx::D3DCULL_NONE);
    d->SetRenderState(gfx::D3DRS_TWOSIDEDSTENCILMODE, 0);
    d->SetRenderState(gfx::D3DRS_STENCILENABLE, 0);
    d->SetRenderState(gfx::D3DRS_COLORWRITEENABLE, 0xF);
    d->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 1);
}

}  // namespace

bool StencilShadowsAvailable(gfx::IDirect3DDevice9* device) {
    gfx::IDirect3DSurface9* depth = nullptr;
    // GetDepthStencilSurface adds a reference to the surface, which is released below once its
    // description has been copied out.
    if (!device || device->GetDepthStencilSurface(&depth) != gfx::D3D_OK || !depth)
        return false;
    gfx::D3DSURFACE_DESC desc{};
    const bool read = depth->GetDesc(&desc) == gfx::D3D_OK;
    depth->Release();
    // These are the depth formats that carry stencil bits; any other, or a failed GetDesc, answers
    // false.
    return read && (desc.Format == gfx::D3DFMT_D24S8 || desc.Format == gfx::D3DFMT_D24X4S4 ||
                    desc.Format == gfx::D3DFMT_D15S1);
}

void DrawCharacterShadowPass(gfx::IDirect3DDevice9* device, ModelInstance* model) {
    if (!device || !Options().bShadow)
        return;
    MarkVolume(device, model);
}

void DrawSceneShadowPass(gfx::IDirect3DDevice9* device, const gfx::D3DXMATRIX& viewProjection) {
    if (!device || !Options().bShadow)
        return;
    LocalPlayerLink* lp = LocalPlayer();
    OBJECT* own = lp ? lp->PlayerObject() : nullptr;
    float at[3] = {0, 0, 0};
    // The own character's position is the centre of the reach test. The query writes through the
    // pointer packed into its argument, and a zero answer means there is no centre, so nothing is
    // drawn.
    if (!own ||
        !own->OnMessage(ObjectMessageKind::kPositionQuery, reinterpret_cast<intptr_t>(at), 0))
        return;
    gfx::D3DXMATRIX t;
    // Direct3D matrices multiply row vectors; transposed, each of the four registers from 2 on
    // receives one column, so one dot product gives one output component.
    gfx::D3DXMatrixTranspose(&t, &viewProjection);
    // Players are characters of this layer; the NPCs' models join when their subsystem lands.
    for (int32_t cls : {ObjectClassId::kNpc, ObjectClassId::kPlayerCharacter})
        ForEachObjectOfClass(cls, [&](OBJECT* o) {
            // Objects listed under these classes that are not a Pinokio, or have no model
            // instance, are passed over.
            auto* p = dynamic_cast<Pinokio*>(o);
            if (!p || !p->m_instance)
                return;
            const float dx = p->m_position.x - at[0], dz = p->m_position.z - at[2];
            // Squares are compared to save the root: dx 150 and dz 200 give 62500, exactly 250
            // squared, which still casts. Height plays no part.
            if (dx * dx + dz * dz > kSceneShadowReach * kSceneShadowReach)
                return;
            // A character off the terrain's cells (attribute 0) casts none.
            if (o->OnMessage(PinokioMessage::kCellAttribute, 0, 0) == 0 ||
                o->OnMessage(ObjectMessageKind::kDrawStateQuery, 0, 0) > 1)
                return;
            device->SetVertexShaderConstantF(2, &t._11, 4);
            MarkVolume(device, p->m_instance);
        });
}

void DrawShadowQuad(gfx::IDirect3DDevice9* device) {
    if (!device)
        return;
    gfx::D3DVIEWPORT9 vp{};
    device->GetViewport(&vp);
    // The quad is given in screen pixels with rhw 1, so it covers the viewport's size without any
    // transform.
    const float w = static_cast<float>(vp.Width), h = static_cast<float>(vp.Height);
    struct ScreenVertex {
        float x, y, z, rhw;
        uint32_t colour;
    } quad[4] = {{0, 0, 0, 1, kShadowQuadColour},
                 {w, 0, 0, 1, kShadowQuadColour},
                 {0, h, 0, 1, kShadowQuadColour},
                 {w, h, 0, 1, kShadowQuadColour}};
    device->SetRenderState(gfx::D3DRS_ZENABLE, 0);
    device->SetRenderState(gfx::D3DRS_FOGENABLE, 0);
    device->SetRenderState(gfx::D3DRS_CULLMODE, gfx::D3DCULL_NONE);
    device->SetRenderState(gfx::D3DRS_STENCILENABLE, 1);
    device->SetRenderState(gfx::D3DRS_STENCILREF, 1);
    device->SetRenderState(gfx::D3DRS_STENCILMASK, 0xFFFFFFFFu);
    // The comparison reads reference <= stored value, so with reference 1 it passes where the
    // count is 1 or more.
    device->SetRenderState(gfx::D3DRS_STENCILFUNC, gfx::D3DCMP_LESSEQUAL);
    device->SetRenderState(gfx::D3DRS_STENCILPASS, gfx::D3DSTENCILOP_KEEP);
    device->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 1);
    // The quad's alpha is 0x60, that is 96 of 255, so about 62 percent of the pixel is kept: a
    // channel of 200 falls to about 125.
    device->SetRenderState(gfx::D3DRS_SRCBLEND, gfx::D3DBLEND_SRCALPHA);
    device->SetRenderState(gfx::D3DRS_DESTBLEND, gfx::D3DBLEND_INVSRCALPHA);
    device->SetTexture(0, nullptr);
    // Colour and alpha both come from the vertex colour alone, since no texture is bound.
    device->SetTextureStageState(0, gfx::D3DTSS_COLOROP, gfx::D3DTOP_SELECTARG2);
    device->SetTextureStageState(0, gfx::D3DTSS_COLORARG2, gfx::D3DTA_DIFFUSE);
    device->SetTextureStageState(0, gfx::D3DTSS_ALPHAOP, gfx::D3DTOP_SELECTARG2);
    device->SetTextureStageState(0, gfx::D3DTSS_ALPHAARG2, gfx::D3DTA_DIFFUSE);
    // Pre-transformed vertices go through the fixed pipeline, so the vertex shader is unbound; it
    // is not bound again here.
    device->SetVertexShader(nullptr);
    device->SetFVF(gfx::D3DFVF_XYZRHW | gfx::D3DFVF_DIFFUSE);
    device->DrawPrimitiveUP(gfx::D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ScreenVertex));
    device->SetRenderState(gfx::D3DRS_ZENABLE, 1);
    device->SetRenderState(gfx::D3DRS_STENCILENABLE, 0);
    device->SetRenderState(gfx::D3DRS_FOGENABLE, 1);
    device->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 0);
}
