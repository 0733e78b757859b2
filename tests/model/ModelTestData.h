#pragma once
// Fixtures of the model tests: a fresh install folder (the install root points at it, the log is
// captured) and builders of small skeletons, skins and animations written with the format
// writers.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/Startup.h"
#include "fakes/LogCapture.h"
#include "framework/Log.h"
#include "model/ModelFiles.h"
#include "net/NetReader.h"

namespace modeltest {

using modelfiles::Bytes;

inline modelfiles::Matrix Translation(float x, float y, float z) {
    modelfiles::Matrix m = modelfiles::IdentityMatrix();
    m._41 = x;
    m._42 = y;
    m._43 = z;
    return m;
}

// Bones given as {name, parent}; bone i sits at (0, i, 0) relative to the origin.
inline modelfiles::BonFile Skeleton(const std::vector<std::pair<std::string, std::string>>& bones,
                                    bool extended = false, float scale = 1.0f) {
    modelfiles::BonFile b;
    b.extended = extended;
    if (extended) {
        b.SetHeaderFloat(2.0f);
        b.SetStoredScale(scale);
    }
    float y = 0;
    for (const auto& [name, parent] : bones)
        b.bones.push_back({name, parent, Translation(0, y++, 0)});
    return b;
}

// A skin of K influences with one triangle per combination's worth of faces.
inline modelfiles::SkinFile Skin(int k, uint8_t version = 4, float top = 10.0f) {
    modelfiles::SkinFile s;
    s.version = version;
    s.format = k;
    s.boundsMin[0] = -1;
    s.boundsMax[0] = 1;
    s.boundsMax[1] = top;
    s.vertexCount = 3;
    const float n[3] = {0, 0, 1};
    const float w[3] = {0.5f, 0.25f, 0.125f};
    const uint8_t idx[4] = {0, 1, 2, 3};
    for (int v = 0; v < 3; ++v) {
        const float p[3] = {static_cast<float>(v), 0, 0};
        modelfiles::PutSkinVertex(s.vertices, k, p, w, idx, n, 0, 0);
    }
    s.indices = {0, 1, 2};
    modelfiles::SkinCombination c;
    c.faceCount = 1;
    c.vertexCount = 3;
    c.bones[0] = 1;
    c.bones[27] = 9;
    s.combinations.push_back(c);
    return s;
}

// A fresh install folder: the install root points at it for the test's life.
class InstallFolder {
public:
    InstallFolder() {
        root_ = log_.Dir().string() + "/";
        safe_strcpy(InstallRoot(), root_.c_str(), kInstallRootSize);
    }
    ~InstallFolder() { ResetStartupValuesForTests(); }

    // rel uses '/' below the install folder.
    void Write(const std::string& rel, const Bytes& bytes) const {
        std::filesystem::path p = log_.Dir() / rel;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    void Remove(const std::string& rel) const { std::filesystem::remove(log_.Dir() / rel); }
    bool LogHas(const std::string& part) const {
        for (const std::string& l : log_.Lines())
            if (l.find(part) != std::string::npos)
                return true;
        return false;
    }
    int LogCount(const std::string& part) const {
        int n = 0;
        for (const std::string& l : log_.Lines())
            n += l.find(part) != std::string::npos;
        return n;
    }
    const std::string& Root() const { return root_; }
    std::vector<std::string> LogLines() const { return log_.Lines(); }

private:
    fakes::LogCapture log_;
    std::string root_;
};

}  // namespace modeltest
