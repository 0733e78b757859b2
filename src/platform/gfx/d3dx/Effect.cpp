/*
 * Turns the text of a Direct3D effect into tables of techniques, passes, samplers, functions and
 * parameters, then replays a chosen pass on the device. Parse fills the tables once, from the
 * constructor, and afterwards the setters change only parameter values and textures. Drawing goes
 * Begin, BeginPass, EndPass, End; BeginPass sends sampler states, textures and stage states to the
 * device and hands it an EffectPass naming the shader functions, samplers and non-texture
 * parameters. A call out of order returns D3DERR_INVALIDCALL, except that End also closes a pass
 * left open. Handles are simply names, so a lookup works with a returned handle or a plain string.
 */
#include "platform/gfx/d3dx/Effect.h"

#include <strings.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/gfx/Core.h"
#include "platform/gfx/TestControl.h"

namespace platform::gfx {

namespace {

// Identifiers, numbers and single punctuation marks; comments are skipped.
std::vector<std::string> Tokens(const std::string& s) {
    // A number with a point becomes three tokens: 2.5 gives "2", "." and "5". Quoted strings yield
    // no token, so words inside them cannot be mistaken for declarations.
    std::vector<std::string> out;
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (std::isspace(c)) {
            ++i;
        } else if (s.compare(i, 2, "//") == 0) {
            while (i < s.size() && s[i] != '\n')
                ++i;
        } else if (s.compare(i, 2, "/*") == 0) {
            size_t end = s.find("*/", i + 2);
            // An unclosed comment swallows the rest of the text, which ends the loop; an unclosed
            // quote does the same below.
            i = end == std::string::npos ? s.size() : end + 2;
        } else if (c == '"') {
            size_t end = s.find('"', i + 1);
            i = end == std::string::npos ? s.size() : end + 1;
        } else if (std::isalnum(c) || c == '_') {
            size_t start = i;
            while (i < s.size() &&
                   (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_')) {
                ++i;
            }
            out.push_back(s.substr(start, i - start));
        } else {
            out.push_back(std::string(1, s[i]));
            ++i;
        }
    }
    return out;
}

// Ignores case, for state names and their values. Parse compares keywords such as technique and
// sampler_state exactly.
bool Same(const std::string& a, const char* b) {
    return strcasecmp(a.c_str(), b) == 0;
}

// The value names the effect states use.
bool StateValue(const std::string& v, DWORD* out) {
    // One table serves filters, address modes, texture operations and texture arguments, so the
    // same number recurs under several names: Linear, Mirror, SelectArg1 and Texture are all 2.
    // The lookup does not know which state it is for; the caller pairs the number with a state
    // type.
    static const std::pair<const char*, DWORD> kValues[] = {
        {"None", 0},       {"Point", 1},      {"Linear", 2},     {"Anisotropic", 3},
        {"Wrap", 1},       {"Mirror", 2},     {"Clamp", 3},      {"Border", 4},
        {"Disable", 1},    {"SelectArg1", 2}, {"SelectArg2", 3}, {"Modulate", 4},
        {"Modulate2x", 5}, {"Modulate4x", 6}, {"Add", 7},        {"Diffuse", 0},
        {"Current", 1},    {"Texture", 2},    {"TFactor", 3},    {"Specular", 4}};
    for (const auto& [name, value] : kValues) {
        if (Same(v, name)) {
            *out = value;
            return true;
        }
    }
    // Base 0 lets the prefix choose the radix: "16" and "0x10" both give 16. Any other unknown
    // word returns false and leaves out alone, so callers drop that state.
    if (!v.empty() && std::isdigit(static_cast<unsigned char>(v[0]))) {
        *out = DWORD(std::strtoul(v.c_str(), nullptr, 0));
        return true;
    }
    return false;
}

// Parse uses this in two ways: to recognise a parameter declaration, and to keep a constructor
// call from passing for a function. In "float4 c = float4(1, 0, 0, 1);" the tokens "=", "float4",
// "(" have the shape of a function header, and this test rejects them.
bool IsParameterType(const std::string& t) {
    return t == "texture" || t == "float" || t == "float2" || t == "float3" || t == "float4" ||
           t == "float4x4" || t == "matrix" || t == "int" || t == "bool";
}

}  // namespace

ID3DXEffect::ID3DXEffect(IDirect3DDevice9* device, std::string source)
    : device_(device), active_(std::make_unique<EffectPass>()) {
    // The effect keeps its own device reference until the destructor, since every pass call goes
    // through device_.
    device_->AddRef();
    Parse(source);
}

ID3DXEffect::~ID3DXEffect() {
    // Must come first: inside a pass the device has been given the pointer to active_, which has
    // to be withdrawn while both the device reference and active_ still exist.
    LeavePass();
    for (auto& p : parameters_) {
        if (p.second.texture)
            p.second.texture->Release();
    }
    device_->Release();
}

void ID3DXEffect::Parse(const std::string& source) {
    std::vector<std::string> t = Tokens(source);
    // Brace depth outside the constructs handled below. Declarations count only at depth 0, so the
    // members of a struct do not become effect parameters. The technique, sampler and function
    // branches move i to their own closing brace, so those braces never alter depth.
    int depth = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] == "{") {
            ++depth;
        } else if (t[i] == "}") {
            depth = depth > 0 ? depth - 1 : 0;
        } else if (depth == 0 && t[i] == "technique" && i + 1 < t.size()) {
            std::string name = t[i + 1];
            UINT passes = 0;
            size_t j = i + 2;
            // Skips whatever stands between the technique's name and its body, such as
            // annotations.
            while (j < t.size() && t[j] != "{")
                ++j;
            int d = 0;
            std::vector<PassInfo> infos;
            size_t passBody = 0;
            // For "technique T { pass P { ... } }" the first brace makes d 1, "pass" adds an
            // entry, and the second brace makes d 2 and marks the body's start. The brace closing
            // the pass hands that range to ParsePass before d drops back to 1; the last one makes
            // d 0 and ends the scan.
            for (; j < t.size(); ++j) {
                if (t[j] == "{") {
                    ++d;
                    if (d == 2)
                        passBody = j + 1;
                }
                if (t[j] == "}") {
                    if (d == 2 && !infos.empty())
                        ParsePass(t, passBody, j, &infos.back());
                    if (--d == 0)
                        break;
                }
                if (d == 1 && t[j] == "pass") {
                    ++passes;
                    infos.emplace_back();
                }
            }
            // The count and the PassInfo list grow together above, so both maps agree on the
            // number of passes. A repeated technique name replaces the earlier one.
            techniques_[name] = passes;
            passes_[name] = std::move(infos);
            i = j;
        } else if (depth == 0 && (t[i] == "sampler" || t[i] == "sampler2D") && i + 4 < t.size() &&
                   t[i + 2] == "=" && t[i + 3] == "sampler_state") {
            SamplerInfo& info = samplers_[t[i + 1]];
            size_t j = i + 4;
            if (j < t.size() && t[j] == "{")
                ++j;
            for (; j < t.size() && t[j] != "}"; ++j) {
                // Only a token followed by "=" starts an assignment; values and semicolons are
                // stepped over one at a time.
                if (j + 1 >= t.size() || t[j + 1] != "=")
                    continue;
                // The form is Texture = <name>, which puts the parameter's name three tokens after
                // the keyword. Only the name is kept; the texture is looked up when a pass begins,
                // so the parameter may be declared after the sampler.
                if (Same(t[j], "Texture") && j + 3 < t.size() && t[j + 2] == "<") {
                    info.texture = t[j + 3];
                    continue;
                }
                static const std::pair<const char*, D3DSAMPLERSTATETYPE> kStates[] = {
                    {"MinFilter", D3DSAMP_MINFILTER},
                    {"MagFilter", D3DSAMP_MAGFILTER},
                    {"MipFilter", D3DSAMP_MIPFILTER},
                    {"AddressU", D3DSAMP_ADDRESSU},
                    {"AddressV", D3DSAMP_ADDRESSV}};
                DWORD value = 0;
                for (const auto& [n, type] : kStates) {
                    // "MinFilter = Linear" stores D3DSAMP_MINFILTER with 2. Entries are replayed
                    // in source order, so the last of two assignments to one state wins.
                    if (Same(t[j], n) && j + 2 < t.size() && StateValue(t[j + 2], &value))
                        info.states.push_back({type, value});
                }
            }
            i = j;
        } else if (depth == 0 && i + 2 < t.size() && t[i + 2] == "(" &&
                   (std::isalpha(static_cast<unsigned char>(t[i + 1][0])) || t[i + 1][0] == '_') &&
                   !IsParameterType(t[i + 1])) {
            // A function: its body's tokens tell which samplers it reads, in order.
            size_t j = i + 3;
            while (j < t.size() && t[j] != "{" && t[j] != ";")
                ++j;
            // A prototype ends at ";" and records no function.
            if (j < t.size() && t[j] == "{") {
                std::string name = t[i + 1];
                int d = 0;
                size_t start = j;
                for (; j < t.size(); ++j) {
                    if (t[j] == "{")
                        ++d;
                    if (t[j] == "}" && --d == 0)
                        break;
                }
                // The stored range starts with the opening brace and stops before the closing one;
                // BeginPass searches it for sampler names.
                functions_[name].assign(t.begin() + long(start), t.begin() + long(j));
                i = j;
            }
        } else if (depth == 0 && IsParameterType(t[i]) && i + 1 < t.size() &&
                   (std::isalpha(static_cast<unsigned char>(t[i + 1][0])) || t[i + 1][0] == '_') &&
                   (i + 2 >= t.size() || t[i + 2] != "(")) {
            // Records the type alone, which later separates textures from numeric parameters; an
            // initialiser in the source is not read here.
            parameters_[t[i + 1]].type = t[i];
        }
    }
}

