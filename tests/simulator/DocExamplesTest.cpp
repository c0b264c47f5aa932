// The README and docs/ stay true: every JSON example shown is taken from a
// file in examples/, every code excerpt from the host the tests build, every
// path named exists, every example scenario runs, and the picture of the
// default plot is what korvane-sim draws today.
#include <dirent.h>

#include <algorithm>
#include <map>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "SimulatorProcess.h"

using namespace simtest;

namespace {

// Reads the Markdown pages from the source tree and holds what they show against the files and the
// program themselves. Pages are cut into fenced blocks, and a JSON, C++ or CMake block must occur,
// line for line, in one of the files it may be taken from. The CSV exports are matched one to one
// with the blocks that show them, since those must be whole files and not excerpts. Pictures and
// printed reports are made afresh by running korvane-sim and compared with the stored text. All
// paths start from this directory, so the tests need the source tree and not just the built
// program.
const std::string SOURCE = KORVANE_SOURCE_DIR;

// Gives bare names, not paths, and does not go down into subdirectories. A directory that cannot
// be opened gives an empty list and no error, so a caller that loops over the result would pass
// without checking a thing; two of the tests below guard against that with a minimum count.
std::vector<std::string> filesIn(const std::string& dir, const std::string& suffix) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* entry = ::readdir(d)) {
            std::string name = entry->d_name;
            // Strictly longer, so a file named just ".md" or ".json" is left out. It also keeps
            // the subtraction below from wrapping round on short names.
            if (name.size() > suffix.size() &&
                name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
                names.push_back(name);
            }
        }
        ::closedir(d);
    }
    // readdir promises no order; sorting keeps the order of checks and failure messages the same
    // on each machine.
    std::sort(names.begin(), names.end());
    return names;
}

// README.md and every page under docs/, by their path from the source root.
std::vector<std::string> documents() {
    std::vector<std::string> paths = {"README.md"};
    // Only pages directly in docs/ are found, because filesIn does not descend.
    for (const std::string& name : filesIn(SOURCE + "/docs", ".md")) {
        paths.push_back("docs/" + name);
    }
    return paths;
}

struct CodeBlock {
    // Whatever follows the opening fence, unchanged, so a fence with anything after "json" is not
    // taken for JSON by the tests.
    std::string language;
    std::string text;
    // The opening fence's line, counted from 1, so that a failure can point into the page.
    int line;
};

// Walks the page once, with each fence line switching between inside and outside a block. A fence
// must start in the first column; an indented one is taken as ordinary text.
std::vector<CodeBlock> codeBlocks(const std::string& markdown) {
    std::vector<CodeBlock> blocks;
    std::istringstream in(markdown);
    std::string line;
    int number = 0;
    // Points into `blocks`, whose elements move when push_back has to grow it. That is harmless
    // only because a block is added just when this is null; adding one while another is open would
    // leave it dangling.
    CodeBlock* open = nullptr;
    while (std::getline(in, line)) {
        ++number;
        if (line.compare(0, 3, "```") == 0) {
            if (open == nullptr) {
                blocks.push_back(CodeBlock{line.substr(3), "", number});
                open = &blocks.back();
            } else {
                open = nullptr;
            }
        } else if (open != nullptr) {
            open->text += line + "\n";
        }
    }
    // Runs after the last line, when a pointer still set means that the page ended inside a block
    // and the rest of it was swallowed as code.
    EXPECT_EQ(open, nullptr) << "a code block is not closed";
    return blocks;
}

// Takes spaces and tabs off both ends of each line. Blank lines stay as empty strings, so an
// excerpt has to have its blank lines where the file has them.
std::vector<std::string> trimmedLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::size_t begin = line.find_first_not_of(" \t");
        std::size_t end = line.find_last_not_of(" \t");
        // A line of blanks has no first character to keep and would give npos as a start, hence
        // the separate case. Otherwise both ends count: in "  a b " begin is 2 and end is 4, which
        // makes 3 characters.
        lines.push_back(begin == std::string::npos ? "" : line.substr(begin, end - begin + 1));
    }
    return lines;
}

