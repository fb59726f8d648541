#include "TwainTestSupport.h"

#include "scan/twain/IETW.h"

#include <iostream>

namespace leafrun::test {
namespace {

class Explore : public VirtualSourceFixture {};

TEST_F(Explore, Log) {
    useScript(R"({"sources":[{"productName":"Virtual A"}],
      "capabilities": {"ICAP_UNITS": {"container":"ENUMERATION","type":"UINT16","values":[0,1,6],"current":1,"default":0},
                       "ICAP_XRESOLUTION": {"container":"ONEVALUE","type":"FIX32","value":-1},
                       "ICAP_PIXELFLAVOR": {"container":"ONEVALUE","type":"UINT16","value":0},
                       "CAP_FEEDERENABLED": {"container":"ONEVALUE","type":"BOOL","value":true}},
      "images":[{"width":8,"height":2,"pixelType":"BW"},{"width":9,"height":3,"pixelType":"RGB"}]})");
    TIETWainParams params(nullptr, true);
    prepare(params);
    EXPECT_EQ(params.SourceCount(), 1);
    params.ReadCapabilities();
    ImageCollector images;
    params.MemoryTransfer = false;
    EXPECT_TRUE(IETW_Acquire(params, images.hook(), nullptr, 0, params.SessionShare, false));
    for (auto& l : logLines()) std::cout << l << "\n";
    std::cout << images.images.size() << "\n";
}

} // namespace
} // namespace leafrun::test
