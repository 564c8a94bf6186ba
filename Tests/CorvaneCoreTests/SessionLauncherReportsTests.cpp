/*
 * Checks how the launcher turns status-line files and transcripts into session reports. The
 * fixture scripts the provider's status-line parser and builds the launcher; the tests then write
 * files or store rows, ask for reports and compare the answers with the provider's parse counters.
 * One launcher serves a whole test, so baselines, cached answers and known transcript paths carry
 * over from step to step and the order of the steps matters. Calling reports() with an empty list
 * makes it drop what it remembered for earlier requests.
 */
#include "SessionLauncherTestSupport.h"

#include <cstdio>

namespace corvane::core::testing {
namespace {

// Status-line files in these tests read "<api seconds> <cost> <limit count>"; a file that does
// not parse gives no report.
std::optional<SessionReport> parseStatusLine(const Bytes &data, Date observedAt) {
    // sscanf needs a terminated string, which raw bytes do not promise. It stops after the third
    // number, so a valid line padded with blanks still parses.
    const std::string text(data.begin(), data.end());
    double api = 0, cost = 0;
    int limits = 0;
    if (std::sscanf(text.c_str(), "%lf %lf %d", &api, &cost, &limits) != 3)
        return std::nullopt;
    std::vector<PlanUsage::Limit> list;
    // The limits are all alike, since the tests only depend on whether the list is empty: "20 1.0
    // 2" gives two entries, "30 2.0 0" none.
    for (int i = 0; i < limits; ++i)
        list.emplace_back(PlanUsage::Window::session(), 10.0, std::nullopt, std::nullopt);
    // The evidence set here carries a default date. A test that expects no evidence, or evidence
    // dated by the file, thereby shows that the launcher put its own judgement in place of the
    // parser's.
    return SessionReport(ProviderID::claudeCode, cost, std::nullopt, std::nullopt, list,
                         api > 0 ? std::optional<double>(api) : std::nullopt, observedAt,
                         PlanEvidence::noPlan(Date{}));
}

class ReportsTest : public LauncherTest {
protected:
    void SetUp() override {
        claude->onStatusLine(parseStatusLine);
        launcher();
    }

    SessionLauncher::ReportRequest
    request(const ExecutionID &execution, std::vector<SessionKey> sessions = {},
            ProviderInstance instance = ProviderInstance::local(ProviderID::claudeCode)) {
        // With no session keys, only the status-line file can answer the request.
        return {execution, instance, std::move(sessions)};
    }

    // Writes the execution's status-line file with a modification time of its own, so that
    // every write changes the file's stamp.
    Date writeStatusLine(const ExecutionID &execution, const std::string &text) {
        const auto file = statusFile(execution);
        write(file, text);
        ++writes_;
        // The first write is stamped one second ahead of now, the second two seconds, and so on.
        // Two quick writes could otherwise share a stamp, and the launcher would answer the second
        // from its cache.
        std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() +
                                                   std::chrono::seconds(writes_));
        // Read back through the launcher's own file system object, so the date has the precision
        // the launcher sees and can be compared for equality with the date in the evidence.
        return fileSystem->metadata(file)->modifiedAt;
    }

    std::optional<SessionReport> reportOf(const SessionLauncher::ReportRequest &one) {
        auto result = launcher().reports({one});
        auto found = result.find(one.execution);
        // An execution without a report is left out of the result, so absence here means "no
        // report".
        if (found == result.end())
            return std::nullopt;
        return found->second;
    }

    // A transcript report observed at the given time, naming its session in the cost.
    static SessionReport transcriptReport(double cost, Date observedAt) {
        return SessionReport(ProviderID::claudeCode, cost, std::nullopt, std::nullopt, {},
                             std::nullopt, observedAt);
    }

    int writes_ = 0;
};

TEST_F(ReportsTest, PlanEvidenceComesFromGrowingApiTimeInSuccessiveStatusLines) {
    const ExecutionID execution;
    const auto one = request(execution);

    writeStatusLine(execution, "10 1.0 1");
    auto report = reportOf(one);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->planEvidence, std::nullopt) << "the first report only sets the baseline";

    // API time grows from 10 to 20 and the line lists limits, so the evidence is for limits, dated
    // by this write.
    auto observed = writeStatusLine(execution, "20 1.0 2");
    EXPECT_EQ(reportOf(one)->planEvidence, PlanEvidence::limits(observed));

