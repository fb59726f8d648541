// Value lists, the parameter record's defaults and copies, condition texts.

#include "TwainTestSupport.h"

#include "scan/twain/IETWParams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace leafrun::test {
namespace {

// ---- Value lists --------------------------------------------------------------

struct MarkCase {
    const char* name;
    // Runs on a newly made list whose marks are 0. A case that needs some earlier content has to
    // create it in here.
    std::function<void(TIEDoubleList&)> change;
    // The exact combination of mark bits expected afterwards, so a change that sets an additional
    // mark fails as well.
    int marks;
};
// Rows print as their names, not as bytes.
void PrintTo(const MarkCase& row, std::ostream* os) {
    *os << row.name;
}

class ValueListMarks : public ::testing::TestWithParam<MarkCase> {};

TEST_P(ValueListMarks, EachChangeSetsItsMark) {
    TIEDoubleList list;
    EXPECT_EQ(list.Marks(), 0);
    GetParam().change(list);
    EXPECT_EQ(list.Marks(), GetParam().marks);
}

// Items, range and current value have separate marks. Minimum, maximum and step share MarkRange,
// so the marks alone do not tell which of the three was changed.
INSTANTIATE_TEST_SUITE_P(
    Operations, ValueListMarks,
    ::testing::Values(MarkCase{"SetCount", [](TIEDoubleList& l) { l.SetCount(3); }, MarkValues},
                      MarkCase{"Add", [](TIEDoubleList& l) { l.Add(1.5); }, MarkValues},
                      MarkCase{"Replace",
                               [](TIEDoubleList& l) {
                                   l.Add(1);
                                   // Add has already set MarkValues. Without clearing it here the
                                   // case would pass even if Replace set no mark at all.
                                   l.ClearMarks();
                                   l.Replace(0, 2);
                               },
                               MarkValues},
                      MarkCase{"Minimum", [](TIEDoubleList& l) { l.SetMinimum(1); }, MarkRange},
                      MarkCase{"Maximum", [](TIEDoubleList& l) { l.SetMaximum(1); }, MarkRange},
                      MarkCase{"Step", [](TIEDoubleList& l) { l.SetStep(1); }, MarkRange},
                      MarkCase{"Current", [](TIEDoubleList& l) { l.SetCurrent(1); }, MarkCurrent},
                      MarkCase{"ReadingChangesNothing",
                               [](TIEDoubleList& l) {
                                   (void)l.Count();
                                   (void)l.Current();
                                   (void)l.IndexOf(0);
                               },
                               0},
                      MarkCase{"All",
                               [](TIEDoubleList& l) {
                                   // Marks add up: each call contributes its own bit and leaves
                                   // the earlier ones in place.
                                   l.Add(1);
                                   l.SetStep(1);
                                   l.SetCurrent(1);
                               },
                               MarkValues | MarkRange | MarkCurrent},
                      MarkCase{"ClearForgetsAll",
                               [](TIEDoubleList& l) {
                                   // Clear also drops the marks, so a cleared list looks like one
                                   // that was never touched.
                                   l.Add(1);
                                   l.SetCurrent(1);
                                   l.Clear();
                               },
                               0}),
    [](const auto& row) { return std::string(row.param.name); });

// Each part is given a nonzero value first, so the zeros after Clear can come from nothing but the
// reset.
TEST(ValueList, ClearEmptiesItemsRangeAndCurrent) {
    TIEIntegerList list;
    list.Add(4);
    list.SetMinimum(1);
    list.SetMaximum(9);
    list.SetStep(2);
    list.SetCurrent(4);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Minimum(), 0);
    EXPECT_EQ(list.Maximum(), 0);
    EXPECT_EQ(list.Step(), 0);
    EXPECT_EQ(list.Current(), 0);
}