// The excerpt's lines appear one after another in the file; indentation may differ.
bool isExcerptOf(const std::string& excerpt, const std::string& file) {
    std::vector<std::string> part = trimmedLines(excerpt);
    std::vector<std::string> whole = trimmedLines(file);
    // std::search finds an empty pattern at the very beginning, so without the first check an
    // empty block would pass as an excerpt of any file with content.
    return !part.empty() && std::search(whole.begin(), whole.end(), part.begin(), part.end()) != whole.end();
}

} // namespace

TEST(DocExamples, EveryExampleShownIsAFileTheTestsUse) {
    std::vector<std::string> examples;
    for (const char* folder : {"/examples/", "/examples/exports/"}) {
        for (const std::string& name : filesIn(SOURCE + folder, ".json")) {
            examples.push_back(readFile(SOURCE + folder + name));
        }
    }
    std::vector<std::string> hostFiles;
    for (const char* name : {"CMakeLists.txt", "host.cpp"}) {
        // Whole files are held in memory once, since each block on each page is searched for in
        // them.
        hostFiles.push_back(readFile(SOURCE + "/tests/install/host-project/" + std::string(name)));
    }
    for (const std::string& document : documents()) {
        for (const CodeBlock& block : codeBlocks(readFile(SOURCE + "/" + document))) {
            // Adds the page and the block's first line to any failure below, as the expectations
            // themselves only know the block's text.
            SCOPED_TRACE(document + ":" + std::to_string(block.line));
            // Blocks in other languages, such as shell commands, are passed over here.
            if (block.language == "json") {
                bool found = std::any_of(examples.begin(), examples.end(), [&](const std::string& file) {
                    return isExcerptOf(block.text, file);
                });
                EXPECT_TRUE(found) << "this JSON is not taken from a file of examples/:\n" << block.text;
            } else if (block.language == "cpp" || block.language == "cmake") {
                bool found = std::any_of(hostFiles.begin(), hostFiles.end(), [&](const std::string& file) {
                    return isExcerptOf(block.text, file);
                });
                EXPECT_TRUE(found) << "this code is not taken from tests/install/host-project/:\n"
                                   << block.text;
            }
        }
    }
}

