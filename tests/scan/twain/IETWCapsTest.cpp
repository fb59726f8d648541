// Capability negotiation against the virtual source: what a reading puts in
// the record and which containers each negotiation sends.

#include "TwainTestSupport.h"

#include "scan/twain/IETW.h"
#include "scan/twain/IETWCaps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

namespace leafrun::test {
namespace {

// ---- TW_FIX32 ------------------------------------------------------------------------

struct FixCase {
    const char* name;
    double value;
    // The integer part is rounded down and may be negative; frac counts 65536ths above it, so
    // value = whole + frac / 65536.
    int whole;
    unsigned frac;
};
// Rows print as their names, not as bytes.
void PrintTo(const FixCase& row, std::ostream* os) {
    *os << row.name;
}

class Fix32 : public ::testing::TestWithParam<FixCase> {};

TEST_P(Fix32, ConvertsBothWays) {
    const TW_FIX32 fix = ToFix32(GetParam().value);
    EXPECT_EQ(fix.Whole, GetParam().whole);
    EXPECT_EQ(fix.Frac, GetParam().frac);
    // The tolerance is half of one 1/65536 step, so the conversion has to round to the nearest
    // step. For 8.27 the fraction is 0.27 * 65536 = 17694.72, which must become 17695; cutting it
    // off at 17694 would miss the tolerance.
    EXPECT_NEAR(FromFix32(fix), GetParam().value, 1.0 / 131072);
}

// Negative rows pin the rounding down: -1.5 is held as -2 + 32768/65536, not as -1 with a negative
// fraction. The last row checks the upper end: 0.99998 * 65536 = 65534.69 rounds to 65535, the
// highest fraction, without a carry into Whole. The lambda supplies gtest's test names, so row
// names must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Values, Fix32,
    ::testing::Values(FixCase{"A4Width", 8.27, 8, 17695}, FixCase{"A4Height", 11.69, 11, 45220},
                      FixCase{"Zero", 0, 0, 0}, FixCase{"Half", 0.5, 0, 0x8000},
                      FixCase{"Gamma", 2.2, 2, 0x3333}, FixCase{"Resolution", 300, 300, 0},
                      FixCase{"MinusOne", -1, -1, 0}, FixCase{"MinusOneAndHalf", -1.5, -2, 0x8000},
                      FixCase{"MinusThousand", -1000, -1000, 0},
                      FixCase{"Largest", 32767.99998, 32767, 0xFFFF}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(Fix32Range, ValueOutOfRangeLeavesTheFieldAsItWas) {
    TW_FIX32 fix{};
    // Nonzero marks that reveal any write. Whole is a signed 16-bit field, so neither 40000 nor
    // -40000 fits, and NaN has no number to store.
    fix.Whole = 7;
    fix.Frac = 9;
    ToFix32(40000.0, fix);
    EXPECT_EQ(fix.Whole, 7);
    EXPECT_EQ(fix.Frac, 9);
    ToFix32(-40000.0, fix);
    ToFix32(std::nan(""), fix);
    EXPECT_EQ(fix.Whole, 7);
    EXPECT_EQ(fix.Frac, 9);
    EXPECT_EQ(ToFix32(1e12).Whole, 0); // fresh field stays zero
}

// ---- Reading -----------------------------------------------------------------------------

class CapsTest : public VirtualSourceFixture {
protected:
    // Runs one whole session with memory transfer switched off. The collector lives only for this
    // call and its images are dropped, so tests judge a session by the returned flag, the request
    // log and the state left in params.
    bool acquire(TIETWainParams& params) {
        ImageCollector images;
        params.MemoryTransfer = false;
        return IETW_Acquire(params, images.hook(), nullptr, 0, params.SessionShare, false);
    }
    // The MSG_SET requests of the log, as "<capability> <container>".
    std::vector<std::string> sets() const {
        // Keeps the text between the marker and the arrow: "DG_CONTROL DAT_CAPABILITY MSG_SET
        // ICAP_UNITS TWON_ONEVALUE TWTY_UINT16 0 -> TWRC_SUCCESS" becomes "ICAP_UNITS
        // TWON_ONEVALUE TWTY_UINT16 0". The return code is cut off, so a refused request looks the
        // same as an accepted one.
        std::vector<std::string> result;
        for (const std::string& line : logLines()) {
            const std::string marker = " MSG_SET ";
            const auto at = line.find(marker);
            const auto end = line.find(" -> ");
            // Layout requests count too, because the frame travels by DAT_IMAGELAYOUT. Such an
            // entry reads "frame=..." and has no capability name.
            const bool exchange = line.find("DAT_CAPABILITY") != std::string::npos ||
                                  line.find("DAT_IMAGELAYOUT") != std::string::npos;
            if (exchange && at != std::string::npos && end != std::string::npos) {
                result.push_back(line.substr(at + marker.size(), end - at - marker.size()));
            }
        }
        return result;
    }
};

// A source that answers most capabilities, each with a different container.
std::string richSource() {
    // The directory macro must expand to a string literal, since it is joined to the file name at
    // compile time. A file that cannot be opened gives an empty script here, not an error.
    std::ifstream in(LEAFRUN_TEST_DATA_DIR "/rich-source.json");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(CapsTest, ReadingFillsTheRecordAndClearsTheMarks) {
    useScript(richSource());
    TIETWainParams p(nullptr, true);
    prepare(p);
    p.SetUseFrame(true);
    ASSERT_EQ(p.SourceCount(), 1);
    EXPECT_TRUE(p.ReadCapabilities());
    EXPECT_TRUE(p.CapsLoaded);

    // A one-value resolution of -1 means 300.
    EXPECT_EQ(p.XRes().Values(), (std::vector<double>{300}));
    EXPECT_EQ(p.XRes().Current(), 300);
    EXPECT_EQ(p.YRes().Values(), (std::vector<double>{75, 150, 300, 600}));
    // Current() is the value itself, not its position in the list, whereas a TWAIN enumeration
    // carries an index.
    EXPECT_EQ(p.YRes().Current(), 300);
    // Not offered: scaling 1.0, orientation portrait, threshold nothing.
    EXPECT_EQ(p.XScale().Values(), (std::vector<double>{1.0}));
    EXPECT_EQ(p.YScale().Values(), (std::vector<double>{1.0}));
    EXPECT_EQ(p.Orientations().Values(), (std::vector<std::int32_t>{TWOR_ROT0}));
    EXPECT_EQ(p.ThresholdValues().Count(), 0);
    // Contrast arrives as limits with a step, so the value list stays empty while minimum,
    // maximum, step and current are filled.
    EXPECT_EQ(p.ContrastValues().Count(), 0);
    EXPECT_EQ(p.ContrastValues().Minimum(), -1000);
    EXPECT_EQ(p.ContrastValues().Maximum(), 1000);
    EXPECT_EQ(p.ContrastValues().Step(), 0.5);
    EXPECT_EQ(p.ContrastValues().Current(), 12.25);
    EXPECT_EQ(p.BrightnessValues().Maximum(), 100);
    EXPECT_EQ(p.RotationAngle(), 90);
    EXPECT_EQ(p.PixelTypes().Values(), (std::vector<std::int32_t>{0, 1, 2}));
    EXPECT_EQ(p.PixelTypes().Current(), 1);
    EXPECT_EQ(p.BitDepths().Values(), (std::vector<std::int32_t>{1, 8, 24}));
    // 1.8 has no exact form in 65536ths (0.8 * 65536 = 52428.8), so it is compared with a
    // tolerance. Values such as 12.25, 8.5 and 10.5 are exact in binary and can be compared
    // directly.
    EXPECT_NEAR(p.GammaValue(), 1.8, 1e-4);
    EXPECT_EQ(p.PhysWidth(), 8.5);
    EXPECT_EQ(p.PhysHeight(), 14);
    EXPECT_TRUE(p.UseFeeder());
    EXPECT_TRUE(p.UseAutoFeed());
    EXPECT_TRUE(p.FeederHasPaper);
    EXPECT_TRUE(p.UIControllableFlag());
    EXPECT_FALSE(p.UseDuplex());
    EXPECT_TRUE(p.DuplexCapable);
    EXPECT_EQ(p.PaperSizes().Values(), (std::vector<std::int32_t>{1, 3}));
    EXPECT_TRUE(p.ShowIndicators());
    EXPECT_EQ(p.FrameLeft(), 0.5);
    EXPECT_EQ(p.FrameTop(), 1);
    EXPECT_EQ(p.FrameRight(), 8);
    EXPECT_EQ(p.FrameBottom(), 10.5);

    // The casts give the integer and double lists one common pointer type, which the braced list
    // needs. Marks tell the negotiation what to send: a mark left behind by the reading would make
    // the next session send the source's own values back to it.
    for (TIEList* list :
         {static_cast<TIEList*>(&p.XRes()), static_cast<TIEList*>(&p.YRes()),
          static_cast<TIEList*>(&p.XScale()), static_cast<TIEList*>(&p.YScale()),
          static_cast<TIEList*>(&p.PixelTypes()), static_cast<TIEList*>(&p.BitDepths()),
          static_cast<TIEList*>(&p.Orientations()), static_cast<TIEList*>(&p.ContrastValues()),
          static_cast<TIEList*>(&p.BrightnessValues()), static_cast<TIEList*>(&p.PaperSizes()),
          static_cast<TIEList*>(&p.ThresholdValues())}) {
        EXPECT_EQ(list->Marks(), 0);
    }
    // A reading sends nothing (the units were inches already).
    EXPECT_TRUE(sets().empty());
}

TEST_F(CapsTest, UnopenableSourceLeavesTheRecordAsItWas) {
    useScript(R"({"open": {"rc": "FAILURE", "cc": "BUMMER"},
                  "capabilities": {"CAP_FEEDERENABLED": {"container": "ONEVALUE", "type": "BOOL", "value": false}}})");
    TIETWainParams p(nullptr, true);
    prepare(p);
    // The flag and the mark on the pixel types are set by hand so that a failed reading has
    // something to lose. Afterwards the feeder is still on although the script offers false, and
    // the scaling list is still empty instead of holding its 1.0 fallback, so the failure must
    // come before any value is stored.
    p.CapsLoaded = true;
    p.PixelTypes().SetCurrent(1);
    EXPECT_FALSE(p.ReadCapabilities());
    EXPECT_TRUE(p.CapsLoaded);
    EXPECT_TRUE(p.UseFeeder());
    EXPECT_EQ(p.XScale().Count(), 0);
    EXPECT_EQ(p.PixelTypes().Marks(), MarkCurrent);
}

struct UnitsCase {
    const char* name;
    const char* units; // container JSON
    bool compatibility;
    std::vector<std::string> expected; // capability lines up to the first resolution
};
// Rows print as their names, not as bytes.
void PrintTo(const UnitsCase& row, std::ostream* os) {
    *os << row.name;
}

class Units : public CapsTest, public ::testing::WithParamInterface<UnitsCase> {};

TEST_P(Units, CentimetresAreForcedToInchesBeforeAnythingIsRead) {
    // The row's units text is spliced in as the ICAP_UNITS answer, so each row must hold one
    // complete JSON container.
    useScript(std::string(R"({"capabilities": {"ICAP_UNITS": )") + GetParam().units + R"(,
        "ICAP_XRESOLUTION": {"container": "ONEVALUE", "type": "FIX32", "value": 200}}})");
    TIETWainParams p;
    prepare(p);
    p.CompatibilityOn = GetParam().compatibility;
    p.ReadCapabilities();
    // Copying stops after the first resolution line, which keeps the expected rows free of
    // whatever is read later. That line itself is included, since it proves the order: units
    // first, resolution second.
    std::vector<std::string> lines;
    for (const std::string& line : logFrom("DAT_CAPABILITY")) {
        lines.push_back(line);
        if (line.find("ICAP_XRESOLUTION") != std::string::npos) {
            break;
        }
    }
    EXPECT_EQ(lines, GetParam().expected);
    EXPECT_EQ(p.XRes().Values(), (std::vector<double>{200}));
}

// The trailing space lets a capability name be appended directly, both in expected lines and in
// log searches.
const std::string kGet = "DG_CONTROL DAT_CAPABILITY MSG_GET ";
const std::string kSet = "DG_CONTROL DAT_CAPABILITY MSG_SET ";

// With centimetres (1) the units are asked for twice, then 0 is sent as a single value, even when
// the source answered with an enumeration. Inches (0) need one query and no set. In compatibility
// mode the units are not touched, so the resolution is the very first capability line.
INSTANTIATE_TEST_SUITE_P(
    Cases, Units,
    ::testing::Values(
        UnitsCase{"CentimetresOneValue",
                  R"({"container": "ONEVALUE", "type": "UINT16", "value": 1})",
                  false,
                  {kGet + "ICAP_UNITS -> TWRC_SUCCESS TWON_ONEVALUE TWTY_UINT16 1",
                   kGet + "ICAP_UNITS -> TWRC_SUCCESS TWON_ONEVALUE TWTY_UINT16 1",
                   kSet + "ICAP_UNITS TWON_ONEVALUE TWTY_UINT16 0 -> TWRC_SUCCESS",
                   kGet + "ICAP_XRESOLUTION -> TWRC_SUCCESS TWON_ONEVALUE TWTY_FIX32 200"}},
        UnitsCase{
            "CentimetresEnumeration",
            R"({"container": "ENUMERATION", "type": "UINT16", "values": [0, 1], "current": 1, "default": 0})",
            false,
            {kGet + "ICAP_UNITS -> TWRC_SUCCESS TWON_ENUMERATION TWTY_UINT16 [0,1] cur=1 def=0",
             kGet + "ICAP_UNITS -> TWRC_SUCCESS TWON_ENUMERATION TWTY_UINT16 [0,1] cur=1 def=0",
             kSet + "ICAP_UNITS TWON_ONEVALUE TWTY_UINT16 0 -> TWRC_SUCCESS",
             kGet + "ICAP_XRESOLUTION -> TWRC_SUCCESS TWON_ONEVALUE TWTY_FIX32 200"}},
        UnitsCase{"InchesAlready",
                  R"({"container": "ONEVALUE", "type": "UINT16", "value": 0})",
                  false,
                  {kGet + "ICAP_UNITS -> TWRC_SUCCESS TWON_ONEVALUE TWTY_UINT16 0",
                   kGet + "ICAP_XRESOLUTION -> TWRC_SUCCESS TWON_ONEVALUE TWTY_FIX32 200"}},
        UnitsCase{"CompatibilityLeavesUnitsAlone",
                  R"({"container": "ONEVALUE", "type": "UINT16", "value": 1})",
                  true,
                  {kGet + "ICAP_XRESOLUTION -> TWRC_SUCCESS TWON_ONEVALUE TWTY_FIX32 200"}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(CapsTest, CompatibilityReadsOnlyTheResolutionsAndKeepsTheMarks) {
    useScript(richSource());
    TIETWainParams p;
    prepare(p);
    p.CompatibilityOn = true;
    p.CapsLoaded = true;
    // Setting the value marks it. A full reading clears such marks, but here the mark has to
    // survive, because brightness is not among the capabilities that are asked for.
    p.BrightnessValues().SetCurrent(5);
    p.ReadCapabilities();
    std::vector<std::string> gets;
    for (const std::string& line : logLinesWith("DAT_CAPABILITY")) {
        // Cuts the answer off, so that only the request and the capability name are compared.
        gets.push_back(line.substr(0, line.find(" -> ")));
    }
    EXPECT_EQ(gets,
              (std::vector<std::string>{kGet + "ICAP_XRESOLUTION", kGet + "ICAP_YRESOLUTION"}));
    EXPECT_EQ(p.BrightnessValues().Marks(), MarkCurrent);
    // The 1.0 fallback for scaling belongs to the full reading; here the list stays empty.
    EXPECT_EQ(p.XScale().Count(), 0);
}

// ---- Negotiation ---------------------------------------------------------------------------

TEST_F(CapsTest, NegotiationSendsInItsOrder) {
    useScript(richSource());
    TIETWainParams p(nullptr, true);
    prepare(p);
    p.ReadCapabilities();
    // What an application scan sets after the reading.
    p.ContrastValues().SetCurrent(10);
    p.BrightnessValues().SetCurrent(-20);
    p.XRes().SetCurrent(150);
    p.YRes().SetCurrent(150);
    p.PixelTypes().SetCurrent(0);
    p.SetRotationAngle(180);
    p.UndefinedSize = true;
    p.SetUseFrame(true);
    // Edges are numbered 0 left, 1 top, 2 right, 3 bottom, and given in inches. 8.27 by 11.69 is
    // an A4 page.
    p.SetAcquireFrameEdge(2, 8.27);
    p.SetAcquireFrameEdge(3, 11.69);
    p.SetAcquireFrameEdge(0, 0);
    p.SetAcquireFrameEdge(1, 0);
    p.SetShowIndicators(false);
    EXPECT_TRUE(acquire(p));
    // The negotiation fixes the order, not the setters: rotation was set after the resolutions and
    // the pixel type, yet it is sent before them, and the frame goes last. Pixel flavor is sent
    // although the test never sets it. The feeder, autofeed and duplex values 1, 1 and 0 are those
    // the reading took from the source.
    EXPECT_EQ(sets(), (std::vector<std::string>{
                          "ICAP_PIXELFLAVOR TWON_ONEVALUE TWTY_UINT16 0",
                          "ICAP_CONTRAST TWON_ONEVALUE TWTY_FIX32 10",
                          "ICAP_BRIGHTNESS TWON_ONEVALUE TWTY_FIX32 -20",
                          "ICAP_ROTATION TWON_ONEVALUE TWTY_FIX32 180",
                          "ICAP_XRESOLUTION TWON_ONEVALUE TWTY_FIX32 150",
                          "ICAP_YRESOLUTION TWON_ONEVALUE TWTY_FIX32 150",
                          "ICAP_PIXELTYPE TWON_ONEVALUE TWTY_UINT16 0",
                          "CAP_FEEDERENABLED TWON_ONEVALUE TWTY_BOOL 1",
                          "CAP_AUTOFEED TWON_ONEVALUE TWTY_BOOL 1",
                          "CAP_DUPLEXENABLED TWON_ONEVALUE TWTY_BOOL 0",
                          "frame=0,0,8.27,11.69",
                      }));
    // The source does not answer these, so nothing is sent for them (the
    // indicators neither), but they were asked for.
    EXPECT_EQ(logLinesWith(kGet + "ICAP_UNDEFINEDIMAGESIZE").size(), 1u);
    EXPECT_EQ(logLinesWith(kGet + "ICAP_ROTATION").size(), 2u); // reading + negotiation
    EXPECT_EQ(logLinesWith(kGet + "CAP_INDICATORS").size(), 2u);
}

TEST_F(CapsTest, FrameIsSentAsFix32Inches) {
    useScript(R"({"images": [{}]})");
    TIETWainParams p;
    prepare(p);
    p.CapsLoaded = true;
    p.SetUseFrame(true);
    p.SetAcquireFrameEdge(2, 8.27);
    p.SetAcquireFrameEdge(3, 11.69);
    EXPECT_TRUE(acquire(p));
    // The left and top edges were never set and go out as 0. The width is held as 8 + 17695/65536
    // = 8.270004 and logged as 8.27. Comparing the whole list also rules out a layout query before
    // the set or a second request after it.
    EXPECT_EQ(logLinesWith("DAT_IMAGELAYOUT"),
              std::vector<std::string>{
                  "DG_IMAGE DAT_IMAGELAYOUT MSG_SET frame=0,0,8.27,11.69 -> TWRC_SUCCESS"});
}

TEST_F(CapsTest, OnlyOneValueForABrightnessSetAfterAReading) {
    useScript(richSource());
    TIETWainParams p;
    prepare(p);
    p.ReadCapabilities();
    p.BrightnessValues().SetCurrent(30);
    EXPECT_TRUE(acquire(p));
    // The reading left the list unmarked, so only the current value is sent, without an
    // enumeration or a range beside it.
    EXPECT_EQ(logLinesWith(kSet + "ICAP_BRIGHTNESS"),
              std::vector<std::string>{
                  kSet + "ICAP_BRIGHTNESS TWON_ONEVALUE TWTY_FIX32 30 -> TWRC_SUCCESS"});
    // A value once set stays marked and is sent again next time.
    EXPECT_TRUE(acquire(p));
    // The log runs on across sessions, so two entries mean one request in each.
    EXPECT_EQ(logLinesWith(kSet + "ICAP_BRIGHTNESS").size(), 2u);
}

TEST_F(CapsTest, EveryMarkedContainerKindIsSent) {
    useScript(richSource());
    TIETWainParams p;
    prepare(p);
    p.ReadCapabilities();
    // After a reading of this source the contrast list has limits but no values, so the two
    // additions make it exactly -5 and 5. The setters that follow mark the current value and the
    // range as well.
    TIEDoubleList& contrast = p.ContrastValues();
    contrast.Add(-5);
    contrast.Add(5);
    contrast.SetCurrent(5);
    contrast.SetMinimum(-50);
    contrast.SetMaximum(50);
    contrast.SetStep(5);
    TIEIntegerList& sizes = p.PaperSizes();
    sizes.SetMinimum(1); // integer lists never send a range
    sizes.SetCurrent(3);
    EXPECT_TRUE(acquire(p));
    // Three marked kinds give three requests, in the order enumeration, single value, range. In
    // the enumeration cur=1 is an index, the position of 5 in [-5,5]; in the range cur=5 is the
    // value itself.
    EXPECT_EQ(
        logLinesWith(kSet + "ICAP_CONTRAST"),
        (std::vector<std::string>{
            kSet + "ICAP_CONTRAST TWON_ENUMERATION TWTY_FIX32 [-5,5] cur=1 def=0 -> TWRC_SUCCESS",
            kSet + "ICAP_CONTRAST TWON_ONEVALUE TWTY_FIX32 5 -> TWRC_SUCCESS",
            kSet + "ICAP_CONTRAST TWON_RANGE TWTY_FIX32 min=-50 max=50 step=5 def=0 cur=5 -> "
                   "TWRC_SUCCESS"}));
    EXPECT_EQ(logLinesWith(kSet + "ICAP_SUPPORTEDSIZES"),
              std::vector<std::string>{
                  kSet + "ICAP_SUPPORTEDSIZES TWON_ONEVALUE TWTY_UINT16 3 -> TWRC_SUCCESS"});
}

TEST_F(CapsTest, PaletteIsAskedForAsRgbAndChunky) {
    useScript(R"({"capabilities": {
        "ICAP_PIXELTYPE": {"container": "ENUMERATION", "type": "UINT16", "values": [0, 1, 2, 3],
                           "current": 3, "default": 0},
        "ICAP_PLANARCHUNKY": {"container": "ONEVALUE", "type": "UINT16", "value": 1}},
        "images": [{}]})");
    TIETWainParams p;
    prepare(p);
    p.ReadCapabilities();
    // The source already stands at palette (3). With no mark after the reading, the request below
    // can only come from the explicit SetCurrent.
    EXPECT_EQ(p.PixelTypes().Marks(), 0);
    p.PixelTypes().SetCurrent(TWPT_PALETTE);
    EXPECT_TRUE(acquire(p));
    // The replacement reaches the record itself: palette (3) has become RGB (2), so a caller that
    // reads the pixel type after the session sees what was really asked for.
    EXPECT_EQ(p.PixelTypes().Current(), TWPT_RGB);
    EXPECT_EQ(logLinesWith(kSet + "ICAP_PIXELTYPE"),
              std::vector<std::string>{
                  kSet + "ICAP_PIXELTYPE TWON_ONEVALUE TWTY_UINT16 2 -> TWRC_SUCCESS"});
    // The source reports planar (1) and is sent chunky (0), although the test sets no such value;
    // it comes along with the palette request.
    EXPECT_EQ(logLinesWith(kSet + "ICAP_PLANARCHUNKY"),
              std::vector<std::string>{
                  kSet + "ICAP_PLANARCHUNKY TWON_ONEVALUE TWTY_UINT16 0 -> TWRC_SUCCESS"});
}

TEST_F(CapsTest, ProbeResultsAreSentAtTheNextNegotiation) {
    // The scripted set answers CHECKSTATUS and settles on 20 whatever was asked for, as a source
    // does when it accepts a request only approximately.
    useScript(R"({"capabilities": {
        "ICAP_BRIGHTNESS": {"container": "ONEVALUE", "type": "FIX32", "value": 0,
                            "set": {"rc": "CHECKSTATUS", "value": 20}}},
        "images": [{}]})");
    TIETWainParams p;
    prepare(p);
    p.ReadCapabilities();
    p.BrightnessValues().SetCurrent(35);
    EXPECT_TRUE(p.ProbeCapabilities());
    // The record holds what the source made of the value, still marked.
    EXPECT_EQ(p.BrightnessValues().Current(), 20);
    EXPECT_EQ(p.BrightnessValues().Marks(), MarkCurrent);
    EXPECT_TRUE(acquire(p));
    // The probe sends 35 and the source turns it into 20; the session then sends that 20. The
    // second answer is CHECKSTATUS again, although the value now matches, because the script
    // answers every set alike.
    EXPECT_EQ(logLinesWith(kSet + "ICAP_BRIGHTNESS"),
              (std::vector<std::string>{
                  kSet + "ICAP_BRIGHTNESS TWON_ONEVALUE TWTY_FIX32 35 -> TWRC_CHECKSTATUS",
                  kSet + "ICAP_BRIGHTNESS TWON_ONEVALUE TWTY_FIX32 20 -> TWRC_CHECKSTATUS"}));
}