// The list holds -0.0, 0.0, NaN, 0.0. Comparing bits keeps the two zeros apart and finds NaN,
// which an ordinary == never matches. Of the equal entries at 1 and 3 the first is returned, and a
// value that is not in the list gives -1.
TEST(ValueList, IndexOfComparesBitForBit) {
    TIEDoubleList list;
    list.Add(-0.0);
    list.Add(0.0);
    list.Add(std::numeric_limits<double>::quiet_NaN());
    list.Add(0.0);
    EXPECT_EQ(list.IndexOf(0.0), 1); // -0.0 == 0.0 numerically, not bitwise
    EXPECT_EQ(list.IndexOf(-0.0), 0);
    EXPECT_EQ(list.IndexOf(std::numeric_limits<double>::quiet_NaN()), 2);
    EXPECT_EQ(list.IndexOf(7.0), -1);
}

TEST(ValueList, AssignCopiesItemsRangeCurrentAndMarks) {
    TIEIntegerList source;
    source.Add(1);
    source.Add(2);
    source.SetMaximum(5);
    source.SetCurrent(2);
    // Filling the list has set the marks for values and range as well. Cutting them down to
    // MarkCurrent makes the last check meaningful: the copy must take over the source's marks, not
    // collect its own while being filled.
    source.SetMarks(MarkCurrent);
    TIEIntegerList copy;
    // The copy starts with an item of its own, so the test sees that Assign replaces the contents
    // instead of appending to them.
    copy.Add(9);
    copy.Assign(source);
    EXPECT_EQ(copy.Values(), (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(copy.Maximum(), 5);
    EXPECT_EQ(copy.Current(), 2);
    EXPECT_EQ(copy.Marks(), MarkCurrent);
}

// ---- Parameter record -----------------------------------------------------------

// A record whose manager cannot be found, so reading capabilities changes
// nothing and the getters show the defaults.
class RecordDefaults : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { ensureApplication(); }
};

// Runs once for each value of the owner flag. The plain members are compared before any capability
// getter is called, because the first such getter changes CapsLoaded.
TEST_P(RecordDefaults, NewRecordHasTheDefaults) {
    const bool multiImageOwner = GetParam();
    TIETWainParams p(nullptr, multiImageOwner);
    p.SessionShare.ManagerPath = QStringLiteral("/nonexistent/libleafrun-twaindsm.so");
    EXPECT_TRUE(p.ShowSourceUI);
    EXPECT_TRUE(p.SourceIdentities.empty());
    EXPECT_EQ(p.SelectedIndex, 0);
    EXPECT_FALSE(p.SourcesLoaded);
    EXPECT_FALSE(p.CapsLoaded);
    EXPECT_TRUE(p.MemoryTransfer);
    EXPECT_FALSE(p.ViaFile);
    EXPECT_FALSE(p.UndefinedSize);
    EXPECT_FALSE(p.CompatibilityOn);
    EXPECT_FALSE(p.FeederHasPaper);
    EXPECT_FALSE(p.DuplexCapable);
    EXPECT_EQ(p.LastResult, 0);
    EXPECT_TRUE(p.LastResultText.isEmpty());
    EXPECT_TRUE(p.IdentityProduct().isEmpty());
    // The first capability getter tries to read the capabilities once.
    EXPECT_EQ(p.XRes().Count(), 0);
    // The flag becomes true although no manager could be loaded. A failed reading therefore counts
    // as done, and later getters return the defaults without another attempt.
    EXPECT_TRUE(p.CapsLoaded);
    EXPECT_DOUBLE_EQ(p.GammaValue(), 2.2);
    EXPECT_EQ(p.PhysWidth(), 0);
    EXPECT_EQ(p.PhysHeight(), 0);
    // Feeder, duplex and automatic feeding are on by default when the record is created with the
    // flag set, and off otherwise. The other defaults checked here do not depend on it.
    EXPECT_EQ(p.UseFeeder(), multiImageOwner);
    EXPECT_EQ(p.UseDuplex(), multiImageOwner);
    EXPECT_EQ(p.UseAutoFeed(), multiImageOwner);
    EXPECT_TRUE(p.ShowIndicators());
    EXPECT_FALSE(p.UseFrame());
    EXPECT_FALSE(p.UIControllableFlag());
    EXPECT_EQ(p.RotationAngle(), 0);
    EXPECT_EQ(p.FrameRight(), 0);
    EXPECT_EQ(p.Orientations().Count(), 0);
}

INSTANTIATE_TEST_SUITE_P(Owner, RecordDefaults, ::testing::Values(false, true),
                         [](const auto& row) {
                             return std::string(row.param ? "MultiImageIO" : "OtherOwner");
                         });

// Forty characters are cut to 32, while a text of exactly 32 is kept whole, which pins the limit
// from both sides.
TEST(Record, IdentitySettersKeepThirtyTwoCharacters) {
    TIETWainParams p;
    p.SetIdentityProduct(QStringLiteral("Leafrun"));
    EXPECT_EQ(p.IdentityProduct(), QStringLiteral("Leafrun"));
    p.SetIdentityManufacturer(QString(40, QLatin1Char('m')));
    EXPECT_EQ(p.IdentityManufacturer(), QString(32, QLatin1Char('m')));
    p.SetIdentityProduct(QString(32, QLatin1Char('p')));
    EXPECT_EQ(p.IdentityProduct().size(), 32);
}

// The edges are numbered left 0, top 1, right 2, bottom 3. The value 99 goes to the numbers on
// either side of that range and must not appear in any edge.
TEST(Record, FrameEdgeByNumberIgnoresOtherNumbers) {
    ensureApplication();
    TIETWainParams p;
    p.SessionShare.ManagerPath = QStringLiteral("/nonexistent");
    p.SetAcquireFrameEdge(0, 1);
    p.SetAcquireFrameEdge(1, 2);
    p.SetAcquireFrameEdge(2, 3);
    p.SetAcquireFrameEdge(3, 4);
    p.SetAcquireFrameEdge(4, 99);
    p.SetAcquireFrameEdge(-1, 99);
    EXPECT_EQ(p.FrameLeft(), 1);
    EXPECT_EQ(p.FrameTop(), 2);
    EXPECT_EQ(p.FrameRight(), 3);
    EXPECT_EQ(p.FrameBottom(), 4);
}

// Nearly every member of the source gets a value that differs from the default, so a member left
// out of the copy shows up as its default.
TEST(Record, CopyParamsCopiesWhatAnAcquisitionNeedsOnly) {
    ensureApplication();
    TIETWainParams source;
    source.SessionShare.ManagerPath = QStringLiteral("/nonexistent/a");
    source.CapsLoaded = true; // no reading through the getters
    source.ShowSourceUI = false;
    source.CompatibilityOn = true;
    source.SelectedIndex = 3;
    source.SourcesLoaded = true;
    // Zero-initialised, so the fields that are not filled in below are empty strings.
    TW_IDENTITY identity{};
    std::strcpy(identity.ProductName, "Scanner");
    source.SourceIdentities.push_back(identity);
    // SetCurrent also marks the list. The copy has to carry that mark along with the value, as the
    // check for MarkCurrent shows.
    source.BrightnessValues().SetCurrent(12);
    source.PixelTypes().Add(2);
    source.SetUseFrame(true);
    source.SetAcquireFrameEdge(2, 8.5);
    source.ViaFile = true;
    source.MemoryTransfer = false;
    source.SetRotationAngle(90);
    source.UndefinedSize = true;
    source.SetIdentityProduct(QStringLiteral("Leafrun"));
    source.IdentityInfo = QStringLiteral("1.8");
    source.FeederHasPaper = true;
    source.LastResult = 5;
    source.LastResultText = QStringLiteral("x");

    TIETWainParams copy;
    // The copy gets a path of its own, so the test can tell a share that was left alone from one
    // that was overwritten.
    copy.SessionShare.ManagerPath = QStringLiteral("/nonexistent/b");
    copy.CopyParams(source);
    EXPECT_FALSE(copy.ShowSourceUI);
    EXPECT_TRUE(copy.CompatibilityOn);
    EXPECT_EQ(copy.SelectedIndex, 3);
    EXPECT_TRUE(copy.SourcesLoaded);
    // Because this flag is copied too, the getters used below return the copied lists and do not
    // start a reading that could change them.
    EXPECT_TRUE(copy.CapsLoaded);
    ASSERT_EQ(copy.SourceIdentities.size(), 1u);
    EXPECT_STREQ(copy.SourceIdentities[0].ProductName, "Scanner");
    EXPECT_EQ(copy.BrightnessValues().Current(), 12);
    EXPECT_EQ(copy.BrightnessValues().Marks(), MarkCurrent);
    EXPECT_EQ(copy.PixelTypes().Values(), (std::vector<std::int32_t>{2}));
    EXPECT_TRUE(copy.UseFrame());
    EXPECT_EQ(copy.FrameRight(), 8.5);
    EXPECT_TRUE(copy.ViaFile);
    EXPECT_FALSE(copy.MemoryTransfer);
    EXPECT_EQ(copy.RotationAngle(), 90);
    EXPECT_TRUE(copy.UndefinedSize);
    EXPECT_EQ(copy.IdentityProduct(), QStringLiteral("Leafrun"));
    EXPECT_EQ(copy.IdentityInfo, QStringLiteral("1.8"));
    // Not copied: the share, the read-only flags, the last result.
    EXPECT_EQ(copy.SessionShare.ManagerPath, QStringLiteral("/nonexistent/b"));
    EXPECT_FALSE(copy.FeederHasPaper);
    EXPECT_EQ(copy.LastResult, 0);
    EXPECT_TRUE(copy.LastResultText.isEmpty());
}

// ---- Condition texts --------------------------------------------------------------

struct ConditionCase {
    // Printed in decimal, both in the unknown texts and in the test names: 0x8001 appears as
    // 32769.
    std::uint32_t code;
    const char* text;
};
// Rows print as their codes, not as bytes.
void PrintTo(const ConditionCase& row, std::ostream* os) {
    *os << "Code" << row.code;
}

class ConditionTexts : public ::testing::TestWithParam<ConditionCase> {};

TEST_P(ConditionTexts, TextOfCode) {
    EXPECT_EQ(ConditionText(GetParam().code).toStdString(), GetParam().text);
}

// Codes 20 and 21 share one text. A code without a text of its own gives "Unknown Condition" and
// its number; 7 shows that such gaps also lie between known codes.
INSTANTIATE_TEST_SUITE_P(
    Codes, ConditionTexts,
    ::testing::Values(
        ConditionCase{0, "Operation worked."},
        ConditionCase{1, "General failure. Unload Source immediately."},
        ConditionCase{4, "Source is connected to maximum supported number of applications."},
        ConditionCase{6, "Capability not supported by Source or operation (get,set) is not "
                         "supported on capability, or capability had dependencies on other "
                         "capabilities and cannot be operated upon at this time"},
        ConditionCase{11, "Illegal operation for current Source Manager Source state."},
        ConditionCase{13, "Capability not supported by Source."},
        ConditionCase{20, "Transfer failed because of a feeder error"},
        ConditionCase{21, "Transfer failed because of a feeder error"},
        ConditionCase{7, "Unknown Condition 7"}, ConditionCase{22, "Unknown Condition 22"},
        ConditionCase{0x8001, "Unknown Condition 32769"}),
    [](const ::testing::TestParamInfo<ConditionCase>& row) {
        return "Code" + std::to_string(row.param.code);
    });

} // namespace
} // namespace leafrun::test