void ID3DXEffect::ParsePass(const std::vector<std::string>& t, size_t begin, size_t end,
                            PassInfo* pass) {
    // The range is half open, and each pattern checks its furthest token against end, so a
    // truncated assignment never reads into the next pass.
    for (size_t j = begin; j < end; ++j) {
        // VertexShader = compile vs_1_1 VS_Copy4();   PixelShader = NULL;
        if ((Same(t[j], "VertexShader") || Same(t[j], "PixelShader")) && j + 2 < end &&
            t[j + 1] == "=") {
            // In "compile vs_1_1 VS_Copy4()" the function name is two tokens after "compile", at j
            // + 4. Any other value, such as NULL, leaves the name empty.
            std::string fn;
            if (t[j + 2] == "compile" && j + 4 < end)
                fn = t[j + 4];
            (Same(t[j], "VertexShader") ? pass->vertexFunction : pass->pixelFunction) = fn;
            continue;
        }
        // Name [ n ] = value
        if (j + 5 >= end || t[j + 1] != "[" || t[j + 3] != "]" || t[j + 4] != "=")
            continue;
        // The index is the sampler unit or the texture stage, depending on the name before the
        // bracket. Units from kMaxSamplers up are dropped here, so BeginPass can use the stored
        // ones unchecked.
        DWORD unit = DWORD(std::strtoul(t[j + 2].c_str(), nullptr, 10));
        if (unit >= kMaxSamplers)
            continue;
        if (Same(t[j], "Sampler") && t[j + 5] == "(" && j + 6 < end) {
            pass->samplers.push_back({unit, t[j + 6]});
        } else if (Same(t[j], "Texture") && t[j + 5] == "<" && j + 6 < end) {
            pass->textures.push_back({unit, t[j + 6]});
        } else {
            static const std::pair<const char*, D3DTEXTURESTAGESTATETYPE> kStages[] = {
                {"ColorOp", D3DTSS_COLOROP},     {"ColorArg1", D3DTSS_COLORARG1},
                {"ColorArg2", D3DTSS_COLORARG2}, {"AlphaOp", D3DTSS_ALPHAOP},
                {"AlphaArg1", D3DTSS_ALPHAARG1}, {"AlphaArg2", D3DTSS_ALPHAARG2}};
            DWORD value = 0;
            for (const auto& [n, type] : kStages) {
                // "ColorOp[0] = Modulate" becomes stage 0, D3DTSS_COLOROP, 4. An unknown state
                // name or value adds nothing.
                if (Same(t[j], n) && StateValue(t[j + 5], &value))
                    pass->stages.push_back({unit, type, value});
            }
        }
    }
}

