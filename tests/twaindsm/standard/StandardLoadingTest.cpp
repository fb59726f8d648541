// Our data sources as any TWAIN application on Linux meets them: installed
// into a temporary prefix with `cmake --install`, found by walking
// <prefix>/lib/twain the way the standard Linux source manager does, and
// driven through DS_Entry alone (none of our library's other exports is
// called). Every load follows that manager's order: dlopen, DAT_IDENTITY/
// MSG_GET as the very first call, dlclose; dlopen again, DAT_ENTRYPOINT,
// MSG_OPENDS with the identity MSG_GET gave, ..., MSG_CLOSEDS, dlclose.
// Images from the SANE bridge are compared with scanimage's image of SANE's
// test device.

#include "tests/common/TempDir.h"
#include "twain/twain.h"

#include <tiffio.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;
using leafrun::testing::TempDir;

// ------------------------------------------------- the manager's side ---

std::mutex g_mutex;
// Written by memAllocate and memFree under g_mutex. nativeTiff depends on it, because a native
// transfer hands over a bare handle without a length and handleSize has to look the length up
// here.
std::map<void*, std::size_t> g_sizes; // live handles and their sizes
std::vector<TW_UINT16> g_notes;       // DAT_NULL notifications received

// A handle is the calloc pointer itself, so the bytes can be reached without a table lookup. Size
// 0 and a failed allocation both give null, and null is not entered in g_sizes.
TW_HANDLE memAllocate(TW_UINT32 size) {
    void* p = size == 0 ? nullptr : std::calloc(size, 1);
    if (p != nullptr) {
        std::lock_guard<std::mutex> guard(g_mutex);
        g_sizes[p] = size;
    }
    return p;
}

void memFree(TW_HANDLE handle) {
    {
        std::lock_guard<std::mutex> guard(g_mutex);
        // The entry goes before the memory does. After std::free another thread could get the same
        // address from calloc and record it, and a late erase would then remove the new block's
        // size.
        g_sizes.erase(handle);
    }
    std::free(handle);
}

// Handles are plain pointers that do not move, so locking has nothing to do and no count is kept.
// That is also why memUnlock is empty.
TW_MEMREF memLock(TW_HANDLE handle) {
    return handle;
}

void memUnlock(TW_HANDLE) {}

// The source's way back to its manager, given to it as DSM_Entry in LoadedSource::open. DAT_NULL
// messages are stored for takeNotes; any other triplet is answered with success without being
// acted on.
TW_UINT16 managerEntry(pTW_IDENTITY, pTW_IDENTITY, TW_UINT32, TW_UINT16 DAT, TW_UINT16 MSG,
                       TW_MEMREF) {
    if (DAT == DAT_NULL) {
        std::lock_guard<std::mutex> guard(g_mutex);
        g_notes.push_back(MSG);
    }
    return TWRC_SUCCESS;
}

// Swapping hands over the stored notifications and leaves g_notes empty in one step under the
// lock, so a note is reported once and the next call starts from nothing.
std::vector<TW_UINT16> takeNotes() {
    std::lock_guard<std::mutex> guard(g_mutex);
    std::vector<TW_UINT16> notes;
    notes.swap(g_notes);
    return notes;
}

// Gives 0 for a handle that memAllocate did not make or that was freed already. readTiffBytes then
// writes an empty file, which libtiff refuses, so the test fails there.
std::size_t handleSize(TW_HANDLE handle) {
    std::lock_guard<std::mutex> guard(g_mutex);
    const auto found = g_sizes.find(handle);
    return found == g_sizes.end() ? 0 : found->second;
}

// Id 1 stands for the number a manager would have assigned, since LoadedSource plays the manager
// itself. Tests that go through a real DSM_Entry set Id back to 0 before MSG_OPENDSM. productName
// is copied without a length check and must fit the identity's fixed field.
TW_IDENTITY application(const char* productName = "Harness") {
    TW_IDENTITY app{};
    app.Id = 1;
    app.Version.MajorNum = 1;
    app.Version.Language = TWLG_USA;
    app.Version.Country = TWCY_USA;
    app.ProtocolMajor = 2;
    app.ProtocolMinor = 4;
    app.SupportedGroups = DG_CONTROL | DG_IMAGE | DF_APP2 | DF_DSM2;
    std::strcpy(app.Manufacturer, "Leafrun tests");
    std::strcpy(app.ProductFamily, "Harness");
    std::strcpy(app.ProductName, productName);
    return app;
}

// The standard manager's folder walk: recursive, symbolic links skipped,
// every regular file with ".ds" in its name.
std::vector<std::string> walk(const fs::path& folder) {
    std::vector<std::string> found;
    std::error_code error;
    fs::recursive_directory_iterator it(folder, error);
    // A missing folder sets error at once and gives an empty list. An error on the way ends the
    // walk with what was found so far, without reporting it.
    for (fs::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
        const fs::file_status status = it->symlink_status(error);
        if (fs::is_symlink(status)) {
            it.disable_recursion_pending();
            continue;
        }
        if (fs::is_regular_file(status) &&
            it->path().filename().string().find(".ds") != std::string::npos) {
            found.push_back(it->path().string());
        }
    }
    // Directory order is unspecified; sorting lets the tests compare the result with a fixed list.
    std::sort(found.begin(), found.end());
    return found;
}

// Linux keeps one entry in /proc/self/task for each thread of the process, so counting the entries
// counts the threads. Callers compare a value from before a load with one from after it.
long threadCount() {
    return std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator());
}

// dlclose on a thread of its own: a deadlocked unload fails the test
// instead of hanging it.
bool unloadsWithinASecond(void* handle) {
    // Shared with the thread rather than kept on the stack: after a timeout this function returns
    // while dlclose may still be running, and the thread must find a living promise when it sets
    // the result.
    auto result = std::make_shared<std::promise<int>>();
    std::future<int> done = result->get_future();
    std::thread unloader([handle, result] { result->set_value(dlclose(handle)); });
    if (done.wait_for(std::chrono::seconds(1)) != std::future_status::ready) {
        // Destroying a std::thread that is still joinable ends the process, so the stuck thread is
        // let go before returning.
        unloader.detach();
        return false;
    }
    unloader.join();
    return done.get() == 0;
}

