// Pictures made ahead on the worker: a load that finds one gets exactly what it would have made
// itself; every other load (other parameters, a changed file, a broken one, a second load, one
// that overtook the worker, no thread at all) goes as it always did.
#include "platform/gfx/image/ImagePrefetch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "ImageTestUtil.h"
#include "platform/fs/FileSystem.h"
#include "platform/gfx/image/ImageConvert.h"

namespace img = platform::gfx::image;

namespace {

// Includes the opaque alpha, because the colour key is compared as a whole ARGB value.
constexpr uint32_t kMagenta = 0xFFFF00FFu;

// What the interface loads its pictures with: a power-of-two size, one level, 32-bit, magenta
// keyed out.
img::LoadParams InterfaceParams() {
    // Width and height keep their defaults, which round the file's size up to powers of two: a
    // picture 50 pixels wide loads 64 wide.
    img::LoadParams p;
    p.mipLevels = 1;
    p.format = img::Format::A8R8G8B8;
    p.colorKey = kMagenta;
    return p;
}

img::PrefetchRequest Request(const std::string& path, img::LoadParams params) {
    // A request carries a rule that turns the file's description into parameters, not the
    // parameters themselves. This rule ignores the description; it captures params by value,
    // because the worker may call it after this function has returned.
    return {path, [params](const img::ImageInfo&) { return params; }};
}

void ExpectSameImage(const img::Image& a, const img::Image& b) {
    EXPECT_EQ(a.format, b.format);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.mipLevels, b.mipLevels);
    EXPECT_EQ(a.faces, b.faces);
    // Compared inside EXPECT_TRUE so that a mismatch prints this message and not the bytes of both
    // pictures.
    EXPECT_TRUE(a.surfaces == b.surfaces) << "the pixels differ";
}

void ExpectSameInfo(const img::ImageInfo& a, const img::ImageInfo& b) {
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.mipLevels, b.mipLevels);
    EXPECT_EQ(a.format, b.format);
    EXPECT_EQ(a.fileFormat, b.fileFormat);
}

// The prefetch, its thread switch and the file system cache are shared by the whole process, so
// the fixture puts them back after each test. Each test writes its files into dir and may leave a
// prefetch open when an assertion ends it early.
class ImagePrefetch : public ::testing::Test {
protected:
    ImagePrefetch() {
        dir = std::filesystem::temp_directory_path() /
              ("image_prefetch_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    ~ImagePrefetch() override {
        // Ended before the directory goes, so the worker is not reading files while they are
        // deleted. It also closes a prefetch left open by a failed test, which would make the next
        // BeginImagePrefetch return false.
        img::EndImagePrefetch();
        // Undoes the switch made by the test that runs without a thread.
        img::SetImagePrefetchThreadsForTests(true);
        // The overload with an error code does not throw, which matters inside a destructor.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        // The directory was removed through std::filesystem, so what platform::fs remembers about
        // it has to be dropped.
        platform::fs::InvalidateCache();
    }

    // A picture of an odd size with magenta in it, so that the key, the resize and the
    // conversion all have work to do.
    std::string Write(const std::string& name, img::FileFormat format, uint32_t w = 37,
                      uint32_t h = 21) {
        // JPEG stores no alpha, so its source picture is made opaque from the start.
        img::Image picture = image_test::Pattern(w, h, format != img::FileFormat::Jpg);
        // Every third pixel of the middle row gets the key colour; at the default size that is row
        // 10.
        for (uint32_t x = 0; x < w; x += 3)
            picture.SetPixel32(x, h / 2, kMagenta);
        const std::string path = (dir / name).string();
        // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_EQ(img::SaveToFile(path, picture, format), img::Status::Ok);
        // Some tests rewrite a file under the same name, and the next lookup must see the new one.
        platform::fs::InvalidateCache();
        return path;
    }

    // Puts raw bytes on disk, for files that the image writers would not produce.
    std::string WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = (dir / name).string();
        EXPECT_TRUE(platform::fs::WriteWholeFile(path, bytes.data(), bytes.size()));
        platform::fs::InvalidateCache();
        return path;
    }

    // The load as it goes with nothing made ahead.
    static img::Status PlainLoad(const std::string& path, const img::LoadParams& p, img::Image* out,
                                 img::ImageInfo* info) {
        // This is the same call the tests make for a prefetched load. It is plain only while the
        // worker has nothing to hand out for the path: before a prefetch begins, after it has
        // ended, or once the picture has been taken.
        return img::LoadFromFile(path, p, out, info);
    }

    std::filesystem::path dir;
};

