// The real text backend: a face chosen by fontconfig, sized as GDI sizes a LOGFONT, shaped with
// HarfBuzz (so Vietnamese tone marks sit on their letters) and rasterised by FreeType.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <hb-ft.h>
#include <hb.h>

#include <cctype>
#include <cmath>
#include <mutex>
#include <optional>

#include "platform/font/Font.h"

namespace platform::font {

namespace img = gfx::image;

namespace {

// Picks a font file through fontconfig and turns UTF-16 runs into widths or blended pixels.
// CreateFreeTypeFont gets a FaceChoice from ChooseFace and hands it to FreeTypeFont::Open, which
// must succeed before a run is measured or drawn. MeasureRun and DrawRun both go through Shape, so
// layout widths come from the same advances that move the pen. The fontconfig state is one
// process-wide object behind a mutex, while each font owns its FreeType library, face and HarfBuzz
// font behind a mutex of its own.
struct FaceChoice {
    std::string file;
    int index = 0;
    std::string family;
};

// Letters that only a Vietnamese-capable face has: precomposed vowels with tone marks, the
// horned and barred letters, and the combining tone marks code page 1258 uses.
constexpr FcChar32 kVietnameseProbe[] = {0x1EA0, 0x1EF9, 0x01A1, 0x01B0, 0x0111,
                                         0x0300, 0x0301, 0x0303, 0x0309, 0x0323};

// One missing probe letter rejects the face, and so does a pattern without a character set. The
// set still belongs to the pattern and is not freed here.
bool CoversVietnamese(FcPattern* p) {
    FcCharSet* cs = nullptr;
    if (FcPatternGetCharSet(p, FC_CHARSET, 0, &cs) != FcResultMatch || !cs) {
        return false;
    }
    for (FcChar32 c : kVietnameseProbe) {
        if (!FcCharSetHasChar(cs, c)) {
            return false;
        }
    }
    return true;
}

bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        // Bytes above 0x7F are negative where char is signed, and std::tolower is undefined for
        // negative values other than EOF, hence the casts.
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// Faces the game names in a code page of their own, and the system face that stands in.
struct MappedFace {
    const char* name;
    const char* family;
};
constexpr MappedFace kMappedFaces[] = {
    {"\xB1\xBC\xB8\xB2\xC3\xBC", "DejaVu Sans Mono"},  // the fixed-pitch Gulim of the movie lines
};

// "Tahoma(Vietnamese)" names the face Tahoma with a character-set suffix.
std::string FamilyOf(const std::string& faceName) {
    // Mapped names are compared byte for byte with the whole name, before a suffix is cut.
    for (const MappedFace& m : kMappedFaces) {
        if (faceName == m.name) {
            return m.family;
        }
    }
    // Without a parenthesis, find returns npos and the whole name is kept. "Tahoma (Vietnamese)"
    // becomes "Tahoma " and the loop drops the space. A name that starts with a parenthesis comes
    // out empty, which ChooseFace checks for.
    std::string s = faceName.substr(0, faceName.find('('));
    while (!s.empty() && s.back() == ' ') {
        s.pop_back();
    }
    return s;
}

// Our own configuration rather than the library's global one, so that it is released at exit.
struct FontConfig {
    FcConfig* config = FcInitLoadConfigAndFonts();
    std::mutex mu;
    ~FontConfig() {
        if (config) {
            FcConfigDestroy(config);
        }
    }
};

// The static is built on the first call, and the language guarantees that concurrent first calls
// build it once.
FontConfig& TheFontConfig() {
    static FontConfig fc;
    return fc;
}

// Asks fontconfig for the nearest face and then checks the answer, because FcFontMatch offers
// another family when the requested one is absent. The two flags turn an unwanted substitute into
// an empty result. The mutex is held for the whole query and is not recursive, so nothing called
// from here may call Match again.
std::optional<FaceChoice> Match(const std::string& family, const FontDesc& desc,
                                bool needSameFamily, bool needVietnamese) {
    FontConfig& fc = TheFontConfig();
    std::lock_guard<std::mutex> lock(fc.mu);
    if (!fc.config) {
        return std::nullopt;
    }
    FcPattern* pat = FcPatternCreate();
    if (!pat) {
        return std::nullopt;
    }
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    // Weights collapse to two: 600 and above asks for bold, anything lower for regular.
    FcPatternAddInteger(pat, FC_WEIGHT, desc.weight >= 600 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pat, FC_SLANT, desc.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    if (FcLangSet* langs = FcLangSetCreate()) {
        FcLangSetAdd(langs, reinterpret_cast<const FcChar8*>("vi"));
        // The pattern keeps its own copy of the language set, so ours can be destroyed at once.
        // The language only influences the ranking; CoversVietnamese makes the decision.
        FcPatternAddLangSet(pat, FC_LANG, langs);
        FcLangSetDestroy(langs);
    }
    // Both substitutions must come before FcFontMatch: the first applies the configuration's rules
    // and aliases, the second fills in properties the pattern leaves unset.
    FcConfigSubstitute(fc.config, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(fc.config, pat, &result);
    FcPatternDestroy(pat);
    if (!match) {
        return std::nullopt;
    }
    std::optional<FaceChoice> choice;
    FcChar8* file = nullptr;
    FcChar8* name = nullptr;
    int index = 0;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file &&
        FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch && name) {
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        std::string got(reinterpret_cast<const char*>(name));
        if ((!needSameFamily || SameName(got, family)) &&
            (!needVietnamese || CoversVietnamese(match))) {
            // file and name point into match, so they are copied into strings before the pattern
            // is destroyed.
            choice = FaceChoice{reinterpret_cast<const char*>(file), index, got};
        }
    }
    FcPatternDestroy(match);
    return choice;
}

// The requested face when the system has it with Vietnamese letters, else a Vietnamese-capable
// sans face, else whatever sans face exists.
std::optional<FaceChoice> ChooseFace(const FontDesc& desc) {
    std::string family = FamilyOf(desc.faceName);
    if (!family.empty()) {
        if (auto c = Match(family, desc, true, true)) {
            return c;
        }
    }
    if (auto c = Match("DejaVu Sans", desc, true, true)) {
        return c;
    }
    // A generic alias resolves to a family with a different name, so the same-family test has to
    // be off.
    if (auto c = Match("sans-serif", desc, false, true)) {
        return c;
    }
    return Match("sans-serif", desc, false, false);
}

// One face at one size. FreeType loads each glyph into the face's single slot, so even the const
// methods change shared state, and mu_ keeps them apart.
class FreeTypeFont final : public Font {
public:
    explicit FreeTypeFont(const FontDesc& desc) : Font(desc) {}
    // Released in reverse order of creation: the HarfBuzz font holds a reference to the face, and
    // the face belongs to the library. The null tests cover an Open that stopped part way.
    ~FreeTypeFont() override {
        if (hb_) {
            hb_font_destroy(hb_);
        }
        if (face_) {
            FT_Done_Face(face_);
        }
        if (lib_) {
            FT_Done_FreeType(lib_);
        }
    }

    // Call once on a new object: the handles are overwritten without releasing earlier ones. On
    // failure, whatever was already made is left to the destructor.
    bool Open(const FaceChoice& choice) {
        family_ = choice.family;
        if (FT_Init_FreeType(&lib_) != 0) {
            lib_ = nullptr;
            return false;
        }
        if (FT_New_Face(lib_, choice.file.c_str(), choice.index, &face_) != 0) {
            face_ = nullptr;
            return false;
        }
        // A face with bitmaps only has no outline to scale, and units_per_EM is a divisor below.
        if (!FT_IS_SCALABLE(face_) || face_->units_per_EM == 0) {
            return false;
        }
        double upem = face_->units_per_EM;
        // FreeType gives the descender as a negative number, so it is negated to make asc + dsc
        // the cell height in font units.
        double asc = face_->ascender, dsc = -face_->descender;
        auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2));
        if (os2 && os2->usWinAscent + os2->usWinDescent > 0) {
            asc = os2->usWinAscent;  // GDI's cell: the Windows ascent and descent
            dsc = os2->usWinDescent;
        }
        if (asc + dsc <= 0) {
            return false;
        }
        int h = Desc().height == 0 ? 16 : Desc().height;
        // A positive height is the whole cell, a negative one the em itself, and zero counts as
        // 16. With 2048 units per em, ascent 1900 and descent 500, height 16 gives an em of 16 *
        // 2048 / 2400 = 13.65 pixels, while height -12 gives 12.
        double em = h > 0 ? h * upem / (asc + dsc) : -double(h);
        if (em < 1 || em > 1024) {
            return false;
        }
        // The size is in 1/64 point, and at 72 dpi a point is a pixel, so an em of 13.65 is passed
        // as 874.
        if (FT_Set_Char_Size(face_, 0, FT_F26Dot6(std::lround(em * 64)), 72, 72) != 0) {
            return false;
        }
        ascent_ = int(std::lround(asc * em / upem));
        // A positive height is kept exactly rather than rebuilt from rounded parts. For -12 in the
        // example above, the line is 11 + 3 = 14.
        lineHeight_ = h > 0 ? h : ascent_ + int(std::lround(dsc * em / upem));
        // Must follow FT_Set_Char_Size, because the HarfBuzz font takes its scale from the face
        // when it is created.
        hb_ = hb_ft_font_create_referenced(face_);
        return hb_ != nullptr;
    }