uint32_t ID3DXEffect::AddRef() {
    return ++refs_;
}

uint32_t ID3DXEffect::Release() {
    // The count is copied first because refs_ no longer exists after delete.
    uint32_t left = --refs_;
    if (left == 0)
        delete this;
    return left;
}

HRESULT ID3DXEffect::GetDevice(IDirect3DDevice9** device) {
    if (!device)
        return D3DERR_INVALIDCALL;
    // The caller receives a reference of its own and must release it.
    device_->AddRef();
    *device = device_;
    return D3D_OK;
}

D3DXHANDLE ID3DXEffect::GetTechniqueByName(const char* name) {
    if (!name)
        return nullptr;
    auto it = techniques_.find(name);
    // The handle points into the map's key. It stays valid for the effect's lifetime because no
    // technique is added or removed after Parse; parameter handles work the same way.
    return it == techniques_.end() ? nullptr : it->first.c_str();
}

D3DXHANDLE ID3DXEffect::GetParameterByName(D3DXHANDLE, const char* name) {
    if (!name)
        return nullptr;
    auto it = parameters_.find(name);
    return it == parameters_.end() ? nullptr : it->first.c_str();
}

HRESULT ID3DXEffect::SetTechnique(D3DXHANDLE technique) {
    // The technique cannot change between Begin and End, because BeginPass checks its index
    // against current_.
    if (!technique || !techniques_.count(technique) || begun_)
        return D3DERR_INVALIDCALL;
    current_ = technique;
    return D3D_OK;
}