// ------------------------------------------------------------- images ---

// Samples as 8-bit grey or R,G,B rows without padding.
struct Image {
    // samples holds width * height * channels values. One-bit images are widened to 0 and 255 when
    // read, so pages from different formats compare directly; bitsPerSample and photometric keep
    // what the file really stored.
    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<std::uint8_t> samples;
    double xResolution = 0;
    int bitsPerSample = 8; // as stored in the file
    int photometric = -1;  // TIFF only
};

// Failures are recorded with ADD_FAILURE because ASSERT macros cannot be used in a function that
// returns a value. The caller then gets an empty or partly filled image and goes on.
Image readTiff(const std::string& file) {
    Image image;
    TIFF* tiff = TIFFOpen(file.c_str(), "r");
    if (tiff == nullptr) {
        ADD_FAILURE() << "libtiff cannot open " << file;
        return image;
    }
    std::uint32_t width = 0, height = 0;
    std::uint16_t bits = 0, spp = 1, photometric = 0, compression = 0;
    float xres = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    // The Defaulted calls supply the TIFF default when a tag is absent, while a plain TIFFGetField
    // leaves the variable as it was initialised.
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &xres);
    EXPECT_EQ(compression, COMPRESSION_NONE);
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.channels = spp;
    image.xResolution = xres;
    image.bitsPerSample = bits;
    image.photometric = photometric;
    std::vector<std::uint8_t> line(static_cast<std::size_t>(TIFFScanlineSize(tiff)));
    for (std::uint32_t y = 0; y < height; ++y) {
        if (TIFFReadScanline(tiff, line.data(), y, 0) < 0) {
            ADD_FAILURE() << "libtiff cannot read row " << y << " of " << file;
            break;
        }
        for (std::uint32_t x = 0; x < width * spp; ++x) {
            if (bits == 1) {
                // The leftmost pixel is the highest bit of its byte. For x = 10 this reads line[1]
                // and shifts by 7 - 2 = 5.
                const bool set = (line[x / 8] >> (7 - x % 8)) & 1;
                // Min-is-white: a set bit is black.
                const bool black = photometric == PHOTOMETRIC_MINISWHITE ? set : !set;
                image.samples.push_back(black ? 0 : 255);
            } else {
                image.samples.push_back(line[x]);
            }
        }
    }
    TIFFClose(tiff);
    return image;
}