// Each export's file is shown in docs/formats.md as the tool wrote it, in a
// csv block after the text that names it, and every export replays to the one
// trace of its readings. A BOM and CRs are bytes a page cannot show.
TEST(DocExamples, EachExportShownIsItsFileAndReplaysToTheOneTrace) {
    const std::string folder = SOURCE + "/examples/exports/";
    std::vector<std::string> exports;
    for (const std::string& name : filesIn(folder, ".csv")) {
        // Names with ".trace." in them hold the readings the exports are replayed to. They are not
        // exports and so need no block on the page.
        if (name.find(".trace.") == std::string::npos) {
            exports.push_back(name);
        }
    }
    // A wrong folder would give an empty list, and the loops over `exports` would then pass
    // without having compared a thing.
    ASSERT_GE(exports.size(), 10u);
    const std::string page = readFile(SOURCE + "/docs/formats.md");
    // The name has to stand in backticks with its full path; the group captures only the part
    // after the folder, which is also the key used in `shown`.
    const std::regex named(R"(`examples/exports/([A-Za-z0-9_.\-]+\.csv)`)");
    std::map<std::string, int> shown;
    std::istringstream in(page);
    std::string line, lastNamed, block;
    bool inCsv = false;
    int number = 0, blockLine = 0;
    while (std::getline(in, line)) {
        ++number;
        if (inCsv && line == "```") {
            inCsv = false;
            SCOPED_TRACE("docs/formats.md:" + std::to_string(blockLine));
            // Looks at the name found before this block. As it is cleared after each block, a
            // second block under the same mention ends the test here instead of being compared
            // with the wrong file.
            ASSERT_FALSE(lastNamed.empty()) << "a csv block that names no file of examples/exports/ before it";
            std::string file = readFile(folder + lastNamed);
            // The next three steps bring the file to the form a page can show: no byte order mark,
            // no CR, and a newline at the end. The last is needed because `block` gets a newline
            // after each line, so a file without a final one would differ.
            if (file.compare(0, 3, "\xEF\xBB\xBF") == 0) {
                file.erase(0, 3);
            }
            file.erase(std::remove(file.begin(), file.end(), '\r'), file.end());
            if (!file.empty() && file.back() != '\n') {
                file += '\n';
            }
            EXPECT_EQ(block, file) << "docs/formats.md does not show " << lastNamed << " as it is";
            ++shown[lastNamed];
            lastNamed.clear();
        } else if (inCsv) {
            block += line + "\n";
        } else if (line == "```csv") {
            inCsv = true;
            block.clear();
            blockLine = number;
        } else {
            // Goes through all names on the line and keeps the last, so the mention nearest before
            // the block is the one that counts.
            for (auto it = std::sregex_iterator(line.begin(), line.end(), named); it != std::sregex_iterator(); ++it) {
                lastNamed = (*it)[1];
            }
        }
    }
    for (const std::string& name : exports) {
        // Reading a missing key from the map creates it with 0, so an export the page leaves out
        // is reported as shown 0 times, and one shown twice fails as well.
        EXPECT_EQ(shown[name], 1) << "docs/formats.md shows " << name << " " << shown[name] << " times";
    }
    ProcessResult run = runSimulator({"test", folder});
    EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
    for (const std::string& name : exports) {
        // The 4 is the length of ".csv": influxdb.csv is replayed by influxdb-scenario.json.
        const std::string scenario = name.substr(0, name.size() - 4) + "-scenario.json";
        // Status 0 would not reveal an export that has no scenario beside it, so each one's own
        // PASS line is looked for.
        EXPECT_NE(run.out.find("PASS  " + folder + scenario), std::string::npos) << scenario << "\n" << run.out;
    }
}

TEST(DocExamples, EveryPathNamedExists) {
    // A path from the source root, not the tail of a longer one (build/.../tests/...).
    std::regex path(
        R"((?:^|[^A-Za-z0-9_./\-])((?:examples|docs|scripts|tests|simulator|zobase|zologics|reference-host|helpers|bench|fuzz|cmake|abi|packaging)/[A-Za-z0-9_.\-/]*[A-Za-z0-9_]))");
    // Neither a colon nor a # is allowed in the target, so web addresses and links to a section
    // are not checked, only plain relative files.
    std::regex link(R"(\]\(([A-Za-z0-9_.\-/]+\.(?:md|svg|png))\))");
    for (const std::string& document : documents()) {
        std::string text = readFile(SOURCE + "/" + document);
        // A Markdown link is relative to the page it stands on, so links in docs/ pages get
        // "docs/" in front and those in README.md nothing. Paths named in the text start from the
        // source root on any page and do not use this.
        std::string base =
            document.find('/') == std::string::npos ? "" : document.substr(0, document.find('/') + 1);
        for (auto it = std::sregex_iterator(text.begin(), text.end(), path); it != std::sregex_iterator();
             ++it) {
            // The group leaves out the character before the path, and its last character must be a
            // letter, digit or underscore, so the full stop in "see docs/formats.md." is not taken
            // as part of the name.
            std::string named = (*it)[1];
            EXPECT_TRUE(fileExists(SOURCE + "/" + named)) << document << " names " << named;
        }
        for (auto it = std::sregex_iterator(text.begin(), text.end(), link); it != std::sregex_iterator();
             ++it) {
            std::string target = (*it)[1];
            EXPECT_TRUE(fileExists(SOURCE + "/" + base + target)) << document << " links " << target;
        }
    }
}