TEST_F(ImagePrefetch, APictureMadeAheadIsTheOneTheLoadWouldMake) {
    img::LoadParams mipped = InterfaceParams();
    mipped.mipLevels = 0;  // a full chain
    img::LoadParams dxt = InterfaceParams();
    dxt.format = img::Format::DXT3;
    // Zero turns colour keying off.
    dxt.colorKey = 0;
    img::LoadParams sixteen = InterfaceParams();
    sixteen.format = img::Format::A4R4G4B4;
    struct Case {
        const char* name;
        img::FileFormat file;
        img::LoadParams params;
    } cases[] = {
        {"key.bmp", img::FileFormat::Bmp, InterfaceParams()},
        {"mips.png", img::FileFormat::Png, mipped},
        {"sixteen.tga", img::FileFormat::Tga, sixteen},
        {"photo.jpg", img::FileFormat::Jpg, InterfaceParams()},
        {"glass.dds", img::FileFormat::Dds, dxt},
    };
    std::vector<img::PrefetchRequest> requests;
    std::vector<img::Image> expected(std::size(cases));
    std::vector<img::ImageInfo> expectedInfo(std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string path = Write(cases[i].name, cases[i].file);
        // The expected pictures are made before the prefetch begins, so the worker can have no
        // part in them.
        ASSERT_EQ(PlainLoad(path, cases[i].params, &expected[i], &expectedInfo[i]),
                  img::Status::Ok);
        requests.push_back(Request(path, cases[i].params));
    }
    // A path asked for twice is made once.
    requests.push_back(Request((dir / "key.bmp").string(), InterfaceParams()));

    ASSERT_TRUE(img::BeginImagePrefetch(std::move(requests)));
    // Without this wait a load could overtake the worker and make its own picture, and the count
    // of taken ones would vary from run to run.
    img::WaitForImagePrefetch();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        img::Image got;
        img::ImageInfo info;
        // The first in another spelling: the same file, found where it resolves to.
        const std::string name = i == 0 ? "KEY.BMP" : cases[i].name;
        // The parameters are equal to those of the request, which is what lets the worker's
        // picture answer this load.
        ASSERT_EQ(img::LoadFromFile((dir / name).string(), cases[i].params, &got, &info),
                  img::Status::Ok);
        ExpectSameImage(got, expected[i]);
        ExpectSameInfo(info, expectedInfo[i]);
    }
    const img::PrefetchCounts c = img::EndImagePrefetch();
    // Six requests went in, but the repeated key.bmp is not counted again.
    EXPECT_EQ(c.requested, 5);
    EXPECT_EQ(c.made, 5);
    EXPECT_EQ(c.taken, 5) << "every load above was answered from the worker";
    EXPECT_EQ(c.dropped, 0);
}

TEST_F(ImagePrefetch, ParametersFollowTheFilesOwnDescription) {
    img::Image source = image_test::Pattern(8, 8), dxt;
    ASSERT_EQ(img::ConvertFormat(source, img::Format::DXT3, &dxt), img::Status::Ok);
    const std::string path = (dir / "glass.dds").string();
    ASSERT_EQ(img::SaveToFile(path, dxt, img::FileFormat::Dds), img::Status::Ok);
    // The rule sees what GetInfoFromFile reports, as the loader that picks by format does.
    auto rule = [](const img::ImageInfo& file) {
        img::LoadParams p = InterfaceParams();
        // A DXT3 file stays compressed and is not keyed, while other files get the usual interface
        // parameters. The result therefore depends on what the file says about itself.
        if (file.format == img::Format::DXT3) {
            p.format = img::Format::DXT3;
            p.colorKey = 0;
        }
        return p;
    };
    ASSERT_TRUE(img::BeginImagePrefetch({{path, rule}}));
    img::WaitForImagePrefetch();
    img::ImageInfo fileInfo;
    // The rule runs twice, on the worker with the description it read and here with the one from
    // GetInfoFromFile. The load is answered from the worker only if both give the same parameters,
    // which the taken count at the end confirms.
    ASSERT_EQ(img::GetInfoFromFile(path, &fileInfo), img::Status::Ok);
    img::Image got;
    ASSERT_EQ(img::LoadFromFile(path, rule(fileInfo), &got), img::Status::Ok);
    EXPECT_EQ(got.format, img::Format::DXT3);
    EXPECT_EQ(img::EndImagePrefetch().taken, 1);
}

