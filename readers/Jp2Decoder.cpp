// JPEG 2000 pages (JP2 container or J2K/JPC/J2C codestream, told by the
// signature) through OpenJPEG in strict mode, so a cut-short codestream is an
// error rather than a partly grey page. The size is checked from the header
// before anything is decoded; OpenJPEG's messages are captured.

#include "readers/ImageDecoders.h"

#include <openjpeg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

namespace leafrun {

namespace {

struct Messages {
    std::string errors;
};

void onError(const char* text, void* user) {
    auto* m = static_cast<Messages*>(user);
    std::string line = text ? text : "";
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    if (!m->errors.empty())
        m->errors += "; ";
    m->errors += line;
}

void onQuiet(const char*, void*) {}

struct MemoryStream {
    const std::uint8_t* data;
    OPJ_UINT64 size;
    OPJ_UINT64 pos = 0;
};

OPJ_SIZE_T streamRead(void* buffer, OPJ_SIZE_T n, void* user) {
    auto* s = static_cast<MemoryStream*>(user);
    if (s->pos >= s->size)
        return OPJ_SIZE_T(-1);
    const OPJ_SIZE_T take = OPJ_SIZE_T(std::min<OPJ_UINT64>(n, s->size - s->pos));
    std::memcpy(buffer, s->data + s->pos, take);
    s->pos += take;
    return take;
}

OPJ_OFF_T streamSkip(OPJ_OFF_T n, void* user) {
    auto* s = static_cast<MemoryStream*>(user);
    if (n < 0) {
        const OPJ_UINT64 back = std::min<OPJ_UINT64>(OPJ_UINT64(-n), s->pos);
        s->pos -= back;
        return -OPJ_OFF_T(back);
    }
    if (OPJ_UINT64(n) > s->size - std::min(s->pos, s->size)) {
        s->pos = s->size;
        return -1;
    }
    s->pos += OPJ_UINT64(n);
    return n;
}

OPJ_BOOL streamSeek(OPJ_OFF_T to, void* user) {
    auto* s = static_cast<MemoryStream*>(user);
    if (to < 0 || OPJ_UINT64(to) > s->size)
        return OPJ_FALSE;
    s->pos = OPJ_UINT64(to);
    return OPJ_TRUE;
}

struct Handles {
    opj_codec_t* codec = nullptr;
    opj_stream_t* stream = nullptr;
    opj_image_t* image = nullptr;
    ~Handles() {
        if (image)
            opj_image_destroy(image);
        if (stream)
            opj_stream_destroy(stream);
        if (codec)
            opj_destroy_codec(codec);
    }
};

std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// Finds the first box of `type` among the boxes in [from, to); false when
// there is none or the boxes before it are damaged (OpenJPEG then says so).
bool findBox(const ImageBytes& f, std::size_t from, std::size_t to, const char* type,
             std::size_t& payload, std::size_t& payloadSize) {
    std::size_t at = from;
    while (to - at >= 8) {
        std::uint64_t length = be32(f.data + at);
        std::size_t header = 8;
        if (length == 1) {
            if (to - at < 16)
                return false;
            length = std::uint64_t(be32(f.data + at + 8)) << 32 | be32(f.data + at + 12);
            header = 16;
        } else if (length == 0) {
            length = to - at; // the last box runs to the end
        }
        if (length < header || length > to - at)
            return false;
        if (std::memcmp(f.data + at + 4, type, 4) == 0) {
            payload = at + header;
            payloadSize = std::size_t(length) - header;
            return true;
        }
        at += std::size_t(length);
    }
    return false;
}

// What the JP2 header says that OpenJPEG does not report (before decoding,
// or at all).
struct Jp2Boxes {
    int paletteChannels = 0;   // columns of the palette, 0 without one
    bool cieLab = false;       // the (first) colour specification is CIELab
    bool labRanges = false;    // with its own ranges and offsets:
    std::uint32_t lab[7] = {}; // RL, OL, RA, OA, RB, OB, IL
};

Jp2Boxes readJp2Boxes(const ImageBytes& f) {
    Jp2Boxes out;
    std::size_t header = 0, headerSize = 0, box = 0, boxSize = 0;
    if (!findBox(f, 0, f.size, "jp2h", header, headerSize))
        return out;
    if (findBox(f, header, header + headerSize, "pclr", box, boxSize) && boxSize >= 3)
        out.paletteChannels = f.data[box + 2];
    // METH 1 (enumerated), PREC, APPROX, EnumCS 14; then, in a box of 35
    // bytes, the seven values (otherwise the defaults hold).
    if (findBox(f, header, header + headerSize, "colr", box, boxSize) && boxSize >= 7 &&
        f.data[box] == 1 && be32(f.data + box + 3) == 14) {
        out.cieLab = true;
        out.labRanges = boxSize == 35;
        for (int i = 0; out.labRanges && i < 7; ++i)
            out.lab[i] = be32(f.data + box + 7 + 4 * std::size_t(i));
    }
    return out;
}

// CIELab samples into sRGB: L*, a*, b* from the stored values by the ranges
// and offsets, XYZ relative to the illuminant's white, then the sRGB
// primaries and transfer curve. D65 is sRGB's own white; D50, the default,
// is adapted to it by the Bradford transform (as in ICC profiles); other
// illuminants are taken as D50.
class LabToRgb {
public:
    // `img` has at least three components.
    LabToRgb(const Jp2Boxes& boxes, const opj_image_t& img) {
        for (int k = 0; k < 3; ++k)
            m_denominator[k] = double((std::uint64_t(1) << img.comps[k].prec) - 1);
        if (boxes.labRanges) {
            for (int k = 0; k < 3; ++k) {
                m_range[k] = boxes.lab[2 * k];
                m_offset[k] = boxes.lab[2 * k + 1];
            }
        } else {
            const int a = int(img.comps[1].prec), b = int(img.comps[2].prec);
            m_range[0] = 100;
            m_range[1] = 170;
            m_range[2] = 200;
            m_offset[0] = 0;
            m_offset[1] = std::ldexp(1.0, a - 1);
            m_offset[2] = std::ldexp(1.0, b - 2) + std::ldexp(1.0, b - 3);
        }
        const bool d65 = boxes.labRanges && boxes.lab[6] == 0x00443635; // "D65"
        static const double kD50[3][3] = {{3.1338561, -1.6168667, -0.4906146},
                                          {-0.9787684, 1.9161415, 0.0334540},
                                          {0.0719453, -0.2289914, 1.4052427}};
        static const double kD65[3][3] = {{3.2404542, -1.5371385, -0.4985314},
                                          {-0.9692660, 1.8760108, 0.0415560},
                                          {0.0556434, -0.2040259, 1.0572252}};
        static const double kWhiteD50[3] = {0.96422, 1.0, 0.82521};
        static const double kWhiteD65[3] = {0.95047, 1.0, 1.08883};
        m_matrix = d65 ? kD65 : kD50;
        m_white = d65 ? kWhiteD65 : kWhiteD50;
    }

