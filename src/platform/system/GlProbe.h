#pragma once
// What the GL driver tells of itself, learnt once per process from one hidden window and one
// throwaway context: the system facts (video memory, driver strings) and the GL device's
// adapter description both read it, so the client starts a context for the query once and the
// real device once, instead of a query context for each reader.
#include <string>

namespace platform::system {

struct GlProbeResult {
    bool available = false;  // a context could be made
    std::string vendor, renderer, version;
    int glVersion = 0;  // epoxy's form: 21 for 2.1
    bool framebufferObjects = false;
    bool s3tc = false;
    int maxTextureSize = 0;
    int textureUnits = 1;
    int vertexUniformComponents = 0;
    int videoMemoryMB = 0;  // 0 when the driver does not say
};

// The probe's result; the first call makes the hidden window and context (the caller need not
// hold video: the probe takes its own reference). Later calls return the kept result.
const GlProbeResult& ProbeGl();

// How many probe contexts this process has made (for the start-up test).
int GlProbeContextsMade();

}  // namespace platform::system