Image readTiffBytes(const std::uint8_t* bytes, std::size_t size, const std::string& scratch) {
    // The stream is a temporary, destroyed at the end of this statement, so the bytes are flushed
    // and the file is closed before readTiff opens it.
    std::ofstream(scratch, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    return readTiff(scratch);
}

// A binary PGM or PPM as scanimage writes it.
Image readPnm(const std::string& file) {
    Image image;
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    in >> magic;
    // Reads one header number, first skipping white space and any run of comment lines starting
    // with '#', which PNM allows between the fields.
    auto number = [&in] {
        in >> std::ws;
        while (in.peek() == '#') {
            std::string comment;
            std::getline(in, comment);
            in >> std::ws;
        }
        int value = 0;
        in >> value;
        return value;
    };
    image.width = number();
    image.height = number();
    // A P4 header has no maximum value, so this branch has to come before the third call of
    // number(), which would otherwise take pixel data for digits.
    if (magic == "P4") {
        // Bits, rows padded to bytes, 1 = black.
        in.get();
        image.channels = 1;
        image.bitsPerSample = 1;
        // Rounded up to whole bytes: 88 pixels need 11 bytes and 89 need 12. The unused low bits
        // of the last byte are not turned into samples.
        const std::size_t rowBytes = (static_cast<std::size_t>(image.width) + 7) / 8;
        std::vector<std::uint8_t> row(rowBytes);
        for (int y = 0; y < image.height && in.read(reinterpret_cast<char*>(row.data()),
                                                    static_cast<std::streamsize>(rowBytes));
             ++y) {
            for (int x = 0; x < image.width; ++x) {
                image.samples.push_back(((row[x / 8] >> (7 - x % 8)) & 1) ? 0 : 255);
            }
        }
        EXPECT_EQ(image.samples.size(), static_cast<std::size_t>(image.width) * image.height);
        return image;
    }
    const int maximum = number();
    // Exactly one white space byte separates the header from the pixels. Skipping with std::ws
    // instead would also swallow first samples such as 0x20 or 0x0a.
    in.get();
    EXPECT_TRUE((magic == "P6" || magic == "P5") && maximum == 255) << file;
    image.channels = magic == "P6" ? 3 : 1;
    image.samples.resize(static_cast<std::size_t>(image.width) * image.height * image.channels);
    in.read(reinterpret_cast<char*>(image.samples.data()),
            static_cast<std::streamsize>(image.samples.size()));
    // A read that comes up short sets the stream's fail bit, so a truncated page is caught here
    // instead of being compared with zeros at its end.
    EXPECT_TRUE(in) << "short PNM file " << file;
    return image;
}

// Compares size, channels and samples; resolution, stored depth and photometric are left to the
// caller, since memory transfers do not fill them in. A failing ASSERT returns from this helper
// alone, and the calling test continues.
void expectSameImage(const Image& got, const Image& expected) {
    ASSERT_EQ(got.width, expected.width);
    ASSERT_EQ(got.height, expected.height);
    ASSERT_EQ(got.channels, expected.channels);
    ASSERT_EQ(got.samples.size(), expected.samples.size());
    // This form of std::mismatch reads as many expected samples as got has, so the equal sizes
    // asserted above keep it inside the second vector.
    const auto differs =
        std::mismatch(got.samples.begin(), got.samples.end(), expected.samples.begin());
    EXPECT_TRUE(differs.first == got.samples.end())
        << "first differing sample at " << (differs.first - got.samples.begin());
}

// ------------------------------------------------- one loaded source ---

class LoadedSource {
public:
    // RTLD_NOW resolves all symbols here, so a library with an unresolved one fails to load
    // instead of failing in the middle of a transfer. Nothing is thrown; loaded() tells whether
    // both the library and its DS_Entry were found.
    explicit LoadedSource(const std::string& path) {
        m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (m_handle != nullptr) {
            m_entry = reinterpret_cast<DSENTRYPROC>(dlsym(m_handle, "DS_Entry"));
        }
    }
    // The object owns one dlopen reference. A copy would close it a second time.
    LoadedSource(const LoadedSource&) = delete;
    LoadedSource& operator=(const LoadedSource&) = delete;
    // Covers tests that leave early through an ASSERT. The result is ignored here; tests that care
    // about a clean unload call unload() and check it, which leaves nothing for the destructor.
    ~LoadedSource() {
        if (m_handle != nullptr) {
            unloadsWithinASecond(m_handle);
        }
    }

    bool loaded() const { return m_entry != nullptr; }

    // Goes straight through the entry pointer, so the source must be loaded and not yet unloaded.
    // The same m_app record is passed each time.
    TW_UINT16 call(TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF data) {
        return m_entry(&m_app, DG, DAT, MSG, data);
    }

    // 0xFFFF means that the status request itself failed, which keeps it apart from a condition
    // code the source reported. Ask right after the failing call, since TWAIN keeps the condition
    // of the latest operation.
    TW_UINT16 condition() {
        TW_STATUS status{};
        return call(DG_CONTROL, DAT_STATUS, MSG_GET, &status) == TWRC_SUCCESS ? status.ConditionCode
                                                                              : TW_UINT16(0xFFFF);
    }

    bool unload() {
        void* handle = m_handle;
        // Both members are cleared before the close is tried, so that the destructor does not
        // close the handle again even when dlclose hangs and its thread was detached.
        m_handle = nullptr;
        m_entry = nullptr;
        return unloadsWithinASecond(handle);
    }

    // What the standard manager does at MSG_OPENDS.
    TW_UINT16 open(TW_IDENTITY& identity) {
        // The flag comes from the source's own answer to MSG_GET, so identity has to be the record
        // identify() returned. With a zeroed one the entry points would be left out and the source
        // would have neither the callback nor the memory functions.
        if ((identity.SupportedGroups & DF_DS2) != 0) {
            TW_ENTRYPOINT entry{};
            entry.Size = sizeof entry;
            entry.DSM_Entry = &managerEntry;
            entry.DSM_MemAllocate = &memAllocate;
            entry.DSM_MemFree = &memFree;
            entry.DSM_MemLock = &memLock;
            entry.DSM_MemUnlock = &memUnlock;
            const TW_UINT16 rc = call(DG_CONTROL, DAT_ENTRYPOINT, MSG_SET, &entry);
            if (rc != TWRC_SUCCESS) {
                return rc;
            }
        }
        // The manager numbers the source before opening it; 2 keeps it distinct from the
        // application's 1. The record is also an output: a source may rewrite it while opening, as
        // the test without devices relies on.
        identity.Id = 2;
        return call(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &identity);
    }

    // The container belongs to the caller for MSG_SET, so it is allocated before the call and
    // freed after it whatever the answer was. value is the raw 32-bit item, and itemType says how
    // the source reads it.
    TW_UINT16 setOne(TW_UINT16 cap, TW_UINT16 itemType, TW_UINT32 value) {
        TW_CAPABILITY capability{};
        capability.Cap = cap;
        capability.ConType = TWON_ONEVALUE;
        capability.hContainer = memAllocate(sizeof(TW_ONEVALUE));
        TW_ONEVALUE one{itemType, value};
        std::memcpy(capability.hContainer, &one, sizeof one);
        const TW_UINT16 rc = call(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &capability);
        memFree(capability.hContainer);
        return rc;
    }

    // MSG_ENABLEDS without the source's dialog; true when MSG_XFERREADY came.
    bool enable() {
        // Notes left over from an earlier batch are dropped first, or they would spoil the
        // comparison below.
        takeNotes();
        TW_USERINTERFACE ui{};
        ui.ShowUI = 0;
        if (call(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui) != TWRC_SUCCESS) {
            return false;
        }
        const std::vector<TW_UINT16> notes = takeNotes();
        // The list must be exactly one MSG_XFERREADY. It is read as soon as MSG_ENABLEDS returns,
        // without waiting, so a notification that arrives later counts as missing, and a duplicate
        // or an additional message gives false too.
        return notes == std::vector<TW_UINT16>{MSG_XFERREADY};
    }

    // Gives the number of images still to come. After the first of ten sheets that is 9, after the
    // last 0, which is what ends the callers' loops.
    TW_UINT16 endTransfer() {
        TW_PENDINGXFERS pending{};
        EXPECT_EQ(call(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
        return pending.Count;
    }

    // MSG_RESET is sent when images are still pending, then the source is disabled. In the virtual
    // source's single-page rounds, nine sheets are left at this point and are discarded; after a
    // single flatbed page there is nothing to reset.
    void finishBatch() {
        TW_PENDINGXFERS pending{};
        if (call(DG_CONTROL, DAT_PENDINGXFERS, MSG_GET, &pending) == TWRC_SUCCESS &&
            pending.Count != 0) {
            EXPECT_EQ(call(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending), TWRC_SUCCESS);
        }
        TW_USERINTERFACE ui{};
        EXPECT_EQ(call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_SUCCESS);
    }

    Image nativeTiff(const std::string& scratch) {
        TW_HANDLE handle = nullptr;
        EXPECT_EQ(call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle), TWRC_XFERDONE);
        if (handle == nullptr) {
            return {};
        }
        // The handle can be read directly because memLock would return the same pointer. The four
        // bytes checked below are TIFF's two signatures, II for little-endian and MM for
        // big-endian files.
        const auto* bytes = static_cast<const std::uint8_t*>(handle);
        const bool tiff =
            std::memcmp(bytes, "II*\0", 4) == 0 || std::memcmp(bytes, "MM\0*", 4) == 0;
        EXPECT_TRUE(tiff) << "a TWAIN 2 application gets a TIFF";
        Image image = tiff ? readTiffBytes(bytes, handleSize(handle), scratch) : Image{};
        // A native image belongs to the application once it is delivered. It is freed after
        // readTiffBytes has copied it out, and freeing also drops its size from g_sizes.
        memFree(handle);
        return image;
    }

    Image fileTiff(const std::string& file) {
        TW_SETUPFILEXFER setup{};
        // Copies at most one byte less than the field holds; the zero-initialised record supplies
        // the terminator. A longer path would be cut, and readTiff, which uses the full name,
        // would not find the file.
        std::strncpy(setup.FileName, file.c_str(), sizeof setup.FileName - 1);
        setup.Format = TWFF_TIFF;
        setup.VRefNum = static_cast<TW_INT16>(TWON_DONTCARE16);
        EXPECT_EQ(call(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup), TWRC_SUCCESS);
        EXPECT_EQ(call(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr), TWRC_XFERDONE);
        return readTiff(file);
    }

    // Buffered memory transfer into buffers of a few rows plus some bytes,
    // pointers and handles by turns; every strip's fields are checked.
    Image memory(int channels) {
        // height starts at 0 and grows with each strip, so it doubles as the expected YOffset of
        // the next one. Resolution is not filled in.
        Image image;
        TW_IMAGEINFO info{};
        EXPECT_EQ(call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
        TW_SETUPMEMXFER setup{};
        EXPECT_EQ(call(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup), TWRC_SUCCESS);
        EXPECT_GT(setup.Preferred, 0u);
        const std::size_t rowBytes = static_cast<std::size_t>(info.ImageWidth) * channels;
        // Room for seven rows and five spare bytes, which a source must leave unused because it
        // delivers whole rows. For 8 grey pixels a row that is 8 * 7 + 5 = 61 bytes, of which 56
        // can be filled. The count of seven holds for rows longer than five bytes.
        const std::size_t length = rowBytes * 7 + 5;
        std::vector<std::uint8_t> buffer(length);
        TW_HANDLE handle = memAllocate(static_cast<TW_UINT32>(length));
        TW_UINT16 rc = TWRC_SUCCESS;
        // The limit on strips ends the loop if a source keeps answering TWRC_SUCCESS and never
        // reaches TWRC_XFERDONE.
        for (int strip = 0; rc == TWRC_SUCCESS && strip < 10000; ++strip) {
            TW_IMAGEMEMXFER xfer{};
            const bool useHandle = strip % 2 == 1;
            xfer.Memory.Flags = TWMF_APPOWNS | (useHandle ? TWMF_HANDLE : TWMF_POINTER);
            xfer.Memory.Length = static_cast<TW_UINT32>(length);
            xfer.Memory.TheMem = useHandle ? handle : buffer.data();
            rc = call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer);
            if (rc != TWRC_SUCCESS && rc != TWRC_XFERDONE) {
                ADD_FAILURE() << "memory transfer answered " << rc;
                break;
            }
            // The record is packed: its 4-byte fields are copied out before
            // EXPECT_EQ binds them to references.
            EXPECT_EQ(xfer.Compression, TWCP_NONE);
            EXPECT_EQ(TW_UINT32{xfer.BytesPerRow}, rowBytes);
            EXPECT_EQ(TW_UINT32{xfer.Columns}, static_cast<TW_UINT32>(info.ImageWidth));
            EXPECT_EQ(TW_UINT32{xfer.XOffset}, 0u);
            EXPECT_EQ(TW_UINT32{xfer.YOffset}, static_cast<TW_UINT32>(image.height));
            EXPECT_EQ(TW_UINT32{xfer.BytesWritten}, xfer.Rows * rowBytes);
            // Fewer than seven rows are accepted in the final strip alone. A page of 3 rows
            // arrives as one strip with Rows = 3 and TWRC_XFERDONE.
            EXPECT_TRUE(xfer.Rows == 7 || rc == TWRC_XFERDONE) << "whole rows, as many as fit";
            const auto* from =
                static_cast<const std::uint8_t*>(useHandle ? memLock(handle) : buffer.data());
            // Strips can be joined end to end because BytesPerRow was checked to be the row length
            // without padding.
            image.samples.insert(image.samples.end(), from, from + xfer.BytesWritten);
            image.height += static_cast<int>(xfer.Rows);
        }
        memFree(handle);
        image.width = info.ImageWidth;
        image.channels = channels;
        return image;
    }

private:
    void* m_handle = nullptr;
    DSENTRYPROC m_entry = nullptr;
    TW_IDENTITY m_app = application();
};

// --------------------------------------------------------- the fixture ---

// Runs scanimage (the reference) with these arguments. SANE's test device
// now and then hangs in its own sane_cancel in any frontend; such a run is
// ended and tried again, since it is not what these tests are about.
int scanimage(const std::string& arguments) {
    int status = -1;
    for (int attempt = 0; attempt < 3; ++attempt) {
        status = std::system(("timeout -s KILL 30 scanimage " + arguments).c_str());
        // 137 is 128 + 9, the shell's status for a command ended by SIGKILL. Other results,
        // including ordinary scanimage errors, are returned at once. Three attempts of 30 seconds
        // bound the wait to about a minute and a half, and the last status is then returned, so a
        // caller expecting 0 fails.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 137) {
            return status;
        }
    }
    return status;
}

// Makes one shell word of any text. Inside single quotes nothing but the quote itself is special,
// so a quote closes the word, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string shellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// One SANE configuration folder per process (SANE reads SANE_CONFIG_DIR
// once): SANE's test device only, colour pattern at 75 dpi.
const TempDir& saneConfig() {
    static TempDir folder;
    return folder;
}

// Has to run before scanimage is started and before the library is loaded, as both take their
// settings from these files. The setenv reaches scanimage as an inherited variable, so the
// reference and the bridge see the same device. Lines in extra come last and need their own line
// ends.
void writeSaneConfig(bool withDevice, const std::string& mode = "Color", int depth = 8,
                     const std::string& extra = {}) {
    // Without a device dll.conf is left empty, so SANE has no backend to load from it; test.conf
    // is written all the same but is not consulted then.
    std::ofstream(saneConfig().file("dll.conf")) << (withDevice ? "test\n" : "");
    std::ofstream(saneConfig().file("test.conf"))
        << "number_of_devices 1\nmode " << mode << "\ndepth " << depth << "\nresolution 75.0\n"
        << "test-picture \"Color pattern\"\nbr_x 30.0\nbr_y 20.0\n"
        << extra;
    setenv("SANE_CONFIG_DIR", saneConfig().path().c_str(), 1);
}

class StandardLoading : public ::testing::Test {
protected:
    // googletest runs this once per test suite, and NativeTiff and InstalledManager are suites of
    // their own, so each makes its own installation. The result is only stored here; SetUp asserts
    // it, which makes a failed install fail the individual tests.
    static void SetUpTestSuite() {
        s_prefix = new TempDir;
        const std::string command = shellQuote(LEAFRUN_CMAKE_COMMAND) + " --install " +
                                    shellQuote(LEAFRUN_BUILD_DIR) + " --prefix " +
                                    shellQuote(s_prefix->path().string()) +
                                    " --component twain_sources > /dev/null";
        s_installed = std::system(command.c_str()) == 0;
    }
    static void TearDownTestSuite() {
        delete s_prefix;
        s_prefix = nullptr;
    }

    // The environment and the SANE configuration belong to the whole process. Restoring the
    // defaults before each test keeps a script or a changed test.conf of an earlier one from
    // leaking in.
    void SetUp() override {
        ASSERT_TRUE(s_installed) << "cmake --install into a temporary prefix failed";
        writeSaneConfig(true);
        unsetenv("LEAFRUN_TWAIN_VIRTUAL_SCRIPT");
        unsetenv("LEAFRUN_TWAIN_VIRTUAL_LOG");
    }

    static fs::path twainFolder() { return s_prefix->path() / "lib" / "twain"; }

    // Searches by file name with the same walk a manager makes, so a file a manager would skip
    // counts as not installed. Callers must stop on the empty result.
    std::string installed(const std::string& name) {
        for (const std::string& path : walk(twainFolder())) {
            if (fs::path(path).filename() == name) {
                return path;
            }
        }
        ADD_FAILURE() << name << " was not installed under " << twainFolder();
        return {};
    }

    // The standard manager's MSG_OPENDSM for one library.
    TW_IDENTITY identify(const std::string& path) {
        // Loads, asks and unloads again, so the test that follows opens a fresh load with the
        // identity from this one. After a failed load the zeroed record is returned.
        TW_IDENTITY identity{};
        LoadedSource source(path);
        EXPECT_TRUE(source.loaded()) << dlerror();
        if (!source.loaded()) {
            return identity;
        }
        EXPECT_EQ(source.call(DG_CONTROL, DAT_IDENTITY, MSG_GET, &identity), TWRC_SUCCESS);
        // Masks first and compares with both bits, so a source that supports just one of the two
        // groups fails.
        EXPECT_EQ(identity.SupportedGroups & (DG_CONTROL | DG_IMAGE), DG_CONTROL | DG_IMAGE);
        EXPECT_EQ(identity.ProtocolMajor, 2);
        EXPECT_NE(identity.ProductName[0], '\0');
        EXPECT_TRUE(source.unload()) << "dlclose did not return within a second";
        return identity;
    }

    std::string scratch(const std::string& name) { return m_dir.file(name); }

    TempDir m_dir;
    static TempDir* s_prefix;
    static bool s_installed;
};

TempDir* StandardLoading::s_prefix = nullptr;
bool StandardLoading::s_installed = false;

TEST_F(StandardLoading, InstallHoldsOneRegularDsFilePerSource) {
    const std::vector<std::string> found = walk(twainFolder());
    std::vector<std::string> names;
    for (const std::string& path : found) {
        names.push_back(fs::relative(path, twainFolder()).string());
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
        // `file` must call it a library for this machine, or the standard
        // manager drops it.
        const std::string command =
            "file -b " + shellQuote(path) + " > " + shellQuote(scratch("file.txt"));
        // The -b option leaves the file name out of the output, so the search for the architecture
        // below cannot be satisfied by the path.
        ASSERT_EQ(std::system(command.c_str()), 0);
        std::stringstream text;
        text << std::ifstream(scratch("file.txt")).rdbuf();
        EXPECT_NE(text.str().find("x86-64"), std::string::npos) << path << ": " << text.str();
    }
    EXPECT_EQ(names, (std::vector<std::string>{"leafrun/sane.ds", "leafrun/virtual.ds"}));
}

// The reference is scanned once by a separate scanimage process. Each round then loads the bridge
// twice, in identify() and for the transfer, and uses another mechanism. All rounds share this
// process, so anything a load leaves behind can show up in the next one.
TEST_F(StandardLoading, SaneBridgeDeliversScanimagesImageThreeTimesOverAndUnloads) {
    const std::string library = installed("sane.ds");
    ASSERT_FALSE(library.empty());
    ASSERT_EQ(scanimage("-d test:0 --format=pnm > " + shellQuote(scratch("flatbed.pnm"))), 0);
    const Image expected = readPnm(scratch("flatbed.pnm"));
    ASSERT_GT(expected.width, 0);
    // Taken before the bridge is loaded for the first time. Later counts must come back to this
    // value, both after identify() and after the final unload.
    const long threadsBefore = threadCount();

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        TW_IDENTITY identity = identify(library);
        EXPECT_STREQ(identity.ProductName, "Noname frontend-tester");
        EXPECT_EQ(threadCount(), threadsBefore) << "SANE is left running after MSG_GET";

        LoadedSource source(library);
        ASSERT_TRUE(source.loaded());
        ASSERT_EQ(source.open(identity), TWRC_SUCCESS) << source.condition();
        const TW_UINT16 mechanisms[] = {TWSX_NATIVE, TWSX_FILE, TWSX_MEMORY};
        ASSERT_EQ(source.setOne(ICAP_XFERMECH, TWTY_UINT16, mechanisms[round]), TWRC_SUCCESS);
        ASSERT_TRUE(source.enable());
        if (round == 0) {
            expectSameImage(source.nativeTiff(scratch("native.tif")), expected);
        } else if (round == 1) {
            expectSameImage(source.fileTiff(scratch("file.tif")), expected);
        } else {
            expectSameImage(source.memory(3), expected);
        }
        // A flatbed has a single page, so nothing may be pending after it.
        EXPECT_EQ(source.endTransfer(), 0);
        source.finishBatch();
        ASSERT_EQ(source.call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &identity), TWRC_SUCCESS);
        EXPECT_TRUE(source.unload()) << "dlclose did not return within a second";
        EXPECT_EQ(threadCount(), threadsBefore) << "SANE's thread outlived MSG_CLOSEDS";
    }
}