TEST(DocExamples, EveryExampleScenarioRuns) {
    std::vector<std::string> scenarios = filesIn(SOURCE + "/examples", "-scenario.json");
    ASSERT_GE(scenarios.size(), 3u);
    for (const std::string& scenario : scenarios) {
        SCOPED_TRACE(scenario);
        // Takes off "scenario.json" and keeps the dash: two-rooms-scenario.json becomes
        // two-rooms-config.json. Where no such file exists the default configuration is used.
        std::string config =
            scenario.substr(0, scenario.size() - std::string("scenario.json").size()) + "config.json";
        if (!fileExists(examplePath(config))) {
            config = "default-config.json";
        }
        // "--csv -" sends the trace to standard output, so the check for non-empty output below
        // shows that the run really recorded something.
        ProcessResult run = runSimulator(
            {"--quiet", "--config", examplePath(config), "--scenario", examplePath(scenario), "--csv", "-"});
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_NE(run.out, "");
    }
}

TEST(DocExamples, PictureOfTheExampleRecordingIsCurrent) {
    TemporaryDirectory dir;
    ProcessResult run = runSimulator({"--quiet", "--scenario", examplePath("room1-history-scenario.json"),
                                      "--plot", dir.file("plot.svg")});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    // Compared byte for byte, so any change in drawing calls for a new picture. Testing the result
    // of == keeps two whole SVG texts out of the failure message, which leaves the redraw command
    // readable.
    EXPECT_TRUE(readFile(dir.file("plot.svg")) == readFile(SOURCE + "/docs/room1-history-plot.svg"))
        << "docs/room1-history-plot.svg is not what korvane-sim draws; redraw it with\n  "
        << KORVANE_SIM_EXECUTABLE << " --quiet --scenario " << SOURCE
        << "/examples/room1-history-scenario.json --plot " << SOURCE << "/docs/room1-history-plot.svg";
}

TEST(DocExamples, PictureOfTheDefaultPlotIsCurrent) {
    TemporaryDirectory dir;
    // No scenario is named, so this is the picture a user gets from the bare command.
    ProcessResult run = runSimulator({"--quiet", "--plot", dir.file("plot.svg")});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_TRUE(readFile(dir.file("plot.svg")) == readFile(SOURCE + "/docs/default-plot.svg"))
        << "docs/default-plot.svg is not what korvane-sim draws; redraw it with\n  " << KORVANE_SIM_EXECUTABLE
        << " --quiet --plot " << SOURCE << "/docs/default-plot.svg";
}

// What the pages show korvane-sim printing about a recording is what it prints.
TEST(DocExamples, TheRecordingReportsShownAreWhatKorvaneSimPrints) {
    const std::string page = readFile(SOURCE + "/docs/korvane-sim.md");
    // Run from the source root with the relative path the page uses, because the command line is
    // looked for in the page together with the output.
    ProcessResult trend = runSimulator({"trend", "examples/exports/influxdb.csv"}, SOURCE);
    ASSERT_EQ(trend.exitStatus, 0) << trend.err;
    // The closing fence is part of the text searched for, so the page cannot show extra lines
    // after the real output.
    EXPECT_NE(page.find("$ korvane-sim trend examples/exports/influxdb.csv\n" + trend.out + "```"), std::string::npos)
        << "docs/korvane-sim.md does not show what korvane-sim trend prints:\n" << trend.out;
    // The trace goes to /dev/null, which leaves standard output to the summary that is cut up
    // below.
    ProcessResult run = runSimulator(
        {"--scenario", "examples/exports/home-assistant-scenario.json", "--csv", "/dev/null"}, SOURCE);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const std::size_t from = run.out.find("  recording:");
    // Keeps the lines from "  recording:" up to "  alerts:". If the first is missing, substr
    // throws and the test fails; if only the second is missing, the rest of the output is kept and
    // the page will not match it.
    const std::string recording = run.out.substr(from, run.out.find("  alerts:") - from);
    std::string indented; // as the page's list item indents its block
    std::istringstream lines(recording);
    for (std::string line; std::getline(lines, line);) {
        indented += "  " + line + "\n";
    }
    EXPECT_NE(page.find(indented + "  ```"), std::string::npos)
        << "docs/korvane-sim.md does not show the summary's recording lines:\n" << recording;
}
