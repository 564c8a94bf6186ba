/*
 * Checks how the results of looking over a remote computer are worded for its checklist. Each
 * result becomes a line with a verdict, a text and sometimes a second text beneath, and most rows
 * compare the whole line, so a right sentence under a wrong verdict still fails. The tmux and file
 * support texts have their own functions and are tested separately. The machine is called "studio"
 * in the checklist cases, which is where that name in the expected texts comes from.
 */
#include "CorvaneUI/Presentation/MachineCheckWording.h"

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using core::MachineCheck;
using V = MachineWording::Verdict;
using NoSSH = core::NoSSHAnswer::Kind;

// Words one check for the machine "studio". The home folder is what paths are shortened against,
// and may be left out for checks that show no path.
MachineWording::CheckLine worded(MachineCheck::Value value,
                                 const std::optional<std::string> &home = std::nullopt) {
    // The lookup finds no name for any machine ID, so the AlreadyAdded row shows the text falling
    // back to "studio".
    return MachineWording::line(
        MachineCheck(std::move(value)), "studio",
        [](const MachineID &) { return std::optional<std::string>(); }, home);
}

TEST(MachineCheckWording, LinesOfTheChecklist) {
    using namespace std::chrono_literals;
    // Holds the bare value instead of a MachineCheck; worded() wraps it, which keeps the rows
    // short.
    struct Case {
        MachineCheck::Value check;
        MachineWording::CheckLine expected;
    };
    // Several rows sit in pairs around a rule. 100 ms reads as 0.1 s and 50 ms as 0.05 s, so short
    // times keep their digits. "Linux 6.1" already names its system and stays as it is, "Debian
    // 12" gains "Linux · " in front, and an empty description leaves the bare "plan9". A tool that
    // was not found is a caution, not a failure, and an ssh reason in the checklist's own words
    // keeps the raw ssh line as its second text.
    const std::vector<Case> cases{
        {MachineCheck::Pending{MachineCheck::Item::tmux}, {V::pending, ""}},
        {MachineCheck::Reachable{"ann", 100ms, std::nullopt},
         {V::passed, "Signed in as ann (0.1 s)"}},
        {MachineCheck::Reachable{"ann", 50ms, std::nullopt},
         {V::passed, "Signed in as ann (0.05 s)"}},
        {MachineCheck::Unreachable{"Connection refused", false, std::nullopt},
         {V::failed, "Connection refused"}},
        // Nothing there speaks ssh: the reason in the checklist's words, ssh's line beneath.
        {MachineCheck::Unreachable{"ssh: connect to host 127.0.0.1 port 2250: Connection refused",
                                   false, core::NoSSHAnswer{NoSSH::refused, "127.0.0.1", "2250"}},
         {V::failed,
          "Nothing answering ssh was found at 127.0.0.1 port 2250: the connection was refused.",
          "ssh: connect to host 127.0.0.1 port 2250: Connection refused"}},
        {MachineCheck::Unreachable{
             "Connection closed by 127.0.0.1 port 2249", false,
             core::NoSSHAnswer{NoSSH::closedBeforeGreeting, "127.0.0.1", "2249"}},
         {V::failed,
          "Nothing answering ssh was found at 127.0.0.1 port 2249: what answered closed the "
          "connection before ssh's greeting.",
          "Connection closed by 127.0.0.1 port 2249"}},
        {MachineCheck::Unreachable{"Connection timed out during banner exchange", false,
                                   core::NoSSHAnswer{NoSSH::noAnswer, "", ""}},
         {V::failed,
          "Nothing answering ssh was found at that address and port: nothing answered in time.",
          "Connection timed out during banner exchange"}},
        {MachineCheck::System{"linux", "Linux 6.1"}, {V::passed, "Linux 6.1"}},
        {MachineCheck::System{"linux", "Debian 12"}, {V::passed, "Linux · Debian 12"}},
        {MachineCheck::System{"plan9", ""}, {V::passed, "plan9"}},
        {MachineCheck::UnsupportedSystem{"AIX", false},
         {V::failed, "studio runs AIX, which Corvane can't use yet."}},
        {MachineCheck::IsThisMac{}, {V::failed, "That's this computer."}},
        {MachineCheck::AlreadyAdded{MachineID::fromIdentity("m")},
         {V::failed, "That's studio, which is already added."}},
        {MachineCheck::Tool{ProviderID::claudeCode, {std::nullopt, std::nullopt, false, true}},
         {V::caution, "Not found on the login shell's PATH"}},
        {MachineCheck::Tool{ProviderID::claudeCode, {"/home/ann/bin/claude", "2.0", false, true}},
         {V::passed, "~/bin/claude · 2.0"}},
        {MachineCheck::Tool{ProviderID::codex, {"/usr/bin/codex", std::nullopt, false, true}},
         {V::passed, "/usr/bin/codex · runs sessions in its background service"}},
        {MachineCheck::Clock{60}, {V::passed, "In step"}},
        {MachineCheck::Clock{-60}, {V::passed, "In step"}},
        {MachineCheck::RuntimeFolder{"/run/user/1000/x'y", false},
         {V::caution, "Its path has a ' or \\ in it, so sessions there can be listed but not "
                      "opened live."}},
        {MachineCheck::RuntimeFolder{"/home/ann/.cache/corvane/ab", true},
         {V::passed, "~/.cache/corvane/ab"}},
        // Removed there since the connect: no tick for it, and how it comes back.
        {MachineCheck::RuntimeFolder{"/home/ann/.cache/corvane/ab", true, true},
         {V::caution, "Removed on studio. Corvane makes it again when it next connects, within "
                      "five minutes while connected."}},
    };
    // With /home/ann as home, /home/ann/bin/claude becomes ~/bin/claude, while /usr/bin/codex lies
    // outside it and stays whole.
    for (const auto &c : cases)
        EXPECT_EQ(worded(c.check, "/home/ann"), c.expected);
    // One second past the limit: 60 seconds either way is "In step", 61 behind is a caution. Only
    // the end of the sentence is matched, so the wording of the amount is not tested here.
    const auto behind = worded(MachineCheck::Clock{-61});
    EXPECT_EQ(behind.verdict, V::caution);
    EXPECT_NE(behind.text.find(" behind this computer. Times on its sessions will be off by "
                               "that much."),
              std::string::npos);
}

