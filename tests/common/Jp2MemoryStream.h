#pragma once
// An OpenJPEG output stream that writes into memory, for tests that make
// their own JPEG 2000 files.

#include <openjpeg.h>

#include <cstddef>
#include <cstring>
#include <string>

namespace leafrun::testing {

struct Jp2MemoryOutput {
    std::string bytes;
    std::size_t pos = 0;
};

// A stream writing into `out`, which must outlive it; the caller destroys it
// with opj_stream_destroy.
inline opj_stream_t* jp2MemoryStream(Jp2MemoryOutput& out) {
    opj_stream_t* stream = opj_stream_create(1 << 16, OPJ_FALSE);
    opj_stream_set_user_data(stream, &out, nullptr);
    opj_stream_set_write_function(stream, [](void* buf, OPJ_SIZE_T n, void* u) -> OPJ_SIZE_T {
        auto* o = static_cast<Jp2MemoryOutput*>(u);
        if (o->pos + n > o->bytes.size())
            o->bytes.resize(o->pos + n);
        std::memcpy(&o->bytes[o->pos], buf, n);
        o->pos += n;
        return n;
    });
    opj_stream_set_skip_function(stream, [](OPJ_OFF_T n, void* u) -> OPJ_OFF_T {
        auto* o = static_cast<Jp2MemoryOutput*>(u);
        o->pos += std::size_t(n);
        if (o->pos > o->bytes.size())
            o->bytes.resize(o->pos);
        return n;
    });
    opj_stream_set_seek_function(stream, [](OPJ_OFF_T to, void* u) -> OPJ_BOOL {
        static_cast<Jp2MemoryOutput*>(u)->pos = std::size_t(to);
        return OPJ_TRUE;
    });
    return stream;
}

} // namespace leafrun::testing
