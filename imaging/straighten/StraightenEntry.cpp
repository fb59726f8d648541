// The entry of the module leafrun-straighten (Straighten.cpp with
// Leptonica and Tesseract), which leafrun-convert loads when a job asks for
// straightening: plain C types across the boundary, failures as codes.

#include "imaging/straighten/Straighten.h"

#include <cstddef>
#include <cstring>
#include <new>

namespace {

void copyText(const char* text, char* out, std::size_t size) {
    if (size == 0)
        return;
    std::strncpy(out, text, size - 1);
    out[size - 1] = '\0';
}

} // namespace

// 1: the page changed, 0: it did not, -1: orientation unavailable, -2:
// another failure, -3: out of memory; `problem` receives the message.
extern "C" __attribute__((visibility("default"))) int
leafrun_straighten_bitmap(leafrun::TIEBitmap* page, std::int32_t* dpiX, std::int32_t* dpiY,
                          const leafrun::StraightenChoice* choice, char* problem,
                          std::size_t problemSize) {
    try {
        return leafrun::straightenBitmap(*page, *dpiX, *dpiY, *choice) ? 1 : 0;
    } catch (const leafrun::OrientationUnavailable& e) {
        copyText(e.what(), problem, problemSize);
        return -1;
    } catch (const std::bad_alloc&) {
        return -3;
    } catch (const std::exception& e) {
        copyText(e.what(), problem, problemSize);
        return -2;
    }
}