// mode and depth are written to test.conf; the last three fields are what the delivered TIFF must
// then contain.
struct PixelCase {
    const char* name;
    const char* mode;
    int depth;
    int channels;
    int bitsPerSample;
    int photometric;
};

// googletest finds this by argument type and shows the name in its messages instead of the bytes
// of the struct.
void PrintTo(const PixelCase& c, std::ostream* out) {
    *out << c.name;
}

class NativeTiff : public StandardLoading, public ::testing::WithParamInterface<PixelCase> {};

TEST_P(NativeTiff, HoldsScanimagesPixelsAndResolution) {
    const PixelCase& c = GetParam();
    // Replaces the colour setup made by SetUp, and must come before scanimage so that both sides
    // scan in this mode.
    writeSaneConfig(true, c.mode, c.depth);
    const std::string library = installed("sane.ds");
    ASSERT_FALSE(library.empty());
    ASSERT_EQ(scanimage("-d test:0 --format=pnm > " + shellQuote(scratch("page.pnm"))), 0);
    const Image expected = readPnm(scratch("page.pnm"));
    TW_IDENTITY identity = identify(library);
    LoadedSource source(library);
    ASSERT_EQ(source.open(identity), TWRC_SUCCESS) << source.condition();
    ASSERT_TRUE(source.enable());
    const Image got = source.nativeTiff(scratch("native.tif"));
    expectSameImage(got, expected);
    EXPECT_EQ(got.channels, c.channels);
    // These checks are needed beside the pixel comparison, which sees widened samples. In the line
    // art case a PBM stores black as 1 and a min-is-black TIFF as 0, yet both are read as sample
    // 0, so a wrong depth or photometric could pass unnoticed.
    EXPECT_EQ(got.bitsPerSample, c.bitsPerSample);
    EXPECT_EQ(got.photometric, c.photometric);
    EXPECT_EQ(got.xResolution, 75);
    EXPECT_EQ(source.endTransfer(), 0);
    source.finishBatch();
    ASSERT_EQ(source.call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &identity), TWRC_SUCCESS);
    EXPECT_TRUE(source.unload());
}

