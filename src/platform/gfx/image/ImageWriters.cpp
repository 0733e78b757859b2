// Image file writers: BMP and TGA by hand, PNG through zlib, JPEG through libjpeg-turbo, DDS in
// DdsFile.cpp. They serve the screenshot path and let tests build every fixture they read.
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/fs/FileSystem.h"
#include "platform/gfx/image/ByteIo.h"
#include "platform/gfx/image/ImageCodec.h"
#include "platform/gfx/image/ImageConvert.h"

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

namespace platform::gfx::image {
namespace {

using detail::Put16;
using detail::Put32;
using detail::Put8;

// An 8-bit bitmap: a palette of the picture's colours (alpha dropped), one index per pixel.
bool WriteBmp8(const Image& argb, std::vector<uint8_t>* out) {
    uint32_t w = argb.width, h = argb.height;
    const auto& s = argb.Surface(0, 0);
    std::vector<uint32_t> palette;
    std::vector<uint8_t> index(size_t(w) * h);
    // Palette entries are numbered in order of first appearance. The 257th distinct colour ends
    // the attempt before out is touched, and SaveToMemory reports InvalidCall.
    for (size_t i = 0; i < index.size(); ++i) {
        // Bytes 10 20 30 (hex; blue, green, red) become 0x302010. Alpha is left out, so pixels
        // that differ only in alpha share one palette entry.
        uint32_t c =
            (uint32_t(s[i * 4]) | uint32_t(s[i * 4 + 1]) << 8 | uint32_t(s[i * 4 + 2]) << 16);
        auto it = std::find(palette.begin(), palette.end(), c);
        if (it == palette.end()) {
            if (palette.size() == 256) {
                return false;
            }
            it = palette.insert(palette.end(), c);
        }
        index[i] = uint8_t(it - palette.begin());
    }
    // BMP rows are padded to a multiple of four bytes: a width of 5 gives a stride of 8.
    uint32_t stride = (w + 3) & ~3u;
    // The pixels start after the 14-byte file header, the 40-byte info header and the palette,
    // which holds only the colours used: 2 colours put them at 62.
    uint32_t offBits = 14 + 40 + 4 * uint32_t(palette.size());
    std::vector<uint8_t> o;
    Put8(o, 'B');
    Put8(o, 'M');
    Put32(o, offBits + stride * h);
    Put32(o, 0);
    Put32(o, offBits);
    Put32(o, 40);
    Put32(o, w);
    Put32(o, h);
    Put16(o, 1);
    Put16(o, 8);
    Put32(o, 0);  // BI_RGB
    Put32(o, stride * h);
    Put32(o, 2835);
    Put32(o, 2835);
    Put32(o, uint32_t(palette.size()));
    Put32(o, 0);
    for (uint32_t c : palette) {
        Put32(o, c);  // blue, green, red, reserved
    }
    // The positive height in the header means the bottom row is stored first. Testing before the
    // decrement lets the unsigned y reach 0 without wrapping.
    for (uint32_t y = h; y-- > 0;) {
        size_t start = o.size();
        o.insert(o.end(), &index[size_t(y) * w], &index[size_t(y) * w] + w);
        o.resize(start + stride, 0);
    }
    *out = std::move(o);
    return true;
}

// bits must be 24 or 32, which SaveToMemory checks: any other value would be laid out as 24-bit
// yet written to the header as it stands.
std::vector<uint8_t> WriteBmp(const Image& argb, int bits) {
    uint32_t w = argb.width, h = argb.height;
    uint32_t bpp = bits == 32 ? 4 : 3;
    // At 24 bits a width of 5 takes 15 bytes, padded to 16; at 32 bits the rows need no padding.
    uint32_t stride = (w * bpp + 3) & ~3u;
    uint32_t headerSize = bits == 32 ? 108 : 40;  // a version-4 header carries the alpha mask
    uint32_t offBits = 14 + headerSize;
    std::vector<uint8_t> o;
    Put8(o, 'B');
    Put8(o, 'M');
    Put32(o, offBits + stride * h);
    Put32(o, 0);
    Put32(o, offBits);
    Put32(o, headerSize);
    Put32(o, w);
    Put32(o, h);  // positive: rows bottom-up
    Put16(o, 1);
    Put16(o, uint32_t(bits));
    Put32(o, bits == 32 ? 3 : 0);  // BI_BITFIELDS : BI_RGB
    Put32(o, stride * h);
    Put32(o, 2835);
    Put32(o, 2835);
    Put32(o, 0);
    Put32(o, 0);
    // These fields complete the 108 bytes announced above: 40 written so far, 16 of masks in the
    // order red, green, blue, alpha, 4 of colour space and 48 of zeros.
    if (bits == 32) {
        Put32(o, 0x00FF0000);
        Put32(o, 0x0000FF00);
        Put32(o, 0x000000FF);
        Put32(o, 0xFF000000);
        Put32(o, 0x73524742);  // 'sRGB'
        for (int i = 0; i < 12; ++i) {
            Put32(o, 0);  // endpoints and gamma
        }
    }
    const auto& s = argb.Surface(0, 0);
    for (uint32_t y = h; y-- > 0;) {
        const uint8_t* row = &s[size_t(y) * w * 4];
        size_t start = o.size();
        for (uint32_t x = 0; x < w; ++x) {
            // Pixels lie in memory as blue, green, red, alpha, which is already BMP order, so
            // taking the first bpp bytes either keeps or drops alpha.
            o.insert(o.end(), row + x * 4, row + x * 4 + bpp);
        }
        o.resize(start + stride, 0);
    }
    return o;
}

std::vector<uint8_t> WriteTga(const Image& argb, int bits, bool rle) {
    uint32_t w = argb.width, h = argb.height;
    uint32_t bpp = bits == 24 ? 3 : 4;
    std::vector<uint8_t> o;
    Put8(o, 0);             // no identification field
    Put8(o, 0);             // no colour map
    Put8(o, rle ? 10 : 2);  // true colour, run-length encoded or not
    for (int i = 0; i < 5; ++i) {
        Put8(o, 0);  // colour-map fields
    }
    Put16(o, 0);
    Put16(o, 0);
    Put16(o, w);
    Put16(o, h);
    Put8(o, bpp * 8);
    Put8(o, 0x20 | (bpp == 4 ? 8 : 0));  // top-left origin, alpha bits
    const auto& s = argb.Surface(0, 0);
    if (!rle) {
        // TGA rows have no padding and the header declares a top-left origin, so the pixels go out
        // in memory order with no row handling.
        for (size_t i = 0, n = size_t(w) * h; i < n; ++i) {
            o.insert(o.end(), &s[i * 4], &s[i * 4] + bpp);
        }
        return o;
    }
    // Encoding starts anew on each row, so no packet crosses a row end.
    for (uint32_t y = 0; y < h; ++y) {
        const uint8_t* row = &s[size_t(y) * w * 4];
        uint32_t x = 0;
        while (x < w) {
            uint32_t run = 1;
            // Only the bytes that get written are compared, so at 24 bits a difference in alpha
            // does not break a run. A packet holds at most 128 pixels.
            while (x + run < w && run < 128 &&
                   std::memcmp(row + x * 4, row + (x + run) * 4, bpp) == 0) {
                ++run;
            }
            if (run > 1) {
                // The top bit marks a run and the low seven bits hold its length less one: 5 equal
                // pixels give 0x84 followed by one pixel.
                Put8(o, 0x80 | (run - 1));
                o.insert(o.end(), row + x * 4, row + x * 4 + bpp);
                x += run;
                continue;
            }
            uint32_t raw = 1;
            // A raw packet stops before a pixel that equals its successor, leaving that pair to a
            // run packet: A B B becomes raw A, then a run of two B. The last pixel of a row has no
            // successor and simply joins, so A B C is one raw packet of three.
            while (x + raw < w && raw < 128 &&
                   (x + raw + 1 >= w ||
                    std::memcmp(row + (x + raw) * 4, row + (x + raw + 1) * 4, bpp) != 0)) {
                ++raw;
            }
            Put8(o, raw - 1);
            for (uint32_t i = 0; i < raw; ++i) {
                o.insert(o.end(), row + (x + i) * 4, row + (x + i) * 4 + bpp);
            }
            x += raw;
        }
    }
    return o;
}

// The length counts the data alone, while the CRC covers type and data, so start is taken after
// the length is written. The array reference takes a four-letter literal with its terminator,
// which is not written. With size 0, data may be null, as for IEND.
void PutChunk(std::vector<uint8_t>& o, const char (&type)[5], const uint8_t* data, size_t size) {
    auto be32 = [&o](uint32_t v) {
        o.push_back(uint8_t(v >> 24));
        o.push_back(uint8_t(v >> 16));
        o.push_back(uint8_t(v >> 8));
        o.push_back(uint8_t(v));
    };
    be32(uint32_t(size));
    const size_t start = o.size();
    o.insert(o.end(), type, type + 4);
    if (size) {
        o.insert(o.end(), data, data + size);
    }
    be32(uint32_t(crc32(0, o.data() + start, uInt(o.size() - start))));
}

// A screenshot is written while the frame waits, so speed comes before size: zlib's fastest
// level (on a 1024 x 768 frame about a fifth of the time stb's writer took at its level 8, whose
// files came out no smaller) over rows that each take the left-neighbour filter, made in the
// same pass that turns the pixels from BGRA to RGBA, where stb tried all five filters a row. Rows are filtered and deflated one at a time, so the
// picture is never copied whole.
bool WritePng(const Image& argb, std::vector<uint8_t>* out) {
    const uint32_t w = argb.width, h = argb.height;
    const auto& s = argb.Surface(0, 0);
    const size_t rowBytes = size_t(w) * 4;
    out->clear();
    if (w == 0 || h == 0 || s.size() < rowBytes * h) {
        return false;
    }
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    out->assign(kSignature, kSignature + 8);
    // PNG stores sizes big-endian. The bytes after them mean 8 bits per channel, colour type 6
    // (RGBA), and the standard compression, filter and no interlacing.
    uint8_t header[13] = {uint8_t(w >> 24), uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w),
                          uint8_t(h >> 24), uint8_t(h >> 16), uint8_t(h >> 8), uint8_t(h),
                          8, 6, 0, 0, 0};
    PutChunk(*out, "IHDR", header, sizeof header);

