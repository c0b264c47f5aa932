// The JUnit report as CI servers read it: valid against the schema Jenkins
// reads reports by (checked with xmllint), and carrying what they show.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "XmlCheck.h"
#include "simulator/report/JunitReport.h"

using namespace korvanesim;

namespace {

// Checks the text formatJunit returns in two ways: xmllint judges it against the schema, and
// parseXml turns it into a tree whose attributes and texts are compared with exact values. Both
// ways start from the same three sample cases, one passed, one failed and one in error. One test
// spoils a valid report on purpose, to show that the schema check can say no. The files for
// xmllint exist only while validate runs.
std::string tempPath(const char* name) {
    const char* base = std::getenv("TMPDIR");
    return std::string(base != nullptr ? base : "/tmp") + "/" + name + "." + std::to_string(::getpid());
}

// xmllint's exit status and what it said.
std::pair<int, std::string> validate(const std::string& xml) {
    // Each call in a process uses the same two names, so calls must follow one another; the
    // process id keeps test processes running side by side apart.
    std::string file = tempPath("junit.xml");
    std::string log = file + ".log";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before xmllint opens it.
    std::ofstream(file) << xml;
    int status = std::system(
        ("xmllint --noout --schema '" KORVANE_JUNIT_XSD "' '" + file + "' > '" + log + "' 2>&1").c_str());
    std::stringstream said;
    said << std::ifstream(log).rdbuf();
    std::remove(file.c_str());
    std::remove(log.c_str());
    // std::system returns a wait status, not an exit code, so it is unpacked here; -1 stands for a
    // shell that did not exit normally.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, said.str()};
}

std::vector<JunitTestCase> sampleCases() {
    JunitTestCase passed{"examples", "default-scenario", 0.0125, 3, {}, "", "", "240 cycles\nroom1.t.out: 235"};
    JunitTestCase failed{"examples",
                         "two-rooms-scenario",
                         1.5,
                         4,
                         {"a.json: /expect/1: at 30 s: expected x < 5 & y > 2; found \"x\" = 7",
                          "a.json: /expect/3: at 40 s: expected b; found c"},
                         "2 of 4 expectations failed",
                         "",
                         "summary"};
    // A message from a file whose name is not UTF-8 and holds a control character.
    JunitTestCase error{"site/floor \xC3\xA9",
                        "bad",
                        0,
                        0,
                        {},
                        "",
                        "bad\x01name\xFF.json: /period: expected a time in seconds",
                        ""};
    // The tests below find the cases by position, so this order is part of what they expect.
    return {passed, failed, error};
}

TEST(JunitReportTest, ValidAgainstTheJenkinsSchema) {
    std::pair<int, std::string> result = validate(formatJunit("korvane-sim test", 2.0, sampleCases()));
    EXPECT_EQ(result.first, 0) << result.second;
    // Exit status 0 alone is not enough: xmllint's own word that the file validates is required
    // too.
    EXPECT_NE(result.second.find("validates"), std::string::npos) << result.second;
}

TEST(JunitReportTest, TheSchemaCheckCatchesAReportCiWouldRefuse) {
    std::string xml = formatJunit("korvane-sim test", 2.0, sampleCases());
    // The leading space belongs to the match, so erasing it leaves a well-formed element that
    // lacks just one attribute, and the refusal comes from the schema rather than from the XML
    // parser.
    std::string::size_type name = xml.find(" name=\"default-scenario\"");
    ASSERT_NE(name, std::string::npos);
    xml.erase(name, std::string(" name=\"default-scenario\"").size());
    EXPECT_NE(validate(xml).first, 0);
}

TEST(JunitReportTest, SuitesPerFolderCasesWithCountsFailuresAndOutput) {
    // The root owns the whole tree, and the pointers findAll gives below point into it, so it must
    // live to the end of the test.
    std::unique_ptr<simtest::XmlElement> root =
        simtest::parseXml(formatJunit("korvane-sim test", 2.0, sampleCases()));
    ASSERT_EQ(root->name, "testsuites");
    EXPECT_EQ(root->attributes["tests"], "3");
    EXPECT_EQ(root->attributes["failures"], "1");
    EXPECT_EQ(root->attributes["errors"], "1");
    EXPECT_EQ(root->attributes["time"], "2.000");
    std::vector<const simtest::XmlElement*> suites = simtest::findAll(*root, "testsuite");
    ASSERT_EQ(suites.size(), 2u);
    EXPECT_EQ(suites[0]->attributes.at("name"), "examples");
    EXPECT_EQ(suites[0]->attributes.at("tests"), "2");
    // 0.0125 + 1.5 = 1.5125, which as a double lies just below the tie and prints as 1.512, while
    // 0.0125 alone lies just above its tie and prints as 0.013.
    EXPECT_EQ(suites[0]->attributes.at("time"), "1.512");
    EXPECT_EQ(suites[1]->attributes.at("name"), "site/floor \xC3\xA9");

    std::vector<const simtest::XmlElement*> cases = simtest::findAll(*root, "testcase");
    ASSERT_EQ(cases.size(), 3u);
    EXPECT_EQ(cases[0]->attributes.at("classname"), "examples");
    EXPECT_EQ(cases[0]->attributes.at("name"), "default-scenario");
    EXPECT_EQ(cases[0]->attributes.at("time"), "0.013");
    EXPECT_EQ(cases[0]->attributes.at("assertions"), "3");
    EXPECT_TRUE(simtest::findAll(*cases[0], "failure").empty());
    EXPECT_EQ(simtest::findAll(*cases[0], "system-out").at(0)->text, "240 cycles\nroom1.t.out: 235");

    std::vector<const simtest::XmlElement*> failures = simtest::findAll(*cases[1], "failure");
    ASSERT_EQ(failures.size(), 1u);
    // The message joins the summary with the first failure only; the second is looked for in the
    // element's text. The <, & and quotes must come back from the parser unchanged.
    EXPECT_EQ(failures[0]->attributes.at("message"),
              "2 of 4 expectations failed; first: a.json: /expect/1: at 30 s: expected x < 5 & y > 2; "
              "found \"x\" = 7");
    EXPECT_NE(failures[0]->text.find("/expect/3: at 40 s"), std::string::npos);

    std::vector<const simtest::XmlElement*> errors = simtest::findAll(*cases[2], "error");
    // Cases run side by side: the suites add up to more than the run took, and the root covers them.
    EXPECT_EQ(simtest::parseXml(formatJunit("korvane-sim test", 1.0, sampleCases()))->attributes["time"], "1.512");
    ASSERT_EQ(errors.size(), 1u);
    // The byte 0x01, which XML 1.0 cannot hold, is dropped, and the stray 0xFF becomes U+FFFD,
    // written EF BF BD in UTF-8.
    EXPECT_EQ(errors[0]->attributes.at("message"),
              "badname\xEF\xBF\xBD.json: /period: expected a time in seconds");
}

} // namespace