INSTANTIATE_TEST_SUITE_P(
    PixelTypes, NativeTiff,
    ::testing::Values(PixelCase{"Rgb", "Color", 8, 3, 8, PHOTOMETRIC_RGB},
                      PixelCase{"Grey", "Gray", 8, 1, 8, PHOTOMETRIC_MINISBLACK},
                      PixelCase{"LineArt", "Gray", 1, 1, 1, PHOTOMETRIC_MINISBLACK}),
    [](const ::testing::TestParamInfo<PixelCase>& param) { return std::string(param.param.name); });

TEST_F(StandardLoading, SaneBridgeFeedsTenSheetsAsScanimageDoes) {
    const std::string library = installed("sane.ds");
    ASSERT_FALSE(library.empty());
    // scanimage replaces %d with the page number, counting from 1, while sheets below counts from
    // 0; hence the + 1 when a page is read back.
    const std::string pattern = m_dir.file("page%d.pnm");
    ASSERT_EQ(scanimage("-d test:0 --source 'Automatic Document Feeder' --format=pnm --batch=" +
                        shellQuote(pattern) + " 2> /dev/null"),
              0);

    TW_IDENTITY identity = identify(library);
    LoadedSource source(library);
    ASSERT_EQ(source.open(identity), TWRC_SUCCESS) << source.condition();
    ASSERT_EQ(source.setOne(CAP_FEEDERENABLED, TWTY_BOOL, 1), TWRC_SUCCESS);
    ASSERT_EQ(source.setOne(ICAP_XFERMECH, TWTY_UINT16, TWSX_MEMORY), TWRC_SUCCESS);
    ASSERT_TRUE(source.enable());
    int sheets = 0;
    TW_UINT16 pending = 0;
    do {
        SCOPED_TRACE(sheets);
        const Image expected = readPnm(m_dir.file("page" + std::to_string(sheets + 1) + ".pnm"));
        expectSameImage(source.memory(3), expected);
        ++sheets;
        pending = source.endTransfer();
    } while (pending != 0 && sheets < 20);
    EXPECT_EQ(sheets, 10);
    TW_USERINTERFACE ui{};
    EXPECT_EQ(source.call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_SUCCESS);
    ASSERT_EQ(source.call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &identity), TWRC_SUCCESS);
    EXPECT_TRUE(source.unload()) << "dlclose did not return within a second";
}

