#pragma once
#include <string>

namespace dvx::cli {

// A failure said in one line, whole: "cause. Next: step", or the cause alone when there is no
// step to give.
std::string FailureText(const std::string& cause, const std::string& next);

// A box's text as the cause of a failure line: a failed request's message alone, a failed
// document step's summary with its detail after a colon, anything else its first line; texts
// naming the settings store as a "registry" say what is missing instead.
std::string CauseOfBox(const std::string& boxText);

// What to do about a cause the engine or the system names; empty when nothing fitting is known.
std::string NextStepFor(const std::string& cause);

// A box a command went on after, as its own line: "dorvex CMD: cause. Next: step".
std::string ProblemLine(const std::string& command, const std::string& boxText);

// The connection settings that are not set, as a failure: cause and step are empty when the
// server address, user name and password are all there.
struct MissingSettings {
    std::string cause;
    std::string next;
};
MissingSettings FindMissingSettings();

}  // namespace dvx::cli