    // Stored L, a, b to R, G, B in 0..max.
    void convert(const std::int32_t raw[3], std::uint32_t max, std::uint32_t out[3]) const {
        double v[3];
        for (int k = 0; k < 3; ++k)
            v[k] = (raw[k] - m_offset[k]) * m_range[k] / m_denominator[k];
        const double fy = (v[0] + 16) / 116;
        const double f[3] = {fy + v[1] / 500, fy, fy - v[2] / 200};
        double xyz[3];
        for (int k = 0; k < 3; ++k) {
            const double t = f[k];
            xyz[k] = m_white[k] *
                     (t > 6.0 / 29 ? t * t * t : 3 * (6.0 / 29) * (6.0 / 29) * (t - 4.0 / 29));
        }
        for (int k = 0; k < 3; ++k) {
            double c = m_matrix[k][0] * xyz[0] + m_matrix[k][1] * xyz[1] + m_matrix[k][2] * xyz[2];
            c = std::clamp(c, 0.0, 1.0);
            c = c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
            out[k] = std::uint32_t(std::clamp(c * max + 0.5, 0.0, double(max)));
        }
    }

private:
    double m_range[3], m_offset[3], m_denominator[3];
    const double (*m_matrix)[3];
    const double* m_white;
};

// Where the page's pixels find their samples in one component: the sample
// whose cell of the reference grid holds the pixel. A component's first
// sample sits at the first multiple of its spacing at or after the image's
// origin, so with an origin that is no such multiple the cells do not start
// at the page's first row or column.
class ComponentGrid {
public:
    ComponentGrid(const opj_image_t& img, const opj_image_comp_t& c, std::uint32_t width)
        : m_c(&c), m_y0(img.y0), m_top((std::int64_t(1) << c.prec) - 1) {
        m_columns.resize(width);
        for (std::uint32_t x = 0; x < width; ++x)
            m_columns[x] = index(img.x0 + x, c.dx, c.x0, c.w);
    }

