#pragma once
// The parts a PDF/A-2b file adds to an image PDF: an sRGB ICC profile for
// the output intent, the XMP metadata packet and the file identifier.
// Plain C++.

#include "writers/IOParams.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace leafrun {

// An ICC version 2 display profile of sRGB (IEC 61966-2-1), made from the
// standard's parameters: the primaries adapted to D50 with the Bradford
// transform, D50 as media white, and the sRGB tone curve sampled at 1024
// points.
std::vector<std::uint8_t> srgbIccProfile();

// "YYYY-MM-DDThh:mm:ss", the XMP form of the Info dictionary's date.
std::string xmpDate(const std::tm& time);

// The XMP packet (UTF-8): PDF/A-2 conformance B; dc:format, and dc:title,
// dc:creator, dc:description, pdf:Keywords, xmp:CreatorTool and
// pdf:Producer for the record's texts that are not empty (the ones the
// Info dictionary gets); xmp:CreateDate and xmp:MetadataDate at `created`.
std::string pdfaXmp(const TIOParamsVals& record, const std::tm& created);

// Sixteen bytes that tell this file from others: a hash of `seed`.
std::string fileIdentifier(const std::string& seed);

} // namespace leafrun
