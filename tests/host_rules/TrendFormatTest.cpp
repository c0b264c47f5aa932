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

// The kit's one writer and one reader of cells: each text comes back as it
// went in, beside cells written by hand as other tools write them.
TEST(TrendFormatTest, TheCellReaderReadsWhatTheCellWriterWrites) {
    const std::vector<std::string> texts = {"plain", "with,comma", "say \"hi\"", "", " spaced ", "\tat a tab",
                                            "tab\there", "\"\""};
    std::string line;
    for (const std::string& text : texts) {
        line += (line.empty() ? "" : ",") + korvanekit::csvCell(text);
    }
    korvanekit::CsvCells cells;
    ASSERT_TRUE(cells.split(line)) << cells.problem();
    ASSERT_EQ(cells.size(), texts.size()) << line;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(std::string(cells.text(i).data(), cells.text(i).size()), texts[i]) << line;
    }
    const struct {
        const char* line;
        char delimiter;
        const char* cells; // "|"-joined, or "problem@column"
    } cases[] = {
        {" a ;\"b;c\" ; ", ';', "a|b;c|"},
        {"1,\"2\"\"\",3", ',', "1|2\"|3"},
        {"1,\"2,3", ',', "the quoted cell is not closed on its line@3"},
        {"1,\"2\"x,3", ',', "unexpected text after the closing quote@6"},
    };
    for (const auto& c : cases) {
        std::string got;
        if (!cells.split(c.line, c.delimiter)) {
            got = cells.problem() + "@" + std::to_string(cells.problemColumn());
        } else {
            for (std::size_t i = 0; i < cells.size(); ++i) {
                got += (i ? "|" : "") + std::string(cells.text(i).data(), cells.text(i).size());
            }
        }
        EXPECT_EQ(got, c.cells) << c.line;
    }
}

} // namespace