    z_stream z{};
    if (deflateInit(&z, Z_BEST_SPEED) != Z_OK) {
        return false;
    }
    // Sized for the whole picture plus one filter byte per row, so the loop below never has to
    // enlarge the output.
    std::vector<uint8_t> packed(deflateBound(&z, uLong((rowBytes + 1) * h)));
    z.next_out = packed.data();
    z.avail_out = uInt(packed.size());
    std::vector<uint8_t> line(rowBytes + 1);
    bool ok = true;
    for (uint32_t y = 0; y < h && ok; ++y) {
        const uint8_t* p = s.data() + y * rowBytes;
        uint8_t* d = line.data();
        d[0] = 1;  // Sub: each byte less the same channel of the pixel on its left
        // The pixel left of the first one counts as zero. Differences wrap modulo 256, which the
        // reader undoes by adding: 5 after 10 is stored as 251.
        uint8_t pr = 0, pg = 0, pb = 0, pa = 0;
        for (uint32_t x = 0; x < w; ++x, p += 4) {
            const uint8_t r = p[2], g = p[1], b = p[0], a = p[3];
            d[1 + x * 4] = uint8_t(r - pr);
            d[2 + x * 4] = uint8_t(g - pg);
            d[3 + x * 4] = uint8_t(b - pb);
            d[4 + x * 4] = uint8_t(a - pa);
            pr = r, pg = g, pb = b, pa = a;
        }
        z.next_in = line.data();
        z.avail_in = uInt(line.size());
        // The last row alone finishes the stream and must yield Z_STREAM_END; earlier rows must
        // yield Z_OK. Any other result ends the loop.
        ok = deflate(&z, y + 1 == h ? Z_FINISH : Z_NO_FLUSH) == (y + 1 == h ? Z_STREAM_END : Z_OK);
    }
    const size_t packedSize = z.total_out;
    // Runs before ok is tested, so zlib's state is released on failure as well.
    deflateEnd(&z);
    if (!ok) {
        out->clear();
        return false;
    }
    PutChunk(*out, "IDAT", packed.data(), packedSize);
    PutChunk(*out, "IEND", nullptr, 0);
    return true;
}

// mgr must stay the first member: libjpeg knows only its address, and JpegFail casts that back to
// the whole struct to reach jump.
struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

// libjpeg requires that error_exit does not return, and its default ends the process. The jump
// lands in WriteJpeg's setjmp, which turns the error into a false result.
void JpegFail(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

// Stands in for libjpeg's message output, so warnings and traces print nothing and do not stop the
// write.
void JpegSilence(j_common_ptr, int) {}

// Only plain data lives across the jump: the rows are prepared by the caller.
bool WriteJpeg(const uint8_t* rgb, uint32_t w, uint32_t h, int quality, unsigned char** mem,
               unsigned long* memSize) {
    jpeg_compress_struct cinfo;
    JpegError err;
    // The error manager and the jump target are both in place before jpeg_create_compress, because
    // that call can itself raise an error.
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegFail;
    err.mgr.emit_message = JpegSilence;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    // The final address and size reach mem and memSize only when jpeg_finish_compress has run.
    jpeg_mem_dest(&cinfo, mem, memSize);
    cinfo.image_width = w;
    cinfo.image_height = h;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set first; they also load a standard
    // quality, so jpeg_set_quality has to follow.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // jpeg_write_scanlines advances next_scanline, which drives the loop and picks the row. The
    // cast is there because libjpeg's row type is not const.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb + size_t(cinfo.next_scanline) * w * 3);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

}  // namespace

Status SaveToMemory(const Image& img, FileFormat format, std::vector<uint8_t>* out,
                    const SaveOptions& options) {
    if (img.Empty() || !out) {
        return Status::InvalidCall;
    }
    // DDS leaves before the cut to one surface, as WriteDds is given the whole image with its
    // faces and levels, in its own format.
    if (format == FileFormat::Dds) {
        return WriteDds(img, out);
    }
    // Wrapping level 0 of face 0 in an image of its own keeps ConvertFormat from converting levels
    // and faces that the remaining formats cannot store.
    Image top;
    top.format = img.format;
    top.width = img.width;
    top.height = img.height;
    top.mipLevels = 1;
    top.faces = 1;
    top.surfaces.push_back(img.Surface(0, 0));
    Image argb;
    Status st = ConvertFormat(top, Format::A8R8G8B8, &argb);
    if (st != Status::Ok) {
        return st;
    }
    switch (format) {
        case FileFormat::Bmp:
            if (options.bmpBits == 8) {
                return WriteBmp8(argb, out) ? Status::Ok : Status::InvalidCall;
            }
            if (options.bmpBits != 24 && options.bmpBits != 32) {
                return Status::InvalidCall;
            }
            *out = WriteBmp(argb, options.bmpBits);
            return Status::Ok;
        case FileFormat::Tga:
            if (options.tgaBits != 24 && options.tgaBits != 32) {
                return Status::InvalidCall;
            }
            *out = WriteTga(argb, options.tgaBits, options.tgaRle);
            return Status::Ok;
        case FileFormat::Png:
            return WritePng(argb, out) ? Status::Ok : Status::WriteFailed;
        case FileFormat::Jpg: {
            if (options.jpegQuality < 1 || options.jpegQuality > 100) {
                return Status::InvalidCall;
            }
            const auto& s = argb.Surface(0, 0);
            // JPEG has no alpha, so the pixels are repacked as three bytes in red, green, blue
            // order with no row padding, the layout WriteJpeg indexes.
            std::vector<uint8_t> rgb(size_t(argb.width) * argb.height * 3);
            for (size_t i = 0, n = size_t(argb.width) * argb.height; i < n; ++i) {
                rgb[i * 3] = s[i * 4 + 2];
                rgb[i * 3 + 1] = s[i * 4 + 1];
                rgb[i * 3 + 2] = s[i * 4];
            }
            // Null and 0 make jpeg_mem_dest allocate the buffer itself. It comes from malloc and
            // belongs to this function, hence std::free after the copy.
            unsigned char* mem = nullptr;
            unsigned long memSize = 0;
            bool ok =
                WriteJpeg(rgb.data(), argb.width, argb.height, options.jpegQuality, &mem, &memSize);
            if (ok && mem) {
                out->assign(mem, mem + memSize);
            }
            std::free(mem);
            return ok ? Status::Ok : Status::WriteFailed;
        }
        // Already handled before the conversion; the case just completes the switch.
        case FileFormat::Dds:
            break;
    }
    return Status::InvalidCall;
}

// The picture is encoded in memory before the file is opened, so a failed encoding leaves an
// existing file at path as it was.
Status SaveToFile(const std::string& path, const Image& img, FileFormat format,
                  const SaveOptions& options) {
    std::vector<uint8_t> bytes;
    Status st = SaveToMemory(img, format, &bytes, options);
    if (st != Status::Ok) {
        return st;
    }
    std::FILE* f = platform::fs::Open(path, "wb");
    if (!f) {
        return Status::WriteFailed;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose writes out what is still buffered and can fail even when fwrite did not. It stands
    // first in the expression so that the file is closed after a short write too.
    ok = std::fclose(f) == 0 && ok;
    return ok ? Status::Ok : Status::WriteFailed;
}

}  // namespace platform::gfx::image
