// The virtual source's script, parsed (format: VirtualSource.h).
#ifndef LEAFRUN_PLATFORM_TWAINDSM_VIRTUALSCRIPT_H
#define LEAFRUN_PLATFORM_TWAINDSM_VIRTUALSCRIPT_H

#include "twain/twain.h"
#include "twaindsm/core/Containers.h"

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace leafrun::virtualsource {

using datasource::Container;
using datasource::Item;

// A scripted answer that replaces the normal behaviour of one message.
struct Answer {
    // Fail answers rc and cc; Store uses value and rc. A kind that a message's handler doesn't
    // check for has no effect: Replace on MSG_SET, for example, leaves the normal set in place.
    enum class Kind { Normal, Ignore, Fail, Replace, Store };
    Kind kind = Kind::Normal;
    TW_UINT16 rc = TWRC_SUCCESS;
    TW_UINT16 cc = TWCC_SUCCESS;
    Container container; // Replace
    Item value;          // Store
};

struct Capability {
    // Kept unchanged while the source runs: opening copies it into the live set, and MSG_RESET
    // copies it again.
    Container initial;
    std::map<TW_UINT16, Answer> answers; // by MSG_
};

struct ImageSpec {
    int width = 85;
    int height = 110;
    TW_UINT16 pixelType = TWPT_BW;
    double xResolution = 10;
    double yResolution = 10;
    std::string pattern = "checker";
    bool hasRows = false;
    std::vector<std::uint8_t> rows; // top-down, unpadded
    // Unset means the number of images left. A set 0 with images left makes the source signal the
    // rest afresh.
    std::optional<TW_UINT16> count;
    // These change only the reported image info; the pixels still follow width, height and
    // pixelType.
    std::optional<TW_INT32> infoWidth, infoHeight;
    std::optional<TW_INT16> infoPixelType;
    bool planar = false;
    TW_UINT16 compression = TWCP_NONE;
    Answer imageInfo;
    // With 2, the first two attempts fail with failCondition and the third goes on to cancel or
    // deliver.
    int failures = 0;
    TW_UINT16 failCondition = TWCC_OPERATIONERROR;
    bool cancel = false;
    std::string nativeFormat; // empty: the script's

    // Any type other than RGB and GRAY counts as 1 bit, so an unusual pixelType is still drawn as
    // bitonal.
    int bitsPerPixel() const {
        return pixelType == TWPT_RGB ? 24 : (pixelType == TWPT_GRAY ? 8 : 1);
    }
};

struct Script {
    enum class XferReady { DuringEnable, AfterEnable, Never };
    enum class CloseRequest { Never, AfterBatch, OnEnable };

    std::string logPath;
    std::vector<TW_IDENTITY> sources;
    std::map<TW_UINT16, Capability> capabilities;
    TW_FRAME frame{};
    std::map<TW_UINT16, Answer> layoutAnswers;
    std::string nativeFormat; // empty: TIFF for DF_APP2 applications, DIB otherwise
    std::string fileName = "leafrun-virtual.bmp";
    TW_UINT16 fileFormat = TWFF_BMP;
    XferReady xferReady = XferReady::DuringEnable;
    CloseRequest closeRequest = CloseRequest::Never;
    Answer enable;
    Answer open;
    // Indexed by the number of enables since the script was loaded, with the last batch repeating.
    std::vector<std::vector<ImageSpec>> batches;
};

struct ScriptError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Parses the JSON text; throws ScriptError with a readable message.
Script parseScript(const std::string& json);

using datasource::formatContainer;
using datasource::formatItem;
using datasource::itemFromU32;
using datasource::itemToU32;

} // namespace leafrun::virtualsource

#endif // LEAFRUN_PLATFORM_TWAINDSM_VIRTUALSCRIPT_H
