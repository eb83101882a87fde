/*
 * Runs the scripted fakes and keeps the record of what was asked of them. A call enters
 * FakeObject::invoke, which formats it, stores it in calls, and passes the line to Fakes::record,
 * where failOn may raise an error. A put then ends in the fake's properties, while gets and
 * methods go to Fakes::answer for a result. The fakes hold a reference to their Fakes, which
 * therefore has to outlive them.
 */
#include "fake_automation.h"

#include <algorithm>

using telvar::office::AutomationError;
using telvar::office::CallKind;
using telvar::office::SameName;
using telvar::office::Variant;
using telvar::office::VariantArray;

namespace telvar_test {
namespace {

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Null when the object is not a FakeObject; callers then show it as plain "object".
const FakeObject* FakeOf(const Variant& v) { return dynamic_cast<const FakeObject*>(v.object().get()); }

// What the log keeps of a value: objects become their paths.
Variant Kept(const Variant& v) {
    if (v.isObject()) {
        const FakeObject* fake = FakeOf(v);
        return fake ? fake->path() : "object";
    }
    if (v.type() != Variant::Type::Array) return v;
    const VariantArray& from = *v.array();
    // Arrays are rebuilt element by element because an object inside one would otherwise be kept
    // alive by the log.
    auto copy = std::make_shared<VariantArray>(from.rows(), from.cols());
    for (int r = 0; r < from.rows(); ++r)
        for (int c = 0; c < from.cols(); ++c) copy->at(r, c) = Kept(from.at(r, c));
    return Variant(copy);
}

std::string List(std::span<const Variant> values) {
    std::string s;
    for (const Variant& v : values) s += (s.empty() ? "" : ", ") + Show(v);
    return s;
}

std::string Line(const std::string& path, std::string_view member, CallKind kind, std::span<const Variant> args) {
    std::string line = path + "." + std::string(member);
    switch (kind) {
    case CallKind::Method: return line + "(" + List(args) + ")";
    case CallKind::Get: return args.empty() ? line : line + "[" + List(args) + "]";
    case CallKind::Put:
        // The last argument is the value and those before it are indexes: arguments 1, 2, 7 to a
        // put of M give "path.M[1, 2] = 7".
        if (args.size() > 1) line += "[" + List(args.first(args.size() - 1)) + "]";
        return line + " = " + (args.empty() ? "?" : Show(args.back()));
    }
    return line;
}

// The first match wins, so a later entry for the same member has no effect.
const Answer* Find(const Answers& answers, std::string_view member) {
    for (const auto& [name, answer] : answers)
        if (SameName(name, member)) return &answer;
    return nullptr;
}

}  // namespace

bool Call::is(std::string_view name) const { return SameName(member, name); }

Answer Returns(Variant value) {
    return [value](const Call&) { return value; };
}

Variant Refuse(const Call& call) { throw AutomationError(call.object + " has no member " + call.member); }

std::string Show(const Variant& v) {
    switch (v.type()) {
    case Variant::Type::Empty: return "empty";
    case Variant::Type::Null: return "null";
    case Variant::Type::Bool: return v.toBool() ? "true" : "false";
    case Variant::Type::Int: return std::to_string(v.toInt());
    case Variant::Type::Double: return v.toString() + "d";
    case Variant::Type::String: return "\"" + v.toString() + "\"";
    case Variant::Type::Object: {
        if (!v.isObject()) return "nil";
        const FakeObject* fake = FakeOf(v);
        return fake ? fake->path() : "object";
    }
    case Variant::Type::Array: {
        const VariantArray& a = *v.array();
        if (a.rows() != 1) return "array(" + std::to_string(a.rows()) + "x" + std::to_string(a.cols()) + ")";
        std::vector<Variant> row;
        for (int c = 0; c < a.cols(); ++c) row.push_back(a.at(0, c));
        return "[" + List(row) + "]";
    }
    }
    return "?";
}

// ---- Fakes

Fakes::~Fakes() {
    // The factories set by plugIn capture this object, so they must be replaced before it goes.
    // Each new one carries its own copy of the name, as plugged_ is destroyed too.
    for (const std::string& progId : plugged_)
        telvar::office::SetClassFactory(progId, [progId]() -> Variant {
            throw AutomationError(progId + ": the test's fake is gone");
        });
}

void Fakes::plugIn(const std::string& progId, std::function<Variant()> make) {
    plugged_.push_back(progId);
    telvar::office::SetClassFactory(progId, [this, progId, make = std::move(make)] {
        // Recording comes first, so a failOn that matches the creation line raises before make()
        // runs.
        record("create " + progId);
        return make();
    });
}

Variant Fakes::make(std::string path, Answers answers, Answer otherwise) {
    auto fake = std::make_shared<FakeObject>(*this, std::move(path), std::move(answers), std::move(otherwise));
    // Only a weak reference is kept: the returned value owns the fake, so find() and alive() tell
    // whether the tested code has let go of it.
    made_.push_back(fake);
    return Variant(telvar::office::ObjectPtr(fake));
}

void Fakes::on(std::string member, Answer answer) { answers_.emplace_back(std::move(member), std::move(answer)); }

Answer Fakes::children() {
    // The whole log line becomes the child's path, so chains stay readable: Books[1] called on
    // "app" gives a fake named "app.Books[1]".
    return [this](const Call& call) { return make(call.line); };
}

std::vector<std::string> Fakes::take() {
    calls.clear();
    return std::exchange(log, {});
}

std::shared_ptr<FakeObject> Fakes::find(const std::string& path) const {
    // Several fakes can share a path; the search runs backwards so that the newest live one is
    // found.
    for (auto it = made_.rbegin(); it != made_.rend(); ++it)
        if (auto fake = it->lock(); fake && fake->path() == path) return fake;
    return nullptr;
}

bool Fakes::alive(std::string_view pathPrefix) const {
    return std::any_of(made_.begin(), made_.end(), [&](const auto& weak) {
        auto fake = weak.lock();
        return fake && fake->path().starts_with(pathPrefix);
    });
}

void Fakes::record(const std::string& line) {
    log.push_back(line);
    if (!failOn.empty() && line.starts_with(failOn)) throw AutomationError("fake failure: " + line);
}

Variant Fakes::answer(const FakeObject& fake, const Call& call) const {
    if (const Answer* own = Find(fake.answers_, call.member)) return (*own)(call);
    if (const Answer* common = Find(answers_, call.member)) return (*common)(call);
    // Properties are keyed by member alone, without indexes: after a put of Cell[1] = 5, a get of
    // Cell[2] also gives 5 unless the member is scripted.
    if (call.kind == CallKind::Get)
        if (auto it = fake.properties.find(Lower(call.member)); it != fake.properties.end()) return it->second;
    if (fake.otherwise_) return fake.otherwise_(call);
    if (otherwise) return otherwise(call);
    return {};
}

// ---- FakeObject

FakeObject::FakeObject(Fakes& fakes, std::string path, Answers answers, Answer otherwise)
    : fakes_(fakes), path_(std::move(path)), answers_(std::move(answers)), otherwise_(std::move(otherwise)) {}

FakeObject::~FakeObject() {
    // This uses note() rather than record(), since record() can throw on failOn and a destructor
    // must not.
    if (noteRelease) fakes_.note("release " + path_);
}

Variant FakeObject::invoke(std::string_view name, CallKind kind, std::span<const Variant> args) {
    Call call{path_, std::string(name), kind, {}, Line(path_, name, kind, args), {}};
    for (const Variant& a : args) call.args.push_back(Kept(a));
    // An index is kept instead of a reference because an answer may make further calls, which can
    // reallocate the vector, or call take(), which empties it.
    const size_t at = fakes_.calls.size();
    fakes_.calls.push_back(call);
    fakes_.record(call.line);
    if (kind == CallKind::Put) {
        if (args.empty()) throw AutomationError("put without a value");
        // The value itself is stored here, not the path kept in the log, so an object put to a
        // property stays alive with this fake.
        properties[Lower(name)] = args.back();
        return {};
    }
    Variant result = fakes_.answer(*this, call);
    if (result.isObject() && at < fakes_.calls.size())
        if (const FakeObject* fake = FakeOf(result)) fakes_.calls[at].result = fake->path();
    return result;
}

}  // namespace telvar_test