    bool IsHeadless() const override { return false; }
    std::string FamilyName() const override { return family_; }
    int LineHeight() const override { return lineHeight_; }
    int Ascent() const override { return ascent_; }

    int MeasureRun(std::u16string_view text) const override {
        std::lock_guard<std::mutex> lock(mu_);
        hb_buffer_t* buf = Shape(text);
        unsigned n = 0;
        hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
        long total = 0;
        for (unsigned i = 0; i < n; ++i) {
            total += pos[i].x_advance;
        }
        hb_buffer_destroy(buf);
        // Advances are in 1/64 pixel and are rounded once, after summing: three of 538 make 1614,
        // which is 25 pixels, where rounding each would give 24.
        return int((total + 32) >> 6);
    }

    void DrawRun(std::u16string_view text, int x, int y, const Rect& clip, img::Image& target,
                 uint32_t colour) const override {
        std::lock_guard<std::mutex> lock(mu_);
        hb_buffer_t* buf = Shape(text);
        unsigned n = 0;
        hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
        hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, nullptr);
        // The pen keeps its 1/64 pixel fraction from glyph to glyph, so rounding errors do not
        // pile up along the run.
        long pen = long(x) * 64;
        int baseline = y + ascent_;
        for (unsigned i = 0; i < n; ++i) {
            // The cluster is the index of the UTF-16 unit the glyph came from. A control character
            // is not drawn, but the pen still moves by its advance, which keeps drawing in step
            // with MeasureRun.
            uint32_t cluster = info[i].cluster;
            bool control = cluster < text.size() && text[cluster] < u' ';
            if (!control && FT_Load_Glyph(face_, info[i].codepoint, FT_LOAD_RENDER) == 0) {
                const FT_GlyphSlot slot = face_->glyph;
                const FT_Bitmap& bm = slot->bitmap;
                int gx = int((pen + pos[i].x_offset + 32) >> 6) + slot->bitmap_left;
                // Font coordinates grow upward and image rows downward, so both the offset and
                // bitmap_top are subtracted: baseline 13 with bitmap_top 9 starts at row 4.
                int gy = baseline - int((pos[i].y_offset + 32) >> 6) - slot->bitmap_top;
                if (bm.pixel_mode == FT_PIXEL_MODE_GRAY && bm.buffer) {
                    int pitch = bm.pitch < 0 ? -bm.pitch : bm.pitch;
                    for (unsigned r = 0; r < bm.rows; ++r) {
                        // A negative pitch means the bottom row is stored first: of 10 rows, r = 0
                        // then reads stored row 9.
                        const unsigned char* row =
                            bm.buffer + size_t(bm.pitch < 0 ? bm.rows - 1 - r : r) * pitch;
                        int py = gy + int(r);
                        if (py < clip.top || py >= clip.bottom) {
                            continue;
                        }
                        for (unsigned c = 0; c < bm.width; ++c) {
                            int px = gx + int(c);
                            if (row[c] && px >= clip.left && px < clip.right) {
                                BlendCoverage(target, px, py, row[c], colour);
                            }
                        }
                    }
                }
            }
            pen += pos[i].x_advance;
        }
        hb_buffer_destroy(buf);
    }

private:
    // The caller holds mu_ and must destroy the returned buffer. The glyph count may differ from
    // the text length, so callers loop over the count HarfBuzz reports.
    hb_buffer_t* Shape(std::u16string_view text) const {
        hb_buffer_t* buf = hb_buffer_create();
        hb_buffer_add_utf16(buf, reinterpret_cast<const uint16_t*>(text.data()), int(text.size()),
                            0, int(text.size()));
        hb_buffer_guess_segment_properties(buf);
        hb_shape(hb_, buf, nullptr, 0);
        return buf;
    }

    FT_Library lib_ = nullptr;
    FT_Face face_ = nullptr;
    hb_font_t* hb_ = nullptr;
    int ascent_ = 0;
    int lineHeight_ = 0;
    std::string family_;
    mutable std::mutex mu_;
};

}  // namespace

// Returns null when no face was found or Open refused it; CreateFont then falls back to the
// headless font.
std::unique_ptr<Font> CreateFreeTypeFont(const FontDesc& desc) {
    auto choice = ChooseFace(desc);
    if (!choice) {
        return nullptr;
    }
    auto font = std::make_unique<FreeTypeFont>(desc);
    if (!font->Open(*choice)) {
        return nullptr;
    }
    return font;
}

}  // namespace platform::font