HRESULT ID3DXEffect::Begin(UINT* passes, DWORD) {
    if (begun_)
        return D3DERR_INVALIDCALL;
    // With no technique chosen, the map's first one is taken and remains selected after End.
    if (current_.empty()) {
        if (techniques_.empty())
            return D3DERR_INVALIDCALL;
        current_ = techniques_.begin()->first;
    }
    if (passes)
        *passes = techniques_[current_];
    begun_ = true;
    return D3D_OK;
}

HRESULT ID3DXEffect::BeginPass(UINT pass) {
    if (!begun_ || inPass_ || pass >= techniques_[current_])
        return D3DERR_INVALIDCALL;
    inPass_ = true;
    pass_ = pass;
    NoteDeviceLog(device_, "Effect " + current_ + " pass " + std::to_string(pass));
    const std::vector<PassInfo>& infos = passes_[current_];
    if (pass >= infos.size())
        return D3D_OK;
    const PassInfo& info = infos[pass];
    *active_ = EffectPass{};
    active_->vertexFunction = info.vertexFunction;
    active_->pixelFunction = info.pixelFunction;
    activeTextures_.clear();
    // Sampler units: as the pass assigns them, else in the order the pixel function first
    // reads each sampler.
    std::vector<std::pair<DWORD, std::string>> units = info.samplers;
    // Without Sampler[n] lines, units are handed out from 0 by first appearance in the function
    // body. If it reads B, then A, then B again, B gets unit 0 and A unit 1; the inner loop
    // rejects the repeat.
    if (units.empty() && !info.pixelFunction.empty()) {
        auto fn = functions_.find(info.pixelFunction);
        if (fn != functions_.end()) {
            for (const std::string& tok : fn->second) {
                bool known = samplers_.count(tok) != 0;
                for (const auto& u : units)
                    known = known && u.second != tok;
                if (known && units.size() < kMaxSamplers)
                    units.push_back({DWORD(units.size()), tok});
            }
        }
    }
    for (const auto& [unit, name] : units) {
        // The name and unit are passed on even when no sampler_state block declares that sampler;
        // only its states and texture are then skipped.
        active_->samplers.push_back({name, unit});
        auto s = samplers_.find(name);
        if (s == samplers_.end())
            continue;
        for (const auto& [type, value] : s->second.states)
            device_->SetSamplerState(unit, type, value);
        if (!s->second.texture.empty())
            PushTexture(unit, s->second.texture);
    }
    // Runs after the samplers, so at this point a Texture[n] line overrides the texture a sampler
    // has just put on unit n.
    for (const auto& [unit, name] : info.textures)
        PushTexture(unit, name);
    for (const StageState& st : info.stages)
        device_->SetTextureStageState(st.stage, st.type, st.value);
    // Every non-texture parameter goes along, whether or not this pass's functions use it.
    for (auto& [name, p] : parameters_) {
        if (p.type != "texture")
            active_->floats.push_back({name, p.values});
    }
    // Comes last, so that the device is given a fully filled EffectPass.
    SetEffectPass(device_, active_.get());
    return D3D_OK;
}

void ID3DXEffect::PushTexture(DWORD unit, const std::string& parameter) {
    auto p = parameters_.find(parameter);
    if (p == parameters_.end() || p->second.type != "texture")
        return;
    // Recorded even while the parameter holds no texture, so a SetTexture call later in the pass
    // still reaches this unit.
    activeTextures_.push_back({unit, parameter});
    device_->SetTexture(unit, p->second.texture);
}

