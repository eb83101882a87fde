#pragma once
// A scriptable, recording fake of a late-bound automation object, for tests
// that pin down the exact calls a piece of code makes. Every fake belongs to
// one Fakes, which logs each call on any of them as one line:
//
//   path.Member(args)      a method call
//   path.Member            a property get; path.Member[args] with arguments
//   path.Member = value    a property put; path.Member[args] = value
//
// Values show as empty, null, true, 7, 12.5d (a double), "text", the path of
// a fake, object (any other object), nil; an array of one row lists its
// elements, [a, b], a bigger one shows its shape, array(3x10).
//
// A call is answered from a script: the fake's own answer for the member,
// else the one Fakes gives every fake for it; an unscripted get then gives
// the value last put to the member; anything else the fake's default answer,
// else that of Fakes, else nothing (an empty value). Members match without
// regard to case. A put is remembered, never answered.

#include "platform/office/automation.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace telvar_test {

// One call as a fake received it.
struct Call {
    std::string object;  // the path of the fake called
    std::string member;  // as the caller spelled it
    telvar::office::CallKind kind;
    // A put's value is the last. Each object is kept as its path (a text), so
    // the log keeps no object alive.
    std::vector<telvar::office::Variant> args;
    std::string line;    // as the log shows it
    std::string result;  // the path of the fake it answered, if any

    bool is(std::string_view name) const;  // the member, without regard to case
};

using Answer = std::function<telvar::office::Variant(const Call& call)>;
using Answers = std::vector<std::pair<std::string, Answer>>;

// Answers for scripts: always `value`; and an error naming the call.
Answer Returns(telvar::office::Variant value);
[[noreturn]] telvar::office::Variant Refuse(const Call& call);

std::string Show(const telvar::office::Variant& value);

class FakeObject;

class Fakes {
public:
    Fakes() = default;
    // Afterwards what it plugged in creates nothing: no test reaches the
    // real office or Excel stand-in by accident.
    ~Fakes();
    Fakes(const Fakes&) = delete;
    Fakes& operator=(const Fakes&) = delete;

    // While alive, CreateOleObject(progId) logs "create <progId>" and gives what `make` makes.
    void plugIn(const std::string& progId, std::function<telvar::office::Variant()> make);

    // A new fake named `path`.
    telvar::office::Variant make(std::string path, Answers answers = {}, Answer otherwise = {});

    // The answer every fake gives for `member` unless it scripts the member itself.
    void on(std::string member, Answer answer);
    // The answer of last resort.
    Answer otherwise;
    // A default answer: a new fake named by the call ("path.Member[args]").
    Answer children();

    // A call or creation whose log line starts with this text raises
    // AutomationError, after it is logged.
    std::string failOn;

    std::vector<std::string> log;  // a line per call, per creation and per note
    std::vector<Call> calls;
    void note(std::string line) { log.push_back(std::move(line)); }
    std::vector<std::string> take();  // the lines so far; log and calls start again

    std::shared_ptr<FakeObject> find(const std::string& path) const;  // a live fake
    bool alive(std::string_view pathPrefix) const;                    // any live fake so named

private:
    friend class FakeObject;
    void record(const std::string& line);
    telvar::office::Variant answer(const FakeObject& fake, const Call& call) const;

    Answers answers_;
    std::vector<std::string> plugged_;
    std::vector<std::weak_ptr<FakeObject>> made_;
};

class FakeObject : public telvar::office::Object {
public:
    FakeObject(Fakes& fakes, std::string path, Answers answers, Answer otherwise);
    ~FakeObject() override;  // logs "release <path>" when noteRelease is set

    const std::string& path() const { return path_; }
    std::map<std::string, telvar::office::Variant> properties;  // last put, by lower-case member
    bool noteRelease = false;

    telvar::office::Variant invoke(std::string_view name, telvar::office::CallKind kind,
                                   std::span<const telvar::office::Variant> args) override;

private:
    friend class Fakes;
    Fakes& fakes_;
    std::string path_;
    Answers answers_;
    Answer otherwise_;
};

}  // namespace telvar_test