TEST(MachineCheckWording, TmuxFilesAndLosses) {
    using Loss = core::RemoteTmuxSupport::TmuxLoss;
    // Three losses are joined with commas and a final "and", and the closing note speaks of
    // "these"; the single loss below needs "this" instead.
    EXPECT_EQ(MachineWording::lossesSentence({Loss::links, Loss::themeQueries, Loss::deadPaneLine}),
              "Links the agents print can't be clicked, the agents can't tell whether the theme "
              "is light or dark, and a session that ended shows a line from tmux under its last "
              "screen (tmux 3.4 has none of these).");
    EXPECT_EQ(MachineWording::lossesSentence({Loss::links}),
              "Links the agents print can't be clicked (tmux 3.4 doesn't have this).");
    // An empty list of losses earns a pass, and the path of tmux is left out of the text.
    EXPECT_EQ(MachineWording::tmux(core::RemoteTmuxSupport::holds("3.4", "/usr/bin/tmux", {}), "s"),
              (MachineWording::CheckLine{V::passed, "3.4 · sessions keep running when the "
                                                    "connection drops"}));
    // Only the text is compared here, not the verdict.
    EXPECT_EQ(MachineWording::tmux(core::RemoteTmuxSupport::missing(), "studio").text,
              "Not found · sessions there end when the connection does. Install tmux on studio to "
              "keep them running.");
    EXPECT_EQ(MachineWording::files(core::RemoteFileSupport::editable(true)),
              (MachineWording::CheckLine{V::passed, "Files can be edited here"}));
    EXPECT_EQ(
        MachineWording::files(core::RemoteFileSupport::readOnly(ReadOnlyCause::noBase64Decoder))
            .text,
        "base64 can't decode · files here open read-only");
    // 9000 seconds is two and a half hours, and the text drops the half.
    EXPECT_EQ(MachineWording::skewDuration(9000), "2 hours");
}

} // namespace
} // namespace corvane::ui