    void toRow(std::uint32_t y) {
        m_row = m_c->data + std::size_t(index(m_y0 + y, m_c->dy, m_c->y0, m_c->h)) * m_c->w;
    }
    // The sample at page column x scaled to 0..max (255 or 65535).
    std::uint32_t scaled(std::uint32_t x, std::uint32_t max) const {
        std::int64_t v = m_row[m_columns[x]];
        if (m_c->sgnd)
            v += std::int64_t(1) << (m_c->prec - 1);
        v = std::clamp<std::int64_t>(v, 0, m_top);
        return std::uint32_t((v * max + m_top / 2) / m_top);
    }

    // The sample at page column x as stored.
    std::int32_t raw(std::uint32_t x) const { return m_row[m_columns[x]]; }
    // The sample at page column x as a share of its range, 0 to 1; as a
    // chroma value (centred on the middle of the range, as sYCC stores it,
    // or signed), -0.5 to 0.5.
    double unit(std::uint32_t x) const {
        std::int64_t v = m_row[m_columns[x]];
        if (m_c->sgnd)
            v += std::int64_t(1) << (m_c->prec - 1);
        return double(std::clamp<std::int64_t>(v, 0, m_top)) / double(m_top);
    }
    double chroma(std::uint32_t x) const {
        return unit(x) - double(std::int64_t(1) << (m_c->prec - 1)) / double(m_top);
    }

private:
    static std::uint32_t index(std::uint32_t at, std::uint32_t spacing, std::uint32_t first,
                               std::uint32_t count) {
        const std::int64_t i = std::int64_t(at / std::max(spacing, 1u)) - std::int64_t(first);
        return std::uint32_t(std::clamp<std::int64_t>(i, 0, std::int64_t(count) - 1));
    }

    const opj_image_comp_t* m_c;
    std::uint32_t m_y0;
    std::int64_t m_top;
    std::vector<std::uint32_t> m_columns;
    const OPJ_INT32* m_row = nullptr;
};

class Jp2Decoder final : public ImageFileReader::Decoder {
public:
    Jp2Decoder(const ImageBytes& file, const ImageReadLimits& limits)
        : m_file(file), m_limits(limits) {}

    int pageCount() const override { return 1; }