    // Growth from 20 to 30 with an empty limit list turns the evidence round to no plan.
    observed = writeStatusLine(execution, "30 2.0 0");
    EXPECT_EQ(reportOf(one)->planEvidence, PlanEvidence::noPlan(observed));

    // The time stays at 30, so the higher cost proves nothing and the evidence keeps its earlier
    // date. The new write's date is dropped on purpose: observed must still hold the previous one.
    writeStatusLine(execution, "30 5.0 0");
    EXPECT_EQ(reportOf(one)->planEvidence, PlanEvidence::noPlan(observed));

    // Without an API time the report counts as time 0, which never grows past 30.
    writeStatusLine(execution, "0 9.0 3");
    EXPECT_EQ(reportOf(one)->planEvidence, PlanEvidence::noPlan(observed));

    // An execution that leaves the requests starts from a baseline again.
    launcher().reports({});
    // Against a remembered 30, a time of 40 would count as growth and give limits; no evidence
    // shows that the old baseline is gone.
    writeStatusLine(execution, "40 10.0 1");
    EXPECT_EQ(reportOf(one)->planEvidence, std::nullopt);
}

TEST_F(ReportsTest, AStatusLineFileIsReadUpToTheLimitAndItsAnswerIsCachedByStamp) {
    const ExecutionID execution;
    const auto one = request(execution);
    std::string text = "5 1.0 0";
    // Blanks bring the file to exactly 256 KiB, the largest size still read, without spoiling the
    // numbers at its start.
    text.resize(262'144, ' ');
    writeStatusLine(execution, text);
    EXPECT_TRUE(reportOf(one));
    EXPECT_EQ(claude->lastStatusLineSize(), 262'144u);

    text.push_back(' ');
    writeStatusLine(execution, text);
    EXPECT_FALSE(reportOf(one));
    // One byte over the limit, the parser gets empty input rather than a cut-off text, which might
    // still have parsed. The call after this one must not parse again, so a missing report is
    // cached too.
    EXPECT_EQ(claude->lastStatusLineSize(), 0u);
    const int parses = claude->statusLineParses();
    EXPECT_FALSE(reportOf(one));
    EXPECT_EQ(claude->statusLineParses(), parses);
}

TEST_F(ReportsTest, AnUnchangedFileWithoutAReportIsNotParsedAgainAndTranscriptsStillAnswer) {
    const ExecutionID execution;
    const auto transcript = folder / "conv.jsonl";
    write(transcript, "{}");
    storeSession(key("conv"), transcript);
    const Date observed = at(2026, 3, 4);
    claude->onTranscript(
        [&](const auto &, const auto &) { return transcriptReport(3.0, observed); });
    writeStatusLine(execution, "not a status line");
    const auto one = request(execution, {key("conv")});

    for (int call = 0; call < 3; ++call) {
        auto report = reportOf(one);
        ASSERT_TRUE(report);
        EXPECT_EQ(report->costUSD, 3.0);
        EXPECT_EQ(report->planEvidence, std::nullopt);
    }
    // Three calls cost one parse of each kind: both the failed status line and the transcript's
    // answer are remembered while the files stay unchanged.
    EXPECT_EQ(claude->statusLineParses(), 1);
    EXPECT_EQ(claude->transcriptParses(), 1);
}

TEST_F(ReportsTest, TranscriptsGiveTheNewestReportAndTheFirstKeyOnATie) {
    const ExecutionID execution;
    for (const char *id : {"first", "second", "third"}) {
        write(folder / (std::string(id) + ".jsonl"), id);
        storeSession(key(id), folder / (std::string(id) + ".jsonl"));
    }
    // The costs tell the sessions apart; "second" and "third" share the newest date, so only the
    // order of the keys can decide between them.
    std::map<std::string, SessionReport> answers{
        {"first", transcriptReport(1, at(2026, 3, 2))},
        {"second", transcriptReport(2, at(2026, 3, 3))},
        {"third", transcriptReport(3, at(2026, 3, 3))},
    };
    claude->onTranscript([&](const ProviderSessionID &session, const auto &) {
        return answers.at(session.rawValue);
    });
    auto report = reportOf(request(execution, {key("first"), key("second"), key("third")}));
    ASSERT_TRUE(report);
    EXPECT_EQ(report->costUSD, 2);
    report = reportOf(request(execution, {key("third"), key("second"), key("first")}));
    EXPECT_EQ(report->costUSD, 3);
}

TEST_F(ReportsTest, AKnownTranscriptPathIsKeptWhileItsKeyStaysRequested) {
    const ExecutionID execution;
    const auto gone = folder / "gone.jsonl";
    const auto present = folder / "present.jsonl";
    write(present, "{}");
    storeSession(key("conv"), gone);
    claude->onTranscript(
        [&](const auto &, const auto &) { return transcriptReport(1, at(2026, 3, 3)); });
    const auto one = request(execution, {key("conv")});
    // The script would answer for any path, so a missing report means the provider was not asked
    // about the absent file.
    EXPECT_FALSE(reportOf(one));

    // The store now names a file that exists, but the launcher keeps the path it knows.
    storeSession(key("conv"), present);
    EXPECT_FALSE(reportOf(one));

    // Once the key leaves the requests, the path is asked for again.
    launcher().reports({});
    EXPECT_TRUE(reportOf(one));
}

TEST_F(ReportsTest, WhatIsNotLookedAtIsLookedUpNeitherInTheStoreNorOnDisk) {
    const ExecutionID execution;
    writeStatusLine(execution, "10 1.0 0");
    const SessionKey launchKey = SessionKey::launch(execution);
    // Launch keys and requests for another computer never reach the store, so a broken store
    // changes nothing for them.
    execute("DROP TABLE sessions");
    const ProviderInstance remote{machine("ba7816bf8f01"), ProviderID::claudeCode};
    auto result = launcher().reports({request(execution, {launchKey}, remote)});
    EXPECT_TRUE(result.empty());
    EXPECT_EQ(claude->statusLineParses(), 0);
    EXPECT_EQ(claude->transcriptParses(), 0);

    // This execution has no status-line file, leaving the launch key as the only possible source,
    // and it leads to no transcript.
    const ExecutionID other;
    result = launcher().reports({request(other, {launchKey})});
    EXPECT_TRUE(result.empty());
    EXPECT_EQ(claude->transcriptParses(), 0);
}

TEST_F(ReportsTest, AStatusLineReportWinsAndTheTranscriptsOfItsRequestLeaveTheCache) {
    const ExecutionID execution;
    const auto transcript = folder / "conv.jsonl";
    write(transcript, "{}");
    storeSession(key("conv"), transcript);
    claude->onTranscript(
        [&](const auto &, const auto &) { return transcriptReport(7, at(2026, 3, 3)); });
    const auto one = request(execution, {key("conv")});
    EXPECT_EQ(reportOf(one)->costUSD, 7);
    EXPECT_EQ(claude->transcriptParses(), 1);

    writeStatusLine(execution, "10 1.5 0");
    EXPECT_EQ(reportOf(one)->costUSD, 1.5);

    std::filesystem::remove(statusFile(execution));
    EXPECT_EQ(reportOf(one)->costUSD, 7);
    // The transcript did not change, so a kept cache entry would have answered without a second
    // parse. The count of 2 shows that the entry went while the status line was winning.
    EXPECT_EQ(claude->transcriptParses(), 2);
}

TEST_F(ReportsTest, LookupsAnswerNoneWhenTheStoreHasNoRowOrFails) {
    // The transcript file is not created: these lookups need only the row.
    storeSession(key("conv"), folder / "conv.jsonl", at(2026, 3, 2), "thread-1");
    EXPECT_EQ(launcher().thread(key("conv")), "thread-1");
    EXPECT_EQ(launcher().session(key("conv"))->key(), key("conv"));
    EXPECT_EQ(launcher().newestSegment(key("conv"))->key(), key("conv"));
    EXPECT_EQ(launcher().lastActivity(key("conv")), at(2026, 3, 2));
    EXPECT_FALSE(launcher().session(key("other")));

    // With the table gone the queries fail, and the lookups must answer none instead of letting
    // the error out.
    execute("DROP TABLE sessions");
    EXPECT_FALSE(launcher().thread(key("conv")));
    EXPECT_FALSE(launcher().session(key("conv")));
    EXPECT_FALSE(launcher().newestSegment(key("conv")));
    EXPECT_FALSE(launcher().lastActivity(key("conv")));
}

} // namespace
} // namespace corvane::core::testing