// Loads the worker's picture cannot answer: each is made by the load itself, as without it.
TEST_F(ImagePrefetch, LoadsThatTheWorkerCannotAnswerGoAsAlways) {
    const std::string other = Write("other.bmp", img::FileFormat::Bmp);
    const std::string changed = Write("changed.bmp", img::FileFormat::Bmp);
    const std::string twice = Write("twice.bmp", img::FileFormat::Bmp);
    std::vector<uint8_t> broken;
    ASSERT_TRUE(platform::fs::ReadWholeFile(twice, broken));
    // The first 14 bytes of a bitmap are its file header, so 20 bytes leave that complete and
    // break off inside the header that follows.
    broken.resize(20);  // cut inside its header
    const std::string cut = WriteBytes("cut.bmp", broken);
    // The name says PNG, but the seven bytes hold no signature of any picture format.
    const std::string junk = WriteBytes("junk.png", {'n', 'o', 't', ' ', 'a', 'n', 'y'});
    const std::string missing = (dir / "missing.bmp").string();

    ASSERT_TRUE(img::BeginImagePrefetch(
        {Request(other, InterfaceParams()), Request(changed, InterfaceParams()),
         Request(twice, InterfaceParams()), Request(cut, InterfaceParams()),
         Request(junk, InterfaceParams()), Request(missing, InterfaceParams())}));
    // The worker has to be finished before changed.bmp is rewritten, or it might read the new file
    // and have a valid answer for it.
    img::WaitForImagePrefetch();
    // Rewritten after the worker read it: a picture of another size now.
    Write("changed.bmp", img::FileFormat::Bmp, 50, 9);

    img::LoadParams otherParams = InterfaceParams();
    // One differing field is enough for the worker's picture not to fit the load.
    otherParams.colorKey = 0;
    // The order matters: twice.bmp must be loaded for the first time before the second, and the
    // checks at the end pick results by their index here.
    struct Case {
        const char* what;
        std::string path;
        img::LoadParams params;
    } cases[] = {
        {"other parameters", other, otherParams},
        {"a file changed since", changed, InterfaceParams()},
        {"the first load of a file", twice, InterfaceParams()},
        {"its second load", twice, InterfaceParams()},
        {"a truncated file", cut, InterfaceParams()},
        {"a file that is no picture", junk, InterfaceParams()},
        {"a missing file", missing, InterfaceParams()},
    };
    struct Result {
        img::Status status;
        img::Image image;
        img::ImageInfo info;
    };
    // Results are collected while the prefetch is still open and compared after it has ended, when
    // PlainLoad can no longer be answered by the worker.
    std::vector<Result> got;
    for (const Case& c : cases) {
        Result r;
        r.status = img::LoadFromFile(c.path, c.params, &r.image, &r.info);
        got.push_back(std::move(r));
    }
    const img::PrefetchCounts counts = img::EndImagePrefetch();
    EXPECT_EQ(counts.requested, 6);
    // The three are other.bmp, changed.bmp and twice.bmp. The outdated picture of changed.bmp then
    // shows up in neither the taken nor the dropped count below.
    EXPECT_EQ(counts.made, 3);
    EXPECT_EQ(counts.failed, 3) << "the cut file, the junk and the missing one";
    EXPECT_EQ(counts.taken, 1) << "only the first load of twice.bmp";
    EXPECT_EQ(counts.dropped, 1) << "other.bmp, made for parameters nobody asked for";

    // The same loads with nothing made ahead: the same answers, failures included.
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        Result want;
        want.status = PlainLoad(cases[i].path, cases[i].params, &want.image, &want.info);
        EXPECT_EQ(got[i].status, want.status);
        // A failed load leaves no picture to compare, so for those the status is the whole answer.
        if (want.status == img::Status::Ok) {
            ExpectSameImage(got[i].image, want.image);
            ExpectSameInfo(got[i].info, want.info);
        }
    }
    // The exact status of the truncated file is not fixed here; the loop above already requires it
    // to equal that of a plain load.
    EXPECT_NE(got[4].status, img::Status::Ok);
    EXPECT_EQ(got[5].status, img::Status::InvalidData);
    EXPECT_EQ(got[6].status, img::Status::NotFound);
    EXPECT_EQ(got[1].image.width, 64u) << "the rewritten file's own size, rounded up";
}

