#include "scan/twain/IETWCaps.h"
#include <gtest/gtest.h>
