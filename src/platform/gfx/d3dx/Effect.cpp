#include "platform/gfx/d3dx/Effect.h"

#include <cctype>
#include <cstring>
#include <string>

#include "platform/gfx/TestControl.h"

namespace platform::gfx {

namespace {

// Identifiers, numbers and single punctuation marks; comments are skipped.
std::vector<std::string> Tokens(const std::string& s) {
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

bool IsParameterType(const std::string& t) {
    return t == "texture" || t == "float" || t == "float2" || t == "float3" || t == "float4" ||
           t == "float4x4" || t == "matrix" || t == "int" || t == "bool";
}

}  // namespace

ID3DXEffect::ID3DXEffect(IDirect3DDevice9* device, std::string source) : device_(device) {
    device_->AddRef();
    Parse(source);
}

ID3DXEffect::~ID3DXEffect() {
    for (auto& p : parameters_) {
        if (p.second.texture)
            p.second.texture->Release();
    }
    device_->Release();
}

void ID3DXEffect::Parse(const std::string& source) {
    std::vector<std::string> t = Tokens(source);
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
            while (j < t.size() && t[j] != "{")
                ++j;
            int d = 0;
            for (; j < t.size(); ++j) {
                if (t[j] == "{")
                    ++d;
                if (t[j] == "}" && --d == 0)
                    break;
                if (d == 1 && t[j] == "pass")
                    ++passes;
            }
            techniques_[name] = passes;
            i = j;
        } else if (depth == 0 && IsParameterType(t[i]) && i + 1 < t.size() &&
                   (std::isalpha(static_cast<unsigned char>(t[i + 1][0])) || t[i + 1][0] == '_') &&
                   (i + 2 >= t.size() || t[i + 2] != "(")) {
            parameters_[t[i + 1]].type = t[i];
        }
    }
}

uint32_t ID3DXEffect::AddRef() {
    return ++refs_;
}

uint32_t ID3DXEffect::Release() {
    uint32_t left = --refs_;
    if (left == 0)
        delete this;
    return left;
}

HRESULT ID3DXEffect::GetDevice(IDirect3DDevice9** device) {
    if (!device)
        return D3DERR_INVALIDCALL;
    device_->AddRef();
    *device = device_;
    return D3D_OK;
}

D3DXHANDLE ID3DXEffect::GetTechniqueByName(const char* name) {
    if (!name)
        return nullptr;
    auto it = techniques_.find(name);
    return it == techniques_.end() ? nullptr : it->first.c_str();
}

D3DXHANDLE ID3DXEffect::GetParameterByName(D3DXHANDLE, const char* name) {
    if (!name)
        return nullptr;
    auto it = parameters_.find(name);
    return it == parameters_.end() ? nullptr : it->first.c_str();
}

HRESULT ID3DXEffect::SetTechnique(D3DXHANDLE technique) {
    if (!technique || !techniques_.count(technique) || begun_)
        return D3DERR_INVALIDCALL;
    current_ = technique;
    return D3D_OK;
}

HRESULT ID3DXEffect::Begin(UINT* passes, DWORD) {
    if (begun_)
        return D3DERR_INVALIDCALL;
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
    return D3D_OK;
}

HRESULT ID3DXEffect::EndPass() {
    if (!inPass_)
        return D3DERR_INVALIDCALL;
    inPass_ = false;
    return D3D_OK;
}

HRESULT ID3DXEffect::End() {
    if (!begun_)
        return D3DERR_INVALIDCALL;
    begun_ = inPass_ = false;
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
    if (texture)
        texture->AddRef();
    if (p->texture)
        p->texture->Release();
    p->texture = texture;
    return D3D_OK;
}

HRESULT ID3DXEffect::GetTexture(D3DXHANDLE name, IDirect3DBaseTexture9** texture) {
    Parameter* p = Find(name);
    if (!p || !texture || p->type != "texture")
        return D3DERR_INVALIDCALL;
    *texture = p->texture;
    if (*texture)
        (*texture)->AddRef();
    return D3D_OK;
}

HRESULT ID3DXEffect::SetFloat(D3DXHANDLE name, float value) {
    Parameter* p = Find(name);
    if (!p || p->type == "texture")
        return D3DERR_INVALIDCALL;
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

HRESULT ID3DXEffect::SetVector(D3DXHANDLE name, const float* value4) {
    Parameter* p = Find(name);
    if (!p || !value4 || p->type == "texture")
        return D3DERR_INVALIDCALL;
    std::memcpy(p->values, value4, 4 * sizeof(float));
    return D3D_OK;
}

HRESULT ID3DXEffect::SetMatrix(D3DXHANDLE name, const D3DMATRIX* value) {
    Parameter* p = Find(name);
    if (!p || !value || p->type == "texture")
        return D3DERR_INVALIDCALL;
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
    auto* e = new ID3DXEffect(device, std::string(static_cast<const char*>(source), length));
    if (e->Begin(nullptr, 0) != D3D_OK) {
        e->Release();
        return D3DERR_INVALIDCALL;
    }
    e->End();
    *effect = e;
    return D3D_OK;
}

}  // namespace platform::gfx
