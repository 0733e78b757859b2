#pragma once
// Pictures made ahead of their load. A start-up that knows which files its first scene will load
// hands them here while the device is still being made; one worker thread reads each file and
// makes the pixels LoadFromFile would make for it (decoded, colour-keyed, resized, mip-mapped and
// converted), and LoadFromFile answers from that result when the file and the parameters match.
//
// Whatever the worker does, a load gives what it gives without it: a file the worker has not
// reached yet is taken over by the loader (the worker skips it), one it is making is waited for,
// one that changed on disk since, asked for with other parameters or already taken is loaded
// afresh, and one that could not be read or decoded is left to the loader, which meets the same
// failure and reports it as it always does.
#include <functional>
#include <string>
#include <vector>

#include "platform/gfx/image/ImageCodec.h"

namespace platform::gfx::image {

// The parameters one picture will be loaded with, chosen from the file's own description (what
// GetInfoFromFile reports), for loaders whose parameters hang on the file's format. It runs on
// the worker, so it reads nothing but what it captured.
using PrefetchParams = std::function<LoadParams(const ImageInfo&)>;

struct PrefetchRequest {
    std::string path;  // as the loader will name it (game spelling is fine)
    PrefetchParams params;
};

struct PrefetchCounts {
    int requested = 0;   // distinct paths asked for
    int made = 0;        // pictures the worker made
    int taken = 0;       // loads answered from them
    int loadedHere = 0;  // files the loader reached before the worker and made itself
    int failed = 0;      // files the worker could not read or decode
    int dropped = 0;     // pictures made and never taken
};

// Starts the worker on the requests, in their order (a path named twice is made once, for its
// first request). False when nothing was begun: no requests, a prefetch already running, or no
// thread to be had; the loads then go as they always do.
bool BeginImagePrefetch(std::vector<PrefetchRequest> requests);

// LoadFromFile's look-up: true with the worker's picture and the file's description when the
// file at path, unchanged since the worker read it, was made with exactly these parameters.
// The picture is handed over, so only the first such load takes it.
bool TakePrefetchedImage(const std::string& path, const LoadParams& params, Image* out,
                         ImageInfo* info);

// Waits until the worker has ended (every file made, failed or taken over); the pictures stay.
void WaitForImagePrefetch();

// Stops the worker after the file it is on, drops every picture and returns what happened.
// Nothing is looked up afterwards.
PrefetchCounts EndImagePrefetch();

// Tests: false makes BeginImagePrefetch find no thread to start.
void SetImagePrefetchThreadsForTests(bool available);

}  // namespace platform::gfx::image
