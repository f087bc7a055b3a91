/*
 * Turns a comma-separated fault plan into Fault records and, for each command, hands out the
 * faults that apply to it. Each part has the form kind[=value][@command][*count] and is taken
 * apart from the right. Take is called once per command: it merges every matching fault into one
 * ActiveFaults. It counts down faults with a positive remaining and removes them when they reach
 * zero; a fault whose remaining is not positive stays in the plan.
 */
#include "server/Faults.h"

#include <charconv>
#include <stdexcept>

namespace dvx::server {
namespace {
// Strips spaces, tabs and newlines at the front; at the back it also strips carriage returns.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// The whole text must parse as an int64 above zero: "0", "-3", "5s", an empty text and overflow
// all throw invalid_argument, naming the part.
int64_t PositiveNumber(std::string_view text, std::string_view part) {
    int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value <= 0) {
        throw std::invalid_argument("bad number in fault '" + std::string(part) + "'");
    }
    return value;
}

struct KindName {
    FaultKind kind;
    std::string_view name;
    bool takesValue;
};
// Only stall, slow and attachment-size take a "=value".
constexpr KindName kKinds[] = {
    {FaultKind::WrongDigest, "wrong-digest", false},   {FaultKind::Truncate, "truncate", false},
    {FaultKind::Drop, "drop", false},                  {FaultKind::Stall, "stall", true},
    {FaultKind::Slow, "slow", true},
    {FaultKind::Expire, "expire", false},              {FaultKind::MalformedXml, "malformed-xml", false},
    {FaultKind::BadAttachmentMd5, "bad-attachment-md5", false},
    {FaultKind::Endless, "endless", false},            {FaultKind::AttachmentSize, "attachment-size", true},
};

// For "stall=5@fetch*2", rfind('*') takes count 2 and leaves "stall=5@fetch". rfind('@') takes
// command "fetch" and leaves "stall=5", and "=" splits off 5. The result is kind Stall, value 5,
// remaining 2.
Fault ParseOne(std::string_view part) {
    Fault fault;
    std::string_view rest = part;
    bool counted = false;
    if (size_t star = rest.rfind('*'); star != std::string_view::npos) {
        fault.remaining = static_cast<int>(PositiveNumber(rest.substr(star + 1), part));
        counted = true;
        rest = rest.substr(0, star);
    }
    if (size_t at = rest.rfind('@'); at != std::string_view::npos) {
        fault.command = std::string(rest.substr(at + 1));
        if (fault.command != "login" && fault.command != "push" && fault.command != "fetch" &&
            fault.command != "logout") {
            throw std::invalid_argument("unknown command in fault '" + std::string(part) + "'");
        }
        rest = rest.substr(0, at);
    }
    std::string_view value;
    if (size_t eq = rest.find('='); eq != std::string_view::npos) {
        value = rest.substr(eq + 1);
        rest = rest.substr(0, eq);
    }
    for (const KindName& k : kKinds) {
        if (k.name != rest) continue;
        // A value must be present exactly when the kind takes one: both "drop=3" and a bare
        // "stall" throw.
        if (k.takesValue == value.empty()) {
            throw std::invalid_argument("fault '" + std::string(part) + "' " +
                                        (k.takesValue ? "needs a value" : "takes no value"));
        }
        fault.kind = k.kind;
        if (k.takesValue) fault.value = PositiveNumber(value, part);
        // An expire without a count fires once; with "*n" it fires n times.
        if (k.kind == FaultKind::Expire && !counted) fault.remaining = 1;
        return fault;
    }
    throw std::invalid_argument("unknown fault '" + std::string(part) + "'");
}
}  // namespace

FaultPlan FaultPlan::Parse(std::string_view text) {
    FaultPlan plan;
    size_t pos = 0;
    // The <= lets the part after the last comma be read. Empty parts, as from ",," or a trailing
    // comma, are skipped, and an empty text gives an empty plan.
    while (pos <= text.size()) {
        size_t end = text.find(',', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view part = Trim(text.substr(pos, end - pos));
        if (!part.empty()) plan.faults_.push_back(ParseOne(part));
        pos = end + 1;
    }
    return plan;
}

ActiveFaults FaultPlan::Take(const std::string& command) {
    ActiveFaults active;
    for (auto it = faults_.begin(); it != faults_.end();) {
        // A fault with no command applies to every command.
        if (!it->command.empty() && it->command != command) {
            ++it;
            continue;
        }
        switch (it->kind) {
            case FaultKind::WrongDigest: active.wrongDigest = true; break;
            case FaultKind::Truncate: active.truncate = true; break;
            case FaultKind::Drop: active.drop = true; break;
            // When several faults of one kind match, the later one in the plan sets the value.
            case FaultKind::Stall: active.stallSeconds = it->value; break;
            case FaultKind::Slow: active.slowBytesPerSecond = it->value; break;
            case FaultKind::Expire: active.expire = true; break;
            case FaultKind::MalformedXml: active.malformedXml = true; break;
            case FaultKind::BadAttachmentMd5: active.badAttachmentMd5 = true; break;
            case FaultKind::Endless: active.endless = true; break;
            case FaultKind::AttachmentSize: active.attachmentSize = it->value; break;
        }
        // A fault leaves the plan only when a positive remaining counts down to zero.
        if (it->remaining > 0 && --it->remaining == 0) {
            it = faults_.erase(it);
        } else {
            ++it;
        }
    }
    return active;
}

}  // namespace dvx::server