TEST_F(ImagePrefetch, ALoadAheadOfTheWorkerMakesThePictureItselfAndTheWorkerSkipsIt) {
    const std::string first = Write("first.bmp", img::FileFormat::Bmp);
    const std::string second = Write("second.bmp", img::FileFormat::Bmp);
    img::Image want;
    ASSERT_EQ(PlainLoad(second, InterfaceParams(), &want, nullptr), img::Status::Ok);

    // The worker is held inside its first file until the test lets it go.
    std::promise<void> entered, release;
    // Shared, because the rule that captures it may be copied and a plain future cannot be.
    std::shared_future<void> released = release.get_future().share();
    // The worker signals that it has entered the rule and then blocks. A promise can be set just
    // once, so this relies on the rule being called once; entered is captured by reference and
    // must outlive the worker's use of it.
    auto held = [&entered, released](const img::ImageInfo&) {
        entered.set_value();
        released.wait();
        return InterfaceParams();
    };
    ASSERT_TRUE(img::BeginImagePrefetch({{first, held}, Request(second, InterfaceParams())}));
    // From here on the worker is known to sit in the first file, so it cannot have started on the
    // second.
    entered.get_future().wait();

    img::Image got;
    // This load must not wait for the worker: the release comes after it, so waiting here would
    // hang the test.
    ASSERT_EQ(img::LoadFromFile(second, InterfaceParams(), &got), img::Status::Ok);
    ExpectSameImage(got, want);
    release.set_value();
    // The worker is on the first file or done with it: the load waits for it or takes it.
    img::Image firstGot, firstWant;
    ASSERT_EQ(img::LoadFromFile(first, InterfaceParams(), &firstGot), img::Status::Ok);
    // The worker's picture of this file was taken by the load above, so this one is made afresh
    // even though the prefetch is still open.
    ASSERT_EQ(PlainLoad(first, InterfaceParams(), &firstWant, nullptr), img::Status::Ok);
    ExpectSameImage(firstGot, firstWant);

    const img::PrefetchCounts c = img::EndImagePrefetch();
    // Counts second.bmp, which the load made before the worker reached it; the one picture made by
    // the worker is first.bmp.
    EXPECT_EQ(c.loadedHere, 1);
    EXPECT_EQ(c.made, 1) << "the worker never made the file the load had made";
    EXPECT_EQ(c.taken, 1);
}

TEST_F(ImagePrefetch, WithoutAThreadNothingIsBegunAndLoadsGoAsAlways) {
    const std::string path = Write("key.bmp", img::FileFormat::Bmp);
    // Makes BeginImagePrefetch behave as if no thread could be had; the fixture turns threads back
    // on afterwards.
    img::SetImagePrefetchThreadsForTests(false);
    EXPECT_FALSE(img::BeginImagePrefetch({Request(path, InterfaceParams())}));
    img::WaitForImagePrefetch();  // returns at once: there is no worker
    img::Image got, want;
    ASSERT_EQ(img::LoadFromFile(path, InterfaceParams(), &got), img::Status::Ok);
    ASSERT_EQ(PlainLoad(path, InterfaceParams(), &want, nullptr), img::Status::Ok);
    ExpectSameImage(got, want);
    // Ending a prefetch that never began is allowed and gives zero counts.
    const img::PrefetchCounts c = img::EndImagePrefetch();
    EXPECT_EQ(c.requested, 0);
    EXPECT_EQ(c.taken, 0);
    EXPECT_FALSE(img::BeginImagePrefetch({})) << "no requests, nothing begun";
}

TEST_F(ImagePrefetch, EndDropsWhatWasNotTakenAndLaterLoadsMakeTheirOwn) {
    const std::string taken = Write("taken.bmp", img::FileFormat::Bmp);
    const std::string left = Write("left.bmp", img::FileFormat::Bmp);
    ASSERT_TRUE(img::BeginImagePrefetch(
        {Request(taken, InterfaceParams()), Request(left, InterfaceParams())}));
    // The refused call leaves the running prefetch alone: both of its pictures are still accounted
    // for in the counts below.
    EXPECT_FALSE(img::BeginImagePrefetch({Request(left, InterfaceParams())}))
        << "one prefetch at a time";
    img::WaitForImagePrefetch();
    img::Image got;
    ASSERT_EQ(img::LoadFromFile(taken, InterfaceParams(), &got), img::Status::Ok);
    const img::PrefetchCounts c = img::EndImagePrefetch();
    EXPECT_EQ(c.taken, 1);
    // left.bmp was made but no load asked for it before the end, so its picture is discarded.
    EXPECT_EQ(c.dropped, 1);

    img::Image late;
    ASSERT_EQ(img::LoadFromFile(left, InterfaceParams(), &late), img::Status::Ok);
    EXPECT_EQ(img::EndImagePrefetch().taken, 0) << "nothing is looked up once ended";
    // A new prefetch may begin once the last one ended.
    ASSERT_TRUE(img::BeginImagePrefetch({Request(left, InterfaceParams())}));
    img::WaitForImagePrefetch();
    img::Image again;
    ASSERT_EQ(img::LoadFromFile(left, InterfaceParams(), &again), img::Status::Ok);
    // The first was made by the load itself and the second by the worker, and the two must not
    // differ.
    ExpectSameImage(again, late);
    EXPECT_EQ(img::EndImagePrefetch().taken, 1);
}

}  // namespace
