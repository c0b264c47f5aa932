// One trend format: the header and cells a live host writes (the kit's
// writer) are what korvane-sim's trend reader takes back, names with commas
// and quotes included.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <unistd.h>

#include "hostkit/TrendFormat.h"
#include "simulator/load/TrendReader.h"

namespace {

TEST(TrendFormatTest, WhatTheRecorderWritesTheReaderReadsBack) {
    const std::vector<std::string> names = {"plain", "with,comma", "say \"hi\"", "tab\there"};
    std::string text = korvanekit::recordHeader(names) + "\n2026-01-01T00:00:00.000Z,1.5";
    for (std::size_t i = 0; i < names.size(); ++i) {
        text += "," + korvanekit::csvCell(std::to_string(i * 10));
    }
    text += "\n";
    const std::string path = ::testing::TempDir() + "trend-format-" + std::to_string(::getpid()) + ".csv";
    std::ofstream(path, std::ios::binary) << text;
    korvanesim::TrendReader reader(path, "rec.csv", korvanesim::TrendColumns(), names, boost::none);
    EXPECT_TRUE(reader.hasClock());
    korvanesim::TrendRow row;
    ASSERT_TRUE(reader.next(row));
    ASSERT_EQ(names.size(), row.cells.size());
    for (const korvanesim::TrendCell& cell : row.cells) {
        EXPECT_EQ(std::to_string(cell.point * 10), std::string(cell.text.data(), cell.text.size()));
    }
    std::remove(path.c_str());
}

} // namespace
