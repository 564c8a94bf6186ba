/*
 * A table of thrown errors checks how awayWords turns an exception, a computer's name and an
 * unreachable flag into a sentence for the user, or into nothing when the error does not mean the
 * computer is away. Errors of two families, RemoteError and ProjectFileError, must give the same
 * words for the same condition.
 */
#include "CorvaneCore/Remote/Hosting/RemoteGitServices.h"
#include "CorvaneCore/Remote/Scripts/RemoteError.h"

#include "model/ProjectFileError.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace corvane;
using namespace corvane::core;
using namespace std::chrono_literals;

namespace {

TEST(RemoteGitServices, TellsEachWayAComputerCanBeAwayInItsOwnWords) {
    const MachineID machine = MachineID::fromIdentity("linux:studio");
    struct Case {
        std::function<void()> fail;
        // Passed on to awayWords. In the table it changes the words for notConnected, while a
        // time-out yields nothing with either value.
        bool unreachable;
        // Empty means the error is not an absence, as with a denied file or a crashed git.
        std::optional<std::string> words;
    };
    // The detail of an unreadable answer is kept in the sentence; the details of unreachable and
    // refused are dropped.
    const Case cases[] = {
        {[] { throw RemoteError::notConnected(); }, false, "studio is not connected"},
        {[] { throw RemoteError::notConnected(); }, true, "studio is unreachable"},
        {[] { throw RemoteError::unreachable("no route to host"); }, false,
         "studio is unreachable"},
        {[] { throw RemoteError::refused("administratively prohibited"); }, false,
         "studio has too many open terminals for git to be asked there; close one"},
        {[] { throw RemoteError::unreadable("cut short"); }, false,
         "studio's answer could not be read: cut short"},
        {[&] { throw ProjectFileError::machineNotConnected(machine); }, false,
         "studio is not connected"},
        {[&] { throw ProjectFileError::machineUnreachable(machine); }, false,
         "studio is unreachable"},
        {[] { throw ProjectFileError::tooManyChannels(); }, false,
         "studio has too many open terminals for git to be asked there; close one"},
        {[] { throw ProjectFileError::denied("permission denied"); }, false, std::nullopt},
        // A slow command is not an absence: the git service counts it as a time-out.
        {[] { throw RemoteError::timedOut(5s); }, false, std::nullopt},
        {[] { throw RemoteError::timedOut(5s); }, true, std::nullopt},
        {[] { throw std::runtime_error("git crashed"); }, false, std::nullopt},
    };
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        try {
            cases[index].fail();
            // Reached only if the case did not throw. FAIL returns from the test, so later cases
            // are not run.
            FAIL() << index;
        } catch (const std::exception &error) {
            // The error arrives as a plain std::exception reference, so awayWords has to find the
            // actual type itself.
            EXPECT_EQ(RemoteGitServices::awayWords(error, "studio", cases[index].unreachable),
                      cases[index].words)
                << index;
        }
    }
}

} // namespace