TEST_F(StandardLoading, JamDuringMemoryTransferIsPaperJam) {
    // The extra line makes the test device return this status when it is read. Starting the scan
    // still works, so the error has to surface in the first memory transfer.
    writeSaneConfig(true, "Color", 8, "read-status-code \"SANE_STATUS_JAMMED\"\n");
    const std::string library = installed("sane.ds");
    ASSERT_FALSE(library.empty());
    TW_IDENTITY identity = identify(library);
    LoadedSource source(library);
    ASSERT_EQ(source.open(identity), TWRC_SUCCESS) << source.condition();
    ASSERT_EQ(source.setOne(ICAP_XFERMECH, TWTY_UINT16, TWSX_MEMORY), TWRC_SUCCESS);
    ASSERT_TRUE(source.enable());
    std::vector<std::uint8_t> buffer(65536);
    TW_IMAGEMEMXFER xfer{};
    xfer.Memory.Flags = TWMF_APPOWNS | TWMF_POINTER;
    xfer.Memory.Length = static_cast<TW_UINT32>(buffer.size());
    xfer.Memory.TheMem = buffer.data();
    EXPECT_EQ(source.call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer), TWRC_FAILURE);
    // Asked before finishBatch, whose own calls would put their result in the place of the jam.
    EXPECT_EQ(source.condition(), TWCC_PAPERJAM);
    source.finishBatch();
    ASSERT_EQ(source.call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &identity), TWRC_SUCCESS);
    EXPECT_TRUE(source.unload());
}

