#include "model/ExitStatus.h"

#include <gtest/gtest.h>

#include <string>

using namespace corvane;

namespace {

std::string decodingFailure(const char *text) {
    try {
        ExitStatus::fromJson(json::parse(text));
    } catch (const DecodingError &error) {
        return error.what();
    }
    return "decoded";
}

} // namespace

TEST(ExitStatusTest, JudgesWhatCountsAsUnexpected) {
    struct Case {
        ExitStatus status;
        bool unexpected;
    };
    for (const Case &c : {Case{ExitStatus::exited(0), false}, Case{ExitStatus::exited(1), true},
                          Case{ExitStatus::exited(-1), true}, Case{ExitStatus::signalled(0), true},
                          Case{ExitStatus::signalled(15), true}, Case{ExitStatus::unknown(), false},
                          Case{ExitStatus::connectionDropped(), false}}) {
        EXPECT_EQ(c.status.isUnexpected(), c.unexpected) << json::dump(c.status.toJson());
    }
}

TEST(ExitStatusTest, ComparesCaseAndPayload) {
    EXPECT_NE(ExitStatus::exited(9), ExitStatus::signalled(9));
    EXPECT_NE(ExitStatus::exited(9), ExitStatus::exited(8));
    EXPECT_NE(ExitStatus::unknown(), ExitStatus::connectionDropped());
    EXPECT_NE(ExitStatus::exited(0), ExitStatus::unknown());
    EXPECT_EQ(ExitStatus::signalled(9), ExitStatus::signalled(9));
    std::hash<ExitStatus> hash;
    EXPECT_EQ(hash(ExitStatus::exited(3)), hash(ExitStatus::exited(3)));
    EXPECT_NE(hash(ExitStatus::exited(9)), hash(ExitStatus::signalled(9)));
}

TEST(ExitStatusTest, WritesOneKeyPerCaseAndReadsItBack) {
    struct Case {
        ExitStatus status;
        const char *json;
    };
    for (const Case &c :
         {Case{ExitStatus::exited(0), R"({"exited":{"code":0}})"},
          Case{ExitStatus::exited(-2147483648), R"({"exited":{"code":-2147483648}})"},
          Case{ExitStatus::signalled(15), R"({"signalled":{"signal":15}})"},
          Case{ExitStatus::unknown(), R"({"unknown":{}})"},
          Case{ExitStatus::connectionDropped(), R"({"connectionDropped":{}})"}}) {
        EXPECT_EQ(json::dump(c.status.toJson()), c.json);
        EXPECT_EQ(ExitStatus::fromJson(json::parse(c.json)), c.status) << c.json;
    }
}

TEST(ExitStatusTest, IgnoresKeysThatAreNotCases) {
    EXPECT_EQ(ExitStatus::fromJson(json::parse(R"({"signalled":{"signal":15},"note":1})")),
              ExitStatus::signalled(15));
    EXPECT_EQ(ExitStatus::fromJson(json::parse(R"({"exited":{"code":3,"extra":"x"}})")),
              ExitStatus::exited(3));
    EXPECT_EQ(ExitStatus::fromJson(json::parse(R"({"unknown":{"anything":[1]}})")),
              ExitStatus::unknown());
}

TEST(ExitStatusTest, RejectsAnythingButExactlyOneWellFormedCase) {
    const std::string wrongCount = "Invalid number of keys found, expected one.";
    EXPECT_EQ(decodingFailure(R"({"unknown":{},"exited":{"code":0}})"), wrongCount);
    EXPECT_EQ(decodingFailure(R"({})"), wrongCount);
    EXPECT_EQ(decodingFailure(R"({"note":1})"), wrongCount);
    try {
        ExitStatus::fromJson(json::parse("{}"));
        FAIL();
    } catch (const DecodingError &error) {
        EXPECT_EQ(error.kind(), DecodingError::Kind::typeMismatch);
    }
    for (const char *bad :
         {R"({"exited":{}})", R"({"exited":{"code":null}})", R"({"exited":{"code":"1"}})",
          R"({"exited":{"code":1.5}})", R"({"exited":{"code":2147483648}})",
          R"({"signalled":{"code":9}})", R"({"exited":0})", R"({"unknown":null})",
          R"({"connectionDropped":[]})", R"([])", R"("unknown")"}) {
        EXPECT_THROW(ExitStatus::fromJson(json::parse(bad)), DecodingError) << bad;
    }
}
