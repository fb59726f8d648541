// The SANE bridge source driven with raw triplets through our source manager,
// against SANE's own `test` device.

#include "SaneTestSupport.h"

#include <QImage>

#include <tiffio.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>

namespace leafrun::test {
namespace {

// Each helper does one step of a transfer on m_source and checks its return code, so a test reads
// as open, enable, image info, transfer, end. The source must have been opened before any of them
// is called.
class SaneSourceTest : public SaneFixture {
protected:
    // Enables without the dialog and walks to the first transfer.
    void enableAndExpectXferReady() {
        // ASSERT returns from this helper only, so the calling test goes on after a failure here.
        // No wait follows: the callback must have recorded the message by the time enable()
        // returns.
        ASSERT_EQ(enable(false), TWRC_SUCCESS);
        const std::vector<TW_UINT16> seen = notes().take();
        ASSERT_EQ(seen, std::vector<TW_UINT16>{MSG_XFERREADY});
    }

    // Uses EXPECT because ASSERT does not compile in a function that returns a value; after a
    // failed call the caller gets the struct as the source left it.
    TW_IMAGEINFO imageInfo() {
        TW_IMAGEINFO info{};
        EXPECT_EQ(call(&m_source, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS)
            << "condition " << sourceCondition();
        return info;
    }

    // Ends the current page and returns how many transfers the source still has: 0 when the batch
    // is over, 0xFFFF when more follow but their number is unknown. Belongs after a finished
    // transfer, since it expects success.
    TW_UINT16 endXfer() {
        TW_PENDINGXFERS pending{};
        EXPECT_EQ(call(&m_source, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending),
                  TWRC_SUCCESS);
        return pending.Count;
    }
};

TEST_F(SaneSourceTest, ListsEveryTestDeviceUnderAUniqueName) {
    // Two devices of the same backend share vendor and model, so only a suffix on ProductName can
    // tell them apart by name; ProductFamily carries the SANE device name, test:0 and test:1.
    useConfig({}, 2);
    openManager();
    const std::vector<TW_IDENTITY> sources = saneSources();
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_STREQ(sources[0].ProductName, "Noname frontend-tester");
    EXPECT_STREQ(sources[1].ProductName, "Noname frontend-tester (2)");
    EXPECT_STREQ(sources[0].Manufacturer, "Noname");
    EXPECT_STREQ(sources[0].ProductFamily, "test:0");
    EXPECT_STREQ(sources[1].ProductFamily, "test:1");
    EXPECT_EQ(sources[0].SupportedGroups & (DG_CONTROL | DG_IMAGE | DF_DS2),
              DG_CONTROL | DG_IMAGE | DF_DS2);

    // Opening by name reaches the second device.
    TW_IDENTITY wanted{};
    std::strcpy(wanted.ProductName, "Noname frontend-tester (2)");
    // Only ProductName is filled in, so the name alone must select the device. A successful open
    // completes the struct, which is why the family can be checked below.
    ASSERT_EQ(call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &wanted), TWRC_SUCCESS);
    m_source = wanted;
    EXPECT_STREQ(m_source.ProductFamily, "test:1");
}

TEST_F(SaneSourceTest, NoDeviceConfiguredListsNoSaneSource) {
    useConfig({}, 0);
    openManager();
    EXPECT_TRUE(saneSources().empty());
}

TEST_F(SaneSourceTest, CapabilitiesComeFromTheDeviceOptions) {
    useConfig({"resolution 75.0"});
    openFirstSource();
    Container c;

    ASSERT_EQ(getCap(ICAP_XRESOLUTION, MSG_GET, c), TWRC_SUCCESS);
    EXPECT_EQ(c.conType, TWON_RANGE);
    EXPECT_EQ(c.itemType, TWTY_FIX32);
    EXPECT_DOUBLE_EQ(fix(c.minValue), 1.0);
    EXPECT_DOUBLE_EQ(fix(c.maxValue), 1200.0);
    EXPECT_DOUBLE_EQ(fix(c.stepSize), 1.0);
    EXPECT_DOUBLE_EQ(fix(c.currentValue), 75.0);

    ASSERT_EQ(getCap(ICAP_PIXELTYPE, MSG_GET, c), TWRC_SUCCESS);
    EXPECT_EQ(c.conType, TWON_ENUMERATION);
    // The test device has Gray and Color modes and depth 1: line art too.
    EXPECT_EQ(c.items, (std::vector<TW_UINT32>{TWPT_BW, TWPT_GRAY, TWPT_RGB}));
    // currentIndex is a position in the list, not a value: index 1 of BW, GRAY, RGB is GRAY. at()
    // throws on an index past the end instead of reading there.
    EXPECT_EQ(c.items.at(c.currentIndex), static_cast<TW_UINT32>(TWPT_GRAY));

    ASSERT_EQ(getCap(ICAP_BITDEPTH, MSG_GETCURRENT, c), TWRC_SUCCESS);
    EXPECT_EQ(c.items, std::vector<TW_UINT32>{8});

    // Scan area 0..200 mm.
    ASSERT_EQ(getCap(ICAP_PHYSICALWIDTH, MSG_GET, c), TWRC_SUCCESS);
    EXPECT_EQ(c.conType, TWON_ONEVALUE);
    // 200 mm is 7.874 inches, the default unit. The tolerance covers the FIX32 step of 1/65536.
    EXPECT_NEAR(fix(c.items.at(0)), 200.0 / 25.4, 1e-3);
    ASSERT_EQ(getCap(ICAP_PHYSICALHEIGHT, MSG_GET, c), TWRC_SUCCESS);
    EXPECT_NEAR(fix(c.items.at(0)), 200.0 / 25.4, 1e-3);

    ASSERT_EQ(getCap(CAP_FEEDERENABLED, MSG_GET, c), TWRC_SUCCESS);
    // SetUp() leaves DF_APP2 out of the application's groups, so a boolean arrives as a single
    // value; BooleansAreEnumerationsForTwain2Applications covers the other form.
    EXPECT_EQ(c.conType, TWON_ONEVALUE);
    EXPECT_EQ(c.itemType, TWTY_BOOL);
    EXPECT_EQ(c.items, std::vector<TW_UINT32>{0});
    ASSERT_EQ(getCap(CAP_DUPLEX, MSG_GET, c), TWRC_SUCCESS);
    EXPECT_EQ(c.items, std::vector<TW_UINT32>{TWDX_NONE});
    ASSERT_EQ(getCap(CAP_UICONTROLLABLE, MSG_GET, c), TWRC_SUCCESS);
    EXPECT_EQ(c.items, std::vector<TW_UINT32>{1});
    ASSERT_EQ(getCap(ICAP_XFERMECH, MSG_GET, c), TWRC_SUCCESS);
    EXPECT_EQ(c.items, (std::vector<TW_UINT32>{TWSX_NATIVE, TWSX_FILE, TWSX_MEMORY}));
    ASSERT_EQ(getCap(ICAP_PIXELFLAVOR, MSG_GET, c), TWRC_SUCCESS);
    EXPECT_EQ(c.items, std::vector<TW_UINT32>{TWPF_CHOCOLATE});
    ASSERT_EQ(getCap(ICAP_PLANARCHUNKY, MSG_GET, c), TWRC_SUCCESS);
    EXPECT_EQ(c.items, std::vector<TW_UINT32>{TWPC_CHUNKY});

    // No brightness option on the test device.
    EXPECT_EQ(getCap(ICAP_BRIGHTNESS, MSG_GET, c), TWRC_FAILURE);
    // getCap() returns at once on failure and makes no further call, so the condition read here
    // still belongs to the refused MSG_GET.
    EXPECT_EQ(sourceCondition(), TWCC_CAPUNSUPPORTED);
    EXPECT_EQ(getCap(ICAP_ROTATION, MSG_GET, c), TWRC_FAILURE);
    EXPECT_EQ(sourceCondition(), TWCC_CAPUNSUPPORTED);

    ASSERT_EQ(getCap(CAP_SUPPORTEDCAPS, MSG_GET, c), TWRC_SUCCESS);
    EXPECT_EQ(c.conType, TWON_ARRAY);
    auto has = [&c](TW_UINT16 cap) {
        return std::find(c.items.begin(), c.items.end(), cap) != c.items.end();
    };
    EXPECT_TRUE(has(ICAP_XRESOLUTION) && has(ICAP_PIXELTYPE) && has(CAP_FEEDERENABLED));
    EXPECT_FALSE(has(ICAP_BRIGHTNESS) || has(ICAP_CONTRAST));
}

TEST_F(SaneSourceTest, UnitsConvertLengthsAndResolutions) {
    useConfig({"resolution 100.0"});
    openFirstSource();
    Container c;
    ASSERT_EQ(setOne(ICAP_UNITS, TWTY_UINT16, TWUN_CENTIMETERS), TWRC_SUCCESS);
    ASSERT_EQ(getCap(ICAP_PHYSICALWIDTH, MSG_GET, c), TWRC_SUCCESS);
    EXPECT_NEAR(fix(c.items.at(0)), 20.0, 1e-3);
    ASSERT_EQ(getCap(ICAP_XRESOLUTION, MSG_GET, c), TWRC_SUCCESS);
    EXPECT_NEAR(fix(c.currentValue), 100.0 / 2.54, 1e-3);

    ASSERT_EQ(setOne(ICAP_UNITS, TWTY_UINT16, TWUN_PIXELS), TWRC_SUCCESS);
    ASSERT_EQ(getCap(ICAP_PHYSICALWIDTH, MSG_GET, c), TWRC_SUCCESS);
    // With pixels as the unit a length depends on the current resolution: 7.874 inches at 100 dpi
    // are 787.4 pixels.
    EXPECT_NEAR(fix(c.items.at(0)), 200.0 / 25.4 * 100.0, 1e-2);

    EXPECT_EQ(setOne(ICAP_UNITS, TWTY_UINT16, TWUN_TWIPS), TWRC_FAILURE);
    EXPECT_EQ(sourceCondition(), TWCC_BADVALUE);
}

TEST_F(SaneSourceTest, SetValuesAreAppliedAndReadBack) {
    openFirstSource();
    Container c;
    EXPECT_EQ(setOne(ICAP_XRESOLUTION, TWTY_FIX32, fixItem(150)), TWRC_SUCCESS);
    ASSERT_EQ(getCap(ICAP_XRESOLUTION, MSG_GETCURRENT, c), TWRC_SUCCESS);
    EXPECT_DOUBLE_EQ(fix(c.items.at(0)), 150.0);
    // One "resolution" option serves both directions.
    ASSERT_EQ(getCap(ICAP_YRESOLUTION, MSG_GETCURRENT, c), TWRC_SUCCESS);
    EXPECT_DOUBLE_EQ(fix(c.items.at(0)), 150.0);

    // Values the device cannot take are brought into its range and step.
    EXPECT_EQ(setOne(ICAP_XRESOLUTION, TWTY_FIX32, fixItem(5000)), TWRC_CHECKSTATUS);
    ASSERT_EQ(getCap(ICAP_XRESOLUTION, MSG_GETCURRENT, c), TWRC_SUCCESS);
    // 5000 lies above the maximum of 1200 and is cut to it. CHECKSTATUS means that a value was
    // set, but not the one asked for, so the application has to read it back.
    EXPECT_DOUBLE_EQ(fix(c.items.at(0)), 1200.0);
    // 99.6 is inside the range but off its step of 1 and moves to the nearest step, 100.
    EXPECT_EQ(setOne(ICAP_XRESOLUTION, TWTY_FIX32, fixItem(99.6)), TWRC_CHECKSTATUS);
    ASSERT_EQ(getCap(ICAP_XRESOLUTION, MSG_GETCURRENT, c), TWRC_SUCCESS);
    EXPECT_DOUBLE_EQ(fix(c.items.at(0)), 100.0);

    EXPECT_EQ(setOne(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_BW), TWRC_SUCCESS);
    ASSERT_EQ(getCap(ICAP_BITDEPTH, MSG_GETCURRENT, c), TWRC_SUCCESS);
    EXPECT_EQ(c.items, std::vector<TW_UINT32>{1});
    EXPECT_EQ(setOne(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_RGB), TWRC_SUCCESS);
    ASSERT_EQ(getCap(ICAP_BITDEPTH, MSG_GETCURRENT, c), TWRC_SUCCESS);
    EXPECT_EQ(c.items, std::vector<TW_UINT32>{24});
    EXPECT_EQ(setOne(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_CMYK), TWRC_FAILURE);
    EXPECT_EQ(sourceCondition(), TWCC_BADVALUE);

    EXPECT_EQ(setOne(CAP_FEEDERENABLED, TWTY_BOOL, 1), TWRC_SUCCESS);
    ASSERT_EQ(getCap(CAP_FEEDERENABLED, MSG_GETCURRENT, c), TWRC_SUCCESS);
    EXPECT_EQ(c.items, std::vector<TW_UINT32>{1});
    ASSERT_EQ(getCap(CAP_FEEDERLOADED, MSG_GET, c), TWRC_SUCCESS);
    EXPECT_EQ(c.items, std::vector<TW_UINT32>{1});

    EXPECT_EQ(setOne(ICAP_PIXELFLAVOR, TWTY_UINT16, TWPF_VANILLA), TWRC_FAILURE);
    EXPECT_EQ(setOne(CAP_UICONTROLLABLE, TWTY_BOOL, 0), TWRC_FAILURE);
    // This condition belongs to CAP_UICONTROLLABLE, the last call. It says the operation is not
    // allowed on the capability, unlike TWCC_BADVALUE, which refuses one particular value.
    EXPECT_EQ(sourceCondition(), TWCC_CAPBADOPERATION);

    // MSG_RESET goes back to the value the device had when opened.
    TW_CAPABILITY reset{};
    reset.Cap = ICAP_PIXELTYPE;
    reset.ConType = TWON_DONTCARE16;
    ASSERT_EQ(call(&m_source, DG_CONTROL, DAT_CAPABILITY, MSG_RESET, &reset), TWRC_SUCCESS);
    freeHandle(reset.hContainer);
    ASSERT_EQ(getCap(ICAP_PIXELTYPE, MSG_GETCURRENT, c), TWRC_SUCCESS);
    EXPECT_EQ(c.items, std::vector<TW_UINT32>{TWPT_GRAY});

    // Negotiation belongs to state 4.
    ASSERT_EQ(enable(false), TWRC_SUCCESS);
    EXPECT_EQ(setOne(ICAP_XRESOLUTION, TWTY_FIX32, fixItem(150)), TWRC_FAILURE);
    EXPECT_EQ(sourceCondition(), TWCC_SEQERROR);
}

TEST_F(SaneSourceTest, ImageLayoutIsTheScanAreaInCurrentUnits) {
    openFirstSource();
    ASSERT_EQ(setOne(ICAP_UNITS, TWTY_UINT16, TWUN_CENTIMETERS), TWRC_SUCCESS);
    TW_IMAGELAYOUT layout{};
    ASSERT_EQ(call(&m_source, DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, &layout), TWRC_SUCCESS);
    EXPECT_DOUBLE_EQ(twain::fromFix32(layout.Frame.Right), 2.0);
    EXPECT_DOUBLE_EQ(twain::fromFix32(layout.Frame.Bottom), 2.0);

    layout = TW_IMAGELAYOUT{};
    layout.Frame.Left = twain::toFix32(1.0);
    layout.Frame.Top = twain::toFix32(0.5);
    layout.Frame.Right = twain::toFix32(3.0);
    layout.Frame.Bottom = twain::toFix32(4.0);
    // All four edges are whole millimetres (10, 5, 30 and 40), so the device can take them
    // unchanged and the answer is a plain success.
    ASSERT_EQ(call(&m_source, DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout), TWRC_SUCCESS);
    TW_IMAGELAYOUT read{};
    ASSERT_EQ(call(&m_source, DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, &read), TWRC_SUCCESS);
    EXPECT_DOUBLE_EQ(twain::fromFix32(read.Frame.Left), 1.0);
    EXPECT_DOUBLE_EQ(twain::fromFix32(read.Frame.Top), 0.5);
    EXPECT_DOUBLE_EQ(twain::fromFix32(read.Frame.Right), 3.0);
    EXPECT_DOUBLE_EQ(twain::fromFix32(read.Frame.Bottom), 4.0);

    // Between whole millimetres: taken to the device's step, CHECKSTATUS.
    layout.Frame.Right = twain::toFix32(3.05);
    EXPECT_EQ(call(&m_source, DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout), TWRC_CHECKSTATUS);
    // An empty frame is refused.
    layout.Frame.Right = layout.Frame.Left;
    EXPECT_EQ(call(&m_source, DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout), TWRC_FAILURE);
    EXPECT_EQ(sourceCondition(), TWCC_BADVALUE);

    ASSERT_EQ(call(&m_source, DG_IMAGE, DAT_IMAGELAYOUT, MSG_RESET, &read), TWRC_SUCCESS);
    EXPECT_DOUBLE_EQ(twain::fromFix32(read.Frame.Left), 0.0);
    EXPECT_DOUBLE_EQ(twain::fromFix32(read.Frame.Right), 2.0);

    // The frame decides the size of the page: 20 x 30 mm at 127 dpi.
    layout.Frame.Left = twain::toFix32(0.0);
    layout.Frame.Top = twain::toFix32(0.0);
    layout.Frame.Right = twain::toFix32(2.0);
    layout.Frame.Bottom = twain::toFix32(3.0);
    ASSERT_EQ(call(&m_source, DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout), TWRC_SUCCESS);
    // The unit goes back to inches before the resolution is set; in centimetres 127 would mean 127
    // pixels per centimetre.
    ASSERT_EQ(setOne(ICAP_UNITS, TWTY_UINT16, TWUN_INCHES), TWRC_SUCCESS);
    ASSERT_EQ(setOne(ICAP_XRESOLUTION, TWTY_FIX32, fixItem(127)), TWRC_SUCCESS);
    enableAndExpectXferReady();
    const TW_IMAGEINFO info = imageInfo();
    // 127 dpi is exactly 5 pixels per millimetre, so 20 x 30 mm gives 100 x 150 with no fraction
    // whose rounding could matter.
    EXPECT_EQ(info.ImageWidth, 100);
    EXPECT_EQ(info.ImageLength, 150);
}

// ---- File transfer ---------------------------------------------------------

struct FileCase {
    // Becomes part of the test's name, so it must be unique in the suite and use letters, digits
    // and underscores only.
    const char* name;
    TW_UINT16 format;
    TW_UINT16 pixelType;
    int bitsPerPixel;
};

// Rows print as their names in test listings.
void PrintTo(const FileCase& row, std::ostream* os) {
    *os << row.name;
}

// WithParamInterface adds GetParam() to the existing fixture, so the rows run with the same set-up
// and helpers as the plain tests.
class FileTransfer : public SaneSourceTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(FileTransfer, WritesTheFormatAskedFor) {
    const FileCase& param = GetParam();
    useConfig({"resolution 100.0", "test-picture \"Solid black\""});
    openFirstSource();
    ASSERT_EQ(setOne(ICAP_XFERMECH, TWTY_UINT16, TWSX_FILE), TWRC_SUCCESS);
    ASSERT_EQ(setOne(ICAP_PIXELTYPE, TWTY_UINT16, param.pixelType), TWRC_SUCCESS);
    TW_SETUPFILEXFER setup{};
    const std::string file = path(QStringLiteral("page.out")).toStdString();
    std::strcpy(setup.FileName, file.c_str());
    // The file is called page.out, so its suffix gives no hint: only Format tells the source what
    // to write.
    setup.Format = param.format;
    ASSERT_EQ(call(&m_source, DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup), TWRC_SUCCESS);