TEST_F(StandardLoading, SaneBridgeWithoutDevicesOffersTheFamilyIdentity) {
    writeSaneConfig(false);
    const std::string library = installed("sane.ds");
    ASSERT_FALSE(library.empty());
    TW_IDENTITY identity = identify(library);
    EXPECT_STREQ(identity.ProductName, "SANE scanner");
    LoadedSource source(library);
    // No device can be opened, so the failure has to come from MSG_OPENDS, with TWCC_NODS as its
    // reason. MSG_GET has already succeeded in identify().
    EXPECT_EQ(source.open(identity), TWRC_FAILURE);
    EXPECT_EQ(source.condition(), TWCC_NODS);
    EXPECT_TRUE(source.unload());

    // A device that appears by the time the application opens is taken.
    writeSaneConfig(true);
    LoadedSource again(library);
    // The identity still carries the family name from before. The source is expected to replace it
    // with the device's own name while opening, which the next line checks.
    ASSERT_EQ(again.open(identity), TWRC_SUCCESS) << again.condition();
    EXPECT_STREQ(identity.ProductName, "Noname frontend-tester");
    ASSERT_EQ(again.call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &identity), TWRC_SUCCESS);
    EXPECT_TRUE(again.unload());
}

TEST_F(StandardLoading, VirtualSourcePlaysItsScriptThroughEveryTransfer) {
    const std::string library = installed("virtual.ds");
    ASSERT_FALSE(library.empty());
    // Ten grey sheets; the first one has known rows.
    std::string images = R"({"width": 8, "height": 3, "pixelType": "GRAY", "xResolution": 100,
        "yResolution": 100, "rows": ["0010203040506070", "8090a0b0c0d0e0f0", "ff00ff00ff00ff00"]})";
    // Starts at 1 because the sheet with known rows is already in the list: 1 + 9 makes ten.
    for (int i = 1; i < 10; ++i) {
        images += R"(, {"width": 8, "height": 3, "pixelType": "GRAY", "pattern": "gradient"})";
    }
    std::ofstream(scratch("script.json"))
        << R"({"sources": [{"productName": "Harness Virtual"}], "capabilities": {"ICAP_XFERMECH":
              {"container": "ENUMERATION", "values": [0, 1, 2], "current": 0}}, "images": [)"
        << images << "]}";
    // Set before identify(), since the product name it expects comes from the script.
    setenv("LEAFRUN_TWAIN_VIRTUAL_SCRIPT", scratch("script.json").c_str(), 1);
    Image expected;
    expected.width = 8;
    expected.height = 3;
    expected.channels = 1;
    // The script's rows as samples, two hex digits each: "0010203040506070" gives 0x00, 0x10 and
    // so on to 0x70. Three rows of eight make 24 samples.
    expected.samples = {0x00, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90, 0xa0, 0xb0,
                        0xc0, 0xd0, 0xe0, 0xf0, 0xff, 0x00, 0xff, 0x00, 0xff, 0x00, 0xff, 0x00};

    // Rounds 0 to 2 take one page by each mechanism and abandon the other nine. Round 3 drains the
    // whole batch by memory transfer. Every round loads the library afresh and expects the script
    // to begin again with ten sheets.
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        TW_IDENTITY identity = identify(library);
        EXPECT_STREQ(identity.ProductName, "Harness Virtual");
        LoadedSource source(library);
        ASSERT_EQ(source.open(identity), TWRC_SUCCESS) << source.condition();
        const TW_UINT16 mechanisms[] = {TWSX_NATIVE, TWSX_FILE, TWSX_MEMORY, TWSX_MEMORY};
        ASSERT_EQ(source.setOne(ICAP_XFERMECH, TWTY_UINT16, mechanisms[round]), TWRC_SUCCESS);
        ASSERT_TRUE(source.enable());
        if (round == 0) {
            const Image native = source.nativeTiff(scratch("native.tif"));
            expectSameImage(native, expected);
            EXPECT_EQ(native.xResolution, 100);
        } else if (round == 1) {
            expectSameImage(source.fileTiff(scratch("file.tif")), expected);
        } else if (round == 2) {
            expectSameImage(source.memory(1), expected);
        } else {
            int sheets = 0;
            TW_UINT16 pending = 0;
            do {
                const Image got = source.memory(1);
                EXPECT_EQ(got.height, 3);
                ++sheets;
                pending = source.endTransfer();
                // Counts down exactly: 9 after the first sheet and 0 after the tenth.
                EXPECT_EQ(pending, 10 - sheets);
            } while (pending != 0 && sheets < 20);
            EXPECT_EQ(sheets, 10);
        }
        // Round 3 has already ended its last transfer inside the loop, so another MSG_ENDXFER
        // would have no transfer to end.
        if (round < 3) {
            EXPECT_EQ(source.endTransfer(), 9);
        }
        source.finishBatch();
        ASSERT_EQ(source.call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &identity), TWRC_SUCCESS);
        EXPECT_TRUE(source.unload()) << "dlclose did not return within a second";
    }
}

TEST_F(StandardLoading, VirtualSourceWithoutScriptIsASourceWithoutPages) {
    const std::string library = installed("virtual.ds");
    ASSERT_FALSE(library.empty());
    TW_IDENTITY identity = identify(library);
    EXPECT_STREQ(identity.ProductName, "Leafrun Virtual Scanner");
    LoadedSource source(library);
    ASSERT_EQ(source.open(identity), TWRC_SUCCESS) << source.condition();
    TW_USERINTERFACE ui{};
    // Called directly instead of through enable(), which returns false both for a refused
    // MSG_ENABLEDS and for a missing MSG_XFERREADY. Here the first must succeed and the second
    // must not arrive.
    ASSERT_EQ(source.call(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_SUCCESS);
    EXPECT_TRUE(takeNotes().empty()) << "no page, so no MSG_XFERREADY";
    TW_HANDLE handle = nullptr;
    EXPECT_EQ(source.call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle), TWRC_FAILURE);
    EXPECT_EQ(source.call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_SUCCESS);
    ASSERT_EQ(source.call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &identity), TWRC_SUCCESS);
    EXPECT_TRUE(source.unload());
}