TEST_F(CapsTest, FeederIndicatorsAndDuplexAreSentAtEveryNegotiation) {
    useScript(R"({"capabilities": {
        "CAP_FEEDERENABLED": {"container": "ONEVALUE", "type": "BOOL", "value": false},
        "CAP_AUTOFEED": {"container": "ONEVALUE", "type": "BOOL", "value": false},
        "CAP_INDICATORS": {"container": "ONEVALUE", "type": "BOOL", "value": true},
        "CAP_DUPLEXENABLED": {"container": "ONEVALUE", "type": "BOOL", "value": false}},
        "batches": [[{}], [{}]]})");
    TIETWainParams p(nullptr, true);
    prepare(p);
    p.CapsLoaded = true; // the record's own values, not the source's
    EXPECT_TRUE(acquire(p));
    EXPECT_TRUE(acquire(p));
    // The source starts with feeder, autofeed and duplex off, so the ones come from the record. No
    // setter was called for these four switches, yet both sessions send them, in the same order:
    // unlike the lists, they do not wait for a mark.
    EXPECT_EQ(sets(), (std::vector<std::string>{
                          "CAP_FEEDERENABLED TWON_ONEVALUE TWTY_BOOL 1",
                          "CAP_AUTOFEED TWON_ONEVALUE TWTY_BOOL 1",
                          "CAP_INDICATORS TWON_ONEVALUE TWTY_BOOL 1",
                          "CAP_DUPLEXENABLED TWON_ONEVALUE TWTY_BOOL 1",
                          "CAP_FEEDERENABLED TWON_ONEVALUE TWTY_BOOL 1",
                          "CAP_AUTOFEED TWON_ONEVALUE TWTY_BOOL 1",
                          "CAP_INDICATORS TWON_ONEVALUE TWTY_BOOL 1",
                          "CAP_DUPLEXENABLED TWON_ONEVALUE TWTY_BOOL 1",
                      }));
}

TEST_F(CapsTest, CompatibilityModeNegotiatesNothingAndTransfersByFile) {
    useScript(richSource());
    TIETWainParams p;
    prepare(p);
    p.CapsLoaded = true;
    p.CompatibilityOn = true;
    // A marked value would be sent in a normal session. Here it shows that compatibility mode
    // skips the negotiation altogether, not just the unmarked lists.
    p.BrightnessValues().SetCurrent(10);
    EXPECT_TRUE(acquire(p));
    EXPECT_TRUE(logLinesWith("DAT_CAPABILITY").empty());
    // One file transfer and no native one: with memory transfer switched off by acquire(), the
    // mode still picks the file path by itself.
    EXPECT_EQ(logLinesWith("DAT_IMAGEFILEXFER").size(), 1u);
    EXPECT_TRUE(logLinesWith("DAT_IMAGENATIVEXFER").empty());
    // The switch to file transfer must be undone when the session ends; if it stayed set, a later
    // session without compatibility mode would find it in the record.
    EXPECT_FALSE(p.ViaFile); // for this session only
}

} // namespace
} // namespace leafrun::test