    enableAndExpectXferReady();
    const TW_IMAGEINFO info = imageInfo();
    EXPECT_EQ(info.BitsPerPixel, param.bitsPerPixel);
    // 20 / 25.4 * 100 is 78.74; the fraction is cut off, not rounded up to 79.
    EXPECT_EQ(info.ImageWidth, 78); // 20 mm at 100 dpi
    ASSERT_EQ(call(&m_source, DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr), TWRC_XFERDONE);
    EXPECT_EQ(endXfer(), 0);

    if (param.format == TWFF_TIFF) {
        TIFF* tiff = TIFFOpen(file.c_str(), "r");
        ASSERT_NE(tiff, nullptr);
        // TIFFGetField() writes through untyped variadic pointers, so each variable must have
        // exactly the width libtiff uses for its tag: 32 bits for the dimensions, 16 for the
        // others.
        uint32_t width = 0, height = 0;
        uint16_t bits = 0, samples = 0, photometric = 0;
        TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
        TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
        TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
        EXPECT_EQ(width, 78u);
        EXPECT_EQ(height, 78u);
        EXPECT_EQ(bits * samples, param.bitsPerPixel);
        // Solid black: every sample is the darkest value.
        std::vector<uint32_t> raster(width * height);
        // Converts either layout to packed 32-bit pixels and applies the photometric
        // interpretation, so line art and colour share the check below. The mask there drops the
        // alpha byte, which is not zero for opaque black.
        ASSERT_TRUE(TIFFReadRGBAImage(tiff, width, height, raster.data(), 0));
        EXPECT_TRUE(std::all_of(raster.begin(), raster.end(),
                                [](uint32_t p) { return (p & 0xFFFFFFu) == 0; }));
        TIFFClose(tiff);
    } else {
        QImage image(QString::fromStdString(file), "BMP");
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.width(), 78);
        EXPECT_EQ(image.height(), 78);
        // Qt loads a 24-bit BMP as a 32-bit image, so that row expects 32; for 1 and 8 bits the
        // depth stays as in the file.
        EXPECT_EQ(image.depth(), param.bitsPerPixel == 24 ? 32 : param.bitsPerPixel);
        EXPECT_EQ(image.pixel(40, 40) & 0xFFFFFFu, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, FileTransfer,
                         ::testing::Values(FileCase{"TiffLineArt", TWFF_TIFF, TWPT_BW, 1},
                                           FileCase{"TiffColour", TWFF_TIFF, TWPT_RGB, 24},
                                           FileCase{"BmpGrey", TWFF_BMP, TWPT_GRAY, 8},
                                           FileCase{"BmpLineArt", TWFF_BMP, TWPT_BW, 1}),
                         [](const auto& row) { return std::string(row.param.name); });

// ---- Memory transfer under another mechanism --------------------------------

struct MechanismCase {
    const char* name;
    TW_UINT16 mechanism;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of MechanismCase.
void PrintTo(const MechanismCase& row, std::ostream* os) {
    *os << row.name;
}

class MemoryTransferRefused : public SaneSourceTest,
                              public ::testing::WithParamInterface<MechanismCase> {};

// Taking the page by memory transfer would move the source to state 7 and
// make the application's next state-6 calls fail.
TEST_P(MemoryTransferRefused, UnlessMemoryWasChosen) {
    const MechanismCase& param = GetParam();
    useConfig({"resolution 10.0"});
    openFirstSource();
    const std::string file = path(QStringLiteral("page.tif")).toStdString();
    // Native needs no set: it is the mechanism in force when the source opens. The other row also
    // needs a target file before the page can be written.
    if (param.mechanism != TWSX_NATIVE) {
        ASSERT_EQ(setOne(ICAP_XFERMECH, TWTY_UINT16, param.mechanism), TWRC_SUCCESS);
        TW_SETUPFILEXFER setup{};
        std::strcpy(setup.FileName, file.c_str());
        setup.Format = TWFF_TIFF;
        ASSERT_EQ(call(&m_source, DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup), TWRC_SUCCESS);
    }
    enableAndExpectXferReady();
    // Far more than the page needs: at 10 dpi 20 mm make 7 pixels each way. A refusal can
    // therefore not come from a buffer that is too small.
    std::vector<std::uint8_t> buffer(65536);
    TW_IMAGEMEMXFER xfer{};
    xfer.Memory.Flags = TWMF_APPOWNS | TWMF_POINTER;
    xfer.Memory.Length = static_cast<TW_UINT32>(buffer.size());
    xfer.Memory.TheMem = buffer.data();
    EXPECT_EQ(call(&m_source, DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer), TWRC_FAILURE);
    EXPECT_EQ(sourceCondition(), TWCC_SEQERROR);

    // Still in state 6: the page comes by the chosen mechanism.
    const TW_IMAGEINFO info = imageInfo();
    EXPECT_GT(info.ImageWidth, 0);
    if (param.mechanism == TWSX_NATIVE) {
        TW_HANDLE handle = nullptr;
        ASSERT_EQ(call(&m_source, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle), TWRC_XFERDONE);
        freeHandle(handle);
    } else {
        ASSERT_EQ(call(&m_source, DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr), TWRC_XFERDONE);
        TIFF* tiff = TIFFOpen(file.c_str(), "r");
        ASSERT_NE(tiff, nullptr);
        TIFFClose(tiff);
    }
    EXPECT_EQ(endXfer(), 0);
}

INSTANTIATE_TEST_SUITE_P(Mechanisms, MemoryTransferRefused,
                         ::testing::Values(MechanismCase{"Native", TWSX_NATIVE},
                                           MechanismCase{"File", TWSX_FILE}),
                         [](const auto& row) { return std::string(row.param.name); });

// ---- Three-pass colour, feeder end, a hanging device ------------------------

TEST_F(SaneSourceTest, ThreePassColourIsAssembledIntoOneImage) {
    // The device sends one frame per colour, and in the order blue, green, red, so the source has
    // to place each frame by its colour and not by its arrival. The checks below look for
    // differing channels, not for which is which.
    useConfig({"mode Color", "three-pass true", "three-pass-order BGR", "resolution 50.0",
               "test-picture \"Color pattern\""});
    openFirstSource();
    enableAndExpectXferReady();
    const TW_IMAGEINFO info = imageInfo();
    EXPECT_EQ(info.BitsPerPixel, 24);
    EXPECT_EQ(info.PixelType, TWPT_RGB);
    TW_HANDLE handle = nullptr;
    ASSERT_EQ(call(&m_source, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle), TWRC_XFERDONE);
    ASSERT_NE(handle, nullptr);
    // The handle is read directly as a pointer to a BITMAPINFOHEADER: width at byte 4, height at
    // 8, bit count at 14. memcpy avoids any assumption about alignment.
    const auto* dib = static_cast<const std::uint8_t*>(handle);
    std::int32_t width = 0, height = 0;
    std::uint16_t bitCount = 0;
    std::memcpy(&width, dib + 4, 4);
    std::memcpy(&height, dib + 8, 4);
    std::memcpy(&bitCount, dib + 14, 2);
    EXPECT_EQ(width, 39); // 20 mm at 50 dpi
    EXPECT_EQ(height, 39);
    EXPECT_EQ(bitCount, 24);
    // The colour pattern is not grey: the channels differ somewhere.
    const std::size_t stride = ((static_cast<std::size_t>(width) * 24 + 31) / 32) * 4;
    bool coloured = false;
    for (int y = 0; y < height && !coloured; ++y) {
        // 24-bit images have no palette, so pixels start right after the 40-byte header. Rows are
        // padded to four bytes: 39 pixels are 117 bytes and take a stride of 120.
        const std::uint8_t* row = dib + 40 + stride * static_cast<std::size_t>(y);
        for (int x = 0; x < width; ++x) {
            // A grey pixel has three equal channels, so two comparisons decide it. Once true,
            // coloured stays true, and the outer loop stops at the end of the row.
            coloured = coloured || row[3 * x] != row[3 * x + 1] || row[3 * x + 1] != row[3 * x + 2];
        }
    }
    EXPECT_TRUE(coloured);
    freeHandle(handle);
    EXPECT_EQ(endXfer(), 0);
}

TEST_F(SaneSourceTest, UnknownPageLengthIsReportedAndTheWholePageDelivered) {
    useConfig({"hand-scanner true", "resolution 20.0"});
    openFirstSource();
    enableAndExpectXferReady();
    const TW_IMAGEINFO info = imageInfo();
    // SANE reports no line count for a hand scanner, and TWAIN expresses an unknown length as -1.
    EXPECT_EQ(info.ImageLength, -1);
    TW_HANDLE handle = nullptr;
    ASSERT_EQ(call(&m_source, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle), TWRC_XFERDONE);
    std::int32_t width = 0, height = 0;
    std::memcpy(&width, static_cast<const std::uint8_t*>(handle) + 4, 4);
    // The DIB header must carry the number of lines really read; the -1 from the image info may
    // not reach it.
    std::memcpy(&height, static_cast<const std::uint8_t*>(handle) + 8, 4);
    EXPECT_EQ(width, info.ImageWidth);
    EXPECT_GT(height, 0);
    freeHandle(handle);
    EXPECT_EQ(endXfer(), 0);
}

TEST_F(SaneSourceTest, BooleansAreEnumerationsForTwain2Applications) {
    // Has to precede the opening of the manager and the source, since m_app is handed over with
    // those calls.
    m_app.SupportedGroups |= DF_APP2;
    openFirstSource();
    Container c;
    ASSERT_EQ(getCap(CAP_INDICATORS, MSG_GET, c), TWRC_SUCCESS);
    EXPECT_EQ(c.conType, TWON_ENUMERATION);
    EXPECT_EQ(c.items, (std::vector<TW_UINT32>{0, 1}));
    EXPECT_EQ(c.items.at(c.currentIndex), 1u);
    // GETCURRENT stays a one-value.
    ASSERT_EQ(getCap(CAP_INDICATORS, MSG_GETCURRENT, c), TWRC_SUCCESS);
    EXPECT_EQ(c.conType, TWON_ONEVALUE);
}

TEST_F(SaneSourceTest, FeederBatchEndsWhenTheDeviceRunsOutOfSheets) {
    useConfig({"scan-source \"Automatic Document Feeder\"", "resolution 10.0"});
    openFirstSource();
    enableAndExpectXferReady();
    int pages = 0;
    // count starts at 1 only to enter the loop. The limit of 20 makes a batch that never ends fail
    // the check on pages instead of hanging the run. pages is raised after the last sheet too, so
    // ten sheets give 10.
    for (TW_UINT16 count = 1; count != 0 && pages < 20; ++pages) {
        imageInfo();
        TW_HANDLE handle = nullptr;
        ASSERT_EQ(call(&m_source, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle), TWRC_XFERDONE);
        freeHandle(handle);
        count = endXfer();
        if (count != 0) {
            EXPECT_EQ(count, 0xFFFF); // more, number unknown
        }
    }
    // The test device's feeder holds 10 sheets.
    EXPECT_EQ(pages, 10);
}

TEST_F(SaneSourceTest, EmptyFeederAtTheFirstReadIsNoMedia) {
    // Reading returns this status, so opening and enabling still succeed and the empty feeder
    // shows only in the transfer.
    useConfig({"read-status-code \"SANE_STATUS_NO_DOCS\"", "resolution 10.0"});
    openFirstSource();
    enableAndExpectXferReady();
    imageInfo();
    TW_HANDLE handle = nullptr;
    EXPECT_EQ(call(&m_source, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle), TWRC_FAILURE);
    EXPECT_EQ(sourceCondition(), TWCC_NOMEDIA);
    TW_PENDINGXFERS pending{};
    // No page was delivered, so the batch is given up with MSG_RESET instead of ending a transfer
    // with MSG_ENDXFER.
    EXPECT_EQ(call(&m_source, DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending), TWRC_SUCCESS);
    EXPECT_EQ(pending.Count, 0);
}

TEST_F(SaneSourceTest, DeviceThatStopsAnsweringFailsTheTransfer) {
    // The test device pauses 200 ms after its data before the end of the
    // page; we wait 50 ms.
    useConfig({"read-delay true", "read-delay-duration 200000", "resolution 50.0"});
    // Set before the source is opened so that it is in place for the whole session. SetUp() unsets
    // the variable, so the short limit does not carry over to the next test.
    setenv("LEAFRUN_SANE_TIMEOUT_MS", "50", 1);
    openFirstSource();
    ASSERT_EQ(setOne(CAP_INDICATORS, TWTY_BOOL, 0), TWRC_SUCCESS);
    enableAndExpectXferReady();
    imageInfo();
    TW_HANDLE handle = nullptr;
    EXPECT_EQ(call(&m_source, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle), TWRC_FAILURE);
    EXPECT_EQ(sourceCondition(), TWCC_OPERATIONERROR);
    // A failed transfer hands over no memory, so there is nothing to free.
    EXPECT_EQ(handle, nullptr);
    // The batch stays failed until the application resets it.
    TW_IMAGEINFO info{};
    EXPECT_EQ(call(&m_source, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_FAILURE);
    EXPECT_EQ(sourceCondition(), TWCC_OPERATIONERROR);
    TW_PENDINGXFERS pending{};
    EXPECT_EQ(call(&m_source, DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending), TWRC_SUCCESS);
}

} // namespace
} // namespace leafrun::test