// Shared by EndPass, End and the destructor, and harmless outside a pass. Textures and states
// already set on the device stay as they are; clearing activeTextures_ only stops later SetTexture
// calls from reaching it.
void ID3DXEffect::LeavePass() {
    if (inPass_)
        SetEffectPass(device_, nullptr);
    inPass_ = false;
    activeTextures_.clear();
}

HRESULT ID3DXEffect::EndPass() {
    if (!inPass_)
        return D3DERR_INVALIDCALL;
    LeavePass();
    return D3D_OK;
}

HRESULT ID3DXEffect::End() {
    if (!begun_)
        return D3DERR_INVALIDCALL;
    LeavePass();
    begun_ = false;
    return D3D_OK;
}

ID3DXEffect::Parameter* ID3DXEffect::Find(D3DXHANDLE name) {
    if (!name)
        return nullptr;
    auto it = parameters_.find(name);
    return it == parameters_.end() ? nullptr : &it->second;
}

HRESULT ID3DXEffect::SetTexture(D3DXHANDLE name, IDirect3DBaseTexture9* texture) {
    Parameter* p = Find(name);
    if (!p || p->type != "texture")
        return D3DERR_INVALIDCALL;
    // The new reference is taken before the old one is dropped. If the same texture is set again
    // and this effect holds its last reference, the count goes 1, 2, 1 instead of touching 0 and
    // destroying it.
    if (texture)
        texture->AddRef();
    if (p->texture)
        p->texture->Release();
    p->texture = texture;
    // Inside a pass the device follows at once, so the next draw sees the new texture.
    for (const auto& [unit, parameter] : activeTextures_) {
        if (parameter == name)
            device_->SetTexture(unit, texture);
    }
    return D3D_OK;
}

HRESULT ID3DXEffect::GetTexture(D3DXHANDLE name, IDirect3DBaseTexture9** texture) {
    Parameter* p = Find(name);
    if (!p || !texture || p->type != "texture")
        return D3DERR_INVALIDCALL;
    *texture = p->texture;
    // The caller must release what it gets. A parameter with no texture yields null and still
    // returns D3D_OK.
    if (*texture)
        (*texture)->AddRef();
    return D3D_OK;
}

HRESULT ID3DXEffect::SetFloat(D3DXHANDLE name, float value) {
    Parameter* p = Find(name);
    if (!p || p->type == "texture")
        return D3DERR_INVALIDCALL;
    // Writes the first component only; the rest of a vector or matrix parameter keeps its values.
    p->values[0] = value;
    return D3D_OK;
}

HRESULT ID3DXEffect::GetFloat(D3DXHANDLE name, float* value) {
    Parameter* p = Find(name);
    if (!p || !value || p->type == "texture")
        return D3DERR_INVALIDCALL;
    *value = p->values[0];
    return D3D_OK;
}

HRESULT ID3DXEffect::SetMatrix(D3DXHANDLE name, const D3DMATRIX* value) {
    Parameter* p = Find(name);
    if (!p || !value || p->type == "texture")
        return D3DERR_INVALIDCALL;
    // Copies all 16 floats in row order, without transposing, whatever numeric type the parameter
    // was declared with.
    std::memcpy(p->values, &value->m[0][0], 16 * sizeof(float));
    return D3D_OK;
}

HRESULT D3DXCreateEffect(IDirect3DDevice9* device, const void* source, UINT length, const void*,
                         void*, DWORD, void*, ID3DXEffect** effect, void** errors) {
    if (errors)
        *errors = nullptr;
    if (!device || !source || !effect)
        return D3DERR_INVALIDCALL;
    *effect = nullptr;
    // The length is passed explicitly, so the source needs no terminating zero.
    auto* e = new ID3DXEffect(device, std::string(static_cast<const char*>(source), length));
    // Begin serves as a check that the text held at least one technique, since it fails when there
    // is none. On success it also leaves the first technique selected, so a caller may draw
    // without SetTechnique.
    if (e->Begin(nullptr, 0) != D3D_OK) {
        e->Release();
        return D3DERR_INVALIDCALL;
    }
    e->End();
    *effect = e;
    return D3D_OK;
}

}  // namespace platform::gfx