// ------------------------------------------------------ our own manager ---

class InstalledManager : public StandardLoading {
protected:
    void SetUp() override {
        // The base class clears the virtual script and writes the SANE configuration first; both
        // must be in place before a manager looks for sources.
        StandardLoading::SetUp();
        // The manager as installed beside the program: <prefix>/bin.
        const fs::path bin = s_prefix->path() / "bin";
        fs::create_directories(bin);
        m_manager = (bin / "libleafrun-twaindsm.so").string();
        // The prefix lives as long as the suite, so the first test copies the library and later
        // ones use that copy.
        if (!fs::exists(m_manager)) {
            fs::copy_file(LEAFRUN_BIN_DIR "/libleafrun-twaindsm.so", m_manager);
        }
        fs::create_directories(m_dir.path() / "empty");
        // An empty folder keeps this variable from contributing any source, so what the tests find
        // must come from the manager's own search.
        setenv("LEAFRUN_TWAIN_DS_DIRS", (m_dir.path() / "empty").c_str(), 1);
        m_handle = dlopen(m_manager.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_handle, nullptr) << dlerror();
        m_entry = reinterpret_cast<DSMENTRYPROC>(dlsym(m_handle, "DSM_Entry"));
        ASSERT_NE(m_entry, nullptr);
    }
    // Runs even when SetUp stopped at an ASSERT, hence the null check. The variable is removed
    // because it would otherwise stay set for later tests in the process.
    void TearDown() override {
        unsetenv("LEAFRUN_TWAIN_DS_DIRS");
        if (m_handle != nullptr) {
            dlclose(m_handle);
        }
    }

    std::string m_manager;
    void* m_handle = nullptr;
    DSMENTRYPROC m_entry = nullptr;
};

TEST_F(InstalledManager, FindsTheInstalledSources) {
    std::ofstream(scratch("script.json")) << R"({"sources": [{"productName": "Harness Virtual"}]})";
    setenv("LEAFRUN_TWAIN_VIRTUAL_SCRIPT", scratch("script.json").c_str(), 1);
    TW_IDENTITY app = application();
    // An application arrives without a number; the manager assigns one at MSG_OPENDSM, and the
    // same record is passed in all later calls.
    app.Id = 0;
    ASSERT_EQ(m_entry(&app, nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, nullptr), TWRC_SUCCESS);
    std::vector<std::string> names;
    TW_IDENTITY identity{};
    for (TW_UINT16 rc = m_entry(&app, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &identity);
         rc == TWRC_SUCCESS;
         rc = m_entry(&app, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &identity)) {
        names.emplace_back(identity.ProductName);
    }
    // The order in which sources are listed is not part of this test, so it is removed before
    // comparing.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Harness Virtual", "Noname frontend-tester"}));

    // And opens one of them.
    TW_IDENTITY wanted{};
    std::strcpy(wanted.ProductName, "Noname frontend-tester");
    // Only the product name is filled in, so the manager has to find the source by that alone. The
    // same record is then used to close it.
    ASSERT_EQ(m_entry(&app, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &wanted), TWRC_SUCCESS);
    EXPECT_EQ(m_entry(&app, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &wanted), TWRC_SUCCESS);
    EXPECT_EQ(m_entry(&app, nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, nullptr), TWRC_SUCCESS);
}

TEST_F(InstalledManager, BuildTreeManagerSkipsInstalledCopiesOfItsOwnSources) {
    // The manager in the build folder has its own libleafrun-ds-*.so; the
    // installed copies must not run a second SANE bridge beside them.
    setenv("LEAFRUN_TWAIN_DS_DIRS", twainFolder().c_str(), 1);
    // A different file from m_manager, loaded beside it. Its own DSM_Entry is used below, not
    // m_entry.
    void* handle = dlopen(LEAFRUN_BIN_DIR "/libleafrun-twaindsm.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    auto entry = reinterpret_cast<DSMENTRYPROC>(dlsym(handle, "DSM_Entry"));
    ASSERT_NE(entry, nullptr);
    TW_IDENTITY app = application();
    app.Id = 0;
    ASSERT_EQ(entry(&app, nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, nullptr), TWRC_SUCCESS);
    std::vector<std::string> names;
    TW_IDENTITY identity{};
    for (TW_UINT16 rc = entry(&app, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &identity);
         rc == TWRC_SUCCESS;
         rc = entry(&app, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &identity)) {
        names.emplace_back(identity.ProductName);
    }
    // Compared without sorting, since a single name is expected. If the installed bridge were
    // listed as well, the device would appear twice.
    EXPECT_EQ(names, std::vector<std::string>{"Noname frontend-tester"});
    EXPECT_EQ(entry(&app, nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, nullptr), TWRC_SUCCESS);
    dlclose(handle);
}

TEST_F(InstalledManager, RefusesAnApplicationWithoutProductName) {
    TW_IDENTITY app = application("");
    app.Id = 0;
    // The name is checked at MSG_OPENDSM, so this application is turned away before it can list or
    // open anything.
    EXPECT_EQ(m_entry(&app, nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, nullptr), TWRC_FAILURE);
    TW_STATUS status{};
    // A null destination addresses the manager itself. The status request must succeed even though
    // the application was refused, otherwise it could not learn the reason.
    ASSERT_EQ(m_entry(&app, nullptr, DG_CONTROL, DAT_STATUS, MSG_GET, &status), TWRC_SUCCESS);
    EXPECT_EQ(status.ConditionCode, TWCC_BADVALUE);
    // Not registered: the next MSG_OPENDSM with a name works.
    std::strcpy(app.ProductName, "Harness");
    EXPECT_EQ(m_entry(&app, nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, nullptr), TWRC_SUCCESS);
    EXPECT_EQ(m_entry(&app, nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, nullptr), TWRC_SUCCESS);
}

} // namespace
