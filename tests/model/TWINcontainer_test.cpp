// The animated-mesh cache: a reference dropped per release, the entry gone with its last one.
#include "model/TWINcontainer.h"

#include <gtest/gtest.h>

TEST(MeshAnimationCache, AnEntryGoesWithItsLastReference) {
    TWINcontainer cache;
    int meshA = 0, meshB = 0;
    cache.Add(7, &meshA);
    cache.Add(7, &meshA);
    cache.Add(7, &meshB);
    cache.Add(8, &meshA);
    ASSERT_EQ(cache.RefCount(7, &meshA), 2);
    cache.Release(7, &meshA);
    EXPECT_EQ(cache.RefCount(7, &meshA), 1);
    EXPECT_EQ(cache.Size(), 3u);
    cache.Release(7, &meshA);
    EXPECT_EQ(cache.RefCount(7, &meshA), 0) << "removed on the second release";
    EXPECT_EQ(cache.Size(), 2u);
    // Absent entries change nothing; the others keep their counts.
    cache.Release(7, &meshA);
    cache.Release(9, &meshB);
    EXPECT_EQ(cache.RefCount(7, &meshB), 1);
    EXPECT_EQ(cache.RefCount(8, &meshA), 1);
    // The head of the list goes as well as one in the middle.
    cache.Release(7, &meshB);
    cache.Release(8, &meshA);
    EXPECT_EQ(cache.Size(), 0u);
    EXPECT_EQ(&MeshAnimationCache(), &MeshAnimationCache());
}