    void readPage(int, DecodedPage& out) override {
        const bool jp2 = m_file.size >= 4 && m_file.data[0] == 0;
        Messages messages;
        Handles h;
        h.codec = opj_create_decompress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
        if (!h.codec)
            failRead(m_file, "the JPEG 2000 decoder cannot start");
        opj_set_error_handler(h.codec, onError, &messages);
        opj_set_warning_handler(h.codec, onQuiet, nullptr);
        opj_set_info_handler(h.codec, onQuiet, nullptr);
        opj_dparameters_t params;
        opj_set_default_decoder_parameters(&params);
        if (!opj_setup_decoder(h.codec, &params))
            failRead(m_file, "the JPEG 2000 decoder cannot start");
        opj_decoder_set_strict_mode(h.codec, OPJ_TRUE);
        opj_codec_set_threads(h.codec, 1);

        MemoryStream mem{m_file.data, m_file.size};
        h.stream = opj_stream_create(64 * 1024, OPJ_TRUE);
        if (!h.stream)
            failRead(m_file, "not enough memory to read JPEG 2000 data");
        opj_stream_set_user_data(h.stream, &mem, nullptr);
        opj_stream_set_user_data_length(h.stream, mem.size);
        opj_stream_set_read_function(h.stream, streamRead);
        opj_stream_set_skip_function(h.stream, streamSkip);
        opj_stream_set_seek_function(h.stream, streamSeek);

        if (!opj_read_header(h.stream, h.codec, &h.image) || !h.image)
            failRead(m_file, problem("the JPEG 2000 header cannot be read", messages));
        const opj_image_t& img = *h.image;
        if (img.numcomps == 0 || img.x1 <= img.x0 || img.y1 <= img.y0)
            failRead(m_file, "the JPEG 2000 image has no pixels");
        const std::int64_t width = std::int64_t(img.x1) - img.x0;
        const std::int64_t height = std::int64_t(img.y1) - img.y0;
        checkPrecision(img);
        // OpenJPEG expands a palette while decoding, into one component a
        // palette column of the column's depth; the page's form is known only
        // then. The size is checked here by what the header tells and again
        // when the page is allocated.
        const Jp2Boxes boxes = jp2 ? readJp2Boxes(m_file) : Jp2Boxes{};
        const bool colourAhead = img.numcomps >= 3 || boxes.paletteChannels >= 3;
        checkPageSize(m_file, width, height,
                      colourAhead ? TIEPixelFormat::ie24RGB : TIEPixelFormat::ie8g, m_limits);
        // OpenJPEG holds every component, and every palette column it makes,
        // as 32-bit samples.
        if (std::uint64_t(width) * std::uint64_t(height) * 4 *
                (img.numcomps + std::uint64_t(boxes.paletteChannels)) >
            m_limits.maxDecoderBytes)
            failRead(m_file, "the JPEG 2000 image of " + std::to_string(width) + " x " +
                                 std::to_string(height) + " pixels needs too much memory");

        if (!opj_decode(h.codec, h.stream, h.image) || !opj_end_decompress(h.codec, h.stream))
            failRead(m_file, problem("the JPEG 2000 image data cannot be decoded", messages));
        if (img.numcomps == 0)
            failRead(m_file, "the JPEG 2000 image data is incomplete");
        for (OPJ_UINT32 i = 0; i < img.numcomps; ++i)
            if (!img.comps[i].data || img.comps[i].w == 0 || img.comps[i].h == 0)
                failRead(m_file, "the JPEG 2000 image data is incomplete");
        checkPrecision(img);
        int prec = 0;
        for (OPJ_UINT32 i = 0; i < img.numcomps; ++i)
            prec = std::max(prec, int(img.comps[i].prec));
        const bool wide = prec > 8;
        const bool colour = img.numcomps >= 3;
        const TIEPixelFormat format =
            colour ? (wide ? TIEPixelFormat::ie48RGB : TIEPixelFormat::ie24RGB)
                   : (wide ? TIEPixelFormat::ie16g : TIEPixelFormat::ie8g);
        TIEBitmap bmp = allocatePage(m_file, width, height, format, m_limits);

        const std::uint32_t max = wide ? 65535 : 255;
        // e-sYCC stores the same opponent values as sYCC; only its R'G'B' may
        // leave 0..1, which sRGB pages cut off.
        const bool ycc =
            colour && (img.color_space == OPJ_CLRSPC_SYCC || img.color_space == OPJ_CLRSPC_EYCC);
        std::optional<LabToRgb> labToRgb;
        if (colour && boxes.cieLab)
            labToRgb.emplace(boxes, img);
        const bool cmyk = img.color_space == OPJ_CLRSPC_CMYK && img.numcomps >= 4;
        // A fourth component of RGB or a second of grey is alpha.
        const bool alpha = !cmyk && (img.numcomps == 2 || img.numcomps == 4);
        // Only the first four components are ever looked at.
        std::vector<ComponentGrid> comps;
        for (OPJ_UINT32 k = 0; k < std::min<OPJ_UINT32>(img.numcomps, 4); ++k)
            comps.emplace_back(img, img.comps[k], std::uint32_t(width));
        ComponentGrid& last = comps.back();
        for (std::uint32_t y = 0; y < std::uint32_t(height); ++y) {
            for (ComponentGrid& g : comps)
                g.toRow(y);
            std::uint8_t* d = bmp.scanline(int(y));
            for (std::uint32_t x = 0; x < std::uint32_t(width); ++x) {
                std::uint32_t c[3];
                if (labToRgb) {
                    const std::int32_t raw[3] = {comps[0].raw(x), comps[1].raw(x), comps[2].raw(x)};
                    labToRgb->convert(raw, max, c);
                } else if (ycc) {
                    const double yy = comps[0].unit(x), cb = comps[1].chroma(x),
                                 cr = comps[2].chroma(x);
                    const auto fit = [max](double v) {
                        return std::uint32_t(std::clamp(v * max + 0.5, 0.0, double(max)));
                    };
                    c[0] = fit(yy + 1.402 * cr);
                    c[1] = fit(yy - 0.344136 * cb - 0.714136 * cr);
                    c[2] = fit(yy + 1.772 * cb);
                } else if (colour) {
                    for (int k = 0; k < 3; ++k)
                        c[k] = comps[std::size_t(k)].scaled(x, max);
                    if (cmyk) {
                        const std::uint32_t k = max - comps[3].scaled(x, max);
                        for (std::uint32_t& v : c)
                            v = (max - v) * k / max;
                    }
                } else {
                    c[0] = c[1] = c[2] = comps[0].scaled(x, max);
                }
                if (alpha) {
                    const std::uint32_t a = last.scaled(x, max);
                    for (std::uint32_t& v : c)
                        v = (v * a + max * (max - a) + max / 2) / max;
                }
                switch (format) {
                case TIEPixelFormat::ie8g:
                    d[x] = std::uint8_t(c[0]);
                    break;
                case TIEPixelFormat::ie16g: {
                    const std::uint16_t v = std::uint16_t(c[0]);
                    std::memcpy(d + 2 * x, &v, 2);
                    break;
                }
                case TIEPixelFormat::ie24RGB:
                    d[3 * x] = std::uint8_t(c[2]);
                    d[3 * x + 1] = std::uint8_t(c[1]);
                    d[3 * x + 2] = std::uint8_t(c[0]);
                    break;
                default:
                    for (int k = 0; k < 3; ++k) {
                        const std::uint16_t v = std::uint16_t(c[k]);
                        std::memcpy(d + 6 * x + 2 * k, &v, 2);
                    }
                    break;
                }
            }
        }
        out.bitmap = std::move(bmp);
    }

private:
    // Samples of more than 16 bits (a palette column may have up to 38) are
    // refused.
    void checkPrecision(const opj_image_t& img) const {
        for (OPJ_UINT32 i = 0; i < img.numcomps; ++i)
            if (img.comps[i].prec == 0 || img.comps[i].prec > 16)
                failRead(m_file, "JPEG 2000 samples of " + std::to_string(img.comps[i].prec) +
                                     " bits are not supported");
    }

    static std::string problem(const char* what, const Messages& m) {
        return m.errors.empty() ? std::string(what) : std::string(what) + " (" + m.errors + ")";
    }

    ImageBytes m_file;
    ImageReadLimits m_limits;
};

} // namespace

DecoderPtr makeJp2Decoder(const ImageBytes& file, const ImageReadLimits& limits) {
    return std::make_unique<Jp2Decoder>(file, limits);
}

} // namespace leafrun
